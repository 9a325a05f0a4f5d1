// fuzz-target: htmlbuild
// fuzz-max-len: 4096
// Builds arbitrary bytes as an HTML fragment into a loaded document: widgets,
// style sheets, inline styles, presentational attributes and the cascade.
// Fragments are outside text, so their script keys are dropped; nothing may
// crash, hang or leak, whatever the input.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "FuzzSearchPath.h"
#include "HtmlFuzzServices.h"
#include "framework/core/EventDispatcher.h"
#include "framework/lua/LuaBindings.h"
#include "framework/markup/ZRMLNode.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"
#include "framework/ui/html/HtmlManager.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    openFuzzSearchPath("htmlbuild");
    std::filesystem::create_directories(fuzzSearchPath() / "modules" / "fuzz");
    writeFuzzFile("modules/fuzz/base.html", "<style>div { color: red; }</style><html><div id=\"box\"></div></html>");
    startHtmlFuzzServices();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint32_t id = [] {
        g_ui.importStyleFromZRML(ZRMLNode::create("UIHTML < UIWidget"));
        return g_html.load("fuzz", "base.html", nullptr);
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Replaces the box's children: the widgets, and their nodes, of the last input.
    g_html.getRootWidget(id)->html(text);
    // Class names starting with "UI" leave styles behind.
    g_ui.clearStyles();
    g_ui.importStyleFromZRML(ZRMLNode::create("UIHTML < UIWidget"));
    // Deferred layout, geometry and hover work holds widgets until it ran.
    g_dispatcher.poll();
    return 0;
}

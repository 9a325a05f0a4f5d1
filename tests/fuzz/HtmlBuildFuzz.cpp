// fuzz-target: htmlbuild
// fuzz-max-len: 4096
// Builds arbitrary bytes as an HTML fragment into a loaded document: widgets,
// style sheets, inline styles, presentational attributes and the cascade.
// Fragments are outside text, so their script keys are dropped; nothing may
// crash or leak, whatever the input.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "FuzzSearchPath.h"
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
    g_dispatcher.init();
    g_lua.init();
    g_lua.registerClass<UIWidget, LuaObject>();
    g_lua.bindClassStaticFunction<UIWidget>("create", [] { return std::make_shared<UIWidget>(); });
    g_ui.init();
    g_html.init();
    // Script objects hold widgets from memory the leak checker does not scan:
    // take everything down before it looks.
    std::atexit([] {
        g_html.terminate();
        g_ui.terminate();
        g_dispatcher.shutdown();
        g_lua.terminate();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    g_ui.importStyleFromZRML(ZRMLNode::create("UIHTML < UIWidget"));
    const uint32_t id = g_html.load("fuzz", "base.html", nullptr);
    if (const UIWidgetPtr box = g_html.getRootWidget(id))
        box->append(text);
    g_html.destroy(id);
    g_ui.getRootWidget()->destroyChildren();
    g_ui.clearStyles();
    // Deferred layout, geometry and hover work holds widgets until it ran.
    g_dispatcher.poll();
    return 0;
}

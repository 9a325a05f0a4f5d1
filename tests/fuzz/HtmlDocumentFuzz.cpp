// fuzz-target: htmldocument
// fuzz-max-len: 4096
// Loads arbitrary bytes as a whole document (its style sheets included) under
// a 640 x 480 parent and lays it out: the size passes with their tables, the
// position passes and overflow bars, until the queue is empty or its runs are
// used up. Nothing may crash, hang or leak, whatever the input.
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
#include "framework/ui/html/HtmlLayoutQueue.h"
#include "framework/ui/html/HtmlManager.h"

namespace {

// Queue runs one input may take: a layout that keeps queueing itself is cut
// here rather than holding the fuzzer.
constexpr int MaxRuns = 16;

void importStyles()
{
    g_ui.importStyleFromZRML(ZRMLNode::create("UIHTML < UIWidget"));
    g_ui.importStyleFromZRML(ZRMLNode::create("VerticalScrollBar < UIWidget"));
}

}

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    openFuzzSearchPath("htmldocument");
    std::filesystem::create_directories(fuzzSearchPath() / "modules" / "fuzz");
    startHtmlFuzzServices();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const UIWidgetPtr screen = [] {
        auto widget = std::make_shared<UIWidget>();
        widget->setRect({0, 0, 640, 480});
        return widget;
    }();
    importStyles();
    writeFuzzFile("modules/fuzz/input.html", std::string_view(reinterpret_cast<const char*>(data), size));
    const uint32_t id = g_html.load("fuzz", "input.html", screen);
    for (int run = 0; run < MaxRuns && !htmlLayoutQueue().htmlLayoutQueue.empty(); ++run)
        g_dispatcher.poll();
    if (id > 0)
        g_html.destroy(id);
    screen->destroyChildren();
    // Class names starting with "UI" leave styles behind.
    g_ui.clearStyles();
    // Deferred layout, geometry and hover work holds widgets until it ran.
    g_dispatcher.poll();
    clearHtmlLayoutQueue();
    return 0;
}

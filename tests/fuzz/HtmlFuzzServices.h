#pragma once

// The services the HTML fuzz targets build documents with: the dispatcher,
// scripts with the bare widget class, the interface and the HTML manager,
// taken down at exit.
#include <cstdlib>
#include <memory>

#include "framework/core/EventDispatcher.h"
#include "framework/lua/LuaBindings.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"
#include "framework/ui/html/HtmlManager.h"

inline void startHtmlFuzzServices()
{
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
}

#pragma once

#include <memory>

#include "framework/core/EventDispatcher.h"
#include "framework/lua/LuaBindings.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"
#include "support/BenchLuaState.h"

// The interface manager with its root and the widget class that documents
// create, for one benchmark; the manager is taken down after it unless it ran
// already.
struct InterfaceState
{
    InterfaceState() : owned(!g_ui.getRootWidget())
    {
        static const bool dispatcher = [] {
            g_dispatcher.init({.statsType = STATS_POLL});
            return true;
        }();
        (void)dispatcher;
        g_lua.registerClass<UIWidget, LuaObject>();
        g_lua.bindClassStaticFunction<UIWidget>("create", [] { return std::make_shared<UIWidget>(); });
        if (owned)
            g_ui.init();
    }
    ~InterfaceState()
    {
        if (owned)
            g_ui.terminate();
        g_dispatcher.poll();
    }
    InterfaceState(const InterfaceState&) = delete;
    InterfaceState& operator=(const InterfaceState&) = delete;

    BenchState lua;
    bool owned;
};

#pragma once

// Widgets on the program's real window: the GL harness with a script state
// that knows the widget class, for widgets whose textures or fonts need the
// graphics card. Include it last: it brings Xlib's macros.

#include "framework/lua/LuaBindings.h"
#include "framework/ui/UIWidget.h"
#include "support/GraphicsTest.h"

class WindowWidgetTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (IsSkipped())
            return;
        g_lua.init();
        g_lua.registerClass<UIWidget, LuaObject>();
    }
    // A derived TearDown destroys its widgets first.
    void TearDown() override
    {
        if (!IsSkipped()) {
            g_dispatcher.poll();
            g_lua.terminate();
            LuaInterface::ownerThreadId = -1;
        }
        GraphicsTest::TearDown();
    }
};

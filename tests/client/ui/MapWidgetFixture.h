/*
 * Routes the test window's input events to the interface manager and gathers the script events of
 * widgets as lines in a Lua table. SetUp creates that table and a factory for recording functions;
 * listen() puts such a function on a widget field, and events() reads the lines back in the order
 * they were raised. These helpers share the global script state, so they work between SetUp and
 * TearDown.
 */
#pragma once

// The small map world with a script state in which the map widgets' classes
// are registered, so that their script events can be listened to, and the
// interface manager's root to hover widgets through the window's pointer.
#include "../map/MapViewFixture.h"

#include "client/core/ClientLuaFunctions.h"
#include "client/map/PositionValueCasts.h"
#include "framework/lua/LuaBindings.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"
#include "support/WindowInput.h"

#include <fmt/format.h>

#include <string>
#include <vector>

class MapWidgetTest : public MapViewTest
{
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        g_lua.init();
        g_lua.registerClass<UIWidget, LuaObject>();
        bindings::registerUIMap();
        bindings::registerUIMinimap();
        bindings::registerUIMapAnchorLayout();
        g_ui.init();
        g_window.setOnInputEvent([](const InputEvent& event) { g_ui.inputEvent(event); });
        g_ui.resize({1000, 1000});
        // select('#', ...) counts nil arguments too, and the extra parentheses around select(i,
        // ...) keep just its first value. A position 3,4,7 handed to a field "f" is recorded as
        // "f(3,4,7)"; self is left out.
        run(R"(
            events = {}
            local function show(value)
                if type(value) == 'table' and value.z ~= nil then
                    return string.format('%d,%d,%d', value.x, value.y, value.z)
                elseif type(value) == 'table' and value.x ~= nil then
                    return string.format('%d,%d', value.x, value.y)
                end
                return tostring(value)
            end
            function record(field)
                return function(self, ...)
                    local shown = {}
                    for i = 1, select('#', ...) do shown[#shown + 1] = show((select(i, ...))) end
                    events[#events + 1] = field .. '(' .. table.concat(shown, ' ') .. ')'
                end
            end
        )");
    }
    void TearDown() override
    {
        g_window.setOnInputEvent({});
        // The handler is already gone, so this move out of the window raises nothing in the
        // interface.
        input.move(-1, -1);
        g_ui.terminate();
        // Runs what is still queued while the script state exists.
        g_dispatcher.poll();
        g_lua.terminate();
        LuaInterface::ownerThreadId = -1;
        g_window.setDisplayDensity(1.0f);
        MapViewTest::TearDown();
    }

    static void run(const std::string& code)
    {
        g_lua.loadBuffer(code, "=test");
        g_lua.protectedCall(0, 0);
    }
    // Events of the widget written as "field(arguments)".
    static void listen(const UIWidgetPtr& widget, const std::string& field)
    {
        // Code text cannot carry an object, so the widget travels through a global.
        luavalue_push(widget);
        g_lua.setGlobal("listened");
        run(fmt::format("listened.{} = record('{}')", field, field));
    }
    static std::vector<std::string> events()
    {
        std::vector<std::string> lines;
        g_lua.loadBuffer("return table.concat(events, '\\n')", "=events");
        g_lua.protectedCall(0, 1);
        const std::string joined = g_lua.popValue<std::string>();
        size_t start = 0;
        while (start < joined.size()) {
            const size_t end = joined.find('\n', start);
            // Without a further newline, end is npos and substr clamps the huge length to the rest
            // of the string.
            lines.push_back(joined.substr(start, end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return lines;
    }
    // Recorders look up the global table on each call, so existing listeners write to the new one.
    static void clearEvents() { run("events = {}"); }

    WindowInput input{Size(1000, 1000)};
};

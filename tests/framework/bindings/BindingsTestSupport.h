#pragma once

#include "framework/app/FrameworkBindings.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/lua/LuaBindings.h"
#include "framework/lua/LuaCallbacks.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// The text of a test script from the scripts folder beside the tests.
inline std::string readScript(const std::string& name)
{
    std::ifstream file(std::string(BINDINGS_SCRIPT_DIR) + "/" + name);
    EXPECT_TRUE(file.is_open()) << name;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Pushes the lines logged since taken as an array of {level = n, text = s},
// and moves taken past them: the script global takeLog().
inline int pushLogLinesSince(const LogCapture& log, size_t& taken)
{
    const auto lines = log.lines();
    g_lua.createTable(static_cast<int>(lines.size() - taken), 0);
    int n = 0;
    for (size_t i = taken; i < lines.size(); ++i) {
        g_lua.createTable(0, 2);
        g_lua.pushInteger(static_cast<int32_t>(lines[i].level));
        g_lua.setField("level");
        g_lua.pushString(lines[i].text);
        g_lua.setField("text");
        g_lua.rawSeti(++n);
    }
    taken = lines.size();
    return 1;
}

// A fresh Lua state with the framework's script API registered, plus a test
// global for scripts: takeLog() returns the lines logged since its last call as
// an array of {level = n, text = s}.
class BindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_lua.init();
        registerFrameworkLuaFunctions();
        g_lua.setGlobalFunction("takeLog", [this](LuaInterface*) { return takeLogTable(); });
    }
    void TearDown() override
    {
        g_lua.terminate();
        LuaInterface::ownerThreadId = -1;
    }

    // Value of one expression, cast to T; the stack is left as it was.
    template<typename T>
    static T eval(std::string_view expression)
    {
        g_lua.loadBuffer("return " + std::string(expression), "=test");
        g_lua.protectedCall(0, 1);
        return g_lua.popValue<T>();
    }

    // Runs a chunk; a script error fails the test with its message.
    static void runScript(std::string_view code, std::string_view chunkName = "=test")
    {
        g_lua.loadBuffer(code, chunkName);
        if (g_lua.pcall(0, 0) != 0)
            ADD_FAILURE() << g_lua.popString();
    }

    // As the application does, each line also goes on to the script callback of
    // g_logger.setOnLog through g_dispatcher (a refused submission while the
    // dispatcher is not started).
    LogCapture log{[](Fw::LogLevel level, const std::string& text, int64_t time) {
        g_dispatcher.addEvent([level, text, time] { g_logger.deliverToOnLog(level, text, time); });
    }};

private:
    int takeLogTable() { return pushLogLinesSince(log, m_taken); }

    size_t m_taken = 0;
};

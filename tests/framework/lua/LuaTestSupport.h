#pragma once

#include "framework/lua/LuaBindings.h"
#include "framework/lua/LuaCallbacks.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

// A fresh Lua state per test.
class LuaTest : public ::testing::Test
{
protected:
    void SetUp() override { g_lua.init(); }
    void TearDown() override
    {
        g_lua.terminate();
        LuaInterface::ownerThreadId = -1;
    }

    // Runs a chunk and leaves its results on the stack; returns their count.
    static int run(std::string_view code)
    {
        g_lua.loadBuffer(code, "=test");
        return g_lua.protectedCall(0, -1);
    }

    // Value of one expression, cast to T; the stack is left as it was.
    template<typename T>
    static T eval(std::string_view expression)
    {
        run("return " + std::string(expression));
        return g_lua.popValue<T>();
    }

    // Pushes the value as the global 'value' and evaluates a test on it.
    template<typename T>
    static bool check(const T& value, std::string_view test)
    {
        EXPECT_EQ(luavalue_push(value), 1);
        EXPECT_EQ(g_lua.stackSize(), 1);
        g_lua.setGlobal("value");
        return eval<bool>(test);
    }

    LogCapture log;
};

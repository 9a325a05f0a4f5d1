#pragma once

#include "framework/app/FrameworkBindings.h"
#include "framework/lua/LuaBindings.h"

#include <string>

#include <gtest/gtest.h>

// A script engine with the whole framework API, for tests that drive network
// objects from scripts.
class ScriptTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_lua.init();
        registerFrameworkLuaFunctions();
    }
    void TearDown() override { g_lua.terminate(); }

    // A script error fails the test.
    static void run(const std::string& code)
    {
        g_lua.loadBuffer(code, "=test");
        if (g_lua.pcall(0, 0) != 0)
            ADD_FAILURE() << g_lua.popString();
    }

    template<typename T>
    static T eval(const std::string& expression)
    {
        g_lua.loadBuffer("return " + expression, "=test");
        g_lua.protectedCall(0, 1);
        return g_lua.popValue<T>();
    }
};

// Objects, setters and events answer as the rules of class registration and
// of the missing-handler cache say, whatever scripts do to the class tables,
// their metatables and the objects: a reference written in Lua from those
// rules alone (LookupReference.lua) walks seeded random edits and compares the
// engine with itself after every step. The fast metatables' check is on, so
// an update that leaves a copy unlike its class metatable ends the run.
#include "LuaTestSupport.h"

#include "framework/lua/LuaFastMetatable.h"
#include "framework/lua/LuaStateData.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Script classes of these tests; at global scope so that their script names are bare.
class OrWidget : public LuaObject
{};

class OrButton : public OrWidget
{};

class OrLabel : public OrWidget
{};

namespace {

std::string readReference()
{
    std::ifstream file(ZRC_LUA_TEST_DIR "/LookupReference.lua");
    EXPECT_TRUE(file.is_open());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string>& checkFailures()
{
    static std::vector<std::string> failures;
    return failures;
}

void noteCheckFailure(std::string_view className, std::string_view difference)
{
    checkFailures().push_back(std::string(className) + ": " + std::string(difference));
}

class LookupReferenceTest : public LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        registerClasses();
        checkFailures().clear();
        m_savedEnabled = FastMetatableCheck::enabled;
        m_savedFailed = FastMetatableCheck::failed;
        FastMetatableCheck::enabled = true;
        FastMetatableCheck::failed = &noteCheckFailure;
    }

    void TearDown() override
    {
        FastMetatableCheck::enabled = m_savedEnabled;
        FastMetatableCheck::failed = m_savedFailed;
        LuaTest::TearDown();
    }

    static void registerClasses()
    {
        g_lua.registerClass<OrWidget, LuaObject>();
        g_lua.registerClass<OrButton, OrWidget>();
        g_lua.registerClass<OrLabel, OrWidget>();
        g_lua.bindClassStaticFunction<OrWidget>("create", [] { return std::make_shared<OrWidget>(); });
        g_lua.bindClassStaticFunction<OrButton>("create", [] { return std::make_shared<OrButton>(); });
        g_lua.bindClassStaticFunction<OrLabel>("create", [] { return std::make_shared<OrLabel>(); });
        g_lua.bindGlobalFunction("invalidateEventCache", [] { LuaObject::invalidateEventCache(); });
        g_lua.bindGlobalFunction("raiseCached",
                                 [](const LuaObjectPtr& object, const std::string& name) { object->callLuaField(name); });
        g_lua.bindGlobalFunction("raiseUncached", [](const LuaObjectPtr& object, const std::string& name) {
            object->callLuaFieldUncached(name);
        });
        g_lua.bindGlobalFunction("raiseValue", [](const LuaObjectPtr& object, const std::string& name) {
            return object->callLuaField<bool>(name);
        });
    }

private:
    bool m_savedEnabled = false;
    void (*m_savedFailed)(std::string_view, std::string_view) = nullptr;
};

TEST_F(LookupReferenceTest, RandomScriptEditsAnswerAsTheRules)
{
    constexpr int Steps = 1500;
    const std::string reference = readReference();
    for (const uint32_t seed : {1u, 7u, 42u, 1234u, 99991u, 2026121u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        g_lua.terminate();
        g_lua.init();
        registerClasses();
        g_lua.loadBuffer(reference, "@LookupReference.lua");
        g_lua.pushInteger(static_cast<int32_t>(seed));
        g_lua.pushInteger(Steps);
        if (g_lua.pcall(2, 0) != 0)
            ADD_FAILURE() << g_lua.popString();
        EXPECT_TRUE(checkFailures().empty()) << checkFailures().front();
        checkFailures().clear();
        EXPECT_EQ(g_lua.stackSize(), 0);
    }
}

// The check compares a copy with its class metatable by the rule: each way a
// copy can be wrong is reported, named.
TEST_F(LookupReferenceTest, TheCheckReportsACopyUnlikeItsClassMetatable)
{
    struct Case
    {
        const char* spoil; // run on the copy as f, the class metatable as mt
        const char* difference;
    };
    const Case cases[] = {
        {"f.__tostring = function() end", "OrWidget: the key __tostring the class metatable lacks"},
        {"f.__eq = function() end", "OrWidget: the value of __eq"},
        {"f.__gc = nil", "OrWidget: the value of __gc"},
        {"f.__metatable = 'locked'", "OrWidget: what getmetatable answers"},
        {"f.__index = mt.__index", "OrWidget: the index"},
        {"OrWidget_fieldmethods.get_x = function() end", "OrWidget: the index"},
        {"", ""},
    };
    const LuaClassInfo& info = *g_luaStateData.classesByName.at("OrWidget");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spoil);
        run("w = OrWidget.create() f = debug.getmetatable(w) mt = OrWidget_mt");
        run(std::string("do ") + c.spoil + " end");
        checkFailures().clear();
        checkFastMetatable(g_lua.getCurrentState(), info);
        if (*c.difference == '\0') {
            EXPECT_TRUE(checkFailures().empty());
        } else {
            ASSERT_EQ(checkFailures().size(), 1u);
            EXPECT_EQ(checkFailures()[0], c.difference);
        }
        // The next update makes the copy right again.
        run("OrWidget_fieldmethods.get_x = nil OrWidget.create()");
        checkFailures().clear();
        checkFastMetatable(g_lua.getCurrentState(), info);
        EXPECT_TRUE(checkFailures().empty());
    }
}

}

/*
 * Checks how a Lua function behaves once C++ holds it as a std::function. The tests pop a script
 * value from the shared g_lua as a callback, then collect garbage or close the state before
 * calling it. Holding a function does not keep it alive: the script must keep its own reference,
 * and a call that comes too late is logged, not run. The id tests set LuaInterface::lastWeakRefId
 * by hand to force wrapping and reuse.
 */
#include "LuaTestSupport.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <functional>
#include <string>

using ::testing::HasSubstr;

namespace {

constexpr std::string_view ExpiredMessage =
    "attempt to call an expired lua function from C++,did you forget to hold a reference for that function?";

using Callback = std::function<void()>;
using LogCallback = std::function<void(Fw::LogLevel, std::string_view, int64_t)>;

class LuaHeldFunctionsTest : public LuaTest
{
protected:
    // The callback made from the value of an expression.
    template<typename F = Callback>
    static F hold(std::string_view expression)
    {
        // The chunk leaves its value on top of the stack, where popValue picks it up.
        run("return " + std::string(expression));
        return g_lua.popValue<F>();
    }
};

TEST_F(LuaHeldFunctionsTest, AFunctionTheScriptKeepsRunsWhenCalledLater)
{
    // The function sits only in the table kept, which is enough to bring it through the full
    // collection.
    run("calls = 0 kept = { function() calls = calls + 1 end }");
    const Callback callback = hold("kept[1]");
    g_lua.fullGarbageCollect();
    callback();
    callback();
    EXPECT_EQ(eval<int>("calls"), 2);
    EXPECT_EQ(log.count(Fw::LogError), 0);
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaHeldFunctionsTest, AnAnonymousFunctionCollectedBeforeItRunsOnlyLogsExpiry)
{
    // No script variable refers to this function, so once popped it is garbage for the next
    // collection.
    const Callback callback = hold("function() ran = true end");
    g_lua.fullGarbageCollect();

    callback();

    EXPECT_EQ(log.count(Fw::LogError, "Lua function callback failed: LUA ERROR: " + std::string(ExpiredMessage)), 1);
    EXPECT_EQ(log.count(Fw::LogError), 1);
    EXPECT_TRUE(eval<bool>("ran == nil"));
    // The state goes on working.
    EXPECT_EQ(eval<int>("1 + 1"), 2);
}

TEST_F(LuaHeldFunctionsTest, ArgumentsArriveInOrderAndResultsAreDropped)
{
    run("received = {} keep = function(...) received = { ... } return 'ignored', 'too' end");
    const LogCallback callback = hold<LogCallback>("keep");
    // Needs more than 32 bits, so a narrowed argument would show, yet stays below 2^53, where a
    // Lua number is still exact.
    const int64_t time = 1234567890123;
    callback(Fw::LogWarning, "message text", time);
    EXPECT_EQ(g_lua.stackSize(), 0);
    EXPECT_TRUE(eval<bool>("#received == 3 and received[1] == 3 and received[2] == 'message text'"));
    EXPECT_EQ(eval<int64_t>("received[3]"), time);
}

TEST_F(LuaHeldFunctionsTest, AFailingFunctionIsLoggedAndTheCallerGoesOn)
{
    run("keep = function() error('handler broke') end");
    const Callback callback = hold("keep");
    EXPECT_NO_THROW(callback());
    EXPECT_EQ(log.count(Fw::LogError, "Lua exception: test:1: handler broke"), 1);
    EXPECT_EQ(log.count(Fw::LogError, "Lua function callback failed: LUA ERROR:\n"), 1);
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaHeldFunctionsTest, NilGivesAnEmptyCallbackAndOtherValuesFail)
{
    EXPECT_FALSE(hold("nil"));
    for (const char* value : {"1", "'text'", "{}", "true"}) {
        SCOPED_TRACE(value);
        run(std::string("return ") + value);
        EXPECT_THROW(g_lua.popValue<Callback>(), LuaBadValueCastException);
        // The failed conversion leaves the value on the stack, so it is removed here.
        g_lua.pop();
    }
    // A native function can be held too.
    run("keep = print");
    EXPECT_TRUE(hold("keep"));
}

TEST_F(LuaHeldFunctionsTest, IdsWrapBeforeTheLargestInteger)
{
    struct Case
    {
        int32_t last;
        int expected;
    };
    // The next id is last + 1, except that 0x7fffffff is skipped: 0x7ffffffe is followed by 0, as
    // is -1.
    const Case cases[] = {{0, 1}, {0x7ffffffd, 0x7ffffffe}, {0x7ffffffe, 0}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        LuaInterface::lastWeakRefId = c.last;
        run("return function() end");
        EXPECT_EQ(g_lua.storeWeakRef(), c.expected);
    }

    // A reused id replaces whatever the older entry held.
    run("first = function() return 'first' end second = function() return 'second' end");
    LuaInterface::lastWeakRefId = 40;
    g_lua.getGlobal("first");
    ASSERT_EQ(g_lua.storeWeakRef(), 41);
    // Setting the counter back to 40 makes the second store return 41 again, so pushWeakRef(41)
    // must give the newer function.
    LuaInterface::lastWeakRefId = 40;
    g_lua.getGlobal("second");
    ASSERT_EQ(g_lua.storeWeakRef(), 41);
    g_lua.pushWeakRef(41);
    g_lua.protectedCall(0, 1);
    EXPECT_EQ(g_lua.popString(), "second");
    g_lua.pushWeakRef(12345);
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();
}

TEST_F(LuaHeldFunctionsTest, ACallbackOutlivingItsStateCallsNothing)
{
    LuaInterface::lastWeakRefId = 0;
    run("keep = function() ran = true end");
    const Callback callback = hold("keep");

    // A new state hands out the same id to another function.
    g_lua.terminate();
    // With no state open this logs the first expiry message; the call after init logs the second.
    callback();
    g_lua.init();
    // Starting from 0 again gives other the id 1 that keep had, so a callback that checked only
    // its id would run other and set ran.
    LuaInterface::lastWeakRefId = 0;
    run("other = function() ran = true end");
    const Callback other = hold("other");

    callback();
    EXPECT_TRUE(eval<bool>("ran == nil"));
    EXPECT_EQ(log.count(Fw::LogError, std::string(ExpiredMessage)), 2);
    other();
    EXPECT_TRUE(eval<bool>("ran"));
}

}

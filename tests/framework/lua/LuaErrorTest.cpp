/*
 * Drives failures across the border between Lua and C++ in both directions and checks what is
 * reported and what is left behind. A script error leaves protectedCall as a LuaException whose
 * text carries a traceback; a C++ exception in a bound function reaches the script as an error
 * that pcall can catch. callHandlers, by contrast, logs the failure and answers with nils, so its
 * caller goes on. Most tests run a chunk, look at the error text or the log, and then check that
 * the stack has the expected size.
 */
#include "LuaTestSupport.h"

#include "framework/app/LogDelivery.h"
#include "framework/core/stdext/ThreadId.h"

#include <functional>
#include <thread>

#include <stdexcept>
#include <string>

namespace {

class LuaErrorTest : public LuaTest
{};

// Matches may overlap, since the search resumes one character after the last hit: "aa" is found
// twice in "aaa".
int occurrences(const std::string& text, std::string_view fragment)
{
    int found = 0;
    for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
        ++found;
    return found;
}

// The expected count cuts or pads the results: with 2 asked for, three results become 1 and 2, and
// no result becomes two nils; -1 keeps them all. The 99 lies at index 1, so results start at index
// 2, and a call that pops too much or too little shows when 99 is read back.
TEST_F(LuaErrorTest, ProtectedCallAdjustsTheResultCount)
{
    struct Case
    {
        const char* body;
        int expected;
        std::vector<std::string> results; // as text, nil as "nil"
    };
    const Case cases[] = {
        {"return 1, 2, 3", 2, {"1", "2"}},
        {"return", 2, {"nil", "nil"}},
        {"return 1, 2, 3", -1, {"1", "2", "3"}},
        {"return 1", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        g_lua.pushInteger(99); // below the function: untouched
        g_lua.loadBuffer(c.body, "=case");
        const int count = g_lua.protectedCall(0, c.expected);
        ASSERT_EQ(count, static_cast<int>(c.results.size()));
        ASSERT_EQ(g_lua.stackSize(), count + 1);
        for (int i = 0; i < count; ++i) {
            const int index = 2 + i;
            EXPECT_EQ(g_lua.isNil(index) ? "nil" : g_lua.toString(index), c.results[i]);
        }
        g_lua.pop(count);
        EXPECT_EQ(g_lua.popInteger(), 99);
    }
}

TEST_F(LuaErrorTest, ScriptErrorReachesNativeCodeAsLuaExceptionWithTraceback)
{
    g_lua.loadBuffer("local function inner() error('broken script') end inner()", "=script");
    try {
        g_lua.protectedCall(0, 0);
        FAIL() << "no exception";
    } catch (const LuaException& e) {
        const std::string text = e.what();
        EXPECT_TRUE(text.starts_with("LUA ERROR:\n")) << text;
        EXPECT_NE(text.find("broken script"), std::string::npos);
        EXPECT_EQ(occurrences(text, "stack traceback:"), 1) << text;
        // The message itself does not name inner, so the name can only come from the traceback.
        // That holds only while the traceback is taken before the failing frames are unwound.
        EXPECT_NE(text.find("inner"), std::string::npos) << text;
    }
    EXPECT_EQ(g_lua.stackSize(), 0);
    ASSERT_EQ(log.count(Fw::LogError, "Lua exception: "), 1);
    EXPECT_EQ(log.count(Fw::LogError, "broken script"), 1);
}

TEST_F(LuaErrorTest, ErrorValuesThatAreNotTextAreNamed)
{
    struct Case
    {
        const char* raise;
        const char* message;
    };
    // Here error puts the position before the number 42 but not before tables, booleans or nil. A
    // __tostring that fails or returns something other than a string falls back to the name of the
    // type.
    const Case cases[] = {
        {"error({})", "table error"},
        {"error(setmetatable({}, {__tostring = function() return 'described' end}))", "described"},
        {"error(setmetatable({}, {__tostring = function() error('inner') end}))", "table error"},
        {"error(setmetatable({}, {__tostring = function() return {} end}))", "table error"},
        {"error(true)", "boolean error"},
        {"error(nil)", "nil error"},
        {"error(42)", "script:1: 42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raise);
        g_lua.loadBuffer(c.raise, "=script");
        try {
            g_lua.protectedCall(0, 0);
            FAIL() << "no exception";
        } catch (const LuaException& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(std::string("LUA ERROR:\n") + c.message + "\nstack traceback:"))
                << e.what();
        }
        EXPECT_EQ(g_lua.stackSize(), 0);
    }
}

TEST_F(LuaErrorTest, SyntaxErrorThrowsFromLoadBuffer)
{
    EXPECT_THROW(g_lua.loadBuffer("this is not lua", "=broken"), LuaException);
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// A bound function throwing each kind of native exception reaches the script as
// a catchable error with the matching text.
TEST_F(LuaErrorTest, NativeExceptionsBecomeScriptErrors)
{
    g_lua.bindGlobalFunction("throwNative", []() -> int { throw stdext::exception("native detail"); });
    g_lua.bindGlobalFunction("throwStandard", [] { return std::string("abc").at(10); });
    g_lua.bindGlobalFunction("throwOther", [] { throw 7; });
    // The body does not run for a table: converting the argument throws first.
    g_lua.bindGlobalFunction("badArgument", [](int) {});

    struct Case
    {
        const char* call;
        const char* prefix;
        const char* detail;
    };
    const Case cases[] = {
        {"throwNative()", "C++ call failed: native detail", "stack traceback:"},
        {"throwStandard()", "C++ std::exception: ", "basic_string"},
        {"throwOther()", "Unknown C++ exception", "stack traceback:"},
        {"badArgument({})", "C++ call failed: LUA ERROR: attempt to cast a 'table' lua value to 'int'", "stack traceback:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        run(std::string("return pcall(function() ") + c.call + " end)");
        ASSERT_EQ(g_lua.stackSize(), 2);
        const std::string message = g_lua.popString();
        EXPECT_FALSE(g_lua.popBoolean());
        EXPECT_TRUE(message.starts_with(c.prefix)) << message;
        EXPECT_NE(message.find(c.detail), std::string::npos) << message;
        // The exception must also close the native call it left, or later code would still count
        // as running inside one.
        EXPECT_FALSE(g_lua.isInNativeCall());
    }
    // The script goes on after the error.
    EXPECT_EQ(eval<int>("(function() pcall(throwNative) return 5 end)()"), 5);
}

TEST_F(LuaErrorTest, NativeErrorThroughAProtectedCallCarriesOneTracebackPerLayer)
{
    g_lua.bindGlobalFunction("throwNative", []() -> int { throw stdext::exception("once"); });
    g_lua.loadBuffer("throwNative()", "=script");
    try {
        g_lua.protectedCall(0, 0);
        FAIL() << "no exception";
    } catch (const LuaException& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("C++ call failed: once"), std::string::npos);
        // The trampoline's traceback only; the handler adds none.
        EXPECT_EQ(occurrences(text, "stack traceback:"), 1) << text;
    }
}

TEST_F(LuaErrorTest, ScriptErrorInsideANestedNativeCallUnwindsThroughIt)
{
    // A native function that calls back into a failing script unprotected: the
    // script error passes through it to the script's own pcall.
    g_lua.bindGlobalFunction("callBack", [] {
        // 64 characters are too long for the small buffer of the usual std::string, so a skipped
        // destructor would show as leaked memory.
        const std::string owned(64, 'x'); // released by the unwinding
        g_lua.getGlobal("failing");
        g_lua.call(0, 0);
        return owned.size();
    });
    run("function failing() error('from script') end");
    run("return pcall(callBack)");
    const std::string message = g_lua.popString();
    EXPECT_FALSE(g_lua.popBoolean());
    EXPECT_NE(message.find("from script"), std::string::npos) << message;
    // The script's error must pass through unchanged; a wrapper that took it for a C++ exception
    // would have put a text with C++ in front.
    EXPECT_EQ(message.find("C++"), std::string::npos) << message;
    EXPECT_FALSE(g_lua.isInNativeCall());
}

TEST_F(LuaErrorTest, RemovedOrBrokenTracebackStillGivesALoggedError)
{
    for (const char* sabotage : {"debug.traceback = nil", "debug = nil",
                                 "debug.traceback = function() error('broken traceback') end",
                                 "setmetatable(_G, { __index = function(_, k) error('strict: ' .. k) end })"}) {
        SCOPED_TRACE(sabotage);
        // The sabotage changes globals of the whole state, so the next case needs a new one.
        g_lua.terminate();
        g_lua.init();
        run(sabotage);
        g_lua.loadBuffer("error('after sabotage')", "=script");
        try {
            g_lua.protectedCall(0, 0);
            FAIL() << "no exception";
        } catch (const LuaException& e) {
            EXPECT_NE(std::string(e.what()).find("after sabotage"), std::string::npos);
            EXPECT_NE(std::string(e.what()).find("stack traceback:"), std::string::npos);
        }
        // After the last sabotage, an ordinary read of a missing global raises an error. This
        // lookup must still answer nil, and no protected call stands around it here to catch a
        // failure.
        g_lua.getGlobalField("g_missing", "onEvent");
        EXPECT_TRUE(g_lua.isNil());
        g_lua.pop();
    }
}

class CallHandlersTest : public LuaErrorTest
{
protected:
    void SetUp() override
    {
        LuaErrorTest::SetUp();
        // handler(name, result) makes a function that records its name and both arguments, then
        // returns result. Called with 1 and 2, handler('a') adds a:12; a lost second argument
        // would show as a:1nil. Without a result it returns nil, which does not stop a table of
        // handlers.
        run(R"(
            calls = {}
            function handler(name, result) return function(a, b) table.insert(calls, name .. ':' .. tostring(a) .. tostring(b)) return result end end
        )");
    }
    // Calls the value of the expression with (1, 2) through callHandlers.
    int callWith(const std::string& expression, int expected)
    {
        run("return " + expression);
        g_lua.pushInteger(1);
        g_lua.pushInteger(2);
        return g_lua.callHandlers(2, expected);
    }
    std::string calls() { return eval<std::string>("table.concat(calls, ' ')"); }
};

TEST_F(CallHandlersTest, TableOfHandlersStopsAtTheFirstTrue)
{
    struct Case
    {
        const char* handlers;
        bool result;
        const char* calls;
    };
    // Only true ends the walk: b returning true keeps c from running, b returning false does not.
    // When no handler answers true, even in an empty table, the one expected result is false
    // rather than nil.
    const Case cases[] = {
        {"{ handler('a'), handler('b', true), handler('c') }", true, "a:12 b:12"},
        {"{ handler('a'), handler('b', false), handler('c') }", false, "a:12 b:12 c:12"},
        {"{}", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handlers);
        run("calls = {}");
        ASSERT_EQ(callWith(c.handlers, 1), 1);
        EXPECT_EQ(g_lua.stackSize(), 1);
        EXPECT_EQ(g_lua.popBoolean(), c.result);
        EXPECT_EQ(calls(), c.calls);
    }
    EXPECT_EQ(log.count(Fw::LogError), 0);
}

TEST_F(CallHandlersTest, FailuresAreLoggedAndYieldNils)
{
    struct Case
    {
        const char* callee;
        int expected;
        const char* logged;
        const char* calls;
    };
    // A failure in a table ends the walk, so c is not called after 5, and the result is nil,
    // unlike the false of a walk that ends without a true. Where protectedCall would cut two
    // results to one, callHandlers treats the wrong number as a failure and drops both.
    const Case cases[] = {
        {"{ handler('a'), 5, handler('c') }", 1, "attempt to call a non function", "a:12"},
        {"5", 1, "attempt to call a non function value", ""},
        {"function() error('handler failed') end", 2, "handler failed", ""},
        {"function() return 1, 2 end", 1, "function call didn't return the expected number of results", ""},
        {"{ function() return 1, 2 end }", 1, "function call didn't return the expected number of results", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callee);
        run("calls = {}");
        const int before = log.count(Fw::LogError, "Protected lua call failed: ");
        EXPECT_EQ(callWith(c.callee, c.expected), c.expected);
        EXPECT_EQ(g_lua.stackSize(), c.expected);
        for (int i = 1; i <= c.expected; ++i)
            EXPECT_TRUE(g_lua.isNil(i));
        g_lua.clearStack();
        EXPECT_EQ(log.count(Fw::LogError, "Protected lua call failed: "), before + 1);
        // At least one, since the log grows over the cases and fragments repeat: the first is part
        // of the second.
        EXPECT_GE(log.count(Fw::LogError, c.logged), 1);
        EXPECT_EQ(calls(), c.calls);
    }
}

TEST_F(CallHandlersTest, NilCallsNothingAndLogsNothing)
{
    EXPECT_EQ(callWith("nil", 0), 0);
    EXPECT_EQ(g_lua.stackSize(), 0);
    // With -1 the count is open, so nil gives no results at all instead of a nil to pop.
    EXPECT_EQ(callWith("nil", -1), 0);
    EXPECT_EQ(g_lua.stackSize(), 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(CallHandlersTest, SingleFunctionKeepsAllResults)
{
    EXPECT_EQ(callWith("function(a, b) return a + b, a - b end", -1), 2);
    EXPECT_EQ(g_lua.toNumber(1), 3);
    EXPECT_EQ(g_lua.toNumber(2), -1);
    g_lua.clearStack();
}

TEST_F(LuaErrorTest, SourceLocationOfARunningScript)
{
    std::string location;
    g_lua.bindGlobalFunction("where", [&] { location = g_lua.getSourceLocation(1); });
    g_lua.loadBuffer("\n\nwhere()", "=chunk");
    g_lua.protectedCall(0, 0);
    EXPECT_EQ(location, "chunk:3");
    // No call is 50 levels deep, so the name is empty and the line is 0.
    EXPECT_EQ(g_lua.getSourceLocation(50), ":0");
}

// Many failing calls in a row leave no leak, no growth of the stack and no
// native call open; the sanitizers watch the rest.
TEST_F(LuaErrorTest, TenThousandFailingCallsStayClean)
{
    // The loop fails 20000 times, twice in a round; at LogFatal these errors stay out of the log.
    g_logger.setLevel(Fw::LogFatal);
    g_lua.bindGlobalFunction("castFails", [](int) {});
    g_lua.bindGlobalFunction("throwsStandard", [] { throw std::out_of_range("range"); });
    for (int i = 0; i < 10000; ++i) {
        // i % 3 picks in turn a failed argument cast, a C++ exception from the function's body and
        // a plain script error, so the three kinds of failure alternate on one state.
        g_lua.loadBuffer(i % 3 == 0 ? "castFails('x')" : i % 3 == 1 ? "throwsStandard()" : "error('plain')", "=loop");
        EXPECT_THROW(g_lua.protectedCall(0, 0), LuaException);
        run("return function() error('handler') end");
        EXPECT_EQ(g_lua.callHandlers(0, 1), 1);
        g_lua.clearStack();
    }
    g_logger.setLevel(Fw::LogDebug);
    g_lua.fullGarbageCollect();
    EXPECT_EQ(g_lua.stackSize(), 0);
    EXPECT_FALSE(g_lua.isInNativeCall());
}

TEST_F(LuaErrorTest, TraceLinesFromNativeCodeCalledByAScriptCarryTheScriptStack)
{
    installLogDelivery(g_logger);
    g_logger.setOnLog({});
    auto lastLine = [] { return g_logger.getHistory().back().text; };
    g_lua.bindGlobalFunction("traceFromNative", [] { g_logger.traceError("native trouble"); });
    g_lua.loadBuffer("function caller()\n traceFromNative()\nend\ncaller()", "=tracer");
    g_lua.protectedCall(0, 0);

    const std::string inScript = lastLine();
    const size_t stack = inScript.find("native trouble\nstack traceback:\n");
    const size_t at = inScript.find("\nat:\n\t[C++]: ");
    ASSERT_EQ(stack, 0u) << inScript;
    ASSERT_NE(at, std::string::npos) << inScript;
    EXPECT_LT(stack, at) << "the script stack comes before the native location";
    EXPECT_NE(inScript.find("tracer:2: in function 'caller'"), std::string::npos) << inScript;
    EXPECT_EQ(occurrences(inScript, "stack traceback:"), 1);

    struct Case
    {
        const char* name;
        std::function<void()> log;
    };
    const Case outside[] = {
        {"no script running", [] { g_logger.traceError("native trouble"); }},
        {"a thread that does not own the state, while a script runs",
         [] {
             // Naming this thread as the owner lets the logger tell the new thread apart. A Lua
             // state must not be used by two threads at once, so a line logged over there has to
             // go without the script stack.
             LuaInterface::ownerThreadId = stdext::currentThreadId();
             g_lua.bindGlobalFunction("traceElsewhere", [] {
                 // join keeps the script inside the native function until the line is logged, so a
                 // script is really running at that moment.
                 std::thread([] { g_logger.traceError("native trouble"); }).join();
             });
             g_lua.loadBuffer("traceElsewhere()", "=elsewhere");
             g_lua.protectedCall(0, 0);
             LuaInterface::ownerThreadId = -1;
         }},
    };
    for (const Case& c : outside) {
        SCOPED_TRACE(c.name);
        c.log();
        const std::string line = lastLine();
        EXPECT_EQ(line.find("stack traceback:"), std::string::npos) << line;
        // The native location follows the message directly, with nothing in the place where the
        // script stack stood before.
        EXPECT_TRUE(line.starts_with("native trouble\nat:\n\t[C++]: ")) << line;
    }
    EXPECT_EQ(g_lua.stackSize(), 0);
}

}

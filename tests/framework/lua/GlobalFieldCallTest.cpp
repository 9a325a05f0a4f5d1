/*
 * Checks how native code calls a handler held in a field of a global script table, through
 * callGlobalField in its three result forms: void, bool and widget. Scripts set up the tables, the
 * native call runs, and the tests then compare the result, the stack height, the log, the call
 * statistics and the counters the handlers wrote. The interpreter, the statistics and the owner
 * thread number are shared by the whole process, so a test that changes them has to do so in the
 * right order and put the owner number back. Values pushed beforehand, such as "below", show
 * whether a call took or left anything on the stack.
 */
#include "CallbackTestSupport.h"

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

class GlobalFieldCallTest : public CallbackTest
{
protected:
    // The base has to go first: it makes the script state and defines the lookups table and the
    // spin function that the index function of g_game uses. That index function returns nothing,
    // so an unset field still reads as nil. A field that a test assigns is found directly and is
    // not counted.
    void SetUp() override
    {
        CallbackTest::SetUp();
        // Reads of missing g_game fields count and take measurable time.
        run(R"(
            g_game = setmetatable({}, { __index = function(t, key)
                lookups[key] = (lookups[key] or 0) + 1
                spin()
            end })
        )");
    }
};

// The three result forms, as a caller of each uses them.
enum class Form { Void, Bool, Widget };

// The defaults equal what a refused or unanswered call should give, so a form that yields no value
// leaves its member as it is and passes the same checks.
struct FormResult
{
    bool answer = false;
    UIWidgetPtr widget;
};

// Passes the same two arguments in every form, so one loop can cover all three. The record counts
// its own conversions in CbRecord::pushes, which lets a test prove that the arguments were never
// converted.
FormResult callIn(Form form, std::string_view table, std::string_view field, const CbRecord& record)
{
    FormResult result;
    switch (form) {
        case Form::Void:
            g_lua.callGlobalField(table, field, record, 7);
            break;
        case Form::Bool:
            result.answer = g_lua.callGlobalField<bool>(table, field, record, 7);
            break;
        case Form::Widget:
            result.widget = g_lua.callGlobalField<UIWidgetPtr>(table, field, record, 7);
            break;
    }
    return result;
}

TEST_F(GlobalFieldCallTest, OffTheOwnerThreadACallIsRefusedAndLeavesTheStackAsItWas)
{
    run("g_game.onGameStart = function() count('onGameStart') return true end");
    // Statistics start paused. Without this, the count of zero expected at the end would hold even
    // if the refused calls had been timed.
    g_stats.resume();
    for (const Form form : {Form::Void, Form::Bool, Form::Widget}) {
        SCOPED_TRACE(static_cast<int>(form));
        // Any number other than the calling thread's makes this thread a stranger to the state. It
        // is set anew in each pass because the pass ends by clearing it.
        LuaInterface::ownerThreadId = otherThreadId();
        const LogCapture capture;
        // Two values of different types lie below the call. Popping them afterwards shows that the
        // contents survived as well as the height.
        g_lua.pushString("below");
        g_lua.pushInteger(5);
        const int height = g_lua.stackSize();

        const FormResult result = callIn(form, "g_game", "onGameStart", CbRecord{});

        EXPECT_EQ(g_lua.stackSize(), height);
        EXPECT_EQ(g_lua.popValue<int>(), 5);
        EXPECT_EQ(g_lua.popValue<std::string>(), "below");
        EXPECT_FALSE(result.answer);
        EXPECT_EQ(result.widget, nullptr);
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_EQ(capture.lines()[0].level, Fw::LogWarning);
        EXPECT_EQ(capture.lines()[0].text,
                  "CallGlobalField(g_game, onGameStart) is being called outside the context of the lua call.");
        // Back to no owner before the counters are read through scripts and before the next pass
        // begins.
        LuaInterface::ownerThreadId = -1;
    }
    EXPECT_EQ(calls("onGameStart"), 0);
    EXPECT_EQ(CbRecord::pushes, 0) << "no argument is converted";
    EXPECT_EQ(timedCalls("g_game:onGameStart"), 0);
}

TEST_F(GlobalFieldCallTest, TheOwnerThreadOrAnyThreadWithoutOwnerMayCall)
{
    run("g_app = { onRun = function() count('onRun') end }");

    LuaInterface::ownerThreadId = stdext::currentThreadId();
    g_lua.callGlobalField("g_app", "onRun");
    EXPECT_EQ(calls("onRun"), 1);

    // With no owner a thread other than the one that made the state may call;
    // this one waits meanwhile, so the state is never used by two at once.
    LuaInterface::ownerThreadId = -1;
    // The join comes before the count is read, so the handler has finished and the state is again
    // used by this thread alone.
    std::thread([] { g_lua.callGlobalField("g_app", "onRun"); }).join();
    EXPECT_EQ(calls("onRun"), 2);
    EXPECT_EQ(log.count(Fw::LogWarning), 0);
}

TEST_F(GlobalFieldCallTest, AMissingHandlerIsSilentConvertsNothingAndIsStillTimed)
{
    struct Case
    {
        const char* name;
        const char* setup;
        int expectedLookups; // reads that reach g_game's index function
    };
    // Assigning nil to an absent field leaves it absent, so the index function still runs once, as
    // for the field never set. When g_game itself is nil, a number or a function, its old table is
    // out of reach and no read is counted. The function in the last case must not be run as if it
    // were the handler.
    const Case cases[] = {
        {"field missing", "", 1},
        {"field set to nil", "g_game.onGameStart = nil", 1},
        {"table missing", "g_game = nil", 0},
        {"table is a number", "g_game = 5", 0},
        {"table is a function", "g_game = function() count('onGameStart') end", 0},
    };
    for (const Case& c : cases) {
        for (const Form form : {Form::Void, Form::Bool, Form::Widget}) {
            SCOPED_TRACE(std::string(c.name) + " / form " + std::to_string(static_cast<int>(form)));
            // A fresh state, g_game and statistics for every case.
            g_lua.terminate();
            // Starting over replaces the tables that the previous setup script spoilt and clears
            // the counters, so each expected number is that of a single call. Statistics are
            // resumed and the setup script run only afterwards, since SetUp would put back g_game.
            SetUp();
            g_stats.resume();
            run(c.setup);
            const LogCapture capture;
            g_lua.pushInteger(1);
            const int height = g_lua.stackSize();

            // The record is passed even though nobody will receive it: the push count staying at
            // zero shows that the handler is looked up before the arguments are converted.
            const FormResult result = callIn(form, "g_game", "onGameStart", CbRecord{});

            EXPECT_EQ(g_lua.stackSize(), height);
            EXPECT_FALSE(result.answer);
            EXPECT_EQ(result.widget, nullptr);
            EXPECT_TRUE(capture.lines().empty());
            EXPECT_EQ(CbRecord::pushes, 0);
            EXPECT_EQ(calls("onGameStart"), 0);
            EXPECT_EQ(lookups("onGameStart"), c.expectedLookups);
            EXPECT_EQ(timedCalls("g_game:onGameStart"), 1) << "timed whether found or not";
        }
    }
}

// Globals that a script put behind a metatable are read as scripts read them:
// the table and the handler come from its index function.
TEST_F(GlobalFieldCallTest, GlobalsBehindAMetatableAreReadThroughIt)
{
    // The real g_game has to be removed first, because an index function on the globals is asked
    // only for names that are absent. It answers for g_game alone, so the later call on g_hub
    // finds nil and passes silently.
    run(R"(
        local hidden = { onGameStart = function() count('onGameStart') end }
        g_game = nil
        setmetatable(_G, { __index = function(t, key) if key == 'g_game' then return hidden end end })
    )");
    g_lua.pushInteger(1);
    const int height = g_lua.stackSize();
    g_lua.callGlobalField("g_game", "onGameStart");
    g_lua.callGlobalField("g_hub", "onGameStart");
    EXPECT_EQ(g_lua.stackSize(), height);
    EXPECT_EQ(calls("onGameStart"), 1);
    // Taken off again so that later reads of globals go to the plain table.
    run("setmetatable(_G, nil)");
}

TEST_F(GlobalFieldCallTest, TheBoolFormReadsTheTruthOfTheLastResultAndPopsThemAll)
{
    struct Case
    {
        const char* handler;
        bool expected;
        bool fails = false;
    };
    // Script truth applies: only nil and false are false, so 0, an empty string and an empty table
    // count as true. With several results the last one decides: "true, false" gives false, while
    // "false, nil, 'last'" gives true. A plain function may return any number of results, but a
    // function inside a handler table that returns two makes the call fail, and a failed call
    // answers false.
    const Case cases[] = {
        {"function() end", false},
        {"function() return nil end", false},
        {"function() return false end", false},
        {"function() return true end", true},
        {"function() return 0 end", true},
        {"function() return '' end", true},
        {"function() return {} end", true},
        {"function() return true, false end", false},
        {"function() return false, nil, 'last' end", true},
        {"{}", false},
        {"{ function() end, function() end }", false},
        {"{ function() return false end, function() return true end }", true},
        {"function() error('handler failed') end", false, true},
        {"5", false, true},
        {"{ function() return 1, 2 end }", false, true},
        {"{ 'not a function' }", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        run(std::string("g_app = { onClose = ") + c.handler + " }");
        g_lua.pushString("below");
        EXPECT_EQ(g_lua.callGlobalField<bool>("g_app", "onClose"), c.expected);
        if (c.fails) {
            // The failure has emptied the frame it ran in.
            EXPECT_EQ(g_lua.stackSize(), 0);
        } else {
            ASSERT_EQ(g_lua.stackSize(), 1);
            EXPECT_EQ(g_lua.popValue<std::string>(), "below");
        }
    }
}

TEST_F(GlobalFieldCallTest, TheVoidFormPopsEveryResult)
{
    // Covers more than one result because popping a fixed single value would pass with one and
    // leave one or two behind with the others.
    for (const int results : {1, 2, 3}) {
        SCOPED_TRACE(results);
        run("g_app = { onRun = function() return " + std::string(results == 1 ? "1" : results == 2 ? "1, 2" : "1, 2, 3") +
            " end }");
        g_lua.pushString("below");
        g_lua.callGlobalField("g_app", "onRun");
        ASSERT_EQ(g_lua.stackSize(), 1);
        EXPECT_EQ(g_lua.popValue<std::string>(), "below");
    }
}

TEST_F(GlobalFieldCallTest, NamesWrittenInOneBufferReachTheirOwnHandlers)
{
    // Names are interned by the address of their text: one buffer rewritten
    // with names of one length that differ in a single byte, first or last,
    // must still tell them apart, at every length the comparison handles.
    run(R"(
        raised = {}
        g_hub = setmetatable({}, { __index = function(t, key)
            return function() raised[#raised + 1] = key end
        end })
    )");
    // Each group holds names of one length, from 2 to 16 characters. Neighbours such as "onAb" and
    // "onAc" differ in the last byte, others such as "pnAb" in the first, and "onStap" or
    // "onPositionChanfe" further inside.
    const std::vector<std::vector<std::string>> groups = {
        {"oa", "ob"},
        {"onAb", "onAc", "pnAb"},
        {"onStep", "onStap", "anStep"},
        {"onAppear", "onAppeaR", "unAppear"},
        {"onPositionChange", "onPositionChangf", "onPositionChanfe", "inPositionChange"},
    };
    std::vector<std::string> expected;
    std::string buffer;
    // The longest name has 16 characters, so the reserved room is never outgrown and each assign
    // rewrites the text at the same address. If the buffer moved, the names would no longer share
    // an address and the test would prove nothing.
    buffer.reserve(64);
    for (const auto& names : groups) {
        for (const std::string& name : names) {
            buffer.assign(name);
            g_lua.callGlobalField("g_hub", buffer);
            // The table too, from a second buffer holding other texts.
            g_lua.callGlobalField(std::string("g_hub"), name);
            // Two calls were made with this name, so it is expected twice. The final comparison
            // covers the order too, so a name taken for its neighbour shows up at its place.
            expected.insert(expected.end(), {name, name});
        }
    }
    EXPECT_EQ(eval<std::vector<std::string>>("raised"), expected);
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(GlobalFieldCallTest, AHandlerTableStopsAtTheFirstTrueAnswer)
{
    run(R"(
        g_game.onTalk = {
            function() count('first') return true end,
            function() count('second') end,
        }
        g_game.onTextMessage = {
            function() count('quiet1') end,
            function() count('quiet2') end,
        }
    )");
    // Both forms are used on the same table, so the first handler runs twice in all. The second
    // staying at zero shows that the void form, which gives no answer to its caller, stops at a
    // true one too.
    EXPECT_TRUE(g_lua.callGlobalField<bool>("g_game", "onTalk"));
    g_lua.callGlobalField("g_game", "onTalk");
    EXPECT_EQ(g_lua.stackSize(), 0);
    EXPECT_EQ(calls("first"), 2);
    EXPECT_EQ(calls("second"), 0);

    // Handlers that return nothing do not stop the walk, so both run once and the answer is false.
    EXPECT_FALSE(g_lua.callGlobalField<bool>("g_game", "onTextMessage"));
    EXPECT_EQ(calls("quiet1"), 1);
    EXPECT_EQ(calls("quiet2"), 1);
}

TEST_F(GlobalFieldCallTest, FailuresAreLoggedAndNeverReachTheCaller)
{
    struct Case
    {
        const char* handler;
        const char* message;
        int exceptionLines; // "Lua exception: " lines before the failure line
    };
    const Case cases[] = {
        {"function() error('handler failed') end", "handler failed", 1},
        {"42", "attempt to call a non function value", 0},
        {"{ 'text' }", "attempt to call a non function", 0},
        {"{ function() return 1, 2 end }", "function call didn't return the expected number of results", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        run(std::string("g_game.onLoginError = ") + c.handler);
        const LogCapture capture;
        EXPECT_NO_THROW(g_lua.callGlobalField("g_game", "onLoginError", std::string("denied")));
        EXPECT_FALSE(g_lua.callGlobalField<bool>("g_game", "onLoginError"));
        EXPECT_EQ(capture.count(Fw::LogError, "Protected lua call failed: "), 2);
        // Two calls are made per case, one in each form. An error raised by the handler puts its
        // text in two log lines per call, giving 2 * (1 + 1) = 4; the other failures put theirs in
        // one, giving 2.
        EXPECT_EQ(capture.count(Fw::LogError, c.message), 2 * (1 + c.exceptionLines));
        EXPECT_EQ(capture.count(Fw::LogError, "Lua exception: "), 2 * c.exceptionLines);
        EXPECT_EQ(g_lua.stackSize(), 0);
    }
}

TEST_F(GlobalFieldCallTest, ArgumentsArriveInOrderAsOneValueEach)
{
    // The count is taken with select because it includes nil arguments; the length of a table with
    // a nil inside would not be dependable.
    run(R"(
        g_game.onArgs = function(...)
            received = { n = select('#', ...), ... }
        end
    )");
    enum class Skull : uint8_t { Red = 200 };
    const auto creature = std::make_shared<CbCreature>();
    // The explicit length keeps the zero byte; built from the literal alone the string would end
    // after "a". The script then sees length 3 with a second byte of 0.
    const std::string withZero("a\0b", 3);
    // The null object pointer sits in the middle on purpose: it must arrive as nil and still hold
    // its place, or the creature would move from ninth to eighth. The largest 64-bit value has no
    // exact double, so it arrives rounded up to 2^64.
    g_lua.callGlobalField("g_game", "onArgs", 4294967295u, std::numeric_limits<uint64_t>::max(), int32_t{-7},
                          uint16_t{65535}, Skull::Red, true, withZero, LuaObjectPtr(), creature,
                          CbRecord{0xd7, 40});

    struct Case
    {
        const char* expression;
        const char* expected;
    };
    const Case cases[] = {
        {"received.n", "10"},
        {"string.format('%.0f', received[1])", "4294967295"},
        {"tostring(received[2] == 2^64)", "true"},
        {"received[3]", "-7"},
        {"received[4]", "65535"},
        {"received[5]", "200"},
        {"tostring(received[6])", "true"},
        {"#received[7] .. ':' .. received[7]:byte(2)", "3:0"},
        {"tostring(received[8])", "nil"},
        {"type(received[9])", "userdata"},
        {"received[10].color .. ',' .. received[10].intensity", "215,40"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval<std::string>(c.expression), c.expected) << c.expression;
    // Compares pointers, so the script must hand back the very same object and not a copy.
    EXPECT_EQ(eval<std::shared_ptr<CbCreature>>("received[9]"), creature);
}

TEST_F(GlobalFieldCallTest, ListsMapsAndTuplesArriveAsOneTableEach)
{
    run("g_game.onArgs = function(...) received = { n = select('#', ...), ... } end");
    const std::vector<std::tuple<int, std::string>> channels{{1, "World"}, {9, "Trade"}};
    g_lua.callGlobalField("g_game", "onArgs", std::vector<std::string>(),
                          std::vector<std::string>{"a", "b", "c"}, std::tuple<double, std::string>(1.5, "x"),
                          std::map<std::string, uint32_t>{{"gold", 4000000000u}}, channels,
                          std::vector<CbRecord>{{1, 2}});
    struct Case
    {
        const char* expression;
        const char* expected;
    };
    // The nested reads follow the shape of the arguments: the second channel gives 9 and "Trade",
    // and the list length 2 completes "9Trade2". Reading a third element of the pair gives nil,
    // which shows that a tuple becomes a table of exactly its own values.
    const Case cases[] = {
        {"received.n", "6"},
        {"tostring(next(received[1]))", "nil"},
        {"#received[2] .. table.concat(received[2])", "3abc"},
        {"received[3][1] .. received[3][2] .. tostring(received[3][3])", "1.5xnil"},
        {"string.format('%.0f', received[4].gold)", "4000000000"},
        {"received[5][2][1] .. received[5][2][2] .. #received[5]", "9Trade2"},
        {"received[6][1].intensity", "2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval<std::string>(c.expression), c.expected) << c.expression;
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(GlobalFieldCallTest, TheWidgetFormCastsTheLastResultToAWidget)
{
    const auto widget = std::make_shared<UIWidget>();
    const auto button = std::make_shared<CbButton>();
    setGlobalObject("widget", widget);
    setGlobalObject("button", button);
    setGlobalObject("sound", std::make_shared<CbSound>());
    setGlobalObject("creature", std::make_shared<CbCreature>());

    struct Case
    {
        const char* body;
        UIWidgetPtr expected;
    };
    // A button passes because it derives from UIWidget. A sound or a creature is an object of
    // another class and gives null without an exception, as do nil and no result at all. Only the
    // last result is cast, so "button, widget" gives the widget and the numbers before the button
    // do no harm.
    const Case cases[] = {
        {"return widget", widget},
        {"return button", button},
        {"return sound", nullptr},
        {"return creature", nullptr},
        {"return nil", nullptr},
        {"", nullptr},
        {"return button, widget", widget},
        {"return 1, 2, button", button},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        run(std::string("UIWindow = { create = function() ") + c.body + " end }");
        g_lua.pushString("below");
        EXPECT_EQ(g_lua.callGlobalField<UIWidgetPtr>("UIWindow", "create"), c.expected);
        ASSERT_EQ(g_lua.stackSize(), 1);
        g_lua.pop();
    }
}

// Unlike an error inside a handler, which is logged and kept from the caller, a last result that
// is neither an object nor nil throws to the native caller. The handler has already returned by
// then, so its results must be popped on the way out, leaving only the value pushed before the
// call.
TEST_F(GlobalFieldCallTest, AWidgetFormResultThatIsNoObjectThrowsAndLeavesNothingBehind)
{
    for (const char* body : {"return 5", "return 'text'", "return {}", "return button, true", "return nil, print"}) {
        SCOPED_TRACE(body);
        run(std::string("UIWindow = { create = function() ") + body + " end }");
        g_lua.pushString("below");
        EXPECT_THROW(g_lua.callGlobalField<UIWidgetPtr>("UIWindow", "create"), LuaBadValueCastException);
        ASSERT_EQ(g_lua.stackSize(), 1);
        g_lua.pop();
    }
}

TEST_F(GlobalFieldCallTest, EveryCallIsTimedUnderTableAndFieldNames)
{
    // The handler spends measurable time, so the report has more than zero to show for it.
    run("g_game.onGameEnd = function() spin() end");
    g_lua.callGlobalField("g_game", "onGameEnd");
    EXPECT_EQ(timedCalls("g_game:onGameEnd"), 0) << "statistics start paused";

    g_stats.resume();
    g_lua.callGlobalField("g_game", "onGameEnd");
    g_lua.callGlobalField<bool>("g_game", "onGameEnd");
    g_lua.callGlobalField("g_game", "onPing"); // missing, timed all the same
    // The void and the bool call add up under one name, while the call made during the pause is
    // not in the sum.
    EXPECT_EQ(timedCalls("g_game:onGameEnd"), 2);
    EXPECT_EQ(timedCalls("g_game:onPing"), 1);
}

}

/*
 * Raises events on C++ objects by field name and checks which Lua handler runs, what arguments it
 * gets and what comes back. Four ways of raising are compared: the direct luaCallLuaField, which
 * leaves its results on the Lua stack and returns their number, the void callLuaField, which
 * remembers missing handlers on the object, the typed callLuaField, which converts the last
 * result, and callLuaFieldUncached. A typical test assigns a handler through the script global c,
 * raises the event from C++, then reads call, lookup and timing counters. The tests share
 * process-wide state: g_lua, g_stats, the owner thread id and the event cache generation, so
 * expectations are set against those values as they stand.
 */
#include "CallbackTestSupport.h"

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// One creature has two owners during a test: this fixture and the script global c. Tests about
// lifetime have to release both before the object can go.
class ObjectFieldCallTest : public CallbackTest
{
protected:
    void SetUp() override
    {
        CallbackTest::SetUp();
        creature = std::make_shared<CbCreature>();
        setGlobalObject("c", creature);
    }
    void TearDown() override
    {
        // The fixture's owner goes first, so the base class tears down without a C++ reference to
        // the creature left here.
        creature.reset();
        CallbackTest::TearDown();
    }

    std::shared_ptr<CbCreature> creature;
};

// The direct call

TEST_F(ObjectFieldCallTest, OffTheOwnerThreadEveryFormIsRefusedBeforeTheObjectIsTouched)
{
    // The handler exists and counts itself, so a call that slipped past the thread check would
    // show up as a count, not merely as a missing handler.
    run("c.onWalk = function() count('onWalk') return true end");
    run("countLookups('CbCreature', 'onWalk')");
    // Refused before the owner check: an unowned object gets the thread warning only.
    CbCreature unowned;
    // The miss record is copied now and compared at the end: a refused call must neither add an
    // entry nor change a generation.
    const auto missing = creature->handlerMissingSince();
    // Timing has to be running here, otherwise the zero timed calls expected below would prove
    // nothing.
    g_stats.resume();
    // Naming another thread as the owner turns the current one into the foreign thread, so the
    // refusals can be checked without starting a thread.
    LuaInterface::ownerThreadId = otherThreadId();

    struct Case
    {
        const char* form;
        std::function<int(LuaObject&)> call; // results left on the stack, when the form reports them
    };
    // Each lambda reduces its form to a number that is 0 on refusal: the direct call returns 0
    // results, the bool form answers false and the text form answers an empty string.
    const Case cases[] = {
        {"direct", [](LuaObject& o) { return o.luaCallLuaField("onWalk", CbRecord{}); }},
        {"cached", [](LuaObject& o) { o.callLuaField("onWalk", CbRecord{}); return 0; }},
        {"uncached", [](LuaObject& o) { o.callLuaFieldUncached("onWalk", CbRecord{}); return 0; }},
        {"bool", [](LuaObject& o) { return o.callLuaField<bool>("onWalk", CbRecord{}) ? 1 : 0; }},
        {"text", [](LuaObject& o) { return o.callLuaField<std::string>("onWalk", CbRecord{}).empty() ? 0 : 1; }},
    };
    for (const Case& c : cases) {
        for (LuaObject* object : {static_cast<LuaObject*>(creature.get()), static_cast<LuaObject*>(&unowned)}) {
            SCOPED_TRACE(std::string(c.form) + (object == &unowned ? " / unowned" : " / owned"));
            const LogCapture capture;
            // The marker shows that a refused call leaves the stack as it was: a stray push would
            // make the size 2, a stray pop 0.
            g_lua.pushString("below");
            EXPECT_EQ(c.call(*object), 0);
            ASSERT_EQ(g_lua.stackSize(), 1);
            g_lua.pop();
            // Exactly one line is expected for the unowned creature too. The assertion stops the
            // test before the lines are indexed.
            ASSERT_EQ(capture.lines().size(), 1u);
            EXPECT_EQ(capture.lines()[0].level, Fw::LogWarning);
            EXPECT_EQ(capture.lines()[0].text, "LuaCallLuaField(onWalk) is being called outside the context of the lua call.");
        }
    }
    // The id is static and outlives the test, so it is put back before the counters are read and
    // before another test runs.
    LuaInterface::ownerThreadId = -1;
    EXPECT_EQ(calls("onWalk"), 0);
    EXPECT_EQ(lookups("onWalk"), 0);
    EXPECT_EQ(CbRecord::pushes, 0);
    EXPECT_EQ(timedCalls("CbCreature:onWalk"), 0);
    EXPECT_EQ(creature->handlerMissingSince(), missing);
    EXPECT_TRUE(unowned.handlerMissingSince().empty());
}

TEST_F(ObjectFieldCallTest, AnObjectThatNoOwnerHoldsIsRefused)
{
    const LogCapture capture;
    // During construction.
    const auto eager = std::make_shared<CbEagerCreature>();
    // After the last owner let go.
    auto mournful = std::make_shared<CbMournfulCreature>();
    // The creature has a single owner, so its destructor runs right here. By then no shared
    // pointer can be obtained, and the call made from the destructor is refused with -1.
    mournful.reset();
    EXPECT_EQ(CbMournfulCreature::destructorResult, -1);
    // Never owned.
    CbCreature plain;
    // A missing owner is reported as -1, unlike a call off the owner thread, which reports 0
    // results.
    EXPECT_EQ(plain.luaCallLuaField("onWalk", CbRecord{}), -1);
    EXPECT_FALSE(plain.callLuaField<bool>("onWalk"));

    const auto lines = capture.lines();
    // One line comes from the constructor, one from the destructor and two from the plain
    // creature, in the order the calls were made.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "(CbEagerCreature):luaCallLuaField: Calling lua during object construction is not allowed.");
    EXPECT_EQ(lines[1].text, "(CbMournfulCreature):luaCallLuaField: Calling lua during object construction is not allowed.");
    EXPECT_EQ(lines[2].text, "(CbCreature):luaCallLuaField: Calling lua during object construction is not allowed.");
    // The typed form logs the same text as the direct call, including the name luaCallLuaField.
    EXPECT_EQ(lines[3].text, lines[2].text);
    for (const auto& line : lines)
        EXPECT_EQ(line.level, Fw::LogWarning);
    EXPECT_EQ(CbRecord::pushes, 0);
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// Four places a name can resolve to are tried with the same argument: a class method, a field of
// the object, a field getter and nothing at all.
TEST_F(ObjectFieldCallTest, TheFieldIsReadAsScriptsSeeTheObject)
{
    run(R"(
        function CbCreature:greet(word) count('method') return 'method ' .. word end
        function CbCreature:onTurn() count('classTurn') end
        c.onTurn = function(self, word) count('ownTurn') return self == c, word end
        CbCreature_fieldmethods.get_onStep = function(self) return function(s, word) return 'getter ' .. word end end
    )");
    // A result count of -1 means that no handler was found; 0 would mean that one ran and returned
    // nothing.
    struct Case
    {
        const char* field;
        int results;
        const char* top; // the last result, as text
    };
    const Case cases[] = {
        {"greet", 1, "method hi"},  // a class method, called with the object as self
        {"onTurn", 2, "hi"},        // the object's own field wins over the class method
        {"onStep", 1, "getter hi"}, // a field getter
        {"onNothing", -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        g_lua.pushString("below");
        // For onTurn the handler returns self == c and then the word, so n is 2 and the top value
        // is \"hi\". For onNothing n is -1, nothing was pushed and the marker is still alone on
        // the stack.
        const int n = creature->luaCallLuaField(c.field, std::string("hi"));
        ASSERT_EQ(n, c.results);
        if (n > 0) {
            EXPECT_EQ(g_lua.toString(-1), c.top);
            g_lua.pop(n);
        }
        ASSERT_EQ(g_lua.stackSize(), 1);
        g_lua.pop();
    }
    // Both onTurn functions count under different names, which proves that the class method was
    // not run in addition to the object's own field.
    EXPECT_EQ(calls("classTurn"), 0);
    EXPECT_EQ(calls("ownTurn"), 1);
    EXPECT_EQ(calls("method"), 1);
}

TEST_F(ObjectFieldCallTest, TheDirectCallReportsWhatTheHandlerLeft)
{
    struct Case
    {
        const char* handler;
        int results;
        const char* stack; // the values left, lowest first, joined with ","
    };
    // A plain function leaves its own results, however many. A table of functions leaves a single
    // boolean: true as soon as one of them returns true, false when none does, which includes the
    // empty table. A value that can't be called, or a handler that raises, leaves nothing.
    const Case cases[] = {
        {"function() end", 0, ""},
        {"function() return 'a', 'b' end", 2, "a,b"},
        {"{ function() return true end, function() count('second') end }", 1, "true"},
        {"{}", 1, "false"},
        {"{ function() end }", 1, "false"},
        {"7", 0, ""},
        {"function() error('broken') end", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        run(std::string("c.onWalk = ") + c.handler);
        const int n = creature->luaCallLuaField("onWalk");
        ASSERT_EQ(n, c.results);
        // No marker is pushed here, so the stack holds the handler's results alone and they sit at
        // indices 1 to n.
        ASSERT_EQ(g_lua.stackSize(), n);
        std::string stack;
        // Lua turns numbers into strings by itself but not booleans, so those are spelled out.
        for (int i = 1; i <= n; ++i)
            stack += (i > 1 ? "," : "") + (g_lua.isBoolean(i) ? std::string(g_lua.toBoolean(i) ? "true" : "false") : g_lua.toString(i));
        EXPECT_EQ(stack, c.stack);
        g_lua.pop(n);
    }
    // The first function in the table returned true, which ends the walk before the second one.
    EXPECT_EQ(calls("second"), 0);
    // Of all the cases just the number 7 logs this message; the handler that raises has an error
    // of its own.
    EXPECT_EQ(log.count(Fw::LogError, "attempt to call a non function value"), 1);
}

TEST_F(ObjectFieldCallTest, TheHandlerReceivesTheObjectFirstThenTheArguments)
{
    // The count is taken with select because one argument arrives as nil, and the length of a
    // table with a hole in it is not reliable in Lua.
    run(R"(
        c.onMove = function(...) received = { n = select('#', ...), ... } end
    )");
    // The value needs more than 32 bits. Its low half is 0x80000001, which read as a signed number
    // is -2147483648 + 1 = -2147483647, the value expected in received[11].
    enum class PropertyFlag : uint64_t { Far = 0x180000001 };
    const auto other = std::make_shared<CbSound>();
    // Ten arguments are passed, so the handler counts 11 with the object in front, and argument k
    // arrives as received[k + 1].
    creature->callLuaField("onMove", uint8_t{250}, uint16_t{40000}, 3000000000u, 0.5, std::string("go"), other,
                           std::shared_ptr<CbSound>(), CbRecord{1, 2}, 0.25f, PropertyFlag::Far);
    struct Case
    {
        const char* expression;
        const char* expected;
    };
    // 3000000000 lies above the signed 32-bit maximum of 2147483647, so narrowing it to int would
    // show up here as a negative number. The fractions 0.5 and 0.25 are exact in binary, which
    // makes comparing them as text reliable.
    const Case cases[] = {
        {"received.n", "11"},
        {"tostring(received[1] == c)", "true"},
        {"received[2]", "250"},
        {"received[3]", "40000"},
        {"string.format('%.0f', received[4])", "3000000000"},
        {"received[5]", "0.5"},
        {"received[6]", "go"},
        {"type(received[7])", "userdata"},
        {"tostring(received[8])", "nil"},
        {"received[9].color + received[9].intensity", "3"},
        {"received[10]", "0.25"},
        {"received[11]", "-2147483647"}, // the low 32 bits, signed
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval<std::string>(c.expression), c.expected) << c.expression;
    // The type check above accepts any userdata; converting back to a shared pointer proves that
    // it is the same sound.
    EXPECT_EQ(eval<std::shared_ptr<CbSound>>("received[7]"), other);
}

// A name found before is looked up and called in one call, by a dispatcher
// of the arguments' count: every count reaches the handler whole, the first
// time and the next.
TEST_F(ObjectFieldCallTest, EveryArgumentReachesAHandlerFoundBefore)
{
    // The handler writes the argument count first, then each value, with a table shown as its
    // elements in braces. A call with 1 and the tuple (2, 3) becomes \"2,1,{2,3}\": two arguments,
    // the second a table.
    run(R"(
        c.onMany = function(self, ...)
            local parts = { select('#', ...) }
            for i = 1, select('#', ...) do
                local v = select(i, ...)
                parts[#parts + 1] = type(v) == 'table' and '{' .. table.concat(v, ',') .. '}' or tostring(v)
            end
            received = table.concat(parts, ',')
        end
    )");
    struct Case
    {
        const char* name;
        std::function<void()> raise;
        const char* received;
    };
    const Case cases[] = {
        {"none", [this] { creature->callLuaField("onMany"); }, "0"},
        {"one", [this] { creature->callLuaField("onMany", 1); }, "1,1"},
        {"seven", [this] { creature->callLuaField("onMany", 1, 2, 3, 4, 5, 6, 7); }, "7,1,2,3,4,5,6,7"},
        {"eight", [this] { creature->callLuaField("onMany", 1, 2, 3, 4, 5, 6, 7, 8); }, "8,1,2,3,4,5,6,7,8"},
        {"a tuple, one table", [this] { creature->callLuaField("onMany", 1, std::make_tuple(2, 3)); }, "2,1,{2,3}"},
        {"the value form", [this] { creature->callLuaField<bool>("onMany", 4, 5); }, "2,4,5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both rounds must give the same text. Clearing received first makes a round that never
        // reaches the handler fail, where it would otherwise pass on the text of the round before.
        for (int time = 0; time < 2; ++time) {
            run("received = nil");
            c.raise();
            EXPECT_EQ(eval<std::string>("received"), c.received);
            EXPECT_EQ(g_lua.stackSize(), 0);
        }
    }
}

TEST_F(ObjectFieldCallTest, GeometryArrivesAsNamedTables)
{
    run(R"(
        c.onResize = function(self, oldRect, newRect, size, point)
            received = string.format('%d,%d,%d,%d %d,%d,%d,%d %dx%d %d:%d',
                oldRect.x, oldRect.y, oldRect.width, oldRect.height,
                newRect.x, newRect.y, newRect.width, newRect.height,
                size.width, size.height, point.x, point.y)
        end
    )");
    // The second rectangle is built from two corners that both belong to it: the width is 14 - 5 +
    // 1 = 10 and the height 25 - 6 + 1 = 20, hence \"5,6,10,20\".
    creature->callLuaField("onResize", Rect(1, 2, 10, 20), Rect(Point(5, 6), Point(14, 25)), Size(3, 4), Point(-7, 8));
    EXPECT_EQ(eval<std::string>("received"), "1,2,10,20 5,6,10,20 3x4 -7:8");
}

TEST_F(ObjectFieldCallTest, AHandlerThatDropsTheLastOwnerFindsTheObjectIntactUntilTheCallReturns)
{
    // The creature is owned by the script alone; the handler drops that owner
    // and collects, then asks whether the creature still lives.
    run(R"(
        function dropper(self)
            c, self = nil, nil
            collectgarbage('collect') collectgarbage('collect')
            aliveDuringHandler = aliveCreatures()
        end
    )");
    struct Case
    {
        const char* form;
        void (*raise)(CbCreature&);
    };
    // The direct form leaves its results to the caller, so its lambda pops the number returned.
    // The other forms clean up after themselves.
    const Case cases[] = {
        {"direct", [](CbCreature& o) { g_lua.pop(o.luaCallLuaField("onDisappear")); }},
        {"cached", [](CbCreature& o) { o.callLuaField("onDisappear"); }},
        {"uncached", [](CbCreature& o) { o.callLuaFieldUncached("onDisappear"); }},
        {"bool", [](CbCreature& o) { o.callLuaField<bool>("onDisappear"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        auto victim = std::make_shared<CbCreature>();
        // Replacing the global also ends the script's hold on the creature that c named before.
        setGlobalObject("c", victim);
        run("c.onDisappear = dropper");
        // The raw pointer owns nothing. It stays valid after the reset because the script global
        // still owns the victim.
        CbCreature* raw = victim.get();
        victim.reset();
        // The fixture's creature is released as well, so that the live count covers the victim
        // alone; from the second round on this pointer is already empty.
        creature.reset();
        g_lua.fullGarbageCollect();
        ASSERT_EQ(CbCreature::alive, 1);

        c.raise(*raw); // under the sanitizer, a write after the handler would be caught here

        // The handler cleared both c and self and collected twice, so only the call in progress
        // can have kept the creature alive.
        EXPECT_EQ(eval<int>("aliveDuringHandler"), 1);
        // The frames of the call held the object's userdata to its end: the
        // next collection lets it go.
        g_lua.fullGarbageCollect();
        EXPECT_EQ(CbCreature::alive, 0) << "released once the call returned and scripts collected";
        EXPECT_EQ(g_lua.stackSize(), 0);
    }
}

// The missing-handler cache

TEST_F(ObjectFieldCallTest, AMissingHandlerIsLookedUpOnceWhileNothingChanges)
{
    // Every lookup is timed; a skipped event is not.
    g_stats.resume();
    // The first raise looks the handler up and records the miss; the other two find the record and
    // stop there, so one timed call is expected for three events.
    for (int i = 0; i < 3; ++i)
        creature->callLuaField("onWalk", CbRecord{});
    EXPECT_EQ(timedCalls("CbCreature:onWalk"), 1);
    // The record stores the generation in which the miss was found. A miss counts only while that
    // number equals the current generation.
    EXPECT_EQ(creature->handlerMissingSince().at("onWalk"), LuaObject::eventCacheGeneration);

    // Invalidation moves the generation on and leaves the old entry behind as stale. The next
    // raise looks the handler up once more, which brings the total to 2.
    run("invalidateEventCache()");
    for (int i = 0; i < 3; ++i)
        creature->callLuaField("onWalk", CbRecord{});
    EXPECT_EQ(timedCalls("CbCreature:onWalk"), 2);
    EXPECT_EQ(CbRecord::pushes, 0) << "a missing handler converts no argument";
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// A getter that answers nothing is a miss like any other: it is asked again
// after the next invalidation.
TEST_F(ObjectFieldCallTest, AMissFoundThroughAGetterIsRememberedAsAnyOther)
{
    // The counting getter must be in place before the first raise, since the miss recorded there
    // hides the later ones from it.
    run("countLookups('CbCreature', 'onWalk')");
    for (int i = 0; i < 3; ++i)
        creature->callLuaField("onWalk", CbRecord{});
    EXPECT_EQ(lookups("onWalk"), 1);
    EXPECT_TRUE(creature->isHandlerMissing("onWalk"));
    LuaObject::invalidateEventCache();
    creature->callLuaField("onWalk", CbRecord{});
    EXPECT_EQ(lookups("onWalk"), 2);
}

TEST_F(ObjectFieldCallTest, AMissAnsweredAgainEndsWhenTheHandlerIsAssigned)
{
    // The second and third calls are answered as misses without a lookup.
    for (int i = 0; i < 3; ++i)
        creature->callLuaField("onWalk");
    // Assigning an \"on\" field on the object ends the miss without any invalidation, so the very
    // next raise reaches the handler.
    run("c.onWalk = function() count('onWalk') end");
    creature->callLuaField("onWalk");
    EXPECT_EQ(calls("onWalk"), 1);
}

TEST_F(ObjectFieldCallTest, MissesOfMoreNamesThanTheBitsHoldAreAllSkippedUntilTheGenerationMoves)
{
    // Past the bits the misses go to the map: both kinds are met.
    std::vector<std::string> names;
    // There are six more names than bits, so at least six of the misses can't be held in a bit.
    for (int i = 0; i < LuaObject::HandlerBitCount + 6; ++i)
        names.push_back("onManyEvent" + std::to_string(i));
    const std::string& withBit = names.front();
    const std::string& inMap = names.back();
    for (const std::string& name : names)
        creature->callLuaField(name);
    const auto missing = creature->handlerMissingSince();
    for (const std::string& name : names)
        EXPECT_EQ(missing.at(name), LuaObject::eventCacheGeneration) << name;

    // One handler is assigned for each kind of storage, and both misses have to end at once.
    run("c." + withBit + " = function() count('bit') end; c." + inMap + " = function() count('map') end");
    // Timing starts only after the first pass, so the lookups that recorded the misses are not
    // part of the numbers below.
    g_stats.resume();
    for (int round = 0; round < 2; ++round) {
        for (const std::string& name : names)
            creature->callLuaField(name);
    }
    EXPECT_EQ(calls("bit"), 2);
    EXPECT_EQ(calls("map"), 2);
    // A name with a handler is looked up and timed at every event, hence 2 after two rounds. The
    // remaining names are still skipped and stay at 0.
    for (const std::string& name : names)
        EXPECT_EQ(timedCalls("CbCreature:" + name), name == withBit || name == inMap ? 2 : 0) << name;

    LuaObject::invalidateEventCache();
    for (const std::string& name : names)
        creature->callLuaField(name);
    // One more pass in the new generation adds one lookup for each name: 2 + 1 = 3 where a handler
    // exists, 0 + 1 = 1 where the miss had to be confirmed again.
    for (const std::string& name : names)
        EXPECT_EQ(timedCalls("CbCreature:" + name), name == withBit || name == inMap ? 3 : 1) << name;
}

TEST_F(ObjectFieldCallTest, InvalidateEventCacheAddsOneAndReturnsNothing)
{
    // The generation is static and moved by other tests too, so the test compares differences, not
    // absolute values.
    const int32_t before = LuaObject::eventCacheGeneration;
    // Counting with select tells returning nothing, which gives 0, from returning nil, which would
    // give 1.
    EXPECT_EQ(eval<int>("select('#', invalidateEventCache())"), 0);
    EXPECT_EQ(LuaObject::eventCacheGeneration, before + 1);
    run("invalidateEventCache(1, 2, 3)");
    EXPECT_EQ(LuaObject::eventCacheGeneration, before + 2);
}

// Only a handler assigned on the object under an "on" key ends its miss at
// once; every other handler is found once the cache is invalidated.
TEST_F(ObjectFieldCallTest, HandlersDefinedAfterAMissAreFoundAsTheCacheAllows)
{
    for (const char* name : {"onWalk", "onTurn", "onStep", "setStep", "onHeal"})
        creature->callLuaField(name);
    // All five names must be recorded as missing first, otherwise the later raises would find
    // their handlers through an ordinary first lookup.
    ASSERT_EQ(creature->handlerMissingSince().size(), 5u);

    run(R"(
        c.onWalk = function() count('onWalk') end                -- an own field
        c.onTurn = nil                                            -- assigning nil defines nothing
        c.setStep = function() count('setStep') end              -- an own field without "on"
        function CbCreature:onStep() count('onStep') end          -- a class method
        setmetatable(LuaObject, { __index = { onHeal = function() count('onHeal') end } }) -- a base's index
    )");
    struct Case
    {
        const char* name;
        int callsAtOnce;
        int callsAfterInvalidation;
    };
    // The counters are not reset between the passes, so the last number is a running total: onWalk
    // runs once before and once after the invalidation, which makes 2.
    const Case cases[] = {
        {"onWalk", 1, 2},
        {"onTurn", 0, 0},
        {"onStep", 0, 1},
        {"setStep", 0, 1},
        {"onHeal", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        creature->callLuaField(c.name);
        EXPECT_EQ(calls(c.name), c.callsAtOnce);
    }
    run("invalidateEventCache()");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        creature->callLuaField(c.name);
        EXPECT_EQ(calls(c.name), c.callsAfterInvalidation);
    }
    EXPECT_FALSE(creature->isHandlerMissing("onTurn")) << "assigned, it is present: looked up at every event";
}

TEST_F(ObjectFieldCallTest, ANameFoundOrAssignedOnTheObjectIsNeverRememberedMissing)
{
    run("countLookups('CbCreature', 'onTurn')");
    struct Case
    {
        const char* name;
        const char* handler;
    };
    // Each case runs its assignment before the first raise, and the object notes the name as
    // present. Removing the field again, an error, an empty answer or a value that can't be called
    // does not turn that into a miss.
    const Case cases[] = {
        {"onTurn", "c.onTurn = function() end; c.onTurn = nil"},            // assigned, then removed
        {"onStep", "c.onStep = function() error('broken') end"},            // failing handler
        {"onHeal", "c.onHeal = function() end"},                            // returns nothing
        {"onHit", "c.onHit = 5"},                                           // not callable
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c.handler);
        creature->callLuaField(c.name);
        // The second raise matters because a miss wrongly recorded by the first would show its
        // effect here, as a skipped lookup or a skipped handler.
        creature->callLuaField(c.name);
        EXPECT_FALSE(creature->isHandlerMissing(c.name));
    }
    // onTurn, now removed, is looked up at every event.
    EXPECT_EQ(lookups("onTurn"), 2);
    // The handler runs twice, and each failure accounts for two matches in the log.
    EXPECT_EQ(log.count(Fw::LogError, "broken"), 4) << "a failing handler runs at every event";
}

TEST_F(ObjectFieldCallTest, EachObjectKeepsItsOwnRecordAndACopyStartsWithTheOriginals)
{
    auto other = std::make_shared<CbCreature>();
    setGlobalObject("other", other);
    // onTurn missing at an older generation, onWalk at the current one.
    creature->callLuaField("onTurn");
    LuaObject::invalidateEventCache();
    creature->callLuaField("onWalk");
    // Both handlers are class methods, so defining them ends no miss. The first one counts under
    // \"c\" for the fixture's creature and under \"other\" for any other object.
    run(R"(
        function CbCreature:onWalk() count(self == c and 'c' or 'other') end
        function CbCreature:onTurn() count('turn') end
    )");
    // Copying takes the miss record along with its generations: onWalk is a current miss for the
    // copy and onTurn a stale one.
    auto copy = std::make_shared<CbCreature>(*creature);
    setGlobalObject("copy", copy);

    creature->callLuaField("onWalk");
    other->callLuaField("onWalk");
    copy->callLuaField("onWalk");
    copy->callLuaField("onTurn");
    EXPECT_EQ(calls("c"), 0);
    // The one call comes from other, which had no record of onWalk. The copy skipped the event
    // because of the record it took over; without that the count would be 2.
    EXPECT_EQ(calls("other"), 1);
    EXPECT_EQ(calls("turn"), 1) << "a stale entry is looked up again";
    EXPECT_EQ(CbCreature::alive, 3);
}

// The direct call refuses an object no shared pointer owns yet; the cached
// call remembers the refusal as a miss of the current generation.
TEST_F(ObjectFieldCallTest, AnEventRaisedDuringConstructionIsRefusedAndRememberedMissing)
{
    // The handler is defined before the object is built, so the refusal can't be put down to a
    // missing handler.
    run("function CbEagerCreature:onCreate() count('onCreate') end");
    const LogCapture capture;
    const auto eager = std::make_shared<CbEagerCreature>();
    EXPECT_EQ(capture.count(Fw::LogWarning, "Calling lua during object construction is not allowed"), 1);
    EXPECT_TRUE(eager->isHandlerMissing("onCreate"));

    // The object is owned by now, yet the miss recorded during construction is of the current
    // generation, so the event is dropped before the owner check could warn again.
    eager->callLuaField("onCreate");
    EXPECT_EQ(calls("onCreate"), 0) << "skipped, without a warning";
    EXPECT_EQ(capture.lines().size(), 1u);
    LuaObject::invalidateEventCache();
    eager->callLuaField("onCreate");
    EXPECT_EQ(calls("onCreate"), 1) << "owned now, the handler runs";
}

TEST_F(ObjectFieldCallTest, AnObjectUnderConstructionIsRefusedWhateverOthersRemember)
{
    const LogCapture capture;
    const auto first = std::make_shared<CbEagerCreature>();
    LuaObject::invalidateEventCache();
    // No onCreate handler is defined in this test, so this raise on the owned object records an
    // ordinary miss in the new generation.
    first->callLuaField("onCreate");
    EXPECT_TRUE(first->isHandlerMissing("onCreate"));

    const auto second = std::make_shared<CbEagerCreature>();
    // One warning comes from each constructor. If the miss of the first object were shared with
    // the second, its event would be skipped silently and the count would stay at 1.
    EXPECT_EQ(capture.count(Fw::LogWarning, "Calling lua during object construction is not allowed"), 2);
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(ObjectFieldCallTest, TheCacheIsNeverWrittenOffTheOwnerThread)
{
    run("c.onTurn = function() count('onTurn') end");
    creature->callLuaField("onWalk"); // missing now
    const auto missing = creature->handlerMissingSince();

    // The owner is this thread; another thread raises both kinds of name.
    LuaInterface::ownerThreadId = stdext::currentThreadId();
    // The three names stand for three states: onWalk is remembered missing, onTurn has a handler
    // and onStep was never raised. All three warn, onWalk included, so the thread is checked
    // before the record is read.
    std::thread([this] {
        creature->callLuaField("onWalk");
        creature->callLuaField("onTurn");
        creature->callLuaField("onStep");
    }).join();

    EXPECT_EQ(creature->handlerMissingSince(), missing);
    EXPECT_EQ(calls("onTurn"), 0);
    EXPECT_EQ(log.count(Fw::LogWarning, "is being called outside the context of the lua call."), 3);
}

TEST_F(ObjectFieldCallTest, VoidFormsPopEveryResult)
{
    run("c.onWalk = function() return 1, 2, 3 end");
    g_lua.pushString("below");
    creature->callLuaField("onWalk");
    creature->callLuaFieldUncached("onWalk");
    // The handler returned three values to each of the two calls; with the marker alone on the
    // stack, all six are gone.
    ASSERT_EQ(g_lua.stackSize(), 1);
    EXPECT_EQ(g_lua.popValue<std::string>(), "below");
}

// Only the void form skips an event the object remembers missing: a form
// with an answer, and the uncached form, look the handler up every time and
// leave the record as it was.
TEST_F(ObjectFieldCallTest, OnlyTheVoidFormReadsAndWritesTheRecord)
{
    // This records the miss that the following forms are expected to ignore. The class method
    // defined next doesn't end it.
    creature->callLuaField("onClick");
    run("function CbCreature:onClick() count('onClick') return true end");
    EXPECT_TRUE(creature->callLuaField<bool>("onClick"));
    EXPECT_EQ(creature->callLuaField<std::string>("onClick"), "");
    creature->callLuaFieldUncached("onClick");
    creature->callLuaField("onClick");
    // The bool, text and uncached forms each reached the handler, which makes 3. The last void
    // call was skipped because the miss still stands.
    EXPECT_EQ(calls("onClick"), 3);
    EXPECT_TRUE(creature->isHandlerMissing("onClick")) << "the calls that found it wrote nothing";
    EXPECT_FALSE(creature->isHandlerPresent("onClick"));

    // A value form that finds nothing records nothing either.
    EXPECT_FALSE(creature->callLuaField<bool>("onHover"));
    creature->callLuaFieldUncached("onHover");
    EXPECT_FALSE(creature->isHandlerMissing("onHover"));
    run("function CbCreature:onHover() count('onHover') end");
    // The handler was added without an invalidation, so this call could only find it because the
    // two calls before left no miss behind.
    creature->callLuaField("onHover");
    EXPECT_EQ(calls("onHover"), 1);
    EXPECT_TRUE(creature->isHandlerPresent("onHover"));
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(ObjectFieldCallTest, ValueFormsReadTheLastResult)
{
    struct Case
    {
        const char* handler;
        bool answer;
        const char* text;
        bool fails = false;
    };
    // The bool form follows Lua's truth rule: just nil and false are false, so 0, an empty string
    // and a table are true. The text form gives text for strings and numbers and an empty string
    // for the rest. With several results the last one decides, so 'first', false answers false.
    const Case cases[] = {
        {"nil", false, ""},
        {"function() end", false, ""},
        {"function() return nil end", false, ""},
        {"function() return false end", false, ""},
        {"function() return 0 end", true, "0"},
        {"function() return '' end", true, ""},
        {"function() return 12.5 end", true, "12.5"},
        {"function() return 'extra' end", true, "extra"},
        {"function() return {} end", true, ""},
        {"function() return 'first', false end", false, ""},
        {"function() return false, 'last' end", true, "last"},
        {"{ function() return false end, function() return true end }", true, ""},
        {"{ function() return false end }", false, ""},
        {"function() error('broken') end", false, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        run(std::string("c.onClick = ") + c.handler);
        g_lua.pushString("below");
        EXPECT_EQ(creature->callLuaField<bool>("onClick", CbRecord{}), c.answer);
        // A failing handler empties the frame it ran in; otherwise every result is gone.
        EXPECT_EQ(g_lua.stackSize(), c.fails ? 0 : 1);
        // Whether the marker survived depends on the case, so the stack is cleared and not popped.
        g_lua.clearStack();
        g_lua.pushString("below");
        EXPECT_EQ(creature->callLuaField<std::string>("onClick"), c.text);
        EXPECT_EQ(g_lua.stackSize(), c.fails ? 0 : 1);
        g_lua.clearStack();
    }
}

TEST_F(ObjectFieldCallTest, EveryDirectCallIsTimedUnderTheDynamicClassName)
{
    auto button = std::make_shared<CbButton>();
    setGlobalObject("button", button);
    run("button.onTextChange = function() spin() end");
    g_stats.resume();
    button->callLuaField("onTextChange", std::string("new"), std::string("old"));
    // This button has no onHover handler, and the lookup that finds nothing is timed all the same.
    button->callLuaField<bool>("onHover");
    creature->callLuaField("onWalk");
    EXPECT_EQ(timedCalls("CbButton:onTextChange"), 1);
    EXPECT_EQ(timedCalls("CbButton:onHover"), 1);
    EXPECT_EQ(timedCalls("CbCreature:onWalk"), 1);
    EXPECT_EQ(timedCalls("UIWidget:onTextChange"), 0);
}

TEST_F(ObjectFieldCallTest, ACachedMissAllocatesNothingAndNeverTouchesTheScriptState)
{
    // The count is taken around both construction and destruction, with the object on the C++
    // stack so that it needs no allocation itself.
    const size_t beforeObject = allocationCount();
    {
        const CbCreature plain;
    }
    EXPECT_EQ(allocationCount(), beforeObject) << "an object's cache costs no allocation until its first event";

    // The first raise does the lookup and records the miss. It may allocate, so it stays outside
    // the measured part.
    creature->callLuaField("onWalk", std::string(100, 'x'), CbRecord{});
    ASSERT_TRUE(creature->handlerMissingSince().contains("onWalk"));
    // A hundred characters don't fit the in-place buffer of common std::string implementations, so
    // copying this argument during a skipped event would be counted as an allocation.
    const std::string longText(100, 'x');

    {
        // Any use of the state would now crash.
        const ScopedLuaState noState(g_lua, nullptr);
        const size_t before = allocationCount();
        for (int i = 0; i < 100; ++i)
            creature->callLuaField("onWalk", longText, CbRecord{}, 7, 2.5);
        EXPECT_EQ(allocationCount(), before);
    }
    EXPECT_EQ(CbRecord::pushes, 0);
}

}

#include "LuaTestSupport.h"
#include "support/GameEventRecorder.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class GameEventRecorderTest : public LuaTest
{
};

// Each value as a native event argument reaches the recorder's text.
TEST_F(GameEventRecorderTest, WritesEachKindOfArgument)
{
    GameEventRecorder recorder;
    g_lua.callGlobalField("g_game", "onNumbers", uint8_t{7}, int32_t{-3}, uint32_t{0xFFFFFFFF},
                          uint64_t{1} << 53, 0.5, 1.0 / 3);
    g_lua.callGlobalField("g_game", "onText", std::string("it's\n\\"), std::string(""), true, false);
    g_lua.callGlobalField("g_game", "onLists", std::vector<int>{3, 1, 2}, std::vector<int>{},
                          std::map<std::string, int>{{"b", 2}, {"a", 1}, {"key with blank", 3}});
    g_lua.callGlobalField("g_game", "onNothing");
    EXPECT_THAT(recorder.takeLines(),
                ElementsAre("onNumbers(7, -3, 4294967295, 9007199254740992, 0.5, 0.3333333333333333)",
                            "onText('it\\39s\\10\\92', '', true, false)", "onLists({3, 1, 2}, {}, {['key with blank']=3, "
                                                                          "a=1, b=2})",
                            "onNothing()"));
    EXPECT_THAT(recorder.take(), IsEmpty()) << "taking empties the list";

    // Script-made values: a nil inside the argument list keeps its place,
    // mixed tables put the array first, cycles and functions have a word.
    run(R"(
        local t = {10, 20, x = {y = 1}, [2.5] = true}
        local c = {}
        c.self = c
        g_game.onMixed(nil, t, c, print)
    )");
    const std::vector<GameEventRecorder::Event> events = recorder.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "onMixed");
    EXPECT_THAT(events[0].arguments, ElementsAre("nil", "{10, 20, [2.5]=true, x={y=1}}", "{self=<cycle>}",
                                                 "<function>"));
}

// Handlers the scripts set keep running, before or after the recorder came,
// also as "connect"-style lists holding what was there; the recorder notes
// the event once, and leaves the handlers behind when it goes.
TEST_F(GameEventRecorderTest, KeepsTheScriptsHandlers)
{
    run(R"(
        calls = {}
        g_game = {name = 'game'}
        g_game.onEarly = function(a) calls[#calls + 1] = 'early ' .. a end
    )");
    {
        GameEventRecorder recorder;
        run(R"(
            g_game.onLate = function(a) calls[#calls + 1] = 'late ' .. a return true end
            local previous = g_game.onEarly
            g_game.onEarly = {previous, function(a) calls[#calls + 1] = 'added ' .. a end}
        )");
        g_lua.callGlobalField("g_game", "onEarly", 1);
        EXPECT_TRUE(g_lua.callGlobalField<bool>("g_game", "onLate", 2));
        EXPECT_THAT(recorder.takeLines(), ElementsAre("onEarly(1)", "onLate(2)"));
        EXPECT_EQ(eval<std::string>("g_game.name"), "game") << "other fields read through";
        run("g_game.other = 5");
        EXPECT_EQ(eval<int>("rawget(g_game, 'other')"), 5);
    }
    g_lua.callGlobalField("g_game", "onEarly", 3);
    g_lua.callGlobalField("g_game", "onUnknown", 4);
    EXPECT_THAT(eval<std::vector<std::string>>("calls"), ElementsAre("early 1", "added 1", "late 2", "early 3",
                                                                      "added 3"));
    EXPECT_TRUE(eval<bool>("getmetatable(g_game) == nil"));
}

// Objects are written by class and id, or by the script function given.
TEST_F(GameEventRecorderTest, WritesObjectsByClassAndId)
{
    GameEventRecorder recorder;
    run(R"(
        local object = setmetatable({}, {__index = {getClassName = function() return 'Item' end,
                                                    getId = function() return 3031 end}})
        local userdata = newproxy(true)
        getmetatable(userdata).__index = object
        local bare = newproxy(false)
        g_game.onObjects(userdata, bare)
    )");
    EXPECT_THAT(recorder.takeLines(), ElementsAre("onObjects(Item(3031), userdata)"));
    recorder.describeObjects("function(o) return 'thing' end");
    run("g_game.onObjects(newproxy(false))");
    EXPECT_THAT(recorder.takeLines(), ElementsAre("onObjects(thing)"));
}

} // namespace

/*
 * Checks how items derive their stacking order, position, colours, scale, pattern, subtype,
 * duration and animation from their type, their state and the client version. The fixture
 * registers a small set of types, and tests create items by those ids, change them and read the
 * results back. Tests that depend on time take a start from nextSecond() and move the frame clock
 * by hand, so they check exact moments instead of waiting. Version and feature tests switch g_game
 * and then read the item.
 */
#include "WorldFixture.h"

#include "client/world/Container.h"
#include "client/world/Effect.h"
#include "client/world/Item.h"

#include <gmock/gmock.h>

#include <cmath>

namespace {

constexpr uint16_t Ground = 100;
constexpr uint16_t Border = 101;
constexpr uint16_t Wall = 102;
constexpr uint16_t Arch = 103;
constexpr uint16_t Chair = 104;
constexpr uint16_t Puddle = 105;
constexpr uint16_t Coins = 106;
constexpr uint16_t Arrows = 107;
constexpr uint16_t Vial = 108;
constexpr uint16_t Carpet = 109;
constexpr uint16_t Torch = 110;
constexpr uint16_t Flame = 111;

class ItemTest : public WorldFixture
{
protected:
    // The pattern arguments are columns, rows, layers and phases: Coins gets a 4 by 2 grid, Flame
    // one cell with three phases.
    void describe(WorldTypes& world) override
    {
        using namespace dat_code;
        // Plain Ground is the id constant above, so the attribute of that name has to be reached
        // through dat_code.
        world.item(Ground, {{dat_code::Ground, {150}}})
            .item(Border, {{GroundBorder}})
            .item(Wall, {{OnBottom}, {NotWalkable}, {BlockProjectile}})
            .item(Arch, {{OnTop}})
            .item(Chair, {{Usable}})
            .item(Puddle, {{Splash}}, WorldTypes::patterns(4, 2))
            .item(Coins, {{Stackable}}, WorldTypes::patterns(4, 2))
            .item(Arrows, {{Stackable}}, WorldTypes::patterns(1, 1))
            .item(Vial, {{FluidContainer}}, WorldTypes::patterns(4, 2))
            .item(Carpet, {}, WorldTypes::patterns(2, 2, 1))
            .item(Torch, {{dat_code::Light, {7, 206}}, {Displacement, {8, 8}}})
            .item(Flame, {}, WorldTypes::patterns(1, 1, 1, 3))
            .effect(1);
    }
};

// Records the arguments of onPositionChange, new position first, so a test can count the calls.
class ProbeThing : public Item
{
public:
    void onPositionChange(const Position& now, const Position& old) override { changes.push_back({now, old}); }
    std::vector<std::pair<Position, Position>> changes;
};

TEST_F(ItemTest, StackPriorityFollowsTheTypeAndSplashesAreGroundUpTo800)
{
    struct Case
    {
        uint16_t id;
        uint16_t version;
        int priority;
        bool common;
    };
    // Ground, border, bottom and top types take 0 to 3 and ordinary items 5. A splash moves from 0
    // to 5 between versions 800 and 801 but counts as common in both.
    const Case cases[] = {
        {Ground, 860, 0, false}, {Border, 860, 1, false}, {Wall, 860, 2, false},  {Arch, 860, 3, false},
        {Chair, 860, 5, true},   {Puddle, 800, 0, true},  {Puddle, 801, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " at " << c.version);
        g_game.setClientVersion(c.version);
        const ItemPtr item = Item::create(c.id);
        EXPECT_EQ(item->getStackPriority(), c.priority);
        EXPECT_EQ(item->isCommon(), c.common);
    }
}

TEST_F(ItemTest, SlotPositionsNameTheSlotAndTheOpenContainer)
{
    const auto bag = std::make_shared<Container>(3, 20, "bag", Item::create(Chair), false, true, false, 0, 0);
    g_game.setContainer(3, bag);
    const ItemPtr item = Item::create(Chair);
    // An x of 65535 means the position is not on the map: y 67 is 64 plus container id 3, and z 7
    // is the slot, which an item also reports as its stack position.
    item->setPosition({65535, 64 + 3, 7});
    EXPECT_EQ(item->getStackPos(), 7);
    EXPECT_EQ(item->getParentContainer(), bag);
    // The container is looked up at the time of the call, so emptying id 3 changes the answer
    // without touching the item.
    g_game.setContainer(3, nullptr);
    EXPECT_EQ(item->getParentContainer(), nullptr);
    // An inventory slot names no container.
    item->setPosition({65535, 3, 7});
    EXPECT_EQ(item->getParentContainer(), nullptr);

    // Another thing at a slot position keeps its own stack position.
    const auto effect = std::make_shared<Effect>();
    effect->setId(1);
    effect->setPosition({65535, 64 + 3, 7});
    // No stack position was set, so the getter answers -1 and logs an error; the slot in z is no
    // fallback here.
    EXPECT_EQ(effect->getStackPos(), -1);
    EXPECT_EQ(log.count(Fw::LogError, "got a thing with invalid stackpos"), 1);
    effect->setStackPos(2);
    EXPECT_EQ(effect->getStackPos(), 2);
}

TEST_F(ItemTest, MarkersPulseOnceASecondAndWhiteIsNoMarker)
{
    const ItemPtr item = Item::create(Chair);
    EXPECT_FALSE(item->isMarked());
    EXPECT_EQ(item->getMarkedColor(), Color::white);
    item->setMarked("#ff0000");
    item->setHighlight("#00ff00");
    ASSERT_TRUE(item->isMarked());
    ASSERT_TRUE(item->isHighlighted());
    // The pulse follows whole seconds of the frame clock, so the start has to fall on one. Alpha
    // drops from 0.6 to 0.1 by the half second and climbs back: at 1250, 250 ms into a second, it
    // is 0.35.
    const int64_t start = nextSecond();
    for (const auto& [at, alpha] : {std::pair{0, 0.6f}, {500, 0.1f}, {1000, 0.6f}, {1250, 0.35f}}) {
        advanceFrameClockTo(start + at);
        EXPECT_NEAR(item->getMarkedColor().getAlphaF(), alpha, 0.01f) << at;
        EXPECT_EQ(item->getMarkedColor().getRed(), 255);
        EXPECT_NEAR(item->getHighlightColor().getAlphaF(), alpha, 0.01f) << at;
    }
    item->setMarked("white");
    EXPECT_FALSE(item->isMarked());
}

TEST_F(ItemTest, GrowInScalesLinearlyOverItsDuration)
{
    const ItemPtr item = Item::create(Chair);
    EXPECT_EQ(item->getScaleFactor(), 1.0f);
    const int64_t start = nextSecond();
    item->setScaleFactor(1.5f, 0);
    EXPECT_FLOAT_EQ(item->getScaleFactor(), 1.5f);
    // A target of 1.0 shows full size at once, even with a duration.
    item->setScaleFactor(1.0f, 500);
    EXPECT_FLOAT_EQ(item->getScaleFactor(), 1.0f);
    // Growth starts from zero, not from the factor in force: at 500 of 1000 ms it is 2.0 * 0.5 =
    // 1.0, and past the end it stays at 2.0.
    item->setScaleFactor(2.0f, 1000);
    for (const auto& [at, factor] : {std::pair{0, 0.0f}, {500, 1.0f}, {1000, 2.0f}, {3000, 2.0f}}) {
        advanceFrameClockTo(start + at);
        EXPECT_FLOAT_EQ(item->getScaleFactor(), factor) << at;
    }
}

TEST_F(ItemTest, AThingWithoutTypeOrIdIsNeverDrawn)
{
    // No type has this id, so the item falls back to id 0 and the getters answer with defaults.
    const ItemPtr unknown = Item::create(5000);
    EXPECT_EQ(unknown->getId(), 0u);
    EXPECT_EQ(unknown->getSize(), Size(-1, -1));
    EXPECT_EQ(unknown->getDisplacement(), Point(0, 0));
    EXPECT_EQ(unknown->getLight(), Light(0, 215));
    EXPECT_FALSE(unknown->isDrawable(Color::white));
    EXPECT_FALSE(unknown->isGround());
    EXPECT_EQ(unknown->getMarketData().name, "");

    const ItemPtr torch = Item::create(Torch);
    EXPECT_EQ(torch->getLight(), Light(7, 206));
    EXPECT_EQ(torch->getDisplacement(), Point(8, 8));
    EXPECT_TRUE(torch->isDrawable(Color::white));
    EXPECT_FALSE(torch->isDrawable(Color(255, 255, 255, 0)));
    torch->setDrawEnabled(false);
    EXPECT_FALSE(torch->isDrawable(Color::white));
}

TEST_F(ItemTest, OnlyANewPositionIsAPositionChange)
{
    ProbeThing probe;
    probe.setPosition({10, 10, 7});
    // Setting the same position again must not call the hook, so three calls give two changes. The
    // first reports a default Position as the old one.
    probe.setPosition({10, 10, 7});
    probe.setPosition({11, 10, 7});
    ASSERT_EQ(probe.changes.size(), 2u);
    EXPECT_EQ(probe.changes[0].second, Position());
    EXPECT_EQ(probe.changes[1], std::make_pair(Position(11, 10, 7), Position(10, 10, 7)));
}

TEST_F(ItemTest, StackedCountsPickTheirFrame)
{
    // Up to 4 the column is the count less one, with 0 treated like 1. From 5 on the second row is
    // used, with steps at 5, 10, 25 and 50: 24 still shows column 1 and 25 column 2.
    const std::pair<int, std::pair<int, int>> cases[] = {
        {0, {0, 0}},  {1, {0, 0}},  {4, {3, 0}},  {5, {0, 1}},  {9, {0, 1}},   {10, {1, 1}},
        {24, {1, 1}}, {25, {2, 1}}, {49, {2, 1}}, {50, {3, 1}}, {100, {3, 1}},
    };
    const ItemPtr coins = Item::create(Coins);
    // The positional rule would give column 1001 % 4 = 1, so the expected column 0 for small
    // counts shows that the count wins.
    coins->setPosition({1001, 2002, 7});
    for (const auto& [count, pattern] : cases) {
        coins->setCount(count);
        EXPECT_EQ((std::make_pair<int, int>(coins->getPatternX(), coins->getPatternY())), pattern) << count;
        EXPECT_EQ(coins->getCount(), count);
    }

    // Another grid takes the positional rule.
    const ItemPtr arrows = Item::create(Arrows);
    arrows->setPosition({1001, 2002, 7});
    arrows->setCount(5);
    EXPECT_EQ(arrows->getPatternX(), 0);
    const ItemPtr carpet = Item::create(Carpet);
    // The pattern is the remainder by the grid size: 1001 % 2 = 1 and 2002 % 2 = 0. One step on
    // both axes swaps them.
    carpet->setPosition({1001, 2002, 7});
    EXPECT_EQ(std::make_tuple(carpet->getPatternX(), carpet->getPatternY(), carpet->getPatternZ()),
              std::make_tuple(1, 0, 0));
    carpet->setPosition({1002, 2003, 7});
    EXPECT_EQ(std::make_tuple(carpet->getPatternX(), carpet->getPatternY()), std::make_tuple(0, 1));
    EXPECT_EQ(carpet->getCount(), 1);
}

TEST_F(ItemTest, FluidsPickTheirColourRow)
{
    struct Case
    {
        uint16_t id;
        int subType;
        bool fluidColours;
        int x;
        int y;
    };
    // Without feature 47 the subtype itself picks the cell: 9 gives column 9 % 4 = 1 and row 9 / 4
    // % 2 = 0. With it the subtype is first translated to a colour, so 2 lands on (3, 1) instead
    // of (2, 0). The stored subtype does not change.
    const Case cases[] = {
        {Vial, 2, true, 3, 1},  {Vial, 2, false, 2, 0}, {Vial, 19, true, 2, 0},
        {Vial, 21, true, 0, 0}, {Vial, 9, false, 1, 0}, {Puddle, 13, true, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " subtype " << c.subType << " feature 47 " << c.fluidColours);
        g_game.setFeature(47, c.fluidColours);
        const ItemPtr item = Item::create(c.id);
        item->setCount(c.subType);
        EXPECT_EQ(item->getPatternX(), c.x);
        EXPECT_EQ(item->getPatternY(), c.y);
        EXPECT_EQ(item->getSubType(), c.subType);
    }
}

TEST_F(ItemTest, PlainSubTypeIsOneBefore863)
{
    const ItemPtr chair = Item::create(Chair);
    chair->setCount(7);
    // The version is read at the call: one item answers 1 at 860 and 0 at 863, while the stored 7
    // stays available through getCountOrSubType().
    g_game.setClientVersion(860);
    EXPECT_EQ(chair->getSubType(), 1);
    g_game.setClientVersion(863);
    EXPECT_EQ(chair->getSubType(), 0);
    EXPECT_EQ(chair->getCountOrSubType(), 7);
}

TEST_F(ItemTest, AStoppedDurationKeepsTheWholeSecondsLeftRoundedUp)
{
    // Elapsed of ten seconds, and the whole seconds then stored.
    const std::pair<int, uint32_t> cases[] = {{8500, 2}, {8000, 2}, {10000, 0}, {12000, 0}, {9999, 1}};
    // After 8500 ms 1.5 seconds remain, stored as 2; at 9999 the last millisecond still counts as
    // 1. Past the end the value stays at 0 and does not wrap.
    for (const auto& [elapsed, left] : cases) {
        const ItemPtr item = Item::create(Chair);
        item->setDurationTime(10);
        const int64_t start = nextSecond();
        item->setDurationRunning(true);
        advanceFrameClockTo(start + elapsed);
        item->setDurationRunning(false);
        EXPECT_EQ(item->getDurationTime(), left) << elapsed;
    }
    const ItemPtr running = Item::create(Chair);
    running->setDurationTime(3);
    const int64_t start = nextSecond();
    running->setDurationRunning(true);
    // While running, the seconds are rounded down instead: 3000 - 1999 = 1001 ms reads as 1.
    advanceFrameClockTo(start + 1999);
    EXPECT_EQ(running->getDurationTime(), 1u);
    // Setting a duration on a running item restarts its count; measured from the old start, 5
    // would read as 3 here.
    running->setDurationTime(5);
    EXPECT_EQ(running->getDurationTime(), 5u);
    advanceFrameClockTo(start + 7000);
    EXPECT_EQ(running->getDurationTime(), 0u);
}

TEST_F(ItemTest, ItemsOfOneTypeShowOnePhaseAtATime)
{
    const ItemPtr a = Item::create(Flame);
    const ItemPtr b = Item::create(Flame);
    const int64_t start = nextSecond();
    for (const auto& [at, phase] : {std::pair{0, 0}, {499, 0}, {500, 1}, {1250, 2}, {1500, 0}}) {
        // A cycle is three phases of 500 ms, and start need not be a multiple of 1500. Rounding
        // down to one and adding ten cycles gives a phase 0 that lies ahead of the clock; 1250 ms
        // later the phase is 1250 / 500 = 2.
        advanceFrameClockTo(start - start % 1500 + 1500 * 10 + at);
        EXPECT_EQ(a->calculateAnimationPhase(), phase) << at;
        EXPECT_EQ(b->calculateAnimationPhase(), phase) << at;
    }
    a->setAnimate(false);
    EXPECT_EQ(a->calculateAnimationPhase(), 0);
    EXPECT_EQ(Item::create(Chair)->calculateAnimationPhase(), 0);
}

TEST_F(ItemTest, ACloneCopiesTheItemButIsItsOwnObject)
{
    const ItemPtr item = Item::create(Coins);
    item->setPosition({100, 200, 7});
    item->setCount(30);
    item->setTier(2);
    item->setCharges(9);
    item->setTooltip("shiny");
    item->setMarked("red");
    item->setStackPos(3);
    const ItemPtr copy = item->clone();
    ASSERT_NE(copy, item);
    EXPECT_EQ(copy->getId(), Coins);
    EXPECT_EQ(copy->getCountOrSubType(), 30);
    EXPECT_EQ(copy->getTier(), 2);
    EXPECT_EQ(copy->getCharges(), 9u);
    EXPECT_EQ(copy->getTooltip(), "shiny");
    EXPECT_TRUE(copy->isMarked());
    EXPECT_EQ(copy->getStackPos(), 3);
    EXPECT_EQ(copy->getPosition(), Position(100, 200, 7));
    // Thirty coins fall in the step from 25 to 49, hence column 2; the position alone would give
    // 100 % 4 = 0.
    EXPECT_EQ(copy->getPatternX(), 2);
}

}

/*
 * Tests how a map tile orders what lies on it, answers questions about it and reports changes to
 * scripts. A small set of item, creature and effect types is declared first, each carrying just
 * the attributes a test needs, and the tests build tiles from them and compare stack order, flags,
 * elevation, marks and script results. Things are added either with -1, which leaves the place to
 * the tile's own rules, or with the current count, which fixes the order by hand. Game version,
 * script callbacks and effect optimisation are global switches, so the tests set them before the
 * step that depends on them and the fixture resets the last two afterwards.
 */
#include "../world/WorldFixture.h"

#include "client/game/Client.h"
#include "client/map/Tile.h"
#include "client/world/LocalPlayer.h"
#include "client/world/Effect.h"
#include "client/world/Item.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/lua/LuaInterface.h"
#include "framework/lua/LuaValueCasts.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <map>

namespace {

using testing::ElementsAre;

// Item ids run from 100 without gaps, and each has its attributes declared in describe(). An id
// added here needs an entry there too, or the tests would ask for a type that was not declared.
constexpr uint16_t Grass = 100;
constexpr uint16_t Border = 101;
constexpr uint16_t Wall = 102;
constexpr uint16_t Arch = 103;
constexpr uint16_t Chair = 104;
constexpr uint16_t Puddle = 105;
constexpr uint16_t Statue = 106;
constexpr uint16_t Box = 107;
constexpr uint16_t Lever = 108;
constexpr uint16_t Table = 109;
constexpr uint16_t Rug = 110;
constexpr uint16_t Ladder = 111;
constexpr uint16_t Shelf = 112;
constexpr uint16_t Lamp = 113;
constexpr uint16_t BigRock = 114;
constexpr uint16_t Cup = 115;

// Effects are numbered apart from items and creatures, so 1 is both Spark and the look of the
// declared creature without a clash.
constexpr uint16_t Spark = 1;
constexpr uint16_t Blast = 2;
constexpr uint16_t Halo = 3;
constexpr uint16_t Invisible = 13;

// Adds a Lua state and the client's script bindings to the world fixture. The helpers build things
// and tiles and run short scripts against them.
class TileTest : public WorldFixture
{
protected:
    // The numbers given here come back as expected values further down: speed 150 and colour 24
    // for Grass, colour 86 for Wall, elevation 8 for Box and 20 for Table. Changing one means
    // changing the expectations with it.
    void describe(WorldTypes& world) override
    {
        using namespace dat_code;
        // Two squares wide and high, shared by BigRock and Blast. The size earns the rock its Wide
        // and Tall flags and makes Blast the larger effect that can hide Halo.
        DatFrameGroup big = DatFrameGroup::single(1);
        big.width = big.height = 2;
        big.numberSprites();
        world.item(Grass, {{Ground, {150}}, {MinimapColor, {24}}})
            .item(Border, {{GroundBorder}})
            .item(Wall,
                  {{OnBottom}, {NotWalkable}, {NotPathable}, {BlockProjectile}, {MinimapColor, {86}}, {HookSouth}})
            .item(Arch, {{OnTop}})
            .item(Chair, {{Usable}})
            .item(Puddle, {{Splash}})
            .item(Statue, {{NotMoveable}})
            .item(Box, {{Elevation, {8}}})
            .item(Lever, {{ForceUse}})
            .item(Table, {{Elevation, {20}}, {NotMoveable}})
            .item(Rug, {{IgnoreLook}})
            .item(Ladder, {{FloorChange}, {OnTop}})
            .item(Shelf, {{OnBottom}, {IgnoreLook}})
            .item(Lamp, {{dat_code::Light, {3, 215}}})
            .item(BigRock, {{NotWalkable}}, big)
            .item(Cup, {{FluidContainer}, {OnBottom}})
            .creature(1)
            .effect(Spark, WorldTypes::patterns(1, 1, 1, 3))
            .effect(Blast, big)
            .effect(Halo, WorldTypes::patterns(1, 1, 1, 3))
            .effect(Invisible);
        // Both switches live in the global application object and outlast a test. They start off
        // so that effects can first be seen without optimisation, and TearDown turns them on
        // again.
        g_app.optimize(false);
        g_app.forceEffectOptimization(false);
    }
    void SetUp() override
    {
        // The world comes up before Lua, and the bindings are registered last because they need a
        // running Lua state to go into.
        WorldFixture::SetUp();
        g_lua.init();
        g_client.registerLuaFunctions();
    }
    void TearDown() override
    {
        // Lua ends before the world does, since tests leave tiles in its globals and those
        // references should be gone when the world is taken down.
        g_lua.terminate();
        g_app.optimize(true);
        g_app.forceEffectOptimization(true);
        g_game.enableTileThingLuaCallback(false);
        WorldFixture::TearDown();
    }

    static ItemPtr item(uint16_t id) { return Item::create(id); }
    static std::shared_ptr<Effect> effect(uint16_t id)
    {
        auto effect = std::make_shared<Effect>();
        effect->setId(id);
        return effect;
    }
    // The tile holding the things in the order given, each placed at the top.
    TilePtr tileOf(std::initializer_list<ThingPtr> things)
    {
        // The position repeats the value of the member at, so tests may compare things on these
        // tiles with it.
        auto tile = std::make_shared<Tile>(Position(100, 100, 7));
        // The count is read anew for each thing, so each index is one past the current top. This
        // bypasses stack priority and allows stacks the tile would not form by itself, such as a
        // chair below the grass.
        for (const ThingPtr& thing : things)
            tile->addThing(thing, tile->getThingCount());
        return tile;
    }
    static std::vector<ThingPtr> stack(const TilePtr& tile) { return tile->getThings(); }
    static void run(const std::string& code)
    {
        g_lua.loadBuffer(code, "=test");
        g_lua.protectedCall(0, 0);
    }
    // Prefixing return makes the expression leave one value on the Lua stack, which is popped as
    // an int. Conditions therefore have to be written as "x and 1 or 0".
    static int eval(const std::string& expression)
    {
        g_lua.loadBuffer("return " + expression, "=test");
        g_lua.protectedCall(0, 1);
        return g_lua.popValue<int>();
    }

    const Position at{100, 100, 7};
};

TEST_F(TileTest, ThingsArePlacedByStackPriority)
{
    // Pointers are kept because the order is checked by identity: the two chairs are of the same
    // type and could not be told apart by id.
    const ItemPtr grass = item(Grass), border = item(Border), first = item(Chair), second = item(Chair);
    const auto monster = creature();
    const TilePtr tile = std::make_shared<Tile>(at);
    // Added in the reverse of the expected order, so the result can only come from priority and
    // not from the order of arrival.
    for (const ThingPtr& thing : std::initializer_list<ThingPtr>{monster, border, grass})
        tile->addThing(thing, -1);
    tile->addThing(first, -1);
    tile->addThing(second, -1);
    // Ground, border, creature, then common items. The second chair goes in front of the first, so
    // the newest common item has the lower index and is also the top thing.
    EXPECT_THAT(stack(tile), ElementsAre(grass, border, monster, second, first));
    EXPECT_EQ(tile->getTopThing(), second);
    for (int i = 0; i < tile->getThingCount(); ++i)
        EXPECT_EQ(tile->getThing(i)->getStackPos(), i);
    EXPECT_EQ(first->getPosition(), at);

    // Here requested is the position handed to addThing, and index is where the newcomer must end
    // up.
    struct Case
    {
        const char* name;
        uint16_t version;
        int requested;
        int index;
    };
    // [ground, creature A, chair] and a new creature.
    const Case cases[] = {
        {"854 after equals", 854, -1, 2}, {"853 before equals", 853, -1, 1}, {"-2 at 853", 853, -2, 2},
        {"-2 at 854", 854, -2, 2},        {"given 200", 860, 200, 3},        {"given 255", 860, 255, 2},
        {"given 0", 860, 0, 0},
    };
    // The starting stack has the ground at 0, creature A at 1 and the chair at 2. With -1 the
    // newcomer goes behind A at version 854, index 2, but in front of A at 853, index 1; -2 gives
    // 2 in both versions. A position of 200 is beyond the stack and ends at 3, while 255 does not
    // mean the end: it gives 2, as priority would. A position of 0 is taken literally, even below
    // the ground.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_game.setClientVersion(c.version);
        const auto newcomer = creature(2);
        const TilePtr t = tileOf({item(Grass), creature(1), item(Chair)});
        t->addThing(newcomer, c.requested);
        EXPECT_EQ(t->getThingStackPos(newcomer), c.index);
        EXPECT_EQ(t->getCreatures().size(), 2u);
    }

    // Splashes lie with the ground up to 800.
    for (const auto& [version, index] : {std::pair{800, 1}, {801, 2}}) {
        g_game.setClientVersion(version);
        const ItemPtr puddle = item(Puddle);
        const TilePtr t = tileOf({item(Grass), item(Border)});
        t->addThing(puddle, -1);
        EXPECT_EQ(t->getThingStackPos(puddle), index) << version;
    }
}

TEST_F(TileTest, ATileKeepsOneThingMoreThanMaxThings)
{
    // The table must exist before the handler runs, because table.insert fails on nil.
    run("removed = {}");
    g_game.enableTileThingLuaCallback(true);
    const TilePtr tile = std::make_shared<Tile>(at);
    // Once the tile is a Lua global, a handler can be attached to this one object, so only its own
    // events are recorded.
    luavalue_push(tile);
    g_lua.setGlobal("tile");
    run("function tile.onRemoveThing(self, thing) table.insert(removed, thing) end");
    for (int i = 0; i < 11; ++i)
        tile->addThing(item(Chair), -1);
    EXPECT_EQ(tile->getThingCount(), 11);
    // The newest chair goes first: what stood at 9 is pushed to 10 and off.
    const ThingPtr standing = tile->getThing(9);
    // The new chair makes twelve. The chair from index 9 now stands at 10 and is the one dropped,
    // so the oldest chair, previously at 10, outlasts it.
    tile->addThing(item(Chair), -1);
    EXPECT_EQ(tile->getThingCount(), 11);
    EXPECT_FALSE(tile->hasThing(standing));
    EXPECT_EQ(standing->getStackPos(), -1);
    EXPECT_EQ(eval("#removed"), 1);
}

TEST_F(TileTest, ThingEventsAreRaisedOnlyWhenEnabled)
{
    const TilePtr tile = std::make_shared<Tile>(at);
    luavalue_push(tile);
    g_lua.setGlobal("tile");
    // Additions count 1 and removals 10, so a single number shows how many of each were raised.
    run("events = 0 function tile.onAddThing(self, thing) events = events + 1 end "
        "function tile.onRemoveThing(self, thing) events = events + 10 end");
    const ItemPtr chair = item(Chair);
    tile->addThing(chair, -1);
    tile->removeThing(chair);
    tile->addThing(effect(Spark), -1);
    EXPECT_EQ(eval("events"), 0);
    g_game.enableTileThingLuaCallback(true);
    tile->addThing(chair, -1);
    tile->addThing(item(Grass), -1);
    tile->addThing(effect(Halo), -1);
    tile->clean();
    // Chair and grass give 1 each when added, and clean() gives 10 for each of the two: 2 + 20 =
    // 22. The halo adds nothing, as effects raise no event; otherwise the sum would be higher.
    EXPECT_EQ(eval("events"), 22);
}

TEST_F(TileTest, EffectsLiveBesideTheStack)
{
    const TilePtr tile = tileOf({item(Grass)});
    // Taken before any effect arrives and compared after spark has gone while halo is still there,
    // to show that effects leave the flags alone.
    const uint32_t flags = tile->getFlags();
    const auto spark = effect(Spark), halo = effect(Halo);
    tile->addThing(spark, -1);
    tile->addThing(halo, -1);
    EXPECT_EQ(tile->getThingCount(), 1);
    // The newest effect is listed first, and the count above stays at 1 because effects are not
    // part of the stack.
    EXPECT_THAT(tile->getEffects(), ElementsAre(halo, spark));
    EXPECT_EQ(tile->findEffect(Spark), spark);
    EXPECT_EQ(spark->getPosition(), at);
    EXPECT_TRUE(tile->removeThing(spark));
    EXPECT_FALSE(tile->removeThing(spark));
    EXPECT_EQ(tile->getFlags(), flags);

    // The same effect again while the first is young is dropped.
    const auto again = effect(Halo);
    tile->addThing(again, -1);
    EXPECT_THAT(tile->getEffects(), ElementsAre(halo));

    // Optimised, a larger effect hides the smaller one and joins.
    g_app.forceEffectOptimization(true);
    const auto blast = effect(Blast);
    tile->addThing(blast, -1);
    EXPECT_THAT(tile->getEffects(), ElementsAre(blast, halo));
    EXPECT_FALSE(halo->isDrawable(Color::white));

    // Cleaning keeps the effects: nothing stacked, yet not erasable.
    tile->clean();
    EXPECT_TRUE(tile->isEmpty());
    EXPECT_FALSE(tile->canErase());
}

TEST_F(TileTest, TopThingQueries)
{
    // The same objects serve all the rows, so a row can name its expected answer by pointer.
    const ItemPtr grass = item(Grass), puddle = item(Puddle), chair = item(Chair), statue = item(Statue),
                  lever = item(Lever), rug = item(Rug), arch = item(Arch), wall = item(Wall);
    const auto monster = creature();
    struct Case
    {
        const char* query;
        std::vector<ThingPtr> things;
        ThingPtr expected;
    };
    // Each row lists a stack from the bottom up. An immovable statue yields the move to the grass
    // under it; a lever with forced use wins over a creature; use skips the creature and takes the
    // wall, while multiuse prefers the creature even to a chair. With a wall and an arch, multiuse
    // stops at the wall but the plain top thing is the arch.
    const Case cases[] = {
        {"move", {grass, statue}, grass},
        {"move", {grass, monster}, monster},
        {"move", {grass, chair}, chair},
        {"use", {grass, puddle}, grass},
        {"use", {grass, puddle, chair}, chair},
        {"use", {grass, lever, monster}, lever},
        {"use", {grass, wall, monster}, wall},
        {"multiuse", {grass, puddle}, grass},
        {"multiuse", {grass, chair, monster}, monster},
        {"multiuse", {grass, wall, arch}, wall},
        {"look", {grass, rug}, grass},
        {"look", {grass, wall, chair}, chair},
        {"top", {grass, wall, arch}, arch},
        {"top", {grass, monster, chair}, chair},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query + std::string(" of ") + std::to_string(c.things.size()));
        const TilePtr tile = std::make_shared<Tile>(at);
        for (const ThingPtr& thing : c.things)
            tile->addThing(thing, tile->getThingCount());
        // All five queries run on each stack and only the named one is compared. The lookup uses
        // at(), which throws on a misspelt query name instead of yielding a null pointer.
        const std::map<std::string, ThingPtr> answers{{"move", tile->getTopMoveThing()},
                                                      {"use", tile->getTopUseThing()},
                                                      {"multiuse", tile->getTopMultiUseThing()},
                                                      {"look", tile->getTopLookThing()},
                                                      {"top", tile->getTopThing()}};
        EXPECT_EQ(answers.at(c.query), c.expected);
        // The things go into another tile in the next row, so this one gives them up first.
        for (const ThingPtr& thing : c.things)
            tile->removeThing(thing);
    }
    const TilePtr empty = std::make_shared<Tile>(at);
    EXPECT_EQ(empty->getTopThing(), nullptr);
    EXPECT_EQ(empty->getTopUseThing(), nullptr);
    EXPECT_EQ(empty->getThing(-1), nullptr);
    EXPECT_EQ(empty->getThing(0), nullptr);
    EXPECT_EQ(empty->getThingStackPos(grass), -1);
}

TEST_F(TileTest, TheTopCreatureIsAnyoneButThePlayerFirst)
{
    const auto player = creature<LocalPlayer>(1);
    const auto monster = creature(2);
    const TilePtr tile = tileOf({item(Grass)});
    tile->addThing(player, -1);
    EXPECT_EQ(tile->getTopCreature(), player);
    // The local player is the answer only while alone on the tile; any other creature takes
    // precedence.
    tile->addThing(monster, -1);
    EXPECT_EQ(tile->getTopCreature(), monster);
    EXPECT_EQ(tileOf({item(Grass)})->getTopCreature(), nullptr);
}

TEST_F(TileTest, CreaturesBlockUnlessPassableOrUnseen)
{
    // Invisibility is an outfit of the effect category whose type is 13, the value of the
    // Invisible constant. It lets one walk through a monster but not through a player, as the rows
    // below show.
    const auto invisible = [](const std::shared_ptr<Creature>& c) {
        Outfit outfit;
        outfit.setCategory(ThingCategoryEffect);
        outfit.setAuxType(13);
        c->setOutfit(outfit);
        return c;
    };
    const auto passable = creature();
    passable->setPassable(true);
    struct Case
    {
        const char* name;
        ThingPtr creature;
        bool walkable;
    };
    const Case cases[] = {
        {"passable", passable, true},
        {"invisible monster", invisible(creature()), true},
        {"invisible player", invisible(creature<Player>()), false},
        {"visible monster", creature(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TilePtr tile = tileOf({item(Grass), c.creature});
        EXPECT_EQ(tile->isWalkable(false), c.walkable);
        // With true, creatures are ignored, so the same tile is walkable in every row.
        EXPECT_TRUE(tile->isWalkable(true));
    }
    // Ignoring creatures does not help where there is no ground, or where an item itself blocks
    // the way.
    EXPECT_FALSE(tileOf({item(Chair)})->isWalkable(true));
    EXPECT_FALSE(tileOf({item(Grass), item(Wall)})->isWalkable(true));
}

TEST_F(TileTest, FlagsFollowTheStack)
{
    // All bits in set must be present and none of those in clear. A clear of 0 checks nothing, and
    // bits in neither mask are left open.
    struct Case
    {
        const char* name;
        std::vector<uint16_t> items;
        uint32_t set;
        uint32_t clear;
    };
    const Case cases[] = {
        {"wall",
         {Grass, Wall},
         TileFlag::NotWalkable | TileFlag::NotPathable | TileFlag::BlocksProjectile | TileFlag::HasBottom |
             TileFlag::HookSouth,
         TileFlag::HasCommon | TileFlag::Overhang | TileFlag::HookEast},
        {"chair", {Grass, Chair}, TileFlag::HasCommon, TileFlag::NotWalkable | TileFlag::HasBottom},
        {"arch", {Grass, Arch}, TileFlag::HasTop, TileFlag::HasCommon},
        {"lamp", {Lamp}, TileFlag::HasLight | TileFlag::HasCommon, 0},
        {"rock",
         {BigRock},
         TileFlag::Overhang | TileFlag::Tall | TileFlag::Wide | TileFlag::LargeItem,
         TileFlag::VeryTall},
        {"boxes", {Box, Box}, TileFlag::Overhang | TileFlag::Raised, 0},
        {"one box", {Box}, TileFlag::Overhang, TileFlag::Raised},
        {"rug", {Rug}, TileFlag::IgnoreLook, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TilePtr tile = std::make_shared<Tile>(at);
        for (const uint16_t id : c.items)
            tile->addThing(item(id), -1);
        EXPECT_EQ(tile->getFlags() & c.set, c.set);
        EXPECT_EQ(tile->getFlags() & c.clear, 0u);
    }

    // Elevation adds up to its cap; only elevated items count.
    const ItemPtr box = item(Box), chair = item(Chair);
    const TilePtr tile = tileOf({item(Grass), box, chair});
    EXPECT_TRUE(tile->hasElevation(1));
    EXPECT_FALSE(tile->hasElevation(2));
    EXPECT_EQ(tile->getDrawElevation(), 8);
    tile->removeThing(chair);
    EXPECT_FALSE(tile->hasElevation(2));
    // Two tables bring the sum to 8 + 20 + 20 = 48, which is capped at 24, while hasElevation
    // counts three raised items regardless of the cap.
    tile->addThing(item(Table), -1);
    tile->addThing(item(Table), -1);
    EXPECT_EQ(tile->getDrawElevation(), 24);
    EXPECT_TRUE(tile->hasElevation(3));
    // The height comes from what remains, 20 + 20 = 40 and capped again to 24. Subtracting the box
    // from the capped value would wrongly give 16. Without one more table the result is 20.
    tile->removeThing(box);
    EXPECT_EQ(tile->getDrawElevation(), 24);
    tile->removeThing(tile->getThing(1));
    EXPECT_EQ(tile->getDrawElevation(), 20);
    EXPECT_FALSE(tile->hasElevation(2));

    const auto monster = creature();
    const TilePtr occupied = tileOf({item(Grass), monster});
    EXPECT_TRUE(occupied->hasCreatures());
    occupied->removeThing(monster);
    EXPECT_FALSE(occupied->hasCreatures());
    EXPECT_EQ(occupied->getFlags() & TileFlag::HasCreature, 0u);
}

TEST_F(TileTest, GroundSpeedMinimapColourAndFloorQuestions)
{
    // A tile without ground falls back to speed 100; with grass it takes the 150 declared for that
    // type.
    EXPECT_EQ(std::make_shared<Tile>(at)->getGroundSpeed(), 100);
    EXPECT_EQ(tileOf({item(Grass)})->getGroundSpeed(), 150);
    // 255 is the answer when nothing on the tile has a minimap colour. The wall's 86 wins over the
    // 24 of the grass beneath it, and a creature changes nothing.
    EXPECT_EQ(tileOf({creature()})->getMinimapColor(), 255);
    EXPECT_EQ(tileOf({item(Grass), item(Wall), item(Chair)})->getMinimapColor(), 86);
    EXPECT_EQ(tileOf({item(Grass), creature()})->getMinimapColor(), 24);
    EXPECT_TRUE(tileOf({item(Grass), item(Ladder)})->hasFloorChange());
    EXPECT_TRUE(tileOf({item(Grass)})->isClickable());
    EXPECT_FALSE(tileOf({item(Shelf)})->isClickable());
    EXPECT_TRUE(tileOf({item(Grass)})->blocksFloorView(false));
    // Grass blocks the view only as the lowest thing; here it lies on top of a chair, an order
    // that tileOf makes possible.
    EXPECT_FALSE(tileOf({item(Chair), item(Grass)})->blocksFloorView(false));

    auto top = std::make_shared<Tile>(Position(100, 100, 0));
    EXPECT_FALSE(top->isCovered(0));
    auto seven = std::make_shared<Tile>(at);
    EXPECT_FALSE(seven->isCovered(7));
    EXPECT_FALSE(seven->isCompletelyCovered(7, false));
}

TEST_F(TileTest, SelectionMarksTheThingItActsOn)
{
    const ItemPtr grass = item(Grass), rug = item(Rug), wall = item(Wall);
    const TilePtr tile = tileOf({grass, wall, rug});
    // Filtered, a rug that ignores look is passed over for the wall.
    EXPECT_EQ(tile->getMarkedIndex(), 1);
    // Extended selection does not pass over the rug, so the mark moves from the wall at 1 to the
    // rug at 2. Unselecting clears the mark and returns the index to the filtered choice.
    tile->select(TileSelectType::Extended);
    EXPECT_EQ(tile->getMarkedIndex(), 2);
    EXPECT_TRUE(rug->isMarked());
    EXPECT_FALSE(wall->isMarked());
    tile->unselect();
    EXPECT_EQ(tile->getMarkedIndex(), 1);
    EXPECT_FALSE(rug->isMarked());
    EXPECT_FALSE(wall->isMarked());

    tile->select(TileSelectType::Plain);
    EXPECT_TRUE(wall->isMarked());
    EXPECT_TRUE(tile->isSelected());
    tile->unselect();
    EXPECT_FALSE(wall->isMarked());
    EXPECT_EQ(tile->getMarkedIndex(), 1);

    // A creature is always the marked thing.
    const auto monster = creature();
    tile->addThing(monster, -1);
    EXPECT_EQ(tile->getMarkedIndex(), monster->getStackPos());
    // A fluid container on the bottom is passed over when filtered.
    const ItemPtr cup = item(Cup);
    EXPECT_FALSE(tileOf({item(Grass), cup})->updateMarkedThing(1));
    const TilePtr plain = tileOf({item(Grass)});
    EXPECT_FALSE(plain->updateMarkedThing(1));
    EXPECT_TRUE(plain->updateMarkedThing(2));
    EXPECT_EQ(plain->getMarkedIndex(), 0);
}

TEST_F(TileTest, ScriptsReadTheStackAndPutATextATimerAndAFillOnTheSquare)
{
    const TilePtr tile = tileOf({item(Grass), item(Chair)});
    luavalue_push(tile);
    g_lua.setGlobal("tile");
    EXPECT_EQ(eval("#tile:getThings()"), 2);
    EXPECT_EQ(eval("#tile:getItems()"), 2);
    EXPECT_EQ(eval("(tile:getThing(-1) == nil and tile:getThing(2) == nil) and 1 or 0"), 1);
    EXPECT_EQ(eval("tile:getThingStackPos(tile:getTopThing())"), 1);
    EXPECT_EQ(eval("tile:getThingStackPos(nil)"), -1);
    EXPECT_EQ(eval("tile:getGround():getId()"), Grass);
    run("tile:select(2)");
    EXPECT_TRUE(tile->isSelected());
    run("tile:unselect()");
    EXPECT_FALSE(tile->isSelected());

    EXPECT_EQ(eval("tile:getTimer()"), 0);
    EXPECT_EQ(tile->getText(), "");
    // The loop below takes start + 1500 as the end of the countdown, so the timer has to be set
    // while the frame clock still reads start.
    const int64_t start = nextSecond();
    run("tile:setText('hello', '#ff0000') tile:setTimer(1500, '#ffff00') tile:setFill('#00ff0080')");
    EXPECT_EQ(tile->getText(), "hello");
    EXPECT_EQ(tile->getTextColor(), Color::red);
    EXPECT_EQ(tile->getTimerColor(), Color::yellow);
    EXPECT_EQ(tile->getFill(), Color(0, 255, 0, 128));
    // The frame clock never goes back, and real time may have moved it past
    // the asked moment: what is left is counted from where it stands.
    for (const int at : {0, 1000, 1500, 9000}) {
        advanceFrameClockTo(start + at);
        EXPECT_EQ(eval("tile:getTimer()"), std::max<int64_t>(0, start + 1500 - g_clock.millis())) << at;
    }
    EXPECT_EQ(eval("tile:getTimer()"), 0);

    // The longest countdown is five minutes; a longer one changes nothing.
    run("tile:setTimer(300001, '#ffffff')");
    EXPECT_EQ(log.count(Fw::LogWarning, "Max tile timer value is 300000 (300s)!"), 1);
    EXPECT_EQ(tile->getTimer(), 0);
    EXPECT_EQ(tile->getTimerColor(), Color::yellow);
    run("tile:setTimer(300000, '#ffffff')");
    EXPECT_EQ(tile->getTimer(), 300000);

    // Cleaning empties the stack; the text stays.
    run("tile:clean()");
    EXPECT_TRUE(tile->isEmpty());
    EXPECT_EQ(eval("tile:getText() == 'hello' and 1 or 0"), 1);
}

}

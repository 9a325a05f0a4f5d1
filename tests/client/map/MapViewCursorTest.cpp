// The cursor a map view shows for the tile under the pointer: the first rule
// whose cursor the mouse knows, then "default", then the window's own.
#include "MapViewFixture.h"

#include "client/ui/UIMap.h"

#include "framework/platform/x11/X11Window.h"
#include "framework/ui/Mouse.h"
#include "support/XDisplayGuard.h"

#include <string>
#include <vector>

namespace {

// Checks which cursor id the X11 window ends up with after a map view is told the tile under the
// pointer, or after the pointer leaves the map widget. The tests put things on one square, replace
// the mouse's cursor set through useCursors, trigger the update and compare the window's current
// id with the one the mouse gives for the expected name. The mouse, window, map and game are
// globals shared by all cases, so each case sets up what it depends on first. Without an X display
// the tests are skipped.
class MapViewCursorTest : public MapViewTest
{
protected:
    static void SetUpTestSuite()
    {
        g_dispatcher.init();
        // The window's cursor calls run at once on the test thread.
        g_mainDispatcher.init({.inlineThreadId = &g_mainThreadId});
    }
    void SetUp() override
    {
        if (!holdXDisplay())
            GTEST_SKIP() << "no X display";
        MapViewTest::SetUp();
        window().init();
        window().show();
    }
    void TearDown() override
    {
        // GTEST_SKIP leaves SetUp before the window is initialised, yet GoogleTest still calls
        // TearDown, so a skipped test must not take down what was never set up.
        if (IsSkipped())
            return;
        g_mouse.terminate();
        window().terminate();
        MapViewTest::TearDown();
    }

    // The downcast is unchecked and holds only where g_window really is an X11Window; the tests
    // need it for getCurrentCursorId.
    static X11Window& window() { return static_cast<X11Window&>(g_window); }

    // The mouse knows exactly these cursors afterwards.
    static void useCursors(const std::vector<std::string>& names)
    {
        // Dropping the earlier cursors first is what makes the list exact. Callers look ids up
        // again by name after this call instead of keeping old ones.
        g_mouse.terminate();
        // Two by two pixels at 4 bytes each need the 16 bytes given here.
        const WindowImage image{Size(2, 2), 4, std::vector<uint8_t>(16, 200), 0};
        for (const std::string& name : names)
            g_mouse.addCursor(name, {image}, Point(0, 0));
    }
};

TEST_F(MapViewCursorTest, TheFirstRuleWithAKnownCursorWins)
{
    enum Content { Nothing, Ground, MonsterOn, MonsterOnChest, NpcOn, CorpseOn, ChestOn, LeverOn, WallOn };
    struct Case
    {
        const char* name;
        Content content;
        std::vector<std::string> cursors;
        bool quickLoot;
        const char* expected; // null: the window's own cursor
    };
    const std::vector<std::string> all = {"attack",     "talk", "quicklootcursor", "containercursor",
                                          "pointinghand", "walk", "default"};
    // A rule with an unknown cursor passes the choice on to later rules, not to a similar cursor.
    // With quick loot on and no "quicklootcursor", a corpse yields "walk" although
    // "containercursor" is known. Quick loot leaves the chest at "containercursor".
    const Case cases[] = {
        {"monster", MonsterOn, all, false, "attack"},
        // An occupied square is not walkable.
        {"monster without attack", MonsterOn, {"talk", "walk", "default"}, false, "default"},
        {"monster on a chest without attack", MonsterOnChest, {"containercursor", "default"}, false,
         "containercursor"},
        {"npc", NpcOn, all, false, "talk"},
        {"corpse", CorpseOn, all, false, "containercursor"},
        {"corpse, quick loot", CorpseOn, all, true, "quicklootcursor"},
        {"corpse, quick loot unknown", CorpseOn, {"containercursor", "walk", "default"}, true, "walk"},
        {"chest", ChestOn, all, true, "containercursor"},
        {"lever", LeverOn, all, false, "pointinghand"},
        {"ground", Ground, all, false, "walk"},
        {"wall", WallOn, all, false, "default"},
        {"no tile", Nothing, all, false, "default"},
        {"no tile, no default", Nothing, {"walk"}, false, nullptr},
    };
    const auto view = std::make_shared<MapView>();
    const Position square(101, 100, 7);
    put({100, 100, 7}, {Grass});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left on the square; the Nothing case then adds no ground.
        g_map.cleanTile(square);
        if (c.content != Nothing)
            put(square, {Grass});
        switch (c.content) {
        // Falls through so that the chest lies on the square before the monster is added.
        case MonsterOnChest: put(square, {Chest}); [[fallthrough]];
        case MonsterOn: g_map.addThing(creature<Monster>(10), square); break;
        case NpcOn: g_map.addThing(creature<Npc>(11), square); break;
        case CorpseOn: put(square, {Corpse}); break;
        case ChestOn: put(square, {Chest}); break;
        case LeverOn: put(square, {Lever}); break;
        case WallOn: put(square, {Wall}); break;
        default: break;
        }
        refresh(*view, {100, 100, 7});
        g_game.setFeature(83, c.quickLoot);
        useCursors({"probe"});
        // Gives the window a cursor from outside the case, so that the null case has to bring it
        // to -1. The next call replaces the set, and "probe" can no longer be looked up.
        g_window.setMouseCursor(g_mouse.getCursorId("probe"));
        useCursors(c.cursors);

        view->updateMouseCursor(square);
        EXPECT_EQ(window().getCurrentCursorId(), c.expected ? g_mouse.getCursorId(c.expected) : -1);
    }
    // The feature lives in the global game and would otherwise carry over into later tests.
    g_game.setFeature(83, false);
}

TEST_F(MapViewCursorTest, APushedCursorOrNoAnimationsKeepTheTileOutOfIt)
{
    const Position square(101, 100, 7);
    put({100, 100, 7}, {Grass});
    put(square, {Grass});
    g_map.addThing(creature<Monster>(10), square);
    const auto view = std::make_shared<MapView>();
    refresh(*view, {100, 100, 7});
    useCursors({"attack", "busy", "default"});

    ASSERT_TRUE(g_mouse.pushCursor("busy"));
    view->updateMouseCursor(square);
    EXPECT_EQ(window().getCurrentCursorId(), g_mouse.getCursorId("busy"));
    // Popped before the next update, which must be decided by the animation setting alone.
    g_mouse.popCursor("busy");

    view->setCursorAnimations(false);
    view->updateMouseCursor(square);
    EXPECT_EQ(window().getCurrentCursorId(), g_mouse.getCursorId("default"));
    // The tile and cursors are unchanged, so getting "attack" back shows that only the setting had
    // held it off.
    view->setCursorAnimations(true);
    view->updateMouseCursor(square);
    EXPECT_EQ(window().getCurrentCursorId(), g_mouse.getCursorId("attack"));
}

// The map widget gives the window its "default" cursor back when the pointer
// leaves it, unless a cursor is pushed or the view animates no cursors.
TEST_F(MapViewCursorTest, LeavingTheMapWidgetResetsTheCursorUnlessAnotherHoldsIt)
{
    // Makes onHoverChange callable from the test, which can then report the pointer leaving
    // without real input.
    struct Pointed : UIMap
    {
        using UIMap::onHoverChange;
    };
    struct Case
    {
        const char* name;
        bool animations;
        bool pushed;
        std::vector<std::string> cursors;
        const char* expected; // null: the window's own cursor
    };
    const Case cases[] = {
        {"default known", true, false, {"default", "attack"}, "default"},
        {"no default", true, false, {"attack"}, nullptr},
        {"a pushed cursor", true, true, {"default", "attack"}, "attack"},
        {"no cursor animations", false, false, {"default", "attack"}, "attack"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useCursors(c.cursors);
        const auto map = std::make_shared<Pointed>();
        map->setCursorAnimations(c.animations);
        // Both branches ask for "attack"; they differ in whether it is pushed on the mouse or
        // merely set on the window, and only the pushed one must survive the pointer leaving while
        // animations are on.
        if (c.pushed)
            g_mouse.pushCursor("attack");
        else
            window().setMouseCursor(g_mouse.getCursorId("attack"));
        map->onHoverChange(false);
        EXPECT_EQ(window().getCurrentCursorId(), c.expected ? g_mouse.getCursorId(c.expected) : -1);
    }
}

}

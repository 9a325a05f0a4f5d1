// The client's draws of the game map widget: found by its id while online,
// dropped offline or once destroyed, and drawn into the pools the frame asks
// for; the two viewport-edge globals that reach it.
#include "../map/MapViewFixture.h"

#include "client/core/ClientLuaFunctions.h"
#include "client/game/Client.h"
#include "client/game/Game.h"
#include "client/ui/UIMap.h"
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/DrawPool.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/lua/LuaInterface.h"
#include "framework/ui/UIManager.h"
#include "support/DrawRecorder.h"

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

namespace {

class GameMapWidget : public MapViewTest
{
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        g_ui.init();
        g_lua.init();
        g_lua.registerClass<UIWidget, LuaObject>();
        g_lua.registerClass<UIMap, UIWidget>();
        bindings::registerViewportEdgeFunctions();
    }
    void TearDown() override
    {
        if (g_game.isOnline())
            g_game.processGameEnd();
        g_client.setGameMapWidget(nullptr);
        g_client.canDrawPool(FOREGROUND_UI);
        g_ui.terminate();
        g_lua.terminate();
        MapViewTest::TearDown();
    }

    // A map widget under the root widget with the game's id.
    static UIMapPtr addMapPanel()
    {
        auto map = std::make_shared<UIMap>();
        map->setId("gameMapPanel");
        map->setRect(Rect(0, 0, 482, 354));
        g_ui.getRootWidget()->addChild(map);
        return map;
    }

    // One frame as the application runs it, all on this thread.
    static void frame()
    {
        if (g_game.isOnline())
            g_client.preloadFrame();
        g_client.canDrawPool(FOREGROUND_UI);
        if (!g_client.canDrawPool(MAP))
            return;
        for (const DrawPoolType type : {LIGHT, FOREGROUND_MAP})
            if (g_client.canDrawPool(type))
                g_client.drawPool(type);
        g_client.drawPool(MAP);
    }

    static bool script(const std::string& expression)
    {
        g_lua.loadBuffer("return " + expression, "=test");
        g_lua.protectedCall(0, 1);
        return g_lua.popValue<bool>();
    }

    DrawRecorder recorder;
};

TEST_F(GameMapWidget, OfflineOnlyTheInterfacePoolIsAsked)
{
    addMapPanel();
    for (const DrawPoolType type : {MAP, CREATURE_INFORMATION, LIGHT, FOREGROUND_MAP})
        EXPECT_FALSE(g_client.canDrawPool(type)) << static_cast<int>(type);
    EXPECT_EQ(g_client.canDrawPool(FOREGROUND_UI), g_drawPool.get(FOREGROUND_UI)->canRepaint());
    g_client.drawPool(MAP);
    EXPECT_EQ(g_client.getGameMapWidget(), nullptr);
}

TEST_F(GameMapWidget, TheMapDrawFindsTheWidgetByItsIdAndDropsItWhenDestroyedOrOffline)
{
    g_game.processGameStart();
    // Without a widget of that id nothing is drawn and no screenshot taken.
    frame();
    EXPECT_EQ(g_client.getGameMapWidget(), nullptr);
    EXPECT_FALSE(g_drawPool.get(MAP)->hasPendingDraw());
    const std::filesystem::path shot = std::filesystem::current_path() / "screenshot_map.png";
    g_client.doMapScreenshot("");
    EXPECT_FALSE(std::filesystem::exists(shot));

    const UIMapPtr first = addMapPanel();
    // The shadow over the floor below the camera is a draw of the map pass.
    first->getMapView()->setShadowFloorIntensity(0.5f);
    put({100, 100, 8}, {Grass});
    put({100, 100, 9}, {Grass});
    first->getMapView()->setCameraPosition({100, 100, 8});
    frame();
    EXPECT_EQ(g_client.getGameMapWidget(), first);
    // From the next frame on the widget's view is updated before its draws,
    // and the frame's tasks draw with it too.
    frame();
    EXPECT_TRUE(g_drawPool.get(MAP)->hasPendingDraw());
    EXPECT_EQ(g_client.canDrawPool(LIGHT), first->getMapView()->isDrawingLights());
    first->getMapView()->setDrawLights(false);
    EXPECT_FALSE(g_client.canDrawPool(LIGHT));

    first->destroy();
    const UIMapPtr second = addMapPanel();
    g_client.preloadFrame();
    EXPECT_EQ(g_client.getGameMapWidget(), nullptr) << "a destroyed widget is let go";
    frame();
    EXPECT_EQ(g_client.getGameMapWidget(), second);

    g_game.processGameEnd();
    g_client.canDrawPool(FOREGROUND_UI);
    EXPECT_EQ(g_client.getGameMapWidget(), nullptr);
}

// Speech and animated texts change through the text dispatcher, which the
// foreground map pass polls: online without a map widget it is polled too, so
// that the changes do not pile up unseen.
TEST_F(GameMapWidget, TextChangesLandOnlineWithoutAMapWidget)
{
    g_textDispatcher.init();
    g_game.processGameStart();
    int landed = 0;
    g_textDispatcher.addEvent([&landed] { ++landed; });
    ASSERT_TRUE(g_client.canDrawPool(MAP));
    g_client.drawPool(FOREGROUND_MAP);
    EXPECT_EQ(g_client.getGameMapWidget(), nullptr);
    EXPECT_EQ(landed, 1);
}

TEST_F(GameMapWidget, TheViewportEdgeGlobalsReachTheHeldWidget)
{
    EXPECT_FALSE(script("isDrawingViewportEdge()"));
    // Set while no widget is held: it changes nothing later.
    script("setDrawViewportEdge(true) or true");
    g_game.processGameStart();
    const UIMapPtr map = addMapPanel();
    frame();
    ASSERT_EQ(g_client.getGameMapWidget(), map);
    EXPECT_FALSE(script("isDrawingViewportEdge()"));
    script("setDrawViewportEdge(true) or true");
    EXPECT_TRUE(script("isDrawingViewportEdge()"));
    EXPECT_TRUE(map->getMapView()->isDrawingViewportEdge());
    script("setDrawViewportEdge(false) or true");
    EXPECT_FALSE(script("isDrawingViewportEdge()"));
}

// The three map draws of each frame run as the application runs them (LIGHT
// and FOREGROUND_MAP on two threads beside MAP), the widget destroyed and
// made again between frames as scripts do: each frame's map draw holds the
// live widget. The thread-sanitizer run judges that the threads share it
// safely.
TEST_F(GameMapWidget, TheDrawsOfAFrameShareTheWidgetWhileItIsReplaced)
{
    g_game.processGameStart();
    UIMapPtr map = addMapPanel();
    // What the frame starts with: none until a map draw finds a widget by its
    // id, and none once the one held is destroyed.
    UIMapPtr held;
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        g_client.preloadFrame();
        g_client.canDrawPool(FOREGROUND_UI);
        ASSERT_TRUE(g_client.canDrawPool(MAP));
        EXPECT_EQ(g_client.getGameMapWidget(), held);
        std::vector<std::thread> tasks;
        for (const DrawPoolType type : {LIGHT, FOREGROUND_MAP})
            if (g_client.canDrawPool(type))
                tasks.emplace_back([type] { g_client.drawPool(type); });
        g_client.drawPool(MAP);
        for (std::thread& task : tasks)
            task.join();
        EXPECT_EQ(g_client.getGameMapWidget(), map);
        held = map;
        // Scripts change widgets between frames.
        if (i % 3 == 0) {
            map->destroy();
            map = addMapPanel();
            held = nullptr;
        }
    }
}

}

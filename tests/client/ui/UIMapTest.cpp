// The least map widget: a view registered for its lifetime, fed the widget's
// map rectangle each frame, and the map's pools prepared from it.
#include "../map/MapViewFixture.h"

#include "client/game/Client.h"
#include "client/game/Game.h"
#include "client/map/Tile.h"
#include "client/ui/UIMap.h"
#include "framework/graphics/DrawPool.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/platform/PlatformWindow.h"
#include "support/DrawRecorder.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class UIMapTest : public MapViewTest
{
protected:
    void TearDown() override
    {
        g_client.setGameMapWidget(nullptr);
        g_window.setDisplayDensity(1.0f);
        MapViewTest::TearDown();
    }
};

TEST_F(UIMapTest, TheWidgetsViewLivesAndIsRegisteredWithIt)
{
    auto map = std::make_shared<UIMap>();
    const MapViewPtr view = map->getMapView();
    EXPECT_THAT(g_map.getViews(), ElementsAre(view));
    EXPECT_TRUE(map->isDraggable());
    map.reset();
    EXPECT_THAT(g_map.getViews(), IsEmpty());
}

TEST_F(UIMapTest, EachFrameTheViewGetsTheMapRectangleInDevicePixels)
{
    for (int x = 99; x <= 101; ++x)
        put({x, 100, 7}, {Grass});
    for (const float density : {1.0f, 2.0f}) {
        SCOPED_TRACE(density);
        g_window.setDisplayDensity(density);
        const auto map = std::make_shared<UIMap>();
        map->setRect(Rect(10, 20, 482, 354));
        g_dispatcher.poll();
        EXPECT_EQ(map->getMapRect(), Rect(11, 21, 480, 352));
        EXPECT_EQ(map->getMapviewRect(), Rect(Point(11, 21) * density, Size(480, 352) * density));

        const MapViewPtr& view = map->getMapView();
        view->setCameraPosition({100, 100, 7});
        map->updateMapRect();
        EXPECT_EQ(view->getDrawInfo().rect, map->getMapviewRect());
        EXPECT_EQ(view->getDrawInfo().camera, Position(100, 100, 7));
        EXPECT_FALSE(view->areVisibleTilesDirty());
        EXPECT_EQ(view->getVisibleFloor(7).tiles.size(), 3u);
    }
}

TEST_F(UIMapTest, DrawingPreparesTheMapsPools)
{
    DrawRecorder recorder;
    const auto map = std::make_shared<UIMap>();
    map->setRect(Rect(0, 0, 482, 354));
    g_dispatcher.poll();
    map->getMapView()->setShadowFloorIntensity(0.5f);
    put({100, 100, 8}, {Grass});
    put({100, 100, 9}, {Grass});
    map->getMapView()->setCameraPosition({100, 100, 8});
    map->updateMapRect();

    for (const DrawPoolType type : {MAP, LIGHT, FOREGROUND_MAP})
        map->draw(type);
    // The shadow over the floor below the camera stands for the map pass.
    const std::vector<RecordedDraw> drawn = recorder.draws(MAP);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].dest, map->getMapView()->getFrameRect());
    for (const DrawPoolType type : {MAP, CREATURE_INFORMATION, LIGHT, FOREGROUND_MAP})
        EXPECT_TRUE(g_drawPool.get(type)->hasPendingDraw()) << static_cast<int>(type);
}

TEST_F(UIMapTest, TilesWithTextsJoinTheGameMapWidgetsForegroundOneBeatLater)
{
    const auto map = std::make_shared<UIMap>();
    g_client.setGameMapWidget(map);
    const TilePtr timed = put({100, 100, 7}, {Grass});
    const TilePtr labelled = put({101, 100, 7}, {Grass});
    const int64_t start = nextSecond();
    timed->setTimer(1500, Color::red);
    labelled->setText("here", Color::red);
    labelled->setText("again", Color::red);
    g_dispatcher.poll();
    EXPECT_THAT(map->getMapView()->getForegroundTiles(), IsEmpty());
    advanceFrameClockTo(start + g_game.getServerBeat());
    g_dispatcher.poll();
    EXPECT_THAT(map->getMapView()->getForegroundTiles(), ElementsAre(timed, labelled));

    // Cleaned, a tile leaves the list one beat later too; without a game map
    // widget by then nothing happens.
    g_map.cleanTile({100, 100, 7});
    advanceFrameClockTo(start + 2 * g_game.getServerBeat());
    g_dispatcher.poll();
    EXPECT_THAT(map->getMapView()->getForegroundTiles(), ElementsAre(labelled));
    g_map.cleanTile({101, 100, 7});
    g_client.setGameMapWidget(nullptr);
    advanceFrameClockTo(start + 3 * g_game.getServerBeat());
    g_dispatcher.poll();
    EXPECT_THAT(map->getMapView()->getForegroundTiles(), ElementsAre(labelled));
}

}

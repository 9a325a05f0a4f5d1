// A small world drawn through the map widget on the real window: the map
// pool's frame buffer reaches the screen under the widget's rectangle, with
// the sea-floor background where no tile is.
#include "support/GraphicsTest.h"

#include "client/assets/SpriteManager.h"
#include "client/assets/ThingTypeManager.h"
#include "client/game/Game.h"
#include "client/game/GameConfig.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "client/things/Item.h"
#include "client/widgets/UIMap.h"
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/Painter.h"
#include "framework/resources/ResourceManager.h"
#include "support/FrameClock.h"
#include "support/SpriteFileWriter.h"
#include "support/TemporaryDirectory.h"
#include "support/WorldTypes.h"

namespace {

std::string solid(uint8_t r, uint8_t g, uint8_t b, int pixels)
{
    std::string bytes;
    for (int i = 0; i < pixels; ++i)
        bytes += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
    return bytes;
}

// Grass, a stone floor above and a crate whose lower half is drawn, each one
// 32 x 32 sprite.
class MapFrames : public GraphicsTest
{
protected:
    static constexpr uint16_t Grass = 100;
    static constexpr uint16_t Stone = 101;
    static constexpr uint16_t Crate = 102;

    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (IsSkipped())
            return;
        g_resources.init("test_map_frames");
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
        g_gameConfig.setLastSupportedVersion(1100);
        g_game.setClientVersion(WorldTypes::DatVersion);
        g_things.init();
        g_sprites.init();
        const std::vector<std::optional<std::string>> sprites = {
            sprite_file::run(0, 1024, solid(60, 150, 60, 1024)),
            sprite_file::run(0, 1024, solid(130, 130, 140, 1024)),
            sprite_file::run(512, 512, solid(150, 90, 30, 512)),
        };
        dir.write("things.spr", sprite_file::sprFile(1, sprites, false));
        ASSERT_TRUE(g_sprites.loadSpr("/things"));
        WorldTypes types;
        types.item(Grass, {{dat_code::Ground, {150}}})
            .item(Stone, {{dat_code::Ground, {150}}}, spriteGroup(2))
            .item(Crate, {}, spriteGroup(3));
        dir.write("world.dat", types.datFile());
        ASSERT_TRUE(g_things.loadDat("/world.dat"));
        g_map.init();
        g_map.setCentralPosition({100, 100, 7});
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            g_dispatcher.poll();
            g_map.terminate();
            g_map.setCentralPosition({});
            g_sprites.terminate();
            g_things.terminate();
            g_game.setClientVersion(0);
            g_resources.terminate();
        }
        GraphicsTest::TearDown();
    }

    static DatFrameGroup spriteGroup(uint32_t sprite) { return DatFrameGroup::single(sprite); }
    static void put(const Position& position, uint16_t id) { g_map.addThing(Item::create(id), position, -1); }

    TemporaryDirectory dir{"zrc-map-frames"};
};

TEST_F(MapFrames, TheMapWidgetShowsTheMapPool)
{
    setViewport(Size(240, 176));
    g_drawPool.init(0, -1, -1);
    g_painter->setAlphaWriting(true);
    // Grass around the camera with a hole, a crate, and a stone square one
    // floor up far enough not to hide the camera.
    for (int x = 96; x <= 104; ++x)
        for (int y = 97; y <= 103; ++y)
            if (x != 98 || y != 99)
                put({x, y, 7}, Grass);
    put({101, 100, 7}, Crate);
    put({105, 96, 6}, Stone);

    const auto map = std::make_shared<UIMap>();
    map->setRect(Rect(-1, -1, 242, 178));
    g_dispatcher.poll();
    map->getMapView()->setCameraPosition({100, 100, 7});
    map->updateMapRect();
    map->draw(MAP);
    g_drawPool.draw();

    // Half size: each square is 16 pixels; the camera's square at (112, 80).
    EXPECT_TRUE(pixelsMatch({{{120, 88}, {60, 150, 60, 255}},
                             {{88, 72}, {39, 76, 165, 255}},
                             {{184, 8}, {130, 130, 140, 255}},
                             {{136, 92}, {150, 90, 30, 255}},
                             {{136, 84}, {60, 150, 60, 255}}},
                            2));
    EXPECT_TRUE(frameMatches("map-widget"));
    g_drawPool.terminate();
}

}

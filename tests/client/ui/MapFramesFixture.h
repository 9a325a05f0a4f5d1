#pragma once

// A small world on the real window for the map widgets' frames: grass, a
// stone floor and a crate whose lower half is drawn, each one 32 x 32 sprite,
// grass and stone with their minimap colours; and for the interface's things
// a stack of coins, a creature look, an effect and a missile.
#include "client/assets/SpriteManager.h"
#include "client/game/Client.h"
#include "client/assets/ThingTypeManager.h"
#include "client/game/Game.h"
#include "client/core/GameConfig.h"
#include "client/map/Map.h"
#include "client/map/Minimap.h"
#include "client/map/Tile.h"
#include "client/world/AnimatedText.h"
#include "client/world/Item.h"
#include "client/world/StaticText.h"
#include "client/ui/UIMap.h"
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/TextureManager.h"
#include "framework/graphics/Painter.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/resources/ResourceManager.h"
#include "support/DrawRecorder.h"
#include "support/FrameClock.h"
#include "support/GlyphSheet.h"
#include "support/PngFixture.h"
#include "support/SpriteFileWriter.h"
#include "support/TemporaryDirectory.h"
#include "support/WorldTypes.h"

// Last: it brings in Xlib, whose macros (None) would break the headers above.
#include "support/GraphicsTest.h"

// The window's pointer, as the platform layer fills it.
struct WindowAccess : PlatformWindow
{
    using PlatformWindow::m_inputEvent;
};

// Grass, a stone floor above and a crate whose lower half is drawn, each one
// 32 x 32 sprite.
class MapFrames : public GraphicsTest
{
protected:
    static constexpr uint16_t Grass = 100;
    static constexpr uint16_t Stone = 101;
    static constexpr uint16_t Crate = 102;
    static constexpr uint16_t Coin = 103;
    static constexpr uint16_t Figure = 1;
    static constexpr uint16_t Burst = 1;
    static constexpr uint16_t Bolt = 1;
    // Their minimap colours of the palette: green and grey.
    static constexpr uint16_t GrassMinimap = 24;
    static constexpr uint16_t StoneMinimap = 129;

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
        std::vector<std::optional<std::string>> sprites = {
            sprite_file::run(0, 1024, sprite_file::solid(60, 150, 60, 1024)),
            sprite_file::run(0, 1024, sprite_file::solid(130, 130, 140, 1024)),
            sprite_file::run(512, 512, sprite_file::solid(150, 90, 30, 512)),
        };
        // The interface's things: a red creature (sprites 4 to 7, one a
        // direction), a cyan effect (8), a magenta missile (9 to 17, one a
        // direction) and gold coins (18).
        const auto solidSprite = [&](int count, uint8_t r, uint8_t g, uint8_t b) {
            for (int i = 0; i < count; ++i)
                sprites.push_back(sprite_file::run(0, 1024, sprite_file::solid(r, g, b, 1024)));
        };
        solidSprite(4, 200, 40, 40);
        solidSprite(1, 40, 200, 200);
        solidSprite(9, 200, 40, 200);
        solidSprite(1, 230, 190, 30);
        dir.write("things.spr", sprite_file::sprFile(1, sprites, false));
        ASSERT_TRUE(g_sprites.loadSpr("/things", g_game.getProfile()));
        WorldTypes types;
        types.item(Grass, {{dat_code::Ground, {150}}, {dat_code::MinimapColor, {GrassMinimap}}})
            .item(Stone, {{dat_code::Ground, {150}}, {dat_code::MinimapColor, {StoneMinimap}}}, spriteGroup(2))
            .item(Crate, {}, spriteGroup(3))
            .item(Coin, {{dat_code::Stackable}}, spriteGroup(18))
            .creature(Figure, WorldTypes::patterns(4, 1).numberSprites(4))
            .effect(Burst, spriteGroup(8))
            .missile(Bolt, WorldTypes::patterns(3, 3).numberSprites(9));
        dir.write("world.dat", types.datFile());
        ASSERT_TRUE(g_things.loadDat("/world.dat", g_game.getProfile()));
        g_minimap.init();
        g_map.init();
        g_map.setCentralPosition({100, 100, 7});
        g_textDispatcher.init();
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            (g_window.*(&WindowAccess::m_inputEvent)).mousePos = Point(-1, -1);
            g_client.setGameMapWidget(nullptr);
            advanceFrameClockTo(g_clock.millis() + 60000);
            g_dispatcher.poll();
            g_textDispatcher.poll();
            g_textures.clearCache();
            g_gameConfig.terminate();
            g_fonts.clearFonts();
            g_map.terminate();
            g_map.setCentralPosition({});
            g_minimap.terminate();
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

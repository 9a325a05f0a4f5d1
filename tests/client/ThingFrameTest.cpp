// Thing types and attached effects drawn on the real window: one frame of
// composed types and an image effect against its reference picture, and a
// type drawn through a shader that needs a temporary frame buffer.
#include "support/GraphicsTest.h"

#include "client/assets/SpriteManager.h"
#include "client/assets/ThingTypeManager.h"
#include "client/core/GameConfig.h"
#include "client/game/Game.h"
#include "client/world/AttachableObject.h"
#include "client/world/AttachedEffectManager.h"
#include "client/world/Item.h"
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/resources/ResourceManager.h"
#include "support/DatWriter.h"
#include "support/DrawRecorder.h"
#include "support/FrameClock.h"
#include "support/PngFixture.h"
#include "support/SpriteFileWriter.h"
#include "support/TemporaryDirectory.h"

namespace {

class Owner : public AttachableObject
{
public:
    LuaObjectPtr asLuaObject() override { return shared_from_this(); }
};

// Item 100: 2 x 2 tiles of four colours; item 101: 1 x 1, a sprite whose top
// half is clear. An image effect of 8 x 8 yellow pixels is template 1.
class ThingFrames : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (IsSkipped())
            return;
        g_resources.init("test_thing_frames");
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
        g_gameConfig.setLastSupportedVersion(1100);
        g_game.setClientVersion(860);
        g_things.init();
        g_sprites.init();
        std::vector<std::optional<std::string>> sprites = {
            sprite_file::run(0, 1024, sprite_file::solid(220, 40, 40, 1024)),
            sprite_file::run(0, 1024, sprite_file::solid(40, 200, 40, 1024)),
            sprite_file::run(0, 1024, sprite_file::solid(40, 40, 220, 1024)),
            sprite_file::run(0, 1024, sprite_file::solid(120, 120, 120, 1024)),
            sprite_file::run(512, 512, sprite_file::solid(240, 240, 240, 512)),
        };
        dir.write("things.spr", sprite_file::sprFile(1, sprites, false));
        ASSERT_TRUE(g_sprites.loadSpr("/things", g_game.getProfile()));
        DatFrameGroup square;
        square.width = square.height = 2;
        square.exactSize = 64;
        square.sprites = {1, 2, 3, 4};
        DatWriter dat;
        dat.header(1, 101, 0, 0, 0).endAttributes().frames(square).plainType(5);
        dir.write("things.dat", dat.str());
        ASSERT_TRUE(g_things.loadDat("/things", g_game.getProfile()));
        std::string yellow;
        for (int i = 0; i < 64; ++i)
            yellow += std::string("\xF0\xD0\x20\xFF", 4);
        dir.write("spark.png", png_fixture::rgbaFile(8, 8, yellow));
        ASSERT_NE(g_attachedEffects.registerByImage(1, "spark", "/spark", false), nullptr);
        g_dispatcher.init();
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            g_dispatcher.poll();
            g_attachedEffects.clear();
            g_sprites.terminate();
            g_things.terminate();
            g_game.setClientVersion(0);
            g_resources.terminate();
        }
        GraphicsTest::TearDown();
    }

    static ThingType& item(uint16_t id) { return *g_things.getThingType(id, ThingCategoryItem); }

    TemporaryDirectory dir{"zrc-thing-frames"};
};

TEST_F(ThingFrames, ComposedTypesAndAnImageEffectInOneFrame)
{
    setViewport(Size(96, 64));
    g_drawPool.init(0, -1, -1);
    g_painter->setAlphaWriting(true);
    const auto owner = std::make_shared<Owner>();
    const auto spark = g_attachedEffects.getById(1);
    ASSERT_NE(spark, nullptr);
    spark->setOffset(-4, -4);
    owner->attachEffect(spark);
    g_drawPool.preDraw(FOREGROUND_MAP, [&] {
        item(100).draw(Point(32, 32), 0, 0, 0, 0, 0, Color::white);
        item(101).draw(Point(64, 32), 0, 0, 0, 0, 0, Color::white);
        // Over the item, offset 4 pixels right and down.
        owner->drawAttachedEffect(Point(64, 32), Point(64, 32), nullptr, false);
    });
    g_drawPool.draw();
    EXPECT_TRUE(pixelsMatch({{{10, 40}, {40, 200, 40, 255}},
                             {{40, 10}, {40, 40, 220, 255}},
                             {{70, 40}, {240, 208, 32, 255}},
                             {{80, 60}, {240, 240, 240, 255}},
                             {{80, 36}, {0, 0, 0, 0}}}));
    EXPECT_TRUE(frameMatches("thing-types-and-image-effect"));
    g_drawPool.terminate();
}

TEST_F(ThingFrames, AFrameBufferShaderDrawsThroughATemporaryBuffer)
{
    const auto shader = std::make_shared<PainterShaderProgram>();
    shader->setUseFramebuffer(true);
    DrawRecorder recorder;
    g_drawPool.preDraw(FOREGROUND_MAP, [&] {
        item(100).draw(Point(200, 200), 0, 0, 0, 0, 0, Color::white);
        g_drawPool.setShaderProgram(shader);
        item(100).draw(Point(200, 200), 0, 0, 0, 0, 0, Color::white);
        g_drawPool.resetShaderProgram();
    });
    const auto draws = recorder.draws(FOREGROUND_MAP);
    ASSERT_GE(draws.size(), 2u);
    EXPECT_EQ(draws[0].dest, Rect(168, 168, 64, 64));
    // A buffer of 32 x 4 pixels a side, the frame in its middle.
    EXPECT_EQ(draws[1].dest, Rect(32, 32, 64, 64));
    EXPECT_EQ(draws[1].texture, draws[0].texture);
}

TEST_F(ThingFrames, AMarkedItemsSilhouetteCoversOnlyItsVisiblePixels)
{
    setViewport(Size(32, 32));
    g_drawPool.init(0, -1, -1);
    g_painter->setAlphaWriting(true);
    // At a whole second the marker's alpha is 0.6; a minute ahead, so that
    // the advance takes effect however far the clock's last sample lags.
    advanceFrameClockTo((g_clock.millis() / 1000 + 60) * 1000);
    const auto item = Item::create(101);
    item->setMarked("#ff0000");
    g_drawPool.preDraw(FOREGROUND_MAP, [&] { item->draw(Point(0, 0)); });
    g_drawPool.draw();
    // 0.6 of red over the sprite's (240, 240, 240); its clear top half stays clear.
    EXPECT_TRUE(pixelsMatch({{{10, 24}, {249, 96, 96, 255}}, {{10, 8}, {0, 0, 0, 0}}}, 3));
    g_drawPool.terminate();
}

}

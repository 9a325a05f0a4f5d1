// The draw-pool manager on the window's GL context: atlases made from
// config.ini, frames prepared on the test thread and replayed by draw(), the
// frame buffers of the pools, temporary frame buffers, the screen shader and
// the atlas the textures move into.
#include "PainterFixture.h"
#include "TextureTestSupport.h"

#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/FrameBuffer.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ShaderManager.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureAtlas.h"
#include "framework/markup/ConfigManager.h"
#include "framework/resources/ResourceManager.h"
#include "support/DrawRecorder.h"
#include "support/FrameClock.h"
#include "support/GLCallCounter.h"
#include "support/TemporaryDirectory.h"

#include <string>

namespace {

using namespace texture_test;

// Exchanges red and blue, so a red square that went through this shader reads back as blue, while
// black stays black.
constexpr std::string_view SwapShader = "varying mediump vec2 v_TexCoord;\nuniform sampler2D u_Tex0;\n"
                                        "void main() { gl_FragColor = texture2D(u_Tex0, v_TexCoord).bgra; }\n";

class DrawPoolManagerTest : public PainterFixture
{
protected:
    // Runs for skipped tests too, whose bodies never set up the pools. Otherwise the pools are
    // ended before the base fixture's own teardown, and the viewport is restored because one test
    // empties it.
    void TearDown() override
    {
        if (!IsSkipped()) {
            g_drawPool.terminate();
            g_graphics.setViewportSize(DefaultViewport);
        }
        PainterFixture::TearDown();
    }

    // The pools with config.ini's graphics section as given.
    void initFromConfig(const std::string& graphics)
    {
        // The order matters: the folder must be on the search path before the file is loaded, and
        // the pools must be initialised while the given sizes are loaded, before the defaults
        // replace them. A failed assertion here leaves only this helper, not the calling test.
        g_resources.init("test_draw_pools");
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
        dir.write("config.ini", "[graphics]\n" + graphics);
        g_configs.loadSetupConfig("/config.ini");
        g_drawPool.init(0);
        // The next suite starts from the defaults again.
        dir.write("config.ini", "[graphics]\nmaxAtlasSize=8192\nmapAtlasSize=0\nforegroundAtlasSize=2048\n");
        g_configs.loadSetupConfig("/config.ini");
        g_resources.terminate();
    }

    // Over an opaque black screen: a pool's frame buffer is drawn without
    // writing alpha.
    static void drawFrame()
    {
        clear(Black);
        g_drawPool.draw();
    }

    static constexpr Rgba Black{0, 0, 0, 255};

    static void prepareUi(const std::function<void()>& draw)
    {
        // The first rectangle is where the pool's frame buffer lands on screen. Covering the whole
        // viewport, with the pool resized to that same size, makes drawing coordinates equal the
        // pixels the tests sample.
        g_drawPool.preDraw(FOREGROUND_UI, draw, nullptr, Rect(0, 0, DefaultViewport), Rect(), Color::alpha);
    }

    // GoogleTest builds a new fixture for each test, so every test gets a folder of its own.
    TemporaryDirectory dir{"zrc-draw-pools"};
};

TEST_F(DrawPoolManagerTest, AtlasSizesComeFromConfigIni)
{
    // Any negative size turns an atlas off, not only -1.
    initFromConfig("maxAtlasSize=4096\nmapAtlasSize=-1\nforegroundAtlasSize=-5\n");
    EXPECT_EQ(g_drawPool.getStats(), "map=disabled | fg=disabled");
    for (uint8_t type = 0; type < LAST; ++type)
        EXPECT_EQ(g_drawPool.get(static_cast<DrawPoolType>(type))->getAtlas(), nullptr);
    // The pools are ended before being initialised again with other sizes.
    g_drawPool.terminate();

    // 0 takes the graphics card's largest texture, limited by maxAtlasSize.
    initFromConfig("maxAtlasSize=2048\nmapAtlasSize=0\nforegroundAtlasSize=1024\n");
    // The map atlas takes the smaller of the card's limit and 2048, so the exact size expected
    // below holds only on a card that reaches 2048.
    ASSERT_GE(g_graphics.getMaxTextureSize(), 2048);
    const TextureAtlasPtr& map = g_drawPool.get(MAP)->getAtlas();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getSize(), Size(2048, 2048));
    EXPECT_EQ(map->getType(), Texture::MapAtlas);
    EXPECT_EQ(g_drawPool.get(LIGHT)->getAtlas(), nullptr);
    // These three pools use the foreground size, 1024, whereas the light pool has no atlas even
    // when both kinds are enabled.
    for (const DrawPoolType type : {CREATURE_INFORMATION, FOREGROUND_MAP, FOREGROUND_UI}) {
        ASSERT_NE(g_drawPool.get(type)->getAtlas(), nullptr);
        EXPECT_EQ(g_drawPool.get(type)->getAtlas()->getSize(), Size(1024, 1024));
    }
    EXPECT_EQ(g_drawPool.getStats().substr(0, 4), "map=");
    EXPECT_NE(g_drawPool.getStats().find(" | fg="), std::string::npos);
    // No graphics memory is taken before the first draw that needs an atlas.
    EXPECT_EQ(g_drawPool.getStats().find("layers=1"), std::string::npos) << g_drawPool.getStats();
}

TEST_F(DrawPoolManagerTest, AnUnchangedInterfaceIsShownAgainWithoutReplaying)
{
    g_drawPool.init(0, -1, -1);
    g_drawPool.get(FOREGROUND_UI)->resize(DefaultViewport);
    // The clock is moved on once here and the test does not advance it again, so the later
    // preparations are not let through by a passed refresh delay.
    advanceFrameClockTo(g_clock.millis() + 1000);
    const auto redSquare = [] { g_drawPool.addFilledRect(Rect(4, 4, 8, 8), Color(255, 0, 0, 255)); };
    prepareUi(redSquare);
    EXPECT_TRUE(g_drawPool.hasPendingDraw(FOREGROUND_UI));
    clear(Black);
    EXPECT_TRUE(g_drawPool.draw());
    // The square covers pixels 4 to 11 both ways: (6, 6) lies inside it and (1, 1) outside.
    EXPECT_TRUE(pixelsMatch({{{6, 6}, Rgba{255, 0, 0, 255}}, {{1, 1}, Black}}));

    // The same frame within 100 ms: nothing published, and the main thread
    // draws the frame buffer's picture as one quad.
    prepareUi(redSquare);
    EXPECT_FALSE(g_drawPool.hasPendingDraw(FOREGROUND_UI));
    clear(Black);
    GLCallCounter calls;
    // False means that no new list was taken; the picture still reaches the freshly cleared
    // screen.
    EXPECT_FALSE(g_drawPool.draw());
    EXPECT_EQ(calls.count("drawArrays"), 1);
    EXPECT_TRUE(pixelsMatch({{{6, 6}, Rgba{255, 0, 0, 255}}}));

    // A repaint publishes the same frame again.
    g_drawPool.repaint(FOREGROUND_UI);
    prepareUi(redSquare);
    EXPECT_TRUE(g_drawPool.hasPendingDraw(FOREGROUND_UI));
    calls.reset();
    EXPECT_TRUE(g_drawPool.draw());
    // One call draws the square into the frame buffer and one draws that buffer on the screen,
    // against the single call of the unchanged frame.
    EXPECT_EQ(calls.count("drawArrays"), 2);
}

TEST_F(DrawPoolManagerTest, APoolWithoutFrameBufferReplaysItsLastListEveryFrame)
{
    g_drawPool.init(0, -1, -1);
    g_drawPool.preDraw(FOREGROUND_MAP, [] { g_drawPool.addFilledRect(Rect(0, 0, 4, 4), Color(0, 0, 255, 255)); });
    drawFrame();
    // The first frame is wiped, so the blue pixel checked below can only come from the second
    // draw().
    clear(Black);
    GLCallCounter calls;
    EXPECT_FALSE(g_drawPool.draw());
    EXPECT_EQ(calls.count("drawArrays"), 1);
    EXPECT_TRUE(pixelsMatch({{{2, 2}, Rgba{0, 0, 255, 255}}}));
}

TEST_F(DrawPoolManagerTest, TemporaryFrameBuffersNestAndArePaintedWhereReleased)
{
    g_drawPool.init(0, -1, -1);
    g_drawPool.preDraw(FOREGROUND_MAP, [] {
        // Each release closes the latest bind still open. The inner 8 by 8 buffer lands at (8, 0)
        // of the outer one, which lands at (16, 16) on screen, so the inner picture covers (24,
        // 16) to (31, 23).
        g_drawPool.bindFrameBuffer(Size(16, 16));
        g_drawPool.addFilledRect(Rect(0, 0, 16, 16), Color(255, 0, 0, 255));
        g_drawPool.bindFrameBuffer(Size(8, 8));
        g_drawPool.addFilledRect(Rect(0, 0, 8, 4), Color(0, 0, 255, 255));
        g_drawPool.addFilledRect(Rect(0, 4, 8, 4), Color(0, 255, 0, 255));
        g_drawPool.releaseFrameBuffer(Rect(8, 0, 8, 8));
        g_drawPool.releaseFrameBuffer(Rect(16, 16, 16, 16));
    });
    drawFrame();
    // Pixel (28, 17) is (4, 1) in the inner buffer, its blue upper half, and (28, 22) is (4, 6),
    // its green lower half; a picture turned upside down would exchange them. Pixel (2, 2) stays
    // black because nothing is painted at the buffers' own coordinates.
    EXPECT_TRUE(pixelsMatch({
        {{2, 2}, Black},
        {{18, 18}, Rgba{255, 0, 0, 255}},
        {{28, 17}, Rgba{0, 0, 255, 255}},
        {{28, 22}, Rgba{0, 255, 0, 255}},
        {{28, 28}, Rgba{255, 0, 0, 255}},
    }));
}

TEST_F(DrawPoolManagerTest, TheScreenShaderTakesTheWholeFrameUnlessTheViewportIsEmpty)
{
    g_drawPool.init(0, -1, -1);
    g_shaders.createFragmentShaderFromCode("swap", std::string(SwapShader), false);
    g_drawPool.setScreenShader(g_shaders.getShader("swap"));
    g_drawPool.preDraw(FOREGROUND_MAP, [] { g_drawPool.addFilledRect(Rect(0, 0, 8, 8), Color(255, 0, 0, 255)); });
    GLCallCounter calls;
    drawFrame();
    // One call for the square and one for the finished frame passing through the shader.
    EXPECT_EQ(calls.count("drawArrays"), 2);
    EXPECT_TRUE(pixelsMatch({{{4, 4}, Rgba{0, 0, 255, 255}}, {{20, 20}, Rgba{0, 0, 0, 255}}}));

    // With no viewport area the shader pass is left out, and only the square's own call remains.
    g_graphics.setViewportSize(Size(0, 0));
    calls.reset();
    drawFrame();
    EXPECT_EQ(calls.count("drawArrays"), 1);
    // The manager is a global that outlives this test, so the shader is taken off again.
    g_drawPool.setScreenShader(nullptr);
}

TEST_F(DrawPoolManagerTest, TexturesMoveIntoTheAtlasAfterTheirFirstFrame)
{
    // The recorder stands where the other tests call init() themselves, so it has to exist before
    // the pool is resized.
    DrawRecorder recorder(-1, 2048);
    g_drawPool.get(FOREGROUND_UI)->resize(DefaultViewport);
    const auto texture = std::make_shared<Texture>(solidImage(Size(8, 8), Green));
    texture->allowAtlasCache();
    // Clearing the recorder makes entry 0 this frame's draw. The repaint is needed because every
    // frame draws the same thing, and an unchanged preparation would not be replayed. The pixels
    // must look the same whichever texture the draw came from.
    const auto frame = [&] {
        recorder.clear();
        g_drawPool.repaint(FOREGROUND_UI);
        prepareUi([&] { g_drawPool.addTexturedRect(Rect(4, 4, 8, 8), texture, Rect(0, 0, 8, 8)); });
        drawFrame();
        EXPECT_TRUE(pixelsMatch({{{6, 6}, Green}, {{14, 14}, Black}}));
        return recorder.draws().at(0);
    };

    const RecordedDraw first = frame();
    EXPECT_EQ(first.texture, texture.get()) << "drawn from its own texture while not placed";
    // The first frame was drawn from the texture itself, and by its end the texture has a ready
    // place in the atlas for the next one.
    const AtlasRegion* region = texture->getAtlasRegion(Texture::ForegroundAtlas);
    ASSERT_NE(region, nullptr);
    ASSERT_TRUE(region->isReady());

    const RecordedDraw second = frame();
    EXPECT_EQ(second.texture, nullptr);
    // The draw now names the atlas layer by its id, and its source moves by the region's corner:
    // (0, 0) in the texture becomes (region->x, region->y), still 8 by 8.
    EXPECT_EQ(second.textureId, region->layerTexture->getId());
    EXPECT_EQ(second.src, Rect(region->x, region->y, 8, 8));

    // A place given up is never drawn from again, whatever it holds next.
    g_drawPool.removeTextureFromAtlas(texture->getId(), false);
    // Back to the texture itself with its own source coordinates. The region pointer is not read
    // after the removal.
    const RecordedDraw third = frame();
    EXPECT_EQ(third.texture, texture.get());
    EXPECT_EQ(third.src, Rect(0, 0, 8, 8));
}

TEST_F(DrawPoolManagerTest, AFrameOfTexturedFilledAndOutlinedDraws)
{
    g_drawPool.init(0, -1, 2048);
    g_drawPool.get(FOREGROUND_UI)->resize(DefaultViewport);
    const auto texture = std::make_shared<Texture>(solidImage(Size(4, 4), Blue));
    prepareUi([&] {
        g_drawPool.addFilledRect(Rect(0, 0, 32, 32), Color(40, 40, 40, 255));
        g_drawPool.addTexture(Rect(2, 2, 12, 12), texture);
        g_drawPool.addBoundingRect(Rect(16, 2, 14, 12), Color(255, 255, 0, 255), 2);
        // Only once: the red square right after it is half transparent, and the triangle that
        // follows is opaque again. Over the plain grey the red gives about (148, 20, 20).
        g_drawPool.setOpacity(0.5f, true);
        g_drawPool.addFilledRect(Rect(8, 8, 16, 16), Color(255, 0, 0, 255));
        g_drawPool.addFilledTriangle(Point(2, 30), Point(14, 30), Point(8, 18), Color(0, 255, 0, 255));
    });
    drawFrame();
    // Pixel (1, 1) is touched by the grey background alone, since the texture begins at (2, 2);
    // the whole picture is compared after it.
    EXPECT_TRUE(pixelsMatch({{{1, 1}, Rgba{40, 40, 40, 255}}}));
    EXPECT_TRUE(frameMatches("draw-pool-frame"));
}

}

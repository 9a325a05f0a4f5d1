// The light view's map: which lights it keeps, how far they reach, when it
// is computed again, and the hand-over of its pixels to the main thread.
#include "client/core/GameConfig.h"
#include "client/map/LightView.h"
#include "framework/graphics/DrawPool.h"
#include "support/DrawRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

constexpr int Tile = 32;

// The centre of a tile, in frame-buffer pixels.
Point centre(int x, int y)
{
    return {x * Tile + Tile / 2, y * Tile + Tile / 2};
}

class LightViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        view->resize(Size(7, 3), Tile);
        view->setGlobalLight(Light(0, 215));
    }

    // One LIGHT pass: the frame starts, the steps add shades and lights, and
    // the map is drawn from src.
    void frame(const std::function<void()>& steps, const Rect& src = Rect(0, 0, 7 * Tile, 3 * Tile))
    {
        g_drawPool.preDraw(LIGHT, [&] {
            view->resetFrame();
            steps();
            view->draw(Rect(0, 0, 700, 300), src);
        });
    }
    // The red channel of a tile in the last map handed over.
    int red(int x, int y) const
    {
        const auto pixels = view->getComputedPixels();
        return pixels.at((static_cast<size_t>(y) * view->getMapSize().width() + x) * 4);
    }

    DrawRecorder recorder;
    std::shared_ptr<LightView> view = std::make_shared<LightView>();
};

TEST_F(LightViewTest, ALightFallsOffAFifthATileAndLightsDoNotAddUp)
{
    frame([&] { view->addLight(centre(0, 0), Light(3, 215)); });
    const int expected[] = {153, 102, 51, 0, 0};
    for (int x = 0; x < 5; ++x)
        EXPECT_NEAR(red(x, 0), expected[x], 1) << x;
    // The alpha channel is opaque.
    EXPECT_EQ(view->getComputedPixels()[3], 255);

    // A second, weaker light beside it: each channel keeps its brightest.
    frame([&] {
        view->addLight(centre(0, 0), Light(3, 215));
        view->addLight(centre(2, 0), Light(1, 215));
    });
    EXPECT_NEAR(red(2, 0), 51, 1);
    EXPECT_NEAR(red(1, 0), 102, 1);
}

TEST_F(LightViewTest, TheWorldLightIsTheFloorOfEveryTile)
{
    struct Case
    {
        Light world;
        bool dark;
        int red;
    };
    const Case cases[] = {{Light(0, 215), true, 0}, {Light(102, 215), true, 102}, {Light(250, 215), false, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world.intensity);
        view->setGlobalLight(c.world);
        EXPECT_EQ(view->isDark(), c.dark);
        frame([&] { view->addLight(centre(6, 2), Light(1, 215)); });
        EXPECT_NEAR(red(0, 0), c.red, 1);
        // Lights count only in the dark.
        EXPECT_EQ(view->getLights().size(), c.dark ? 1u : 0u);
    }
}

TEST_F(LightViewTest, LightsAtOnePointMergeAndARepeatedLightCountsOnce)
{
    frame([&] {
        view->addLight(centre(1, 1), Light(2, 215));
        view->addLight(centre(1, 1), Light(4, 215));
        view->addLight(centre(1, 1), Light(3, 180));
        view->addLight(centre(3, 1), Light(0, 215));
        view->addLight(centre(4, 1), Light(2, 215));
        view->addLight(centre(1, 1), Light(3, 180));
    });
    const auto& lights = view->getLights();
    ASSERT_EQ(lights.size(), 3u);
    EXPECT_EQ(lights[0].intensity, 4) << "the larger of the two";
    EXPECT_EQ(lights[1].color, 180);
    EXPECT_EQ(lights[2].pos, centre(4, 1));
}

TEST_F(LightViewTest, AShadedTileIsReachedOnlyByLaterLights)
{
    frame([&] {
        view->addLight(centre(0, 0), Light(2, 215));
        view->setShade(centre(0, 0));
        view->addLight(centre(0, 1), Light(2, 200));
        // Outside the map: ignored.
        view->setShade(Point(-5, 10));
        view->setShade(Point(7 * Tile + 1, 0));
        view->setShade(Point(0, 100 * Tile));
    });
    // Tile (0, 0) sees only the second light, one tile off: 0.2 of colour 200.
    const Color second = Color::fromCubeIndex(200, 1.0f) * 0.2f;
    EXPECT_NEAR(red(0, 0), second.getRed(), 1);
    // Tile (1, 0), never shaded, keeps the brighter of the two: the first
    // light one tile off (0.2 of white) over the second a diagonal off.
    EXPECT_NEAR(red(1, 0), 51, 1);
}

TEST_F(LightViewTest, AKeptMapIsTheMapComputedWhole)
{
    // A frame after another: the map the view shows after both must be the
    // one a view that saw only the second computes.
    using Steps = std::function<void(LightView&)>;
    struct Case
    {
        const char* name;
        Steps first;
        Steps second;
        Rect src = Rect(0, 0, 7 * Tile, 3 * Tile);
    };
    const Steps lit = [](LightView& v) { v.addLight(centre(0, 0), Light(3, 215)); };
    const Case cases[] = {
        {"the same frame", lit, lit},
        {"a shade after the light", lit,
         [](LightView& v) {
             v.setShade(centre(0, 0));
             v.addLight(centre(0, 0), Light(3, 215));
             v.setShade(centre(0, 0));
         }},
        {"a shade moved", [](LightView& v) {
             v.addLight(centre(0, 0), Light(3, 215));
             v.setShade(centre(1, 0));
         },
         [](LightView& v) {
             v.addLight(centre(0, 0), Light(3, 215));
             v.setShade(centre(2, 0));
         }},
        {"a light raised by a brighter one at its point",
         [](LightView& v) {
             v.addLight(centre(0, 0), Light(2, 215));
             v.addLight(centre(0, 0), Light(2, 215));
         },
         [](LightView& v) {
             v.addLight(centre(0, 0), Light(2, 215));
             v.addLight(centre(0, 0), Light(4, 215));
         }},
        {"another source rectangle", lit,
         [](LightView& v) {
             v.addLight(centre(0, 0), Light(3, 215));
             v.setShade(centre(0, 0));
         },
         Rect(0, 0, 6 * Tile, 3 * Tile)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto kept = std::make_shared<LightView>();
        auto whole = std::make_shared<LightView>();
        for (LightView* v : {kept.get(), whole.get()}) {
            v->resize(Size(7, 3), Tile);
            v->setGlobalLight(Light(0, 215));
        }
        const auto run = [&](LightView& v, const Steps& steps, const Rect& src) {
            g_drawPool.preDraw(LIGHT, [&] {
                v.resetFrame();
                steps(v);
                v.draw(Rect(0, 0, 700, 300), src);
            });
        };
        run(*kept, c.first, Rect(0, 0, 7 * Tile, 3 * Tile));
        run(*kept, c.second, c.src);
        // Another frame between, so that the pool's hash does not start from the kept one's.
        run(*whole, [](LightView& v) { v.addLight(centre(6, 2), Light(5, 100)); }, c.src);
        run(*whole, c.second, c.src);
        EXPECT_EQ(kept->getComputedPixels(), whole->getComputedPixels());
    }
}

TEST_F(LightViewTest, ResizingClearsTheLightsAndSetsThePoolScale)
{
    frame([&] { view->addLight(centre(0, 0), Light(3, 215)); });
    view->resize(Size(7, 3), Tile);
    EXPECT_EQ(view->getLights().size(), 1u) << "the same size changes nothing";
    view->resize(Size(7, 3), 0);
    EXPECT_EQ(view->getTileSize(), Tile) << "a tile size of 0 is refused";
    view->resize(Size(9, 5), 64);
    EXPECT_TRUE(view->getLights().empty());
    EXPECT_EQ(view->getMapSize(), Size(9, 5));
    EXPECT_EQ(view->getComputedPixels().size(), 9u * 5 * 4);
    EXPECT_FLOAT_EQ(g_drawPool.get(LIGHT)->getScaleFactor(), 64.0f / g_gameConfig.getSpriteSize());
}

TEST_F(LightViewTest, TheMainThreadReadsWholeMapsWhileFramesAreComputed)
{
    // The first map handed over; before it there is none to read.
    frame([&] { view->addLight(centre(0, 1), Light(2, 215)); });
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            const auto pixels = view->getComputedPixels();
            // Every map handed over is whole: no pixel is left unwritten.
            for (size_t i = 3; i < pixels.size(); i += 4)
                ASSERT_EQ(pixels[i], 255);
        }
    });
    for (int i = 0; i < 200; ++i)
        frame([&] { view->addLight(centre(i % 7, 1), Light(static_cast<uint8_t>(1 + i % 3), 215)); });
    done = true;
    reader.join();
}

}

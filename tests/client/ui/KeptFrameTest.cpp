// Frames the pools keep against frames drawn from scratch. The random scene
// (KeptFrameScene.h) is changed step by step: texts, values, images and their
// files, the text edit's coloured text and selection, widgets moved and
// resized, the map widget moved, things put and taken, creatures walking,
// textures taken out of their atlas places, the window covered by another X
// window and uncovered. Both loops' shares of each frame are stepped on the
// frame clock the test moves, the main loop's poll sometimes between a
// preparation and its drawing, with the application's frame check on: after
// every frame the screen is drawn again from scratch and compared with what
// each pool kept and what the X server shows of the window. The application
// starts once a process, so each case runs in a fresh copy of this program.
//
// ZRC_KEPT_FRAMES_SEED=<n> replays one seed in every case.
#include "KeptFrameScene.h"

#include "framework/graphics/DrawPool.h"
#include "framework/graphics/TextureManager.h"
#include "framework/ui/UIWidget.h"
#include "support/PngFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using kept_frames::Scene;

// Four cases of this many steps: 3200 frames checked in all, each drawn
// twice, within the sanitizer build's time.
constexpr int StepsACase = 800;
// A kept picture left stale on purpose shows within this many steps.
constexpr int StepsToFindStale = 400;

uint32_t seedOf(uint32_t fallback)
{
    const char* given = std::getenv("ZRC_KEPT_FRAMES_SEED");
    return given && *given ? static_cast<uint32_t>(std::strtoul(given, nullptr, 10)) : fallback;
}

bool hasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

// As the GL tests start the driver: its linear rasteriser mixes up a
// shader's uniform colour.
void startDriver()
{
    setenv("LP_PERF", "no_rast_linear", 0);
}

int runScene(uint32_t seed, int steps, KeptPictures::Kind stale)
{
    startDriver();
    Scene scene(seed);
    scene.start();
    scene.checkEveryFrame();
    KeptPictures::setStale(stale);
    scene.run(steps);
    const int movesBetween = scene.movesBetween();
    scene.stop();
    // A scene this long moves textures in their atlas between a preparation
    // and its drawing; without one that part went untested.
    if (movesBetween == 0) {
        std::fprintf(stderr, "no texture left its atlas places between a preparation and its drawing\n");
        return 4;
    }
    std::fprintf(stderr, "scene passed, %d atlas moves between a preparation and its drawing\n", movesBetween);
    return 0;
}

class KeptFrames : public testing::TestWithParam<uint32_t>
{};

TEST_P(KeptFrames, EveryFrameEqualsTheFrameDrawnFromScratch)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs a display (Xvfb)";
    const uint32_t seed = seedOf(GetParam());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(runScene(seed, StepsACase, KeptPictures::Kinds)), testing::ExitedWithCode(0),
                "scene passed")
        << "seed " << seed;
}

INSTANTIATE_TEST_SUITE_P(Seeds, KeptFrames, testing::Values(1u, 2u, 3u, 4u));

// The check draws from scratch with every kept picture off: one the scene
// keeps stale on purpose, as a rule missing an input would, is found.
class StaleKeptPicture : public testing::TestWithParam<KeptPictures::Kind>
{};

TEST_P(StaleKeptPicture, FailsTheCheck)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs a display (Xvfb)";
    const uint32_t seed = seedOf(1);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(runScene(seed, StepsToFindStale, GetParam())),
                testing::ExitedWithCode(kept_frames::DifferenceExitCode), "KEPT FRAME DIFFERS")
        << "seed " << seed;
}

std::string kindName(const testing::TestParamInfo<KeptPictures::Kind>& info)
{
    static constexpr const char* Names[] = {"RunTarget",           "SquareReplay",      "RenderedTextQuads",
                                            "WidgetTextQuads",     "WidgetImageQuads",  "TextEditColourQuads",
                                            "TextEditSelection",   "LightMap",          "AtlasPlace"};
    static_assert(std::size(Names) == KeptPictures::Kinds);
    return Names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Kinds, StaleKeptPicture,
                         testing::Values(KeptPictures::RunTarget, KeptPictures::SquareReplay,
                                         KeptPictures::RenderedTextQuads, KeptPictures::WidgetTextQuads,
                                         KeptPictures::WidgetImageQuads, KeptPictures::TextEditColourQuads,
                                         KeptPictures::TextEditSelection, KeptPictures::LightMap,
                                         KeptPictures::AtlasPlace),
                         kindName);

// A widget's image file replaced while the texture watch runs: once the watch
// ran, the frames show the new pixels, read from the display, with nothing
// covering the window in between.
struct Reload
{
    const char* name;
    int side;
    int newSide;
};

std::string solidPng(int side, const char* rgba)
{
    std::string pixels;
    for (int i = 0; i < side * side; ++i)
        pixels.append(rgba, 4);
    return png_fixture::rgbaFile(static_cast<uint32_t>(side), static_cast<uint32_t>(side), pixels);
}

int reloadImage(const Reload& reload)
{
    startDriver();
    Scene scene(1);
    scene.start();
    const Rect place(200, 130, 64, 64);
    const Point middle = place.getCenter();
    scene.dir().write("images/photo.png", solidPng(reload.side, "\xff\x00\x00\xff"));
    const UIWidgetPtr photo = scene.addImage(place, "/images/photo.png");
    // Drawn from its texture, then from the atlas once it is placed there.
    for (int frame = 0; frame < 3; ++frame)
        scene.step(100);
    if (scene.shownPixel(middle) != std::array<uint8_t, 3>{255, 0, 0})
        kept_frames::fail("the red picture is not shown");

    // Dated ahead, so that the watch's comparison in whole seconds sees it.
    const std::filesystem::path file = scene.dir().write("images/photo.png", solidPng(reload.newSide, "\x00\x00\xff\xff"));
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
    // The watch runs once a second of the frame clock, at the main loop's poll.
    for (int64_t waited = 0; waited <= TextureManager::LiveReloadIntervalMillis; waited += 100)
        scene.step(100);
    for (int frame = 0; frame < 3; ++frame) {
        const std::array<uint8_t, 3> shown = scene.shownPixel(middle);
        if (shown != std::array<uint8_t, 3>{0, 0, 255})
            kept_frames::fail("frame " + std::to_string(frame) + " after the reload shows (" +
                              std::to_string(shown[0]) + ", " + std::to_string(shown[1]) + ", " +
                              std::to_string(shown[2]) + ") where the reloaded file is blue");
        scene.step(100);
    }
    scene.stop();
    std::fprintf(stderr, "reload shown\n");
    return 0;
}

TEST(ReloadedImage, TheNextFramesShowTheNewFile)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs a display (Xvfb)";
    const Reload reloads[] = {
        {"drawn from the atlas", 64, 64},
        {"drawn from the atlas, another size", 64, 32},
        {"too small for the atlas", 4, 4},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Reload& reload : reloads) {
        SCOPED_TRACE(reload.name);
        EXPECT_EXIT(std::exit(reloadImage(reload)), testing::ExitedWithCode(0), "reload shown");
    }
}

}

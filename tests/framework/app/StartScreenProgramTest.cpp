// The program on the bundled work directory draws its start screen through
// the draw pools: read back from its window through the X server.
#include "ChildProcess.h"
#include "support/TemporaryDirectory.h"
#include "support/XDisplayGuard.h"

// Last: Xlib's macros.
#include "support/ProgramWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Rgb = ProgramWindow::Rgb;

std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << '(' << c.r << ", " << c.g << ", " << c.b << ')';
}

struct Probe
{
    const char* what;
    int x, y;
    Rgb colour;
};

// Every probe within a few steps of its colour, or the first that is not.
std::optional<std::string> mismatch(const ProgramWindow& window, const std::vector<Probe>& probes)
{
    const auto frame = window.capture();
    if (!frame)
        return "no image";
    for (const Probe& probe : probes) {
        const Rgb& actual = frame->at(probe.x, probe.y);
        if (!actual.near(probe.colour, 3)) {
            std::ostringstream text;
            text << probe.what << " at (" << probe.x << ", " << probe.y << "): " << actual << ", expected "
                 << probe.colour;
            return text.str();
        }
    }
    return std::nullopt;
}

// Whether the box of the window holds a light pixel: the title's white glyphs
// on the dark background.
bool hasLightPixel(const ProgramWindow& window, int x, int y, int width, int height)
{
    const auto box = window.capture(x, y, width, height);
    if (!box)
        return false;
    for (const Rgb& pixel : box->pixels) {
        if (pixel.r > 160 && pixel.g > 160 && pixel.b > 160)
            return true;
    }
    return false;
}

TEST(StartScreenProgram, ShowsTheColourThePictureWholeAndInTilesAndTheTitle)
{
    if (!holdXDisplay())
        GTEST_SKIP() << "needs a display (Xvfb)";

    TemporaryDirectory dir("zrc-start-screen");
    ChildProcess child(ZRC_PROGRAM_PATH, {"--user-dir=" + dir.path().string()}, dir.path().string(),
                       (dir / "child").string());
    child.setEnv("LIBGL_ALWAYS_SOFTWARE", std::string("1"));
    child.setEnv("ALSOFT_DRIVERS", std::string("null"));
    // llvmpipe's linear rasteriser reads a shader's uniform colour with its
    // channels mixed up; the general one draws what any other driver draws.
    child.setEnv("LP_PERF", std::string("no_rast_linear"));
    child.start();

    ProgramWindow window;
    ASSERT_TRUE(window.connected());
    ASSERT_TRUE(window.find("Talvuren - Meridune", ProgramPatience)) << child.standardOutput() << child.standardError();

    // The layout of the start screen: the 32 x 32 picture scaled by 4 left of
    // the centre, its quarters 8 pixels apart right of it; each quarter of the
    // picture has its own colour inside a white frame.
    const int cx = (window.width() - 1) / 2;
    const int cy = (window.height() - 1) / 2;
    const int wholeX = cx - 128 - 8;
    const int top = cy - 64;
    const int tilesX = cx + 8;
    const Rgb background{24, 40, 56};
    const Rgb quarters[4] = {{200, 40, 40}, {40, 170, 70}, {50, 90, 210}, {230, 190, 40}};
    std::vector<Probe> probes{{"background", 5, 5, background},
                              {"gap between tiles", tilesX + 64 + 4, top + 20, background},
                              {"frame of the picture", wholeX + 1, top + 20, {245, 245, 245}}};
    for (int q = 0; q < 4; ++q) {
        const int column = q % 2;
        const int row = q / 2;
        probes.push_back({"quarter of the whole picture", wholeX + column * 64 + 32, top + row * 64 + 32, quarters[q]});
        probes.push_back({"tile", tilesX + column * 72 + 32, top + row * 72 + 32, quarters[q]});
    }

    // The first frames come before the interface pool has its picture.
    std::optional<std::string> wrong = "not drawn";
    const auto until = std::chrono::steady_clock::now() + ProgramPatience;
    while (wrong && std::chrono::steady_clock::now() < until) {
        wrong = mismatch(window, probes);
        if (wrong)
            std::this_thread::sleep_for(100ms);
    }
    EXPECT_FALSE(wrong.has_value()) << *wrong;

    // The name and version under the tiles, 96 pixels below the centre in the
    // default font; nothing light lies between the tiles and that row.
    EXPECT_FALSE(hasLightPixel(window, cx - 150, top + 140, 300, 20));
    bool text = false;
    for (auto until = std::chrono::steady_clock::now() + 10s; !text && std::chrono::steady_clock::now() < until;) {
        text = hasLightPixel(window, cx - 150, cy + 96, 300, 24);
        if (!text)
            std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(text) << "no title text under the tiles";

    child.signal(SIGTERM);
    const auto exit = child.wait(ProgramPatience);
    ASSERT_TRUE(exit.has_value()) << "still running after SIGTERM";
    EXPECT_EQ(exit->code, 0) << child.standardOutput() << child.standardError();
}

}

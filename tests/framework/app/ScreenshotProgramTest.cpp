// A screenshot asked for by a script of the running program holds the frame
// the window shows: read back from the window through the X server and
// compared pixel by pixel with the file the program wrote.
#include "ChildProcess.h"
#include "support/DecodedPng.h"
#include "support/TemporaryDirectory.h"
#include "support/XDisplayGuard.h"

// Last: Xlib's macros.
#include "support/ProgramWindow.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;
using Rgb = ProgramWindow::Rgb;

// A scene that is not the same upside down: a red band over a blue one on a
// dark background. A screenshot is asked for before the first frame, from the
// main thread, and another by a click, from the logic thread.
constexpr const char* Scene = R"(
g_resources.setupUserWriteDir('')
g_window.setTitle('Screenshot scene')
local root = g_ui.getRootWidget()
root:setBackgroundColor('#204060')
local function band(colour, y)
  local widget = UIWidget.create()
  root:addChild(widget)
  widget:setBackgroundColor(colour)
  widget:setRect({ x = 20, y = y, width = 200, height = 60 })
end
band('#c81e1e', 20)
band('#1e50c8', 80)
g_app.onRun = function()
  g_app.doScreenshot('first.png')
end
root.onMousePress = function()
  g_app.doScreenshot('shot.png')
  return true
end
)";

const Rgb Background{32, 64, 96};
const Rgb Red{200, 30, 30};
const Rgb Blue{30, 80, 200};

TEST(ScreenshotProgram, AScriptsScreenshotHoldsTheFrameTheWindowShows)
{
    if (!holdXDisplay())
        GTEST_SKIP() << "needs a display (Xvfb)";

    TemporaryDirectory dir("zrc-screenshot-program");
    dir.write("init.lua", Scene);
    ChildProcess child(ZRC_PROGRAM_PATH, {"--user-dir=" + (dir / "user").string()}, dir.path().string(),
                       (dir / "child").string());
    child.drawsFramesInSoftware();
    child.start();

    ProgramWindow window;
    ASSERT_TRUE(window.connected());
    if (!window.canSendInput())
        GTEST_SKIP() << "the display has no XTest";
    ASSERT_TRUE(window.find("Screenshot scene", 30s)) << child.standardOutput() << child.standardError();
    const bool drawn = ProgramWindow::waitFor(
        [&] {
            const auto frame = window.capture();
            return frame && frame->at(5, 5).near(Background, 3) && frame->at(100, 50).near(Red, 3) &&
                frame->at(100, 110).near(Blue, 3);
        },
        30s);
    ASSERT_TRUE(drawn) << "the scene never showed";
    const auto shown = window.capture();
    ASSERT_TRUE(shown);

    // The pictures of both, each file appearing whole: it is renamed into
    // place once written.
    window.click(300, 200);
    for (const char* name : {"first.png", "shot.png"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path shot = dir / "user" / name;
        ASSERT_TRUE(ProgramWindow::waitFor([&] { return std::filesystem::exists(shot); }, 30s))
            << child.standardOutput() << child.standardError();
        const auto png = decodePng(dir.read("user/" + std::string(name)));
        ASSERT_TRUE(png);
        ASSERT_EQ(png->channels, 4);
        ASSERT_EQ(static_cast<int>(png->width), shown->width);
        ASSERT_EQ(static_cast<int>(png->height), shown->height);
        // Rows top first, opaque, as the window shows them.
        int wrong = 0;
        std::string first;
        for (int y = 0; y < shown->height; ++y) {
            for (int x = 0; x < shown->width; ++x) {
                const uint8_t* p = png->pixels.data() + (static_cast<size_t>(y) * png->width + x) * 4;
                const Rgb pixel{p[0], p[1], p[2]};
                if (pixel.near(shown->at(x, y), 2) && p[3] == 255)
                    continue;
                if (wrong++ == 0)
                    first = fmt::format("{}, {}: ({}, {}, {}, {})", x, y, p[0], p[1], p[2], p[3]);
            }
        }
        EXPECT_EQ(wrong, 0) << "first at " << first;
    }

    child.signal(SIGTERM);
    const auto exit = child.wait(30s);
    ASSERT_TRUE(exit.has_value()) << "still running after SIGTERM";
    EXPECT_EQ(exit->code, 0) << child.standardOutput() << child.standardError();
}

}

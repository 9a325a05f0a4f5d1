// Window screenshots against a real GL context on a bare X server; every test
// skips when no display is set.
#include <gtest/gtest.h>

#include "framework/app/GraphicalApplication.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/WorkerPool.h"
#include "framework/graphics/Graphics.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/resources/ResourceManager.h"
#include "support/DecodedPng.h"
#include "support/TemporaryDirectory.h"
#include "support/XDisplayGuard.h"

#include <GL/glew.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Rgba
{
    uint8_t r, g, b, a;
    // Compares all four channels exactly, so the pixel checks below allow no rounding tolerance.
    bool operator==(const Rgba&) const = default;
};

// Lets a failed comparison print the colour. The casts matter because a uint8_t would be streamed
// as a character.
std::ostream& operator<<(std::ostream& out, const Rgba& c)
{
    return out << '(' << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ')';
}

class Screenshot : public testing::Test
{
protected:
    static void SetUpTestSuite() { g_mainDispatcher.init({.inlineThreadId = &g_mainThreadId}); }

    void SetUp() override
    {
        // The skip returns from here, before any hook or window is set up, but TearDown still runs
        // and has to check for it.
        if (!holdXDisplay())
            GTEST_SKIP() << "no X display";
        Logger::DeliveryHooks hooks;
        hooks.notify = [this](Fw::LogLevel level, const std::string& text, int64_t) {
            if (level != Fw::LogError)
                return;
            // Lets the hook add errors from a thread other than the one that calls takeErrors.
            std::lock_guard lock(mutex);
            errors.push_back(text);
        };
        g_logger.setDeliveryHooks(std::move(hooks));
        g_logger.setOnLog([](Fw::LogLevel, std::string_view, int64_t) {});
        g_resources.init("test_screenshot");
        g_window.init();
        // As the application's resize does.
        g_graphics.setViewportSize(g_window.getSize());
    }

    void TearDown() override
    {
        if (IsSkipped())
            return;
        // Pending tasks finish before the window and resources they may use are torn down. The
        // hooks go last but must go, since the error hook captures this fixture.
        g_threadPool->waitForTasks();
        g_window.terminate();
        g_graphics.setViewportSize(Size());
        g_resources.terminate();
        g_logger.setOnLog({});
        g_logger.setDeliveryHooks({});
    }

    // Fills the window with a colour and a transparent clear alpha. (A
    // scissored clear would show the row order too, but the software
    // rasteriser leaks on that path; the flip is covered by the image tests.)
    static void paint(Rgba colour)
    {
        const Size size = g_window.getSize();
        glViewport(0, 0, size.width(), size.height());
        // Maps bytes to the 0 to 1 range, so 230 becomes about 0.902 and is stored as 230 again.
        // Alpha is cleared to 0 while the tests expect 255 in the file.
        glClearColor(colour.r / 255.f, colour.g / 255.f, colour.b / 255.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
    }

    // Rows are packed with four bytes per pixel, so the picture must have 4 channels. In a 40 by
    // 30 picture, pixel (39, 29) starts at (29 * 40 + 39) * 4 = 4796, the last four of 4800 bytes.
    static Rgba pixelAt(const DecodedPng& png, uint32_t x, uint32_t y)
    {
        const uint8_t* p = png.pixels.data() + (size_t{y} * png.width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    // Empties the list as it returns it, so a later call gives only newer errors.
    std::vector<std::string> takeErrors()
    {
        std::lock_guard lock(mutex);
        return std::exchange(errors, {});
    }

    TemporaryDirectory dir{"zrc-screenshot"};
    std::mutex mutex;
    std::vector<std::string> errors;
};

TEST_F(Screenshot, WritesTheDrawnViewportWholeAndOpaque)
{
    ASSERT_TRUE(g_resources.setWriteDir(dir.path().string()));
    const Rgba red{230, 20, 10, 255};
    paint(red);
    // The frame is what the graphics draw into, not the whole window.
    const Size size(40, 30);
    // Set after painting, which covers the whole window, so every pixel of the smaller frame is
    // already red.
    g_graphics.setViewportSize(size);

    g_app.doScreenshot("frame.png");
    // The request alone reads nothing; this call takes the picture, and the wait below lets the
    // file be finished before it is read.
    g_app.captureFrame();
    g_threadPool->waitForTasks();

    const auto png = decodePng(dir.read("frame.png"));
    ASSERT_TRUE(png);
    ASSERT_EQ(png->width, static_cast<uint32_t>(size.width()));
    ASSERT_EQ(png->height, static_cast<uint32_t>(size.height()));
    ASSERT_EQ(png->channels, 4);
    const uint32_t lastX = png->width - 1;
    const uint32_t lastY = png->height - 1;
    // The centre and four corners, here (0, 0), (39, 0), (20, 15), (0, 29) and (39, 29), would
    // show a wrong offset or row length.
    for (const auto& [x, y] : {std::pair{0u, 0u}, {lastX, 0u}, {png->width / 2, png->height / 2}, {0u, lastY}, {lastX, lastY}})
        EXPECT_EQ(pixelAt(*png, x, y), red) << x << ", " << y;
    EXPECT_TRUE(takeErrors().empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "frame.png.saving"));
}

TEST_F(Screenshot, ReadsTheFrameDrawnAfterTheRequestAndBeforeTheSwap)
{
    ASSERT_TRUE(g_resources.setWriteDir(dir.path().string()));
    // Asked for while the buffer still holds an older picture.
    paint({230, 20, 10, 255});
    g_app.doScreenshot("frame.png");
    // Gives a write started too early time to finish, so that the check below would see it.
    g_threadPool->waitForTasks();
    EXPECT_FALSE(std::filesystem::exists(dir / "frame.png")) << "nothing is read before the frame is drawn";

    const Rgba green{0, 180, 60, 255};
    paint(green);
    g_app.captureFrame();
    g_threadPool->waitForTasks();
    const auto png = decodePng(dir.read("frame.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(pixelAt(*png, png->width / 2, png->height / 2), green);

    // Taken once: the next frame writes nothing again.
    std::filesystem::remove(dir / "frame.png");
    g_app.captureFrame();
    g_threadPool->waitForTasks();
    EXPECT_FALSE(std::filesystem::exists(dir / "frame.png"));
}

TEST_F(Screenshot, AnEmptyNameWritesScreenshotPng)
{
    ASSERT_TRUE(g_resources.setWriteDir(dir.path().string()));
    const Rgba green{0, 180, 60, 255};
    paint(green);
    g_app.doScreenshot("");
    g_app.captureFrame();
    g_threadPool->waitForTasks();

    const auto png = decodePng(dir.read("screenshot.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(pixelAt(*png, png->width / 2, png->height / 2), green);
}

TEST_F(Screenshot, AFailedWriteIsLoggedAndTheProgramGoesOn)
{
    // No write directory is set in this test, which is what makes the write fail.
    g_app.doScreenshot("");
    g_app.captureFrame();
    g_threadPool->waitForTasks();
    EXPECT_EQ(takeErrors(),
              std::vector<std::string>{
                  "Can't do screenshot: failed to write file 'screenshot.png': write directory is not set"});
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(Screenshot, AScreenshotCutShortLeavesTheOldPictureWhole)
{
    ASSERT_TRUE(g_resources.setWriteDir(dir.path().string()));
    dir.write("screenshot.png", "the old picture");
    paint({230, 20, 10, 255});
    // In this style the child runs the test binary again up to the EXPECT_EXIT statement, instead
    // of carrying on from a fork of a process with running threads. It therefore has its own
    // window and directory.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A file size limit below any picture's stands in for a full disk.
    const auto writeBeyondTheLimit = [&] {
        // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it
        // leaves the write to fail with an error that can be logged.
        std::signal(SIGXFSZ, SIG_IGN);
        // The old picture's 15 bytes fit, but a PNG's signature and header chunk already take 8 +
        // 25 = 33 bytes.
        const rlimit limit{32, 32};
        setrlimit(RLIMIT_FSIZE, &limit);
        g_app.doScreenshot("");
        g_app.captureFrame();
        g_threadPool->waitForTasks();
        const std::vector<std::string> errors = takeErrors();
        const bool logged = !errors.empty() && errors.back().starts_with("Can't do screenshot: ");
        const bool oldKept = dir.read("screenshot.png") == "the old picture";
        // One entry means only the old picture is there, with no partly written file beside it.
        const bool nothingLeft = std::distance(std::filesystem::directory_iterator(dir.path()), {}) == 1;
        // The child ends without running its destructors.
        std::error_code ignored;
        std::filesystem::remove_all(dir.path(), ignored);
        // The exit code carries all three results to the parent, which can't see the child's
        // variables. The lowered limit ends with the child too.
        std::_Exit(logged && oldKept && nothingLeft ? 0 : 1);
    };
    EXPECT_EXIT(writeBeyondTheLimit(), ::testing::ExitedWithCode(0), "");
}
}

// The image loader the application gives the window: image files become
// window pictures, one per frame with its delay.
// GoogleTest comes before the X11 headers, whose macros clash with its names.
#include <gtest/gtest.h>

#include "framework/app/GraphicalApplication.h"
#include "framework/core/EventDispatcher.h"
#include "framework/platform/x11/X11Window.h"
#include "framework/resources/ResourceManager.h"
#include "support/FrameClock.h"
#include "support/GifFixture.h"
#include "support/LogCapture.h"
#include "support/PngFixture.h"
#include "support/TemporaryDirectory.h"
#include "support/DisplayTest.h"

#include <string>
#include <vector>

namespace {

namespace gif = gif_fixture;

// Serves image files from a temporary directory added to the search path. The directory is a
// member, so it is removed only after TearDown has terminated the resources.
class WindowImageLoader : public testing::Test
{
protected:
    void SetUp() override
    {
        g_resources.init("test_window_images");
        ASSERT_TRUE(g_resources.addSearchPath(root.slashed()));
    }
    void TearDown() override { g_resources.terminate(); }

    TemporaryDirectory root{"zrc-window-images"};
};

// A 2 x 1 cursor whose second frame turns its right pixel blue, shown for
// 100 ms and then 200 ms. Image names get ".png" appended, so a GIF cursor
// file carries that extension.
std::string twoFrameCursor()
{
    gif::File file;
    file.width = 2;
    file.height = 1;
    file.palette = {{255, 0, 0}, {0, 0, 255}};
    // The second frame covers one pixel at x = 1, so the loader must lay it over the first to get
    // a full picture. GIF delays count hundredths of a second: 10 is 100 ms and 20 is 200 ms.
    file.frames = {{0, 0, 2, 1, {0, 0}, 10}, {1, 0, 1, 1, {1}, 20}};
    return gif::write(file);
}

TEST_F(WindowImageLoader, AnAnimatedFileGivesOnePicturePerFrameWithItsDelay)
{
    root.write("cursors/pointer.png", twoFrameCursor());
    const std::vector<WindowImage> frames = GraphicalApplication::loadWindowImages("/cursors/pointer");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].size, Size(2, 1));
    EXPECT_EQ(frames[0].bytesPerPixel, 4);
    EXPECT_EQ(frames[0].delay, 100);
    EXPECT_EQ(frames[1].delay, 200);
    // Four bytes per pixel in the order red, green, blue, alpha. The left pixel of the second
    // picture is still red, carried over from the first frame.
    EXPECT_EQ(frames[0].pixels, (std::vector<uint8_t>{255, 0, 0, 255, 255, 0, 0, 255}));
    EXPECT_EQ(frames[1].pixels, (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
}

TEST_F(WindowImageLoader, AStillFileIsOnePictureWithoutDelayAndAMissingOneNone)
{
    root.write("icon.png", png_fixture::rgbaFile(1, 1, std::string("\x01\x02\x03\x04", 4)));
    const std::vector<WindowImage> icon = GraphicalApplication::loadWindowImages("/icon.png");
    ASSERT_EQ(icon.size(), 1u);
    EXPECT_EQ(icon[0].size, Size(1, 1));
    EXPECT_EQ(icon[0].delay, 0);
    // The bytes come back as stored: the colour is not multiplied by the low alpha of 4.
    EXPECT_EQ(icon[0].pixels, (std::vector<uint8_t>{1, 2, 3, 4}));

    LogCapture log;
    EXPECT_TRUE(GraphicalApplication::loadWindowImages("/missing").empty());
    // The logged name carries the appended extension, although the caller gave none.
    EXPECT_EQ(log.count(Fw::LogError, "Unable to load image '/missing.png'"), 1);
}

class WindowImageLoaderOnDisplay : public DisplayTest
{
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the
        // resources would be set up for a test that does not run.
        if (IsSkipped())
            return;
        g_resources.init("test_window_images");
        ASSERT_TRUE(g_resources.addSearchPath(root.slashed()));
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown after a skipped SetUp as well, when there is nothing to
        // terminate.
        if (!IsSkipped())
            g_resources.terminate();
    }

    TemporaryDirectory root{"zrc-window-images"};
};

TEST_F(WindowImageLoaderOnDisplay, AnAnimatedCursorFileAnimatesInTheWindow)
{
    auto& window = static_cast<X11Window&>(g_window);
    window.init();
    window.show();
    window.setImageLoader(GraphicalApplication::loadWindowImages);
    root.write("cursors/pointer.png", twoFrameCursor());

    const int id = window.loadMouseCursor("/cursors/pointer", Point(0, 0));
    ASSERT_GE(id, 0);
    // Moving the frame clock by hand keeps the animation independent of how fast the test runs.
    advanceFrameClockTo(g_clock.millis() + 1);
    const int64_t start = g_clock.millis();
    window.setMouseCursor(id);
    // The first frame lasts 100 ms: at 90 ms it still shows, at 100 ms the poll moves on to the
    // second.
    advanceFrameClockTo(start + 90);
    window.poll();
    EXPECT_EQ(window.getCurrentCursorFrame(), 0);
    advanceFrameClockTo(start + 100);
    window.poll();
    EXPECT_EQ(window.getCurrentCursorFrame(), 1);
    // The second frame's 200 ms count from the poll that showed it. It still shows 190 ms later,
    // and at 200 ms the animation wraps round to the first frame.
    const int64_t second = g_clock.millis();
    advanceFrameClockTo(second + 190);
    window.poll();
    EXPECT_EQ(window.getCurrentCursorFrame(), 1);
    advanceFrameClockTo(second + 200);
    window.poll();
    EXPECT_EQ(window.getCurrentCursorFrame(), 0);

    // The window is a global that outlives this test, so the loader is taken back before the
    // window is terminated.
    window.setImageLoader(nullptr);
    window.terminate();
}

}

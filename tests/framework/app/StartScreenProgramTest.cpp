// The program on the bundled work directory draws its start screen through
// the draw pools: read back from its window through the X server.
#include "ChildProcess.h"
#include "support/TemporaryDirectory.h"
#include "support/XDisplayGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;

struct Rgb
{
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << '(' << c.r << ", " << c.g << ", " << c.b << ')';
}

// The top-level window with that title, searched below the root (no window
// manager reparents it under Xvfb).
std::optional<::Window> findWindow(Display* display, const std::string& title)
{
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return std::nullopt;
    std::optional<::Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (title == name)
                found = children[i];
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

struct Probe
{
    const char* what;
    int x, y;
    Rgb colour;
};

// Every probe within a few steps of its colour, or the first that is not.
std::optional<std::string> mismatch(Display* display, ::Window window, const std::vector<Probe>& probes)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return "window not viewable";
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return "no image";
    std::optional<std::string> first;
    for (const Probe& probe : probes) {
        const unsigned long pixel = XGetPixel(image, probe.x, probe.y);
        const Rgb actual{static_cast<int>((pixel & image->red_mask) >> 16),
                         static_cast<int>((pixel & image->green_mask) >> 8),
                         static_cast<int>(pixel & image->blue_mask)};
        const auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
        if (!near(actual.r, probe.colour.r) || !near(actual.g, probe.colour.g) || !near(actual.b, probe.colour.b)) {
            std::ostringstream text;
            text << probe.what << " at (" << probe.x << ", " << probe.y << "): " << actual << ", expected "
                 << probe.colour;
            first = text.str();
            break;
        }
    }
    XDestroyImage(image);
    return first;
}

// Whether the box of the window holds a light pixel: the title's white glyphs
// on the dark background.
bool hasLightPixel(Display* display, ::Window window, int x, int y, int width, int height)
{
    XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (!image)
        return false;
    bool found = false;
    for (int row = 0; row < height && !found; ++row) {
        for (int column = 0; column < width && !found; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            found = ((pixel & image->red_mask) >> 16) > 160 && ((pixel & image->green_mask) >> 8) > 160 &&
                    (pixel & image->blue_mask) > 160;
        }
    }
    XDestroyImage(image);
    return found;
}

TEST(StartScreenProgram, ShowsTheColourThePictureWholeAndInTilesAndTheTitle)
{
    if (!holdXDisplay())
        GTEST_SKIP() << "needs a display (Xvfb)";

    TemporaryDirectory dir("zrc-start-screen");
    ChildProcess child(ZRC_PROGRAM_PATH, {"--user-dir=" + dir.path().string()}, dir.path().string(),
                       (dir / "child").string());
    child.setEnv("LIBGL_ALWAYS_SOFTWARE", std::string("1"));
    child.withoutLeakCheck();
    child.setEnv("ALSOFT_DRIVERS", std::string("null"));
    // llvmpipe's linear rasteriser reads a shader's uniform colour with its
    // channels mixed up; the general one draws what any other driver draws.
    child.setEnv("LP_PERF", std::string("no_rast_linear"));
    child.start();

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    std::optional<::Window> window;
    for (auto until = std::chrono::steady_clock::now() + 30s; !window && std::chrono::steady_clock::now() < until;) {
        window = findWindow(display, "Talvuren - Meridune");
        if (!window)
            std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(window.has_value()) << child.standardOutput() << child.standardError();

    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(display, *window, &attributes));
    // The layout of the start screen: the 32 x 32 picture scaled by 4 left of
    // the centre, its quarters 8 pixels apart right of it; each quarter of the
    // picture has its own colour inside a white frame.
    const int cx = (attributes.width - 1) / 2;
    const int cy = (attributes.height - 1) / 2;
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
    for (auto until = std::chrono::steady_clock::now() + 30s; wrong && std::chrono::steady_clock::now() < until;) {
        wrong = mismatch(display, *window, probes);
        if (wrong)
            std::this_thread::sleep_for(100ms);
    }
    EXPECT_FALSE(wrong.has_value()) << *wrong;

    // The name and version under the tiles, 96 pixels below the centre in the
    // default font; nothing light lies between the tiles and that row.
    EXPECT_FALSE(hasLightPixel(display, *window, cx - 150, top + 140, 300, 20));
    bool text = false;
    for (auto until = std::chrono::steady_clock::now() + 10s; !text && std::chrono::steady_clock::now() < until;) {
        text = hasLightPixel(display, *window, cx - 150, cy + 96, 300, 24);
        if (!text)
            std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(text) << "no title text under the tiles";
    XCloseDisplay(display);

    child.signal(SIGTERM);
    const auto exit = child.wait(30s);
    ASSERT_TRUE(exit.has_value()) << "still running after SIGTERM";
    EXPECT_EQ(exit->code, 0) << child.standardOutput() << child.standardError();
}

}

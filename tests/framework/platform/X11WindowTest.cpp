// The window on a real X server (Xvfb with Mesa's software renderer in CI).
// Each test skips when no display is set.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/platform/x11/X11Window.h"
#include "support/ClipboardPeer.h"
#include "support/DisplayTest.h"
#include "support/LogCapture.h"

namespace {

using namespace std::chrono_literals;
using x11_pump::pumpUntil;
using x11_pump::settle;

// Opens a real window for each test and collects its resizes and whole input events. What the
// server does arrives as events, so tests change something, pump the window until the result
// shows, and only then check the rest.
class X11WindowTest : public DisplayTest
{
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        // A skip in the base class only returns from its own SetUp(). Without this check the code
        // would go on to open a window without a display.
        if (IsSkipped())
            return;
        // Both callbacks are set before init(), so that nothing the window reports from its
        // creation on is missed.
        window.setOnResize([this](const Size& size) { resizes.push_back(size); });
        window.setOnInputEvent([this](const InputEvent& event) { events.push_back(event); });
        window.init();
        // A window manager could place, resize or decorate the window as it likes, while the tests
        // compare exact positions and sizes. A fatal failure in SetUp() keeps the test body from
        // running.
        ASSERT_FALSE(window.hasWindowManager()) << "these tests expect a bare server";
    }

    void TearDown() override
    {
        // Googletest calls TearDown() also after a skipped SetUp(), and one test has already
        // closed the window itself, so terminate() must accept a window that was never opened or
        // is closed already.
        window.terminate();
        // Work the window left for the dispatchers must not outlive it.
        g_dispatcher.poll();
        g_mainDispatcher.poll();
    }

    void showWindow()
    {
        window.show();
        ASSERT_TRUE(pumpUntil(window, [this] { return window.isVisible(); }));
    }

    // Returns the raw bytes of a property of the test window, whatever its type, and on request
    // its type and format. A property that does not exist gives an empty result and the type None,
    // which the icon tests use as proof that nothing was set.
    std::vector<unsigned char> readProperty(Display* display, Atom property, Atom* type = nullptr, int* format = nullptr)
    {
        Atom actualType = None;
        int actualFormat = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned char> bytes;
        // The length is counted in units of 32 bits, so up to 4 MiB are read. AnyPropertyType
        // leaves the type check to the caller.
        if (XGetWindowProperty(display, window.getWindowId(), property, 0, 1 << 20, False, AnyPropertyType, &actualType,
                               &actualFormat, &count, &remaining, &data) == Success && data) {
            // Xlib hands out items of format 32 as longs, which take 8 bytes each on 64-bit Linux.
            // Callers therefore compare sizes with multiples of sizeof(long), not of 4.
            const size_t unit = actualFormat == 32 ? sizeof(long) : static_cast<size_t>(actualFormat / 8);
            bytes.assign(data, data + count * unit);
            XFree(data);
        }
        if (type)
            *type = actualType;
        if (format)
            *format = actualFormat;
        return bytes;
    }

    X11Window window;
    std::vector<Size> resizes;
    std::vector<InputEvent> events;
};

TEST_F(X11WindowTest, OpensHiddenAndCentredThenShowsWithItsSize)
{
    const Size display = window.getDisplaySize();
    EXPECT_GT(display.width(), 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.getSize(), Size(600, 480));
    // Half of the space left over on each axis: on a display of 1280 x 1024 the window sits at
    // 340,272.
    EXPECT_EQ(window.getPosition(), Point((display.width() - 600) / 2, (display.height() - 480) / 2));

    showWindow();
    // The first show reports the size even though it is still the initial one, so a listener
    // learns it without asking.
    ASSERT_FALSE(resizes.empty());
    EXPECT_EQ(resizes.front(), Size(600, 480));
    EXPECT_EQ(window.getSize(), Size(600, 480));
    EXPECT_TRUE(pumpUntil(window, [this] { return window.hasFocus(); }));
}

// The two limits work differently: a request below the minimum in either dimension is dropped as a
// whole, a request above the maximum is cut down to it.
TEST_F(X11WindowTest, ResizeIgnoresSizesBelowTheMinimumAndStoresClampedSizes)
{
    showWindow();
    window.move(Point(40, 30));
    ASSERT_TRUE(pumpUntil(window, [this] { return window.getPosition() == Point(40, 30); }));

    window.resize(Size(800, 600));
    ASSERT_TRUE(pumpUntil(window, [this] { return window.getSize() == Size(800, 600); }));
    EXPECT_EQ(resizes.back(), Size(800, 600));
    EXPECT_EQ(window.getPosition(), Point(40, 30));
    EXPECT_EQ(window.getUnmaximizedSize(), Size(800, 600));

    resizes.clear();
    // Each request is one pixel short in one dimension and large enough in the other, so both
    // checks are tried separately.
    window.resize(Size(599, 700));
    window.resize(Size(700, 479));
    // An ignored request gives no condition to wait for, so the window gets time to process
    // whatever might still arrive before its absence is checked.
    settle(window);
    EXPECT_EQ(window.getSize(), Size(800, 600));
    EXPECT_TRUE(resizes.empty());

    window.setMinimumSize(Size(100, 100));
    window.resize(Size(200, 150));
    // The same size would have been refused before; lowering the minimum takes effect for the next
    // request.
    ASSERT_TRUE(pumpUntil(window, [this] { return window.getSize() == Size(200, 150); }));

    window.resize(Size(9000, 5000));
    // 9000 x 5000 is cut to 7680 x 4320 on both axes.
    ASSERT_TRUE(pumpUntil(window, [this] { return window.getSize() == Size(7680, 4320); }));
}

// The wish is recorded at once, but the size changes only when the window is shown. The size from
// before must survive as the unmaximized one, or there would be nothing to return to.
TEST_F(X11WindowTest, MaximizeWhileHiddenTakesEffectOnShow)
{
    window.maximize();
    EXPECT_TRUE(window.isMaximized());
    settle(window);
    EXPECT_FALSE(window.isVisible());

    window.show();
    const Size display = window.getDisplaySize();
    // Without a window manager there are no panels to leave free, so maximized means the whole
    // display.
    ASSERT_TRUE(pumpUntil(window, [&] { return window.getSize() == display; }));
    EXPECT_TRUE(window.isMaximized());
    EXPECT_EQ(window.getPosition(), Point(0, 0));
    EXPECT_EQ(window.getUnmaximizedSize(), Size(600, 480));
    EXPECT_EQ(resizes.back(), display);
}

TEST_F(X11WindowTest, FullscreenCoversTheDisplayAndRestoresTheGeometrySavedWhenEntered)
{
    showWindow();
    window.move(Point(64, 48));
    ASSERT_TRUE(pumpUntil(window, [this] { return window.getPosition() == Point(64, 48); }));

    window.setFullscreen(true);
    EXPECT_TRUE(window.isFullscreen());
    // A second request while already fullscreen must not overwrite the saved geometry.
    window.setFullscreen(true);
    const Size display = window.getDisplaySize();
    ASSERT_TRUE(pumpUntil(window, [&] { return window.getSize() == display; }));
    EXPECT_EQ(window.getPosition(), Point(0, 0));
    EXPECT_EQ(window.getUnmaximizedSize(), Size(600, 480));
    EXPECT_EQ(window.getUnmaximizedPos(), Point(64, 48));

    window.setFullscreen(false);
    EXPECT_FALSE(window.isFullscreen());
    // isFullscreen() answers at once, but the geometry follows only with the server's events, so
    // size and position are each waited for.
    ASSERT_TRUE(pumpUntil(window, [this] { return window.getSize() == Size(600, 480); }));
    ASSERT_TRUE(pumpUntil(window, [this] { return window.getPosition() == Point(64, 48); }));
}

TEST_F(X11WindowTest, CloseRequestCallsBackAndLeavesTheWindowOpen)
{
    showWindow();
    int closes = 0;
    window.setOnClose([&closes] { ++closes; });

    // What a window manager sends for the close button, from another client.
    Display* other = XOpenDisplay(nullptr);
    // A second connection makes the test another client to the server, as a window manager would
    // be.
    ASSERT_NE(other, nullptr);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.getWindowId();
    event.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // The message is a WM_PROTOCOLS message whose first item names the protocol, here
    // WM_DELETE_WINDOW, and whose second is a time stamp. Atoms belong to the server, so those
    // interned on this connection are valid for the window's connection too.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(other, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client selected.
    XSendEvent(other, window.getWindowId(), False, NoEventMask, &event);
    // Nothing else is asked on this connection before the wait, so without the flush the message
    // would stay in its output buffer and the wait would time out.
    XFlush(other);

    ASSERT_TRUE(pumpUntil(window, [&] { return closes == 1; }));
    XWindowAttributes attributes{};
    // The question goes to the server over the other connection, so the answer does not depend on
    // what the window object believes about itself.
    EXPECT_NE(XGetWindowAttributes(other, window.getWindowId(), &attributes), 0);
    EXPECT_EQ(attributes.map_state, IsViewable);
    XCloseDisplay(other);
    EXPECT_TRUE(window.isVisible());
}

// A user's window-closing tool destroys the window from another client: the
// display holds nothing more of the program, which must not run on without a
// window nor, on its way out, ask about the window that is gone.
TEST_F(X11WindowTest, AWindowDestroyedByAnotherClientEndsTheDisplayAsALostConnectionDoes)
{
    showWindow();
    int ends = 0;
    window.setOnDisplayLost([&ends] { ++ends; });
    // Starts after the window is shown, so that messages from opening it do not count in the
    // comparison at the end.
    LogCapture log;

    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XDestroyWindow(other, window.getWindowId());
    // Waits until the server has carried out the request before the connection is closed.
    XSync(other, False);
    XCloseDisplay(other);

    ASSERT_TRUE(pumpUntil(window, [&] { return ends > 0; })) << "the window runs on without its window";
    // What the application does on its way out.
    window.hide();
    window.setTitle("closing");
    window.setSystemCursor("text");
    // Several rounds, because the loss must be reported once and not on each poll, and because
    // every call after it has to cope with a window id that the server no longer knows.
    for (int i = 0; i < 5; ++i) {
        g_mainDispatcher.poll();
        window.poll();
        window.swapBuffers();
    }
    window.terminate();
    EXPECT_EQ(ends, 1) << "told once";
    // ElementsAre requires exactly this one line, so none of the calls after the loss may log an
    // error of its own.
    EXPECT_THAT(log.texts(), testing::ElementsAre("The window was destroyed by another X client"));
}

// Checks the two halves of the way to the screen separately: glReadPixels shows that the drawing
// worked, XGetImage that the swap brought it into the X window. The GL calls are made directly, so
// init() must leave its context current on this thread.
TEST_F(X11WindowTest, ClearedColourReachesTheScreenAfterTheSwap)
{
    showWindow();
    settle(window);
    glViewport(0, 0, 600, 480);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    // The back buffer has to be read before the swap, since its content is undefined afterwards.
    glReadBuffer(GL_BACK);
    glReadPixels(300, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);

    window.swapBuffers();
    // First GL completes its drawing, then XSync waits until the server has handled the requests.
    // Only then does the image read below show the new picture.
    glFinish();
    XSync(window.getDisplay(), False);
    XImage* image = XGetImage(window.getDisplay(), window.getWindowId(), 300, 240, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    const unsigned long value = XGetPixel(image, 0, 0);
    // The masks of the image say where each colour lies in the pixel value, so the check works for
    // any depth and channel order: red has all its bits set, green and blue none.
    EXPECT_EQ(value & image->red_mask, image->red_mask);
    EXPECT_EQ(value & image->green_mask, 0u);
    EXPECT_EQ(value & image->blue_mask, 0u);
    XDestroyImage(image);
}

// The server keeps no copy of a window's picture: covered by another
// program's window and uncovered, the window tells that it lost its picture,
// and what the server shows of it is read only while nothing covers it.
TEST_F(X11WindowTest, AnUncoveredWindowHasLostItsPictureAndIsReadOnlyWhileNothingCoversIt)
{
    showWindow();
    settle(window);
    EXPECT_TRUE(window.takePictureLost()) << "mapped";
    // Asking also resets the answer, so each loss is reported to one call only.
    EXPECT_FALSE(window.takePictureLost()) << "told once";
    glViewport(0, 0, window.getWidth(), window.getHeight());
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    window.swapBuffers();
    glFinish();
    ASSERT_TRUE(pumpUntil(window, [&] { return window.readShownImage().has_value(); }));
    const std::optional<WindowImage> shown = window.readShownImage();
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->size, window.getSize());
    ASSERT_EQ(shown->bytesPerPixel, 3);
    // Byte offset of the middle pixel in rows without padding. For 600 x 480 it is (240 * 600 +
    // 300) * 3 = 432900. Blue is expected in the third byte, so the pixels are in the order red,
    // green, blue.
    const size_t middle =
        (static_cast<size_t>(shown->size.height() / 2) * shown->size.width() + shown->size.width() / 2) * 3;
    EXPECT_EQ(std::vector<uint8_t>(shown->pixels.begin() + middle, shown->pixels.begin() + middle + 3),
              (std::vector<uint8_t>{0, 0, 255}));

    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const int screen = DefaultScreen(other);
    XSetWindowAttributes attributes{};
    // Keeps a window manager from taking over the cover, so it is placed exactly as asked, at 0,0
    // and as large as the display.
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(other, screen);
    const Window cover =
        XCreateWindow(other, RootWindow(other, screen), 0, 0, static_cast<unsigned>(DisplayWidth(other, screen)),
                      static_cast<unsigned>(DisplayHeight(other, screen)), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(other, cover);
    XSync(other, False);
    // Covering is noticed through events, so the window is pumped until it refuses to read its
    // picture; the pixels at its place now belong to the cover.
    EXPECT_TRUE(pumpUntil(window, [&] { return !window.readShownImage(); })) << "covered: nothing to read";
    EXPECT_FALSE(window.takePictureLost()) << "covering loses nothing yet";

    // Removing the cover makes the server expose the window below. That is the moment the loss is
    // reported.
    XDestroyWindow(other, cover);
    XSync(other, False);
    EXPECT_TRUE(pumpUntil(window, [&] { return window.takePictureLost(); })) << "uncovered";
    EXPECT_TRUE(window.readShownImage().has_value());
    XCloseDisplay(other);
}

// The title is given in Latin-1 and stored twice: WM_NAME keeps the four bytes as they are with
// type STRING, and _NET_WM_NAME holds UTF-8, where 0xe9 becomes the two bytes 0xc3 0xa9.
TEST_F(X11WindowTest, TitleIsLatin1AndUtf8)
{
    window.setTitle("Caf\xe9");
    Display* display = window.getDisplay();
    Atom type = None;
    const auto latin1 = readProperty(display, XA_WM_NAME, &type);
    EXPECT_EQ(type, XA_STRING);
    EXPECT_EQ(std::string(latin1.begin(), latin1.end()), "Caf\xe9");
    const auto utf8 = readProperty(display, XInternAtom(display, "_NET_WM_NAME", False), &type);
    EXPECT_EQ(type, XInternAtom(display, "UTF8_STRING", False));
    EXPECT_EQ(std::string(utf8.begin(), utf8.end()), "Caf\xc3\xa9");
}

TEST_F(X11WindowTest, IconBecomesArgbCardinalsAndBadImagesAreRefused)
{
    Display* display = window.getDisplay();
    const Atom iconAtom = XInternAtom(display, "_NET_WM_ICON", False);

    // Two kinds of refusal: this image has only 3 channels, the next has 8 bytes where 2 x 2
    // pixels of 4 channels need 16. Neither may create the property.
    window.setIconImage(WindowImage{Size(2, 1), 3, std::vector<uint8_t>(6, 0xff), 0});
    window.setIconImage(WindowImage{Size(2, 2), 4, std::vector<uint8_t>(8, 0xff), 0});
    EXPECT_TRUE(readProperty(display, iconAtom).empty());

    // Two pixels in the byte order red, green, blue, alpha. The property wants alpha on top, so 11
    // 22 33 44 becomes 0x44112233.
    window.setIconImage(WindowImage{Size(2, 1), 4, {0x11, 0x22, 0x33, 0x44, 0xaa, 0xbb, 0xcc, 0xdd}, 0});
    int format = 0;
    const auto bytes = readProperty(display, iconAtom, nullptr, &format);
    ASSERT_EQ(format, 32);
    // Width, height and two pixels.
    ASSERT_EQ(bytes.size(), 4 * sizeof(long));
    const auto* values = reinterpret_cast<const unsigned long*>(bytes.data());
    // Xlib hands 32-bit items back in longs, sign-extended.
    EXPECT_EQ(values[0] & 0xffffffffu, 2u);
    EXPECT_EQ(values[1] & 0xffffffffu, 1u);
    EXPECT_EQ(values[2] & 0xffffffffu, 0x44112233u);
    EXPECT_EQ(values[3] & 0xffffffffu, 0xddaabbccu);
}

// iconLongs is the number of items expected in the property: width, height and one for each pixel,
// or 0 when no icon may be set.
struct IconFileCase
{
    std::string file;
    std::string logged;     // the last line logged, or empty when the icon is set
    size_t iconLongs;
};

TEST_F(X11WindowTest, IconFilesAreLoadedThroughTheImageLoader)
{
    Display* display = window.getDisplay();
    const Atom iconAtom = XInternAtom(display, "_NET_WM_ICON", False);
    // Stands in for reading real files: the names are only keys here. An empty result means that
    // the file could not be loaded.
    window.setImageLoader([](const std::string& file) -> std::vector<WindowImage> {
        if (file == "/icons/rgb.png")
            return {WindowImage{Size(1, 1), 3, {1, 2, 3}, 0}};
        if (file == "/icons/wide.png")
            return {WindowImage{Size(3, 1), 4, std::vector<uint8_t>(12, 7), 0},
                    WindowImage{Size(1, 1), 4, std::vector<uint8_t>(4, 9), 100}};
        return {};
    });
    const IconFileCase cases[] = {
        {"/icons/missing.png", "unable to load icon file /icons/missing.png", 0},
        {"/icons/rgb.png", "The app icon must have 4 channels", 0},
        // An animated image gives its first frame.
        {"/icons/wide.png", "", 2 + 3},
    };
    for (const auto& testCase : cases) {
        // Removes the icon of the previous case, which would otherwise be taken for the result of
        // a refused one.
        XDeleteProperty(display, window.getWindowId(), iconAtom);
        // The history is shared by the whole process and not emptied here, so each case compares
        // with its length from just before the call.
        const size_t logged = g_logger.getHistory().size();
        window.setIcon(testCase.file);
        EXPECT_EQ(readProperty(display, iconAtom).size(), testCase.iconLongs * sizeof(long)) << testCase.file;
        const auto history = g_logger.getHistory();
        if (testCase.logged.empty()) {
            EXPECT_EQ(history.size(), logged) << testCase.file;
        } else {
            ASSERT_GT(history.size(), logged) << testCase.file;
            EXPECT_THAT(history.back().text, ::testing::HasSubstr(testCase.logged));
        }
    }
}

// The window owns the clipboard and converts its text for each request: UTF8_STRING gets 0xc3 0xa9
// for the last letter, STRING the single byte 0xe9. TARGETS is answered with four items of format
// 32, and a format it does not offer is refused.
TEST_F(X11WindowTest, ClipboardServesItsLatin1TextToOtherPrograms)
{
    window.setClipboardText("caf\xe9");
    ASSERT_TRUE(window.ownsClipboard());
    EXPECT_EQ(window.getClipboardText(), "caf\xe9");

    ClipboardPeer peer;
    EXPECT_EQ(peer.request(window, "UTF8_STRING"), "caf\xc3\xa9");
    EXPECT_EQ(peer.request(window, "STRING"), "caf\xe9");
    EXPECT_EQ(peer.request(window, "TARGETS").size(), 4 * sizeof(long));
    EXPECT_EQ(peer.request(window, "image/png"), "<refused>");
}

TEST_F(X11WindowTest, ClipboardReadsOtherProgramsTextAsLatin1)
{
    ClipboardPeer peer;
    // The euro sign has no Latin-1 code and is dropped.
    peer.serve("\xc3\xa9\xe2\x82\xacx\t");
    settle(window);
    EXPECT_FALSE(window.ownsClipboard());
    EXPECT_EQ(window.getClipboardText(), "\xe9x\t");
}

TEST_F(X11WindowTest, ClipboardReadFromAnotherThreadIsAnsweredThroughTheMainThread)
{
    ClipboardPeer peer;
    peer.serve("logic");
    settle(window);

    // The explicit launch policy forces a real second thread. A deferred call would run only when
    // its result is fetched, and then on this thread.
    auto reply = std::async(std::launch::async, [this] { return window.getClipboardText(); });
    // Waiting zero seconds only asks whether the answer is there, so this thread goes on pumping.
    // Fetching the result right away would block the thread that has to answer, and neither could
    // continue.
    ASSERT_TRUE(pumpUntil(window, [&] { return reply.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(reply.get(), "logic");
}

TEST_F(X11WindowTest, RealKeyAndPointerEventsArriveThroughTheServer)
{
    showWindow();
    ASSERT_TRUE(pumpUntil(window, [this] { return window.hasFocus(); }));
    Display* display = window.getDisplay();
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // XTest lets a client inject input as if it came from the devices. It is an optional
    // extension, so a server without it skips the rest.
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor))
        GTEST_SKIP() << "no XTest on this server";

    const Point origin = window.getPosition();
    // Screen -1 means the screen the pointer is on, and the coordinates are those of the root
    // window. The window's position is therefore added to reach 25,35 inside it.
    XTestFakeMotionEvent(display, -1, origin.x + 25, origin.y + 35, CurrentTime);
    XFlush(display);
    ASSERT_TRUE(pumpUntil(window, [this] { return window.getMousePosition() == Point(25, 35); }));

    events.clear();
    XTestFakeButtonEvent(display, Button1, True, CurrentTime);
    XFlush(display);
    // Press and release are sent apart, with a wait between them, so that the held state is seen
    // while the button is really down.
    ASSERT_TRUE(pumpUntil(window, [this] { return window.isMouseButtonPressed(Fw::MouseLeftButton); }));
    XTestFakeButtonEvent(display, Button1, False, CurrentTime);
    XFlush(display);
    ASSERT_TRUE(pumpUntil(window, [this] { return events.size() >= 2; }));
    EXPECT_EQ(events[0].type, Fw::MousePressInputEvent);
    EXPECT_EQ(events[0].mouseButton, Fw::MouseLeftButton);
    EXPECT_EQ(events[1].type, Fw::MouseReleaseInputEvent);

    events.clear();
    // XTest sends key codes, which depend on the keyboard map of the server, so the code is looked
    // up from the symbol. Zero would mean that no key gives it.
    const KeyCode keyA = XKeysymToKeycode(display, XK_a);
    ASSERT_NE(keyA, 0);
    XTestFakeKeyEvent(display, keyA, True, CurrentTime);
    XFlush(display);
    ASSERT_TRUE(pumpUntil(window, [this] { return events.size() >= 3; }));
    EXPECT_EQ(events[0].type, Fw::KeyDownInputEvent);
    EXPECT_EQ(events[0].keyCode, Fw::KeyA);
    EXPECT_EQ(events[1].type, Fw::KeyPressInputEvent);
    EXPECT_EQ(events[2].type, Fw::KeyTextInputEvent);
    EXPECT_EQ(events[2].keyText, "a");
    EXPECT_TRUE(window.isKeyPressed(Fw::KeyA));

    // Losing the focus releases the held key.
    events.clear();
    // Moves the focus away while the A key is still down. Its release would then go to some other
    // window, so the window has to release its held keys itself or the key would stay pressed and
    // repeat.
    XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
    XFlush(display);
    ASSERT_TRUE(pumpUntil(window, [this] { return !window.hasFocus(); }));
    EXPECT_FALSE(window.isKeyPressed(Fw::KeyA));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].type, Fw::KeyUpInputEvent);
    EXPECT_EQ(events[0].keyCode, Fw::KeyA);
    // The key is down in the server and not only in this window; without this release it would
    // still be down for the next test.
    XTestFakeKeyEvent(display, keyA, False, CurrentTime);
    XFlush(display);
    settle(window);
}

// terminate() gives up the connection, and a poll() without one must do nothing. The same object
// can then open a new window and show it.
TEST_F(X11WindowTest, TerminateAndInitAgain)
{
    showWindow();
    window.terminate();
    EXPECT_EQ(window.getDisplay(), nullptr);
    window.poll();
    window.init();
    EXPECT_NE(window.getDisplay(), nullptr);
    showWindow();
}


// Threads of Mesa's software rasterizer alive in this process.
int rasterizerThreads()
{
    // Linux lists every thread of the process as a directory under /proc/self/task, with the
    // thread's name in its comm file. A thread that ends between listing and reading just fails to
    // open and is not counted.
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name.starts_with("llvmpipe"))
            ++count;
    }
    return count;
}

// The value of a variable in the environment this process was started with;
// the process's own environment may have gained variables since.
std::optional<std::string> startedWith(std::string_view name)
{
    // The kernel shows here the environment from the start of the process, as NAME=value entries
    // separated by zero bytes, hence the unusual line delimiter below.
    std::ifstream file("/proc/self/environ", std::ios::binary);
    std::string entry;
    while (std::getline(file, entry, '\0')) {
        // The length check keeps the index in range, and the '=' check keeps a longer name with
        // the same beginning from matching. A variable set to nothing gives an empty string, an
        // absent one nullopt.
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
    }
    return std::nullopt;
}

// Separate from X11WindowTest because that fixture opens its window in SetUp(), and here the
// threads must be counted before there is one.
class SoftwareRasterizerTest : public DisplayTest
{
};

// The software rasterizer draws on the drawing thread unless the user chose a
// number of threads. The program's choice is in its environment before any
// window, and stays: the environment may not change while threads read it.
// The program's tests start it with and without a choice of the user's.
TEST_F(SoftwareRasterizerTest, DrawsOnTheDrawingThreadUnlessTheUserChoseThreads)
{
    constexpr const char* Name = "LP_NUM_THREADS";
    // The user's value if the process was started with one, otherwise the program's own choice of
    // "0".
    const std::string expected = startedWith(Name).value_or("0");
    // ASSERT, because comparing a null pointer with a std::string below would be undefined.
    ASSERT_NE(std::getenv(Name), nullptr);
    EXPECT_EQ(std::getenv(Name), expected);

    // Only the difference counts, since windows of earlier tests in the same process may have left
    // threads behind. With "4" four new threads are expected, with "0" none.
    const int before = rasterizerThreads();
    X11Window window;
    window.init();
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    // Only that renderer has the setting; elsewhere the environment is still checked.
    if (std::string_view(renderer).find("llvmpipe") != std::string_view::npos)
        EXPECT_EQ(rasterizerThreads() - before, std::atoi(expected.c_str()));
    // Checked again because opening the window must not have changed the environment.
    ASSERT_NE(std::getenv(Name), nullptr);
    EXPECT_EQ(std::getenv(Name), expected);
    window.terminate();
    // This fixture has no TearDown() of its own and the window is local, so what it queued has to
    // run here, before the end of the scope destroys it.
    g_dispatcher.poll();
    g_mainDispatcher.poll();
}

}

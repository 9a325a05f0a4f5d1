// Custom cursors: the mouse's registry and stack over the window's cursors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/platform/x11/X11Window.h"
#include "framework/resources/ResourceManager.h"
#include "framework/ui/Mouse.h"
#include "support/DisplayTest.h"
#include "support/FrameClock.h"
#include "support/TemporaryDirectory.h"

namespace {

// How the display answers the next cursor frames the window makes.
enum class Refusal
{
    Off,
    NoCursor, // the library makes no cursor
    ServerError, // the server answers the frame's requests with an error
};
// Shared by the tests and the cursor function below. A test sets it before the work starts and
// puts it back to Off afterwards, or later cursors would be refused too.
Refusal s_refusal = Refusal::Off;
// Frames made as usual before the refusal.
int s_framesBeforeRefusal = 0;

}

// The window makes each cursor frame with this function, which in this program
// stands in for the library's: it makes the frame with the library's own and
// refuses it in the way s_refusal asks.
extern "C" Cursor XcursorImageLoadCursor(Display* display, const XcursorImage* image)
{
    using Load = Cursor (*)(Display*, const XcursorImage*);
    // RTLD_NEXT skips this program's own definition and finds the library's, which keeps the call
    // below from recursing. The lookup is done once and kept.
    static const auto load = reinterpret_cast<Load>(dlsym(RTLD_NEXT, "XcursorImageLoadCursor"));
    // The count is touched only while a refusal is on. With 1 to spare, the first frame sees 1 and
    // is made; the second sees 0 and is refused, as are those after it until s_refusal is Off
    // again.
    if (s_refusal == Refusal::Off || s_framesBeforeRefusal-- > 0)
        return load(display, image);
    if (s_refusal == Refusal::NoCursor)
        return None;
    // Freeing a cursor that was never made: the server answers with an error.
    XFreeCursor(display, XAllocID(display));
    // The caller still gets a usable-looking cursor. X errors arrive separately from the call, so
    // the return value alone does not reveal this refusal.
    return load(display, image);
}

namespace {

// A single opaque 4 x 4 frame: 16 pixels of 4 bytes, 64 bytes in all. Tests build animations by
// appending the frame of a second call, each with its own delay.
std::vector<WindowImage> solidCursor(uint8_t red, int delay = 0)
{
    WindowImage image{Size(4, 4), 4, {}, delay};
    for (int i = 0; i < 16; ++i)
        image.pixels.insert(image.pixels.end(), {red, 0, 0, 255});
    return {image};
}

// Runs the global mouse against a real X11 window, so a test can compare what the mouse was asked
// to show with the cursor the window holds.
class MouseCursorTest : public DisplayTest
{
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        // A skip in the base class only leaves the base SetUp(), so it has to be checked again
        // here before the window is touched.
        if (IsSkipped())
            return;
        window().init();
        window().show();
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown() after a skipped SetUp() as well, so the cleanup needs its
        // own guard.
        if (!holdXDisplay())
            return;
        // The mouse goes first, while the window that holds its cursors is still up.
        g_mouse.terminate();
        window().terminate();
    }

    // The cast is unchecked and relies on g_window being the X11 window. It gives tests the
    // X11-only getters, such as the raw cursor handle.
    static X11Window& window() { return static_cast<X11Window&>(g_window); }

    // The id of a freshly made cursor under name.
    int add(const std::string& name, std::vector<WindowImage> frames = solidCursor(200))
    {
        g_mouse.addCursor(name, frames, Point(1, 1));
        // Looks the id up by name, so a cursor that could not be registered comes back as -1.
        return g_mouse.getCursorId(name);
    }
};

TEST_F(MouseCursorTest, PopShowsTheNewTopAndFinallyTheDefault)
{
    const int attack = add("attack");
    const int talk = add("talk");
    ASSERT_GE(attack, 0);
    ASSERT_GT(talk, attack);
    EXPECT_EQ(g_mouse.getCursorId("missing"), -1);
    // Pushing an unknown name fails and leaves the stack empty, so the mouse does not count as
    // changed.
    EXPECT_FALSE(g_mouse.pushCursor("missing"));
    EXPECT_FALSE(g_mouse.isCursorChanged());

    ASSERT_TRUE(g_mouse.pushCursor("attack"));
    EXPECT_EQ(window().getCurrentCursorId(), attack);
    ASSERT_TRUE(g_mouse.pushCursor("talk"));
    EXPECT_EQ(window().getCurrentCursorId(), talk);
    EXPECT_TRUE(g_mouse.isCursorChanged());

    // The lower entry goes; the top stays shown.
    g_mouse.popCursor("attack");
    EXPECT_EQ(window().getCurrentCursorId(), talk);
    EXPECT_TRUE(g_mouse.isCursorChanged());

    // A registered name that is not on the stack changes nothing.
    g_mouse.popCursor("attack");
    EXPECT_TRUE(g_mouse.isCursorChanged());
    EXPECT_EQ(window().getCurrentCursorId(), talk);

    // Without a "default" cursor the empty stack shows the system arrow.
    g_mouse.popCursor("talk");
    EXPECT_FALSE(g_mouse.isCursorChanged());
    EXPECT_EQ(window().getCurrentCursorId(), -1);
    // Id -1 and handle 0 together mean that no custom cursor is set on the window.
    EXPECT_EQ(window().getCurrentCursor(), 0u);

    // "default" is registered but never pushed. It is what the window falls back to when the stack
    // runs empty, and isCursorChanged() stays false while it shows.
    const int defaultId = add("default");
    g_mouse.pushCursor("attack");
    g_mouse.popCursor("talk");  // not on the stack
    EXPECT_EQ(window().getCurrentCursorId(), attack);
    g_mouse.popCursor("");  // the top, whatever it is
    EXPECT_FALSE(g_mouse.isCursorChanged());
    EXPECT_EQ(window().getCurrentCursorId(), defaultId);

    // Popping an empty stack does nothing.
    g_mouse.popCursor("");
    EXPECT_EQ(window().getCurrentCursorId(), defaultId);
}

TEST_F(MouseCursorTest, NestedPushesOfOneNameUnwindFromTheTop)
{
    const int attack = add("attack");
    const int talk = add("talk");
    g_mouse.pushCursor("attack");
    g_mouse.pushCursor("talk");
    g_mouse.pushCursor("attack");
    // The stack is attack, talk, attack. Popping by name takes the uppermost match, which uncovers
    // talk; taking the lowest one would have left attack shown.
    g_mouse.popCursor("attack");
    EXPECT_EQ(window().getCurrentCursorId(), talk);
    g_mouse.popCursor("talk");
    EXPECT_EQ(window().getCurrentCursorId(), attack);
    g_mouse.popCursor("");
    EXPECT_FALSE(g_mouse.isCursorChanged());
}

TEST_F(MouseCursorTest, CursorsThatCannotBeMadeAreNotRegistered)
{
    // Each image breaks one rule. This one has the 12 bytes that 2 x 2 x 3 needs, so only its
    // channel count is wrong.
    WindowImage threeChannels{Size(2, 2), 3, std::vector<uint8_t>(12, 0), 0};
    // One byte short of the 2 x 2 x 4 = 16 that the size asks for.
    WindowImage shortPixels{Size(2, 2), 4, std::vector<uint8_t>(15, 0), 0};
    WindowImage empty{Size(0, 0), 4, {}, 0};
    // Its 20000 bytes match 5000 x 1 x 4, so it is refused for its width and not for its data.
    WindowImage huge{Size(5000, 1), 4, std::vector<uint8_t>(20000, 0), 0};
    for (const auto& image : {threeChannels, shortPixels, empty, huge}) {
        EXPECT_EQ(window().createMouseCursorFromImage({image}, Point(0, 0)), -1);
        g_mouse.addCursor("bad", {image}, Point(0, 0));
        EXPECT_EQ(g_mouse.getCursorId("bad"), -1);
    }
    // A cursor without frames is refused as well, not only one with a bad frame.
    EXPECT_EQ(window().createMouseCursorFromImage({}, Point(0, 0)), -1);

    // A hot spot outside the image is kept inside, and the cursor is made.
    const int id = add("far", solidCursor(10));
    ASSERT_GE(id, 0);
    // On a 4 x 4 image this hot spot misses on both axes, past the far edge in x and below zero in
    // y.
    window().setMouseCursor(window().createMouseCursorFromImage(solidCursor(20), Point(100, -5)));
    EXPECT_NE(window().getCurrentCursor(), 0u);
    // Out-of-range ids show nothing.
    const int shown = window().getCurrentCursorId();
    window().setMouseCursor(-1);
    window().setMouseCursor(1000);
    EXPECT_EQ(window().getCurrentCursorId(), shown);
}

// Runs the work on another thread, as the logic thread would, while this one
// does the main thread's work.
void onAnotherThread(const std::function<void()>& work)
{
    // Atomic because the loop below reads it while the other thread may be writing it.
    std::atomic<bool> done{false};
    std::thread other([&] {
        work();
        done = true;
    });
    // Polling must go on while the work runs. If the work waits for something the main thread has
    // to do, joining straight away would block both threads for good.
    while (!done)
        g_mainDispatcher.poll();
    other.join();
    // Picks up events queued after the loop's last poll but before the thread finished.
    g_mainDispatcher.poll();
}

TEST_F(MouseCursorTest, CursorMadeOnAnotherThreadCanBeShownAtOnce)
{
    int id = -1;
    onAnotherThread([&id] {
        id = g_window.createMouseCursorFromImage(solidCursor(50), Point(0, 0));
        // Uses the id right after it is returned, with no wait for the main thread in between; the
        // checks run once onAnotherThread() has joined and polled.
        g_window.setMouseCursor(id);
    });
    ASSERT_GE(id, 0);
    EXPECT_EQ(window().getCurrentCursorId(), id);
    EXPECT_NE(window().getCurrentCursor(), 0u);
}

// A cursor whose frame the display refuses would never show: it is not
// registered, and the failure is logged, whichever thread asked for it.
TEST_F(MouseCursorTest, ACursorTheDisplayRefusesIsNotRegistered)
{
    // Two frames are needed so that the refusal can strike a cursor that is already half made.
    std::vector<WindowImage> frames = solidCursor(10, 100);
    frames.push_back(solidCursor(20, 100).front());
    for (const Refusal refusal : {Refusal::NoCursor, Refusal::ServerError}) {
        for (const bool mainThread : {true, false}) {
            SCOPED_TRACE(::testing::Message() << (refusal == Refusal::NoCursor ? "no cursor" : "server error")
                                              << (mainThread ? ", main thread" : ", another thread"));
            // The log history is shared and keeps growing, so only the entries added after this
            // point are judged.
            const size_t before = g_logger.getHistory().size();
            s_refusal = refusal;
            // The first frame is made and the second refused, so one good frame must not be enough
            // to register the cursor.
            s_framesBeforeRefusal = 1;
            const auto addRefused = [&frames] { g_mouse.addCursor("refused", frames, Point(0, 0)); };
            if (mainThread)
                addRefused();
            else
                onAnotherThread(addRefused);
            // Switched off only after the work is done, on either thread, and before other cursors
            // are made.
            s_refusal = Refusal::Off;

            EXPECT_EQ(g_mouse.getCursorId("refused"), -1);
            EXPECT_FALSE(g_mouse.pushCursor("refused"));
            const auto history = g_logger.getHistory();
            std::vector<std::string> errors;
            for (size_t i = before; i < history.size(); ++i) {
                // Lines that report the X error itself are left out, so both kinds of refusal can
                // be held to the same two messages.
                if (history[i].level == Fw::LogError && !history[i].text.starts_with("X error:"))
                    errors.push_back(history[i].text);
            }
            EXPECT_EQ(errors,
                      (std::vector<std::string>{"Failed to create colored cursor", "Unable to load cursor refused"}));
        }
    }
    // The display still takes the frames it accepts.
    const int id = add("accepted", frames);
    ASSERT_GE(id, 0);
    window().setMouseCursor(id);
    EXPECT_EQ(window().getCurrentCursorId(), id);
}

TEST_F(MouseCursorTest, AnimatedCursorShowsEachFrameForItsDelay)
{
    // The first frame lasts 100 ms and the second 200 ms. Unequal delays show that each frame uses
    // its own.
    std::vector<WindowImage> frames = solidCursor(10, 100);
    frames.push_back(solidCursor(20, 200).front());
    const int id = window().createMouseCursorFromImage(frames, Point(0, 0));
    ASSERT_GE(id, 0);

    advanceFrameClockTo(g_clock.millis() + 1);
    const int64_t start = g_clock.millis();
    window().setMouseCursor(id);
    const unsigned long first = window().getCurrentCursor();
    EXPECT_EQ(window().getCurrentCursorFrame(), 0);

    // Ten milliseconds short of the delay: a poll alone must not move the animation on.
    advanceFrameClockTo(start + 90);
    window().poll();
    EXPECT_EQ(window().getCurrentCursorFrame(), 0);
    advanceFrameClockTo(start + 100);
    window().poll();
    EXPECT_EQ(window().getCurrentCursorFrame(), 1);
    EXPECT_NE(window().getCurrentCursor(), first);

    // The second delay counts from the moment its frame appeared. At 190 ms the frame still shows;
    // at 200 ms the animation wraps to frame 0.
    const int64_t second = g_clock.millis();
    advanceFrameClockTo(second + 190);
    window().poll();
    EXPECT_EQ(window().getCurrentCursorFrame(), 1);
    advanceFrameClockTo(second + 200);
    window().poll();
    EXPECT_EQ(window().getCurrentCursorFrame(), 0);
    // The wrap brings back the same handle, so frames are reused and not made again on each round.
    EXPECT_EQ(window().getCurrentCursor(), first);

    // Once the arrow is back the animation never brings the cursor back.
    window().restoreMouseCursor();
    EXPECT_EQ(window().getCurrentCursor(), 0u);
    // 250 ms is longer than either delay, so an animation still running would have changed the
    // cursor by this poll.
    advanceFrameClockTo(g_clock.millis() + 250);
    window().poll();
    EXPECT_EQ(window().getCurrentCursor(), 0u);

    // Nor after a system cursor.
    window().setMouseCursor(id);
    window().setSystemCursor("text");
    const unsigned long text = window().getCurrentCursor();
    EXPECT_NE(text, 0u);
    // A system cursor has a handle but no id from the window's own list, hence -1.
    EXPECT_EQ(window().getCurrentCursorId(), -1);
    advanceFrameClockTo(g_clock.millis() + 250);
    window().poll();
    EXPECT_EQ(window().getCurrentCursor(), text);
}

TEST_F(MouseCursorTest, IsPressedAsksTheWindow)
{
    EXPECT_FALSE(g_mouse.isPressed(Fw::MouseNoButton));
    // X numbers the left button 1. The press shows without a poll, while the release below is
    // checked after the dispatcher has run.
    window().processButton(true, 1, 0);
    EXPECT_TRUE(g_mouse.isPressed(Fw::MouseLeftButton));
    EXPECT_FALSE(g_mouse.isPressed(Fw::MouseRightButton));
    window().processButton(false, 1, 0);
    g_dispatcher.poll();
    EXPECT_FALSE(g_mouse.isPressed(Fw::MouseLeftButton));
}


// Cursors documents read through the virtual file system, with images decoded
// by a stand-in for the graphics layer's loader.
class CursorsDocumentTest : public MouseCursorTest
{
protected:
    void SetUp() override
    {
        MouseCursorTest::SetUp();
        if (IsSkipped())
            return;
        g_resources.init("test_platform_window");
        ASSERT_TRUE(g_resources.addSearchPath(root.slashed()));
        // The file's ending picks the outcome: no frames, a frame with 3 channels, or a good
        // cursor. The name is recorded first, so failed loads are listed too.
        window().setImageLoader([this](const std::string& file) -> std::vector<WindowImage> {
            loaded.push_back(file);
            if (file.ends_with("missing.png"))
                return {};
            if (file.ends_with("rgb.png"))
                return {WindowImage{Size(1, 1), 3, {1, 2, 3}, 0}};
            return solidCursor(90);
        });
    }

    void TearDown() override
    {
        if (!IsSkipped()) {
            // The loader holds a pointer to this fixture, so it is removed before the fixture goes
            // away.
            window().setImageLoader(nullptr);
            g_resources.removeSearchPath(root.slashed());
            g_resources.terminate();
        }
        // Runs last and also when the test was skipped; the base class has its own guard.
        MouseCursorTest::TearDown();
    }

    TemporaryDirectory root{"zrc-cursors"};
    std::vector<std::string> loaded;
};

// One document with its expected result. Images are listed in the order they are loaded, and
// logged holds one piece of text for each new log line, in order.
struct CursorsCase
{
    const char* what;
    std::string document;
    std::vector<std::string> registered;
    std::vector<std::string> images;
    std::vector<std::string> logged;
    bool defaultShown;
};

TEST_F(CursorsDocumentTest, DocumentsRegisterTheirCursorsAndShowTheDefault)
{
    // An error in the document stops the reading but keeps what came before it: "attack" stays
    // registered when "default" lacks its hot spot. An image that makes no cursor costs only its
    // own entry, with two log lines each, and reading goes on to "talk".
    const CursorsCase cases[] = {
        {"images relative to the document",
         "Cursors\n  attack\n    image: attack.png\n    hot-spot: 3 4\n"
         "  default\n    image: /shared/arrow.png\n    hot-spot: 0 0\n",
         {"attack", "default"}, {"/cursors/attack.png", "/shared/arrow.png"}, {}, true},
        {"a cursor without a hot spot ends the document",
         "Cursors\n  attack\n    image: attack.png\n    hot-spot: 1 1\n  default\n    image: attack.png\n",
         {"attack"}, {"/cursors/attack.png"}, {"Unable to load cursors file: "}, false},
        {"a cursor without an image ends the document",
         "Cursors\n  default\n    hot-spot: 1 1\n", {}, {}, {"Unable to load cursors file: "}, false},
        {"no cursors node", "Pointers\n  attack\n    image: a.png\n    hot-spot: 0 0\n", {}, {},
         {"Unable to load cursors file: "}, false},
        {"images that make no cursor are skipped",
         "Cursors\n  broken\n    image: missing.png\n    hot-spot: 0 0\n"
         "  rgb\n    image: rgb.png\n    hot-spot: 0 0\n  talk\n    image: talk.png\n    hot-spot: 0 0\n",
         {"talk"}, {"/cursors/missing.png", "/cursors/rgb.png", "/cursors/talk.png"},
         {"unable to load cursor image file /cursors/missing.png", "Unable to load cursor broken",
          "The cursor image must have 4 channels", "Unable to load cursor rgb"},
         false},
    };
    // Every name the documents use, so a cursor registered against expectation is noticed as well
    // as one that is absent.
    const std::vector<std::string> names = {"attack", "default", "broken", "rgb", "talk"};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        // The mouse and the window outlive a case. Without both resets, names or a shown default
        // from the previous document would count for this one.
        g_mouse.terminate();
        window().restoreMouseCursor();
        loaded.clear();
        // Each case overwrites the same file. It is loaded below without its ending, which the
        // loader adds.
        root.write("cursors/main.zrml", testCase.document);
        const size_t before = g_logger.getHistory().size();

        g_mouse.loadCursors("/cursors/main");
        g_mainDispatcher.poll();

        for (const std::string& name : names) {
            const bool expected = std::count(testCase.registered.begin(), testCase.registered.end(), name) > 0;
            EXPECT_EQ(g_mouse.getCursorId(name) >= 0, expected) << name;
        }
        EXPECT_EQ(loaded, testCase.images);
        const auto history = g_logger.getHistory();
        std::vector<std::string> logged;
        for (size_t i = before; i < history.size(); ++i)
            logged.push_back(history[i].text);
        // Stops here on a mismatch, because the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(logged.size(), testCase.logged.size()) << ::testing::PrintToString(logged);
        for (size_t i = 0; i < logged.size(); ++i)
            EXPECT_THAT(logged[i], ::testing::HasSubstr(testCase.logged[i]));
        if (testCase.defaultShown)
            EXPECT_EQ(window().getCurrentCursorId(), g_mouse.getCursorId("default"));
        else
            EXPECT_EQ(window().getCurrentCursorId(), -1);
    }
}

TEST_F(CursorsDocumentTest, AMissingDocumentIsReportedWithItsCompletedName)
{
    g_mouse.loadCursors("/cursors/none");
    const auto history = g_logger.getHistory();
    ASSERT_FALSE(history.empty());
    EXPECT_THAT(history.back().text, ::testing::HasSubstr("Unable to load cursors file: unable to open file "
                                                          "'/cursors/none.zrml'"));
    // With no document to read, the image loader is never reached.
    EXPECT_TRUE(loaded.empty());
}

}

// The program on the bundled work directory shows the client module's window
// over its start screen; real pointer and key input reaches it through the X
// server, and what the window shows is read back from the server.
#include "ChildProcess.h"
#include "support/GraphicsTest.h"
#include "support/TemporaryDirectory.h"
#include "support/XDisplayGuard.h"

// Last: Xlib's macros.
#include "support/ClipboardPeer.h"
#include "support/ProgramWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Rgb = ProgramWindow::Rgb;
using Capture = ProgramWindow::Capture;

// The colours of the window's document.
const Rgb WindowBackground{26, 36, 46};
const Rgb FieldBackground{12, 18, 24};
const Rgb FieldBorder{88, 112, 128};
const Rgb FocusBorder{255, 210, 122};
const Rgb ButtonBackground{52, 80, 106};
const Rgb ButtonHovered{70, 108, 142};

// The comparison of frames lives with the GL tests' reference frames.
struct Frames : GraphicsTest
{
    using GraphicsTest::frameMatchesFile;

    static Frame frameOf(const Capture& capture)
    {
        Frame frame{capture.width, capture.height, {}};
        for (const Rgb& c : capture.pixels) {
            frame.pixels.insert(frame.pixels.end(),
                                {static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b), 255});
        }
        return frame;
    }
    static testing::AssertionResult matches(const Capture& capture, const std::string& name)
    {
        const std::filesystem::path reference = std::filesystem::path(ZRC_FRAMES_DIR) / (name + ".png");
        if (const char* update = std::getenv("ZRC_UPDATE_FRAMES"); update && std::string(update) == "1") {
            writeFramePng(frameOf(capture), reference);
            return testing::AssertionSuccess();
        }
        return frameMatchesFile(frameOf(capture), reference, 6);
    }
};

// A band of the window found down one column: its first row and its height.
struct Band
{
    int top = 0;
    int height = 0;
};

// The runs of a colour down column x, each at least minHeight rows high.
std::vector<Band> bandsOf(const Capture& frame, int x, const Rgb& colour, int minHeight)
{
    std::vector<Band> bands;
    int start = -1;
    for (int y = 0; y <= frame.height; ++y) {
        const bool inside = y < frame.height && frame.at(x, y).near(colour, 3);
        if (inside && start < 0)
            start = y;
        if (!inside && start >= 0) {
            if (y - start >= minHeight)
                bands.push_back({start, y - start});
            start = -1;
        }
    }
    return bands;
}

class ClientWindowProgram : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!holdXDisplay())
            GTEST_SKIP() << "needs a display (Xvfb)";
        ASSERT_TRUE(input.connected());
        if (!input.canSendInput())
            GTEST_SKIP() << "the display has no XTest";
        child.drawsFramesInSoftware();
        child.start();
        started = true;
        ASSERT_TRUE(input.find("Talvuren - Meridune", ProgramPatience))
            << child.standardOutput() << child.standardError();
        // Away from the client window: nothing hovered.
        input.move(input.width() - 5, input.height() - 5);

        // The window is up once its background shows and two frames agree.
        std::optional<Capture> previous;
        const bool steady = ProgramWindow::waitFor(
            [&] {
                auto now = input.capture();
                if (!now || !now->at(WindowLeft + 20, input.height() - 20).near(WindowBackground, 3))
                    return false;
                const bool same = previous && *previous == *now;
                previous = std::move(now);
                return same;
            },
            ProgramPatience);
        ASSERT_TRUE(steady) << "the client window never showed";
        first = *previous;

        const std::vector<Band> fields = bandsOf(first, FieldColumn, FieldBackground, 10);
        const std::vector<Band> buttons = bandsOf(first, FieldColumn, ButtonBackground, 10);
        ASSERT_EQ(fields.size(), 2u) << "name and secret fields";
        ASSERT_EQ(buttons.size(), 2u) << "show and count buttons";
        nameField = fields[0];
        secretField = fields[1];
        showButton = buttons[0];
        countButton = buttons[1];
        outputTop = countButton.top + countButton.height + 4;
    }

    void TearDown() override
    {
        if (!started)
            return;
        child.signal(SIGTERM);
        const auto exit = child.wait(ProgramPatience);
        ASSERT_TRUE(exit.has_value()) << "still running after SIGTERM";
        EXPECT_EQ(exit->code, 0) << child.standardOutput() << child.standardError();
    }

    static Point middleOf(const Band& band) { return {WindowLeft + 60, band.top + band.height / 2}; }
    void clickOn(const Band& band)
    {
        const Point at = middleOf(band);
        input.click(at.x, at.y);
    }
    // The field's top border shows the focus colour, or the plain one.
    bool focused(const Band& field) const
    {
        const auto border = input.pixel(FieldColumn, field.top - 1);
        return border && border->near(FocusBorder, 3);
    }
    bool unfocused(const Band& field) const
    {
        const auto border = input.pixel(FieldColumn, field.top - 1);
        return border && border->near(FieldBorder, 3);
    }
    std::optional<Capture> output() const { return input.capture(WindowLeft + 8, outputTop, 118, 40); }
    // Until the program owns the clipboard: it handled the copy.
    bool programOwnsClipboard(const ClipboardPeer& peer) const
    {
        const Atom clipboard = XInternAtom(input.display(), "CLIPBOARD", False);
        return ProgramWindow::waitFor(
            [&] {
                const ::Window owner = XGetSelectionOwner(input.display(), clipboard);
                return owner != 0 && owner != peer.window();
            },
            10s);
    }

    static constexpr int WindowLeft = 8;
    // Right of any text in the fields and the buttons.
    static constexpr int FieldColumn = WindowLeft + 120;

    TemporaryDirectory dir{"zrc-client-window"};
    ChildProcess child{
        ZRC_PROGRAM_PATH, {"--user-dir=" + dir.path().string()}, dir.path().string(), (dir / "child").string()};
    ProgramWindow input;
    Capture first;
    Band nameField, secretField, showButton, countButton;
    int outputTop = 0;
    bool started = false;
};

TEST_F(ClientWindowProgram, ShowsItsWindowOverTheStartScreen)
{
    EXPECT_TRUE(Frames::matches(first, "client-window"));
    EXPECT_TRUE(first.at(5, 5).near({24, 40, 56}, 3)) << "the start screen around the window";
    EXPECT_TRUE(first.at(WindowLeft, 100).near(FieldBorder, 3)) << "the window's border";
    EXPECT_TRUE(unfocused(nameField) && unfocused(secretField)) << "no field focused at first";
    // The title's glyphs, light on the window's background, centred above the texts.
    bool title = false;
    for (int y = WindowLeft + 8; y < WindowLeft + 26 && !title; ++y)
        for (int x = 50; x < 100 && !title; ++x)
            title = first.at(x, y).r > 160 && first.at(x, y).g > 120;
    EXPECT_TRUE(title);
}

TEST_F(ClientWindowProgram, AButtonHoversUnderThePointerAndAClickChangesTheLabel)
{
    // The pointer over the button hovers it: its style's hover colour shows.
    const Point over = middleOf(countButton);
    input.move(over.x, over.y);
    EXPECT_TRUE(ProgramWindow::waitFor(
        [&] {
            const auto pixel = input.pixel(FieldColumn, over.y);
            return pixel && pixel->near(ButtonHovered, 3);
        },
        10s));

    const Capture before = *output();
    clickOn(countButton);
    ASSERT_TRUE(input.waitForChange(before, WindowLeft + 8, outputTop, 10s)) << "the label never changed";
    ASSERT_TRUE(ProgramWindow::waitFor([&] { return Frames::matches(*output(), "client-window-clicked-once"); }, 5s));
    const Capture once = *output();
    clickOn(countButton);
    EXPECT_TRUE(input.waitForChange(once, WindowLeft + 8, outputTop, 10s)) << "a second click counts again";
    EXPECT_TRUE(unfocused(nameField) && unfocused(secretField)) << "a button takes no focus";
}

TEST_F(ClientWindowProgram, FieldsTakeTypingTabMovesBetweenThemAndShowCopiesTheName)
{
    clickOn(nameField);
    ASSERT_TRUE(ProgramWindow::waitFor([&] { return focused(nameField); }, 10s)) << "a click focuses the field";
    const Capture emptyName = *input.capture(WindowLeft + 8, nameField.top, 100, nameField.height);
    input.type("abc");
    ASSERT_TRUE(input.waitForChange(emptyName, WindowLeft + 8, nameField.top, 10s));

    // Tab goes to the secret field and Shift+Tab back, round the two fields.
    input.tap(XK_Tab);
    ASSERT_TRUE(ProgramWindow::waitFor([&] { return focused(secretField) && unfocused(nameField); }, 10s));
    const Capture emptySecret = *input.capture(WindowLeft + 8, secretField.top, 100, secretField.height);
    input.type("xy");
    EXPECT_TRUE(input.waitForChange(emptySecret, WindowLeft + 8, secretField.top, 10s));
    input.tap(XK_Tab);
    ASSERT_TRUE(ProgramWindow::waitFor([&] { return focused(nameField); }, 10s)) << "Tab rotates";
    input.chord({XK_Shift_L}, XK_Tab);
    ASSERT_TRUE(ProgramWindow::waitFor([&] { return focused(secretField); }, 10s));
    input.chord({XK_Shift_L}, XK_Tab);
    ASSERT_TRUE(ProgramWindow::waitFor([&] { return focused(nameField); }, 10s));

    const Capture before = *output();
    clickOn(showButton);
    ASSERT_TRUE(input.waitForChange(before, WindowLeft + 8, outputTop, 10s));
    EXPECT_TRUE(ProgramWindow::waitFor([&] { return Frames::matches(*output(), "client-window-shown"); }, 5s))
        << "the label shows the name typed";
}

TEST_F(ClientWindowProgram, CopyAndPasteGoThroughTheRealClipboard)
{
    ClipboardPeer peer;
    clickOn(nameField);
    ASSERT_TRUE(ProgramWindow::waitFor([&] { return focused(nameField); }, 10s));
    input.type("abc");
    input.chord({XK_Control_L}, XK_a);
    input.chord({XK_Control_L}, XK_c);
    ASSERT_TRUE(programOwnsClipboard(peer)) << "the copy never claimed the clipboard";
    EXPECT_EQ(peer.request("UTF8_STRING"), "abc");

    // The peer's text pasted over the selected one, then copied back.
    peer.serve("pasted");
    input.chord({XK_Control_L}, XK_a);
    input.chord({XK_Control_L}, XK_v);
    input.chord({XK_Control_L}, XK_a);
    input.chord({XK_Control_L}, XK_c);
    ASSERT_TRUE(programOwnsClipboard(peer));
    peer.stopServing();
    EXPECT_EQ(peer.request("UTF8_STRING"), "pasted");

    // The masked field copies nothing: the peer keeps the clipboard.
    peer.serve("kept");
    input.tap(XK_Tab);
    ASSERT_TRUE(ProgramWindow::waitFor([&] { return focused(secretField); }, 10s));
    input.type("xy");
    input.chord({XK_Control_L}, XK_a);
    input.chord({XK_Control_L}, XK_c);
    // Keys are handled in order: once Tab is, the copy was.
    input.tap(XK_Tab);
    ASSERT_TRUE(ProgramWindow::waitFor([&] { return focused(nameField); }, 10s));
    const Atom clipboard = XInternAtom(input.display(), "CLIPBOARD", False);
    EXPECT_EQ(XGetSelectionOwner(input.display(), clipboard), peer.window());
    peer.stopServing();
}

}

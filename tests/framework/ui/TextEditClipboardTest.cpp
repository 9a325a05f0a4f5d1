// A text edit on the program's real window: copy, cut and paste through its
// clipboard (a masked field never writes it) and the text cursor on hover.
#include "TextEditFixture.h"

#include "framework/core/EventDispatcher.h"
#include "framework/ui/Mouse.h"
#include "support/XDisplayGuard.h"
// Last: it brings Xlib's macros.
#include "support/ClipboardPeer.h"

namespace {

// Drives copy, cut and paste by key press and by direct call, then compares the field's text with
// what the window's clipboard holds. Each test needs an X display and a window opened in SetUp;
// without a display it is skipped. Clipboard work passes through the main dispatcher, so the tests
// poll it before they look at the clipboard from outside the field. The last test puts a second X
// client on the other end, to see the text as another program does.
class TextEditClipboardTest : public TextEditTest
{
protected:
    void SetUp() override
    {
        TextEditTest::SetUp();
        if (!holdXDisplay())
            GTEST_SKIP() << "no X display";
        g_mainDispatcher.init({.inlineThreadId = &g_mainThreadId});
        window().init();
        m_windowOpen = true;
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp. The flag keeps it from closing a window that
        // was never opened.
        if (m_windowOpen) {
            g_mainDispatcher.poll();
            window().terminate();
        }
        TextEditTest::TearDown();
    }

    // The clipboard as another field's Ctrl+V would read it.
    static std::string clipboard()
    {
        // Whatever is still queued on the dispatcher runs first, so the text read is the one left
        // by the latest key press.
        g_mainDispatcher.poll();
        return g_window.getClipboardText();
    }

private:
    bool m_windowOpen = false;
};

}

TEST_F(TextEditClipboardTest, CtrlCopiesCutsAndPastesThroughTheClipboard)
{
    const auto source = edit("hello world");
    // A selection runs from its first position up to, but not including, its end: 6 to 11 is
    // "world".
    source->setSelection(6, 11);
    EXPECT_TRUE(ctrl(*source, Fw::KeyC));
    EXPECT_EQ(clipboard(), "world");
    EXPECT_EQ(source->getText(), "hello world");

    source->setSelection(0, 5);
    EXPECT_TRUE(ctrl(*source, Fw::KeyX));
    EXPECT_EQ(clipboard(), "hello");
    EXPECT_EQ(source->getText(), " world");

    const auto target = edit("say ");
    EXPECT_TRUE(ctrl(*target, Fw::KeyV));
    EXPECT_EQ(target->getText(), "say hello");
    // Only "say" is replaced. The blank at position 3 stays and parts the two words.
    target->setSelection(0, 3);
    EXPECT_TRUE(ctrl(*target, Fw::KeyV));
    EXPECT_EQ(target->getText(), "hello hello") << "a paste replaces the selection";
}

TEST_F(TextEditClipboardTest, AMaskedFieldNeverWritesTheClipboard)
{
    g_window.setClipboardText("before");
    const auto secret = edit("hunter2");
    secret->setTextHidden(true);
    secret->selectAll();
    // The key press reports false and leaves clipboard and text alone, while copy() and cut()
    // called directly still hand the text back.
    EXPECT_FALSE(ctrl(*secret, Fw::KeyC));
    EXPECT_FALSE(ctrl(*secret, Fw::KeyX));
    EXPECT_EQ(secret->getText(), "hunter2");
    EXPECT_EQ(secret->copy(), "hunter2") << "scripts still get the selection";
    EXPECT_EQ(clipboard(), "before");
    secret->setSelection(0, 6);
    EXPECT_EQ(secret->cut(), "hunter");
    EXPECT_EQ(secret->getText(), "2");
    EXPECT_EQ(clipboard(), "before");
    // The cut left the cursor in front of the "2", so the paste lands before it. The pasted word
    // is the one set at the start, which the masked field did not overwrite.
    EXPECT_TRUE(ctrl(*secret, Fw::KeyV)) << "pasting into it is allowed";
    EXPECT_EQ(secret->getText(), "before2");
}

TEST_F(TextEditClipboardTest, CopyWithoutASelectionLeavesTheClipboardAlone)
{
    g_window.setClipboardText("kept");
    const auto field = edit("abc");
    EXPECT_EQ(field->copy(), "");
    // With no selection cut() returns an empty string but still removes the character before the
    // cursor, here the "c" at the end.
    EXPECT_EQ(field->cut(), "");
    EXPECT_EQ(field->getText(), "ab");
    EXPECT_EQ(clipboard(), "kept");
}

TEST_F(TextEditClipboardTest, HoveringShowsTheTextCursorUntilThePointerLeaves)
{
    // 2 x 2 pixels of 4 bytes make the 16 bytes of the frame. The cursor must be registered under
    // "text" before the hover, since the field asks for it by that name.
    WindowImage frame{Size(2, 2), 4, std::vector<uint8_t>(16, 255), 0};
    g_mouse.addCursor("text", {frame}, Point(0, 0));
    const auto field = edit("abc");
    listen(field, "onHoverChange");
    field->onHoverChange(true);
    EXPECT_TRUE(g_mouse.isCursorChanged());
    EXPECT_EQ(window().getCurrentCursorId(), g_mouse.getCursorId("text"));
    field->onHoverChange(false);
    EXPECT_FALSE(g_mouse.isCursorChanged());
    EXPECT_TRUE(events().empty()) << "a text edit raises no hover event";

    field->setChangeCursorImage(false);
    field->onHoverChange(true);
    EXPECT_FALSE(g_mouse.isCursorChanged());
    g_mouse.terminate();
}

TEST_F(TextEditClipboardTest, AnotherProgramPastesTheCopyAndOwnsThePastedText)
{
    const auto field = edit("caf\xe9 au lait");
    field->setSelection(0, 4);
    EXPECT_TRUE(ctrl(*field, Fw::KeyC));
    g_mainDispatcher.poll();
    ClipboardPeer peer;
    EXPECT_EQ(peer.request(window(), "UTF8_STRING"), "caf\xc3\xa9") << "served as UTF-8";

    // The peer now offers its own text. The window gets to work through its X events before the
    // paste, so that it asks the peer and does not use its earlier copy.
    peer.serve("na\xc3\xafve ");
    x11_pump::settle(window());
    // Without this the paste would replace the selected word and not go in front of it.
    field->clearSelection();
    field->setCursorPos(0);
    EXPECT_TRUE(ctrl(*field, Fw::KeyV));
    EXPECT_EQ(field->getText(), "na\xefve caf\xe9 au lait") << "read back as the window's Latin-1";
}

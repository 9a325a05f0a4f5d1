/*
 * Turns typed text, keys, pointer input and focus changes into calls to the widget's cursor,
 * selection and editing methods. A key goes to UIWidget first and then, by its exact modifiers, to
 * one of three handlers; returning false reports it as not handled. Home and End follow displayed
 * lines, so their targets pass through the index maps before they become text positions. Shift
 * selection and dragging share the anchor m_selectionReference, which has to be set before a
 * selection is extended from it.
 */
#include "framework/ui/UITextEdit.h"

#include "framework/platform/PlatformWindow.h"
#include "framework/ui/Mouse.h"

#include <algorithm>
#include <cctype>

namespace {

// Matched as a whole value in onKeyPress: both bits must be set and no other, so adding Shift to a
// Ctrl shortcut reaches none of the handlers.
constexpr int CtrlWord = Fw::KeyboardCtrlModifier | Fw::KeyboardCtrlDownModifier;

// The byte classes of word selection.
bool isSpaceByte(uint8_t c)
{
    return std::isspace(c) != 0;
}

// Bytes from 128 up count as word bytes, so a non-ASCII letter does not split a word. They are
// tested first, which leaves isalnum only the ASCII range.
bool isWordByte(uint8_t c)
{
    return c >= 128 || c == '_' || (c < 128 && std::isalnum(c) != 0);
}

// The pointer handlers receive no modifiers, so the window is asked for the current ones.
bool shiftHeld()
{
    return (g_window.getKeyboardModifiers() & Fw::KeyboardShiftModifier) != 0;
}

}

bool UITextEdit::onKeyText(const std::string& keyText)
{
    // A lone DEL character is not text to insert; the Delete key is handled in onKeyPress. For an
    // editable field the result is true even if appendText refuses the input.
    if ((keyText.size() == 1 && keyText[0] == '\x7f') || !isEditable())
        return false;
    appendText(keyText);
    return true;
}

bool UITextEdit::onKeyPress(Fw::Key keyCode, int keyboardModifiers, int autoRepeatTicks)
{
    if (UIWidget::onKeyPress(keyCode, keyboardModifiers, autoRepeatTicks))
        return true;
    switch (keyboardModifiers) {
        case Fw::KeyboardNoModifier:
            return handleKeyWithoutModifier(keyCode);
        case CtrlWord:
            return handleKeyWithCtrl(keyCode);
        case Fw::KeyboardShiftModifier:
            return handleKeyWithShift(keyCode);
        default:
            return false;
    }
}

bool UITextEdit::handleKeyWithoutModifier(Fw::Key keyCode)
{
    // With shift navigation on, plain arrows and Tab are reported as unhandled and change nothing
    // here. Home, End and the deleting keys do not depend on it.
    const bool navigating = !isShiftNavigation();
    switch (keyCode) {
        case Fw::KeyDelete:
        case Fw::KeyBackspace:
            // An empty field does not consume the key. With text present it is consumed even where
            // there is nothing to delete on that side of the cursor.
            if (!isEditable() || (!hasSelection() && textPart().text.empty()))
                return false;
            del(keyCode == Fw::KeyDelete);
            return true;
        case Fw::KeyRight:
        case Fw::KeyLeft:
            if (!navigating)
                return false;
            clearSelection();
            moveCursorHorizontally(keyCode == Fw::KeyRight);
            return true;
        case Fw::KeyHome:
        case Fw::KeyEnd:
            clearSelection();
            // In an empty field the key only clears the selection, yet it still counts as handled.
            if (!m_displayedText.empty())
                setCursorPos(keyCode == Fw::KeyHome ? cursorLineStart() : cursorLineEnd(), true);
            return true;
        case Fw::KeyTab:
            if (!navigating)
                return false;
            clearSelection();
            if (const UIWidgetPtr parent = getParent())
                parent->focusNextChild(Fw::KeyboardFocusReason, true);
            return true;
        case Fw::KeyEnter:
            // A single-line field returns false for Enter, leaving the key available to other
            // handlers.
            if (!isMultiline() || !isEditable())
                return false;
            appendCharacter('\n');
            return true;
        case Fw::KeyUp:
        case Fw::KeyDown:
            if (!navigating || !isMultiline())
                return false;
            clearSelection();
            moveCursorVertically(keyCode == Fw::KeyUp);
            return true;
        default:
            return false;
    }
}

bool UITextEdit::handleKeyWithCtrl(Fw::Key keyCode)
{
    switch (keyCode) {
        case Fw::KeyV:
            if (!isEditable())
                return false;
            paste(g_window.getClipboardText());
            return true;
        case Fw::KeyX:
            // A masked field keeps its text off the clipboard.
            if (!isEditable() || !isSelectable() || !hasSelection() || isTextHidden())
                return false;
            cut();
            return true;
        case Fw::KeyC:
            // The same masking rule as for cutting, and the shortcut is then reported as unhandled
            // instead of being swallowed.
            if (!isSelectable() || !hasSelection() || isTextHidden())
                return false;
            copy();
            return true;
        case Fw::KeyA:
            if (!isSelectable() || textPart().text.empty())
                return false;
            selectAll();
            return true;
        case Fw::KeyBackspace:
            if (!isEditable())
                return false;
            if (hasSelection()) {
                // Deleted, yet left to the parents as well.
                deleteSelection();
                return false;
            }
            if (textPart().text.empty())
                return false;
            deleteWordBeforeCursor();
            return true;
        default:
            return false;
    }
}

bool UITextEdit::handleKeyWithShift(Fw::Key keyCode)
{
    switch (keyCode) {
        case Fw::KeyTab:
            if (isShiftNavigation())
                return false;
            if (const UIWidgetPtr parent = getParent())
                parent->focusPreviousChild(Fw::KeyboardFocusReason, true);
            return true;
        case Fw::KeyRight:
        case Fw::KeyLeft: {
            // Remembered before the move, since it becomes the anchor when nothing is selected
            // yet: Shift+Right from 3 to 4 anchors at 3.
            const int32_t from = m_cursorPos;
            moveCursorHorizontally(keyCode == Fw::KeyRight);
            // With shift navigation on, Shift with an arrow takes over the plain arrow's role: it
            // moves the cursor and drops the selection.
            if (isShiftNavigation())
                clearSelection();
            else
                extendSelectionFrom(from);
            return true;
        }
        case Fw::KeyUp:
        case Fw::KeyDown: {
            if (!isMultiline())
                return false;
            const int32_t from = m_cursorPos;
            moveCursorVertically(keyCode == Fw::KeyUp);
            extendSelectionFrom(from);
            return true;
        }
        case Fw::KeyHome:
        case Fw::KeyEnd: {
            if (m_displayedText.empty())
                return true;
            // Worked out from the old cursor position, before the selection and the cursor change
            // below.
            const int32_t target = keyCode == Fw::KeyHome ? cursorLineStart() : cursorLineEnd();
            if (isShiftNavigation()) {
                clearSelection();
            } else {
                // The anchor is set only when a selection starts. While one exists the anchor
                // stays, so Shift+Home followed by Shift+End measures from the same position.
                if (!hasSelection())
                    m_selectionReference = m_cursorPos;
                setSelection(m_selectionReference, target);
            }
            setCursorPos(target, true);
            return true;
        }
        default:
            return false;
    }
}

void UITextEdit::cursorLine(int32_t& lineStart, int32_t& lineEnd) const
{
    const auto n = static_cast<int32_t>(m_displayedText.size());
    const int32_t d = toDisplayed(m_cursorPos, n);
    const size_t before = d > 0 ? m_displayedText.rfind('\n', static_cast<size_t>(d - 1)) : std::string::npos;
    lineStart = before == std::string::npos ? 0 : static_cast<int32_t>(before) + 1;
    const size_t after = m_displayedText.find('\n', static_cast<size_t>(d));
    lineEnd = after == std::string::npos ? n : static_cast<int32_t>(after);
}

int32_t UITextEdit::cursorLineStart() const
{
    int32_t lineStart = 0;
    int32_t lineEnd = 0;
    cursorLine(lineStart, lineEnd);
    return toText(lineStart);
}

// Walks the text positions of the line and keeps the last one whose displayed index is not past
// the line's end. This relies on displayed indices not decreasing as text positions grow.
int32_t UITextEdit::cursorLineEnd() const
{
    int32_t lineStart = 0;
    int32_t lineEnd = 0;
    cursorLine(lineStart, lineEnd);
    // Without a map the displayed index is taken as the text position itself, clamped to the text.
    if (m_textToDisplayed.empty())
        return std::clamp(lineEnd, 0, textLength());
    const int32_t startText = toText(lineStart);
    const int32_t endText = toText(lineEnd);
    int32_t end = startText;
    for (int32_t p = startText; p <= endText && p < static_cast<int32_t>(m_textToDisplayed.size()); ++p) {
        if (m_textToDisplayed[static_cast<size_t>(p)] > lineEnd)
            break;
        end = p;
    }
    return end;
}

bool UITextEdit::onMousePress(const Point& mousePos, Fw::MouseButton button)
{
    if (UIWidget::onMousePress(mousePos, button))
        return true;
    if (button != Fw::MouseLeftButton)
        return false;
    const int32_t pos = getTextPos(mousePos);
    if (pos < 0)
        return true;
    if (!isSelectable()) {
        setCursorPos(pos, false);
        return true;
    }
    if (shiftHeld()) {
        // The old cursor position is the anchor, so it must be saved before setCursorPos
        // overwrites it. With the cursor at 2, Shift and a press at 6 call setSelection(2, 6).
        if (!hasSelection())
            m_selectionReference = m_cursorPos;
        setCursorPos(pos, false);
        setSelection(m_selectionReference, pos);
    } else {
        setCursorPos(pos, false);
        // A plain press drops the old selection by making it empty, and leaves the anchor here for
        // a drag or a later Shift press.
        m_selectionReference = pos;
        setSelection(pos, pos);
    }
    return true;
}

bool UITextEdit::onMouseMove(const Point& mousePos, const Point& mouseMoved)
{
    if (UIWidget::onMouseMove(mousePos, mouseMoved))
        return true;
    if (!isSelectable() || !isPressed())
        return false;
    const int32_t pos = getTextPos(mousePos);
    if (pos >= 0) {
        // Each move selects anew from the anchor, so a drag can cross it: after a press at 3,
        // moving to 8 passes 3 and 8, and moving back to 1 passes 3 and 1.
        setSelection(m_selectionReference, pos);
        setCursorPos(pos, false);
    }
    return true;
}

// Selects the run of bytes of one class around the clicked position: spaces, word bytes or
// everything else. In "ab, cd" a double click at 1 selects 0 to 2, and one at 2 selects just the
// comma.
bool UITextEdit::onDoubleClick(const Point& mousePos)
{
    if (UIWidget::onDoubleClick(mousePos))
        return true;
    if (!isSelectable() || textPart().text.empty())
        return false;
    int32_t pos = getTextPos(mousePos);
    if (pos < 0)
        return false;
    // A click behind the text counts as one on its last byte. The check for empty text above keeps
    // this from becoming -1.
    if (pos >= textLength())
        pos = textLength() - 1;

    // Words of the real text, also when it is shown masked.
    const auto byteAt = [this](int32_t i) { return static_cast<uint8_t>(textPart().text[static_cast<size_t>(i)]); };
    const auto isOther = [](uint8_t c) { return !isWordByte(c) && !isSpaceByte(c); };
    bool (*inRun)(uint8_t) = isOther;
    if (isSpaceByte(byteAt(pos)))
        inRun = isSpaceByte;
    else if (isWordByte(byteAt(pos)))
        inRun = isWordByte;
    // The range is half-open, start included and end excluded, and already holds the clicked byte,
    // so it is never empty.
    int32_t start = pos;
    int32_t end = pos + 1;
    while (start > 0 && inRun(byteAt(start - 1)))
        --start;
    while (end < textLength() && inRun(byteAt(end)))
        ++end;

    if (!shiftHeld()) {
        setSelection(start, end);
        setCursorPos(end, false);
        // The anchor moves from the clicked position to the start of the word, so extending
        // afterwards keeps the word's beginning selected.
        m_selectionReference = start;
    } else {
        const int32_t anchor = hasSelection() ? m_selectionReference : m_cursorPos;
        // Takes the far edge of the word as seen from the anchor, so the whole word is included.
        // With the anchor at 10, a word from 2 to 5 gives target 2, and one from 12 to 15 gives
        // 15.
        const int32_t target = pos < anchor ? start : end;
        setSelection(anchor, target);
        setCursorPos(target, false);
    }
    return true;
}

void UITextEdit::onFocusChange(bool focused, Fw::FocusReason reason)
{
    if (focused) {
        // Keyboard focus brings no pointer position, so the cursor goes to the end of the text.
        // For other reasons it stays where it is and only its blinking is restarted.
        if (reason == Fw::KeyboardFocusReason)
            setCursorPos(textLength(), true);
        else
            blinkCursor();
        textLayout(true, false);
        if (isEditable() && reason == Fw::MouseFocusReason) {
            // A click into the field focuses the whole chain of ancestors towards it.
            UIWidgetPtr child = asWidgetPtr();
            UIWidgetPtr parent = getParent();
            while (parent) {
                parent->focusChild(child, Fw::MouseFocusReason);
                child = parent;
                parent = parent->getParent();
            }
        }
    } else if (isSelectable()) {
        // A selectable field loses its selection along with the focus; the cursor position is not
        // reset here.
        clearSelection();
    }
    UIWidget::onFocusChange(focused, reason);
}

void UITextEdit::onHoverChange(bool hovered)
{
    if (!isChangingCursorImage())
        return;
    // Decides between two mechanisms: the system cursor is set and restored through the window,
    // while a drawn one is pushed and popped by name through the mouse.
    const bool native = g_mouse.isUsingNativeCursor();
    if (hovered && (native || !g_mouse.isCursorChanged())) {
        if (native)
            g_window.setSystemCursor("text");
        else
            g_mouse.pushCursor("text");
    } else {
        if (native)
            g_window.restoreMouseCursor();
        else
            g_mouse.popCursor("text");
    }
}

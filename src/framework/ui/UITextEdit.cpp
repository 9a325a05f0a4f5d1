/*
 * Handles the editing side of a text widget: style keys, cursor, selection, and the inserting,
 * deleting and copying of text. The cursor and both selection ends are byte offsets into UTF-8
 * text, and characterStart brings an offset into range and back to the first byte of its
 * character. An edit builds a whole new string, moves the cursor to where it belongs in that
 * string and then calls setText. Inserting replaces selected text, which del removes first.
 */
#include "framework/ui/UITextEdit.h"

#include "framework/core/Clock.h"
#include "framework/core/stdext/StringUtils.h"
#include "framework/graphics/FontManager.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/ui/UITranslator.h"

#include <algorithm>
#include <utility>

UITextEdit::UITextEdit()
{
    textPart().align = Fw::AlignTopLeft;
    textPart().fontScale = 1.0f;
    // Used until a style or caller names another font for the placeholder.
    m_placeholderFont = g_fonts.getDefaultFont();
    blinkCursor();
}

UITextEdit::~UITextEdit() = default;

void UITextEdit::onStyleApply(const std::string& styleName, const ZRMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    // A text edit lays its glyphs out at their font size, whatever the style says.
    textPart().fontScale = 1.0f;
    // Keys take effect in the order written, so a selection given ahead of the text is fitted to
    // the old text.
    for (const ZRMLNodePtr& node : styleNode->children()) {
        textPart().fontScale = 1.0f;
        if (node->isNull())
            continue;
        const std::string tag = node->tag();
        if (tag == "text") {
            setText(node->value());
            // The cursor goes behind the new text, so typing continues it.
            setCursorPos(textLength(), true);
        } else if (tag == "text-hidden")
            setTextHidden(node->valueAs<bool>());
        else if (tag == "shift-navigation")
            setShiftNavigation(node->valueAs<bool>());
        else if (tag == "multiline")
            setMultiline(node->valueAs<bool>());
        else if (tag == "max-length")
            setMaxLength(static_cast<uint32_t>(node->valueAs<int>()));
        else if (tag == "editable")
            setEditable(node->valueAs<bool>());
        else if (tag == "selectable")
            setSelectable(node->valueAs<bool>());
        else if (tag == "selection-color")
            setSelectionColor(node->valueAs<Color>());
        else if (tag == "selection-background-color")
            setSelectionBackgroundColor(node->valueAs<Color>());
        else if (tag == "selection") {
            // The point carries the range: x is the start and y the end.
            const Point selection = node->valueAs<Point>();
            setSelection(selection.x, selection.y);
        } else if (tag == "cursor-visible")
            setCursorVisible(node->valueAs<bool>());
        else if (tag == "change-cursor-image")
            setChangeCursorImage(node->valueAs<bool>());
        else if (tag == "auto-scroll")
            setAutoScroll(node->valueAs<bool>());
        else if (tag == "placeholder")
            setPlaceholder(node->value());
        else if (tag == "placeholder-color")
            setPlaceholderColor(node->valueAs<Color>());
        else if (tag == "placeholder-align")
            setPlaceholderAlign(translateAlignment(node->value()));
        else if (tag == "placeholder-font")
            setPlaceholderFont(node->value());
    }

    // A multi-line edit always starts its text at the top.
    if (isMultiline() && (textPart().align & (Fw::AlignVerticalCenter | Fw::AlignBottom)) != 0)
        textPart().align = static_cast<Fw::AlignmentFlag>(
            (textPart().align & ~(Fw::AlignVerticalCenter | Fw::AlignBottom)) | Fw::AlignTop);
    // The range is held across updateText and put back afterwards, so the layout cannot change
    // what the style or user selected.
    const int32_t start = m_selectionStart;
    const int32_t end = m_selectionEnd;
    updateText();
    m_selectionStart = start;
    m_selectionEnd = end;
    // The restored range and the cursor may lie beyond a text that the style has shortened, so
    // they are fitted last.
    keepPositionsInText();
}

void UITextEdit::onTextChange(const std::string& text, const std::string& oldText)
{
    UIWidget::onTextChange(text, oldText);
}

void UITextEdit::onTextAreaUpdate(const Point& virtualOffset, const Size& virtualSize, const Size& totalSize)
{
    callLuaField("onTextAreaUpdate", virtualOffset, virtualSize, totalSize);
}

void UITextEdit::setTextHidden(bool hidden)
{
    // An unchanged value returns early and spares the new layout.
    if (hidden == isTextHidden())
        return;
    setEditFlag(TextHidden, hidden);
    updateText();
}

void UITextEdit::setPlaceholderFont(const std::string& name)
{
    m_placeholderFont = g_fonts.getFont(name);
}

void UITextEdit::blinkCursor()
{
    m_cursorTicks = g_clock.millis();
    repaint();
}

// Clamps the offset to the text, then steps back to the start of the character it falls in. In
// "aé", which takes three bytes, offset 2 lies inside the second character and becomes 1; offset 9
// becomes 3, the end.
int32_t UITextEdit::characterStart(int32_t pos) const
{
    const auto inText = static_cast<size_t>(std::clamp(pos, 0, textLength()));
    return static_cast<int32_t>(stdext::utf8CharStart(textPart().text, inText));
}

void UITextEdit::keepPositionsInText()
{
    m_cursorPos = characterStart(m_cursorPos);
    m_selectionStart = characterStart(m_selectionStart);
    m_selectionEnd = characterStart(m_selectionEnd);
}

void UITextEdit::placeCursor(int32_t pos, bool scroll, bool keepPreferredX)
{
    // Any negative position means the end of the text.
    if (pos < 0)
        pos = textLength();
    if (pos == m_cursorPos)
        return;
    m_cursorPos = characterStart(pos);
    // A caller moving between lines can keep the remembered x; otherwise -1 clears it.
    if (!keepPreferredX)
        m_cursorPreferredX = -1;
    textLayout(scroll, false);
}

void UITextEdit::setSelection(int32_t start, int32_t end)
{
    // An unchanged range does not mark the selection dirty or repaint.
    if (start == m_selectionStart && end == m_selectionEnd)
        return;
    if (end < start)
        std::swap(start, end);
    if (end == -1)
        end = textLength();
    // With both ends on character starts, getSelection and deleteSelection cannot cut a character
    // in two.
    m_selectionStart = characterStart(start);
    m_selectionEnd = characterStart(end);
    markSelectionDirty();
    repaint();
}

std::string UITextEdit::getSelection() const
{
    if (!hasSelection())
        return {};
    return textPart().text.substr(static_cast<size_t>(m_selectionStart),
                                  static_cast<size_t>(m_selectionEnd - m_selectionStart));
}

// Must be called after the cursor has moved. The first call fixes the reference point and later
// ones keep it, so the selection can turn around: from 5 to 8, moving the cursor to 3 gives 3 to
// 5, as setSelection swaps the ends.
void UITextEdit::extendSelectionFrom(int32_t from)
{
    if (!hasSelection())
        m_selectionReference = from;
    setSelection(m_selectionReference, m_cursorPos);
}

void UITextEdit::moveCursorHorizontally(bool right)
{
    // Over one whole character; past either end to the other.
    const std::string& text = textPart().text;
    if (right)
        m_cursorPos = m_cursorPos >= textLength()
            ? 0
            : m_cursorPos + static_cast<int32_t>(stdext::utf8CharLength(text, static_cast<size_t>(m_cursorPos)));
    else
        m_cursorPos = m_cursorPos <= 0 ? textLength() : characterStart(m_cursorPos - 1);
    // A sideways move clears the remembered x, as placeCursor does.
    m_cursorPreferredX = -1;
    blinkCursor();
    textLayout(true, false);
}

void UITextEdit::appendText(const std::string& text)
{
    std::string insertion = text;
    // Removed before the length test, so the selected text does not count against the limit.
    if (hasSelection())
        del(false);
    // A negative cursor would turn into a huge offset in the casts below.
    if (m_cursorPos < 0)
        return;
    // Line breaks become spaces before carriage returns are dropped, so "a\r\nb" turns into "a b"
    // in a single-line edit.
    if (!isMultiline())
        stdext::replaceAll(insertion, "\n", " ");
    stdext::replaceAll(insertion, "\r", "");
    stdext::replaceAll(insertion, "\t", "    ");
    if (insertion.empty())
        return;
    // The limit counts bytes, and 0 means none. Text that does not fit is refused whole: with a
    // limit of 10 and 8 bytes present, 3 more add nothing.
    if (m_maxLength > 0 && textPart().text.size() + insertion.size() > m_maxLength)
        return;
    // One character outside the permitted set refuses the whole insertion.
    if (!m_validCharacters.empty() && insertion.find_first_not_of(m_validCharacters) != std::string::npos)
        return;

    std::string newText;
    newText.reserve(textPart().text.size() + insertion.size());
    newText.append(textPart().text, 0, static_cast<size_t>(m_cursorPos));
    newText.append(insertion);
    newText.append(textPart().text, static_cast<size_t>(m_cursorPos));
    // Advanced first, so that the layout of setText scrolls to the new place.
    m_cursorPos += static_cast<int32_t>(insertion.size());
    setText(newText);
}

void UITextEdit::appendCharacter(char c)
{
    if ((c == '\n' && !isMultiline()) || c == '\r')
        return;
    if (hasSelection())
        del(false);
    if (m_cursorPos < 0)
        return;
    if (m_maxLength > 0 && textPart().text.size() + 1 > m_maxLength)
        return;
    if (!m_validCharacters.empty() && m_validCharacters.find(c) == std::string::npos)
        return;
    std::string newText = textPart().text;
    newText.insert(static_cast<size_t>(m_cursorPos), 1, c);
    m_cursorPos += 1;
    setText(newText);
}

void UITextEdit::removeCharacter(bool right)
{
    if (textPart().text.empty())
        return;
    // A whole character goes, never a byte of one.
    std::string newText = textPart().text;
    const auto eraseFrom = [&](int32_t start) {
        const size_t length = stdext::utf8CharLength(newText, static_cast<size_t>(start));
        newText.erase(static_cast<size_t>(start), length);
        // Set before setText runs, so the cursor already fits the shorter text.
        m_cursorPos = start;
    };
    if (m_cursorPos >= textLength()) {
        // At the end the character before the cursor goes, whichever side was asked.
        eraseFrom(characterStart(textLength() - 1));
    } else if (right) {
        eraseFrom(m_cursorPos);
    } else if (m_cursorPos > 0) {
        // Stepping back one byte lands inside the previous character, and characterStart finds its
        // beginning: in "éa" with the cursor at 2, offset 1 becomes 0 and both bytes go.
        eraseFrom(characterStart(m_cursorPos - 1));
    }
    setText(newText);
}

void UITextEdit::deleteSelection()
{
    if (!hasSelection())
        return;
    // The shortened text is built while the range is still set, because clearSelection comes
    // before setText.
    std::string newText = textPart().text;
    newText.erase(static_cast<size_t>(m_selectionStart), static_cast<size_t>(m_selectionEnd - m_selectionStart));
    setCursorPos(m_selectionStart, true);
    clearSelection();
    setText(newText);
}

void UITextEdit::del(bool right)
{
    if (hasSelection())
        deleteSelection();
    else
        removeCharacter(right);
}

std::string UITextEdit::copy()
{
    if (!hasSelection())
        return {};
    std::string selection = getSelection();
    // Hidden text is kept off the clipboard, but the caller still gets the selection back.
    if (!isTextHidden())
        g_window.setClipboardText(selection);
    return selection;
}

std::string UITextEdit::cut()
{
    // Copied first, because del erases the range that copy reads.
    std::string selection = copy();
    del(false);
    return selection;
}

void UITextEdit::paste(const std::string& text)
{
    if (hasSelection())
        del(false);
    appendText(text);
}

void UITextEdit::deleteWordBeforeCursor()
{
    if (m_cursorPos <= 0)
        return;
    const std::string& text = textPart().text;
    auto start = static_cast<size_t>(std::min(m_cursorPos, textLength()));
    const size_t end = start;
    // Spaces next to the cursor go first, then the word before them. With "one two" and two
    // trailing spaces and the cursor at 9, start moves to 7 and then to 4, leaving "one " with its
    // space. Only a space ends a word; a line break does not.
    while (start > 0 && text[start - 1] == ' ')
        --start;
    while (start > 0 && text[start - 1] != ' ')
        --start;
    std::string newText = text;
    newText.erase(start, end - start);
    // The cursor stays where the removed run began.
    m_cursorPos = static_cast<int32_t>(start);
    setText(newText);
}

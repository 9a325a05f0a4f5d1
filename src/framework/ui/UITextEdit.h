#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/graphics/BitmapFont.h"
#include "framework/ui/UIWidget.h"

class UITextEdit;
using UITextEditPtr = std::shared_ptr<UITextEdit>;

// Every input field: single-line, masked and multi-line text as one class
// with different flags. Keys and pointer input become edits of the widget
// text; positions are byte indices into that text, which is never masked.
// The displayed text (masked, wrapped) is laid out glyph by glyph and kept
// with index maps both ways for hit tests, vertical moves and drawing.
// Logic thread only, except drawSelf (see UITextEditDraw.cpp).
class UITextEdit : public UIWidget
{
public:
    enum EditFlag : uint32_t {
        TextHidden = 1,
        ShiftNavigation = 2,
        Multiline = 4,
        CursorInRange = 8,
        CursorVisible = 16,
        Editable = 32,
        ChangeCursorImage = 64,
        AutoScroll = 256,
        Selectable = 512,
        SelectionDirty = 1024,
        // The text was laid out since its glyph buffers were filled.
        TextCoordsDirty = 2048,
    };

    UITextEdit();
    ~UITextEdit() override;

    void drawSelf(DrawPoolType drawPane) override;
    void onStyleApply(const std::string& styleName, const ZRMLNodePtr& styleNode) override;
    void onGeometryChange(const Rect& oldRect, const Rect& newRect) override;
    void onFocusChange(bool focused, Fw::FocusReason reason) override;
    void onHoverChange(bool hovered) override;
    bool onKeyText(const std::string& keyText) override;
    bool onKeyPress(Fw::Key keyCode, int keyboardModifiers, int autoRepeatTicks) override;
    bool onMousePress(const Point& mousePos, Fw::MouseButton button) override;
    bool onMouseMove(const Point& mousePos, const Point& mouseMoved) override;
    bool onDoubleClick(const Point& mousePos) override;
    void updateText() override;
    bool isTextEdit() const override { return true; }
    void onTextChange(const std::string& text, const std::string& oldText) override;
    // Raised by a layout that changed the scroll offset or one of the sizes.
    virtual void onTextAreaUpdate(const Point& virtualOffset, const Size& virtualSize, const Size& totalSize);

    // Cursor and selection (UITextEdit.cpp). A negative position is the end.
    void setCursorPos(int32_t pos, bool scroll = true) { placeCursor(pos, scroll, false); }
    int32_t getCursorPos() const { return m_cursorPos; }
    void setSelection(int32_t start, int32_t end);
    void selectAll() { setSelection(0, textLength()); }
    void clearSelection() { setSelection(0, 0); }
    bool hasSelection() const { return m_selectionEnd - m_selectionStart > 0; }
    std::string getSelection() const;
    int32_t getSelectionStart() const { return m_selectionStart; }
    int32_t getSelectionEnd() const { return m_selectionEnd; }
    void moveCursorHorizontally(bool right);
    void blinkCursor();

    // Editing. Refused input is dropped whole, silently.
    void appendText(const std::string& text);
    void appendCharacter(char c);
    void removeCharacter(bool right);
    void deleteSelection();
    void del(bool right);
    // A masked field never touches the clipboard: both only return the selection.
    std::string copy();
    std::string cut();
    void paste(const std::string& text);

    // Flags.
    void setEditFlag(uint32_t flag, bool on)
    {
        if (on)
            m_editFlags |= flag;
        else
            m_editFlags &= ~flag;
    }
    bool hasEditFlag(uint32_t flag) const { return (m_editFlags & flag) != 0; }
    void markSelectionDirty() { setEditFlag(SelectionDirty, true); }
    void setCursorVisible(bool visible) { setEditFlag(CursorVisible, visible); }
    void setChangeCursorImage(bool change) { setEditFlag(ChangeCursorImage, change); }
    void setShiftNavigation(bool enable) { setEditFlag(ShiftNavigation, enable); }
    void setMultiline(bool enable) { setEditFlag(Multiline, enable); }
    void setEditable(bool editable) { setEditFlag(Editable, editable); }
    void setSelectable(bool selectable) { setEditFlag(Selectable, selectable); }
    void setAutoScroll(bool autoScroll) { setEditFlag(AutoScroll, autoScroll); }
    void setTextHidden(bool hidden);
    bool isCursorVisible() const { return hasEditFlag(CursorVisible); }
    bool isChangingCursorImage() const { return hasEditFlag(ChangeCursorImage); }
    bool isTextHidden() const { return hasEditFlag(TextHidden); }
    bool isShiftNavigation() const { return hasEditFlag(ShiftNavigation); }
    bool isMultiline() const { return hasEditFlag(Multiline); }
    bool isEditable() const { return hasEditFlag(Editable); }
    bool isSelectable() const { return hasEditFlag(Selectable); }
    bool isAutoScroll() const { return hasEditFlag(AutoScroll); }
    bool isCursorInRange() const { return hasEditFlag(CursorInRange); }

    // Limits: stored only; the current text is neither cut nor checked.
    void setMaxLength(uint32_t maxLength) { m_maxLength = maxLength; }
    uint32_t getMaxLength() const { return m_maxLength; }
    void setValidCharacters(const std::string& characters) { m_validCharacters = characters; }
    const std::string& getValidCharacters() const { return m_validCharacters; }

    void setSelectionColor(const Color& color) { m_selectionColor = color; }
    void setSelectionBackgroundColor(const Color& color) { m_selectionBackgroundColor = color; }
    const Color& getSelectionColor() const { return m_selectionColor; }
    const Color& getSelectionBackgroundColor() const { return m_selectionBackgroundColor; }

    void setPlaceholder(const std::string& placeholder) { m_placeholder = placeholder; }
    void setPlaceholderColor(const Color& color) { m_placeholderColor = color; }
    void setPlaceholderAlign(int32_t align) { m_placeholderAlign = align; }
    void setPlaceholderFont(const std::string& name);
    const std::string& getPlaceholder() const { return m_placeholder; }
    const Color& getPlaceholderColor() const { return m_placeholderColor; }
    int32_t getPlaceholderAlign() const { return m_placeholderAlign; }
    const BitmapFontPtr& getPlaceholderFont() const { return m_placeholderFont; }

    // Layout (UITextEditLayout.cpp).
    void setTextVirtualOffset(const Point& offset);
    const Point& getTextVirtualOffset() const { return m_textVirtualOffset; }
    const Size& getTextVirtualSize() const { return m_textVirtualSize; }
    const Size& getTextTotalSize() const { return m_textTotalSize; }
    const Rect& getDrawArea() const { return m_drawArea; }
    void moveCursorVertically(bool up);
    // Makes the wrapped form of the text the text itself.
    void wrapText();
    const std::string& getDisplayedText() const { return m_displayedText; }
    const std::vector<int32_t>& getTextToDisplayed() const { return m_textToDisplayed; }
    const std::vector<int32_t>& getDisplayedToText() const { return m_displayedToText; }
    // The text position under a screen point; never negative.
    int32_t getTextPos(const Point& pos) const;
    // The screen and texture rectangle of every displayed character; an empty
    // dest where nothing of it shows. Entries past the displayed length are stale.
    const std::vector<GlyphQuad>& getGlyphCoords() const { return m_glyphCoords; }
    // The selection caches of the last draw.
    const std::vector<Rect>& getSelectionRects() const { return m_selectionRects; }
    const std::vector<GlyphQuad>& getSelectedGlyphCoords() const { return m_selectedGlyphCoords; }
    // How often a draw rebuilt the selection caches.
    uint64_t getSelectionRebuilds() const { return m_selectionRebuilds; }

private:
    // One displayed line: its indices start..end (its "\n" or the displayed
    // length) and the box of its glyphs.
    struct TextEditLine
    {
        int32_t start = 0;
        int32_t end = 0;
        int32_t top = 0;
        int32_t bottom = 0;
        int32_t left = 0;
        int32_t right = 0;
        bool hasGlyphs = false;
    };

    int32_t textLength() const { return static_cast<int32_t>(textPart().text.size()); }
    // The start of the character that holds the text position, the position
    // first kept within the text.
    int32_t characterStart(int32_t pos) const;
    // After the text changed: the cursor and the selection back within it, on
    // the starts of characters.
    void keepPositionsInText();
    void placeCursor(int32_t pos, bool scroll, bool keepPreferredX);
    // Puts the selection between the anchor and the cursor, the anchor taken
    // from from when there is no selection yet.
    void extendSelectionFrom(int32_t from);
    // The displayed line of the cursor: the index after the last "\n" before
    // it, and its "\n" or the displayed length.
    void cursorLine(int32_t& lineStart, int32_t& lineEnd) const;
    // The start or end of the displayed line of the cursor, as a text position.
    int32_t cursorLineStart() const;
    int32_t cursorLineEnd() const;
    void deleteWordBeforeCursor();
    bool handleKeyWithoutModifier(Fw::Key keyCode);
    bool handleKeyWithCtrl(Fw::Key keyCode);
    bool handleKeyWithShift(Fw::Key keyCode);

    void updateDisplayedText();
    // The maps between the source text (masked or not) and the displayed one.
    void fillIndexMaps(std::string_view source, std::string_view displayed);
    void textLayout(bool scroll, bool quiet);
    // The displayed index of a text position, and back, clamped both ways.
    int32_t toDisplayed(int32_t textPos, int32_t limit) const;
    int32_t toText(int32_t displayedPos) const;
    // The lines of the displayed text, boxes unset.
    void splitLines(std::vector<TextEditLine>& lines) const;
    // The lines with the boxes of their visible glyphs in screen coordinates;
    // with glyphTops a box spans one line height from where its row begins.
    void screenLines(std::vector<TextEditLine>& lines, bool glyphTops) const;
    Rect cursorScreenRect(int32_t displayedPos) const;
    void drawPlaceholder();
    void rebuildSelectionCaches(int32_t from, int32_t to);

    std::string m_validCharacters;
    uint32_t m_maxLength = 0;
    Rect m_drawArea;
    Point m_textVirtualOffset;
    Size m_textVirtualSize{-1, -1};
    Size m_textTotalSize{-1, -1};
    int64_t m_cursorTicks = 0;
    uint32_t m_editFlags = CursorInRange | CursorVisible | Editable | ChangeCursorImage | AutoScroll | Selectable |
                           SelectionDirty | TextCoordsDirty;
    int32_t m_selectionReference = 0;
    int32_t m_selectionStart = 0;
    int32_t m_selectionEnd = 0;
    int32_t m_cursorPos = 0;
    int32_t m_cursorPreferredX = -1;
    std::vector<int32_t> m_textToDisplayed;
    std::vector<int32_t> m_displayedToText;
    Color m_selectionColor = Color::white;
    Color m_selectionBackgroundColor = Color::black;
    std::vector<GlyphQuad> m_glyphCoords;
    // What the font draws the displayed text from: the glyph positions moved
    // by the scroll offset, the laid-out box and the area it is aligned in.
    std::vector<Point> m_scrolledGlyphPositions;
    Size m_textBoxSize;
    Rect m_textArea;
    // The glyphs in one buffer a colour, and the colours they were filled for.
    ColorCoordsBuffers m_textColorCoords;
    TextColors m_textColors;
    std::vector<GlyphQuad> m_selectedGlyphCoords;
    std::vector<Rect> m_selectionRects;
    std::string m_displayedText;
    std::string m_placeholder;
    Color m_placeholderColor{160, 160, 160, 255};
    int32_t m_placeholderAlign = Fw::AlignLeftCenter;
    BitmapFontPtr m_placeholderFont;

    uint64_t m_selectionRebuilds = 0;
    // Scratch line lists, kept to lay out without allocating.
    mutable std::vector<TextEditLine> m_lines;
};

/*
 * Keeps a displayed copy of the edit's text, masked or wrapped as needed, and turns it into glyph
 * quads, a cursor position and a scroll offset. A text change goes through updateText, which must
 * refill the displayed text and both index maps before textLayout reads them. Hit tests and
 * vertical moves run the other way, from the quads of the last layout to a displayed index and
 * through toText to a text position. The m_lines list is scratch space that layout, hit test and
 * vertical move each refill, so its content must not be kept between calls.
 */
#include "framework/ui/UITextEdit.h"

#include "framework/core/EventDispatcher.h"
#include "framework/graphics/BitmapFont.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <numeric>

namespace {

// The smallest value, so that the first glyph box measured replaces it when a maximum is taken.
constexpr int32_t Unset = std::numeric_limits<int32_t>::min();

}

// Clamps before and after the map lookup. The index is also held to the map's last entry, since
// the map may be shorter than the text at the moment of the call, and a negative limit counts as
// 0.
int32_t UITextEdit::toDisplayed(int32_t textPos, int32_t limit) const
{
    int32_t pos = std::clamp(textPos, 0, textLength());
    if (!m_textToDisplayed.empty())
        pos = m_textToDisplayed[static_cast<size_t>(std::min(pos, static_cast<int32_t>(m_textToDisplayed.size()) - 1))];
    return std::clamp(pos, 0, std::max(limit, 0));
}

// The way back from a displayed index. Without a map the two texts are taken to match byte for
// byte; otherwise the result is clamped again, because the text may have become shorter than the
// map's values.
int32_t UITextEdit::toText(int32_t displayedPos) const
{
    if (m_displayedToText.empty())
        return std::clamp(displayedPos, 0, textLength());
    const int32_t last = static_cast<int32_t>(m_displayedToText.size()) - 1;
    return std::clamp(m_displayedToText[static_cast<size_t>(std::clamp(displayedPos, 0, last))], 0, textLength());
}

void UITextEdit::updateText()
{
    // The selection is a pair of offsets into the previous text, so it is dropped and not carried
    // over.
    if (isSelectable()) {
        m_selectionStart = 0;
        m_selectionEnd = 0;
    }
    // Runs before the layout, which scrolls to the cursor and so needs a position that lies within
    // the new text.
    keepPositionsInText();
    blinkCursor();
    updateDisplayedText();
    textLayout(true, false);
}

// Rebuilds the displayed text, the maps and the coloured runs together. A masked text gets one
// asterisk per byte, so its offsets still agree with the real text.
void UITextEdit::updateDisplayedText()
{
    const std::string& text = textPart().text;
    // The masked source lives in m_displayedText until the wrapper replaces it.
    if (isTextHidden())
        m_displayedText.assign(text.size(), '*');
    else
        m_displayedText.assign(text);
    const BitmapFontPtr& font = m_font;
    // Wrapping needs a width and a font; without either the text stays unwrapped and the maps are
    // one to one.
    if (isTextWrap() && m_rect.isValid() && font) {
        std::string source = std::move(m_displayedText);
        m_displayedText =
            font->wrapText(source, getPaddingRect().getWidth() - textPart().offset.x, getTextStyleOwner());
        fillIndexMaps(source, m_displayedText);
    } else {
        // Nothing put in or taken out: both maps are the identity.
        m_textToDisplayed.resize(m_displayedText.size() + 1);
        std::iota(m_textToDisplayed.begin(), m_textToDisplayed.end(), 0);
        m_displayedToText = m_textToDisplayed;
    }

    textPart().drawColoredRuns.clear();
    const auto displayedLength = static_cast<int32_t>(m_displayedText.size());
    for (const TextColorRun& run : textPart().coloredRuns) {
        // The minimum is taken in 64 bits before narrowing, so a huge run position becomes the end
        // of the text and not a negative number.
        const auto position = static_cast<int32_t>(std::min<uint64_t>(run.position, text.size()));
        const uint64_t mapped = static_cast<uint64_t>(
            std::clamp(m_textToDisplayed[static_cast<size_t>(position)], 0, displayedLength));
        // Wrapping can bring two runs to one displayed position, and then the later colour wins.
        // With "ab cd" shown as "ab\ncd", runs at 2 and 3 both map to 3 and leave a single entry.
        if (!textPart().drawColoredRuns.empty() && textPart().drawColoredRuns.back().position == mapped)
            textPart().drawColoredRuns.back().color = run.color;
        else
            textPart().drawColoredRuns.push_back({mapped, run.color});
    }
}

// Walks both texts side by side and notes at each step which index faces which. A later visit
// overwrites an earlier one: for "ab cd" shown as "ab\ncd", text position 2 is first given 2, then
// 3 once the break is passed, so the text map ends as 0, 1, 3, 3, 4, 5.
void UITextEdit::fillIndexMaps(std::string_view source, std::string_view displayed)
{
    const size_t r = source.size();
    const size_t t = displayed.size();
    // One entry more than there are bytes, for the position after the last one. The walk also
    // writes there when one text ends before the other.
    m_textToDisplayed.assign(r + 1, 0);
    m_displayedToText.assign(t + 1, 0);
    if (r == 0 && t == 0)
        return;
    size_t i = 0;
    size_t j = 0;
    while (i < r || j < t) {
        m_textToDisplayed[i] = static_cast<int32_t>(j);
        m_displayedToText[j] = static_cast<int32_t>(i);
        if (i < r && j < t && source[i] == displayed[j]) {
            ++i;
            ++j;
        } else if (j < t && (displayed[j] == '\n' || displayed[j] == '-')) {
            // Put in by the wrapper.
            ++j;
        } else if (i < r && source[i] == ' ' && (j == t || displayed[j] != ' ')) {
            // A blank the wrapper consumed at a break.
            ++i;
        } else if (i < r && j < t) {
            // A difference that is neither a break nor a blank: both sides advance, taking the two
            // bytes as counterparts. Each branch moves at least one index, which is what ends the
            // loop.
            ++i;
            ++j;
        } else if (i < r) {
            ++i;
        } else {
            ++j;
        }
    }
    m_textToDisplayed[r] = static_cast<int32_t>(j);
    m_displayedToText[t] = static_cast<int32_t>(i);
}

// Line ends are exclusive and point at the break itself, so "ab\ncd" gives 0 to 2 and 3 to 5. An
// empty text gives one empty line and a final break adds one, so the list is never empty; callers
// use its first and last entry without asking.
void UITextEdit::splitLines(std::vector<TextEditLine>& lines) const
{
    lines.clear();
    const auto n = static_cast<int32_t>(m_displayedText.size());
    int32_t start = 0;
    while (true) {
        const size_t lineBreak = m_displayedText.find('\n', static_cast<size_t>(start));
        const int32_t end = lineBreak == std::string::npos ? n : static_cast<int32_t>(lineBreak);
        TextEditLine line;
        line.start = start;
        line.end = end;
        lines.push_back(line);
        if (end >= n)
            break;
        start = end + 1;
    }
}

// The steps build on each other: the font places the glyphs, their positions give the cursor
// rectangle, the cursor may move the scroll offset, and only then can the quads be cut to the
// area. With scroll the view may follow the cursor; with quiet the widget is not resized at once
// and onTextAreaUpdate is not called.
void UITextEdit::textLayout(bool scroll, bool quiet)
{
    if (!m_rect.isValid())
        return;
    markSelectionDirty();
    textPart().drawText = m_displayedText;
    // The markup is parsed only while no events are stored, so later layouts do not parse it
    // again.
    if ((hasEventListener(EVENT_TEXT_CLICK) || hasEventListener(EVENT_TEXT_HOVER)) && textPart().events.empty()) {
        parseTextEventMarkup();
        // The tags left the text: it may be shorter than the positions.
        keepPositionsInText();
    }
    const BitmapFontPtr& font = m_font;
    if (!font)
        return;

    const auto length = static_cast<int32_t>(textPart().drawText.size());
    const int32_t glyphHeight = font->getGlyphHeight();
    const int32_t lineSpacing = font->getGlyphSpacing().height();
    const auto& glyphSizes = font->getGlyphSizes();
    Size textSize;
    font->placeGlyphs(textPart().drawText, textPart().align, textPart().glyphPositions, &textSize);

    // The wanted size is the text plus padding and text offset: a text of 100 by 20 with a padding
    // of 4 on each side wants 108 by 28. A wrapped text keeps a width it already has, because its
    // lines were broken to fit that width.
    if (isTextHorizontalAutoResize() || isTextVerticalAutoResize()) {
        const Size wanted = textSize + Size(m_padding.left + m_padding.right, m_padding.top + m_padding.bottom) +
            Size(textPart().offset.x, textPart().offset.y);
        Size size = getSize();
        if (size.width() < 1 || (isTextHorizontalAutoResize() && !isTextWrap()))
            size.setWidth(wanted.width());
        if (size.height() < 1 || isTextVerticalAutoResize())
            size.setHeight(wanted.height());
        if (!quiet) {
            setSize(size);
        } else if (size != getSize()) {
            // The relayout of a draw never resizes: the logic thread does it.
            const UIWidgetPtr self = asWidgetPtr();
            if (self)
                g_dispatcher.addEvent([self, size] { self->setSize(size); });
        }
    }

    // The list only grows here, so it can be longer than the text; readers limit their index by
    // the text's length as well.
    if (static_cast<int32_t>(m_glyphCoords.size()) < length)
        m_glyphCoords.resize(static_cast<size_t>(length));
    const Point oldOffset = m_textVirtualOffset;
    const Rect paddingRect = getPaddingRect();
    // An axis on which the whole text fits has nothing to scroll, so a leftover offset there is
    // dropped.
    if (paddingRect.getWidth() >= textSize.width())
        m_textVirtualOffset.x = 0;
    if (paddingRect.getHeight() >= textSize.height())
        m_textVirtualOffset.y = 0;
    setEditFlag(CursorInRange, false);

    // The cursor rectangle, in the coordinates of the glyph positions.
    const int32_t placed = std::min(length, static_cast<int32_t>(textPart().glyphPositions.size()));
    const int32_t cursor = toDisplayed(m_cursorPos, placed);
    const auto byteAt = [this](int32_t i) { return static_cast<uint8_t>(textPart().drawText[static_cast<size_t>(i)]); };
    std::vector<TextEditLine>& lines = m_lines;
    splitLines(lines);
    // Only the cursor's line is measured, and, when it has no glyphs, the
    // lines before it down to one that has: their bottoms give its top.
    const auto measure = [&](TextEditLine& line) {
        line.top = line.left = std::numeric_limits<int32_t>::max();
        line.bottom = line.right = Unset;
        for (int32_t j = line.start; j < line.end && j < placed; ++j) {
            if (byteAt(j) <= 31)
                continue;
            const Rect box(textPart().glyphPositions[static_cast<size_t>(j)], glyphSizes[byteAt(j)]);
            line.hasGlyphs = true;
            line.top = std::min(line.top, box.getTop());
            line.bottom = std::max(line.bottom, box.getBottom());
            line.left = std::min(line.left, box.getLeft());
            line.right = std::max(line.right, box.getRight());
        }
        return line.hasGlyphs;
    };
    size_t cursorIndex = lines.size() - 1;
    for (size_t k = 0; k < lines.size(); ++k) {
        // A cursor on the break belongs to the line before it; the next line starts one further
        // on, so no position fits two lines.
        if (lines[k].start <= cursor && cursor <= lines[k].end) {
            cursorIndex = k;
            break;
        }
    }
    size_t first = cursorIndex;
    while (!measure(lines[first]) && first > 0)
        --first;
    // Goes downward because each empty line hangs from the bottom of the one before. With a glyph
    // height of 14, a spacing of 2 and a previous bottom of 13, the line runs from 15 to 29, and
    // the next empty one starts at 31.
    for (size_t k = first; k <= cursorIndex; ++k) {
        TextEditLine& line = lines[k];
        if (line.hasGlyphs)
            continue;
        line.top = k == 0 ? 0 : lines[k - 1].bottom + lineSpacing;
        line.bottom = line.top + glyphHeight;
        line.left = line.right = 0;
    }
    const TextEditLine* cursorLine = &lines[cursorIndex];
    int32_t cursorX = cursorLine->left;
    if (cursorLine->hasGlyphs) {
        if (cursor < placed && byteAt(cursor) > 31) {
            cursorX = textPart().glyphPositions[static_cast<size_t>(cursor)].x;
        } else if (cursor < placed || placed > 0) {
            // The cursor stands on a break or after the last glyph, so it goes to the right side
            // of the nearest printable glyph before it: a glyph at x 30 with width 7 puts it at
            // 37.
            for (int32_t f = std::min(cursor, placed) - 1; f >= cursorLine->start; --f) {
                if (byteAt(f) > 31) {
                    cursorX = textPart().glyphPositions[static_cast<size_t>(f)].x + glyphSizes[byteAt(f)].width();
                    break;
                }
            }
        }
    }
    const Rect cursorRect(cursorX, cursorLine->top, 1, glyphHeight);
    const Rect visible(m_textVirtualOffset, Size(getWidth() - m_padding.left - m_padding.right, getHeight()));

    // Scrolls by just the amount the cursor sticks out, and never to a negative offset. A cursor
    // bottom 20 below the visible bottom adds 20 to the offset.
    if (scroll && isAutoScroll()) {
        if (cursorRect.getTop() < visible.getTop())
            m_textVirtualOffset.y = std::max(0, m_textVirtualOffset.y + cursorRect.getTop() - visible.getTop());
        else if (cursorRect.getBottom() > visible.getBottom())
            m_textVirtualOffset.y += cursorRect.getBottom() - visible.getBottom();
        if (cursorRect.getLeft() < visible.getLeft())
            m_textVirtualOffset.x = std::max(0, m_textVirtualOffset.x + cursorRect.getLeft() - visible.getLeft());
        else if (cursorRect.getRight() > visible.getRight())
            m_textVirtualOffset.x += cursorRect.getRight() - visible.getRight();
        setEditFlag(CursorInRange, true);
    } else {
        setEditFlag(CursorInRange, visible.intersects(cursorRect));
    }

    const Rect area = paddingRect;
    m_drawArea = area;
    bool changed = oldOffset != m_textVirtualOffset;
    if (area.getSize() != m_textVirtualSize) {
        m_textVirtualSize = area.getSize();
        changed = true;
    }
    // The total is at least as large as the area, so a short text does not report less than what
    // is visible.
    const Size totalSize(std::max(textSize.width(), m_textVirtualSize.width()),
                         std::max(textSize.height(), m_textVirtualSize.height()));
    if (totalSize != m_textTotalSize) {
        m_textTotalSize = totalSize;
        changed = true;
    }
    // The free space on each axis, all of it or half: a text 40 high centred in an area of 100
    // starts 30 down. Left and top alignment leave 0.
    Point alignOffset;
    if (textPart().align & Fw::AlignBottom)
        alignOffset.y = area.getHeight() - textSize.height();
    else if (textPart().align & Fw::AlignVerticalCenter)
        alignOffset.y = (area.getHeight() - textSize.height()) / 2;
    if (textPart().align & Fw::AlignRight)
        alignOffset.x = area.getWidth() - textSize.width();
    else if (textPart().align & Fw::AlignHorizontalCenter)
        alignOffset.x = (area.getWidth() - textSize.width()) / 2;
    m_drawArea.translate(alignOffset);

    const auto& glyphOffsets = font->getGlyphOffsets();
    const auto& textureCoords = font->getGlyphsTextureCoords();
    const Point offset = m_textVirtualOffset;
    const auto& advances = font->getGlyphAdvances();
    const int32_t glyphSpacing = font->getGlyphSpacing().width();
    // The font lays the glyphs out in the area as it lays any text out in a
    // box, only scrolled: the glyph quads are its own, kept here a byte each.
    m_textBoxSize = textSize;
    m_textArea = area;
    m_scrolledGlyphPositions.resize(static_cast<size_t>(length));
    setEditFlag(TextCoordsDirty, true);
    // Where the next byte of the line would go: the font leaves the positions
    // of control bytes as an earlier text left them, and the selection
    // measures a line break from its own position and its glyph's width from
    // the next one.
    Point pen;
    for (int32_t n = 0; n < length; ++n) {
        GlyphQuad& quad = m_glyphCoords[static_cast<size_t>(n)];
        // Most glyphs of a long text stay out of view: an entry already empty is not written again.
        if (quad.first.isValid())
            quad.first = Rect(quad.first.getTopLeft(), Size(0, 0));
        const uint8_t c = byteAt(n);
        Point& position = textPart().glyphPositions[static_cast<size_t>(n)];
        // Stored before the branch below puts the pen position in place of a control byte's own.
        m_scrolledGlyphPositions[static_cast<size_t>(n)] = position - offset;
        if (c < 32) {
            position = pen;
            if (c == '\n')
                pen = Point(0, pen.y + glyphHeight + lineSpacing);
            continue;
        }
        pen = Point(position.x + advances[c] + glyphSpacing, position.y);
        if (glyphSizes[c].width() <= 0 || glyphSizes[c].height() <= 0)
            continue;
        Rect dest(position - offset + alignOffset + glyphOffsets[c], glyphSizes[c]);
        Rect src = textureCoords[c];
        // The quad is written only when clipGlyph accepts the glyph; otherwise the entry stays
        // empty.
        if (BitmapFont::clipGlyph(dest, src, area))
            quad = {dest, src};
    }

    if (hasEventListener(EVENT_TEXT_CLICK) || hasEventListener(EVENT_TEXT_HOVER)) {
        std::vector<Rect> glyphRects;
        glyphRects.reserve(m_glyphCoords.size());
        for (const GlyphQuad& quad : m_glyphCoords)
            glyphRects.push_back(quad.first);
        buildTextEventAreas(glyphRects);
    }

    if (!quiet && changed)
        onTextAreaUpdate(m_textVirtualOffset, m_textVirtualSize, m_textTotalSize);
    repaint();
}

void UITextEdit::onGeometryChange(const Rect& oldRect, const Rect& newRect)
{
    textLayout(true, false);
    UIWidget::onGeometryChange(oldRect, newRect);
}

void UITextEdit::setTextVirtualOffset(const Point& offset)
{
    // The layout runs without cursor scrolling, or the view could jump back to the cursor. It
    // still resets the offset on an axis where the text fits.
    m_textVirtualOffset = offset;
    textLayout(false, false);
}

// Line boxes on the screen, taken from the clipped quads, so a line scrolled out of view comes
// back with hasGlyphs unset. With glyphTops the glyph's own offset is taken off: a quad top of 103
// with an offset of 3 gives a row starting at 100.
void UITextEdit::screenLines(std::vector<TextEditLine>& lines, bool glyphTops) const
{
    splitLines(lines);
    const auto glyphs = static_cast<int32_t>(std::min(m_displayedText.size(), m_glyphCoords.size()));
    const BitmapFontPtr& font = m_font;
    for (TextEditLine& line : lines) {
        for (int32_t j = line.start; j < line.end && j < glyphs; ++j) {
            const Rect& dest = m_glyphCoords[static_cast<size_t>(j)].first;
            if (!dest.isValid())
                continue;
            int32_t top = dest.getTop();
            int32_t bottom = dest.getBottom();
            if (glyphTops && font) {
                // The drawn cursor spans the line from where the glyphs' row begins.
                top -= font->getGlyphOffsets()[static_cast<uint8_t>(m_displayedText[static_cast<size_t>(j)])].y;
                bottom = top + font->getGlyphHeight();
            }
            if (!line.hasGlyphs) {
                line.hasGlyphs = true;
                line.top = top;
                line.bottom = bottom;
                line.left = dest.getLeft();
                line.right = dest.getRight();
                continue;
            }
            line.top = std::min(line.top, top);
            line.bottom = std::max(line.bottom, bottom);
            line.left = std::min(line.left, dest.getLeft());
            line.right = std::max(line.right, dest.getRight());
        }
    }
}

// Finds the line by y, then the glyph by x, and maps the displayed index back to the text. A point
// above the first line gives 0 and one below the last gives the text length.
int32_t UITextEdit::getTextPos(const Point& pos) const
{
    const auto n = static_cast<int32_t>(m_displayedText.size());
    const int32_t length = textLength();
    if (n < 1)
        return 0;
    const BitmapFontPtr& font = m_font;
    const int32_t glyphHeight = font ? font->getGlyphHeight() : 0;
    const int32_t lineSpacing = font ? font->getGlyphSpacing().height() : 0;
    const auto glyphs = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(n), m_glyphCoords.size()));
    std::vector<TextEditLine>& lines = m_lines;
    screenLines(lines, false);

    const int32_t base = m_drawArea.getTop() - m_textVirtualOffset.y;
    // Lines without visible glyphs still need a height to be hit. Each hangs below the one before
    // it, or is reckoned from its number when that bottom is below 1; this goes in order, since
    // line k reads line k - 1.
    for (size_t k = 0; k < lines.size(); ++k) {
        TextEditLine& line = lines[k];
        if (line.hasGlyphs)
            continue;
        if (k > 0) {
            const int32_t previousBottom = lines[k - 1].bottom;
            line.top = lineSpacing + (previousBottom >= 1 ? previousBottom
                                                          : (lineSpacing + glyphHeight) * static_cast<int32_t>(k - 1) + base);
        } else {
            const auto later = std::find_if(lines.begin() + 1, lines.end(), [](const TextEditLine& l) { return l.hasGlyphs; });
            line.top = later != lines.end() ? later->top - lineSpacing - glyphHeight : base;
        }
        line.bottom = line.top + glyphHeight;
        line.left = line.right = m_drawArea.getLeft();
    }

    if (pos.y < lines.front().top)
        return 0;
    if (pos.y > lines.back().bottom)
        return length;
    size_t chosen = lines.size() - 1;
    for (size_t k = 0; k < lines.size(); ++k) {
        if (lines[k].top <= pos.y && pos.y <= lines[k].bottom) {
            chosen = k;
            break;
        }
        if (k + 1 < lines.size() && lines[k].bottom < pos.y && pos.y < lines[k + 1].top) {
            // Between two lines the nearer one is taken, the upper on a tie. With a bottom of 20
            // and a next top of 24, y 23 picks the lower line and y 22 the upper.
            chosen = lines[k + 1].top - pos.y < pos.y - lines[k].bottom ? k + 1 : k;
            break;
        }
    }
    const TextEditLine& line = lines[chosen];

    if (!line.hasGlyphs || pos.x <= line.left)
        return toText(line.start);
    if (pos.x < line.right) {
        int32_t m = line.start;
        // Stops at the first visible glyph whose right edge lies beyond the point: with right
        // edges 10, 20 and 30, x 12 picks the second. The result is the position before that
        // glyph.
        for (int32_t j = line.start; j < line.end; ++j) {
            if (j >= glyphs || !m_glyphCoords[static_cast<size_t>(j)].first.isValid())
                continue;
            m = j;
            if (m_glyphCoords[static_cast<size_t>(j)].first.getRight() > pos.x)
                break;
        }
        return toText(m);
    }
    if (chosen == lines.size() - 1 && line.end == n)
        return length;
    const auto mapSize = static_cast<int32_t>(m_textToDisplayed.size());
    // The last text position still on the line, scanning up from first.
    const auto lastOnLine = [&](int32_t first, int32_t last, int32_t lineEnd) {
        int32_t result = first;
        for (int32_t p = first; p <= last && p < mapSize; ++p) {
            if (m_textToDisplayed[static_cast<size_t>(p)] > lineEnd)
                break;
            result = p;
        }
        return result;
    };
    // Right of a line that ends in a break, the position just before the break is wanted. For an
    // unwrapped "ab\ncd" the candidates are 1 and 2, both map to no more than the line end 2, and
    // the result is 2.
    if (line.end < n && m_displayedText[static_cast<size_t>(line.end)] == '\n') {
        const int32_t a = toText(line.end);
        const int32_t b = toText(std::max(line.end - 1, line.start));
        if (b < a)
            return lastOnLine(b, a, line.end);
    }
    return lastOnLine(toText(line.start), toText(line.end), std::max(line.end, line.start));
}

void UITextEdit::moveCursorVertically(bool up)
{
    const auto n = static_cast<int32_t>(m_displayedText.size());
    const auto glyphs = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(n), m_glyphCoords.size()));
    const int32_t length = textLength();
    const int32_t cursor = toDisplayed(m_cursorPos, glyphs);
    const auto validDest = [this, glyphs](int32_t i) {
        return i >= 0 && i < glyphs && m_glyphCoords[static_cast<size_t>(i)].first.isValid();
    };
    // A value of -1 means no column is remembered. Any other value is used again, so successive
    // moves aim at the same x even across a shorter line.
    if (m_cursorPreferredX == -1) {
        if (validDest(cursor))
            m_cursorPreferredX = m_glyphCoords[static_cast<size_t>(cursor)].first.getLeft();
        else if (cursor >= 1 && validDest(cursor - 1))
            m_cursorPreferredX = m_glyphCoords[static_cast<size_t>(cursor - 1)].first.getRight();
        else
            m_cursorPreferredX = m_rect.getLeft() + m_padding.left;
    }

    std::vector<TextEditLine>& lines = m_lines;
    screenLines(lines, false);
    size_t current = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        if (lines[k].start <= cursor && cursor <= lines[k].end) {
            current = k;
            break;
        }
    }
    // There is no line to go to, so the cursor goes to the start of the text, or below to its end.
    if (up && current == 0) {
        placeCursor(0, true, true);
        return;
    }
    if (!up && current + 1 >= lines.size()) {
        placeCursor(length, true, true);
        return;
    }
    const TextEditLine target = lines[up ? current - 1 : current + 1];

    // The edges a cursor may stand at on the target line: its left, then after each glyph.
    std::vector<int32_t> edges{target.hasGlyphs ? target.left : m_drawArea.getLeft()};
    for (int32_t j = target.start; j < std::min(target.end, glyphs); ++j) {
        if (validDest(j))
            edges.push_back(m_glyphCoords[static_cast<size_t>(j)].first.getRight());
    }
    const auto last = static_cast<int32_t>(edges.size()) - 1;
    int32_t k = 0;
    // A target line without visible glyphs has one edge only, so last is 0 and the maximum keeps k
    // from becoming -1.
    if (m_cursorPreferredX >= edges[static_cast<size_t>(last)]) {
        k = std::max(0, last - 1);
    } else {
        int32_t best = std::numeric_limits<int32_t>::max();
        for (int32_t e = 0; e <= last; ++e) {
            const int32_t distance = std::abs(edges[static_cast<size_t>(e)] - m_cursorPreferredX);
            if (distance < best) {
                best = distance;
                k = e;
            }
            // Edges run from left to right, so none after the first one beyond the wanted x can be
            // nearer. For edges 10, 17, 24 and 31 and x 22 the search ends at 24 with k at 2.
            if (edges[static_cast<size_t>(e)] > m_cursorPreferredX)
                break;
        }
        if (k >= last)
            k = std::max(0, last - 1);
    }
    const int32_t displayed = std::clamp(target.start + k, 0, glyphs);
    placeCursor(toText(displayed), true, true);
}

// Writes the breaks into the text itself through setText, whereas updateDisplayedText wraps only
// the displayed copy.
void UITextEdit::wrapText()
{
    const BitmapFontPtr& font = m_font;
    if (!font)
        return;
    setText(font->wrapText(textPart().text, getPaddingRect().getWidth() - textPart().offset.x, getTextStyleOwner()));
}

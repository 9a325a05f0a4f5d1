// Drawing runs in the task that prepares the interface's pool while no other
// code touches the widget: it may rebuild the draw caches without locks.
#include "framework/ui/UITextEdit.h"

#include "framework/core/Clock.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/DrawPool.h"
#include "framework/ui/UIDrawTarget.h"

#include <algorithm>

namespace {

// The cursor shows for the first third of its cycle and hides for the second.
constexpr int64_t CursorShownMillis = 333;
constexpr int64_t CursorCycleMillis = 666;

}

// Paints the widget's own layers first, then the text or the placeholder, the underlines, the
// selection and last the cursor, so later parts lie over earlier ones. Text, selection and cursor
// come from caches in screen coordinates that are refilled only when marked dirty.
void UITextEdit::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != FOREGROUND_UI)
        return;
    drawBackground(m_rect);
    drawBorder(m_rect);
    drawImage(m_rect);
    drawIcon(m_rect);

    const BitmapFontPtr& font = m_font;
    if (!font || !font->getTexture())
        return;
    const TexturePtr& texture = font->getTexture();
    UIDrawTarget& pool = UIDrawTarget::get();
    // Read and cleared only after the font and texture checks above, so a widget that cannot draw
    // text yet keeps the flag for the first draw that can.
    const bool selectionDirty = hasEditFlag(SelectionDirty);
    setEditFlag(SelectionDirty, false);
    // Looked up once: the quads are built for the place the pool then draws
    // them from, even when the main thread's atlas takes the font in between.
    const AtlasRegion* region = pool.getAtlasRegion(texture);
    // The kept quads hold coordinates for one atlas region. When the texture's region differs from
    // the stored one, the text is laid out again before any quad is used.
    if (region != textPart().atlasRegion) {
        textPart().atlasRegion = region;
        textLayout(false, true);
    }

    // m_glyphCoords may keep stale entries past the text, so the smaller size is the usable count:
    // 5 displayed characters with 8 old quads give 5.
    const auto glyphs = static_cast<int32_t>(std::min(m_displayedText.size(), m_glyphCoords.size()));
    if (glyphs == 0 && m_placeholderColor.getRgba() != 0 && !m_placeholder.empty() && m_placeholderFont)
        drawPlaceholder();

    if (textPart().color.getAlpha() != 0 && glyphs > 0) {
        // The text's colour up to its first run, then the runs.
        thread_local TextColors colors;
        // The first entry makes the widget's colour apply from index 0. With a run at position 4,
        // the list holds the base colour at 0 and the run's colour at 4.
        colors.assign(1, {0, textPart().color});
        for (const TextColorRun& run : textPart().drawColoredRuns)
            colors.emplace_back(static_cast<int>(std::min<uint64_t>(run.position, INT32_MAX)), run.color);
        // The filled buffers stay usable only if no layout has happened since and the colour list
        // is the same. The colours are compared because they can change without a layout.
        if (!KeptPictures::reuse(KeptPictures::TextEditColourQuads,
                                 !hasEditFlag(TextCoordsDirty) && colors == m_textColors)) {
            setEditFlag(TextCoordsDirty, false);
            m_textColors = colors;
            font->fillTextColorCoords(m_textColorCoords, m_displayedText, colors, m_textBoxSize, textPart().align,
                                      m_textArea, m_scrolledGlyphPositions, region);
        }
        for (const auto& [color, coords] : m_textColorCoords)
            pool.addTexturedCoordsBuffer(texture, region, *coords, color);
    }
    // The dotted underlines of the text's clickable spans.
    for (const Rect& dot : textPart().underlineRects)
        pool.addFilledRect(dot, textPart().color);

    if (hasSelection()) {
        int32_t from = std::clamp(m_selectionStart, 0, textLength());
        int32_t to = std::clamp(m_selectionEnd, 0, textLength());
        if (to < from)
            std::swap(from, to);
        // From here the range counts displayed characters instead of text bytes. The limit keeps
        // it within the quads and the displayed text, which rebuildSelectionCaches indexes without
        // checks.
        from = toDisplayed(from, glyphs);
        to = toDisplayed(to, glyphs);
        // The caches hold only geometry, so changing a selection colour needs no rebuild, while
        // anything that moves glyphs or the selection must mark it dirty.
        if (!KeptPictures::reuse(KeptPictures::TextEditSelection, !selectionDirty))
            rebuildSelectionCaches(from, to);
        // The backgrounds are added after the normal text and the selected glyphs after the
        // backgrounds; in another order the rectangles would cover the highlighted characters.
        for (const Rect& rect : m_selectionRects)
            pool.addFilledRect(rect, m_selectionBackgroundColor);
        for (const auto& [dest, src] : m_selectedGlyphCoords)
            pool.addTexturedRect(dest, texture, src, m_selectionColor);
    }

    if (isExplicitlyEnabled() && isCursorVisible() && isCursorInRange() && isActive() && m_cursorPos >= 0) {
        const int64_t now = g_clock.millis();
        const int64_t elapsed = now - m_cursorTicks;
        if (elapsed <= CursorShownMillis) {
            // Both ends count as inside: with a selection from 2 to 5, a cursor at 2 or at 5 takes
            // the selection colour.
            const bool inSelection = hasSelection() && m_selectionStart <= m_cursorPos && m_cursorPos <= m_selectionEnd;
            pool.addFilledRect(cursorScreenRect(toDisplayed(m_cursorPos, glyphs)),
                               inSelection ? m_selectionColor : textPart().color);
        }
        // The cycle restarts from the draw that notices its end. At 400 ms the cursor is hidden;
        // at 666 ms or later the ticks become now, and the following draw shows it.
        if (elapsed >= CursorCycleMillis)
            m_cursorTicks = now;
    }
}

void UITextEdit::drawPlaceholder()
{
    // Drawn only while the field is empty: laid out again each time, in
    // buffers a drawing thread keeps (the pool copies what it takes).
    thread_local std::vector<Point> positions;
    thread_local CoordsBuffer coords(0);
    Size textSize;
    m_placeholderFont->placeGlyphs(m_placeholder, m_placeholderAlign, positions, &textSize);
    UIDrawTarget& pool = UIDrawTarget::get();
    const TexturePtr& texture = m_placeholderFont->getTexture();
    // The placeholder's font can have another texture than the text's, so its region is looked up
    // separately and used for both filling and drawing.
    const AtlasRegion* region = pool.getAtlasRegion(texture);
    m_placeholderFont->fillTextCoords(coords, m_placeholder, textSize, m_placeholderAlign, m_drawArea, positions,
                                      region);
    pool.addTexturedCoordsBuffer(texture, region, coords, m_placeholderColor);
}

// Takes a half-open range of displayed indices. Each character can add its visible glyph and,
// independently, a background rectangle, so spaces and line ends are highlighted too.
void UITextEdit::rebuildSelectionCaches(int32_t from, int32_t to)
{
    ++m_selectionRebuilds;
    m_selectedGlyphCoords.clear();
    m_selectionRects.clear();
    const BitmapFontPtr& font = m_font;
    const int32_t glyphHeight = font->getGlyphHeight();
    const auto& offsets = font->getGlyphOffsets();
    const auto& sizes = font->getGlyphSizes();
    // Scrolling shifts the glyphs against the draw area: with its left edge at 10, an offset of 30
    // and a glyph at 50, the glyph lands at x 30.
    const Point origin = m_drawArea.getTopLeft() - m_textVirtualOffset;
    const Rect paddingRect = getPaddingRect();
    const auto placed = static_cast<int32_t>(textPart().glyphPositions.size());
    const auto displayed = static_cast<int32_t>(m_displayedText.size());
    const auto byteAt = [this](int32_t i) { return static_cast<uint8_t>(m_displayedText[static_cast<size_t>(i)]); };
    const auto cornerOf = [&](int32_t i) {
        const Point& pos = textPart().glyphPositions[static_cast<size_t>(i)];
        // The glyph's vertical offset is left out on purpose: characters of one row then share the
        // same y, which the row test below and an even highlight rely on.
        return Point(origin.x + pos.x + offsets[byteAt(i)].x, origin.y + pos.y);
    };

    for (int32_t k = from; k < to; ++k) {
        const GlyphQuad& quad = m_glyphCoords[static_cast<size_t>(k)];
        if (quad.first.isValid())
            m_selectedGlyphCoords.push_back(quad);
        if (k >= placed)
            continue;
        const uint8_t c = byteAt(k);
        const Point corner = cornerOf(k);
        int32_t width = 0;
        // Within a row a background reaches to the next character's corner, leaving no gaps:
        // corners at 20 and 29 give a width of 9.
        if (k + 1 < placed && k + 1 < displayed && cornerOf(k + 1).y == corner.y) {
            width = cornerOf(k + 1).x - corner.x;
        } else if (c > 31) {
            width = sizes[c].width() + offsets[c].x;
            if (quad.first.isValid())
                width = std::max(width, quad.first.getRight() - corner.x);
            // A space gets at least a quarter of the glyph height, so 4 for a height of 16, to
            // stay visible at the end of a row.
            if (c == ' ')
                width = std::max(width, glyphHeight / 4);
        } else if (c == '\n') {
            width = glyphHeight / 4;
        }
        if (width <= 0)
            continue;
        const Rect rect = Rect(corner, Size(width, glyphHeight)).intersection(paddingRect);
        if (rect.isValid())
            m_selectionRects.push_back(rect);
    }
}

// Finds the displayed line that holds the index, then takes x from the glyph beside it. Needs at
// least one entry in the line list, as begin() + 1 and back() are used unconditionally.
Rect UITextEdit::cursorScreenRect(int32_t displayedPos) const
{
    const BitmapFontPtr& font = m_font;
    const int32_t glyphHeight = font->getGlyphHeight();
    const int32_t lineSpacing = font->getGlyphSpacing().height();
    const auto glyphs = static_cast<int32_t>(std::min(m_displayedText.size(), m_glyphCoords.size()));
    std::vector<TextEditLine>& lines = m_lines;
    screenLines(lines, true);

    for (size_t k = 0; k < lines.size(); ++k) {
        TextEditLine& line = lines[k];
        if (line.hasGlyphs)
            continue;
        if (k > 0) {
            // Going from top to bottom guarantees that the previous box is already set: with its
            // bottom at 40 and a spacing of 2, this line starts at 42.
            line.top = lineSpacing + lines[k - 1].bottom;
        } else {
            const auto later =
                std::find_if(lines.begin() + 1, lines.end(), [](const TextEditLine& l) { return l.hasGlyphs; });
            line.top = later != lines.end() ? later->top - lineSpacing - glyphHeight : m_drawArea.getTop();
        }
        line.bottom = line.top + glyphHeight;
        line.left = line.right = m_rect.getLeft() + m_padding.left;
    }

    const TextEditLine* cursorLine = &lines.back();
    for (const TextEditLine& line : lines) {
        // The end is inclusive because it is the line's own "\n". For "ab\ncd" the lines are 0 to
        // 2 and 3 to 5, so index 2 stays on the first.
        if (line.start <= displayedPos && displayedPos <= line.end) {
            cursorLine = &line;
            break;
        }
    }
    int32_t x = cursorLine->left;
    if (cursorLine->hasGlyphs) {
        // Prefers the left edge of the glyph at the cursor, then the right edge of the one before
        // it. At index 3 of "abc" no glyph follows, so the right edge of "c" is used.
        if (displayedPos < glyphs && m_glyphCoords[static_cast<size_t>(displayedPos)].first.isValid())
            x = m_glyphCoords[static_cast<size_t>(displayedPos)].first.getLeft();
        else if (displayedPos >= 1 && displayedPos - 1 < glyphs &&
                 m_glyphCoords[static_cast<size_t>(displayedPos - 1)].first.isValid())
            x = m_glyphCoords[static_cast<size_t>(displayedPos - 1)].first.getRight();
    }
    return {x, cursorLine->top, 1, glyphHeight};
}

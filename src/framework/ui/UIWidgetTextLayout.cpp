// The widget text with its font: fonts and outlines, the laid-out text's
// size, the hit areas of its spans, HTML white space and the glyph quads the
// draw adds to the interface's pool.
#include "framework/ui/UIWidget.h"

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/TTFLoader.h"
#include "framework/html/HtmlNode.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>

namespace {

// Counts how often drawText built quads instead of reusing them. Atomic, so it can be read while
// another thread draws; relaxed order is enough because no other data depends on it.
std::atomic<uint64_t> textQuadRebuildCount{0};

// x − x·(1 − 1/scale) in single precision, truncated toward zero; a tiny
// scale's huge results are held to the 32-bit range.
int32_t unscaled(int32_t value, float scale)
{
    // The result is in effect value / scale: 100 becomes 50 at scale 2 and 200 at scale 0.5. Scale
    // 1 returns early and so keeps large values exact, which a float could not.
    if (scale == 1.0f)
        return value;
    const float x = static_cast<float>(value);
    const float result = x - x * (1.0f - 1.0f / scale);
    // A tiny scale makes 1 / scale infinite: the sign then picks the limit, and a value of 0,
    // which gives not-a-number, stays 0.
    if (!std::isfinite(result))
        return result > 0 ? INT32_MAX : (result < 0 ? INT32_MIN : 0);
    return static_cast<int32_t>(std::clamp<double>(std::trunc(result), INT32_MIN, INT32_MAX));
}

// The range 9 to 13 holds tab, line feed, vertical tab, form feed and carriage return.
bool isHtmlBlank(unsigned char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

bool isInlineNode(const HtmlNode* node)
{
    if (!node)
        return false;
    if (node->getType() == HtmlNodeType::Text)
        return true;
    if (!node->isElement())
        return false;
    // An element without a display style counts as inline, and so do values such as "inline-block"
    // that begin with that word.
    const std::string display = node->getStyle("display");
    return display.empty() || display.starts_with("inline");
}

// Runs of blanks become one ' '; '\n' is kept, ending a run, when newlines are
// kept; then the edges are trimmed.
std::string collapseBlanks(std::string_view text, bool keepNewlines)
{
    // A run is only noted in inBlank and written as one space when the next kept character
    // arrives. "a", two blanks, a line break, two blanks and "b" become "a b", or "a", space, line
    // break, space, "b" when newlines are kept.
    std::string out;
    out.reserve(text.size());
    bool inBlank = false;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\r' || c == '\t' || c == '\f' || c == '\v' || (c == '\n' && !keepNewlines);
        if (blank) {
            inBlank = true;
            continue;
        }
        if (inBlank)
            out += ' ';
        inBlank = false;
        out += c;
    }
    if (inBlank)
        out += ' ';
    // With newlines kept, a line break at either edge is not trimmed and also protects the blanks
    // on its inner side.
    const std::string_view trimmed = keepNewlines ? " \t\r\f\v" : " \t\r\n\f\v";
    const size_t first = out.find_first_not_of(trimmed);
    if (first == std::string::npos)
        return {};
    const size_t last = out.find_last_not_of(trimmed);
    return out.substr(first, last - first + 1);
}

// Index map from the text to the text as wrapped: each index of the text, and
// its end, to the index it moved to.
std::vector<size_t> wrapIndexMap(std::string_view text, std::string_view drawText)
{
    const size_t n = text.size();
    const size_t m = drawText.size();
    std::vector<size_t> map(n + 1, 0);
    size_t i = 0;
    size_t j = 0;
    // Each step moves at least one index forward, so the loop ends. It compares both texts and
    // allows for breaks and hyphens that wrapping put in and for spaces it took out. "ab cd"
    // wrapped as "ab", line break, "cd" gives the map 0, 1, 3, 3, 4, 5.
    while (i < n || j < m) {
        // Written again while j moves on, so the last value stands: an index before an inserted
        // break or hyphen ends up behind it.
        if (i < n)
            map[i] = j;
        if (i < n && j < m && text[i] == drawText[j]) {
            ++i;
            ++j;
        } else if (j < m && (drawText[j] == '\n' || drawText[j] == '-')) {
            ++j;
        } else if (i < n && (j >= m || drawText[j] != ' ') && text[i] == ' ') {
            // A space of the text that wrapping dropped: only the text's index moves on.
            ++i;
        } else if (i < n && j < m) {
            // Differing characters are passed in pairs, for example where an overflow mark
            // replaced the end of the text.
            ++i;
            ++j;
        } else if (i >= n) {
            ++j;
        } else {
            ++i;
        }
    }
    // The loop ends with j at the end of the drawn text, so a span reaching the end of the text
    // also reaches the end of what is drawn.
    map[n] = j;
    return map;
}

}

uint64_t UIWidget::textQuadRebuilds()
{
    return textQuadRebuildCount.load(std::memory_order_relaxed);
}

void UIWidget::setFont(const std::string& name)
{
    m_font = g_fonts.getFont(name);
    // Forgets the TrueType source; otherwise setStroke would reload that file and replace the font
    // set here.
    textPart().ttfFontFile.clear();
    textPart().ttfFontName.clear();
    textPart().ttfFontSize = 0;
    // The HTML size is measured with the new font before the scheduled update and the ancestors'
    // refresh, which follow.
    updateHtmlTextSize();
    updateText();
    onFontChange(name);
    scheduleHtmlUpdate(PropHtmlSizeDirty);
    refreshAutoSizedAncestors(true);
}

std::string UIWidget::getFont() const
{
    return m_font ? m_font->getName() : std::string();
}

// Switches to a TrueType font, which is registered under a name made from file, size and outline;
// an outline change therefore means another font.
void UIWidget::setTTFFont(const std::string& file, int32_t size, int32_t strokeWidth, const Color& strokeColor)
{
    const std::string name = TTFLoader::fontName(file, size, strokeWidth, strokeColor);
    // Loads only if no font of that name exists yet. On failure it returns before anything is
    // changed, so the widget keeps its font and outline.
    if (!g_fonts.fontExists(name) && g_fonts.loadTTFFont(file, size, strokeWidth, strokeColor).empty()) {
        g_logger.error("Failed to load TTF font: {}", file);
        return;
    }
    // Drops the extension and then the folders: "data/fonts/menu.ttf" becomes "menu".
    std::string base = file;
    if (const size_t dot = base.rfind('.'); dot != std::string::npos)
        base.resize(dot);
    if (const size_t slash = base.find_last_of("/\\"); slash != std::string::npos)
        base.erase(0, slash + 1);

    textPart().strokeWidth = strokeWidth;
    textPart().strokeColor = strokeColor;
    // setStroke passes this very field as the file argument, so it must not be cleared before this
    // assignment.
    textPart().ttfFontFile = file;
    textPart().ttfFontName = std::move(base);
    textPart().ttfFontSize = size;
    m_font = g_fonts.getFont(name);
    updateHtmlTextSize();
    updateText();
    onFontChange(file);
    scheduleHtmlUpdate(PropHtmlSizeDirty);
    refreshAutoSizedAncestors(true);
}

void UIWidget::setStroke(int32_t width, const Color& color)
{
    // The outline is part of the loaded font, so a new one means going through setTTFFont again
    // with the remembered file and size.
    if (m_font && !textPart().ttfFontFile.empty() && textPart().ttfFontSize > 0) {
        setTTFFont(textPart().ttfFontFile, textPart().ttfFontSize, width, color);
        return;
    }
    if (m_font) {
        // A TrueType font's name: base "_" size, an outline after "_s".
        std::string_view name = m_font->getName();
        if (const size_t stroke = name.find("_s"); stroke != std::string_view::npos)
            name = name.substr(0, stroke);
        const size_t underscore = name.rfind('_');
        if (underscore != std::string_view::npos && underscore + 1 < name.size()) {
            // Reached when no file is remembered: base and size are then read back from the font's
            // name. "menu_12_s1" is cut to "menu_12", which gives "menu" and 12.
            const std::string_view digits = name.substr(underscore + 1);
            int32_t size = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
            if (error == std::errc() && end != digits.data()) {
                setTTFFont(std::string(name.substr(0, underscore)), size, width, color);
                return;
            }
        }
    }
    // For a font without a readable size, or no font, the outline is only stored.
    textPart().strokeWidth = width;
    textPart().strokeColor = color;
}

// The widget of an HTML text node uses its parent's wrap options, so the text pieces within one
// element share them. updateText wraps with this object and applyHtmlWhiteSpace resets fields in
// it.
TextWrapOptions& UIWidget::getTextStyleOwner()
{
    if (m_htmlNode && m_htmlNode->getType() == HtmlNodeType::Text && m_parent)
        return m_parent->textPart().style;
    return textPart().style;
}

Size UIWidget::sizeForText(const Size& textSize) const
{
    // A scale below 1 asks for the unscaled size.
    const float factor = std::max(textPart().fontScale, 1.0f);
    // Summed in 64 bits and held to the int range after scaling. Padding and offset are scaled
    // too: text 40 wide, padding 3 on each side, offset 2 and scale 1.5 give 48 * 1.5 = 72.
    const auto scaled = [factor](int64_t value) {
        return static_cast<int32_t>(std::clamp<double>(std::trunc(static_cast<double>(value) * factor), INT32_MIN,
                                                       INT32_MAX));
    };
    return {scaled(int64_t{textSize.width()} + m_padding.left + m_padding.right + textPart().offset.x),
            scaled(int64_t{textSize.height()} + m_padding.top + m_padding.bottom + textPart().offset.y)};
}

// Changes only the directions that are empty or marked for auto-resize.
void UIWidget::resizeForText(const Size& textSize)
{
    const Size wanted = sizeForText(textSize);
    Size size = getSize();
    // A wrapping text keeps its width even with horizontal auto-resize, because that width is what
    // the lines were broken to.
    if (size.width() < 1 || (isTextHorizontalAutoResize() && !isTextWrap()))
        size.setWidth(wanted.width());
    if (size.height() < 1 || isTextVerticalAutoResize())
        size.setHeight(wanted.height());
    // Stops when the size already fits, so repeated layouts neither set the size again nor fill
    // the event queue.
    if (size == getSize())
        return;
    if (textPart().drawing) {
        // The draw changes no geometry: the logic thread does, at its next poll.
        const UIWidgetPtr self = asWidgetPtr();
        // The event holds a strong pointer, so the object outlives the wait; the widget may still
        // be destroyed by then, hence the check when the event runs.
        if (self)
            g_dispatcher.addEvent([self, size] {
                if (!self->isDestroyed())
                    self->setSize(size);
            });
        return;
    }
    setSize(size);
}

// Sets both directions whatever the flags say, from the size measured by the last updateText.
void UIWidget::resizeToText()
{
    setSize(sizeForText(textPart().size));
}

// Works out one rectangle per byte of the drawn text, in the coordinates of m_rect, and hands them
// to buildTextEventAreas. drawText calls it while building quads and only when a text listener is
// set.
void UIWidget::updateTextEventAreas()
{
    if (!m_rect.isValid() || !m_font)
        return;
    Size textSize;
    m_font->placeGlyphs(textPart().drawText, textPart().align, textPart().glyphPositions, &textSize);
    if (!m_rect.isValid() || isTextHorizontalAutoResize() || isTextVerticalAutoResize())
        resizeForText(textSize);

    const Rect content(m_rect.getLeft() + m_padding.left, m_rect.getTop() + m_padding.top,
                       m_rect.getWidth() - m_padding.left - m_padding.right,
                       m_rect.getHeight() - m_padding.top - m_padding.bottom);
    const auto& glyphSizes = m_font->getGlyphSizes();
    // Sized to the drawn text so that indices agree with it. Bytes up to 31, line breaks among
    // them, and glyphs outside the content keep an empty rectangle.
    textPart().glyphRects.assign(textPart().drawText.size(), Rect());
    for (size_t i = 0; i < textPart().drawText.size() && i < textPart().glyphPositions.size(); ++i) {
        const auto c = static_cast<uint8_t>(textPart().drawText[i]);
        if (c <= 31)
            continue;
        Rect r(textPart().glyphPositions[i], glyphSizes[c]);
        // Moves the text block as a whole inside the content: with content 100 wide and text 40
        // wide, centring shifts by 30 and right alignment by 60.
        if (textPart().align & Fw::AlignBottom)
            r.translate(0, content.getHeight() - textSize.height());
        else if (textPart().align & Fw::AlignVerticalCenter)
            r.translate(0, (content.getHeight() - textSize.height()) / 2);
        if (textPart().align & Fw::AlignRight)
            r.translate(content.getWidth() - textSize.width(), 0);
        else if (textPart().align & Fw::AlignHorizontalCenter)
            r.translate((content.getWidth() - textSize.width()) / 2, 0);
        r.translate(content.getTopLeft());
        if (r.intersects(content)) {
            r.setRight(std::min(r.getRight(), content.getRight()));
            r.setBottom(std::min(r.getBottom(), content.getBottom()));
            textPart().glyphRects[i] = r;
        }
    }
    buildTextEventAreas(textPart().glyphRects);
}

void UIWidget::buildTextEventAreas(const std::vector<Rect>& glyphRects)
{
    textPart().eventAreas.clear();
    textPart().underlineRects.clear();
    if (glyphRects.empty() || textPart().events.empty())
        return;

    // A copy, because the places are turned into places in the drawn text for this layout; the
    // stored events keep indexing the stored text.
    std::vector<TextEvent> events = textPart().events;
    if (isTextWrap() && m_rect.isValid() && textPart().drawText != textPart().text) {
        const std::vector<size_t> map = wrapIndexMap(textPart().text, textPart().drawText);
        const uint64_t textLength = textPart().text.size();
        const uint64_t drawLength = textPart().drawText.size();
        for (TextEvent& event : events) {
            const uint64_t a = std::min(event.start, textLength);
            const uint64_t b = std::min(event.end, textLength);
            if (a < b) {
                event.start = std::min<uint64_t>(map[a], drawLength);
                event.end = std::min<uint64_t>(map[b], drawLength);
            } else {
                // A span that is empty once held to the text's length becomes the range 0 to 0 and
                // yields no area.
                event.start = event.end = 0;
            }
        }
    }

    // Ends one line of a span: stores its area, adds the underline and empties the rectangle for
    // the next line. A span over two lines thus gives two areas with the same text.
    const auto close = [this](Rect& current, const TextEvent& event) {
        if (!current.isValid())
            return;
        textPart().eventAreas.push_back({current, event.text});
        if (!event.noUnderline) {
            // Dots of 2 by 2 pixels, 4 apart, on the bottom two rows: left 10 and width 10 give
            // dots at 10, 14 and 18.
            for (int32_t x = current.getLeft(); x < current.getLeft() + current.getWidth(); x += 4)
                textPart().underlineRects.emplace_back(x, current.getTop() + current.getHeight() - 2, 2, 2);
        }
        current = Rect();
    };
    for (const TextEvent& event : events) {
        const uint64_t a = std::min<uint64_t>(event.start, glyphRects.size());
        const uint64_t b = std::min<uint64_t>(event.end, glyphRects.size());
        Rect current;
        bool lineStart = true;
        for (uint64_t i = a; i < b; ++i) {
            if (i < textPart().drawText.size() && textPart().drawText[i] == '\n') {
                close(current, event);
                lineStart = true;
            } else if (lineStart) {
                current = glyphRects[i];
                lineStart = false;
            } else {
                // Only the width grows; position and height stay those of the line's first glyph.
                current.setWidth(current.getWidth() + glyphRects[i].getWidth());
            }
        }
        close(current, event);
    }
}

// Applies the CSS white-space value to the stored text and the wrap flags, then measures the
// result. It rewrites the text in place, so blanks removed here are gone from the stored text.
void UIWidget::applyHtmlWhiteSpace()
{
    if (!m_htmlNode)
        return;
    std::string ws = m_htmlNode->getStyle("white-space");
    if (ws.empty())
        ws = "normal";
    TextWrapOptions& style = getTextStyleOwner();
    // Without a style on the node these go back to normal, so that a value left from an earlier
    // style does not stay in force.
    if (m_htmlNode->getStyle("overflow-wrap").empty())
        style.overflowWrap = TextWrapOptions::OverflowWrapNormal;
    if (m_htmlNode->getStyle("word-break").empty())
        style.wordBreak = TextWrapOptions::WordBreakNormal;
    setPropertyFlag(PropTextHorizontalAutoResize, false);
    setPropertyFlag(PropTextVerticalAutoResize, false);

    // Noted before the text is changed, since collapsing trims both edges. A blank beside an
    // inline sibling separates two words and has to come back: two spaces, "and", two spaces
    // between inline siblings end as " and " with one space each side.
    bool leading = false;
    bool trailing = false;
    const HtmlNode* node = m_htmlNode.get();
    const HtmlNode* parent = node->parentNode();
    if (!textPart().text.empty() && parent) {
        const auto& siblings = parent->getChildren();
        const bool isChild = std::any_of(siblings.begin(), siblings.end(),
                                         [node](const HtmlNodePtr& child) { return child.get() == node; });
        // The siblings are asked for only if the parent really lists this node among its children.
        if (isChild) {
            leading = isHtmlBlank(static_cast<unsigned char>(textPart().text.front())) &&
                isInlineNode(node->previousSibling());
            trailing =
                isHtmlBlank(static_cast<unsigned char>(textPart().text.back())) && isInlineNode(node->nextSibling());
        }
    }

    const bool pre = ws == "pre" || ws == "pre-wrap" || ws == "pre-line";
    if (pre) {
        // Drops one line break at the very start, counting "\r\n" as one; further ones stay.
        if (textPart().text.starts_with("\r\n"))
            textPart().text.erase(0, 2);
        else if (textPart().text.starts_with('\n'))
            textPart().text.erase(0, 1);
    }
    // "nowrap" and "pre" do not wrap, so their widgets take both sizes from the text; the other
    // values wrap within the width they are given.
    const bool wrap = ws != "nowrap" && ws != "pre";
    setPropertyFlag(PropTextWrap, wrap);
    setPropertyFlag(PropTextHorizontalAutoResize, !wrap);
    setPropertyFlag(PropTextVerticalAutoResize, !wrap);
    if (ws != "pre" && ws != "pre-wrap") {
        textPart().text = collapseBlanks(textPart().text, ws == "pre-line");
        if (textPart().text.empty()) {
            // A text of blanks alone stays as one space next to an inline sibling and otherwise
            // becomes empty.
            if (leading || trailing)
                textPart().text = " ";
        } else {
            if (leading)
                textPart().text.insert(textPart().text.begin(), ' ');
            if (trailing)
                textPart().text.push_back(' ');
        }
    }
    updateHtmlTextSize();
}

// Measures the stored text before any wrapping or cutting, from the top left, as the size HTML
// layout starts from.
void UIWidget::updateHtmlTextSize()
{
    if (!m_htmlNode || !m_font)
        return;
    // The positions are not needed, so they go to a buffer reused by each thread and leave
    // glyphPositions, which belongs to the drawn text, untouched.
    thread_local std::vector<Point> scratch;
    const Size oldSize = textPart().htmlSize;
    m_font->placeGlyphs(textPart().text, Fw::AlignTopLeft, scratch, &textPart().htmlSize);
    // Ancestors are disturbed only when the measured size really changed.
    if (textPart().htmlSize != oldSize)
        invalidateAutoHeightAncestors();
}

// Drops the quads and the place they were built for. setColor uses it when coloured text needs new
// buffers.
void UIWidget::clearTextCoords()
{
    textPart().coords.clear();
    textPart().colorCoords.clear();
    textPart().cachedScreenCoords = Rect();
}

// Draws from kept quads while the place stays the same and rebuilds them otherwise. Both early
// returns come before the drawing flag is set, so it cannot be left on by them.
void UIWidget::drawText(const Rect& screenCoords)
{
    if (!m_textPart || !m_font)
        return;
    // The part stays where it is while updateText lays the text out again.
    UIWidgetText& text = *m_textPart;
    if (text.drawText.empty() || text.color.getAlphaF() == 0.0f)
        return;
    UIDrawTarget& pool = UIDrawTarget::get();
    const TexturePtr& texture = m_font->getTexture();
    // From here until the flag is cleared, a resize asked for by the layout is queued by
    // resizeForText instead of done at once.
    text.drawing = true;
    // Looked up once: the quads are built for the place the pool then draws
    // them from, even when the main thread's atlas takes the font in between.
    const AtlasRegion* region = pool.getAtlasRegion(texture);
    // The font texture has moved to another place. updateText also empties cachedScreenCoords, so
    // the kept quads, built for the old place, no longer match below.
    if (region != text.atlasRegion) {
        text.atlasRegion = region;
        updateText();
    }

    if (!KeptPictures::reuse(KeptPictures::WidgetTextQuads, screenCoords == text.cachedScreenCoords)) {
        text.cachedScreenCoords = screenCoords;
        textQuadRebuildCount.fetch_add(1, std::memory_order_relaxed);
        // The whole drawing is scaled further down, so positions are divided by the scale first:
        // at scale 2 a left edge of 100 is built at 50 and lands on 100 again.
        const Point offset(unscaled(text.offset.x, text.fontScale), unscaled(text.offset.y, text.fontScale));
        Rect textRect(
            Point(unscaled(screenCoords.getLeft(), text.fontScale), unscaled(screenCoords.getTop(), text.fontScale)),
            Point(unscaled(screenCoords.getRight(), text.fontScale),
                  unscaled(screenCoords.getBottom(), text.fontScale)));
        textRect.translate(offset);
        if (hasEventListener(EVENT_TEXT_CLICK) || hasEventListener(EVENT_TEXT_HOVER))
            updateTextEventAreas();

        if (text.drawColoredRuns.empty()) {
            // Only one of the two kinds of buffer is in use; the other is emptied so that it holds
            // no old quads.
            text.colorCoords.clear();
            m_font->fillTextCoords(text.coords, text.drawText, text.size, text.align, textRect, text.glyphPositions,
                                   region);
        } else {
            // One buffer a distinct colour; each run's glyphs keep their places.
            text.coords.clear();
            thread_local TextColors colors;
            colors.clear();
            for (const TextColorRun& run : text.drawColoredRuns)
                colors.emplace_back(static_cast<int>(std::min<uint64_t>(run.position, INT32_MAX)), run.color);
            m_font->fillTextColorCoords(text.colorCoords, text.drawText, colors, text.size, text.align, textRect,
                                        text.glyphPositions, region);
        }
    }
    text.drawing = false;

    const bool scaled = text.fontScale != 1.0f;
    if (scaled) {
        pool.pushTransformMatrix();
        pool.scale(text.fontScale);
    }
    pool.setDrawOrder(text.drawOrder);
    if (text.drawColoredRuns.empty()) {
        // The colour is given at draw time here, which is why setColor need not rebuild the quads
        // of plain text.
        pool.addTexturedCoordsBuffer(texture, region, text.coords, text.color);
    } else {
        for (const auto& [color, coords] : text.colorCoords)
            pool.addTexturedCoordsBuffer(texture, region, *coords, color);
    }
    pool.resetDrawOrder();
    if (scaled)
        pool.popTransformMatrix();
    // Drawn after the scale is taken off, since these rectangles come from m_rect and were not
    // divided by it. The dots use the widget's text colour, even under coloured runs.
    for (const Rect& dot : text.underlineRects)
        pool.addFilledRect(dot, text.color);
}

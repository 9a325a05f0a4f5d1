// The widget text with its font: fonts and outlines, the laid-out text's
// size, the hit areas of its spans, HTML white space and the glyph quads the
// draw adds to the interface's pool.
#include "framework/ui/UIWidget.h"

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/TTFLoader.h"
#include "framework/html/HtmlNode.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>

namespace {

std::atomic<uint64_t> textQuadRebuildCount{0};

// x − x·(1 − 1/scale) in single precision, truncated toward zero; a tiny
// scale's huge results are held to the 32-bit range.
int32_t unscaled(int32_t value, float scale)
{
    if (scale == 1.0f)
        return value;
    const float x = static_cast<float>(value);
    const float result = x - x * (1.0f - 1.0f / scale);
    if (!std::isfinite(result))
        return result > 0 ? INT32_MAX : (result < 0 ? INT32_MIN : 0);
    return static_cast<int32_t>(std::clamp<double>(std::trunc(result), INT32_MIN, INT32_MAX));
}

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
    const std::string display = node->getStyle("display");
    return display.empty() || display.starts_with("inline");
}

// Runs of blanks become one ' '; '\n' is kept, ending a run, when newlines are
// kept; then the edges are trimmed.
std::string collapseBlanks(std::string_view text, bool keepNewlines)
{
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
    while (i < n || j < m) {
        if (i < n)
            map[i] = j;
        if (i < n && j < m && text[i] == drawText[j]) {
            ++i;
            ++j;
        } else if (j < m && (drawText[j] == '\n' || drawText[j] == '-')) {
            ++j;
        } else if (i < n && (j >= m || drawText[j] != ' ') && text[i] == ' ') {
            ++i;
        } else if (i < n && j < m) {
            ++i;
            ++j;
        } else if (i >= n) {
            ++j;
        } else {
            ++i;
        }
    }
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
    m_ttfFontFile.clear();
    m_ttfFontName.clear();
    m_ttfFontSize = 0;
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

void UIWidget::setTTFFont(const std::string& file, int32_t size, int32_t strokeWidth, const Color& strokeColor)
{
    const std::string name = TTFLoader::fontName(file, size, strokeWidth, strokeColor);
    if (!g_fonts.fontExists(name) && g_fonts.loadTTFFont(file, size, strokeWidth, strokeColor).empty()) {
        g_logger.error("Failed to load TTF font: {}", file);
        return;
    }
    std::string base = file;
    if (const size_t dot = base.rfind('.'); dot != std::string::npos)
        base.resize(dot);
    if (const size_t slash = base.find_last_of("/\\"); slash != std::string::npos)
        base.erase(0, slash + 1);

    m_strokeWidth = strokeWidth;
    m_strokeColor = strokeColor;
    m_ttfFontFile = file;
    m_ttfFontName = std::move(base);
    m_ttfFontSize = size;
    m_font = g_fonts.getFont(name);
    updateHtmlTextSize();
    updateText();
    onFontChange(file);
    scheduleHtmlUpdate(PropHtmlSizeDirty);
    refreshAutoSizedAncestors(true);
}

void UIWidget::setStroke(int32_t width, const Color& color)
{
    if (m_font && !m_ttfFontFile.empty() && m_ttfFontSize > 0) {
        setTTFFont(m_ttfFontFile, m_ttfFontSize, width, color);
        return;
    }
    if (m_font) {
        // A TrueType font's name: base "_" size, an outline after "_s".
        std::string_view name = m_font->getName();
        if (const size_t stroke = name.find("_s"); stroke != std::string_view::npos)
            name = name.substr(0, stroke);
        const size_t underscore = name.rfind('_');
        if (underscore != std::string_view::npos && underscore + 1 < name.size()) {
            const std::string_view digits = name.substr(underscore + 1);
            int32_t size = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
            if (error == std::errc() && end != digits.data()) {
                setTTFFont(std::string(name.substr(0, underscore)), size, width, color);
                return;
            }
        }
    }
    m_strokeWidth = width;
    m_strokeColor = color;
}

TextWrapOptions& UIWidget::getTextStyleOwner()
{
    if (m_htmlNode && m_htmlNode->getType() == HtmlNodeType::Text && m_parent)
        return m_parent->m_textStyle;
    return m_textStyle;
}

Size UIWidget::sizeForText(const Size& textSize) const
{
    // A scale below 1 asks for the unscaled size.
    const float factor = std::max(m_fontScale, 1.0f);
    const auto scaled = [factor](int64_t value) {
        return static_cast<int32_t>(std::clamp<double>(std::trunc(static_cast<double>(value) * factor), INT32_MIN,
                                                       INT32_MAX));
    };
    return {scaled(int64_t{textSize.width()} + m_padding.left + m_padding.right + m_textOffset.x),
            scaled(int64_t{textSize.height()} + m_padding.top + m_padding.bottom + m_textOffset.y)};
}

void UIWidget::resizeForText(const Size& textSize)
{
    const Size wanted = sizeForText(textSize);
    Size size = getSize();
    if (size.width() < 1 || (isTextHorizontalAutoResize() && !isTextWrap()))
        size.setWidth(wanted.width());
    if (size.height() < 1 || isTextVerticalAutoResize())
        size.setHeight(wanted.height());
    if (size == getSize())
        return;
    if (m_drawingText) {
        // The draw changes no geometry: the logic thread does, at its next poll.
        const UIWidgetPtr self = asWidgetPtr();
        if (self)
            g_dispatcher.addEvent([self, size] {
                if (!self->isDestroyed())
                    self->setSize(size);
            });
        return;
    }
    setSize(size);
}

void UIWidget::resizeToText()
{
    setSize(sizeForText(m_textSize));
}

void UIWidget::updateTextEventAreas()
{
    if (!m_rect.isValid() || !m_font)
        return;
    Size textSize;
    m_font->placeGlyphs(m_drawText, m_textAlign, m_glyphPositions, &textSize);
    if (!m_rect.isValid() || isTextHorizontalAutoResize() || isTextVerticalAutoResize())
        resizeForText(textSize);

    const Rect content(m_rect.getLeft() + m_padding.left, m_rect.getTop() + m_padding.top,
                       m_rect.getWidth() - m_padding.left - m_padding.right,
                       m_rect.getHeight() - m_padding.top - m_padding.bottom);
    const auto& glyphSizes = m_font->getGlyphSizes();
    m_glyphRects.assign(m_drawText.size(), Rect());
    for (size_t i = 0; i < m_drawText.size() && i < m_glyphPositions.size(); ++i) {
        const auto c = static_cast<uint8_t>(m_drawText[i]);
        if (c <= 31)
            continue;
        Rect r(m_glyphPositions[i], glyphSizes[c]);
        if (m_textAlign & Fw::AlignBottom)
            r.translate(0, content.getHeight() - textSize.height());
        else if (m_textAlign & Fw::AlignVerticalCenter)
            r.translate(0, (content.getHeight() - textSize.height()) / 2);
        if (m_textAlign & Fw::AlignRight)
            r.translate(content.getWidth() - textSize.width(), 0);
        else if (m_textAlign & Fw::AlignHorizontalCenter)
            r.translate((content.getWidth() - textSize.width()) / 2, 0);
        r.translate(content.getTopLeft());
        if (r.intersects(content)) {
            r.setRight(std::min(r.getRight(), content.getRight()));
            r.setBottom(std::min(r.getBottom(), content.getBottom()));
            m_glyphRects[i] = r;
        }
    }
    buildTextEventAreas(m_glyphRects);
}

void UIWidget::buildTextEventAreas(const std::vector<Rect>& glyphRects)
{
    m_textEventAreas.clear();
    m_underlineRects.clear();
    if (glyphRects.empty() || m_textEvents.empty())
        return;

    std::vector<TextEvent> events = m_textEvents;
    if (isTextWrap() && m_rect.isValid() && m_drawText != m_text) {
        const std::vector<size_t> map = wrapIndexMap(m_text, m_drawText);
        const uint64_t textLength = m_text.size();
        const uint64_t drawLength = m_drawText.size();
        for (TextEvent& event : events) {
            const uint64_t a = std::min(event.start, textLength);
            const uint64_t b = std::min(event.end, textLength);
            if (a < b) {
                event.start = std::min<uint64_t>(map[a], drawLength);
                event.end = std::min<uint64_t>(map[b], drawLength);
            } else {
                event.start = event.end = 0;
            }
        }
    }

    const auto close = [this](Rect& current, const TextEvent& event) {
        if (!current.isValid())
            return;
        m_textEventAreas.push_back({current, event.text});
        if (!event.noUnderline) {
            for (int32_t x = current.getLeft(); x < current.getLeft() + current.getWidth(); x += 4)
                m_underlineRects.emplace_back(x, current.getTop() + current.getHeight() - 2, 2, 2);
        }
        current = Rect();
    };
    for (const TextEvent& event : events) {
        const uint64_t a = std::min<uint64_t>(event.start, glyphRects.size());
        const uint64_t b = std::min<uint64_t>(event.end, glyphRects.size());
        Rect current;
        bool lineStart = true;
        for (uint64_t i = a; i < b; ++i) {
            if (i < m_drawText.size() && m_drawText[i] == '\n') {
                close(current, event);
                lineStart = true;
            } else if (lineStart) {
                current = glyphRects[i];
                lineStart = false;
            } else {
                current.setWidth(current.getWidth() + glyphRects[i].getWidth());
            }
        }
        close(current, event);
    }
}

void UIWidget::applyHtmlWhiteSpace()
{
    if (!m_htmlNode)
        return;
    std::string ws = m_htmlNode->getStyle("white-space");
    if (ws.empty())
        ws = "normal";
    TextWrapOptions& style = getTextStyleOwner();
    if (m_htmlNode->getStyle("overflow-wrap").empty())
        style.overflowWrap = TextWrapOptions::OverflowWrapNormal;
    if (m_htmlNode->getStyle("word-break").empty())
        style.wordBreak = TextWrapOptions::WordBreakNormal;
    setPropertyFlag(PropTextHorizontalAutoResize, false);
    setPropertyFlag(PropTextVerticalAutoResize, false);

    bool leading = false;
    bool trailing = false;
    const HtmlNode* node = m_htmlNode.get();
    const HtmlNode* parent = node->parentNode();
    if (!m_text.empty() && parent) {
        const auto& siblings = parent->getChildren();
        const bool isChild = std::any_of(siblings.begin(), siblings.end(),
                                         [node](const HtmlNodePtr& child) { return child.get() == node; });
        if (isChild) {
            leading = isHtmlBlank(static_cast<unsigned char>(m_text.front())) && isInlineNode(node->previousSibling());
            trailing = isHtmlBlank(static_cast<unsigned char>(m_text.back())) && isInlineNode(node->nextSibling());
        }
    }

    const bool pre = ws == "pre" || ws == "pre-wrap" || ws == "pre-line";
    if (pre) {
        if (m_text.starts_with("\r\n"))
            m_text.erase(0, 2);
        else if (m_text.starts_with('\n'))
            m_text.erase(0, 1);
    }
    const bool wrap = ws != "nowrap" && ws != "pre";
    setPropertyFlag(PropTextWrap, wrap);
    setPropertyFlag(PropTextHorizontalAutoResize, !wrap);
    setPropertyFlag(PropTextVerticalAutoResize, !wrap);
    if (ws != "pre" && ws != "pre-wrap") {
        m_text = collapseBlanks(m_text, ws == "pre-line");
        if (m_text.empty()) {
            if (leading || trailing)
                m_text = " ";
        } else {
            if (leading)
                m_text.insert(m_text.begin(), ' ');
            if (trailing)
                m_text.push_back(' ');
        }
    }
    updateHtmlTextSize();
}

void UIWidget::updateHtmlTextSize()
{
    if (!m_htmlNode || !m_font)
        return;
    thread_local std::vector<Point> scratch;
    const Size oldSize = m_htmlTextSize;
    m_font->placeGlyphs(m_text, Fw::AlignTopLeft, scratch, &m_htmlTextSize);
    if (m_htmlTextSize != oldSize)
        invalidateAutoHeightAncestors();
}

void UIWidget::clearTextCoords()
{
    m_textQuads.clear();
    m_coloredTextQuads.clear();
    m_textQuadCaches.clear();
    m_textCachedScreenCoords = Rect();
}

void UIWidget::drawText(const Rect& screenCoords)
{
    if (m_drawText.empty() || m_color.getAlphaF() == 0.0f || !m_font)
        return;
    UIDrawTarget& pool = UIDrawTarget::get();
    const TexturePtr& texture = m_font->getTexture();
    m_drawingText = true;
    if (const void* region = pool.getAtlasRegion(texture); region != m_textAtlasRegion) {
        m_textAtlasRegion = region;
        updateText();
    }

    if (screenCoords != m_textCachedScreenCoords) {
        m_textCachedScreenCoords = screenCoords;
        textQuadRebuildCount.fetch_add(1, std::memory_order_relaxed);
        const Point offset(unscaled(m_textOffset.x, m_fontScale), unscaled(m_textOffset.y, m_fontScale));
        Rect textRect(Point(unscaled(screenCoords.getLeft(), m_fontScale), unscaled(screenCoords.getTop(), m_fontScale)),
                      Point(unscaled(screenCoords.getRight(), m_fontScale),
                            unscaled(screenCoords.getBottom(), m_fontScale)));
        textRect.translate(offset);
        if (hasEventListener(EVENT_TEXT_CLICK) || hasEventListener(EVENT_TEXT_HOVER))
            updateTextEventAreas();

        const auto toQuads = [](const std::vector<GlyphQuad>& glyphs, std::vector<TexturedQuad>& quads) {
            for (const auto& [dest, src] : glyphs)
                quads.push_back({dest, src});
        };
        m_textQuads.clear();
        m_coloredTextQuads.clear();
        m_textQuadCaches.clear();
        if (m_drawColoredRuns.empty()) {
            toQuads(m_font->getDrawTextCoords(m_drawText, m_textSize, m_textAlign, textRect, m_glyphPositions),
                    m_textQuads);
        } else {
            // One quad list a distinct colour; each run's glyphs keep their places.
            const size_t length = std::min(m_drawText.size(), m_glyphPositions.size());
            std::vector<Point> positions;
            for (size_t k = 0; k < m_drawColoredRuns.size(); ++k) {
                const size_t begin = std::min<uint64_t>(m_drawColoredRuns[k].position, length);
                const size_t end = k + 1 < m_drawColoredRuns.size()
                                       ? std::min<uint64_t>(m_drawColoredRuns[k + 1].position, length)
                                       : length;
                if (begin >= end)
                    continue;
                const Color& color = m_drawColoredRuns[k].color;
                auto found = std::find_if(m_coloredTextQuads.begin(), m_coloredTextQuads.end(),
                                          [&color](const auto& entry) { return entry.first == color; });
                if (found == m_coloredTextQuads.end())
                    found = m_coloredTextQuads.insert(m_coloredTextQuads.end(), {color, {}});
                positions.assign(m_glyphPositions.begin() + static_cast<ptrdiff_t>(begin),
                                 m_glyphPositions.begin() + static_cast<ptrdiff_t>(end));
                toQuads(m_font->getDrawTextCoords(std::string_view(m_drawText).substr(begin, end - begin),
                                                  m_textSize, m_textAlign, textRect, positions),
                        found->second);
            }
        }
    }
    m_drawingText = false;

    const bool scaled = m_fontScale != 1.0f;
    if (scaled) {
        pool.pushTransformMatrix();
        pool.scale(m_fontScale);
    }
    pool.setDrawOrder(m_textDrawOrder);
    if (m_drawColoredRuns.empty() || m_coloredTextQuads.empty()) {
        m_textQuadCaches.resize(1);
        pool.addCachedQuads(texture, m_textQuads, m_color, m_textQuadCaches[0]);
    } else {
        m_textQuadCaches.resize(m_coloredTextQuads.size());
        for (size_t i = 0; i < m_coloredTextQuads.size(); ++i)
            pool.addCachedQuads(texture, m_coloredTextQuads[i].second, m_coloredTextQuads[i].first,
                                m_textQuadCaches[i]);
    }
    pool.resetDrawOrder();
    if (scaled)
        pool.popTransformMatrix();
    for (const Rect& dot : m_underlineRects)
        pool.addFilledRect(dot, m_color);
}

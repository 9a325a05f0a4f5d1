/*
 * Turns a widget's plain, coloured or span-tagged text into the laid-out string the draw uses, and
 * applies the text keys of a style. Setters store their value in the shared text part; those that
 * affect layout end in updateText, which strips span tags, cuts, wraps, places glyphs, may resize
 * the widget and empties cachedScreenCoords so the next draw rebuilds its quads. On an HTML
 * widget, setText instead settles the white space and schedules an HTML update. Colour runs and
 * spans hold byte positions in the stored text, so they are dropped before a new text replaces it.
 */
#include "framework/ui/UIWidget.h"

#include "framework/core/Logger.h"
#include "framework/core/stdext/StringUtils.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/ui/UIStyleKeys.h"
#include "framework/ui/UITranslator.h"

#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string_view>
#include <utility>

namespace {

// The keys of the chain in parseTextStyle; any other is passed by at once.
bool isTextChainKey(std::string_view tag)
{
    // Built once, on the first call; the views point at string literals and so stay valid. A key
    // added to the chain in parseTextStyle must be added here too, or it is skipped before its
    // branch is reached.
    static const absl::flat_hash_set<std::string_view> keys{
        "text", "text-align", "font", "font-size", "word-break", "overflow-wrap", "hyphens", "text-lang",
        "text-overflow-length", "text-overflow-character"};
    return keys.contains(tag);
}

constexpr std::string_view SpanOpen = "[text-event]";
constexpr std::string_view SpanClose = "[/text-event]";
// Counts only as the first byte of a span's text. withoutMark takes it off before positions are
// counted, so it takes up no place in the text.
constexpr char NoUnderlineMark = '\x01';

struct SpanMatch
{
    // npos also stands for "no match"; the loops over findSpan end on it.
    size_t begin = std::string_view::npos; // the opening tag
    size_t end = 0;                        // one past the closing tag
    // A view into the searched text, so that text must outlive the match.
    std::string_view inner;
};

// The next span at or after from: an opening tag and the first closing tag
// after it, with no line break between them. Linear: an opening tag whose
// span holds a line break is retried only after that break.
SpanMatch findSpan(std::string_view text, size_t from)
{
    while (true) {
        const size_t open = text.find(SpanOpen, from);
        if (open == std::string_view::npos)
            return {};
        const size_t innerBegin = open + SpanOpen.size();
        const size_t close = text.find(SpanClose, innerBegin);
        if (close == std::string_view::npos)
            return {};
        const std::string_view inner = text.substr(innerBegin, close - innerBegin);
        const size_t lineBreak = inner.find_last_of("\r\n");
        if (lineBreak == std::string_view::npos)
            return {open, close + SpanClose.size(), inner};
        // Example: opening tag, "a", line break, "b", opening tag, "c", closing tag. The first try
        // reaches the closing tag across the break and is refused; the search goes on at "b" and
        // returns the span "c".
        from = innerBegin + lineBreak + 1;
    }
}

struct ColorSegmentMatch
{
    size_t begin = std::string_view::npos; // the '{'
    size_t end = 0;                        // one past the '}'
    std::string_view text;
    std::string_view color;
};

// The next "{text, colour}" at or after from: the text runs to the last comma
// that still leaves a colour before the '}'; blanks after that comma are skipped,
// but one character always stays for the colour.
ColorSegmentMatch findColorSegment(std::string_view input, size_t from)
{
    while (true) {
        const size_t open = input.find('{', from);
        if (open == std::string_view::npos)
            return {};
        const size_t close = input.find('}', open + 1);
        if (close == std::string_view::npos)
            return {};
        // Walks back from the '}' and stops at open + 2, so the text keeps at least one character;
        // a comma right before the '}' leaves no colour and is passed over. "{a,b, red}" gives the
        // text "a,b" and the colour "red"; "{,red}" gives no match.
        for (size_t comma = close; comma-- > open + 2;) {
            if (input[comma] != ',' || comma + 1 >= close)
                continue;
            size_t colorBegin = comma + 1;
            while (colorBegin + 1 < close && input[colorBegin] == ' ')
                ++colorBegin;
            return {open, close + 1, input.substr(open + 1, comma - open - 1),
                    input.substr(colorBegin, close - colorBegin)};
        }
        // Any other '{' before this '}' has the same end and fewer commas.
        from = close + 1;
    }
}

// The span text without its leading no-underline mark.
std::string_view withoutMark(std::string_view inner, bool& noUnderline)
{
    noUnderline = !inner.empty() && inner.front() == NoUnderlineMark;
    if (noUnderline)
        inner.remove_prefix(1);
    return inner;
}

}

void UIWidget::setText(std::string_view text, bool dontFireScriptCall)
{
    // Copied before anything is changed: setTextOnlyUpperCase passes the stored text itself, which
    // is replaced below.
    std::string newText(text);
    if (isTextOnlyUpperCase())
        stdext::toUpper(newText);
    // The comparison is made after upper-casing. The same words with colour runs still go on,
    // because a plain text has to lose its colours.
    if (newText == textPart().text && textPart().coloredRuns.empty())
        return;
    textPart().coloredRuns.clear();
    textPart().drawColoredRuns.clear();
    textPart().colorCoords.clear();
    textPart().events.clear();
    std::string oldText = std::exchange(textPart().text, std::move(newText));
    // HTML text is not laid out here: the white space rules rewrite the stored text first, and the
    // scheduled update does the rest.
    if (isOnHtml() && !isTextEdit()) {
        applyHtmlWhiteSpace();
        scheduleHtmlUpdate(PropHtmlSizeDirty);
        refreshAutoSizedAncestors(true);
    } else {
        updateText();
    }
    // Fired last, with the text as stored, which may differ from the argument in case, white space
    // and span tags.
    if (!dontFireScriptCall)
        onTextChange(textPart().text, oldText);
}

void UIWidget::updateText()
{
    // Parsing takes the tags out of the stored text, so it must not run again while spans exist: a
    // second pass would find no tags and clear the spans.
    if ((hasEventListener(EVENT_TEXT_CLICK) || hasEventListener(EVENT_TEXT_HOVER)) && textPart().events.empty())
        parseTextEventMarkup();

    // The count is unsigned: a mark longer than the limit keeps the whole text.
    const size_t limit = textPart().overflowLength;
    std::string cutText;
    // Counts bytes, mark included: with limit 5 and the mark "...", "abcdefgh" becomes "ab...".
    // The stored text stays whole.
    if (limit > 0 && textPart().text.size() > limit)
        cutText = textPart().text.substr(0, limit - textPart().overflowCharacter.size()) + textPart().overflowCharacter;
    else
        cutText = textPart().text;

    // Wrapping may move the positions, so it works on a copy; coloredRuns keeps indexing the
    // stored text and each layout starts from it afresh.
    textPart().drawColoredRuns = textPart().coloredRuns;
    // Kept also for a rectangle without room to wrap in: a geometry notice of
    // the same width lays nothing out again. Otherwise a box that keeps giving
    // a wrapping text width 0, which the text answers by sizing the widget to
    // itself, would place and lay out again for ever within one poll.
    if (isTextWrap())
        textPart().wrapWidth = m_rect.getWidth();
    if (isTextWrap() && m_rect.isValid() && m_font) {
        // wrapText takes the runs with int positions, so larger ones are held to INT32_MAX. What
        // it leaves in them is written back below, with negative positions raised to 0.
        TextColors colors;
        colors.reserve(textPart().drawColoredRuns.size());
        for (const TextColorRun& run : textPart().drawColoredRuns)
            colors.emplace_back(static_cast<int>(std::min<uint64_t>(run.position, INT32_MAX)), run.color);
        // The offset shifts the text to the right and so takes room from the line: width 200 with
        // offset 10 wraps at 190.
        textPart().drawText = m_font->wrapText(cutText, textPart().wrapWidth - textPart().offset.x, getTextStyleOwner(),
                                               colors.empty() ? nullptr : &colors);
        for (size_t i = 0; i < colors.size() && i < textPart().drawColoredRuns.size(); ++i)
            textPart().drawColoredRuns[i].position = static_cast<uint64_t>(std::max(colors[i].first, 0));
    } else {
        textPart().drawText = std::move(cutText);
    }

    if (m_font)
        m_font->placeGlyphs(textPart().drawText, textPart().align, textPart().glyphPositions, &textPart().size);
    // A widget without a valid rectangle takes its size from the text even when no auto-resize
    // flag is set.
    if (!m_rect.isValid() || isTextHorizontalAutoResize() || isTextVerticalAutoResize())
        resizeForText(textPart().size);

    // An empty rectangle no longer matches the place of the last draw, so drawText builds the
    // quads anew.
    textPart().cachedScreenCoords = Rect();
    repaint();
}

// Rebuilds the stored text without its span tags and records where each span lies in the result.
// "Hi ", a span "you" and "!" become "Hi you!" with one event from 3 to 6, the end being one past
// the last byte.
void UIWidget::parseTextEventMarkup()
{
    // The matches are views into this string, so it has to stay unchanged while the stored text is
    // built up again.
    const std::string work = std::move(textPart().text);
    textPart().text.clear();
    textPart().events.clear();
    size_t from = 0;
    for (SpanMatch span = findSpan(work, 0); span.begin != std::string_view::npos; span = findSpan(work, from)) {
        textPart().text.append(work, from, span.begin - from);
        TextEvent event;
        const std::string_view inner = withoutMark(span.inner, event.noUnderline);
        event.text = inner;
        event.start = textPart().text.size();
        event.end = event.start + inner.size();
        textPart().text.append(inner);
        textPart().events.push_back(std::move(event));
        from = span.end;
    }
    // Appends what follows the last span, or the whole text if there was none.
    textPart().text.append(work, from);
}

// Splits the input into coloured and plain segments and adds one colour run for each. "Hp {90,
// red}!" is stored as "Hp 90!" with runs at 0, 3 and 5. Unlike setText it does not compare with
// the old text, so an equal text is laid out and reported again.
void UIWidget::setColoredText(std::string_view coloredText, bool dontFireScriptCall)
{
    textPart().coloredRuns.clear();
    textPart().drawColoredRuns.clear();
    textPart().colorCoords.clear();
    textPart().events.clear();
    textPart().coords.clear();

    std::string out;
    out.reserve(coloredText.size());
    const Color defaultColor = textPart().color;
    // Remembers the colour given to the unmarked segments, so that setColor can later tell them
    // from the marked ones.
    textPart().plainRunColor = textPart().color;
    textPart().coloredRuns.reserve(coloredText.size() / 20 + 5);

    // Spans are found by the span rule and counted in the segment without
    // their tags; the tags themselves go by a plain search for the pairs, which
    // also strips a pair around a line break (no span is made of it).
    const auto appendSegment = [this, &out](std::string_view segment, const Color& color) {
        // Pushed before anything is appended, so the run starts at the segment's first byte in the
        // output.
        textPart().coloredRuns.push_back({out.size(), color});
        if (segment.find(SpanOpen) == std::string_view::npos) {
            out.append(segment);
            return;
        }
        // Counts the bytes of the segment that stay once the span tags are gone. The output does
        // not grow in this loop, so out.size() plus this count is a place in the finished text.
        size_t kept = 0;
        size_t from = 0;
        for (SpanMatch span = findSpan(segment, 0); span.begin != std::string_view::npos;
             span = findSpan(segment, from)) {
            kept += span.begin - from;
            TextEvent event;
            const std::string_view inner = withoutMark(span.inner, event.noUnderline);
            event.text = inner;
            event.start = out.size() + kept;
            event.end = event.start + inner.size();
            kept += inner.size();
            textPart().events.push_back(std::move(event));
            from = span.end;
        }
        // One forward pass: a stretch once replaced is not searched again.
        size_t position = 0;
        for (size_t open = segment.find(SpanOpen); open != std::string_view::npos;
             open = segment.find(SpanOpen, position)) {
            const size_t innerBegin = open + SpanOpen.size();
            const size_t close = segment.find(SpanClose, innerBegin);
            // An opening tag without a closing one is ordinary text: it is copied with the rest of
            // the segment below.
            if (close == std::string_view::npos)
                break;
            bool noUnderline = false;
            out.append(segment.substr(position, open - position));
            out.append(withoutMark(segment.substr(innerBegin, close - innerBegin), noUnderline));
            position = close + SpanClose.size();
        }
        out.append(segment.substr(position));
    };

    size_t from = 0;
    for (ColorSegmentMatch match = findColorSegment(coloredText, 0); match.begin != std::string_view::npos;
         match = findColorSegment(coloredText, from)) {
        if (match.begin > from)
            appendSegment(coloredText.substr(from, match.begin - from), defaultColor);
        appendSegment(match.text, Color(std::string(match.color)));
        from = match.end;
    }
    if (from < coloredText.size())
        appendSegment(coloredText.substr(from), defaultColor);

    // Runs and spans already hold byte positions in this string, so the conversion must not change
    // its length.
    if (isTextOnlyUpperCase())
        stdext::toUpper(out);
    std::string oldText = std::exchange(textPart().text, std::move(out));
    updateText();
    if (!dontFireScriptCall)
        onTextChange(textPart().text, oldText);
}

// Needs no new layout, since a colour moves no glyph. Plain text gets its colour when the quads
// are drawn; only coloured text has quads sorted by colour that must be rebuilt.
void UIWidget::setColor(const Color& color)
{
    if (color == textPart().color)
        return;
    if (!textPart().coloredRuns.empty()) {
        for (auto* runs : {&textPart().coloredRuns, &textPart().drawColoredRuns}) {
            for (TextColorRun& run : *runs) {
                // Plain runs are known by their colour alone, so a marked run of exactly that
                // colour changes along with them.
                if (run.color == textPart().plainRunColor)
                    run.color = color;
            }
        }
        textPart().plainRunColor = color;
        clearTextCoords();
    }
    textPart().color = color;
    repaint();
}

// The offset narrows the wrap width and is added to the size the text asks for, so a new one calls
// for a full layout.
void UIWidget::setTextOffset(const Point& offset)
{
    if (offset == textPart().offset)
        return;
    textPart().offset = offset;
    updateText();
}

void UIWidget::setTextWrap(bool wrap)
{
    if (isTextWrap() == wrap)
        return;
    setPropertyFlag(PropTextWrap, wrap);
    updateText();
}

// Sets both flags before the single updateText, so the resize at its end sees the final state of
// both directions.
void UIWidget::setTextAutoResize(bool autoResize)
{
    if (isTextHorizontalAutoResize() == autoResize && isTextVerticalAutoResize() == autoResize)
        return;
    setPropertyFlag(PropTextHorizontalAutoResize, autoResize);
    setPropertyFlag(PropTextVerticalAutoResize, autoResize);
    updateText();
}

void UIWidget::setTextHorizontalAutoResize(bool autoResize)
{
    if (isTextHorizontalAutoResize() == autoResize)
        return;
    setPropertyFlag(PropTextHorizontalAutoResize, autoResize);
    updateText();
}

void UIWidget::setTextVerticalAutoResize(bool autoResize)
{
    if (isTextVerticalAutoResize() == autoResize)
        return;
    setPropertyFlag(PropTextVerticalAutoResize, autoResize);
    updateText();
}

// The stored text itself is converted, so clearing the flag later does not bring back small
// letters.
void UIWidget::setTextOnlyUpperCase(bool onlyUpperCase)
{
    setPropertyFlag(PropTextOnlyUpperCase, onlyUpperCase);
    setText(textPart().text);
}

void UIWidget::setFontScale(float scale)
{
    // The draw divides its coordinates by the scale, so zero, negative and non-finite values are
    // refused and the old scale stays.
    if (!std::isfinite(scale) || scale <= 0.0f) {
        g_logger.traceWarning(fmt::format("refused font scale {} of widget '{}'", scale, m_id));
        return;
    }
    textPart().fontScale = scale;
    textPart().cachedScreenCoords = Rect();
    updateText();
}

void UIWidget::setTextOverflowLength(uint16_t length)
{
    textPart().overflowLength = length;
    updateText();
}

void UIWidget::setTextOverflowCharacter(const std::string& mark)
{
    textPart().overflowCharacter = mark;
    updateText();
}

void UIWidget::parseTextStyle(const ZRMLNodePtr& styleNode)
{
    // Read before the loop, so that a TrueType font wins over a "font" key wherever the two stand
    // in the style.
    const bool trueType = parseTrueTypeStyle(styleNode);
    for (const ZRMLNodePtr& node : styleNode->children()) {
        if (node->isNull())
            continue;
        const std::string tag = node->tag();
        // Keys of the style table's text group are applied from there; the chain below handles the
        // remaining ones.
        if (const StyleKey* key = findStyleKey(tag); key && key->group == StyleKeyGroup::Text)
            key->apply(*this, key->parse(*node));
        else if (!isTextChainKey(tag))
            continue;
        else if (tag == "text")
            setText(node->value());
        else if (tag == "text-align")
            setTextAlign(translateAlignment(node->value()));
        else if (tag == "font") {
            if (!trueType)
                setFont(node->value());
        } else if (tag == "font-size") {
            const int64_t size = stdext::parseRoundedInt(node->value());
            // The value is in tenths of the scale: 15 gives 1.5. Zero and negative sizes leave the
            // scale alone.
            if (size > 0)
                setFontScale(static_cast<float>(static_cast<double>(size) / 10.0));
        } else if (tag == "word-break") {
            const std::string value = node->value();
            // An unknown word falls back to the normal rule. This key and the next three only
            // store their value; it counts from the next wrapping on.
            textPart().style.wordBreak = value == "break-all" ? TextWrapOptions::WordBreakAll
                : value == "keep-all"                         ? TextWrapOptions::WordBreakKeepAll
                                                              : TextWrapOptions::WordBreakNormal;
        } else if (tag == "overflow-wrap") {
            const std::string value = node->value();
            textPart().style.overflowWrap = value == "anywhere" ? TextWrapOptions::OverflowWrapAnywhere
                : value == "break-word"                         ? TextWrapOptions::OverflowWrapBreakWord
                                                                : TextWrapOptions::OverflowWrapNormal;
        } else if (tag == "hyphens") {
            const std::string value = node->value();
            textPart().style.hyphens = value == "none" ? TextWrapOptions::HyphensNone
                : value == "auto"                      ? TextWrapOptions::HyphensAuto
                                                       : TextWrapOptions::HyphensManual;
        } else if (tag == "text-lang")
            textPart().style.lang = node->value();
        else if (tag == "text-overflow-length")
            setTextOverflowLength(node->valueAs<uint16_t>());
        else if (tag == "text-overflow-character")
            setTextOverflowCharacter(node->value());
    }
}

// Collects the font keys first and loads once at the end, so size and outline may stand before or
// after the file name. Where two keys set the same value, the later one wins. Returns whether a
// font file was named, not whether it loaded.
bool UIWidget::parseTrueTypeStyle(const ZRMLNodePtr& styleNode)
{
    int32_t size = 12;
    std::string file;
    int32_t strokeWidth = 0;
    Color strokeColor = Color::black;
    for (const ZRMLNodePtr& node : styleNode->children()) {
        if (node->isNull())
            continue;
        const std::string tag = node->tag();
        // Most keys of a style are not about the font: one test passes them by.
        if (!tag.starts_with("ttf-") && tag != "stroke")
            continue;
        if (tag == "ttf-font-size")
            size = node->valueAs<int32_t>();
        else if (tag == "ttf-font")
            file = node->value();
        else if (tag == "ttf-stroke" || tag == "stroke") {
            // A width, then optionally a colour word.
            std::istringstream in(node->value());
            std::string word;
            in >> strokeWidth >> word;
            // "2 red" sets width 2 and the colour red; "2" alone leaves the colour as it was.
            if (!word.empty())
                strokeColor = Color(word);
        } else if (tag == "ttf-stroke-width")
            strokeWidth = node->valueAs<int32_t>();
        else if (tag == "ttf-stroke-color")
            strokeColor = node->valueAs<Color>();
    }
    // Size and outline keys have no effect without a font file in the same style.
    if (file.empty())
        return false;
    g_logger.debug("ParseTextStyle: setting TTF font '{}' size {} stroke {} rgba({},{},{},{})", file, size,
                   strokeWidth, strokeColor.getRed(), strokeColor.getGreen(), strokeColor.getBlue(),
                   strokeColor.getAlpha());
    setTTFFont(file, size, strokeWidth, strokeColor);
    return true;
}

// One constant object, made on the first call and shared by the widgets that have no text part of
// their own.
const UIWidgetText& UIWidgetText::defaults()
{
    static const UIWidgetText none;
    return none;
}

/*
 * Turns the text of flex properties into enumerations, numbers and small structs. The keyword
 * translators lower-case their text, compare it as a whole word and fall back to a fixed value, so
 * they have no way to report a bad word. Lengths go through one of two float readers: leadingFloat
 * accepts trailing text, while parseWholeFloat refuses it. parseFlexShorthand relies on that
 * refusal to tell a plain number from a basis such as "100px".
 */
#include "framework/ui/layouts/FlexProperties.h"

#include "framework/core/stdext/StringUtils.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <vector>

namespace {

// Works on its own copy, so a caller that passes an lvalue keeps its text as written;
// translateGapLength depends on this.
std::string lowered(std::string text)
{
    stdext::toLowerInPlace(text);
    return text;
}

// The float at the start of the text, 0 when there is none.
float leadingFloat(std::string_view text)
{
    // Reading stops at the first character that can't belong to the number, and the rest is
    // ignored: "12abc" gives 12.
    float value = 0.0f;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Out of range keeps the sign of the number written.
    if (error == std::errc::result_out_of_range)
        return text.starts_with('-') ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return error == std::errc() ? value : 0.0f;
}

}

std::optional<float> parseWholeFloat(std::string_view text)
{
    // The cast is needed because isspace is undefined for a negative char. Only leading blanks are
    // skipped, so "12 " is refused below.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    // from_chars refuses the "+" that a text-to-number read accepts.
    if (text.starts_with('+') && !text.starts_with("+-"))
        text.remove_prefix(1);
    // Reached by empty text, by blanks alone and by a lone "+". In "+-5" the plus was kept on
    // purpose, so from_chars fails on it instead of reading -5.
    if (text.empty())
        return std::nullopt;
    float value = 0.0f;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: "5px" reads without error but stops before the end. A number too
    // large for a float is refused too, where leadingFloat would give infinity.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

FlexDirection translateFlexDirection(std::string text)
{
    // The text isn't trimmed, so a word with blanks around it matches nothing and ends as Row.
    text = lowered(std::move(text));
    if (text == "row-reverse")
        return FlexDirection::RowReverse;
    if (text == "column")
        return FlexDirection::Column;
    if (text == "column-reverse")
        return FlexDirection::ColumnReverse;
    return FlexDirection::Row;
}

FlexWrap translateFlexWrap(std::string text)
{
    text = lowered(std::move(text));
    if (text == "wrap")
        return FlexWrap::Wrap;
    if (text == "wrap-reverse")
        return FlexWrap::WrapReverse;
    return FlexWrap::NoWrap;
}

JustifyContent translateJustifyContent(std::string text)
{
    text = lowered(std::move(text));
    if (text == "flex-end" || text == "end" || text == "right")
        return JustifyContent::FlexEnd;
    if (text == "center")
        return JustifyContent::Center;
    if (text == "space-between")
        return JustifyContent::SpaceBetween;
    if (text == "space-around")
        return JustifyContent::SpaceAround;
    if (text == "space-evenly")
        return JustifyContent::SpaceEvenly;
    // "flex-start", "start" and "left" have no branch of their own and arrive here with the
    // unknown words.
    return JustifyContent::FlexStart;
}

AlignItems translateAlignItems(std::string text)
{
    text = lowered(std::move(text));
    if (text == "flex-start" || text == "start" || text == "top")
        return AlignItems::FlexStart;
    if (text == "flex-end" || text == "end" || text == "bottom")
        return AlignItems::FlexEnd;
    if (text == "center")
        return AlignItems::Center;
    if (text == "baseline")
        return AlignItems::Baseline;
    // "stretch" itself also ends here, as it does in the other two alignment translators.
    return AlignItems::Stretch;
}

AlignContent translateAlignContent(std::string text)
{
    text = lowered(std::move(text));
    if (text == "flex-start" || text == "start" || text == "top")
        return AlignContent::FlexStart;
    if (text == "flex-end" || text == "end" || text == "bottom")
        return AlignContent::FlexEnd;
    if (text == "center")
        return AlignContent::Center;
    if (text == "space-between")
        return AlignContent::SpaceBetween;
    if (text == "space-around")
        return AlignContent::SpaceAround;
    if (text == "space-evenly")
        return AlignContent::SpaceEvenly;
    return AlignContent::Stretch;
}

AlignSelf translateAlignSelf(std::string text)
{
    text = lowered(std::move(text));
    // "auto" is the only word that gives Auto, the value effectiveAlignSelf replaces with the
    // container's alignment.
    if (text == "auto")
        return AlignSelf::Auto;
    if (text == "flex-start" || text == "start" || text == "top")
        return AlignSelf::FlexStart;
    if (text == "flex-end" || text == "end" || text == "bottom")
        return AlignSelf::FlexEnd;
    if (text == "center")
        return AlignSelf::Center;
    if (text == "baseline")
        return AlignSelf::Baseline;
    return AlignSelf::Stretch;
}

FlexBasis translateFlexBasis(std::string text)
{
    // Trimming comes first because a trailing blank would hide the "%" or "px" suffix from the
    // tests below.
    stdext::trim(text);
    text = lowered(std::move(text));
    if (text == "auto")
        return {FlexBasisUnit::Auto, 0.0f};
    if (text == "content")
        return {FlexBasisUnit::Content, 0.0f};
    // The suffix is cut off before reading, so "50%" becomes Percent with 50, and "12.5px" below
    // becomes Pixels with 12.5.
    if (text.ends_with('%'))
        return {FlexBasisUnit::Percent, leadingFloat(std::string_view(text).substr(0, text.size() - 1))};
    if (text.ends_with("px"))
        return {FlexBasisUnit::Pixels, leadingFloat(std::string_view(text).substr(0, text.size() - 2))};
    // A bare number counts as pixels. It must be the whole text, so "10em" fails here and becomes
    // Auto.
    if (const std::optional<float> number = parseWholeFloat(text))
        return {FlexBasisUnit::Pixels, *number};
    return {FlexBasisUnit::Auto, 0.0f};
}

int32_t translateGapLength(std::string text)
{
    stdext::trim(text);
    if (text.empty() || lowered(text) == "normal")
        return 0;
    std::string_view number = text;
    // The length test leaves a bare "px" uncut, so the number is never empty when it is parsed.
    if (number.size() > 2 && number.ends_with("px"))
        number.remove_suffix(2);
    // Any number of digits may be written; gaps are 32-bit pixels.
    return static_cast<int32_t>(std::clamp<int64_t>(stdext::parseRoundedInt(number),
                                                    std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

AlignSelf alignItemsToAlignSelf(AlignItems alignItems)
{
    // The two enumerations number their values differently, FlexStart being 1 in AlignItems and 2
    // in AlignSelf, so a cast can't replace this switch. A new AlignItems value needs its own case
    // or it turns into Stretch.
    switch (alignItems) {
        case AlignItems::FlexStart: return AlignSelf::FlexStart;
        case AlignItems::FlexEnd: return AlignSelf::FlexEnd;
        case AlignItems::Center: return AlignSelf::Center;
        case AlignItems::Baseline: return AlignSelf::Baseline;
        default: return AlignSelf::Stretch;
    }
}

std::optional<FlexShorthand> parseFlexShorthand(const std::string& text)
{
    std::vector<std::string> words;
    for (std::string word : stdext::split(text, " \t\n\r\f\v")) {
        stdext::trim(word);
        // Pieces left empty after trimming are dropped, so repeated blanks don't shift the
        // position of grow, shrink and basis.
        if (!word.empty())
            words.push_back(std::move(word));
    }
    if (words.empty())
        return std::nullopt;
    // These keywords count only when they stand alone. Without this step "none" would reach
    // translateFlexBasis as an unknown word and keep the default shrink of 1 instead of 0.
    if (words.size() == 1) {
        const std::string word = lowered(words[0]);
        if (word == "auto")
            return FlexShorthand{1.0f, 1.0f, {FlexBasisUnit::Auto, 0.0f}};
        if (word == "none")
            return FlexShorthand{0.0f, 0.0f, {FlexBasisUnit::Auto, 0.0f}};
    }
    FlexShorthand shorthand;
    size_t next = 0;
    // Numbers are taken in order, and the first word that isn't a plain number is left for the
    // basis. "2 3 50%" gives grow 2, shrink 3 and 50 percent; "1 100px" gives grow 1, the default
    // shrink of 1 and 100 pixels.
    if (const std::optional<float> grow = parseWholeFloat(words[next])) {
        shorthand.grow = *grow;
        ++next;
        if (next < words.size()) {
            if (const std::optional<float> shrink = parseWholeFloat(words[next])) {
                shorthand.shrink = *shrink;
                ++next;
            }
        }
    }
    // With no word left the basis stays at 0 pixels, so "2" means grow 2, shrink 1, basis 0. A
    // third plain number is a basis in pixels: "1 2 3" ends with 3.
    if (next < words.size())
        shorthand.basis = translateFlexBasis(words[next]);
    return shorthand;
}

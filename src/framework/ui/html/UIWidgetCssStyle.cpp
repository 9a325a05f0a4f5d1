// The style keys that place widgets built from HTML and the flex keys.
#include "framework/ui/UIWidget.h"

#include "framework/core/stdext/Demangle.h"
#include "framework/core/stdext/StringUtils.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

namespace {

// Takes its text by value, so the copy can be changed in place and handed back without touching
// the node.
std::string lowered(std::string text)
{
    stdext::toLowerInPlace(text);
    return text;
}

// Matches lower-case words exactly, so the caller lowers the text first. An unknown word gives no
// value, which lets parseCssStyleKey report it instead of settling on a default. The keys may be
// views because they point at string literals.
std::optional<DisplayType> displayOf(std::string_view word)
{
    static const absl::flat_hash_map<std::string_view, DisplayType> words = {
        {"none", DisplayType::None},
        {"block", DisplayType::Block},
        {"inline", DisplayType::Inline},
        {"inline-block", DisplayType::InlineBlock},
        {"flex", DisplayType::Flex},
        {"inline-flex", DisplayType::InlineFlex},
        {"grid", DisplayType::Grid},
        {"inline-grid", DisplayType::InlineGrid},
        {"table", DisplayType::Table},
        {"table-row-group", DisplayType::TableRowGroup},
        {"table-header-group", DisplayType::TableHeaderGroup},
        {"table-footer-group", DisplayType::TableFooterGroup},
        {"table-row", DisplayType::TableRow},
        {"table-cell", DisplayType::TableCell},
        {"table-column-group", DisplayType::TableColumnGroup},
        {"table-column", DisplayType::TableColumn},
        {"table-caption", DisplayType::TableCaption},
        {"list-item", DisplayType::ListItem},
        {"run-in", DisplayType::RunIn},
        {"contents", DisplayType::Contents},
        {"initial", DisplayType::Initial},
        {"inherit", DisplayType::Inherit},
    };
    const auto it = words.find(word);
    return it == words.end() ? std::nullopt : std::optional<DisplayType>(it->second);
}

// Expects a lowered word. Unlike displayOf it has no failure result: "static" and a word not
// listed both end as Static.
PositionType positionOf(const std::string& word)
{
    if (word == "absolute")
        return PositionType::Absolute;
    if (word == "relative")
        return PositionType::Relative;
    return PositionType::Static;
}

// Same fallback as positionOf: "none" and an unknown word both give None, so the caller has no
// error case to handle.
FloatMode floatOf(const std::string& word)
{
    if (word == "left")
        return FloatMode::Left;
    if (word == "right")
        return FloatMode::Right;
    if (word == "inline-start")
        return FloatMode::InlineStart;
    if (word == "inline-end")
        return FloatMode::InlineEnd;
    return FloatMode::None;
}

// Also takes a lowered word and falls back to None. The inline sides stay modes of their own here
// and are not turned into left or right.
ClearMode clearOf(const std::string& word)
{
    if (word == "left")
        return ClearMode::Left;
    if (word == "right")
        return ClearMode::Right;
    if (word == "both")
        return ClearMode::Both;
    if (word == "inline-start")
        return ClearMode::InlineStart;
    if (word == "inline-end")
        return ClearMode::InlineEnd;
    return ClearMode::None;
}

// Compared as written: "Center" is no centre.
JustifyItems justifyItemsOf(const std::string& word)
{
    if (word == "center")
        return JustifyItems::Center;
    // Physical, flex and logical names fold into one value, so "left" and "flex-start" cannot be
    // told apart afterwards.
    if (word == "left" || word == "flex-start" || word == "start" || word == "inline-start")
        return JustifyItems::Start;
    if (word == "right" || word == "flex-end" || word == "end" || word == "inline-end")
        return JustifyItems::End;
    return JustifyItems::Auto;
}

// Only builds the exception; the caller throws it. T serves nothing but the type name in the
// message.
template<typename T>
ZRMLException castError(const ZRMLNode& node)
{
    return ZRMLException(node, fmt::format("failed to cast node value '{}' to type '{}'", node.rawValue(),
                                           stdext::demangleType<T>()));
}

// A number that takes up the whole text, else the node's cast; a number
// that is not finite is refused as the cast refuses any other non-number.
float finiteFloat(const ZRMLNode& node)
{
    const std::optional<float> whole = parseWholeFloat(node.value());
    const float value = whole ? *whole : node.valueAs<float>();
    // Both routes meet here, so an infinity or NaN is stopped whichever one produced it. An
    // infinite flex-grow would make the share in growFlexItems zero and that item's gain infinity
    // times zero, which is NaN.
    if (!std::isfinite(value))
        throw castError<float>(node);
    return value;
}

// Reads plain integers directly and leaves all else to the node's own cast, which then decides the
// result or the error. " +7" gives 7 at once; "7px" stops at the p and 3000000000 does not fit 32
// bits, so both go to the cast.
int32_t wholeInt(const ZRMLNode& node)
{
    const std::string value = node.value();
    // A view into value, which must stay alive and unchanged until the number is read.
    std::string_view text = value;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    // std::from_chars accepts a minus but no plus, so one plus is dropped. It stays in "+-5",
    // which would otherwise be read as -5.
    if (text.starts_with('+') && !text.starts_with("+-"))
        text.remove_prefix(1);
    int32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars also succeeds on a leading number, so the end pointer has to show that nothing
    // trails it.
    if (!text.empty() && error == std::errc() && end == text.data() + text.size())
        return number;
    return node.valueAs<int32_t>();
}

}

// Returns true once the key has been handled and false when it is not one of these; a refused
// value leaves by exception. Keys are compared as written. A new key needs both an entry in
// cssKeys and a branch below: without the entry its branch is never reached.
bool UIWidget::parseCssStyleKey(const ZRMLNode& node)
{
    // Every key a style holds that no other reader took comes here, most of
    // them none of these: one look-up turns them away before the comparisons.
    static const absl::flat_hash_set<std::string_view> cssKeys{
        "top", "bottom", "left", "right", "display", "position", "float", "clear", "justify-items",
        "line-height", "flex-direction", "flex-wrap", "flex-flow", "justify-content", "align-items",
        "align-content", "gap", "row-gap", "column-gap", "flex", "flex-grow", "flex-shrink", "flex-basis",
        "order", "align-self"};
    const std::string tag = node.tag();
    if (!cssKeys.contains(tag))
        return false;
    if (tag == "top" || tag == "bottom" || tag == "left" || tag == "right") {
        setCssOffset(tag, node.value());
    } else if (tag == "display") {
        const std::string word = lowered(node.value());
        const std::optional<DisplayType> display = displayOf(word);
        // Checked before setDisplay runs, so a refused word leaves the display as it was. The
        // message shows the lowered word.
        if (!display)
            throw ZRMLException(node, fmt::format("Invalid display value '{}'", word));
        setDisplay(*display);
    } else if (tag == "position") {
        setPositionType(positionOf(lowered(node.value())));
    } else if (tag == "float") {
        setFloat(floatOf(lowered(node.value())));
    } else if (tag == "clear") {
        setClear(clearOf(lowered(node.value())));
    } else if (tag == "justify-items") {
        setJustifyItems(justifyItemsOf(node.value()));
    } else if (tag == "line-height") {
        setLineHeight(node.value());
    } else if (tag == "flex-direction") {
        setFlexDirection(translateFlexDirection(node.value()));
    } else if (tag == "flex-wrap") {
        setFlexWrap(translateFlexWrap(node.value()));
    } else if (tag == "flex-flow") {
        // Direction and wrap may come in either order, as each word picks its own setter: "column
        // wrap" and "wrap column" do the same. Words of neither kind are passed over.
        for (std::string word : stdext::split(node.value(), " ")) {
            stdext::trim(word);
            if (word.empty())
                continue;
            word = lowered(std::move(word));
            if (word == "row" || word == "row-reverse" || word == "column" || word == "column-reverse")
                setFlexDirection(translateFlexDirection(word));
            else if (word == "wrap" || word == "nowrap" || word == "wrap-reverse")
                setFlexWrap(translateFlexWrap(word));
        }
    } else if (tag == "justify-content") {
        setJustifyContent(translateJustifyContent(node.value()));
    } else if (tag == "align-items") {
        setAlignItems(translateAlignItems(node.value()));
    } else if (tag == "align-content") {
        setAlignContent(translateAlignContent(node.value()));
    } else if (tag == "gap") {
        const int32_t gap = translateGapLength(node.value());
        setGap(gap, gap);
    } else if (tag == "row-gap") {
        setRowGap(translateGapLength(node.value()));
    } else if (tag == "column-gap") {
        setColumnGap(translateGapLength(node.value()));
    } else if (tag == "flex") {
        // This parse serves the finite check alone; applyFlexShorthand is given the text again. An
        // infinite part is thus refused before that call, while text that yields no shorthand
        // skips the check.
        const std::optional<FlexShorthand> shorthand = parseFlexShorthand(node.value());
        if (shorthand && (!std::isfinite(shorthand->grow) || !std::isfinite(shorthand->shrink) ||
                          !std::isfinite(shorthand->basis.value)))
            throw castError<float>(node);
        applyFlexShorthand(node.value());
    } else if (tag == "flex-grow") {
        setFlexGrow(finiteFloat(node));
    } else if (tag == "flex-shrink") {
        setFlexShrink(finiteFloat(node));
    } else if (tag == "flex-basis") {
        // Held in a local so the number can be checked first; a refused basis never reaches
        // setFlexBasis.
        const FlexBasis basis = translateFlexBasis(node.value());
        if (!std::isfinite(basis.value))
            throw castError<float>(node);
        setFlexBasis(basis);
    } else if (tag == "order") {
        setOrder(wholeInt(node));
    } else if (tag == "align-self") {
        setAlignSelf(translateAlignSelf(node.value()));
    } else {
        // Reached only by a key that is in cssKeys but has no branch above.
        return false;
    }
    return true;
}

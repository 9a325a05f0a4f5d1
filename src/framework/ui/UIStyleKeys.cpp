/*
 * Maps style tags to a pair of functions, one that parses a node into a typed value and one that
 * hands such a value to a widget's setter. Both come from one template, so the type that is parsed
 * is the type the setter receives. Callers look a tag up with findStyleKey, parse once, and can
 * apply the kept value again later without the node. Colours in plain hexadecimal take a short
 * path past the general reader.
 */
#include "framework/ui/UIStyleKeys.h"

#include "framework/core/stdext/StringUtils.h"
#include "framework/markup/ZRMLNode.h"
#include "framework/ui/UIWidget.h"

#include <absl/container/flat_hash_map.h>

#include <array>
#include <optional>
#include <string_view>
#include <type_traits>

namespace {

// The value of a hexadecimal colour written as "#rrggbb" or "#rrggbbaa", as
// the colour's own reader gives it, or nothing for any other text. Styles
// write most colours so; the reader goes through a text stream, which costs
// more than the rest of applying a style key together.
std::optional<Color> plainHexColor(std::string_view text)
{
    // The size is tested first, so front() is not called on empty text. Both accepted sizes are
    // odd, so after the '#' the digits come in whole pairs and text[i + 1] below stays in range.
    if ((text.size() != 7 && text.size() != 9) || text.front() != '#')
        return std::nullopt;
    // Alpha starts at 255, so the six-digit form is opaque.
    std::array<uint8_t, 4> bytes{0, 0, 0, 255};
    for (size_t i = 1; i < text.size(); i += 2) {
        // A negative result marks a character that is no hexadecimal digit; the whole text is then
        // left to the general reader, which decides whether it is valid.
        const int high = stdext::hexDigitValue(text[i]);
        const int low = stdext::hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Since i is 1, 3, 5 and 7, halving it gives the channels 0 to 3. For "#ff8000" the bytes
        // become 255, 128 and 0, and alpha keeps its 255.
        bytes[i / 2] = static_cast<uint8_t>(high << 4 | low);
    }
    // Channel by channel from the default colour, as the reader sets them.
    Color color;
    color.setRed(bytes[0]);
    color.setGreen(bytes[1]);
    color.setBlue(bytes[2]);
    color.setAlpha(bytes[3]);
    return color;
}

// Reads a node as T, trying the short path for colours first. Text that plainHexColor declines is
// no error here: it falls through to valueAs, whose cast error reaches the caller if that fails
// too.
template<typename T>
T readValue(const ZRMLNode& node)
{
    // Decided at compile time, so the other types carry no trace of the colour test.
    if constexpr (std::is_same_v<T, Color>) {
        if (const std::optional<Color> color = plainHexColor(node.rawValueView()))
            return *color;
    }
    return node.valueAs<T>();
}

// Builds one table entry. The setter is a template argument, so neither lambda captures anything
// and both convert to the plain function pointers that StyleKey holds. T must be one of the
// alternatives of StyleValue.
template<typename T, auto Setter>
constexpr StyleKey key(StyleKeyGroup group)
{
    // std::get throws if the value holds another type, so a value may be applied only through the
    // entry that parsed it, or one of the same type.
    return {group, [](const ZRMLNode& node) -> StyleValue { return readValue<T>(node); },
            [](UIWidget& widget, const StyleValue& value) { (widget.*Setter)(std::get<T>(value)); }};
}

using W = UIWidget;
constexpr StyleKeyGroup Base = StyleKeyGroup::Base;
constexpr StyleKeyGroup Image = StyleKeyGroup::Image;
constexpr StyleKeyGroup Text = StyleKeyGroup::Text;

// The map is built on the first call and is constant from then on, which keeps the addresses
// handed out by findStyleKey valid while the program runs.
const absl::flat_hash_map<std::string_view, StyleKey>& styleKeys()
{
    // The map keeps only views of the tags, so each must be a string literal or live as long. T
    // must match what the setter takes, and two tags may share a setter, as "background" and
    // "background-color" do.
    static const absl::flat_hash_map<std::string_view, StyleKey> keys = {
        {"color", key<Color, &W::setColor>(Base)},
        {"opacity", key<float, &W::setOpacity>(Base)},
        {"rotation", key<float, &W::setRotation>(Base)},
        {"x", key<int32_t, &W::setX>(Base)},
        {"y", key<int32_t, &W::setY>(Base)},
        {"pos", key<Point, &W::setPosition>(Base)},
        {"rect", key<Rect, &W::setRect>(Base)},
        {"fixed-size", key<bool, &W::setFixedSize>(Base)},
        {"min-size", key<Size, &W::setMinSize>(Base)},
        {"max-size", key<Size, &W::setMaxSize>(Base)},
        {"clipping", key<bool, &W::setClipping>(Base)},
        {"background", key<Color, &W::setBackgroundColor>(Base)},
        {"background-color", key<Color, &W::setBackgroundColor>(Base)},
        {"background-offset-x", key<int32_t, &W::setBackgroundOffsetX>(Base)},
        {"background-offset-y", key<int32_t, &W::setBackgroundOffsetY>(Base)},
        {"background-offset", key<Point, &W::setBackgroundOffset>(Base)},
        {"background-width", key<int32_t, &W::setBackgroundWidth>(Base)},
        {"background-height", key<int32_t, &W::setBackgroundHeight>(Base)},
        {"background-size", key<Size, &W::setBackgroundSize>(Base)},
        {"background-rect", key<Rect, &W::setBackgroundRect>(Base)},
        {"icon-color", key<Color, &W::setIconColor>(Base)},
        {"icon-offset-x", key<int32_t, &W::setIconOffsetX>(Base)},
        {"icon-offset-y", key<int32_t, &W::setIconOffsetY>(Base)},
        {"icon-offset", key<Point, &W::setIconOffset>(Base)},
        {"icon-width", key<int32_t, &W::setIconWidth>(Base)},
        {"icon-height", key<int32_t, &W::setIconHeight>(Base)},
        {"icon-size", key<Size, &W::setIconSize>(Base)},
        {"icon-rect", key<Rect, &W::setIconRect>(Base)},
        {"icon-clip", key<Rect, &W::setIconClip>(Base)},
        {"enabled", key<bool, &W::setEnabled>(Base)},
        {"visible", key<bool, &W::setVisible>(Base)},
        {"checked", key<bool, &W::setChecked>(Base)},
        {"on", key<bool, &W::setOn>(Base)},
        {"draggable", key<bool, &W::setDraggable>(Base)},
        {"focusable", key<bool, &W::setFocusable>(Base)},
        {"phantom", key<bool, &W::setPhantom>(Base)},
        {"border-color", key<Color, &W::setBorderColor>(Base)},
        {"border-color-top", key<Color, &W::setBorderColorTop>(Base)},
        {"border-color-right", key<Color, &W::setBorderColorRight>(Base)},
        {"border-color-bottom", key<Color, &W::setBorderColorBottom>(Base)},
        {"border-color-left", key<Color, &W::setBorderColorLeft>(Base)},
        {"image-offset-x", key<int32_t, &W::setImageOffsetX>(Image)},
        {"image-offset-y", key<int32_t, &W::setImageOffsetY>(Image)},
        {"image-offset", key<Point, &W::setImageOffset>(Image)},
        {"image-width", key<int32_t, &W::setImageWidth>(Image)},
        {"image-height", key<int32_t, &W::setImageHeight>(Image)},
        {"image-size", key<Size, &W::setImageSize>(Image)},
        {"image-rect", key<Rect, &W::setImageRect>(Image)},
        {"image-clip", key<Rect, &W::setImageClip>(Image)},
        {"image-fixed-ratio", key<bool, &W::setImageFixedRatio>(Image)},
        {"image-repeated", key<bool, &W::setImageRepeated>(Image)},
        {"image-color", key<Color, &W::setImageColor>(Image)},
        {"image-border-top", key<int32_t, &W::setImageBorderTop>(Image)},
        {"image-border-right", key<int32_t, &W::setImageBorderRight>(Image)},
        {"image-border-bottom", key<int32_t, &W::setImageBorderBottom>(Image)},
        {"image-border-left", key<int32_t, &W::setImageBorderLeft>(Image)},
        {"image-border", key<int32_t, &W::setImageBorder>(Image)},
        {"image-auto-resize", key<bool, &W::setImageAutoResize>(Image)},
        {"image-individual-animation", key<bool, &W::setImageIndividualAnimation>(Image)},
        {"text-offset", key<Point, &W::setTextOffset>(Text)},
        {"text-wrap", key<bool, &W::setTextWrap>(Text)},
        {"text-auto-resize", key<bool, &W::setTextAutoResize>(Text)},
        {"text-horizontal-auto-resize", key<bool, &W::setTextHorizontalAutoResize>(Text)},
        {"text-vertical-auto-resize", key<bool, &W::setTextVerticalAutoResize>(Text)},
        {"text-only-upper-case", key<bool, &W::setTextOnlyUpperCase>(Text)},
        {"font-scale", key<float, &W::setFontScale>(Text)},
    };
    return keys;
}

}

// Null means the tag is not a plain one-setter key, and the caller has to handle it some other
// way. The pointer belongs to the table and must not be deleted.
const StyleKey* findStyleKey(std::string_view tag)
{
    const auto& keys = styleKeys();
    const auto it = keys.find(tag);
    return it == keys.end() ? nullptr : &it->second;
}

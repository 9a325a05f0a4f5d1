#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The flex container and item properties of a widget and the CSS words that
// select them. Each enumeration is stored and compared as its number.

enum class FlexDirection : uint8_t { Row = 0, RowReverse = 1, Column = 2, ColumnReverse = 3 };
enum class FlexWrap : uint8_t { NoWrap = 0, Wrap = 1, WrapReverse = 2 };
enum class JustifyContent : uint8_t {
    FlexStart = 0,
    FlexEnd = 1,
    Center = 2,
    SpaceBetween = 3,
    SpaceAround = 4,
    SpaceEvenly = 5,
};
enum class AlignItems : uint8_t { Stretch = 0, FlexStart = 1, FlexEnd = 2, Center = 3, Baseline = 4 };
enum class AlignContent : uint8_t {
    Stretch = 0,
    FlexStart = 1,
    FlexEnd = 2,
    Center = 3,
    SpaceBetween = 4,
    SpaceAround = 5,
    SpaceEvenly = 6,
};
enum class AlignSelf : uint8_t { Auto = 0, Stretch = 1, FlexStart = 2, FlexEnd = 3, Center = 4, Baseline = 5 };
enum class FlexBasisUnit : uint8_t { Auto = 0, Pixels = 1, Percent = 2, Content = 3 };

// The base main size of a flex item; value is pixels or a percentage by unit.
struct FlexBasis
{
    FlexBasisUnit unit = FlexBasisUnit::Auto;
    float value = 0.0f;
};

// The translators lower-case the word; a word outside their list gives the
// property's default.
FlexDirection translateFlexDirection(std::string text);
FlexWrap translateFlexWrap(std::string text);
JustifyContent translateJustifyContent(std::string text);
AlignItems translateAlignItems(std::string text);
AlignContent translateAlignContent(std::string text);
AlignSelf translateAlignSelf(std::string text);
// "auto", "content", a number with "%" or "px", or a plain number of pixels;
// anything else is auto.
FlexBasis translateFlexBasis(std::string text);
// Pixels, read leniently and held in 32 bits; empty text and "normal" give 0.
int32_t translateGapLength(std::string text);
// The cross alignment an item of align-self auto takes from its container.
AlignSelf alignItemsToAlignSelf(AlignItems alignItems);

// What the "flex" shorthand sets: grow, shrink and basis. No value for text
// without words.
struct FlexShorthand
{
    float grow = 0.0f;
    float shrink = 1.0f;
    FlexBasis basis{FlexBasisUnit::Pixels, 0.0f};
};
std::optional<FlexShorthand> parseFlexShorthand(const std::string& text);
// A float that takes up the whole text, leading blanks allowed.
std::optional<float> parseWholeFloat(std::string_view text);

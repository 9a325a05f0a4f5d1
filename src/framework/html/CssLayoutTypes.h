/*
 * Names the CSS values used in layout and sorts display values into the groups that layout code
 * asks about. The predicates are constexpr, keep no state and overlap: Flex, for one, is a fill,
 * flex and block-level display at once. Two of them compare numeric ranges, so the order of the
 * DisplayType values is part of their logic.
 */
#pragma once

#include <cstdint>

// The CSS values that place a widget built from HTML, as one byte each.

enum class DisplayType : uint8_t {
    None = 0,
    Block = 1,
    Inline = 2,
    InlineBlock = 3,
    Flex = 4,
    InlineFlex = 5,
    Grid = 6,
    InlineGrid = 7,
    // Table to TableCaption, 8 to 16, must stay contiguous and in this order, because isTablePart
    // and isTableBox test ranges.
    Table = 8,
    TableRowGroup = 9,
    TableHeaderGroup = 10,
    TableFooterGroup = 11,
    TableRow = 12,
    TableCell = 13,
    TableColumnGroup = 14,
    TableColumn = 15,
    TableCaption = 16,
    ListItem = 17,
    RunIn = 18,
    Contents = 19,
    Initial = 20,
    Inherit = 21,
};

// Zero is the CSS initial value here and in the float, clear and overflow enums.
enum class PositionType : uint8_t { Static = 0, Absolute = 1, Relative = 2 };
enum class FloatMode : uint8_t { None = 0, Left = 1, Right = 2, InlineStart = 3, InlineEnd = 4 };
enum class ClearMode : uint8_t { None = 0, Left = 1, Right = 2, Both = 3, InlineStart = 4, InlineEnd = 5 };
enum class JustifyItems : uint8_t { Auto = 0, Center = 1, Start = 2, End = 3 };
enum class OverflowType : uint8_t { Visible = 0, Hidden = 1, Scroll = 2, Auto = 3, Clip = 4 };

// An auto width of these fills the width available to it.
constexpr bool isFillDisplay(DisplayType display)
{
    // Table is block-level yet absent here, so its auto width does not count as filling.
    return display == DisplayType::Block || display == DisplayType::Flex || display == DisplayType::Grid ||
           display == DisplayType::ListItem;
}

constexpr bool isFlexDisplay(DisplayType display)
{
    return display == DisplayType::Flex || display == DisplayType::InlineFlex;
}

// Block-level boxes stack; inline-level ones share lines.
constexpr bool isBlockLevel(DisplayType display)
{
    switch (display) {
        case DisplayType::Block:
        case DisplayType::Flex:
        case DisplayType::Grid:
        case DisplayType::Table:
        case DisplayType::TableRowGroup:
        case DisplayType::TableHeaderGroup:
        case DisplayType::TableFooterGroup:
        case DisplayType::TableRow:
        case DisplayType::TableCaption:
        case DisplayType::ListItem: return true;
        // Cells, columns, None and Contents end here, and isInlineLevel refuses them too, so the
        // two predicates are not opposites.
        default: return false;
    }
}

constexpr bool isInlineLevel(DisplayType display)
{
    return display == DisplayType::Inline || display == DisplayType::InlineBlock ||
           display == DisplayType::InlineFlex || display == DisplayType::InlineGrid;
}

constexpr bool isGridDisplay(DisplayType display)
{
    return display == DisplayType::Grid || display == DisplayType::InlineGrid;
}

// Table through table-caption.
constexpr bool isTablePart(DisplayType display)
{
    return display >= DisplayType::Table && display <= DisplayType::TableCaption;
}

// The table, its row groups and its rows.
constexpr bool isTableBox(DisplayType display)
{
    // Ends at TableRow, 12, just before TableCell, 13.
    return display >= DisplayType::Table && display <= DisplayType::TableRow;
}

constexpr bool isRowGroup(DisplayType display)
{
    return display == DisplayType::TableRowGroup || display == DisplayType::TableHeaderGroup ||
           display == DisplayType::TableFooterGroup;
}

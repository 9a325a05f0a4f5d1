// The second table pass: the table's content width shared among columns
// counted by cell position, from fixed pixel widths, percentages and the
// cells' minimum content widths, then every cell sized from its column.
#include "framework/ui/UIWidget.h"
#include "framework/ui/html/HtmlTableLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Below this depth a subtree adds nothing to a minimum width.
constexpr int32_t MaxMinWidthDepth = 32;

int32_t clampToInt(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Calls visit(cell, index) for each cell of each row, the n-th cell of a row in
// column n, rows as the table's own and those of its row groups in order. The
// lists are read in place: visit must run no script. The columns are as many
// as the longest row has cells, so every cell has one.
template <typename Visit>
void forEachCell(const UIWidget& table, Visit&& visit)
{
    const auto visitRow = [&](const UIWidget& row) {
        size_t i = 0;
        for (const UIWidgetPtr& cell : row.getChildrenList()) {
            if (cell && cell->getDisplay() == DisplayType::TableCell)
                visit(cell, i++);
        }
    };
    for (const UIWidgetPtr& child : table.getChildrenList()) {
        if (!child)
            continue;
        if (child->getDisplay() == DisplayType::TableRow) {
            visitRow(*child);
        } else if (isRowGroup(child->getDisplay())) {
            for (const UIWidgetPtr& row : child->getChildrenList()) {
                if (row && row->getDisplay() == DisplayType::TableRow)
                    visitRow(*row);
            }
        }
    }
}

int32_t largestChildMinWidth(const UIWidget& widget, int32_t depth)
{
    int32_t largest = 0;
    for (const UIWidgetPtr& child : widget.getChildrenList()) {
        if (child)
            largest = std::max(largest, child->getMinContentWidth(depth));
    }
    return largest;
}

}

int32_t UIWidget::countTableColumns() const
{
    size_t most = 0;
    forEachCell(*this, [&most](const UIWidgetPtr&, size_t index) { most = std::max(most, index + 1); });
    return clampToInt(static_cast<int64_t>(std::min<size_t>(most, std::numeric_limits<int32_t>::max())));
}

int32_t UIWidget::getMinContentWidth(int32_t depth) const
{
    if (depth > MaxMinWidthDepth || !hasPropertyFlag(PropVisible))
        return 0;
    const int64_t margins = int64_t{std::max(0, m_margin.left)} + std::max(0, m_margin.right);
    if (m_css.width.unit == CssUnit::Px)
        return clampToInt(std::max<int64_t>(0, m_css.width.value) + margins);
    const int32_t content = largestChildMinWidth(*this, depth + 1);
    if (content <= 0)
        return 0;
    return clampToInt(content + margins + m_padding.left + m_padding.right);
}

HtmlTableColumnShare::Requirement HtmlTableColumnShare::of(const UIWidget& cell)
{
    const CssLength& width = cell.m_css.width;
    const int64_t paddings = int64_t{cell.m_padding.left} + cell.m_padding.right;
    if (width.unit == CssUnit::Px && width.value > 0)
        return {Requirement::Kind::Fixed, width.value + paddings};
    if (width.unit == CssUnit::Percent && width.value > 0)
        return {Requirement::Kind::Percent, width.value};
    const int32_t least = cell.m_children.empty() ? 0 : largestChildMinWidth(cell, 0);
    return {Requirement::Kind::Minimum, least > 0 ? least + paddings : 0};
}

std::vector<int64_t> HtmlTableColumnShare::share(int64_t tableWidth) const
{
    const size_t columns = m_columns.size();
    std::vector<int64_t> widths(columns, 0);
    int64_t remaining = tableWidth;
    for (size_t i = 0; i < columns; ++i) {
        if (m_columns[i].fixed >= 0) {
            widths[i] = m_columns[i].fixed;
            remaining -= widths[i];
        }
    }
    for (size_t i = 0; i < columns; ++i) {
        if (m_columns[i].percent > 0 && widths[i] == 0) {
            widths[i] = std::max<int64_t>(0, tableWidth * m_columns[i].percent / 100);
            remaining -= widths[i];
        }
    }
    // Columns whose minimum exceeds an even share of the rest take it, until none does.
    for (;;) {
        const int64_t open = std::count(widths.begin(), widths.end(), 0);
        if (open == 0)
            break;
        const int64_t share = std::max<int64_t>(0, remaining / open);
        bool changed = false;
        for (size_t i = 0; i < columns; ++i) {
            if (widths[i] == 0 && m_columns[i].minimum > share) {
                widths[i] = m_columns[i].minimum;
                remaining -= m_columns[i].minimum;
                changed = true;
            }
        }
        if (!changed)
            break;
    }
    const int64_t open = std::count(widths.begin(), widths.end(), 0);
    if (open > 0) {
        const int64_t share = std::max<int64_t>(0, remaining / open);
        int64_t rest = std::max<int64_t>(0, remaining - share * open);
        for (size_t i = 0; i < columns; ++i) {
            if (widths[i] != 0)
                continue;
            widths[i] = share;
            if (rest > 0) {
                ++widths[i];
                --rest;
            }
        }
    }

    int64_t total = 0;
    for (const int64_t width : widths)
        total += width;
    if (tableWidth < total && total > 0) {
        const double ratio = static_cast<double>(tableWidth) / static_cast<double>(total);
        int64_t sum = 0;
        for (int64_t& width : widths) {
            width = std::max<int64_t>(1, static_cast<int64_t>(std::floor(static_cast<double>(width) * ratio)));
            sum += width;
        }
        int64_t diff = tableWidth - sum;
        for (size_t i = 0; i < columns && diff > 0; ++i, --diff)
            ++widths[i];
        for (size_t i = 0; i < columns && diff < 0; ++i, ++diff)
            widths[i] = std::max<int64_t>(1, widths[i] - 1);
    }
    return widths;
}

void UIWidget::distributeTableColumns()
{
    if (distributeHeldTableColumns(*this))
        return;
    const int64_t tableWidth = std::max<int64_t>(0, int64_t{getWidth()} - m_padding.left - m_padding.right);
    if (tableWidth <= 0)
        return;
    // Held for the whole pass: resizing cells may run scripts that drop the table.
    const UIWidgetPtr self = asWidgetPtr();

    HtmlTableColumnShare columns;
    // The cells with their columns, held: resizing them below may run scripts
    // that change the rows.
    std::vector<std::pair<UIWidgetPtr, size_t>> cells;
    forEachCell(*this, [&](const UIWidgetPtr& cell, size_t i) {
        cells.emplace_back(cell, i);
        columns.require(i, HtmlTableColumnShare::of(*cell));
    });
    if (columns.columns() == 0)
        return;
    const std::vector<int64_t> widths = columns.share(tableWidth);
    for (const auto& [cell, i] : cells)
        cell->setWidth(clampToInt(std::max<int64_t>(0, widths[i] - cell->m_padding.left - cell->m_padding.right)));
}

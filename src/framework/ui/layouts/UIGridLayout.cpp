/*
 * Places a parent's visible children in cells of one size, row by row from the top left. Each
 * update first settles the column count, the spacing and the limit on cells, then walks a snapshot
 * of the children with a running index that gives row and column. With flow, the column and line
 * counts are derived from the parent's width and stored over the configured ones.
 */
#include "framework/ui/layouts/UIGridLayout.h"

#include "framework/core/EventDispatcher.h"
#include "framework/ui/UIWidget.h"

#include <algorithm>
#include <cmath>
#include <limits>

void UIGridLayout::applyStyle(const ZRMLNodePtr& styleNode)
{
    for (const ZRMLNodePtr& node : styleNode->getChildren()) {
        const std::string tag = node->tag();
        if (tag == "cell-size")
            setCellSize(node->valueAs<Size>());
        else if (tag == "cell-width")
            setCellWidth(node->valueAs<int>());
        else if (tag == "cell-height")
            setCellHeight(node->valueAs<int>());
        else if (tag == "cell-spacing")
            setCellSpacing(static_cast<uint8_t>(node->valueAs<int>()));
        else if (tag == "num-columns")
            setNumColumns(static_cast<uint8_t>(node->valueAs<int>()));
        else if (tag == "num-lines")
            setNumLines(static_cast<uint16_t>(node->valueAs<int>()));
        else if (tag == "fit-children")
            setFitChildren(node->valueAs<bool>());
        else if (tag == "auto-spacing")
            setAutoSpacing(node->valueAs<bool>());
        else if (tag == "flow")
            setFlow(node->valueAs<bool>());
    }
}

bool UIGridLayout::internalUpdate()
{
    const UIWidgetPtr parent = getParentWidget();
    if (!parent)
        return false;

    const Rect area = parent->getPaddingRect();
    const Point origin = area.getTopLeft() - parent->getVirtualOffset();
    const int32_t cellWidth = m_cellSize.width();
    const int32_t cellHeight = m_cellSize.height();

    // Placement and the line limit use the column count as found: kept in
    // 8 bits, a flow of 300 columns would be placed as 44 and cut short.
    int32_t columns = m_numColumns;
    if (m_flow && cellWidth > 0) {
        // One spacing is added to the width because the last column needs none after it: width
        // 100, cells of 30 and spacing 5 give 105 / 35 = 3 columns.
        const int32_t found = (area.getWidth() + m_cellSpacing) / (cellWidth + m_cellSpacing);
        if (found > 0) {
            columns = found;
            const float lines = std::ceil(static_cast<float>(parent->getChildCount()) / static_cast<float>(found));
            m_numColumns = static_cast<uint8_t>(std::min<int32_t>(found, std::numeric_limits<uint8_t>::max()));
            m_numLines = static_cast<uint16_t>(std::min<float>(lines, std::numeric_limits<uint16_t>::max()));
        }
    }
    // At least one column, since the index is divided by this below.
    columns = std::max(columns, 1);

    int32_t spacing = m_cellSpacing;
    if (m_autoSpacing && columns > 1) {
        const int64_t free = int64_t{area.getWidth()} - int64_t{columns} * cellWidth;
        // The free width is split among the gaps between columns: 100 with three cells of 30
        // leaves 10, so 5 for each gap. The same spacing is used between rows.
        spacing = static_cast<int32_t>(free / (columns - 1));
    }

    // Without a line count, 0 stands for no limit.
    const int64_t limit = m_numLines > 0 ? int64_t{columns} * m_numLines : 0;
    int64_t index = 0;
    int32_t bottom = 0;
    bool changed = false;
    const ChildrenSnapshot children(*this, *parent);
    for (const UIWidgetPtr& child : children.list()) {
        // A child a handler took away during the pass is no longer placed here.
        if (!child->isExplicitlyVisible() || !parent->hasChild(child))
            continue;
        // The index moves on only for placed children, so hidden ones leave no empty cell. With 3
        // columns, index 4 is row 1, column 1.
        const auto row = static_cast<int32_t>(index / columns);
        const auto column = static_cast<int32_t>(index % columns);
        const Point offset(column * (cellWidth + spacing), row * (cellHeight + spacing));
        bottom = cellHeight + offset.y;

        Rect cell(origin + offset, m_cellSize);
        // Expanding by negative margins shrinks the cell, so margins take room from the child and
        // not from its neighbours.
        cell.expand(-child->getMarginTop(), -child->getMarginRight(), -child->getMarginBottom(),
                    -child->getMarginLeft());
        if (child->setRect(cell))
            changed = true;

        ++index;
        if (limit > 0 && index >= limit)
            break;
    }

    if (m_fitChildren) {
        // Here bottom is the lower edge of the last row placed, or 0 without a visible child,
        // which leaves just the paddings.
        const int32_t height = bottom + parent->getPaddingTop() + parent->getPaddingBottom();
        fitParent(height, true);
    }
    return changed;
}

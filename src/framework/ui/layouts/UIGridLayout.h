#pragma once

#include <cstdint>

#include "framework/core/Size.h"
#include "framework/ui/layouts/UILayout.h"

// Places the visible children into equal cells, row by row: a fixed number of
// columns, or with flow as many as fit into the parent's width. A child's
// margins shrink its cell; the cell size comes from the layout alone.
class UIGridLayout : public UILayout
{
public:
    using UILayout::UILayout;

    // "cell-size", "cell-width", "cell-height", "cell-spacing" (8 bits kept),
    // "num-columns" (8 bits), "num-lines" (16 bits), "fit-children",
    // "auto-spacing" and "flow"; each key updates as it is read.
    void applyStyle(const ZRMLNodePtr& styleNode) override;
    void addWidget(const UIWidgetPtr& /*widget*/) override { update(); }
    void removeWidget(const UIWidgetPtr& /*widget*/) override { update(); }

    // Each setter updates, also when the value is unchanged.
    void setCellSize(const Size& size) { setAndUpdate(m_cellSize, size); }
    void setCellWidth(int32_t width) { setAndUpdate(m_cellSize, Size(width, m_cellSize.height())); }
    void setCellHeight(int32_t height) { setAndUpdate(m_cellSize, Size(m_cellSize.width(), height)); }
    void setCellSpacing(uint8_t spacing) { setAndUpdate(m_cellSpacing, spacing); }
    void setNumColumns(uint8_t columns) { setAndUpdate(m_numColumns, columns); }
    void setNumLines(uint16_t lines) { setAndUpdate(m_numLines, lines); }
    void setFlow(bool flow) { setAndUpdate(m_flow, flow); }
    void setAutoSpacing(bool autoSpacing) { setAndUpdate(m_autoSpacing, autoSpacing); }
    void setFitChildren(bool fitChildren) { setAndUpdate(m_fitChildren, fitChildren); }

    const Size& getCellSize() const { return m_cellSize; }
    uint8_t getCellSpacing() const { return m_cellSpacing; }
    // With flow, the counts of the last update that found a column.
    uint8_t getNumColumns() const { return m_numColumns; }
    uint16_t getNumLines() const { return m_numLines; }

    bool isUIGridLayout() const override { return true; }

protected:
    bool internalUpdate() override;

private:
    Size m_cellSize{16, 16};
    uint8_t m_cellSpacing = 0;
    uint8_t m_numColumns = 1;
    // 0: no limit.
    uint16_t m_numLines = 0;
    bool m_autoSpacing = false;
    bool m_fitChildren = false;
    bool m_flow = false;
};

using UIGridLayoutPtr = std::shared_ptr<UIGridLayout>;

#pragma once

#include <cstdint>

#include "framework/ui/layouts/UILayout.h"

// Lines the visible children up along one axis with a spacing between them,
// stretching those that are not fixed size across the other axis. The
// horizontal and vertical layouts choose the axis and the end they start from.
class UIBoxLayout : public UILayout
{
public:
    using UILayout::UILayout;

    // Reads "spacing" (kept in 8 signed bits) and "fit-children".
    void applyStyle(const ZRMLNodePtr& styleNode) override;
    void addWidget(const UIWidgetPtr& /*widget*/) override { update(); }
    void removeWidget(const UIWidgetPtr& /*widget*/) override { update(); }

    // Each setter updates, also when the value is unchanged.
    void setSpacing(int8_t spacing) { setAndUpdate(m_spacing, spacing); }
    void setFitChildren(bool fitChildren) { setAndUpdate(m_fitChildren, fitChildren); }

    bool isUIBoxLayout() const override { return true; }

protected:
    // The horizontal placement, run with the axes exchanged when vertical;
    // fromEnd starts at the right (bottom) edge with the last child. With fit
    // children the parent is resized along the axis at the end of the poll.
    bool placeChildren(bool vertical, bool fromEnd);

private:
    bool m_fitChildren = false;
    int8_t m_spacing = 0;
};

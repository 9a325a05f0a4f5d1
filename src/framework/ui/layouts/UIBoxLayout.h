#pragma once

#include <cstdint>
#include <optional>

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
    // Places the new child and the children after it; the ones before it stay.
    void addWidget(const UIWidgetPtr& widget) override { updateAround(widget); }
    // Stacking from the start, the children before it stay.
    void updateAround(const UIWidgetPtr& child) override;
    void removeWidget(const UIWidgetPtr& /*widget*/) override { update(); }

    // Each setter updates, also when the value is unchanged.
    void setSpacing(int8_t spacing) { setAndUpdate(m_spacing, spacing); }
    void setFitChildren(bool fitChildren) { setAndUpdate(m_fitChildren, fitChildren); }

    bool isUIBoxLayout() const override { return true; }

protected:
    struct Stacking
    {
        bool vertical;
        // From the right (bottom) edge, the last child first.
        bool fromEnd;
    };
    // How the kind of box stacks its children; a plain box places nothing.
    virtual std::optional<Stacking> stacking() const { return std::nullopt; }
    bool internalUpdate() override;

    // The horizontal placement, run with the axes exchanged when vertical;
    // fromEnd starts at the right (bottom) edge with the last child. With fit
    // children the parent is resized along the axis at the end of the poll.
    // From a first child on, when the ones before it stand where the last
    // placement put them: it goes on from the last visible one of them.
    bool placeChildren(bool vertical, bool fromEnd, size_t first = 0);

private:
    bool m_fitChildren = false;
    int8_t m_spacing = 0;
};

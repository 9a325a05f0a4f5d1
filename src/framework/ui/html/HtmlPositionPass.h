#pragma once

#include <cstdint>
#include <string>

#include "framework/html/CssLayoutTypes.h"
#include "framework/ui/UIConst.h"
#include "framework/ui/UIWidget.h"

struct HtmlSiblingInfo;

// The position pass of one widget built from HTML: its anchors in the
// parent's anchor layout, derived from its CSS and from its siblings. The
// pass reads the widget through its public interface and writes only anchors.
class HtmlPositionPass
{
public:
    explicit HtmlPositionPass(UIWidget& widget);
    void run();

private:
    void applyPlacementAnchors();
    void applyTableCellContentAnchors();
    void applyAbsoluteAnchors();
    void applyNormalFlowAnchors();
    // Alignment in a block or inline-block parent; false when normal flow goes on.
    bool applyAlignmentAnchors(const HtmlSiblingInfo& info);
    void applyContextAnchors(const HtmlSiblingInfo& info, bool clearApplied);
    bool applyClearAnchor(const HtmlSiblingInfo& info, ClearMode clearSide);
    void applyFloatAnchors(const HtmlSiblingInfo& info, FloatMode side, bool clearApplied);
    void applyBlockFlowAnchors(const HtmlSiblingInfo& info, bool clearApplied);
    void applyInlineFlowAnchors(const HtmlSiblingInfo& info, bool clearApplied);
    HtmlSiblingInfo collectSiblingInfo(FloatMode side) const;
    // The sibling information without floats, from the siblings back to the
    // one before in flow and its line; false when there is none before.
    bool collectNearSiblingInfo(HtmlSiblingInfo& info) const;
    // The tallest item of the line above when the widget's inline line wraps.
    bool findInlineLineBreak(UIWidgetPtr& above) const;
    std::string getTableInheritedStyle(const std::string& property) const;
    Fw::AlignmentFlag getTableTextAlign() const;
    int32_t getTableVerticalAlign() const;

    UIWidget& m_widget;
    // Held for the whole pass: adding an anchor may run a layout.
    const UIWidgetPtr m_parent;
};

#pragma once

#include "framework/ui/UILayout.h"

// Places each child by anchors: its edges bound to edges of the parent or of
// siblings. The layout every widget gets with its first child.
class UIAnchorLayout : public UILayout
{
public:
    using UILayout::UILayout;

    bool isUIAnchorLayout() const override { return true; }
    // Whether the layout holds anchors for the widget.
    bool hasAnchors(const UIWidgetPtr& /*widget*/) const { return false; }
};

using UIAnchorLayoutPtr = std::shared_ptr<UIAnchorLayout>;

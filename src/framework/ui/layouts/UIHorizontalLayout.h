#pragma once

#include "framework/ui/layouts/UIBoxLayout.h"

// Children from left to right, or from the right edge leftwards, last first.
class UIHorizontalLayout : public UIBoxLayout
{
public:
    using UIBoxLayout::UIBoxLayout;

    // The box keys, then "align-right".
    void applyStyle(const ZRMLNodePtr& styleNode) override;
    void setAlignRight(bool alignRight) { setAndUpdate(m_alignRight, alignRight); }

    bool isUIHorizontalLayout() const override { return true; }

protected:
    std::optional<Stacking> stacking() const override { return Stacking{false, m_alignRight}; }

private:
    bool m_alignRight = false;
};

using UIHorizontalLayoutPtr = std::shared_ptr<UIHorizontalLayout>;

#pragma once

#include "framework/ui/layouts/UIBoxLayout.h"

// Children from top to bottom, or from the bottom edge upwards, last first.
class UIVerticalLayout : public UIBoxLayout
{
public:
    using UIBoxLayout::UIBoxLayout;

    // The box keys, then "align-bottom".
    void applyStyle(const ZRMLNodePtr& styleNode) override;
    void setAlignBottom(bool alignBottom) { setAndUpdate(m_alignBottom, alignBottom); }
    bool isAlignBottom() const { return m_alignBottom; }

    bool isUIVerticalLayout() const override { return true; }

protected:
    std::optional<Stacking> stacking() const override { return Stacking{true, m_alignBottom}; }

private:
    bool m_alignBottom = false;
};

using UIVerticalLayoutPtr = std::shared_ptr<UIVerticalLayout>;

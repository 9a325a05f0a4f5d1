#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "framework/html/CssLayoutTypes.h"
#include "framework/html/CssLength.h"
#include "framework/ui/UIConst.h"
#include "framework/ui/layouts/FlexProperties.h"

class UIWidget;

// The CSS placement and flex state of a widget: what the HTML layout passes
// and the flex layout read. The widget's setters keep it and tell the layouts.
struct UIHtmlLayoutState
{
    // An offset never set is 0 px, which counts as set.
    static constexpr CssLength ZeroOffset{CssUnit::Px, 0, 0, 0, false};

    DisplayType display = DisplayType::Inline;
    // The display a false condition hid.
    DisplayType savedDisplay = DisplayType::Inline;
    FloatMode floatMode = FloatMode::None;
    ClearMode clearMode = ClearMode::None;
    JustifyItems justifyItems = JustifyItems::Auto;
    OverflowType overflow = OverflowType::Hidden;
    PositionType positionType = PositionType::Static;
    bool inFlow = true;
    bool inFlexLayout = false;
    Fw::AlignmentFlag placement = Fw::AlignNone;
    // The sizes beside the display: a layout pass over many widgets reads
    // the three together.
    CssLength width;
    CssLength height;
    // The bar overflow scroll made; it lives as a sibling, owned by the parent.
    std::weak_ptr<UIWidget> scrollBar;
    CssLength lineHeight;
    // top, right, bottom, left
    std::array<CssLength, 4> offsets{ZeroOffset, ZeroOffset, ZeroOffset, ZeroOffset};

    // The flex container.
    FlexDirection flexDirection = FlexDirection::Row;
    FlexWrap flexWrap = FlexWrap::NoWrap;
    JustifyContent justifyContent = JustifyContent::FlexStart;
    AlignItems alignItems = AlignItems::Stretch;
    AlignContent alignContent = AlignContent::Stretch;
    int32_t rowGap = 0;
    int32_t columnGap = 0;
    // The flex item.
    int32_t order = 0;
    float flexGrow = 0.0f;
    float flexShrink = 1.0f;
    FlexBasis flexBasis;
    AlignSelf alignSelf = AlignSelf::Auto;
};

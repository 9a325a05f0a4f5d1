#pragma once

#include "framework/html/CssLayoutTypes.h"
#include "framework/html/CssLength.h"
#include "framework/ui/layouts/FlexProperties.h"

#include <cstdint>
#include <memory>

class UIWidget;

// What a flex pass reads of a container or an item, copied from the widget.
struct FlexStyle
{
    DisplayType display = DisplayType::Inline;
    PositionType position = PositionType::Static;
    FlexDirection direction = FlexDirection::Row;
    FlexWrap wrap = FlexWrap::NoWrap;
    JustifyContent justifyContent = JustifyContent::FlexStart;
    AlignItems alignItems = AlignItems::Stretch;
    AlignContent alignContent = AlignContent::Stretch;
    int32_t rowGap = 0;
    int32_t columnGap = 0;
    int32_t order = 0;
    float grow = 0.0f;
    float shrink = 1.0f;
    FlexBasis basis;
    AlignSelf alignSelf = AlignSelf::Auto;
    CssLength width;
    CssLength height;
    int32_t minWidth = -1;
    int32_t minHeight = -1;
    int32_t maxWidth = -1;
    int32_t maxHeight = -1;
    bool autoMarginTop = false;
    bool autoMarginBottom = false;
    bool autoMarginLeft = false;
    bool autoMarginRight = false;
};

// Nested flex passes beyond this many on one thread are skipped with a warning.
constexpr int32_t MaxFlexDepth = 32;

// Flex passes run on this thread since it started, skipped ones not counted.
uint64_t flexPassCount();
// A nested pass whose container, children and sizes below are as its last
// pass of the same layout run left them only moves what it laid out. On by
// default; off runs every pass, to compare the two.
void setFlexPassSkipping(bool enabled);
// Forgets the last pass of the widget and of its ancestors: something they
// read has changed.
void forgetFlexPasses(const UIWidget* widget);

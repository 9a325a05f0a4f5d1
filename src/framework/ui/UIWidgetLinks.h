#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/Rect.h"
#include "framework/html/HtmlNode.h"
#include "framework/markup/ZRMLNode.h"
#include "framework/ui/UIConst.h"
#include "framework/ui/html/UIHtmlLayoutState.h"

class UIWidget;

// What a widget's place in the tree reads and writes, with its most read
// words: the first base of UIWidget, so that it lies right after the script
// object's header and the owner count ahead of it. Appending many cold
// children then touches a few neighbouring lines of each, and a layout pass
// over many children finds their rectangles, states and CSS keys together.
class UIWidgetLinks
{
protected:
    HtmlNodePtr m_htmlNode;
    Rect m_rect;
    std::shared_ptr<UIWidget> m_parent;
    std::vector<std::shared_ptr<UIWidget>> m_children;
    int32_t m_states = Fw::DefaultState;
    // 32 bits: a parent may hold more than 32,767 children.
    int32_t m_childIndex = -1;
    std::string m_id;
    ZRMLNodePtr m_style;
    // The flags right before the CSS keys a setter changes (display, float,
    // clear, justify-items): a setter that stores one and tests whether the
    // widget is already queued reads one cache line.
    uint64_t m_propertyFlags = 0;
    UIHtmlLayoutState m_css;
};

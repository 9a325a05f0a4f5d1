#pragma once

#include "support/WidgetTest.h"

#include "framework/html/HtmlNode.h"
#include "framework/ui/html/HtmlLayoutQueue.h"
#include "framework/ui/layouts/UIAnchorLayout.h"

#include <string>

// Widgets on HTML without a document: each carries an element node of its
// own, which is all the layout asks of it. The layout queue is the process's
// one queue, emptied at the start of every test.
class HtmlLayoutTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        clearHtmlLayoutQueue();
    }

    // A widget on HTML with the display, under the parent when one is given,
    // resized when a size is given.
    UIWidgetPtr element(const std::string& id, DisplayType display, const UIWidgetPtr& parent = nullptr,
                        const Size& size = Size(-1, -1))
    {
        const UIWidgetPtr widget = make(id);
        widget->setHtmlNode(HtmlNode::createElement("div"));
        widget->setDisplay(display);
        if (size.width() >= 0)
            widget->resize(size.width(), size.height());
        if (parent)
            parent->addChild(widget);
        return widget;
    }

    static void setNodeStyle(const UIWidgetPtr& widget, const std::string& property, const std::string& value)
    {
        widget->getHtmlNode()->getInlineStyle()[property] = value;
    }

    static std::vector<std::shared_ptr<UIWidget>>& queued() { return htmlLayoutQueue().htmlLayoutQueue; }

    // The widget's anchors as "edge>target.edge", in the order they were added.
    static std::string anchorsOf(const UIWidgetPtr& widget)
    {
        const UIWidgetPtr parent = widget->getParent();
        const auto layout = parent ? std::dynamic_pointer_cast<UIAnchorLayout>(parent->getLayout()) : nullptr;
        const UIAnchorGroupPtr group = layout ? layout->getAnchorGroup(widget.get()) : nullptr;
        std::string text;
        if (!group)
            return text;
        for (const UIAnchorPtr& anchor : group->getAnchors()) {
            if (!text.empty())
                text += ' ';
            text += edgeName(anchor->getAnchoredEdge()) + ">" + anchor->getTargetId() + "." +
                    edgeName(anchor->getTargetEdge());
        }
        return text;
    }

    static std::string rectOf(const UIWidgetPtr& widget)
    {
        const Rect& r = widget->getRect();
        return fmt::format("{},{} {}x{}", r.x1, r.y1, r.getWidth(), r.getHeight());
    }

private:
    static std::string edgeName(Fw::AnchorEdge edge)
    {
        switch (edge) {
            case Fw::AnchorTop: return "top";
            case Fw::AnchorBottom: return "bottom";
            case Fw::AnchorLeft: return "left";
            case Fw::AnchorRight: return "right";
            case Fw::AnchorVerticalCenter: return "vcentre";
            case Fw::AnchorHorizontalCenter: return "hcentre";
            default: return "none";
        }
    }
};

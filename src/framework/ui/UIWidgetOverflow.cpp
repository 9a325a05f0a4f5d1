#include "framework/core/stdext/StringUtils.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"

namespace {

// The scroll bar's wheel step, in pixels.
constexpr int ScrollBarStep = 48;

OverflowType overflowOf(const std::string& word)
{
    if (word == "hidden")
        return OverflowType::Hidden;
    if (word == "scroll")
        return OverflowType::Scroll;
    if (word == "auto")
        return OverflowType::Auto;
    if (word == "clip")
        return OverflowType::Clip;
    return OverflowType::Visible;
}

}

void UIWidget::setOverflow(std::string word)
{
    stdext::toLowerInPlace(word);
    const OverflowType overflow = overflowOf(word);
    setOverflowType(overflow);
    setClipping(overflow == OverflowType::Hidden || overflow == OverflowType::Scroll || overflow == OverflowType::Clip);
}

void UIWidget::setOverflowType(OverflowType overflow)
{
    if (overflow == m_css.overflow)
        return;
    m_css.overflow = overflow;
    if (overflow != OverflowType::Scroll)
        return;

    // The bar is a sibling placed right after the widget; a widget without a
    // parent has nowhere to put one. One bar per widget: turning back to
    // scroll keeps the bar it still has beside it.
    const UIWidgetPtr parent = m_parent;
    if (!parent)
        return;
    if (const UIWidgetPtr live = m_css.scrollBar.lock(); live && !live->isDestroyed() && live->getParent() == parent)
        return;
    const UIWidgetPtr bar = g_ui.createWidget("VerticalScrollBar", nullptr);
    if (!bar)
        return;
    m_css.scrollBar = bar;
    bar->setDisplay(m_css.display);
    bar->setInFlow(false);
    parent->insertChild(parent->getChildIndex(asWidgetPtr()) + 1, bar);
    callLuaField("setVerticalScrollBar", bar);
    bar->addAnchor(Fw::AnchorTop, m_id, Fw::AnchorTop);
    bar->addAnchor(Fw::AnchorRight, m_id, Fw::AnchorRight);
    bar->addAnchor(Fw::AnchorBottom, m_id, Fw::AnchorBottom);
    bar->callLuaField("setStep", ScrollBarStep);
    bar->callLuaField("setPixelsScroll", true);
}

#include "framework/ui/UIManager.h"

#include "framework/core/stdext/StringUtils.h"
#include "framework/html/HtmlNode.h"
#include "framework/ui/UIWidget.h"

UIManager g_ui;

void UIManager::init()
{
    // A node whose child list grew gives its widget its HTML id again.
    HtmlNode::setWidgetHooks({[](const HtmlNode::WidgetPtr& widget) { widget->assignHtmlId(); }});
    m_rootWidget = std::make_shared<UIWidget>();
    m_rootWidget->setPositionType(PositionType::Relative);
    m_rootWidget->setId("root");
    m_mouseReceiver = m_rootWidget;
    m_keyboardReceiver = m_rootWidget;
}

void UIManager::terminate()
{
    if (m_rootWidget)
        m_rootWidget->destroy();
    m_mouseReceiver = nullptr;
    m_keyboardReceiver = nullptr;
    m_rootWidget = nullptr;
    m_draggingWidget = nullptr;
    m_hoveredWidget = nullptr;
    m_pressedWidget = nullptr;
    HtmlNode::setWidgetHooks({});
}

void UIManager::addStyle(const std::string& name, const ZRMLNodePtr& style)
{
    m_styles[name] = style;
    std::string lowerName = name;
    stdext::toLowerInPlace(lowerName);
    m_styles[lowerName] = style;
}

ZRMLNodePtr UIManager::getStyle(const std::string& name)
{
    if (const auto it = m_styles.find(name); it != m_styles.end())
        return it->second;
    if (!name.starts_with("UI"))
        return nullptr;
    ZRMLNodePtr style = ZRMLNode::create(name);
    style->setChildValue("__class", name);
    addStyle(name, style);
    return style;
}

void UIManager::updatePressedWidget(const UIWidgetPtr& newPressedWidget, const Point& clickPos, bool fireClicks)
{
    const UIWidgetPtr oldPressedWidget = m_pressedWidget;
    const UIWidgetPtr pressedWidget = newPressedWidget;
    m_pressedWidget = pressedWidget;
    if (fireClicks && oldPressedWidget && oldPressedWidget->isEnabled() && oldPressedWidget->containsPoint(clickPos))
        oldPressedWidget->onClick(clickPos);
    if (pressedWidget)
        pressedWidget->updateState(Fw::PressedState);
    if (oldPressedWidget)
        oldPressedWidget->updateState(Fw::PressedState);
}

bool UIManager::updateDraggingWidget(const UIWidgetPtr& draggingWidget, const Point& clickPos)
{
    const UIWidgetPtr oldDraggingWidget = m_draggingWidget;
    const UIWidgetPtr newDraggingWidget = draggingWidget;
    m_draggingWidget = nullptr;
    bool accepted = false;

    if (oldDraggingWidget) {
        UIWidgetPtr droppedWidget;
        // (0, 0) ends a drag without a drop, as when the dragged widget is destroyed.
        if (clickPos != Point(0, 0) && m_rootWidget) {
            for (const UIWidgetPtr& widget : m_rootWidget->recursiveGetChildrenByPos(clickPos)) {
                if (widget->onDrop(oldDraggingWidget, clickPos)) {
                    droppedWidget = widget;
                    break;
                }
            }
        }
        accepted = oldDraggingWidget->onDragLeave(droppedWidget, clickPos);
        oldDraggingWidget->updateState(Fw::DraggingState);
    }

    if (newDraggingWidget && newDraggingWidget->onDragEnter(clickPos)) {
        m_draggingWidget = newDraggingWidget;
        newDraggingWidget->updateState(Fw::DraggingState);
        accepted = true;
    }
    return accepted;
}

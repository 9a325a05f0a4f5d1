#include "framework/ui/layouts/UILayout.h"

#include "framework/core/EventDispatcher.h"
#include "framework/ui/UIWidget.h"

#include <limits>

void UILayout::update()
{
    if (!m_parentWidget || isUpdateDisabled())
        return;
    if (m_updating) {
        updateLater();
        return;
    }
    // Held to the end: a handler run by the update may drop every other owner.
    const UIWidgetPtr parentWidget = m_parentWidget;
    m_updating = true;
    internalUpdate();
    parentWidget->onLayoutUpdate();
    m_updating = false;
}

UILayout::ChildrenSnapshot::ChildrenSnapshot(UILayout& layout, const UIWidget& parent)
    : m_children(layout.m_childrenSnapshot)
{
    const UIWidgetList& children = parent.getChildrenList();
    m_children.assign(children.begin(), children.end());
}

void UILayout::updateLater()
{
    if (isUpdateDisabled() || m_updateScheduled || !m_parentWidget)
        return;
    auto self = static_self_cast<UILayout>();
    g_dispatcher.deferEvent([self] {
        self->m_updateScheduled = false;
        self->update();
    });
    m_updateScheduled = true;
}

void UILayout::disableUpdates()
{
    // A counter that wrapped to 0 would enable updates in the middle of a batch.
    if (m_updateDisabled < std::numeric_limits<uint8_t>::max())
        ++m_updateDisabled;
}

void UILayout::enableUpdates()
{
    if (m_updateDisabled > 0)
        --m_updateDisabled;
}

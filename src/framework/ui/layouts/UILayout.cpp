#include "framework/ui/layouts/UILayout.h"

#include "framework/core/EventDispatcher.h"
#include "framework/ui/UIWidget.h"
#include "framework/ui/layouts/LayoutPlacing.h"

#include <algorithm>
#include <limits>

void UILayout::update()
{
    runUpdate([this] {
        m_unplaced = false;
        return internalUpdate();
    });
}

void UILayout::updatePart(absl::FunctionRef<bool()> place)
{
    if (m_unplaced) {
        update();
        return;
    }
    runUpdate(place);
}

void UILayout::runUpdate(absl::FunctionRef<bool()> place)
{
    if (!m_parentWidget)
        return;
    if (isUpdateDisabled()) {
        m_unplaced = true;
        return;
    }
    if (m_updating) {
        updateLater();
        return;
    }
    // Held to the end: a handler run by the update may drop every other owner.
    UIWidgetPtr held;
    if (m_parentWidget.get() != m_heldParent)
        held = m_parentWidget;
    UIWidget* const parentWidget = m_parentWidget.get();
    m_updating = true;
    place();
    m_changedChildren.clear();
    parentWidget->onLayoutUpdate();
    m_updating = false;
}

void UILayout::childChanged(const UIWidgetPtr& child)
{
    // The child this layout's running pass is placing: the pass places it
    // again if it changed itself, and then what follows it; no later update
    // is needed for it.
    if (m_updating && child && layoutplacing::countRequest(*this, *child))
        return;
    // The children an update moves ask too; that update places what follows them.
    if (!m_updating && !m_unplaced && (m_changedChildren.empty() || m_changedChildren.back() != child)) {
        // A child asks again and again, or most of them ask: the next update
        // places them all.
        const size_t children = m_parentWidget ? m_parentWidget->getChildCount() : 0;
        if (m_changedChildren.size() >= std::max<size_t>(children, 16)) {
            m_changedChildren.clear();
            m_unplaced = true;
        } else {
            m_changedChildren.push_back(child);
        }
    }
    updateLater();
}

UILayout::ChildrenSnapshot::ChildrenSnapshot(UILayout& layout, const UIWidget& parent, size_t first)
    : m_children(layout.m_childrenSnapshot)
{
    const UIWidgetList& children = parent.getChildrenList();
    m_children.assign(children.begin() + static_cast<std::ptrdiff_t>(std::min(first, children.size())),
                      children.end());
}

void UILayout::updateLater()
{
    if (isUpdateDisabled()) {
        m_unplaced = true;
        return;
    }
    if (m_updateScheduled || !m_parentWidget)
        return;
    auto self = static_self_cast<UILayout>();
    g_dispatcher.deferEvent([self] {
        self->m_updateScheduled = false;
        self->update();
    });
    m_updateScheduled = true;
}

void UILayout::fitParent(int32_t size, bool vertical)
{
    const UIWidgetPtr& parent = m_parentWidget;
    if (!parent)
        return;
    const uint8_t side = vertical ? 2 : 1;
    // A request waiting for the end of the poll sets the size last asked for:
    // a box that gains many children in one poll asks once.
    if (m_fitsPending & side) {
        m_fitSizes[vertical] = size;
        return;
    }
    if (size == (vertical ? parent->getHeight() : parent->getWidth()) || m_fitsThisPoll >= MaxFitsPerPoll)
        return;
    if (m_fitsThisPoll++ == 0) {
        // Plain events run at the next poll: the count starts again there.
        g_dispatcher.addEvent([self = static_self_cast<UILayout>()] { self->m_fitsThisPoll = 0; });
    }
    m_fitsPending |= side;
    m_fitSizes[vertical] = size;
    g_dispatcher.deferEvent([self = static_self_cast<UILayout>(), parent, vertical, side] {
        self->m_fitsPending &= static_cast<uint8_t>(~side);
        if (vertical)
            parent->setHeight(self->m_fitSizes[vertical]);
        else
            parent->setWidth(self->m_fitSizes[vertical]);
    });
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

/*
 * Holds a widget's rectangle and passes its changes on to layouts, HTML sizing and geometry
 * listeners. Changes of size or limits go through setRect, which clamps, stores the result,
 * updates the layouts and then queues the announcement. A move writes the position at once and
 * leaves that work to one deferred event. Layouts are told of a change both below the widget and
 * in its parent, except where a flex pass is already placing the children. Property flags keep
 * deferred work from being queued twice.
 */
#include "framework/ui/UIWidget.h"

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/stdext/Exception.h"
#include "framework/ui/UIDrawTarget.h"
#include "framework/ui/UITranslator.h"

#include <algorithm>
#include <limits>
#include <vector>

// Returns true if the rectangle, after clamping to the size limits, differs from the current one.
bool UIWidget::setRect(const Rect& rect)
{
    Rect newRect = rect;
    // Limits of (-1, -1) on both sides skip the clamping. A minimum of (-1, 20) with a maximum of
    // (100, -1) allows widths from 0 to 100 and heights from 20 up.
    if (m_minSize != Size(-1, -1) || m_maxSize != Size(-1, -1)) {
        // A negative minimum counts as 0, a negative maximum as no limit.
        constexpr int32_t noLimit = std::numeric_limits<int32_t>::max();
        const Size minimum(std::max(m_minSize.width(), 0), std::max(m_minSize.height(), 0));
        const Size maximum(m_maxSize.width() < 0 ? noLimit : m_maxSize.width(),
                           m_maxSize.height() < 0 ? noLimit : m_maxSize.height());
        newRect = newRect.clamp(minimum, maximum);
    }
    // Keeps the CSS sizes of widgets placed by the other layouts in step with
    // the HTML children that size themselves by them.
    if (!isOnHtml()) {
        if (m_css.width.unit == CssUnit::Px)
            m_css.width.pixels = newRect.getWidth();
        if (m_css.height.unit == CssUnit::Px)
            m_css.height.pixels = newRect.getHeight();
    }
    // The comparison comes after the clamping, so a request that the limits turn back into the
    // current rectangle changes nothing.
    if (newRect == m_rect)
        return false;

    // Holds a reference so that the widget outlives whatever the layout update sets off.
    const UIWidgetPtr self = asWidgetPtr();
    const Rect oldRect = m_rect;
    // Stored before updateLayout, because the layouts called from there read the widget's
    // rectangle.
    m_rect = newRect;
    const bool moved = oldRect.getTopLeft() != newRect.getTopLeft();
    const bool resized = oldRect.getSize() != newRect.getSize();
    updateLayout();

    // A flex container that only moved carries its laid-out content along
    // instead of running the flex pass again.
    if (isOnHtml() && !m_css.inFlexLayout && !(m_parent && m_parent->m_css.inFlexLayout) && isFlexDisplay(m_css.display) &&
        moved && !resized)
        shiftDescendants(newRect.getTopLeft() - oldRect.getTopLeft());

    // While an announcement is pending, no second one is queued for this change.
    if (!hasPropertyFlag(PropGeometryUpdatePending))
        notifyGeometryLater(oldRect);
    return true;
}

// Walks the subtree with its own stack instead of recursion. A destroyed widget is skipped
// together with everything below it.
void UIWidget::shiftDescendants(const Point& offset)
{
    std::vector<UIWidget*> pending;
    for (const UIWidgetPtr& child : m_children)
        pending.push_back(child.get());
    while (!pending.empty()) {
        UIWidget* widget = pending.back();
        pending.pop_back();
        if (widget->isDestroyed())
            continue;
        // Written directly rather than through setRect, so no clamping, layout update or
        // announcement happens for the descendants.
        widget->m_rect.translate(offset);
        if (widget->hasTextPart()) {
            // The clickable areas of the text are kept as rectangles of their own and would stay
            // behind without this.
            for (TextEventArea& area : widget->textPart().eventAreas)
                area.rect.translate(offset);
        }
        for (const UIWidgetPtr& child : widget->m_children)
            pending.push_back(child.get());
    }
}

// The new position can be read back at once, while layouts and listeners follow in the deferred
// event. Several moves before that event share it, since it reads the rectangle when it runs.
void UIWidget::move(int32_t x, int32_t y)
{
    if (m_rect.getTopLeft() == Point(x, y))
        return;
    if (!hasPropertyFlag(PropMovePending)) {
        setPropertyFlag(PropMovePending, true);
        // Announced as a change from the null rectangle, through all of setRect.
        const UIWidgetPtr self = asWidgetPtr();
        g_dispatcher.deferEvent([self] {
            const Rect rect = self->m_rect;
            // setRect returns early for an equal rectangle, and move has already stored the new
            // position. Emptying the field first makes the difference that carries the call
            // through.
            self->m_rect = Rect();
            self->setRect(rect);
            self->setPropertyFlag(PropMovePending, false);
        });
    }
    m_rect.moveTo(x, y);
}

void UIWidget::setMinWidth(int32_t minWidth)
{
    m_minSize.setWidth(minWidth);
    // Handing the current rectangle back applies the new limit at once; a size that already fits
    // changes nothing. The wanted size is not remembered: a width of 200 cut to 100 stays 100 when
    // the maximum is later raised to 300. The other limit setters work the same way.
    setRect(m_rect);
}

void UIWidget::setMaxWidth(int32_t maxWidth)
{
    m_maxSize.setWidth(maxWidth);
    setRect(m_rect);
}

void UIWidget::setMinHeight(int32_t minHeight)
{
    m_minSize.setHeight(minHeight);
    setRect(m_rect);
}

void UIWidget::setMaxHeight(int32_t maxHeight)
{
    m_maxSize.setHeight(maxHeight);
    setRect(m_rect);
}

void UIWidget::setMinSize(const Size& minSize)
{
    m_minSize = minSize;
    setRect(m_rect);
}

void UIWidget::setMaxSize(const Size& maxSize)
{
    m_maxSize = maxSize;
    setRect(m_rect);
}

void UIWidget::bindRectToParent()
{
    if (isDestroyed())
        return;
    // The move is made on a copy, because setRect has to find the old rectangle in the field to
    // notice a change.
    Rect boundRect = m_rect;
    if (m_parent)
        boundRect.moveInside(m_parent->getPaddingRect());
    setRect(boundRect);
}

Rect UIWidget::getMarginRect() const
{
    Rect marginRect = m_rect;
    marginRect.expand(m_margin.top, m_margin.right, m_margin.bottom, m_margin.left);
    return marginRect;
}

Rect UIWidget::getPaddingRect() const
{
    Rect paddingRect = m_rect;
    // Negative amounts shrink the rectangle, the reverse of the margins above.
    paddingRect.expand(-m_padding.top, -m_padding.right, -m_padding.bottom, -m_padding.left);
    return paddingRect;
}

Rect UIWidget::getChildrenRect() const
{
    Rect childrenRect;
    bool found = false;
    for (const UIWidgetPtr& child : m_children) {
        if (!child->isExplicitlyVisible() || !child->getRect().isValid())
            continue;
        // The first child replaces the empty start value, so that no empty rectangle enters the
        // union. Hidden children and those without a valid rectangle were passed over before.
        childrenRect = found ? childrenRect.united(child->getMarginRect()) : child->getMarginRect();
        found = true;
    }
    const Rect paddingRect = getPaddingRect();
    if (!found)
        return paddingRect;
    if (childrenRect.isValid()) {
        // The result is at least as large as the padding rectangle on both axes: children covering
        // 80 by 300 in a padding area of 100 by 200 give 100 by 300.
        childrenRect.setWidth(std::max(childrenRect.getWidth(), paddingRect.getWidth()));
        childrenRect.setHeight(std::max(childrenRect.getHeight(), paddingRect.getHeight()));
    }
    return childrenRect;
}

void UIWidget::marginChanged()
{
    updateParentLayout();
    updateParentFlexLayout();
}

void UIWidget::updateParentFlexLayout()
{
    // An absolutely positioned widget takes no part in its parent's flex flow, so the parent need
    // not be measured again.
    if (m_css.positionType == PositionType::Absolute || !m_parent)
        return;
    if (isFlexDisplay(m_parent->m_css.display))
        m_parent->scheduleHtmlUpdate(PropHtmlSizeDirty);
}

void UIWidget::setLayout(const UILayoutPtr& layout)
{
    if (!layout)
        throw stdext::exception("attempt to set a nil layout to a widget");
    if (layout == m_layout)
        return;
    // One layout places the children of one widget: taking over another
    // widget's layout would leave that widget with a layout that serves two.
    if (const UIWidgetPtr owner = layout->getParentWidget();
        owner && owner.get() != this && owner->m_layout == layout) {
        g_logger.traceError("attempt to set a layout of widget '{}' to widget '{}'", owner->getId(), m_id);
        return;
    }
    const UIWidgetPtr self = asWidgetPtr();
    const UILayoutPtr newLayout = layout;
    const UILayoutPtr oldLayout = m_layout;
    // Both layouts are held still while the children change over, so neither places a half-moved
    // set. Each disableUpdates needs its enableUpdates further down.
    if (oldLayout)
        oldLayout->disableUpdates();
    newLayout->setParent(self);
    newLayout->disableUpdates();
    // Loops over a copy, so the loop stays valid even if a layout call alters the child list.
    const UIWidgetList children = m_children;
    for (const UIWidgetPtr& child : children) {
        if (oldLayout)
            oldLayout->removeWidget(child);
        newLayout->addWidget(child);
    }
    if (oldLayout) {
        oldLayout->enableUpdates();
        oldLayout->setParent(nullptr);
    }
    newLayout->enableUpdates();
    m_layout = newLayout;
}

void UIWidget::updateLayout()
{
    if (isDestroyed())
        return;
    // The local pointer keeps the layout alive should its own update lead to another layout being
    // set.
    if (const UILayoutPtr layout = m_layout)
        layout->update();
    // A parent in the middle of its flex pass is placing this widget itself and must not be called
    // back.
    if (m_parent && !m_parent->m_css.inFlexLayout && m_parent->m_layout)
        m_parent->m_layout->childChanged(asWidgetPtr());
}

void UIWidget::updateParentLayout()
{
    if (isDestroyed())
        return;
    const UIWidgetPtr parent = m_parent;
    // A widget without a parent has no siblings to place, so its own layout is updated instead.
    if (!parent) {
        updateLayout();
        return;
    }
    if (parent->isDestroyed())
        return;
    // The parent's layout places again only what this child's change can
    // move; the parent's own parent hears of it as of any change of the parent.
    if (const UILayoutPtr layout = parent->m_layout)
        layout->updateAround(asWidgetPtr());
    if (parent->m_parent && !parent->m_parent->m_css.inFlexLayout && parent->m_parent->m_layout)
        parent->m_parent->m_layout->childChanged(parent);
}

void UIWidget::disableUpdateTemporarily()
{
    // The flag lets repeated calls before the deferred event count once, which keeps disabling and
    // enabling in pairs.
    if (hasPropertyFlag(PropUpdatesDisabledTemporarily) || !m_layout)
        return;
    setPropertyFlag(PropUpdatesDisabledTemporarily, true);
    const UILayoutPtr layout = m_layout;
    layout->disableUpdates();
    const UIWidgetPtr self = asWidgetPtr();
    // The event holds the very layout that was disabled, so that one is enabled again even if the
    // widget has been given another since.
    g_dispatcher.deferEvent([self, layout] {
        layout->enableUpdates();
        self->updateLayout();
        self->setPropertyFlag(PropUpdatesDisabledTemporarily, false);
    });
}

void UIWidget::setCssOffsetPixels(size_t edge, int32_t value)
{
    // Edges are numbered 0 top, 1 right, 2 bottom and 3 left, the same order that setCssOffset
    // uses.
    m_css.offsets[edge].unit = CssUnit::Px;
    m_css.offsets[edge].value = value;
    scheduleHtmlUpdate(PropHtmlSizeDirty);
    scheduleHtmlUpdate(PropHtmlPositionDirty);
    updateLayout();
}

void UIWidget::setTop(int32_t top)
{
    setCssOffsetPixels(0, top);
}

void UIWidget::setRight(int32_t right)
{
    setCssOffsetPixels(1, right);
}

void UIWidget::setBottom(int32_t bottom)
{
    setCssOffsetPixels(2, bottom);
}

void UIWidget::setLeft(int32_t left)
{
    setCssOffsetPixels(3, left);
}

void UIWidget::setPlacement(const std::string& placement)
{
    m_css.placement = translatePlacement(placement);
    scheduleHtmlUpdate(PropHtmlPositionDirty);
}

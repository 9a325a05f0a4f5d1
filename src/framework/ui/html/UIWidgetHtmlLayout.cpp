// The widget's side of the deferred HTML layout: queueing its passes and
// re-resolving the sizes that follow its content.
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"
#include "framework/ui/html/HtmlLayoutQueue.h"
#include "framework/ui/html/HtmlPositionPass.h"

#include <memory>

void UIWidget::queueHtmlUpdate(PropertyFlag flag)
{
    if (!isOnHtml() || (flag != PropHtmlPositionDirty && flag != PropHtmlSizeDirty))
        return;
    if (!hasPropertyFlag(PropHtmlPositionDirty | PropHtmlSizeDirty)) {
        // One reference count step: the queue takes the new reference.
        UIWidgetPtr self;
        try {
            self = std::static_pointer_cast<UIWidget>(shared_from_this());
        } catch (const std::bad_weak_ptr&) {
            // Not owned yet (being built): nothing can hold it in the queue.
            return;
        }
        enqueueHtmlLayout(std::move(self));
    }
    // No script event: the flag only marks the queue entry.
    m_propertyFlags |= flag;
}

void UIWidget::refreshAutoSizedAncestors(bool alsoSiblings)
{
    if (!isOnHtml() || !m_parent)
        return;
    UIWidgetPtr widthOwner;
    UIWidgetPtr heightOwner;
    for (UIWidgetPtr ancestor = m_parent; ancestor && ancestor->isOnHtml(); ancestor = ancestor->m_parent) {
        if (ancestor->m_css.width.unit == CssUnit::FitContent)
            widthOwner = ancestor;
        if (ancestor->m_css.height.unit == CssUnit::FitContent)
            heightOwner = ancestor;
    }
    if (widthOwner)
        widthOwner->applyCssSize(true, widthOwner->m_css.width.unit, widthOwner->m_css.width.value);
    if (heightOwner)
        heightOwner->applyCssSize(false, heightOwner->m_css.height.unit, heightOwner->m_css.height.value);

    // The parent may have been taken away by a script run above.
    const UIWidgetPtr parent = m_parent;
    if (!alsoSiblings || !parent || parent == g_ui.getRootWidget())
        return;
    enqueueHtmlChildrenLayout(parent);
}

void UIWidget::invalidateAutoHeightAncestors()
{
    for (UIWidgetPtr ancestor = m_parent;
         ancestor && ancestor->isOnHtml() && ancestor->m_css.height.unit == CssUnit::FitContent;
         ancestor = ancestor->m_parent) {
        ancestor->m_css.height.pending = true;
        ancestor->m_css.height.epoch = 0;
        ancestor->scheduleHtmlUpdate(PropHtmlSizeDirty);
    }
}

void UIWidget::computeHtmlPosition()
{
    HtmlPositionPass(*this).run();
}

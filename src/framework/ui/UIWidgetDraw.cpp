/*
 * Paints a widget tree onto UIDrawTarget: draw sets clip and rotation, drawSelf paints the
 * widget's own layers, and drawChildren then calls draw on the children that pass its visibility
 * checks. Clip, transform and opacity are shared state of the one draw target, so whoever changes
 * them puts them back before returning. The setters at the end store what the next draw reads.
 */
#include "framework/ui/UIWidget.h"

#include "framework/core/EventDispatcher.h"
#include "framework/ui/UIDrawTarget.h"
#include "framework/ui/UIManager.h"

#include <algorithm>

namespace {

// Below this a colour or a widget counts as invisible.
constexpr float MinVisibleAlpha = 0.003f;
// Pi / 180: a rotation of 90 degrees becomes about 1.5708 radians.
constexpr float RadiansPerDegree = 0.017453293f;

}

void UIWidget::draw(const Rect& visibleRect, DrawPoolType drawPane)
{
    UIDrawTarget& pool = UIDrawTarget::get();
    const bool clipping = isClipping();
    Rect oldClipRect;
    if (clipping) {
        // Saved because the clip belongs to the shared target: without the restore at the end,
        // siblings drawn later would be cut to this widget.
        oldClipRect = pool.getClipRect();
        pool.setClipRect(visibleRect);
    }
    const bool rotated = m_rotation != 0.0f;
    if (rotated) {
        // Pushed before drawSelf and popped after the children, so the whole subtree turns about
        // this widget's centre.
        pool.pushTransformMatrix();
        pool.rotate(m_rect.getCenter(), m_rotation * RadiansPerDegree);
    }

    drawSelf(drawPane);
    if (!m_children.empty()) {
        // Children are held to the padding rectangle, while the widget's own borders needed the
        // wider clip above.
        if (clipping)
            pool.setClipRect(visibleRect.intersection(getPaddingRect()));
        drawChildren(visibleRect, drawPane);
    }

    if (rotated)
        pool.popTransformMatrix();
    if (clipping)
        pool.setClipRect(oldClipRect);
}

void UIWidget::drawChildren(const Rect& visibleRect, DrawPoolType drawPane)
{
    UIDrawTarget& pool = UIDrawTarget::get();
    for (const UIWidgetPtr& child : m_children) {
        if (!child || !child->isExplicitlyVisible() || child->m_opacity <= MinVisibleAlpha)
            continue;
        if (child->m_css.display == DisplayType::None || (!child->isOnHtml() && !child->m_rect.isValid()))
            continue;

        Rect childVisibleRect = visibleRect.intersection(child->m_rect);
        if (!childVisibleRect.isValid()) {
            // Culled, unless this widget lets its children show outside it.
            if (m_css.overflow != OverflowType::Visible)
                continue;
            childVisibleRect = visibleRect;
        }

        // The lowest opacity along the chain, not their product.
        const float oldOpacity = pool.getOpacity();
        // With the target at 0.5, a child at 0.8 still draws at 0.5 and one at 0.3 draws at 0.3,
        // as do its own children unless they are lower still.
        const bool lowered = child->m_opacity < oldOpacity;
        if (lowered)
            pool.setOpacity(child->m_opacity);

        child->draw(childVisibleRect, drawPane);

        if (drawPane == FOREGROUND_UI && g_ui.isDrawingDebugBoxes()) {
            const Color outline = child->isFocused() ? Color(255, 255, 0, 255) : Color(0, 255, 0, 255);
            pool.addBoundingRect(child->m_rect, outline, 1);
        }
        if (lowered)
            pool.setOpacity(oldOpacity);
    }
}

void UIWidget::drawSelf(DrawPoolType drawPane)
{
    // Other panes get no paint here, but draw still walks the children for them.
    if (drawPane != FOREGROUND_UI)
        return;
    UIDrawTarget& pool = UIDrawTarget::get();
    // Reset at the end of this method, before drawChildren runs, so the shader covers only the
    // widget's own layers.
    if (m_shader)
        pool.setShaderProgram(m_shader);
    if (m_backgroundColor.getAlphaF() > MinVisibleAlpha)
        drawBackground(m_rect);
    drawImage(m_rect);
    drawIcon(m_rect);
    drawText(m_rect);
    drawBorder(m_rect);
    if (m_shader)
        pool.resetShaderProgram();
}

void UIWidget::drawBackground(const Rect& screenCoords) const
{
    if (m_backgroundColor.getAlphaF() <= 0.0f)
        return;
    Rect drawRect = screenCoords;
    // The offset applies even when the rectangle is invalid; only the size then stays the
    // widget's. A widget at 100,50 with a 20x10 background rectangle at 5,5 is filled from 105,55.
    drawRect.translate(m_backgroundRect.getTopLeft());
    if (m_backgroundRect.isValid())
        drawRect.setSize(m_backgroundRect.getSize());
    UIDrawTarget& pool = UIDrawTarget::get();
    pool.setDrawOrder(m_backgroundDrawOrder);
    pool.addFilledRect(drawRect, m_backgroundColor);
    pool.resetDrawOrder();
}

void UIWidget::drawBorder(const Rect& screenCoords) const
{
    UIDrawTarget& pool = UIDrawTarget::get();
    pool.setDrawOrder(m_borderDrawOrder);
    // Corners belong to both edges that meet there; the later edge wins.
    if (m_borderWidth.top > 0)
        pool.addFilledRect(Rect(screenCoords.getTopLeft(), screenCoords.getWidth(), m_borderWidth.top),
                           m_borderColor.top);
    // Right and bottom coordinates are inclusive, hence the + 1: with the right edge at 99, a
    // border of 2 starts at 98 and covers 98 and 99.
    if (m_borderWidth.right > 0)
        pool.addFilledRect(Rect(screenCoords.getRight() - m_borderWidth.right + 1, screenCoords.getTop(),
                                m_borderWidth.right, screenCoords.getHeight()),
                           m_borderColor.right);
    if (m_borderWidth.bottom > 0)
        pool.addFilledRect(Rect(screenCoords.getLeft(), screenCoords.getBottom() - m_borderWidth.bottom + 1,
                                screenCoords.getWidth(), m_borderWidth.bottom),
                           m_borderColor.bottom);
    if (m_borderWidth.left > 0)
        pool.addFilledRect(Rect(screenCoords.getTopLeft(), m_borderWidth.left, screenCoords.getHeight()),
                           m_borderColor.left);
    pool.resetDrawOrder();
}

void UIWidget::setShader(const std::string& name)
{
    if (name.empty()) {
        m_shader = nullptr;
        return;
    }
    // The shader is looked up in a queued event, and the captured self keeps the widget alive
    // until then.
    const UIWidgetPtr self = asWidgetPtr();
    g_dispatcher.addEvent([self, name] { self->m_shader = UIDrawTarget::get().getShader(name); });
}

void UIWidget::repaint()
{
    UIDrawTarget::get().repaint(FOREGROUND_UI);
}

bool UIWidget::isClipping() const
{
    return hasPropertyFlag(PropClipping) ||
           (isOnHtml() && (m_css.overflow == OverflowType::Scroll || m_css.overflow == OverflowType::Clip));
}

void UIWidget::setOpacity(float opacity)
{
    m_opacity = std::clamp(opacity, 0.0f, 1.0f);
    repaint();
}

void UIWidget::setRotation(float degrees)
{
    m_rotation = degrees;
    repaint();
}

// An order above MaxDrawOrder is lowered to it, here and in the setters below.
void UIWidget::setBackgroundDrawOrder(uint8_t order)
{
    m_backgroundDrawOrder = std::min(order, MaxDrawOrder);
}

void UIWidget::setImageDrawOrder(uint8_t order)
{
    m_imageDrawOrder = std::min(order, MaxDrawOrder);
}

void UIWidget::setIconDrawOrder(uint8_t order)
{
    m_iconDrawOrder = std::min(order, MaxDrawOrder);
}

void UIWidget::setBorderDrawOrder(uint8_t order)
{
    m_borderDrawOrder = std::min(order, MaxDrawOrder);
}

void UIWidget::setTextDrawOrder(uint8_t order)
{
    textPart().drawOrder = std::min(order, MaxDrawOrder);
}

/*
 * Shows one effect inside a widget. The effect comes from setEffectId, setEffect or a style tag,
 * and drawSelf paints it between the widget's image and its border.
 */
#include "client/ui/UIEffect.h"

#include "client/ui/ThingFrameDraw.h"
#include "framework/markup/ZRMLNode.h"

namespace {


}

UIEffect::UIEffect()
{
    setPropertyFlag(PropDraggable, true, false);
}

UIEffect::~UIEffect() = default;

void UIEffect::setEffectId(int id)
{
    if (id == 0) {
        m_effect = nullptr;
        return;
    }
    // An existing effect is reused and takes the new id, so one shared through setEffect changes
    // for its other holders too.
    if (!m_effect)
        m_effect = std::make_shared<Effect>();
    m_effect->setId(static_cast<uint32_t>(id));
    // The effect may be new, so the shader name kept by the widget is applied again.
    m_effect->setShader(m_shaderName);
}

void UIEffect::setShader(const std::string& name)
{
    m_shaderName = name;
    if (m_effect)
        m_effect->setShader(name);
}

bool UIEffect::hasShader() const
{
    return m_effect && m_effect->getShader() != nullptr;
}

void UIEffect::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != FOREGROUND_UI)
        return;
    if (getBackgroundColor().getAlphaF() > MinBackgroundAlpha)
        drawBackground(m_rect);
    drawImage(m_rect);
    // Hiding the effect leaves the other parts drawn. Border, icon and text follow it so that they
    // lie on top.
    if (m_effectVisible && m_effect)
        drawThingInFrameBuffer(*m_effect, m_effect->getExactSize(0, 0, 0, 0, 0), getPaddingRect(), 0);
    drawBorder(m_rect);
    drawIcon(m_rect);
    drawText(m_rect);
}

void UIEffect::onStyleApply(const std::string& styleName, const ZRMLNodePtr& styleNode)
{
    for (const ZRMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "effect-id")
            setEffectId(node->valueAs<int>());
        else if (tag == "effect-visible")
            setEffectVisible(node->valueAs<bool>());
        else if (tag == "virtual")
            setVirtual(node->valueAs<bool>());
        else if (tag == "show-id")
            m_showId = node->valueAs<bool>();
    }
    UIWidget::onStyleApply(styleName, styleNode);
}

/*
 * Draws a widget's particle effects and keeps the list of them. Styles and callers add effects by
 * name through the particle manager, and clearEffects hands each one back to it. Drawing moves the
 * origin to the reference position and confines the output to the padding rectangle.
 */
#include "framework/ui/UIParticles.h"

#include "framework/graphics/particles/ParticleManager.h"
#include "framework/ui/UIDrawTarget.h"

UIParticles::~UIParticles() = default;

void UIParticles::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != FOREGROUND_UI)
        return;
    UIWidget::drawSelf(drawPane);

    UIDrawTarget& pool = UIDrawTarget::get();
    // The clip rectangle is saved by hand because the matrix push below is popped separately; both
    // are put back at the end, so later widgets draw unaffected.
    const Rect oldClipRect = pool.getClipRect();
    pool.setClipRect(getPaddingRect());
    pool.pushTransformMatrix();
    if (m_referencePos.x < 0 && m_referencePos.y < 0) {
        const Point center = m_rect.getCenter();
        pool.translate(static_cast<float>(center.x), static_cast<float>(center.y));
    } else {
        // A fraction of the size is added to the corner: x1 of 100, width 200 and a reference x of
        // 0.25 give 150.
        pool.translate(static_cast<float>(m_rect.x1) + m_referencePos.x * static_cast<float>(m_rect.getWidth()),
                       static_cast<float>(m_rect.y1) + m_referencePos.y * static_cast<float>(m_rect.getHeight()));
    }
    for (const ParticleEffectPtr& effect : m_effects)
        effect->draw();
    pool.popTransformMatrix();
    pool.setClipRect(oldClipRect);
}

void UIParticles::onStyleApply(const std::string& styleName, const ZRMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    for (const ZRMLNodePtr& node : styleNode->children()) {
        if (node->isNull())
            continue;
        const std::string tag = node->tag();
        // Every application adds one more effect, re-applications included.
        if (tag == "effect")
            addEffect(node->value());
        else if (tag == "reference-pos")
            setReferencePos(node->valueAs<PointF>());
    }
}

void UIParticles::addEffect(const std::string& name)
{
    if (ParticleEffectPtr effect = g_particles.createEffect(name))
        m_effects.push_back(std::move(effect));
}

void UIParticles::setEffect(const std::string& name)
{
    clearEffects();
    addEffect(name);
}

void UIParticles::clearEffects()
{
    // The manager shares these effects, so it must let go of each before the list is emptied.
    for (const ParticleEffectPtr& effect : m_effects)
        g_particles.removeEffect(effect);
    m_effects.clear();
}

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/core/Point.h"
#include "framework/graphics/particles/ParticleEffect.h"
#include "framework/ui/UIWidget.h"

class UIParticles;
using UIParticlesPtr = std::shared_ptr<UIParticles>;

// Shows particle effects inside the widget. The effects are shared with the
// particle manager, which advances them; the widget only draws them, clipped
// to its padding rectangle, with their origin at the reference position.
class UIParticles : public UIWidget
{
public:
    ~UIParticles() override;

    void drawSelf(DrawPoolType drawPane) override;
    void onStyleApply(const std::string& styleName, const ZRMLNodePtr& styleNode) override;

    // Nothing is added when the manager cannot make the effect (it logs why).
    void addEffect(const std::string& name);
    void setEffect(const std::string& name);
    void clearEffects();
    const std::vector<ParticleEffectPtr>& getEffects() const { return m_effects; }

    // Fractions of the widget's width and height; both negative means the centre.
    void setReferencePos(const PointF& pos) { m_referencePos = pos; }
    const PointF& getReferencePos() const { return m_referencePos; }

private:
    std::vector<ParticleEffectPtr> m_effects;
    PointF m_referencePos{-1.0f, -1.0f};
};

#pragma once

#include <memory>
#include <string>

#include "client/world/Effect.h"
#include "framework/ui/UIWidget.h"

class UIEffect;
using UIEffectPtr = std::shared_ptr<UIEffect>;

// One magic effect in the interface, drawn by the effect's own routine into
// a frame buffer stretched into the padding rect.
class UIEffect : public UIWidget
{
public:
    UIEffect();
    ~UIEffect() override;

    void drawSelf(DrawPoolType drawPane) override;
    void setShader(const std::string& name) override;
    bool hasShader() const override;
    void onStyleApply(const std::string& styleName, const ZRMLNodePtr& styleNode) override;

    // 0 drops the effect; an id that is no effect leaves the previous one.
    void setEffectId(int id);
    void clearEffect() { setEffectId(0); }
    void setEffect(const EffectPtr& effect) { m_effect = effect; }
    const EffectPtr& getEffect() const { return m_effect; }
    int getEffectId() const { return m_effect ? static_cast<int>(m_effect->getId()) : 0; }
    void setEffectVisible(bool visible) { m_effectVisible = visible; }
    bool isEffectVisible() const { return m_effectVisible; }
    void setVirtual(bool isVirtual) { m_virtual = isVirtual; }
    bool isVirtual() const { return m_virtual; }

private:
    std::string m_shaderName;
    EffectPtr m_effect;
    bool m_virtual = false;
    bool m_showId = false;
    bool m_effectVisible = true;
};

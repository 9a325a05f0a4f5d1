#pragma once

#include <memory>
#include <string>

#include "client/map/Direction.h"
#include "client/world/Missile.h"
#include "framework/ui/UIWidget.h"

class UIMissile;
using UIMissilePtr = std::shared_ptr<UIMissile>;

// One missile in the interface, facing a direction, drawn by the missile's
// own routine into a frame buffer stretched into the padding rect.
class UIMissile : public UIWidget
{
public:
    UIMissile();
    ~UIMissile() override;

    void drawSelf(DrawPoolType drawPane) override;
    void setShader(const std::string& name) override;
    bool hasShader() const override;
    void onStyleApply(const std::string& styleName, const ZRMLNodePtr& styleNode) override;

    // 0 drops the missile; any other id also turns it south.
    void setMissileId(int id);
    void clearMissile() { setMissileId(0); }
    void setMissile(const MissilePtr& missile) { m_missile = missile; }
    const MissilePtr& getMissile() const { return m_missile; }
    int getMissileId() const { return m_missile ? static_cast<int>(m_missile->getId()) : 0; }
    void setMissileVisible(bool visible) { m_missileVisible = visible; }
    bool isMissileVisible() const { return m_missileVisible; }
    void setVirtual(bool isVirtual) { m_virtual = isVirtual; }
    bool isVirtual() const { return m_virtual; }
    // Without a missile nothing turns.
    void setDirection(Zrc::Direction direction);
    Zrc::Direction getDirection() const { return m_missile ? m_missile->getDirection() : Zrc::InvalidDirection; }

private:
    std::string m_shaderName;
    MissilePtr m_missile;
    bool m_virtual = false;
    bool m_showId = false;
    bool m_missileVisible = true;
};

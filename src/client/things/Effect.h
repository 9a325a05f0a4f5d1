#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "client/things/Thing.h"

class Effect;
using EffectPtr = std::shared_ptr<Effect>;

// A magic effect on one tile: it plays its animation once (or for ever when
// permanent) and then removes itself from the map.
class Effect : public Thing
{
public:
    bool isEffect() const override { return true; }
    void setId(uint32_t id) override;
    void setPosition(const Position& position) override;
    void onAppear() override;
    void draw(const Point& dest, bool drawThings = true, LightView* lightView = nullptr) override;
    ThingType* getThingType() const override;

    // Whether this new effect may join a tile where the older one plays; when
    // it may, it waits until the older one has run a part of its time.
    bool waitFor(const EffectPtr& older);

    void setPermanent(bool permanent) { m_permanent = permanent; }
    bool isPermanent() const { return m_permanent; }
    // Transparency slot of the effect's source (0 none in particular).
    void setAlphaSlot(uint8_t slot) { m_source = slot; }
    uint8_t getAlphaSlot() const { return m_source; }
    uint16_t getDuration() const { return m_duration; }
    uint16_t getStartDelay() const { return m_startDelay; }
    int64_t getElapsed() const { return m_animationTimer.elapsedTicks(); }

    // The animation phase to draw now; none before the start delay, without
    // an animator that feature 59 asks for, or without phases to draw.
    std::optional<int> getDrawPhase() const;
    // The patterns of the effect seen from the map's central position.
    void calculatePatterns(const Position& centre);

private:
    uint16_t getTicksPerPhase() const;

    // The phase animator restarts it past its last phase.
    mutable Timer m_animationTimer;
    uint16_t m_duration = 0;
    uint16_t m_startDelay = 0;
    uint8_t m_source = 0;
    bool m_permanent = false;
};

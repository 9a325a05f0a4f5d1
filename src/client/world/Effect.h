#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "client/world/AnimationStart.h"
#include "client/world/Thing.h"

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
    // The light pass, on a worker while the map pass draws this effect: it
    // only reads.
    void drawLight(const Point& dest, LightView* lightView) override;
    ThingType* getThingType() const override;

    // Whether this new effect may join a tile where the older one plays; when
    // it may, it waits until the older one has run a part of its time.
    bool waitFor(const EffectPtr& older);

    void setPermanent(bool permanent) { m_permanent = permanent; }
    bool isPermanent() const { return m_permanent; }
    // Whether the effect, since it appeared, plays for its duration and then
    // leaves the map: not when permanent nor when its animation is unknown.
    bool isExpiring() const { return m_expiring; }
    // Transparency slot of the effect's source (0 none in particular).
    void setAlphaSlot(uint8_t slot) { m_source = slot; }
    uint8_t getAlphaSlot() const { return m_source; }
    uint16_t getDuration() const { return m_duration; }
    uint16_t getStartDelay() const { return m_startDelay; }
    int64_t getElapsed() const { return m_animationStart.elapsed(); }

    // The animation phase to draw now; none before the start delay, without
    // an animator that feature 59 asks for, or without phases to draw.
    std::optional<int> getDrawPhase() const { return phaseNow(true); }
    // The patterns of the effect seen from the map's central position.
    void calculatePatterns(const Position& centre);

private:
    uint16_t getTicksPerPhase() const;
    // The phase animator starts the animation over past its last phase; only
    // the map pass keeps that restart.
    std::optional<int> phaseNow(bool keepRestart) const;
    // The (x, y) patterns seen from that central position.
    std::pair<uint8_t, uint8_t> patternsFrom(const Position& centre) const;

    mutable AnimationStart m_animationStart;
    uint16_t m_duration = 0;
    uint16_t m_startDelay = 0;
    uint8_t m_source = 0;
    bool m_permanent = false;
    bool m_expiring = false;
};

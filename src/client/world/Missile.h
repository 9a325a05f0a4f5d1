#pragma once

#include <cstdint>
#include <memory>

#include "client/map/Direction.h"
#include "client/world/Thing.h"

class Missile;
using MissilePtr = std::shared_ptr<Missile>;

// A projectile flying from one position to another, drawn along its path,
// removed from the map when its flight time is over.
class Missile : public Thing
{
public:
    bool isMissile() const override { return true; }
    void setId(uint32_t id) override;
    // Drawn along its path by the share of the flight done, over the things
    // of the tiles.
    void draw(const Point& dest, bool drawThings = true, LightView* lightView = nullptr) override;
    ThingType* getThingType() const override;

    // On the map, its entries follow it to the floor of its new position.
    void setPosition(const Position& position) override;
    // Starts the flight from its start. On the map the missile's entries
    // follow it to the start's floor and leave when this flight ends,
    // whatever path it had before; a flight of no length at once.
    void setPath(const Position& from, const Position& to);
    void applyDirectionPattern(Zrc::Direction direction);
    Zrc::Direction getDirection() const { return m_direction; }

    void setAlphaSlot(uint8_t slot) { m_source = slot; }
    uint8_t getAlphaSlot() const { return m_source; }
    float getDuration() const { return m_duration; }
    // Destination minus source, in pixels once the path is set.
    Point getDelta() const { return m_delta; }
    // The share of the flight done: 1 for a flight of no time.
    float getProgress() const;

private:
    Timer m_animationTimer;
    Point m_delta;
    float m_duration = 0;
    Zrc::Direction m_direction = Zrc::InvalidDirection;
    uint8_t m_source = 0;
};

#pragma once

#include <cstdint>
#include <memory>

#include "client/map/Direction.h"
#include "client/things/Outfit.h"
#include "client/things/Thing.h"

class Creature;
using CreaturePtr = std::shared_ptr<Creature>;

// A moving being the server shows. Here: its look, id, light, passability
// and the walk state that tiles and the map read; the rest of its state, its
// events, walking and drawing come with the creature work.
class Creature : public Thing
{
public:
    bool isCreature() const override { return true; }
    void setId(uint32_t id) override { m_creatureId = id; }
    uint32_t getId() const override { return m_creatureId; }
    ThingType* getThingType() const override;
    Light getLight() const override;
    bool hasLight() const override { return Thing::hasLight() || getLight().intensity > 0; }

    void setOutfit(const Outfit& outfit) { m_outfit = outfit; }
    const Outfit& getOutfit() const { return m_outfit; }
    void setLight(const Light& light) { m_light = light; }
    void setPassable(bool passable) { m_passable = passable; }
    bool isPassable() const { return m_passable; }
    // Invisible: the look is effect 13. Players are seen even then.
    bool isInvisible() const;
    bool canBeSeen() const { return !isInvisible() || isPlayer(); }

    // The walk state: a step from its origin, timed from its start.
    bool isWalking() const { return m_walking; }
    const Position& getWalkOrigin() const { return m_walkOrigin; }
    float getStepProgress() const;
    // Here until walking exists: a step begun now from the origin, of the duration.
    void setWalkingStep(bool walking, const Position& origin, uint16_t stepDuration);

private:
    Outfit m_outfit;
    Light m_light;
    Timer m_walkTimer;
    Position m_walkOrigin;
    uint32_t m_creatureId = 0;
    uint16_t m_stepDuration = 0;
    bool m_walking = false;
    bool m_passable = false;
};

class Player : public Creature
{
public:
    bool isPlayer() const override { return true; }
};

class Npc : public Creature
{
public:
    bool isNpc() const override { return true; }
};

class Monster : public Creature
{
public:
    bool isMonster() const override { return true; }
};

class LocalPlayer : public Player
{
public:
    bool isLocalPlayer() const override { return true; }
};

using LocalPlayerPtr = std::shared_ptr<LocalPlayer>;

#pragma once

#include "client/map/Direction.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class Container;
class Creature;
class LocalPlayer;
class Position;
using ContainerPtr = std::shared_ptr<Container>;
using CreaturePtr = std::shared_ptr<Creature>;
using LocalPlayerPtr = std::shared_ptr<LocalPlayer>;

// What the world's things and creatures ask of, or tell, the running session.
// The program's session implements it and installs itself at start-up;
// without one nothing is sent, nothing is open and no creature is the
// player's.
class WorldSession
{
public:
    // The local player's own steps and stop, and the typing flag.
    virtual void autoWalk(const std::vector<Zrc::Direction>& directions, const Position& start) = 0;
    virtual void stop() = 0;
    virtual void sendTyping(bool typing) = 0;
    // How many steps the player may walk ahead of the server's answer, and
    // the last measured round trip in milliseconds (-1 before one is known).
    virtual uint8_t getWalkMaxSteps() const = 0;
    virtual int64_t getPing() const = 0;

    virtual const LocalPlayerPtr& getLocalPlayer() const = 0;
    // Whether a tile calls its script's "onAddThing" and "onRemoveThing".
    virtual bool isTileThingLuaCallbackEnabled() const = 0;
    virtual ContainerPtr getContainer(int id) const = 0;
    virtual const std::map<int, ContainerPtr>& getContainers() const = 0;

    // A creature left the map for good (not a step nor a teleport): the
    // session lets go of it as the target of an attack or a follow.
    virtual void onCreatureRemoved(const CreaturePtr& creature) = 0;
    // The local player's balance of one resource changed.
    virtual void onResourceBalanceChange(uint64_t value, uint64_t oldValue, uint8_t type) = 0;

    static WorldSession& installed();
    static void install(WorldSession* session);

protected:
    ~WorldSession() = default;
};

// No session: nothing is sent, nothing is open and no creature is the
// player's. What the world falls back on, and a base for test doubles.
class NoWorldSession : public WorldSession
{
public:
    void autoWalk(const std::vector<Zrc::Direction>&, const Position&) override {}
    void stop() override {}
    void sendTyping(bool) override {}
    uint8_t getWalkMaxSteps() const override { return 1; }
    int64_t getPing() const override { return -1; }
    const LocalPlayerPtr& getLocalPlayer() const override { return m_player; }
    bool isTileThingLuaCallbackEnabled() const override { return false; }
    ContainerPtr getContainer(int) const override { return nullptr; }
    const std::map<int, ContainerPtr>& getContainers() const override { return m_containers; }
    void onCreatureRemoved(const CreaturePtr&) override {}
    void onResourceBalanceChange(uint64_t, uint64_t, uint8_t) override {}

protected:
    ~NoWorldSession() = default;

private:
    LocalPlayerPtr m_player;
    std::map<int, ContainerPtr> m_containers;
};

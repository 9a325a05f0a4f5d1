/*
 * Turns walk, attack, follow and typing requests into server packets and keeps the attack and
 * follow targets. Requests that send a packet first ask isActionAllowed and return silently when
 * it says no. Choosing a creature to attack cancels a running follow, and the other way round.
 * After that the target member changes, its event runs, and the packet goes out last.
 */
#include "client/world/LocalPlayer.h"
#include "client/game/Game.h"
#include "client/game/GameEvents.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "client/protocol/ProtocolGame.h"
#include "framework/core/Logger.h"
#include "client/map/PositionValueCasts.h"
#include "client/core/ThingValueCasts.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/lua/LuaContainerCasts.h"

namespace {

constexpr size_t MaxAutoWalkSteps = 127;
constexpr uint16_t TargetIdSequenceVersion = 963;

}

bool Game::isActionAllowed() const
{
    // Once this is true, callers use m_localPlayer and m_protocolGame unchecked, so both null
    // tests must stay, the second ahead of isConnected.
    return m_online && m_localPlayer && !m_dead && m_protocolGame && m_protocolGame->isConnected();
}

void Game::autoWalk(const std::vector<Zrc::Direction>& directions, const Position& start)
{
    if (!isActionAllowed() || directions.empty())
        return;
    // A path of 127 steps is sent; one of 128 is logged and dropped whole, not cut short.
    if (directions.size() > MaxAutoWalkSteps) {
        g_logger.error("Auto walk path too great");
        return;
    }
    if (isFollowing())
        cancelFollow();

    const Zrc::Direction first = directions.front();
    const TilePtr& tile = g_map.getTile(start.neighbourInDirection(first));
    if (tile && m_localPlayer->isPreWalking() && start == m_localPlayer->getPosition() && tile->isWalkable(false) &&
        !m_localPlayer->isWalking() && m_localPlayer->canWalk(true))
        m_localPlayer->preWalk(first);

    // Reached whether or not the local step above began, so the event and the packet both carry
    // the full path, first step included.
    raiseGameEvent("onAutoWalk", m_localPlayer, directions);
    m_protocolGame->sendAutoWalk(directions);
}

void Game::stop()
{
    if (!isActionAllowed())
        return;
    if (isFollowing())
        cancelFollow();
    m_protocolGame->sendStop();
}

bool Game::isAttacking() const
{
    return m_attackingCreature && !m_attackingCreature->isRemoved();
}

bool Game::isFollowing() const
{
    return m_followingCreature && !m_followingCreature->isRemoved();
}

void Game::attack(CreaturePtr creature)
{
    if (!isActionAllowed() || (creature && creature == m_localPlayer))
        return;
    // Attacking the current target again is a toggle: the target becomes null and goes out as id
    // 0.
    if (creature && creature == m_attackingCreature)
        creature = nullptr;
    if (creature && isFollowing())
        cancelFollow();
    processAttackingCreatureChange(creature);
    m_protocolGame->sendAttack(creature ? creature->getId() : 0, nextTargetSequence(creature));
}

void Game::follow(CreaturePtr creature)
{
    if (!isActionAllowed() || (creature && creature == m_localPlayer))
        return;
    if (creature && creature == m_followingCreature)
        creature = nullptr;
    if (creature && isAttacking())
        cancelAttack();
    processFollowingCreatureChange(creature);
    m_protocolGame->sendFollow(creature ? creature->getId() : 0, nextTargetSequence(creature));
}

uint32_t Game::nextTargetSequence(const CreaturePtr& creature)
{
    // This call is an argument of sendAttack and sendFollow, so auto walk has stopped before
    // either packet is sent.
    m_localPlayer->stopAutoWalk();
    // Below 963 each request counts up, cancels too: 5 becomes 6, then 7. From 963 on, creature
    // 300 gives 300, and a cancel after it repeats 300.
    if (m_profile.protocolVersion < TargetIdSequenceVersion)
        ++m_seq;
    else if (creature)
        m_seq = creature->getId();
    return m_seq;
}

void Game::processAttackingCreatureChange(const CreaturePtr& creature)
{
    if (creature == m_attackingCreature)
        return;
    // Copied before the member is overwritten, because the event hands over both the new and the
    // old target.
    const CreaturePtr previous = m_attackingCreature;
    m_attackingCreature = creature;
    raiseGameEvent("onAttackingCreatureChange", creature, previous);
}

void Game::processFollowingCreatureChange(const CreaturePtr& creature)
{
    if (creature == m_followingCreature)
        return;
    const CreaturePtr previous = m_followingCreature;
    m_followingCreature = creature;
    raiseGameEvent("onFollowingCreatureChange", creature, previous);
}

void Game::sendTyping(bool typing)
{
    if (isActionAllowed())
        m_protocolGame->sendTyping(typing);
}

void Game::processWalkCancel(Zrc::Direction direction)
{
    // Tests only for a player, so a step can be taken back even while isActionAllowed is false.
    if (m_localPlayer)
        m_localPlayer->abortWalk(direction);
}

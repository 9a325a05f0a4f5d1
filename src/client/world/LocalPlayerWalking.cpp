/*
 * Keeps a queue of steps shown before the server confirms them, and drives walks to a far
 * destination. preWalk adds a step and restarts one shared timeout; walk takes the front step off
 * when the server agrees, or drops the whole queue when it does not. autoWalk stores a destination
 * and asks for a path, onPathFound sends the steps to the session, and onPositionChange ends the
 * walk or searches again. The stored destination also tells a current answer from an outdated one,
 * and a single retry counter is shared by refused steps and failed searches.
 */
#include "client/world/LocalPlayer.h"

#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/ScheduledEvent.h"

#include <algorithm>
#include "client/core/ThingValueCasts.h"
#include "client/map/PositionValueCasts.h"
#include "client/world/WorldSession.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/lua/LuaContainerCasts.h"

namespace {

constexpr uint16_t WalkLockAfterStop = 250;
constexpr int64_t WalkTimeoutMargin = 100;
constexpr int64_t WalkTimeoutLimit = 1000;
constexpr size_t MaxAutoWalkSteps = 127;
constexpr uint8_t MaxAutoWalkRetries = 4;
constexpr int CancelRetryDelay = 200;

LocalPlayer::PathSearch& pathSearch()
{
    static LocalPlayer::PathSearch search;
    return search;
}

}

void LocalPlayer::setPathSearch(PathSearch search)
{
    pathSearch() = std::move(search);
}

void LocalPlayer::requestPath(const Position& start, const Position& destination)
{
    // Captured by the callbacks as a shared pointer, so the player lives until the search has
    // answered.
    const auto player = self();
    if (pathSearch()) {
        pathSearch()(start, destination, [player](PathAnswer answer) {
            player->onPathFound(answer.status, std::move(answer.directions), answer.start, answer.destination);
        });
        return;
    }
    g_map.findPathAsync(start, destination, [player](const PathFindResultPtr& result) {
        player->onPathFound(result->status, result->path, result->start, result->destination);
    });
}

Position LocalPlayer::getPosition() const
{
    return m_preWalks.empty() ? m_position : m_preWalks.back();
}

// ---- Walking ahead of the server ----

void LocalPlayer::lockWalk(uint16_t millis)
{
    // With a lock running until 1000, a call at 600 for 250 ms gives 850 and leaves 1000 in place.
    m_walkLockExpiration = std::max(m_walkLockExpiration, g_clock.millis() + millis);
}

bool LocalPlayer::isWalkLocked() const
{
    return m_walkLockExpiration != 0 && g_clock.millis() < m_walkLockExpiration;
}

bool LocalPlayer::canWalk(bool ignoreLock)
{
    if (isDead())
        return false;
    if (isWalkLocked() && !ignoreLock)
        return false;
    const uint8_t maxSteps = WorldSession::installed().getWalkMaxSteps();
    // With a limit of 0, no further step is allowed while the newest queued one ends away from
    // m_position.
    if (maxSteps > 0 ? m_preWalks.size() > maxSteps : getPosition() != m_position)
        return false;
    // An auto-walk may go on in mid-step, a pre-walk must finish first, and a plain server walk
    // falls through to the step timer.
    if (isWalking()) {
        if (isAutoWalking())
            return true;
        if (isPreWalking())
            return false;
    }
    return m_walkTimer.elapsedTicks() >= getStepDuration();
}

void LocalPlayer::preWalk(Zrc::Direction direction)
{
    // Starts at the end of the newest queued step, so quick successive steps form a chain.
    const Position from = getPosition();
    const Position to = from.neighbourInDirection(direction);
    m_preWalks.push_back(to);
    // The base versions are called on purpose: this class's walk would take the step just queued
    // for a confirmed one and remove it, and its onPositionChange returns early while the queue is
    // not empty.
    Creature::walk(from, to);
    Creature::onPositionChange(to, from);
    registerAdjustInvalidPosEvent();
}

void LocalPlayer::registerAdjustInvalidPosEvent()
{
    cancelAdjustInvalidPosEvent();
    // A 200 ms step with a ping of 50 waits 300 ms; a ping of 950 would give 1050 and is cut to
    // 1000.
    const int64_t delay =
        std::min<int64_t>(std::max<int64_t>(getStepDuration(), WorldSession::installed().getPing()) + WalkTimeoutMargin, WalkTimeoutLimit);
    m_adjustInvalidPosEvent = g_dispatcher.scheduleEvent(whileAlive<LocalPlayer>([](LocalPlayer& player) {
                                                             // With the queue empty, getPosition falls back to
                                                             // m_position.
                                                             player.m_preWalks.clear();
                                                             player.m_adjustInvalidPosEvent = nullptr;
                                                         }),
                                                         static_cast<int>(delay));
}

void LocalPlayer::cancelAdjustInvalidPosEvent()
{
    cancelEvent(m_adjustInvalidPosEvent);
}

void LocalPlayer::walk(const Position& oldPosition, const Position& newPosition)
{
    m_autoWalkRetries = 0;
    if (isPreWalking() && newPosition == m_preWalks.front()) {
        // The server confirmed a predicted step: its animation runs already.
        m_preWalks.pop_front();
        return;
    }
    // Any other step means the prediction was wrong, so every queued step goes along with its
    // timeout.
    cancelAdjustInvalidPosEvent();
    m_preWalks.clear();
    m_serverWalking = true;
    Creature::walk(oldPosition, newPosition);
}

void LocalPlayer::terminateWalk()
{
    Creature::terminateWalk();
    m_serverWalking = false;
    callLuaField("onWalkFinish");
}

void LocalPlayer::onPositionChange(const Position& newPosition, const Position& oldPosition)
{
    // A pre-walk told its position already.
    if (isPreWalking())
        return;
    Creature::onPositionChange(newPosition, oldPosition);
    // The second case is the end of a shortened path, where the remaining way is searched anew.
    if (newPosition == m_autoWalkDestination)
        stopAutoWalk();
    else if (m_autoWalkDestination.isDefined() && newPosition == m_lastAutoWalkPosition)
        autoWalk(m_autoWalkDestination);
    m_serverWalking = false;
}

void LocalPlayer::onWalkUpdate()
{
    if (!isPreWalking())
        return;
    const Position position = getPosition();
    const TilePtr& tile = g_map.getTile(position);
    if (!tile)
        return;
    for (const CreaturePtr& creature : tile->getWalkingCreatures()) {
        if (creature.get() == this || creature->getPosition() != position || creature->isPassable())
            continue;
        // Someone stands where the step would end: it will be refused.
        abortWalk(Zrc::InvalidDirection);
        // The position is read again because the abort emptied the queue: this is now m_position,
        // not the blocked tile.
        g_map.broadcastTileChange(getPosition(), self(), 2);
        return;
    }
}

void LocalPlayer::abortWalk(Zrc::Direction direction)
{
    // Held: the timeout below may drop the last other owner.
    const auto player = self();
    // Must come before the timeout is executed, which empties the queue tested here.
    if (isWalking() && isPreWalking())
        Creature::stopWalking();
    g_map.notifyViewsOfCameraMove(getWalkOffset());
    // Runs the timeout early instead of cancelling it, since its callback is what clears the
    // queue.
    if (m_adjustInvalidPosEvent)
        m_adjustInvalidPosEvent->execute();
    lockWalk(WalkLockAfterStop);
    if (retryAutoWalk())
        return;
    if (direction != Zrc::InvalidDirection)
        setDirection(direction);
    callLuaField("onCancelWalk", direction);
}

// ---- Auto-walk ----

bool LocalPlayer::autoWalk(Position destination, bool retry)
{
    m_autoWalkDestination = Position();
    m_lastAutoWalkPosition = Position();
    cancelEvent(m_autoWalkEvent);
    // Kept on a retry; otherwise the count would start over each time and the retries would not
    // end.
    if (!retry)
        m_autoWalkRetries = 0;
    if (destination == m_position)
        return true;
    // Set before the search is requested: an answer that arrives at once is compared with it and
    // would be dropped.
    m_autoWalkDestination = destination;
    requestPath(m_position, destination);
    if (!retry)
        lockWalk(WalkLockAfterStop);
    return true;
}

void LocalPlayer::onPathFound(uint8_t status, std::vector<Zrc::Direction> directions, const Position& start,
                              const Position& destination)
{
    // A newer auto-walk or a stop replaced the one this answers.
    if (m_autoWalkDestination != destination)
        return;
    if (status == 0) {
        // A path of 300 steps is sent as its first 127; reaching their end starts the next search.
        if (directions.size() > MaxAutoWalkSteps) {
            directions.resize(MaxAutoWalkSteps);
            // Arriving at the end of the cut path asks for the rest.
            Position end = start;
            for (const Zrc::Direction direction : directions)
                end = end.neighbourInDirection(direction);
            m_lastAutoWalkPosition = end;
        }
        if (directions.empty()) {
            m_autoWalkDestination = Position();
            callLuaField("onAutoWalkFail", status);
            return;
        }
        WorldSession::installed().autoWalk(directions, start);
        return;
    }
    // Counts of 1, 2 and 3 wait 300, 400 and 500 ms. A count of 0, a fresh walk with no refused
    // step, fails at once.
    if (m_autoWalkRetries >= 1 && m_autoWalkRetries <= 3) {
        // Asked again, later each time; the fourth failure gives up.
        const int delay = m_autoWalkRetries * 100 + 200;
        ++m_autoWalkRetries;
        const Position target = destination;
        m_autoWalkEvent = g_dispatcher.scheduleEvent(
            whileAlive<LocalPlayer>([target](LocalPlayer& player) { player.autoWalk(target, true); }), delay);
        return;
    }
    m_autoWalkDestination = Position();
    callLuaField("onAutoWalkFail", status);
}

bool LocalPlayer::retryAutoWalk()
{
    if (!isAutoWalking())
        return false;
    WorldSession::installed().stop();
    // Refusals with no step walked in between use up the count: four are retried, the fifth drops
    // the destination and returns false, so abortWalk turns the player and tells the scripts. The
    // destination stays set while a retry waits.
    if (m_autoWalkRetries < MaxAutoWalkRetries) {
        cancelEvent(m_autoWalkEvent);
        const Position target = m_autoWalkDestination;
        m_autoWalkEvent = g_dispatcher.scheduleEvent(
            whileAlive<LocalPlayer>([target](LocalPlayer& player) { player.autoWalk(target, true); }),
            CancelRetryDelay);
        ++m_autoWalkRetries;
        return true;
    }
    m_autoWalkDestination = Position();
    return false;
}

void LocalPlayer::stopAutoWalk()
{
    // Clearing the destination also makes onPathFound ignore a search still under way. Nothing is
    // sent to the session here.
    m_autoWalkDestination = Position();
    m_lastAutoWalkPosition = Position();
    if (m_autoWalkEvent)
        m_autoWalkEvent->cancel();
}

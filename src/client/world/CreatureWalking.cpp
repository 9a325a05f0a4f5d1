/*
 * Moves a creature smoothly between squares and works out where its body is drawn meanwhile. A
 * step starts in walk, and nextWalkUpdate then advances it by elapsed time and schedules itself
 * again until the last pixel is covered or the step is stopped. Each advance refreshes the step
 * times first, then the leg animation, the pixel offset and the tile that draws the walker, in
 * that order, because the later parts read what the earlier ones stored. The step cache is shared
 * by nearly all of this and is filled only by getStepDuration. Walking in place, jumps and bounces
 * run beside the steps on their own timers, though walking in place shares the update event with
 * them.
 */
#include "client/world/LocalPlayer.h"
#include "client/core/SessionProfile.h"
#include "client/core/GameConfig.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "client/world/Creature.h"
#include "framework/core/EventDispatcher.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include "client/map/PositionValueCasts.h"
#include "client/core/ThingValueCasts.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/lua/LuaContainerCasts.h"

namespace {

// Used where the square has no tile or its ground gives no speed.
constexpr uint16_t NoTileGroundSpeed = 150;
constexpr uint16_t BeatRoundingVersion = 860;
constexpr uint16_t DiagonalFactorVersion = 810;
constexpr double OldDiagonalFactor = 2.0;
// The longest wait in milliseconds between two updates of a step, so slow steps still move
// smoothly.
constexpr uint16_t MaxWalkInterval = 16;
constexpr int CameraStepExtra = 10;

// Step times live in 16 bits: a longer one is held at the top instead of wrapping.
uint16_t saturate16(double value)
{
    // Written as a negation so that a NaN also ends here; converting one to an integer would be
    // undefined.
    if (!(value > 0))
        return 0;
    return value >= 65535.0 ? 65535 : static_cast<uint16_t>(value);
}

// The law counts as active only with the feature on and all three coefficients set to something
// other than zero.
bool isSpeedLawActive()
{
    return Zrc::sessionProfile().has(Zrc::GameFeatureSpeedLaw) && Creature::speedA != 0 && Creature::speedB != 0 &&
        Creature::speedC != 0;
}

struct StepTimes
{
    uint16_t duration;
    uint16_t walkInterval;
    uint16_t diagonalDuration;
};

// The step times of a speed on a ground. Kept out of line: the step duration
// is asked for at every walk update, and almost always found in the cache.
[[gnu::noinline]] StepTimes computeStepTimes(uint16_t speed, uint16_t lawDivisor, uint16_t groundSpeed, bool player)
{
    // The divisor of a law that came after the last speed change is not
    // computed yet: the speed stands in for it.
    uint32_t divisor = isSpeedLawActive() ? lawDivisor : speed;
    // The caller returns early for a speed of 0, so after this line the divisor cannot be zero.
    if (divisor == 0)
        divisor = speed;
    // Example: ground 150 and divisor 220 give 150000 / 220 = 681 ms; with a server beat of 50
    // this is rounded up to 700.
    uint32_t duration = groundSpeed * 1000u / divisor;
    const bool forced = g_gameConfig.isForcingNewWalkingFormula();
    const uint16_t beat = Zrc::sessionProfile().serverBeat;
    if ((forced || Zrc::sessionProfile().clientVersion >= BeatRoundingVersion) && beat > 0)
        duration = (duration + beat - 1) / beat * beat;

    StepTimes times{};
    times.duration = saturate16(duration);
    const uint8_t spriteSize = g_gameConfig.getSpriteSize();
    // Aims at one update for each pixel: 320 ms over 32 pixels gives 10 ms, while 700 ms would
    // give 21 and is held at 16.
    times.walkInterval = static_cast<uint16_t>(
        spriteSize == 0 ? MaxWalkInterval : std::min<uint32_t>(duration / spriteSize, MaxWalkInterval));

    double factor = OldDiagonalFactor;
    if (Zrc::sessionProfile().clientVersion > DiagonalFactorVersion || forced)
        factor = player ? g_gameConfig.getPlayerDiagonalWalkSpeed() : g_gameConfig.getCreatureDiagonalWalkSpeed();
    // Taken from the duration before it was capped at 16 bits, and then capped on its own. A
    // duration of 700 with a factor of 3 gives 2100.
    times.diagonalDuration = saturate16(std::trunc(duration * factor));
    return times;
}

// The square a step in the direction goes to, or the creature's own without
// one. Out of line like computeStepTimes: the walk asks for its destination.
[[gnu::noinline]] Position squareOfStep(const Creature& creature, Zrc::Direction direction)
{
    const Position position = creature.getPosition();
    const Position square = direction == Zrc::InvalidDirection ? position : position.neighbourInDirection(direction);
    // A neighbour that does not exist, such as one beyond the map's edge, falls back to the
    // creature's own square.
    return square.isDefined() ? square : position;
}

}

// ---- Speed and step duration ----

void Creature::setSpeed(uint16_t speed)
{
    // An unchanged speed stops here, so the divisor stays as it is and the Lua callback does not
    // run.
    if (speed == m_speed)
        return;
    const uint16_t oldSpeed = m_speed;
    m_speed = speed;

    if (isSpeedLawActive()) {
        const auto doubled = static_cast<uint16_t>(speed * 2);
        uint16_t divisor = 1;
        if (doubled > -speedB) {
            // Adding 0.5 before the floor rounds to the nearest whole number, so 381.6 becomes
            // 382.
            const double value = std::floor(speedA * std::log(doubled / 2.0 + speedB) + speedC + 0.5);
            // A logarithm of nothing, or a result no integer holds, gives 1;
            // a larger one is held at the top, never wrapped to 0.
            if (std::isfinite(value) && value >= std::numeric_limits<int32_t>::min() &&
                value <= std::numeric_limits<int32_t>::max())
                divisor = static_cast<uint16_t>(std::clamp(value, 1.0, 65535.0));
        }
        m_speedFormulaDivisor = divisor;
    }

    if (isLocalPlayer())
        static_cast<LocalPlayer*>(this)->registerAdjustInvalidPosEvent();
    // A step under way is advanced at once, so its remaining pixels and its next wait follow the
    // new speed. This can also finish the step before the Lua callback runs.
    if (m_walking)
        nextWalkUpdate();
    callLuaField("onSpeedChange", speed, oldSpeed);
}

// Returns the step time in milliseconds and refreshes the step cache on the way, in two levels:
// the square's facts, then the times computed from speed and ground. The other methods read that
// cache without refreshing it.
uint16_t Creature::getStepDuration(bool ignoreDiagonal, Zrc::Direction direction)
{
    if (m_speed < 1)
        return 0;

    // Without a direction the square being walked to decides the ground; otherwise it is the
    // neighbour in that direction.
    const Position square = direction == Zrc::InvalidDirection && m_walkDestination.isDefined()
        ? m_walkDestination
        : squareOfStep(*this, direction);
    // A walk asks about the same square at every update: its facts stay where
    // its sector keeps them until the map makes or drops a sector.
    if (square != m_stepCache.square || m_stepCache.sectorsVersion != g_map.getSectorsVersion()) [[unlikely]] {
        m_stepCache.square = square;
        m_stepCache.sectorsVersion = g_map.getSectorsVersion();
        m_stepCache.facts = g_map.findSquareWalkFacts(square);
    }
    const SquareWalkFacts* facts = m_stepCache.facts;
    uint16_t groundSpeed = facts && facts->has(SquareWalkFacts::HasTile) ? facts->groundSpeed : 0;
    if (groundSpeed == 0)
        groundSpeed = NoTileGroundSpeed;

    // Keyed by the values and not by the square, so stepping onto another square with the same
    // ground speed computes nothing anew.
    if (groundSpeed != m_stepCache.groundSpeed || m_speed != m_stepCache.speed) [[unlikely]] {
        const StepTimes times = computeStepTimes(m_speed, m_speedFormulaDivisor, groundSpeed, isPlayer());
        m_stepCache.speed = m_speed;
        m_stepCache.groundSpeed = groundSpeed;
        m_stepCache.duration = times.duration;
        m_stepCache.walkInterval = times.walkInterval;
        m_stepCache.diagonalDuration = times.diagonalDuration;
    }

    // Whether the diagonal time applies depends on the last step taken, not on the direction
    // passed in, which only selects the ground.
    const uint16_t duration = ignoreDiagonal ? m_stepCache.duration : getCachedStepDuration();
    if (!m_cameraFollowing || !isLocalPlayer())
        return duration;
    // The player followed by the camera gets 10 ms more for each step walked ahead, and at least
    // one such share: 700 becomes 710 with none or one, and 730 with three. The cache keeps the
    // plain time.
    const size_t steps = static_cast<const LocalPlayer*>(this)->getPreWalkCount();
    return static_cast<uint16_t>(std::min<size_t>(duration + CameraStepExtra * std::max<size_t>(1, steps),
                                                  std::numeric_limits<uint16_t>::max()));
}

// Only reads the cache, so getStepDuration must have run for the current square and speed before
// the result means anything.
uint16_t Creature::getCachedStepDuration() const
{
    return Position::isDiagonalDirection(m_lastStepDirection) ? m_stepCache.diagonalDuration : m_stepCache.duration;
}

// Measured against the straight time, so it can pass 1 while a diagonal step is still waiting for
// its longer time to end.
float Creature::getStepProgress() const
{
    if (m_stepCache.duration == 0)
        return 0.0f;
    return static_cast<float>(m_walkTimer.elapsedTicks()) / static_cast<float>(m_stepCache.duration);
}

// Turns negative once the step's time is over.
float Creature::getStepTicksLeft() const
{
    return static_cast<float>(getCachedStepDuration()) - static_cast<float>(m_walkTimer.elapsedTicks());
}

// ---- Steps ----

void Creature::walk(const Position& oldPosition, const Position& newPosition)
{
    // A move to the same square is no step and leaves a running one alone.
    if (oldPosition == newPosition)
        return;
    m_lastStepDirection = oldPosition.getDirectionTowards(newPosition);
    m_walkOrigin = oldPosition;
    // Must be set before the update below, because the step duration is taken from the ground of
    // this square.
    m_walkDestination = newPosition;
    setDirection(m_lastStepDirection);
    m_walking = true;
    m_walkTimer.restart();
    // advanceWalk never lets this count fall, so a value left from the last step would make the
    // new one start part of the way along.
    m_walkedPixels = 0;
    // Drops a turn that was waiting for the end of the previous step; the new step's direction
    // replaces it.
    m_turnDirection = Zrc::InvalidDirection;
    // The legs go on from the last step: no standing frame between steps.
    cancelEvent(m_walkFinishEvent);
    nextWalkUpdate();
}

// Runs one update and plans the next. Cancelling the pending event first lets walk and setSpeed
// call it at any time without starting a second chain.
void Creature::nextWalkUpdate()
{
    cancelEvent(m_walkUpdateEvent);
    advanceWalk();
    onWalkUpdate();
    // The step may have ended during the two calls above, and then nothing more is scheduled.
    if (!m_walking)
        return;
    auto update = whileAlive([](Creature& self) {
        // Cleared before the update runs, so that the cancel at its start does not act on the
        // event now being executed.
        self.m_walkUpdateEvent = nullptr;
        self.nextWalkUpdate();
    });
    // The creature the camera follows is updated again without a delay, since its offset moves the
    // whole view; others wait for the interval.
    if (m_cameraFollowing)
        m_walkUpdateEvent = g_dispatcher.addEvent(std::move(update));
    else
        m_walkUpdateEvent = g_dispatcher.scheduleEvent(std::move(update), m_stepCache.walkInterval);
}

// Turns the elapsed time into pixels and brings everything that depends on them up to date. It
// ends the step itself when the whole square is covered.
void Creature::advanceWalk()
{
    const uint8_t spriteSize = g_gameConfig.getSpriteSize();
    // The straight time is used for diagonals too, so their pixels are covered before their longer
    // step time is over. The call also refreshes the cache read below.
    const auto straight = static_cast<float>(getStepDuration(true));
    // Without a speed the step makes no progress until something stops it.
    if (straight > 0 && spriteSize > 0) {
        const float msPerPixel = straight / spriteSize;
        // Example: a 640 ms step over 32 pixels takes 20 ms for each, so after 330 ms 16 pixels
        // are done.
        const auto pixels = static_cast<int64_t>(static_cast<float>(m_walkTimer.elapsedTicks()) / msPerPixel);
        // Taking the larger value keeps the body from sliding backwards when the creature is
        // slowed down in mid-step.
        m_walkedPixels =
            static_cast<uint8_t>(std::max<int64_t>(m_walkedPixels, std::clamp<int64_t>(pixels, 0, spriteSize)));
    }

    const Point oldOffset = m_walkOffset;
    stepWalkAnimation();
    // Has to come before refreshWalkTile, which picks the tile from the new offset.
    computeWalkOffset(m_walkedPixels);
    refreshWalkTile();
    if (m_cameraFollowing && m_walkOffset != oldOffset)
        g_map.notifyViewsOfCameraMove(m_walkOffset);
    // Last, because it clears the pixels and the offset that the lines above work with.
    if (m_walkedPixels == spriteSize)
        terminateWalk();
}

// The offset leads from the square being entered back to the one being left, and shrinks to zero.
// Going north with 8 of 32 pixels done, y is 24, so the body is still drawn 24 pixels below its
// new square.
void Creature::computeWalkOffset(uint8_t walkedPixels)
{
    const int back = g_gameConfig.getSpriteSize() - walkedPixels;
    int x = 0;
    int y = 0;
    switch (m_direction) {
        case Zrc::North: y = back; break;
        case Zrc::East: x = -back; break;
        case Zrc::South: y = -back; break;
        case Zrc::West: x = back; break;
        case Zrc::NorthEast:
            x = -back;
            y = back;
            break;
        case Zrc::SouthEast:
            x = -back;
            y = -back;
            break;
        case Zrc::SouthWest:
            x = back;
            y = -back;
            break;
        case Zrc::NorthWest:
            x = back;
            y = back;
            break;
        default: break;
    }
    m_walkOffset = Point(x, y);
}

// Hands the walker over to the tile it now overlaps, which may differ from the tile of its
// position. It is registered with one walking tile at a time, and m_walkingTile remembers which.
void Creature::refreshWalkTile()
{
    const int size = g_gameConfig.getSpriteSize();
    const bool signedDisplacement = Zrc::sessionProfile().has(Zrc::GameFeatureSignedDisplacement);
    const int dx = signedDisplacement ? 0 : getDisplacementX();
    const int dy = signedDisplacement ? 0 : getDisplacementY();
    // The bottom-right corner of the body's square in a 3 x 3 grid of squares
    // centred on its position picks the square it overlaps most.
    const int cornerX = m_walkOffset.x - dx + size + size - 1;
    // With size 32 and no displacement, an offset of 0 gives 63, inside 32 to 63, the middle
    // square. An offset of -32 gives 31, the square before it, and an offset of 1 gives 64, the
    // square after it.
    const int cornerY = m_walkOffset.y - dy + size + size - 1;
    const Position position = getPosition();

    TilePtr candidate;
    for (int i = -1; i <= 1 && !candidate; ++i) {
        const int left = (i + 1) * size;
        if (cornerX < left || cornerX > left + size - 1)
            continue;
        for (int j = -1; j <= 1; ++j) {
            const int top = (j + 1) * size;
            if (cornerY >= top && cornerY <= top + size - 1) {
                candidate = g_map.ensureTile(position.offsetBy(i, j, 0));
                break;
            }
        }
    }
    // These two diagonals do not follow the overlap in the first half of the step. North-west
    // keeps the tile it already has, and south-east stays with the square up and to the left, the
    // one it comes from.
    if (m_walkedPixels < size / 2) {
        if (m_direction == Zrc::NorthWest)
            candidate = m_walkingTile ? m_walkingTile : getTile();
        else if (m_direction == Zrc::SouthEast)
            candidate = g_map.getTile(position.offsetBy(-1, -1, 0));
    }
    // Most updates stay on the same tile, so the lists are touched only when it changes.
    if (candidate == m_walkingTile)
        return;

    const auto self = std::static_pointer_cast<Creature>(asLuaObject());
    // The old tile must let go before the new one takes over, or both would hold the creature.
    if (m_walkingTile)
        m_walkingTile->forgetWalkingCreature(self);
    if (candidate) {
        candidate->rememberWalkingCreature(self);
        if (m_cameraFollowing)
            g_map.broadcastTileChange(candidate->getPosition(), self, 2);
    }
    // May become null when there is no candidate; getDisplayElevation then uses the tile at the
    // creature's position.
    m_walkingTile = candidate;
}

// Advances the legs by at most one phase for each call, on a timer of its own. It serves both real
// steps and the cycle that walks in place.
void Creature::stepWalkAnimation()
{
    if (!m_outfit.isCreature())
        return;
    // A rider's legs do not set the pace: with a mount, the mount's phase count is used.
    const ThingType* type = m_outfit.hasMount() ? getMountType() : getThingType();
    const int phases = type ? type->getAnimationPhases() : 0;
    const bool animationBlocks = Zrc::sessionProfile().has(Zrc::GameFeatureAnimationBlocks);
    // Without animation blocks phase 0 is the standing picture and is taken off the count: 9
    // phases leave 8, and the cycle below runs from 1 to 8.
    const int footPhases = !animationBlocks && phases > 2 ? phases - 1 : phases;
    if (footPhases <= 0)
        return;

    // Arrived, but the step's time is not over (diagonals): standing.
    if (m_walkedPixels == g_gameConfig.getSpriteSize() && m_walkTimer.elapsedTicks() < getStepDuration()) {
        m_walkAnimationPhase = 0;
        return;
    }

    int minInterval = 20;
    const int maxInterval = footPhases > 2 ? 80 : 205;
    int divisor = footPhases;
    if (animationBlocks && footPhases > 2) {
        minInterval = 30;
        if (divisor > 1)
            divisor = static_cast<int>(divisor / 1.5);
    }
    const int stepTime = m_staticWalkSpeed > 0 ? m_staticWalkSpeed : getCachedStepDuration();
    // Example: a 400 ms step with 8 foot phases changes legs every 50 ms. With animation blocks
    // the divisor becomes 5, which gives 80 ms, the upper limit.
    const int interval = std::clamp(stepTime / divisor, minInterval, maxInterval);
    if (m_walkAnimationTimer.elapsedTicks() >= interval) {
        // Wraps to 1 and not to 0, because 0 means standing.
        m_walkAnimationPhase = m_walkAnimationPhase == footPhases ? 1 : static_cast<uint8_t>(m_walkAnimationPhase + 1);
        m_walkAnimationTimer.restart();
    }
}

// Clears the step completely and then lets the legs come to rest later. Its cancel also reaches
// the cycle of walking in place, which uses the same event.
void Creature::terminateWalk()
{
    cancelEvent(m_walkUpdateEvent);
    // A turn asked for during the step is carried out now that the direction no longer steers the
    // offset.
    if (m_turnDirection != Zrc::InvalidDirection) {
        setDirection(m_turnDirection);
        m_turnDirection = Zrc::InvalidDirection;
    }
    if (m_walkingTile) {
        m_walkingTile->forgetWalkingCreature(std::static_pointer_cast<Creature>(asLuaObject()));
        m_walkingTile = nullptr;
    }
    m_walkedPixels = 0;
    m_walkOffset = Point(0, 0);
    m_walking = false;

    cancelEvent(m_walkFinishEvent);
    // The standing phase waits one server beat. If the next step starts sooner, walk cancels this
    // event and the legs carry on without a break.
    m_walkFinishEvent = g_dispatcher.scheduleEvent(whileAlive([](Creature& self) {
                                                       self.m_walkAnimationPhase = 0;
                                                       self.m_walkFinishEvent = nullptr;
                                                   }),
                                                   Zrc::sessionProfile().serverBeat);
}

void Creature::stopWalking()
{
    // The check matters beyond saving work: ending a step that does not exist would stop a
    // creature walking in place.
    if (m_walking)
        terminateWalk();
}

// ---- Facing ----

uint8_t Creature::getSidePattern(Zrc::Direction direction)
{
    // There are pictures for four directions only, so the diagonals are shown facing east or west.
    switch (direction) {
        case Zrc::NorthEast:
        case Zrc::SouthEast: return Zrc::East;
        case Zrc::SouthWest:
        case Zrc::NorthWest: return Zrc::West;
        default: return direction;
    }
}

// Keeps the true direction for the walk offset and passes the folded one to the pattern, the
// attached effects and the paperdolls that have a type.
void Creature::setDirection(Zrc::Direction direction)
{
    if (direction == Zrc::InvalidDirection)
        return;
    m_direction = direction;
    const uint8_t folded = getSidePattern(direction);
    m_patternX = folded;
    setAttachedEffectDirection(static_cast<Zrc::Direction>(folded));
    for (const PaperdollPtr& paperdoll : m_paperdolls)
        if (paperdoll->getThingType())
            paperdoll->setDirection(folded);
}

void Creature::turn(Zrc::Direction direction)
{
    // The walk offset is computed from m_direction, so turning at once would throw the body to
    // another side of its square.
    if (m_walking)
        m_turnDirection = direction;
    else
        setDirection(direction);
}

// ---- Walking in place, jumps and bounces ----

void Creature::setStaticWalking(uint16_t speed)
{
    if (!isDrawable(Color::white))
        return;
    // The event is shared with steps, so starting this cycle stops the updates of a step, and a
    // speed of 0 ends the cycle itself.
    cancelEvent(m_walkUpdateEvent);
    m_staticWalkSpeed = speed;
    if (speed == 0) {
        m_walkAnimationPhase = 0;
        return;
    }
    const uint8_t spriteSize = g_gameConfig.getSpriteSize();
    // The speed is used as a step time: 320 over 32 pixels gives a cycle of 10 ms, and slower ones
    // are held at 16.
    const int interval = spriteSize == 0 ? MaxWalkInterval : std::min<int>(speed / spriteSize, MaxWalkInterval);
    // The cycle does not keep the creature: once nothing else does, the
    // creature's end cancels it.
    const std::weak_ptr<Creature> weak = std::static_pointer_cast<Creature>(asLuaObject());
    m_walkUpdateEvent = g_dispatcher.cycleEvent(
        [weak] {
            if (const auto creature = weak.lock())
                creature->stepWalkAnimation();
        },
        interval);
}

void Creature::jump(int height, int duration)
{
    // A jump in the air is not restarted or changed by another call.
    if (m_jumpOffset != PointF(0, 0))
        return;
    m_jumpTimer.restart();
    m_jumpHeight = static_cast<float>(height);
    m_jumpDuration = static_cast<float>(duration);
    updateJump();
}

// Sets the height for the present moment and schedules itself for the time of the next visible
// change, until the duration has passed and the offset is zero again.
void Creature::updateJump()
{
    const auto t = static_cast<double>(m_jumpTimer.elapsedTicks());
    const double height = m_jumpHeight;
    const double duration = m_jumpDuration;
    // A flat or timeless jump has no parabola to follow.
    if (t >= duration || height == 0 || duration <= 0) {
        m_jumpOffset = PointF(0, 0);
        return;
    }
    // The curve is zero at both ends and reaches the height halfway. With height 40 and duration
    // 400, a is -0.001 and b is 0.4, which gives 30 after 100 ms and 40 after 200.
    const double a = -4 * height / (duration * duration);
    const double b = 4 * height / duration;
    const double h = a * t * t + b * t;
    m_jumpOffset = PointF(static_cast<float>(h), static_cast<float>(h));
    const double rounded = std::round(h);
    const double half = std::trunc(duration / 2);
    if (m_cameraFollowing)
        g_map.notifyViewsOfCameraMove(m_walkOffset);

    // The next update comes when the rounded height changes.
    auto sideOf = [half](double at, double current) { return at < half ? 1.0 : (at > half ? -1.0 : current); };
    double side = sideOf(t, 0);
    double next = t;
    int k = 1;
    do {
        // Solves the parabola for the time at which the height is one pixel away: higher while
        // rising, lower while falling. In the example above, from time 0 this gives 2.5, rounded
        // to 3 ms. Where no such height is left near the peak, the maximum with 0 gives the peak's
        // time.
        next = std::round((side * std::sqrt(std::max(0.0, b * b + 4 * a * (rounded + side * k))) - b) / (2 * a));
        ++k;
        side = sideOf(next, side);
    } while (next == t && k < 3);

    const double delay = std::isfinite(next) ? std::clamp(next - t, 0.0, duration) : 0.0;
    const auto self = std::static_pointer_cast<Creature>(asLuaObject());
    // The event owns the creature, so it stays alive until the jump has come down.
    g_dispatcher.scheduleEvent([self] { self->updateJump(); }, static_cast<int>(delay));
}

// Only stores the values; internalDraw works out the lift from them. A height or speed of 0
// switches the bounce off, and the restarted timer begins it at the minimum height.
void Creature::setBounce(uint8_t minHeight, uint8_t height, uint16_t speed)
{
    m_bounce.minHeight = minHeight;
    m_bounce.height = height;
    m_bounce.speed = speed;
    m_bounce.timer.restart();
}

// ---- Where the body is drawn ----

int Creature::getDisplayElevation() const
{
    // Without a walking tile the creature stands, or no tile was found for it, and the tile at its
    // position decides.
    if (!m_walkingTile) {
        const TilePtr tile = g_map.getTile(getPosition());
        return tile ? tile->getDrawElevation() : 0;
    }
    if (Zrc::sessionProfile().has(Zrc::GameFeatureInterpolatedElevation)) {
        const uint16_t duration = getCachedStepDuration();
        const float done =
            duration == 0 ? 1.0f : std::clamp(static_cast<float>(m_walkTimer.elapsedTicks()) / duration, 0.0f, 1.0f);
        const TilePtr& from = g_map.getTile(m_walkOrigin);
        const int fromElevation = from ? from->getDrawElevation() : 0;
        const TilePtr& to = g_map.getTile(m_walkDestination);
        // Slides between the two heights instead of jumping when the tile changes: from 0 to 24,
        // halfway through the step gives 12. With a tile missing or equal heights, the walking
        // tile's own elevation is used.
        if (from && to && fromElevation != to->getDrawElevation())
            return static_cast<int>(fromElevation + done * (to->getDrawElevation() - fromElevation));
    }
    return m_walkingTile->getDrawElevation();
}

// Elevation lifts the body up and to the left by equal amounts: a walk offset of (0, 24) on an
// elevation of 8 gives (-8, 16).
Point Creature::getDrawOffset() const
{
    const int elevation = getDisplayElevation();
    return m_walkOffset - Point(elevation, elevation);
}

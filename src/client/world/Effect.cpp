/*
 * Turns the time since an effect appeared into the frame drawn on its tile. onAppear works out the
 * duration and restarts the clock in m_animationStart; phaseNow reads that clock together with the
 * delay waitFor sets, and both draw and drawLight take their phase from it. The frame's column and
 * row come from the offset to the map's central position. The id must be set before the position,
 * since an effect with id 0 ignores positions.
 */
#include "client/world/Effect.h"

#include "client/assets/ThingTypeManager.h"
#include "client/core/SessionProfile.h"
#include "client/core/GameConfig.h"
#include "client/map/Map.h"
#include "client/world/EffectAlphas.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/graphics/DrawPoolManager.h"

#include <algorithm>
#include <tuple>

namespace {

// Borrowed from whoever installs it and not freed here; it is null from the start, even while
// other statics are being initialised.
constinit const EffectAlphas* s_effectAlphas = nullptr;

// This effect's phases last four times the usual ticks.
constexpr uint16_t SlowEffectId = 33;

// Durations are kept in 16 bits: longer ones stop at the largest.
uint16_t saturate(int64_t milliseconds)
{
    // 70000 becomes 65535 and -100 becomes 0, where a plain cast would wrap both.
    return static_cast<uint16_t>(std::clamp<int64_t>(milliseconds, 0, UINT16_MAX));
}

}

const EffectAlphas& installedEffectAlphas()
{
    static const EffectAlphas opaque;
    return s_effectAlphas ? *s_effectAlphas : opaque;
}

void installEffectAlphas(const EffectAlphas* alphas)
{
    // Only the pointer is kept, so the object must live as long as it is installed; null goes back
    // to the opaque defaults.
    s_effectAlphas = alphas;
}

void Effect::setId(uint32_t id)
{
    // The range is checked before narrowing, or 65537 would pass as id 1. A refused id leaves the
    // previous one in place.
    if (id <= UINT16_MAX && g_things.isValidThingTypeId(static_cast<uint16_t>(id), ThingCategoryEffect))
        setKnownId(static_cast<uint16_t>(id));
}

ThingType* Effect::getThingType() const
{
    return g_things.getRawThingType(m_id, ThingCategoryEffect);
}

void Effect::setPosition(const Position& position)
{
    if (m_id == 0)
        return;
    Thing::setPosition(position);
    const ThingType* type = getThingType();
    if (type && (type->getNumPatternX() == 0 || type->getNumPatternY() == 0))
        g_logger.warning("Failed to send magic effect {}. No sprites declared.", m_id);
}

uint16_t Effect::getTicksPerPhase() const
{
    const int ticks = g_gameConfig.getEffectTicksPerFrame();
    return saturate(m_id == SlowEffectId ? ticks * 4 : ticks);
}

void Effect::onAppear()
{
    // Cleared first, so that the return without an animator leaves the effect not expiring.
    m_expiring = false;
    const ThingType* type = getThingType();
    if (Zrc::sessionProfile().has(Zrc::GameFeatureAnimationBlocks)) {
        const PhaseAnimator* animator = type ? type->getIdleAnimator() : nullptr;
        if (!animator)
            return;
        m_duration = saturate(animator->totalDuration());
        if (animator->getLoopCount() == 0 || animator->getLoopCount() == -1)
            m_permanent = true;
    } else {
        // Widened to 64 bits before multiplying; 8 phases of 100 ms give 800, and a missing type
        // gives 0.
        m_duration = saturate(int64_t{getTicksPerPhase()} * (type ? type->getAnimationPhases() : 0));
    }
    m_animationStart.restart();
    // Comes last because the loop count above, like an earlier setPermanent, may have made the
    // effect permanent.
    m_expiring = !m_permanent;
}

bool Effect::waitFor(const EffectPtr& older)
{
    const ThingType* type = getThingType();
    const PhaseAnimator* animator = type ? type->getIdleAnimator() : nullptr;
    const int64_t shortestPhase = animator ? animator->getMinDuration() : g_gameConfig.getEffectTicksPerFrame();
    const int phases = type ? type->getAnimationPhases() : 0;
    // A third of the phases, at least one: 9 phases of 100 ms ask for 300 ms, 2 phases for 100 ms.
    const uint16_t minimumTime = saturate(shortestPhase * std::max(phases / 3, 1));
    const int64_t olderElapsed = older->getElapsed();
    if (olderElapsed <= minimumTime)
        return false;
    // Optimised, a new effect starts only when two thirds of the older one ran.
    const float factor = g_app.needsOptimization() || g_app.isForcingEffectOptimization() ? 1.5f : 3.0f;
    const auto share = static_cast<int64_t>(older->getDuration() / factor);
    // For an older effect of 900 ms that has run 400, the share is 300 and the delay 0; optimised,
    // the share is 600 and the delay 200. phaseNow measures the delay on this effect's own clock.
    m_startDelay = saturate(share - olderElapsed);
    return true;
}

std::optional<int> Effect::phaseNow(bool keepRestart) const
{
    const int64_t elapsed = m_animationStart.elapsed();
    if (elapsed < m_startDelay)
        return std::nullopt;
    const ThingType* type = getThingType();
    if (!type || type->isNull() || type->getAnimationPhases() == 0)
        return std::nullopt;
    if (!m_animate)
        return 0;
    if (Zrc::sessionProfile().has(Zrc::GameFeatureAnimationBlocks)) {
        const PhaseAnimator* animator = type->getIdleAnimator();
        if (!animator)
            return std::nullopt;
        // The animator works on a copy, since the light pass may run beside the map pass and must
        // not move the shared start.
        Timer timer = m_animationStart.timer();
        const int phase = animator->phaseAtTime(timer, 1.0f);
        if (keepRestart)
            m_animationStart.follow(timer);
        return phase;
    }
    // At least 1, as a tick length of 0 would divide by zero below.
    const int64_t ticks = std::max<int64_t>(1, getTicksPerPhase());
    // Past the end the last phase stays: 8 phases of 100 ms at 950 ms give 7, not 9.
    return static_cast<int>(std::min<int64_t>(elapsed / ticks, type->getAnimationPhases() - 1));
}

std::pair<uint8_t, uint8_t> Effect::patternsFrom(const Position& centre) const
{
    const ThingType* type = getThingType();
    const int nx = type ? type->getNumPatternX() : 0;
    const int ny = type ? type->getNumPatternY() : 0;
    // A type without pattern columns or rows has no frame to pick.
    if (nx == 0 || ny == 0)
        return {0, 0};
    const int32_t dx = m_position.x - centre.x;
    const int32_t dy = m_position.y - centre.y;
    // The second modulo makes a negative remainder positive: dx -1 with 4 columns gives column 3.
    if (Zrc::sessionProfile().has(Zrc::GameFeatureSignedEffectPatterns))
        return {static_cast<uint8_t>((dx % nx + nx) % nx), static_cast<uint8_t>((dy % ny + ny) % ny)};
    // Negative offsets wrap as unsigned: dy -1 becomes 4294967295, which gives row 0 of 3 where
    // the signed branch gives 2.
    const auto y = static_cast<uint8_t>(static_cast<uint32_t>(dy) % static_cast<uint32_t>(ny));
    // The columns run mirrored; taken modulo so that every count gives a column of the type.
    const int mirrored = 1 - static_cast<int>(static_cast<uint32_t>(dx) % static_cast<uint32_t>(nx)) - nx;
    // With 4 columns, dx 0, 1, 2 and 3 give columns 1, 0, 3 and 2.
    return {static_cast<uint8_t>((mirrored % nx + nx) % nx), y};
}

void Effect::calculatePatterns(const Position& centre)
{
    std::tie(m_patternX, m_patternY) = patternsFrom(centre);
}

void Effect::draw(const Point& dest, bool drawThings, LightView* lightView)
{
    if (!isDrawable(Color::white) || isOwnerHidden())
        return;
    const std::optional<int> phase = getDrawPhase();
    if (!phase)
        return;
    calculatePatterns(g_map.getCentralPosition());
    if (drawThings && g_drawPool.getCurrentType() == MAP) {
        const float alpha = installedEffectAlphas().getBySlot(m_source);
        if (alpha < 1.0f)
            g_drawPool.setOpacity(alpha, true);
    }
    if (drawThings && hasShader())
        g_drawPool.setShaderProgram(getShader(), true);
    // The type cannot be null here, because phaseNow gives no phase without one.
    getThingType()->draw(dest, 0, m_patternX, m_patternY, 0, *phase, Color::white, drawThings, lightView);
}

void Effect::drawLight(const Point& dest, LightView* lightView)
{
    ThingType* type = getThingType();
    if (!lightView || !type || !type->hasLight() || !isDrawable(Color::white) || isOwnerHidden())
        return;
    const std::optional<int> phase = phaseNow(false);
    if (!phase)
        return;
    // Kept in locals, as draw may be writing m_patternX and m_patternY at the same time.
    const auto [x, y] = patternsFrom(g_map.getCentralPosition());
    type->draw(dest, 0, x, y, 0, *phase, Color::white, false, lightView);
}

/*
 * Holds an item's count, timer and tint, and picks the sprite frame it is drawn with.
 * derivePatterns chooses the column and row from the count, the hook, the fluid or the map
 * position, and has to run again whenever one of these changes, which setCount and
 * onPositionChange see to. draw then combines those stored patterns with a phase worked out from
 * the clock or the type's animator. The timer has two forms: seconds in m_duration while paused,
 * and an end time in m_durationEnd while running.
 */
#include "client/world/Item.h"

#include "client/assets/ThingTypeManager.h"
#include "client/core/GameConfig.h"
#include "client/core/SessionProfile.h"
#include "client/map/Tile.h"
#include "framework/core/Clock.h"
#include "framework/graphics/DrawPool.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/Painter.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint16_t FirstVersionWithZeroSubType = 863;

// Fluid types to the colour rows of their sprites.
constexpr std::array<uint8_t, 21> FluidColors{0, 1, 7, 3, 3, 2, 4, 3, 5, 6, 7, 2, 5, 3, 5, 6, 3, 3, 8, 10, 9};

// Pattern columns and rows of a 4 x 2 stack by count.
std::pair<uint8_t, uint8_t> stackPattern(int count)
{
    // Counts 1 to 4 take the four columns of the first row; 5, 10, 25 and 50 each start the next
    // column of the second. Zero or less looks like a single piece.
    if (count <= 0)
        return {0, 0};
    if (count < 5)
        return {static_cast<uint8_t>(count - 1), 0};
    if (count < 10)
        return {0, 1};
    if (count < 25)
        return {1, 1};
    if (count < 50)
        return {2, 1};
    return {3, 1};
}

}

ItemPtr Item::create(int id)
{
    auto item = std::make_shared<Item>();
    // A negative id turns into a huge unsigned one, which setId refuses, so the result is an item
    // with id 0 and not null.
    item->setId(static_cast<uint32_t>(id));
    return item;
}

ItemPtr Item::clone() const
{
    auto item = std::make_shared<Item>();
    item->copyThingFields(*this);
    item->m_countOrSubType = m_countOrSubType;
    item->m_duration = m_duration;
    // The end is a point on the shared clock, so a copy of a running item runs out at the same
    // moment.
    item->m_durationEnd = m_durationEnd;
    item->m_durationRunning = m_durationRunning;
    item->m_charges = m_charges;
    item->m_tier = m_tier;
    item->m_color = m_color;
    // m_color was copied without setColor, so the flag that keeps a tinted item out of the plain
    // draw has to be carried over too.
    item->setLookChange(LookColored, (lookChanges() & LookColored) != 0);
    item->m_tooltip = m_tooltip;
    return item;
}

void Item::setId(uint32_t id)
{
    // Unlike an effect, an item given an unknown id loses its old one and gets 0.
    const bool known = id <= UINT16_MAX && g_things.isValidThingTypeId(static_cast<uint16_t>(id), ThingCategoryItem);
    setKnownId(known ? static_cast<uint16_t>(id) : 0);
}

int Item::getExactSize(int layer, int /*xPattern*/, int /*yPattern*/, int /*zPattern*/, int /*phase*/)
{
    ThingType* type = getThingType();
    return type ? type->getExactSize(layer, m_patternX, m_patternY, m_patternZ, calculateAnimationPhase()) : 0;
}

void Item::setCount(int value)
{
    m_countOrSubType = static_cast<uint16_t>(value);
    // The count selects the frame of stacks and fluids, so it must be stored before this.
    calculatePatterns();
}

int Item::getSubType() const
{
    if (isSplash() || isFluidContainer())
        return m_countOrSubType;
    return Zrc::sessionProfile().clientVersion < FirstVersionWithZeroSubType ? 1 : 0;
}

void Item::setColor(const Color& color)
{
    if (m_color != color)
        m_color = color;
    // A tinted item leaves the map's plain draw, which draws white.
    setLookChange(LookColored, m_color != Color::white);
}

void Item::calculatePatterns()
{
    // Kept apart because it returns early on several paths, while the look must be marked changed
    // after each of them.
    derivePatterns();
    touchStackedLook();
}

void Item::derivePatterns()
{
    // Reset first: the early returns below rely on frame 0 being in place already.
    m_patternX = m_patternY = m_patternZ = 0;
    const ThingType* type = getThingType();
    if (!type)
        return;
    // At least 1, since the counts are used as divisors below.
    const int nx = std::max<int>(1, type->getNumPatternX());
    const int ny = std::max<int>(1, type->getNumPatternY());
    const int nz = std::max<int>(1, type->getNumPatternZ());

    // A stackable type with another layout falls through to the rules below, usually the map
    // position.
    if (isStackable() && nx == 4 && ny == 2) {
        std::tie(m_patternX, m_patternY) = stackPattern(m_countOrSubType);
        return;
    }
    if (isHangable()) {
        const TilePtr tile = getTile();
        if (!tile)
            return;
        // A south hook wins over an east one; a type with too few columns keeps column 0.
        if (tile->hasHookSouth())
            m_patternX = nx >= 2 ? 1 : 0;
        else if (tile->hasHookEast())
            m_patternX = nx >= 3 ? 2 : 0;
        return;
    }
    if (isSplash() || isFluidContainer()) {
        int color = m_countOrSubType;
        if (Zrc::sessionProfile().has(Zrc::GameFeatureFluidColors))
            color = color < static_cast<int>(FluidColors.size()) ? FluidColors[color] : 0;
        // Colour 7 with 4 columns and 3 rows gives column 3, row 1. The last modulo keeps the
        // frame inside types with fewer columns or rows.
        m_patternX = static_cast<uint8_t>((color % 4) % nx);
        m_patternY = static_cast<uint8_t>((color / 4) % ny);
        return;
    }
    // Map coordinates are never negative; slot positions are large but positive too.
    m_patternX = static_cast<uint8_t>(m_position.x % nx);
    // Neighbouring tiles step through the frames: y 102 with 4 rows gives row 2, y 103 row 3.
    m_patternY = static_cast<uint8_t>(m_position.y % ny);
    m_patternZ = static_cast<uint8_t>(m_position.z % nz);
}

int Item::calculateAnimationPhase() const
{
    const ThingType* type = Item::getThingType();
    return type ? calculateAnimationPhase(*type) : 0;
}

int Item::calculateAnimationPhase(const ThingType& type) const
{
    if (type.getAnimationPhases() <= 1 || !m_animate)
        return 0;
    // The animator belongs to the type, so items of one type animate in step.
    if (PhaseAnimator* animator = type.getIdleAnimator())
        return animator->currentPhase();
    const int64_t ticks = std::max<int64_t>(1, g_gameConfig.getItemTicksPerFrame());
    const int64_t phases = type.getAnimationPhases();
    // With 3 phases of 500 ms, a clock at 2600 is 1100 into the cycle and gives phase 2.
    return static_cast<int>((g_clock.millis() % (ticks * phases)) / ticks);
}

uint32_t Item::getDurationTime() const
{
    if (!m_durationRunning)
        return m_duration;
    // Rounded down: with 1999 ms left this reports 1.
    const int64_t left = m_durationEnd - g_clock.millis();
    return left > 0 ? static_cast<uint32_t>(left / 1000) : 0;
}

void Item::setDurationTime(uint32_t seconds)
{
    m_duration = seconds;
    // A running timer is read from its end time, so that has to move as well.
    if (m_durationRunning)
        m_durationEnd = g_clock.millis() + int64_t{seconds} * 1000;
}

void Item::setDurationRunning(bool running)
{
    // While running, m_duration still holds the seconds from the start; starting again would put
    // the end back to that full time.
    if (running == m_durationRunning)
        return;
    m_durationRunning = running;
    const int64_t now = g_clock.millis();
    if (running) {
        m_durationEnd = now + int64_t{m_duration} * 1000;
        return;
    }
    // Rounded up, so 1200 ms left are kept as 2 seconds; a timer past its end is kept as 0.
    m_duration = static_cast<uint32_t>(std::max<int64_t>(0, (m_durationEnd - now + 999) / 1000));
    m_durationEnd = 0;
}

// Flattened: every item of every tile passes here, and the draw it makes is
// inlined rather than called.
[[gnu::flatten]] void Item::draw(const Point& dest, bool drawThings, LightView* lightView)
{
    ThingType* type = Item::getThingType();
    if (!isDrawable(type, m_color) || isOwnerHidden())
        return;
    // Worked out once, so that the silhouette covers exactly the frame drawn beneath it.
    const int phase = calculateAnimationPhase(*type);
    internalDraw(*type, phase, dest, m_color, drawThings, false, lightView);
    // A marker hides a highlight. No light view is passed, or the item's light would be added
    // twice.
    if (isMarked())
        internalDraw(*type, phase, dest, getMarkedColor(), drawThings, true);
    else if (isHighlighted())
        internalDraw(*type, phase, dest, getHighlightColor(), drawThings, true);
}

void Item::internalDraw(ThingType& type, int phase, const Point& dest, const Color& color, bool drawThings,
                        bool replaceColor, LightView* lightView)
{
    // Most items have no attached effects or particles: their checks stay
    // here, without the calls.
    if (replaceColor) {
        // Without GL there is no painter and nothing reaches the screen anyway.
        g_drawPool.setShaderProgram(g_painter ? g_painter->getReplaceColorProgram() : nullptr);
    } else {
        // Drawn before the item's own shader is set, as the second half below is drawn after the
        // reset, so neither takes that shader.
        if (hasAttachedEffects())
            drawAttachedEffect(dest, dest, lightView, false);
        if (hasShader())
            g_drawPool.setShaderProgram(getShader());
    }
    type.draw(dest, 0, m_patternX, m_patternY, m_patternZ, phase, color, drawThings, lightView);
    // Otherwise the shader would carry over to whatever is drawn next.
    if (DrawPool* pool = g_drawPool.getCurrentPool())
        pool->resetShaderProgram();
    // The silhouette pass skips these, since the normal pass has already drawn them.
    if (!replaceColor) {
        if (hasAttachedEffects())
            drawAttachedEffect(dest, dest, lightView, true);
        if (hasAttachedParticles())
            drawAttachedParticlesEffect(dest);
    }
}

void Item::drawLight(const Point& dest, LightView* lightView)
{
    ThingType* type = getThingType();
    if (!lightView || !type)
        return;
    // Things are switched off, so only light comes out, and it is taken from phase 0 whatever the
    // item shows.
    type->draw(dest, 0, m_patternX, m_patternY, m_patternZ, 0, Color::white, false, lightView);
    drawAttachedLightEffect(dest, lightView);
}

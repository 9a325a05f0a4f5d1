/*
 * Moves a projectile's picture from one position to another over time. setPath fixes the offset in
 * pixels, the duration and the picture for the direction, then tells the map; draw uses the
 * elapsed share of that duration to place the picture between the two ends.
 */
#include "client/world/Missile.h"

#include "client/assets/ThingTypeManager.h"
#include "client/core/GameConfig.h"
#include "client/map/Map.h"
#include "client/world/EffectAlphas.h"
#include "framework/graphics/DrawPoolManager.h"

#include <array>
#include <cmath>

namespace {

// Missiles fly over the things of the tiles.
constexpr DrawOrder MissileDrawOrder = 3;

}

void Missile::setId(uint32_t id)
{
    // The range is tested before the cast, which would turn 65537 into the valid-looking id 1.
    const bool known = id <= UINT16_MAX && g_things.isValidThingTypeId(static_cast<uint16_t>(id), ThingCategoryMissile);
    setKnownId(known ? static_cast<uint16_t>(id) : 0);
}

ThingType* Missile::getThingType() const
{
    return g_things.getRawThingType(m_id, ThingCategoryMissile);
}

void Missile::setPath(const Position& from, const Position& to)
{
    m_position = from;
    // Only x and y count, so a path that changes just the floor has no length and keeps a duration
    // of 0.
    m_delta = Point(to.x - from.x, to.y - from.y);
    m_duration = 0;
    // The ends come from the server: squared in 32 bits, a path across the
    // map overflows.
    const auto length = static_cast<float>(std::hypot(static_cast<double>(m_delta.x), static_cast<double>(m_delta.y)));
    if (length != 0) {
        applyDirectionPattern(from.getDirectionTowards(to));
        // Time grows with the square root of the distance in tiles: at 50 ticks per frame, 4 tiles
        // take 200 and 9 take 300.
        m_duration = (g_gameConfig.getMissileTicksPerFrame() * 2) * std::sqrt(length);
        // Scaled to pixels only after the length was taken in tiles.
        m_delta = m_delta * static_cast<float>(g_gameConfig.getSpriteSize());
        m_animationTimer.restart();
    }
    g_map.onMissileMoved(*this);
    g_map.onMissileFlightStarted(*this);
}

void Missile::setPosition(const Position& position)
{
    Thing::setPosition(position);
    g_map.onMissileMoved(*this);
}

void Missile::applyDirectionPattern(Zrc::Direction direction)
{
    // (x, y) by direction: north, east, south, west, the four diagonals from
    // north-east clockwise, then none.
    static constexpr std::array<std::pair<uint8_t, uint8_t>, 9> Patterns{
        {{1, 0}, {2, 1}, {1, 2}, {0, 1}, {2, 0}, {2, 2}, {0, 2}, {0, 0}, {1, 1}}};
    m_direction = direction;
    // The direction is the index, so the table must keep the enum's order; values past its end use
    // the entry for no direction.
    const auto& [x, y] = Patterns[direction < Patterns.size() ? direction : Zrc::InvalidDirection];
    m_patternX = x;
    m_patternY = y;
}

float Missile::getProgress() const
{
    // Not capped: it passes 1 once the duration is over.
    return m_duration > 0 ? static_cast<float>(m_animationTimer.elapsedTicks()) / m_duration : 1.0f;
}

void Missile::draw(const Point& dest, bool drawThings, LightView* lightView)
{
    ThingType* type = getThingType();
    if (!isDrawable(Color::white) || isOwnerHidden() || !type || type->isNull() || type->getAnimationPhases() == 0)
        return;
    const float progress = getProgress();
    if (g_drawPool.getCurrentType() == MAP) {
        g_drawPool.setDrawOrder(MissileDrawOrder);
        // Slot 0 means the general missile opacity, other slots their own.
        const float alpha = m_source == 0 ? installedEffectAlphas().getMissile() : installedEffectAlphas().getBySlot(m_source);
        if (drawThings && alpha < 1.0f)
            g_drawPool.setOpacity(alpha, true);
    }
    if (drawThings && hasShader())
        g_drawPool.setShaderProgram(getShader(), true);
    const float scale = g_drawPool.getScaleFactor();
    const auto along = [&](int delta) {
        // Cut to whole pixels before scaling: a delta of 96 at 0.3 gives 28, then 42 at a scale of
        // 1.5.
        return static_cast<int>(static_cast<float>(static_cast<int>(static_cast<float>(delta) * progress)) * scale);
    };
    const Point point = dest + Point(along(m_delta.x), along(m_delta.y));
    type->draw(point, 0, m_patternX, m_patternY, 0, 0, Color::white, drawThings, lightView);
    g_drawPool.resetDrawOrder();
}

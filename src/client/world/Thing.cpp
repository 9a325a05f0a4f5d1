/*
 * Implements what things on the map have in common. Attribute questions go to the thing type, with
 * a fallback where there is none; position, stack position, marker colours, scale and shader are
 * the thing's own state. Setters for markers and shader also keep the matching look bit in step,
 * because isMarked, hasShader and looksAsItsType read the bits instead of the fields. Pulsing
 * colours and the growing scale are worked out from the time at each call, so nothing has to be
 * updated between draws.
 */
#include "client/world/Thing.h"

#include "client/core/SessionProfile.h"
#include "client/map/Map.h"
#include "client/world/WorldSession.h"
#include "framework/core/Clock.h"
#include "framework/core/Logger.h"
#include "framework/core/Stats.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/graphics/ShaderManager.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Items in an inventory or container slot have this x; a container slot has
// this bit in y.
constexpr int32_t SlotX = 65535;
constexpr int32_t ContainerSlotBit = 0x40;

// getMarketData and getNpcSaleData return references, so a thing without a type needs objects that
// outlive the call.
const MarketData EmptyMarketData;
const std::vector<NpcSaleData> EmptyNpcSaleData;

}

Thing::Thing()
{
    g_stats.onThingCreated();
    // The id starts at 0, so the bit for a missing id starts set; setKnownId clears it for any
    // other id.
    setLookChange(LookNoId, true);
}

Thing::~Thing()
{
    g_stats.onThingDestroyed();
}

void Thing::setPosition(const Position& position)
{
    if (position == m_position)
        return;
    // Kept before the overwrite: the hook gets both positions and runs with the new one already
    // stored.
    const Position old = m_position;
    m_position = position;
    onPositionChange(position, old);
}

void Thing::copyThingFields(const Thing& other)
{
    AttachableObject::operator=(other);
    m_markedColor = other.m_markedColor;
    m_highlightColor = other.m_highlightColor;
    m_scaleTimer = other.m_scaleTimer;
    m_scaleDuration = other.m_scaleDuration;
    m_scalePercent = other.m_scalePercent;
    m_position = other.m_position;
    setKnownId(other.m_id);
    m_stackPos = other.m_stackPos;
    m_patternX = other.m_patternX;
    m_patternY = other.m_patternY;
    m_patternZ = other.m_patternZ;
    m_shaderId = other.m_shaderId;
    m_drawEnabled = other.m_drawEnabled;
    // The look bits are worked out again from the copied fields. m_kind is not copied; it stays as
    // the constructor set it.
    setLookChange(LookMarked, m_markedColor != Color::white);
    setLookChange(LookHighlighted, m_highlightColor != Color::white);
    setLookChange(LookShader, m_shaderId != 0);
    setLookChange(LookDrawDisabled, !m_drawEnabled);
    m_animate = other.m_animate;
    // setKnownId touched the stacked look before the patterns and m_animate were copied, so it is
    // touched again.
    touchStackedLook();
}

Point Thing::getDisplacement() const
{
    const ThingType* type = getThingType();
    return type ? type->getDisplacement() : Point();
}

Light Thing::getLight() const
{
    const ThingType* type = getThingType();
    return type ? type->getLight() : Light();
}

TilePtr Thing::getTile() const
{
    return g_map.getTile(m_position);
}

int Thing::getStackPos() const
{
    // For an item in a slot, z holds the stack position and m_stackPos is not asked.
    if (m_position.x == SlotX && isItem())
        return m_position.z;
    if (m_stackPos >= 0)
        return m_stackPos;
    g_logger.traceError("got a thing with invalid stackpos");
    return -1;
}

int Thing::getStackPriority() const
{
    constexpr uint16_t LastVersionWithGroundSplashes = 800;
    // The first match decides. A splash shares priority 0 with the ground up to version 800; from
    // 801 it goes on to the tests below.
    if (isGround() || (Zrc::sessionProfile().clientVersion <= LastVersionWithGroundSplashes && isSplash()))
        return 0;
    if (isGroundBorder())
        return 1;
    if (isOnBottom())
        return 2;
    if (isOnTop())
        return 3;
    if (isCreature())
        return 4;
    return 5;
}

bool Thing::isCommon() const
{
    // One look-up of the type for the four flags.
    if (isCreature())
        return false;
    const ThingType* type = getThingType();
    return !type || !(type->isGround() || type->isGroundBorder() || type->isOnTop() || type->isOnBottom());
}

ContainerPtr Thing::getParentContainer() const
{
    // A y of 0x42 has the container bit set; with the bit taken off, container 2 is asked for.
    if (m_position.x == SlotX && (m_position.y & ContainerSlotBit) != 0)
        return WorldSession::installed().getContainer(m_position.y & ~ContainerSlotBit);
    return nullptr;
}

bool Thing::isDrawable(const Color& color) const
{
    return isDrawable(getThingType(), color);
}


void Thing::setMarkedColor(const Color& color)
{
    if (m_markedColor != color)
        m_markedColor = color;
    setLookChange(LookMarked, m_markedColor != Color::white);
}

void Thing::setHighlightColor(const Color& color)
{
    if (m_highlightColor != color)
        m_highlightColor = color;
    setLookChange(LookHighlighted, m_highlightColor != Color::white);
}

namespace {

// The colour with the alpha of the moment. A copy: the interface may draw the
// same thing on another thread while the map draws it.
Color pulse(Color color)
{
    if (color == Color::white)
        return Color::white;
    // The alpha falls from 0.6 at phase 0 to 0.1 at 500 and climbs back: phase 750 gives 0.35.
    const int64_t phase = g_clock.millis() % 1000;
    color.setAlphaF(0.1f + static_cast<float>(std::abs(500 - phase)) / 1000.0f);
    return color;
}

}

Color Thing::getMarkedColor()
{
    return pulse(m_markedColor);
}

Color Thing::getHighlightColor()
{
    return pulse(m_highlightColor);
}

void Thing::setMarked(const std::string& color)
{
    setMarkedColor(Color(color));
}

void Thing::setHighlight(const std::string& color)
{
    setHighlightColor(Color(color));
}

void Thing::setScaleFactor(float scale, uint16_t durationMs)
{
    m_scalePercent = static_cast<uint16_t>(scale * 100.0f);
    m_scaleDuration = durationMs;
    m_scaleTimer.restart();
}

float Thing::getScaleFactor() const
{
    if (m_scalePercent == 100)
        return 1.0f;
    // Scale 200 over 1000 ms gives 0.5 after 250 ms; the min below holds it at 2.0 once the time
    // is up. A duration of 0 would divide by zero, so it counts as finished.
    const float t = m_scaleDuration == 0 ? 1.0f : static_cast<float>(m_scaleTimer.elapsedTicks()) / m_scaleDuration;
    return std::min(m_scalePercent * t, static_cast<float>(m_scalePercent)) / 100.0f;
}

void Thing::setShader(const std::string& name)
{
    // Cleared first, so an empty or unknown name removes the shader.
    m_shaderId = 0;
    if (!name.empty()) {
        if (const PainterShaderProgramPtr shader = g_shaders.getShader(name))
            m_shaderId = shader->getId();
    }
    setLookChange(LookShader, m_shaderId != 0);
}

PainterShaderProgramPtr Thing::getShader() const
{
    return m_shaderId == 0 ? nullptr : g_shaders.getShaderById(m_shaderId);
}

Size Thing::getSize() const
{
    const ThingType* type = getThingType();
    // Without a type the size is (-1, -1), not 0 by 0.
    return type ? type->getSize() : Size(-1, -1);
}

PhaseAnimator* Thing::getAnimator() const
{
    const ThingType* type = getThingType();
    return type ? type->getIdleAnimator() : nullptr;
}

std::vector<uint32_t> Thing::getRestrictVocation() const
{
    const ThingType* type = getThingType();
    return type ? type->getRestrictVocation() : std::vector<uint32_t>();
}

const MarketData& Thing::getMarketData() const
{
    const ThingType* type = getThingType();
    return type ? type->getMarketData() : EmptyMarketData;
}

const std::vector<NpcSaleData>& Thing::getNpcSaleData() const
{
    const ThingType* type = getThingType();
    return type ? type->getNpcSaleData() : EmptyNpcSaleData;
}

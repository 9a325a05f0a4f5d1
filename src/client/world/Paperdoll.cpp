/*
 * Holds what a worn extra look needs and draws it in the owner's passes. Setters fill a table of
 * placements indexed by mount state and direction; draw picks the entry for the current direction,
 * leaves unless the pass matches it, then draws the type row by row with its colour masks. The
 * light pass uses the same draw without the rows. Without a thing type nothing is drawn and the
 * phase is 0.
 */
#include "client/world/Paperdoll.h"

#include "client/assets/PhaseAnimator.h"
#include "client/assets/ThingCategory.h"
#include "client/assets/ThingType.h"
#include "client/core/Outfit.h"
#include "framework/core/Clock.h"
#include "framework/core/Timer.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/ShaderManager.h"

#include <cmath>

namespace {

// The colour-mask layers of an outfit type and the colour each takes.
constexpr int HeadLayer = 4;
constexpr int BodyLayer = 1;
constexpr int LegsLayer = 2;
constexpr int FeetLayer = 3;
constexpr uint32_t MaskCompositionMode = 1;

}

Paperdoll::Paperdoll(uint16_t id, uint16_t thingId) : m_id(id), m_thingId(thingId) {}

PaperdollPtr Paperdoll::clone() const
{
    // The copy constructor is private, so make_shared cannot reach it: a default paperdoll is made
    // first and then assigned.
    auto paperdoll = std::make_shared<Paperdoll>();
    // The assignment shares this paperdoll's script fields.
    *paperdoll = *this;
    return paperdoll;
}

void Paperdoll::setOnTop(bool onTop)
{
    for (auto& placements : m_placements)
        for (Placement& placement : placements)
            placement.onTop = onTop;
}

void Paperdoll::setPlacementOnTop(bool mounted, Zrc::Direction direction, bool onTop)
{
    // The table has four entries per mount state, so a direction above 3 would index past its end.
    if (direction < DirectionCount)
        m_placements[mounted ? 1 : 0][direction].onTop = onTop;
}

void Paperdoll::setOffsets(bool mounted, int16_t x, int16_t y)
{
    for (Placement& placement : m_placements[mounted ? 1 : 0])
        placement.offset = Point(x, y);
}

void Paperdoll::setPlacement(bool mounted, Zrc::Direction direction, int8_t x, int8_t y, bool onTop)
{
    if (direction < DirectionCount)
        m_placements[mounted ? 1 : 0][direction] = {onTop, Point(x, y)};
}

void Paperdoll::setShader(const std::string& name)
{
    m_shader = g_shaders.getShader(name);
}

void Paperdoll::setColor(uint8_t color)
{
    m_head = m_body = m_legs = m_feet = color;
}

void Paperdoll::setColorByOutfit(const Outfit& outfit)
{
    m_head = outfit.getHead();
    m_body = outfit.getBody();
    m_legs = outfit.getLegs();
    m_feet = outfit.getFeet();
}

void Paperdoll::reset()
{
    m_onlyAddon = false;
    m_canDrawOnUI = true;
    m_addons = 0;
    m_sizeFactor = 1.0f;
    m_placements = {};
}

void Paperdoll::setDirection(uint8_t direction)
{
    if (direction < DirectionCount)
        m_direction = direction;
}

int Paperdoll::getCurrentAnimationPhase()
{
    const ThingType* type = m_thingType.get();
    if (!type)
        return 0;
    PhaseAnimator* animator = type->getIdleAnimator();
    // The moving animator stands in only for types that animate always; the idle one comes first.
    if (!animator && type->isAnimateAlways())
        animator = type->getMovingAnimator();
    if (animator) {
        Timer timer = m_animationStart.timer();
        const int phase = animator->phaseAtTime(timer, getSpeed());
        m_animationStart.follow(timer);
        return phase;
    }
    if (type->getCategory() != ThingCategoryCreature || !type->isAnimateAlways())
        return 0;

    const int phases = type->getAnimationPhases();
    const double speed = getSpeed();
    if (phases <= 0 || speed <= 0)
        return 0;
    // Length of one phase in ms, at least 1 so that the divisions below never divide by zero. 8
    // phases at speed 2 give 62.5, rounded to 63, and a loop of 504; at clock 1000 the remainder
    // is 496 and the phase 7.
    const int64_t ticks = std::max<int64_t>(1, std::llround(1000.0 / phases / speed));
    const int64_t loop = ticks * phases;
    return static_cast<int>(g_clock.millis() % loop / ticks);
}

void Paperdoll::draw(const Point& dest, uint16_t phase, bool mounted, bool onTop, bool drawThings, const Color& color,
                     LightView* lightView)
{
    ThingType* type = m_thingType.get();
    if (!type || (mounted && !m_showOnMount))
        return;
    const Placement& placement = getPlacement(mounted, m_direction);
    // The owner's under and over passes both come here; only the one matching the placement draws.
    if (placement.onTop != onTop)
        return;
    const int zPattern = mounted && m_useMountPattern ? 1 : 0;
    if (!m_canDrawOnUI && g_drawPool.getCurrentType() == FOREGROUND_UI)
        return;

    // The one-shot shader and opacity are for drawn rows only: the light pass
    // draws nothing they could reach, and they would fall on a later draw.
    if (drawThings && m_shader)
        g_drawPool.setShaderProgram(m_shader, true);
    if (drawThings && m_opacity < 100)
        g_drawPool.setOpacity(getOpacity(), true);

    const float scale = g_drawPool.getScaleFactor();
    // The offset is scaled by the pool's factor on entry, before the size factor replaces it: an
    // offset of (8, 4) at scale 2 moves the look 16 left and 8 up.
    const Point point = dest - placement.offset * scale;
    const int drawPhase = phase != 0 ? phase : getCurrentAnimationPhase();

    g_drawPool.setScaleFactor(m_sizeFactor);
    if (!drawThings) {
        // The light comes from row 0 and z pattern 0, whatever addons or mount pattern are set.
        type->draw(point, 0, m_direction, 0, 0, drawPhase, color, false, lightView);
    } else {
        // The extra draw of the base row before the rows is left out: each
        // drawn row is drawn once.
        const int rows = type->getNumPatternY();
        for (int row = 0; row < rows; ++row) {
            // Row 0 is the base look. With m_addons 5 (bits 0 and 2) rows 1 and 3 are drawn and
            // row 2 is skipped.
            const bool drawn = row == 0 ? !m_onlyAddon : (m_addons & (1u << (row - 1))) != 0;
            if (!drawn)
                continue;
            if (m_shader)
                g_drawPool.setShaderProgram(m_shader, true);
            type->draw(point, 0, m_direction, row, zPattern, drawPhase, color, true, nullptr);
            if (type->getLayers() <= 1)
                continue;
            // The mode is meant for the four mask draws; left on, it would apply to the next row's
            // base draw.
            g_drawPool.setCompositionMode(MaskCompositionMode);
            type->draw(point, HeadLayer, m_direction, row, zPattern, drawPhase, getOutfitColor(m_head), true, nullptr);
            type->draw(point, BodyLayer, m_direction, row, zPattern, drawPhase, getOutfitColor(m_body), true, nullptr);
            type->draw(point, LegsLayer, m_direction, row, zPattern, drawPhase, getOutfitColor(m_legs), true, nullptr);
            type->draw(point, FeetLayer, m_direction, row, zPattern, drawPhase, getOutfitColor(m_feet), true, nullptr);
            g_drawPool.resetCompositionMode();
        }
    }
    g_drawPool.setScaleFactor(scale);
}

void Paperdoll::drawLight(const Point& dest, bool mounted, LightView* lightView)
{
    if (!lightView)
        return;
    // Passing the placement's own onTop makes the pass test in draw succeed for either side.
    draw(dest, 0, mounted, getPlacement(mounted, m_direction).onTop, false, Color::white, lightView);
}

/*
 * Draws an effect that accompanies an owner, taken either from an image or from a thing type, with
 * optional movement, bounce, pulse, fade, light and nested effects. Effects are made by create()
 * or copied from a template by clone(), which starts the clocks anew. The map pass calls draw(),
 * which advances the animation and counts loops, while the light pass may call drawLight() at the
 * same moment on a worker. Both share m_animationStart, so only the map pass may restart it.
 */
#include "client/world/AttachedEffect.h"

#include "client/assets/ThingTypeManager.h"
#include "client/map/LightView.h"
#include "client/core/GameConfig.h"
#include "client/map/Position.h"
#include "framework/core/Logger.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/ShaderManager.h"
#include "framework/graphics/TextureManager.h"

#include <algorithm>
#include <cmath>

// A triangle wave between min and min plus height, both scaled. With min 5, height 10, speed 100
// and scale 1 the period is 20 steps of 1 ms: step 0 gives 5, step 10 gives 15 and step 15 gives
// 10. A step lasts speed / 100 ms, so a larger speed makes a slower wave.
int AttachedEffect::Oscillation::value(float scale) const
{
    const float low = min * scale;
    const float h = height * scale;
    const auto period = static_cast<int64_t>(2 * h);
    // A wave shorter than one step has nowhere to go.
    if (period < 1)
        return static_cast<int>(low);
    const auto m = static_cast<int64_t>(static_cast<double>(timer.elapsedTicks()) / (speed / 100.0)) % period;
    return static_cast<int>(low + h - std::abs(h - static_cast<float>(m)));
}

// Logs an error and returns null for an id that is not valid in the category, so callers must
// check the result.
AttachedEffectPtr AttachedEffect::create(uint16_t thingId, ThingCategory category)
{
    if (!g_things.isValidThingTypeId(thingId, category)) {
        g_logger.error("AttachedEffectManager::getInstance({}, {}): invalid thing with id or category.", thingId,
                       static_cast<int>(category));
        return nullptr;
    }
    auto effect = std::make_shared<AttachedEffect>();
    effect->m_thingId = thingId;
    effect->m_thingCategory = category;
    return effect;
}

AttachedEffectPtr AttachedEffect::clone() const
{
    auto effect = std::make_shared<AttachedEffect>();
    // The assignment shares this effect's script fields, so handlers set on a
    // template answer for every clone.
    *effect = *this;
    // The assignment has also copied the template's running state, so the frame and the clocks are
    // set back for the clone to begin at its start.
    effect->m_currentFrame = 0;
    effect->m_animationStart.restart();
    effect->m_bounce.timer.restart();
    effect->m_pulse.timer.restart();
    effect->m_fade.timer.restart();
    // The texture is fetched by its path, and may come back null, hence the check before its
    // animation is restarted.
    if (!m_texturePath.empty()) {
        effect->m_texture = g_textures.getTexture(m_texturePath, m_smooth);
        if (effect->m_texture && effect->m_texture->isAnimated())
            std::static_pointer_cast<AnimatedTexture>(effect->m_texture)->restart();
    }
    return effect;
}

ThingType* AttachedEffect::getThingType() const
{
    // Id 0 stands for an effect without a thing, such as one that has only an image or only nested
    // effects.
    return m_thingId > 0 ? g_things.getRawThingType(m_thingId, m_thingCategory) : nullptr;
}

void AttachedEffect::setOscillation(Oscillation& oscillation, uint8_t min, uint8_t height, uint16_t speed)
{
    oscillation.min = min;
    oscillation.height = height;
    oscillation.speed = speed;
    // A restarted timer puts the wave at step 0, its lowest value.
    oscillation.timer.restart();
}

void AttachedEffect::setDirection(Zrc::Direction direction)
{
    // Clamped because m_direction later indexes m_directions without a check.
    m_direction = std::min(direction, Zrc::NorthWest);
}

void AttachedEffect::setOnTop(bool onTop)
{
    for (DirectionSetting& setting : m_directions)
        setting.onTop = onTop;
}

void AttachedEffect::setOffset(int16_t x, int16_t y)
{
    for (DirectionSetting& setting : m_directions)
        setting.offset = Point(x, y);
}

void AttachedEffect::setOnTopByDir(Zrc::Direction direction, bool onTop)
{
    // A direction outside the table is ignored here, not clamped as in setDirection.
    if (direction < DirectionCount)
        m_directions[direction].onTop = onTop;
}

void AttachedEffect::setDirOffset(Zrc::Direction direction, int8_t x, int8_t y, bool onTop)
{
    if (direction < DirectionCount)
        m_directions[direction] = {onTop, Point(x, y)};
}

void AttachedEffect::setShader(const std::string& name)
{
    m_shader = g_shaders.getShader(name);
}

void AttachedEffect::attachEffect(const AttachedEffectPtr& effect)
{
    // Null is kept out because the draw loops use the entries unchecked. They recurse, so an
    // effect must not end up nested within itself.
    if (effect)
        m_nestedEffects.push_back(effect);
}

// Sets up a glide that placedAt carries out over m_duration. Two squares to the east with 32-pixel
// sprites give an offset of (64, 0). The clock restarts because the glide is measured from it, so
// the animation starts over as well.
void AttachedEffect::move(const Position& from, const Position& to)
{
    const int spriteSize = g_gameConfig.getSpriteSize();
    m_moveOffset = Point((to.x - from.x) * spriteSize, (to.y - from.y) * spriteSize);
    m_animationStart.restart();
}

TexturePtr AttachedEffect::currentImageFrame()
{
    if (!m_texture || !m_texture->isAnimated())
        return m_texture;
    Timer timer = m_animationStart.timer();
    TexturePtr frame = std::static_pointer_cast<AnimatedTexture>(m_texture)->getFrameAt(m_currentFrame, timer);
    // The frame lookup works on a local timer, so a restart it makes has to be carried back to the
    // shared start.
    m_animationStart.follow(timer);
    return frame;
}

int AttachedEffect::getCurrentAnimationPhase()
{
    if (m_texture) {
        // Called for its side effect: it brings m_currentFrame up to date, and that is the phase
        // of an image.
        currentImageFrame();
        return static_cast<int>(m_currentFrame);
    }
    const ThingType* type = getThingType();
    return type ? thingPhase(*type, true) : 0;
}

// keepRestart is false for the light pass, which must leave the shared clock alone. An animator is
// preferred, and the moving one serves only types that animate always. Without one, the phase is
// worked out from the time below.
int AttachedEffect::thingPhase(const ThingType& type, bool keepRestart)
{
    const float speed = getSpeed();
    const PhaseAnimator* animator = type.getIdleAnimator();
    if (!animator && type.isAnimateAlways())
        animator = type.getMovingAnimator();
    if (animator) {
        Timer timer = m_animationStart.timer();
        const int phase = animator->phaseAtTime(timer, speed);
        if (keepRestart)
            m_animationStart.follow(timer);
        return phase;
    }

    const int phases = type.getAnimationPhases();
    if (type.isEffect()) {
        if (phases < 1 || speed <= 0.0f)
            return 0;
        // With 100 ms per frame and speed 2 a phase lasts 50 ms, so 120 ms after the start the
        // phase is 2. The max keeps the divisor from reaching 0 at high speeds.
        const int ticks = std::max(1, static_cast<int>(g_gameConfig.getEffectTicksPerFrame() / speed));
        const int phase = static_cast<int>(std::min<int64_t>(m_animationStart.elapsed() / ticks, phases - 1));
        // Once the last phase is reached the clock starts over, so the phase returns to 0, which
        // is what draw() counts as a loop.
        if (phase == phases - 1 && keepRestart)
            m_animationStart.restart();
        return phase;
    }
    if (type.isCreature() && type.isAnimateAlways()) {
        if (phases < 1 || speed <= 0.0f)
            return 0;
        // One round takes about a second at speed 1: 4 phases last 250 ms each, and at clock time
        // 1600 the phase is 600 / 250 = 2. The global clock is used, so effects with equal phases
        // and speed run in step.
        const int ticks = std::max(1, static_cast<int>(std::lround(1000.0f / phases / speed)));
        return static_cast<int>(g_clock.millis() % (static_cast<int64_t>(ticks) * phases) / ticks);
    }
    return 0;
}

Point AttachedEffect::placedAt(const Point& dest, float scale) const
{
    // The direction's offset is subtracted, so positive values shift the effect left and up.
    Point point = dest - m_directions[m_direction].offset * scale;
    if (m_moveOffset != Point(0, 0)) {
        // With a duration of 1000 ms and an offset of 64 pixels, 250 ms after the start gives 16
        // pixels at scale 1. Without a duration the whole offset applies at once.
        const float done = m_duration == 0
            ? 1.0f
            : std::min(1.0f, static_cast<float>(m_animationStart.elapsed()) / static_cast<float>(m_duration));
        point += (m_moveOffset * done) * scale;
    }
    if (m_bounce.isActive()) {
        const int lift = m_bounce.value(scale);
        point -= Point(lift, lift);
    }
    return point;
}

// Called once per side of the owner; only the call whose onTop matches the current direction's
// setting draws. The early returns leave the nested effects undrawn too.
void AttachedEffect::draw(const Point& dest, bool onTop, LightView* lightView, bool drawThing)
{
    if (m_transform)
        return;
    ThingType* type = m_texture ? nullptr : getThingType();
    if (m_texture || type) {
        const DirectionSetting& setting = m_directions[m_direction];
        if (setting.onTop != onTop)
            return;
        if (!m_canDrawOnUI && g_drawPool.getCurrentType() == FOREGROUND_UI)
            return;
        const int phase = getCurrentAnimationPhase();
        // Only the thing's own draw counts loops: the light pass runs on a
        // worker at the same time.
        if (drawThing && m_loop >= 0 && phase != m_lastAnimationPhase) {
            m_lastAnimationPhase = static_cast<uint8_t>(phase);
            // A loop is counted when the phase comes back to 0, and a negative m_loop is never
            // counted. At zero the effect stops here, and the owner's draw pass sees the spent
            // count and posts the detach.
            if (phase == 0 && --m_loop == 0)
                return;
        }
        if (!m_texture && (type->isNull() || type->getAnimationPhases() == 0))
            return;

        const float scale = g_drawPool.getScaleFactor();
        if (drawThing) {
            if (m_shader)
                g_drawPool.setShaderProgram(m_shader, true);
            if (m_opacity < 100)
                g_drawPool.setOpacity(getOpacity(), true);
            // A pulse value of 20 raises a scale of 1 to 1.2. The unpulsed scale is kept for
            // placing the effect and for restoring the pool below.
            if (m_pulse.isActive())
                g_drawPool.setScaleFactor(scale + m_pulse.value(scale) / 100.0f);
            if (m_fade.isActive())
                g_drawPool.setOpacity(std::clamp(m_fade.value(scale) / 100.0f, 0.0f, 1.0f));
        }

        const Point point = placedAt(dest, scale);
        if (lightView && m_light.intensity != 0)
            lightView->addLight(dest, m_light, 1.0f);

        // The order is saved so that the effect's own, used only in the map pool, does not carry
        // over to what is drawn next.
        const DrawOrder order = g_drawPool.getDrawOrder();
        if (g_drawPool.getCurrentType() == MAP)
            g_drawPool.setDrawOrder(m_drawOrder);
        if (!m_texture) {
            type->draw(point, 0, m_direction, 0, 0, phase, Color::white, drawThing, lightView);
        } else if (drawThing) {
            if (const TexturePtr frame = currentImageFrame()) {
                const Size size = (m_size.isValid() ? m_size : frame->getSize()) * scale;
                g_drawPool.addTexturedRect(Rect(point, size), frame, Rect(Point(0, 0), frame->getSize()),
                                           Color::white);
            }
        }
        g_drawPool.setDrawOrder(order);
        if (drawThing) {
            if (m_pulse.isActive())
                g_drawPool.setScaleFactor(scale);
            if (m_fade.isActive())
                g_drawPool.resetOpacity();
        }
    }
    if (drawThing) {
        // Nested effects start from the owner's point, not from this effect's moved one, and after
        // its pulse and fade have been undone.
        for (const AttachedEffectPtr& nested : m_nestedEffects)
            nested->draw(dest, onTop, lightView, true);
    }
}

// Light does not depend on which side of the owner the effect is drawn, so there is no onTop test
// here.
void AttachedEffect::drawLight(const Point& dest, LightView* lightView)
{
    if (!lightView)
        return;
    // The map pass draws this effect at the same time on the logic thread:
    // only reads here, and the animation is left as it is.
    ThingType* type = m_texture ? nullptr : getThingType();
    const bool drawable = m_texture || (type && !type->isNull() && type->getAnimationPhases() > 0);
    if (!m_transform && drawable) {
        if (m_light.intensity != 0)
            lightView->addLight(dest, m_light, 1.0f);
        if (type && type->hasLight()) {
            // The type is drawn with drawThing false, for its light only, and its phase is asked
            // for without keeping a restart.
            type->draw(placedAt(dest, g_drawPool.getScaleFactor()), 0, m_direction, 0, 0, thingPhase(*type, false),
                       Color::white, false, lightView);
        }
    }
    for (const AttachedEffectPtr& nested : m_nestedEffects)
        nested->drawLight(dest, lightView);
}

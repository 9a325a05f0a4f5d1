/*
 * Derives a creature's type, light, invisibility and step progress from its outfit, own light and
 * walk timer.
 */
#include "client/things/Creature.h"

#include "client/assets/ThingTypeManager.h"

namespace {

constexpr uint16_t InvisibleLook = 13;

}

ThingType* Creature::getThingType() const
{
    const uint8_t category = m_outfit.getCategory();
    const uint16_t id = category == ThingCategoryCreature ? m_outfit.getType() : m_outfit.getAuxType();
    // The category is checked before the lookup; an outfit without a valid one yields null.
    return category < ThingCategoryInvalid ? g_things.getRawThingType(id, category) : nullptr;
}

Light Creature::getLight() const
{
    const Light typeLight = Thing::getLight();
    // On equal intensity the creature's own light wins, unless its color is 0.
    if (m_light.color != 0 && m_light.intensity >= typeLight.intensity)
        return m_light;
    return typeLight;
}

bool Creature::isInvisible() const
{
    return m_outfit.getCategory() == ThingCategoryEffect && m_outfit.getAuxType() == InvisibleLook;
}

float Creature::getStepProgress() const
{
    // Not capped: 750 ticks into a step of 500 give 1.5.
    return m_stepDuration == 0 ? 0.0f : static_cast<float>(m_walkTimer.elapsedTicks()) / m_stepDuration;
}

void Creature::setWalkingStep(bool walking, const Position& origin, uint16_t stepDuration)
{
    m_walking = walking;
    m_walkOrigin = origin;
    m_stepDuration = stepDuration;
    m_walkTimer.restart();
}

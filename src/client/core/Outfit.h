#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "framework/core/Color.h"

// The palette colour of an outfit colour index: 7 rows of 19 columns, the first
// column greys. An index outside the palette gives the colour of index 0, white.
Color getOutfitColor(int index);

// How a creature looks: the thing type it shows, its colours and addons, and
// the extra looks worn with it. A plain value.
class Outfit
{
public:
    uint8_t getCategory() const { return m_category; }
    void setCategory(uint8_t category) { m_category = category; }
    // The creature look type, used when the look is a creature.
    uint16_t getType() const { return m_type; }
    void setType(uint16_t type) { m_type = type; }
    // The item or effect shown as the look for the other categories.
    uint16_t getAuxType() const { return m_auxType; }
    void setAuxType(uint16_t auxType) { m_auxType = auxType; }
    uint16_t getMount() const { return m_mount; }
    void setMount(uint16_t mount) { m_mount = mount; }
    bool hasMount() const { return m_mount != 0; }
    uint16_t getFamiliar() const { return m_familiar; }
    void setFamiliar(uint16_t familiar) { m_familiar = familiar; }
    uint16_t getWings() const { return m_wings; }
    void setWings(uint16_t wings) { m_wings = wings; }
    uint16_t getAuras() const { return m_auras; }
    void setAuras(uint16_t auras) { m_auras = auras; }
    uint16_t getEffects() const { return m_effects; }
    void setEffects(uint16_t effects) { m_effects = effects; }
    const std::string& getShaders() const { return m_shaders; }
    void setShaders(std::string shaders) { m_shaders = std::move(shaders); }
    // Bit 0 is the first addon, bit 1 the second.
    uint8_t getAddons() const { return m_addons; }
    void setAddons(uint8_t addons) { m_addons = addons; }
    // Set on the copy that an attached effect imposes for a while.
    bool isTemp() const { return m_temporary; }
    void setTemp(bool temporary) { m_temporary = temporary; }

    // Colour indexes; each setter keeps the cached palette colour in step.
    void setHead(uint8_t head);
    void setBody(uint8_t body);
    void setLegs(uint8_t legs);
    void setFeet(uint8_t feet);
    uint8_t getHead() const { return m_head; }
    uint8_t getBody() const { return m_body; }
    uint8_t getLegs() const { return m_legs; }
    uint8_t getFeet() const { return m_feet; }
    Color getHeadColor() const { return m_headColor; }
    Color getBodyColor() const { return m_bodyColor; }
    Color getLegsColor() const { return m_legsColor; }
    Color getFeetColor() const { return m_feetColor; }

    bool isItem() const { return m_category == ItemCategory; }
    bool isCreature() const { return m_category == CreatureCategory; }
    bool isEffect() const { return m_category == EffectCategory; }
    bool isInvalid() const { return m_category == InvalidCategory; }

    // What a creature tells an outfit change by: the temporary flag and the
    // cached colours are left out.
    bool operator==(const Outfit& other) const;
    bool operator!=(const Outfit& other) const { return !(*this == other); }

private:
    // Thing categories of the look.
    static constexpr uint8_t ItemCategory = 0;
    static constexpr uint8_t CreatureCategory = 1;
    static constexpr uint8_t EffectCategory = 2;
    static constexpr uint8_t InvalidCategory = 4;

    uint8_t m_category = InvalidCategory;
    bool m_temporary = false;
    uint16_t m_type = 0;
    uint16_t m_auxType = 0;
    uint16_t m_mount = 0;
    uint16_t m_familiar = 0;
    uint16_t m_wings = 0;
    uint16_t m_auras = 0;
    uint16_t m_effects = 0;
    std::string m_shaders;
    uint8_t m_head = 0;
    uint8_t m_body = 0;
    uint8_t m_legs = 0;
    uint8_t m_feet = 0;
    uint8_t m_addons = 0;
    Color m_headColor;
    Color m_bodyColor;
    Color m_legsColor;
    Color m_feetColor;
};

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/assets/ThingTypeManager.h"
#include "client/world/Thing.h"

class Item;
using ItemPtr = std::shared_ptr<Item>;

// Grounds, walls, containers, stackable goods, fluids, corpses, equipment:
// every thing that is no creature, effect or missile. Its sprite frame
// follows its count, fluid colour, hook side or map position.
class Item : public Thing
{
public:
    static ItemPtr create(int id);
    ItemPtr clone() const;

    // A new item may take the place of one gone from a stack.
    Item()
    {
        m_kind = Kind::Item;
        markStacked();
    }
    // A marked or highlighted item is drawn once more as a flat silhouette in
    // its pulsing marker colour.
    void draw(const Point& dest, bool drawThings = true, LightView* lightView = nullptr) override;
    // The common draw on the map, inline for the tile's loop: an item that
    // looks as its type (no own shader, marker, highlight, attached effect or
    // particle, no hidden owner, drawn white), given its own type,
    // drawn without a light view into a pool the caller has seen drawing
    // unscaled and without a shader (ThingType::drawPlainly). It records what
    // draw would. False, with nothing done, when draw must be called.
    // With a note, it also tells where the rectangle went (no layer for an
    // animated item, whose draw changes with time).
    [[gnu::always_inline]] bool drawPlainly(DrawPool& pool, const ThingType& type, const Point& dest,
                                            uint8_t spriteSize, int64_t now, PlainDrawNote* note = nullptr) const
    {
        // The type's opacity is the type's draw's to check.
        if (!looksAsItsType())
            return false;
        const bool animated = m_animate && type.isAnimated();
        const int phase = animated ? calculateAnimationPhase(type) : 0;
        if (note && animated) {
            note->layer = nullptr;
            note = nullptr;
        }
        // Its colour is white: a tinted item does not look as its type.
        return type.drawPlainly(pool, dest, m_patternX, m_patternY, m_patternZ, phase, Color::white, spriteSize, now,
                                note);
    }
    // draw with drawing off, for an item drawPlainly may take: false, with
    // nothing done, when draw must be called.
    [[gnu::always_inline]] bool keepPlainlyInUse(const ThingType& type, int64_t now) const
    {
        if (!looksAsItsType())
            return false;
        return type.keepPlainlyInUse(m_animate && type.isAnimated() ? calculateAnimationPhase(type) : 0, now);
    }
    void drawLight(const Point& dest, LightView* lightView) override;
    void setId(uint32_t id) override;
    void setPosition(const Position& position) override { Thing::setPosition(position); }
    void onPositionChange(const Position&, const Position&) override { calculatePatterns(); }
    // Inline: an item's draw asks for it directly.
    ThingType* getThingType() const override { return g_things.getRawThingType(m_id, ThingCategoryItem); }
    // Of the item's own patterns and current phase, whatever is asked.
    int getExactSize(int layer = 0, int xPattern = 0, int yPattern = 0, int zPattern = 0, int phase = 0) override;

    void setCount(int value);
    int getCountOrSubType() const { return m_countOrSubType; }
    int getCount() const { return isStackable() ? m_countOrSubType : 1; }
    int getSubType() const;

    uint8_t getTier() const { return m_tier; }
    void setTier(uint8_t tier) { m_tier = tier; }
    uint32_t getCharges() const { return m_charges; }
    void setCharges(uint32_t charges) { m_charges = charges; }
    const std::string& getTooltip() const { return m_tooltip; }
    void setTooltip(const std::string& tooltip) { m_tooltip = tooltip; }
    const Color& getColor() const { return m_color; }
    void setColor(const Color& color);
    int getClothSlot() const { return typeValue(&ThingType::getClothSlot); }

    // Whole seconds left; the timer runs while the item is worn.
    uint32_t getDurationTime() const;
    void setDurationTime(uint32_t seconds);
    void setDurationRunning(bool running);
    bool isDurationRunning() const { return m_durationRunning; }

    void calculatePatterns();
    int calculateAnimationPhase() const;

private:
    // The patterns calculatePatterns sets, before it marks the look changed.
    void derivePatterns();
    // The type is looked up once per draw and handed down.
    int calculateAnimationPhase(const ThingType& type) const;
    void internalDraw(ThingType& type, int phase, const Point& dest, const Color& color, bool drawThings,
                      bool replaceColor, LightView* lightView = nullptr);

    uint16_t m_countOrSubType = 0;
    uint32_t m_duration = 0;
    int64_t m_durationEnd = 0;
    bool m_durationRunning = false;
    uint32_t m_charges = 0;
    uint8_t m_tier = 0;
    Color m_color = Color::white;
    std::string m_tooltip;
};

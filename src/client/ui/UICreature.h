#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/core/Outfit.h"
#include "client/map/Direction.h"
#include "client/world/Creature.h"
#include "framework/ui/UIWidget.h"

class UICreature;
using UICreaturePtr = std::shared_ptr<UICreature>;

// The look of one creature in the interface: a live creature of the game,
// or one the widget makes for an outfit and alone holds. The widget's outfit
// wins: a creature whose look changed elsewhere gets it back before the next
// frame.
class UICreature : public UIWidget
{
public:
    UICreature();
    ~UICreature() override;

    void drawSelf(DrawPoolType drawPane) override;
    void setShader(const std::string& name) override;
    bool hasShader() const override;
    void onStyleApply(const std::string& styleName, const ZRMLNodePtr& styleNode) override;

    // A creature gives the widget its direction and outfit; none resets the
    // outfit and keeps the direction.
    void setCreature(const CreaturePtr& creature);
    const CreaturePtr& getCreature() const { return m_creature; }
    // Makes the widget's own creature when there is none; a shared creature
    // takes the outfit too, wherever it is shown.
    void setOutfit(const Outfit& outfit);
    // The creature's outfit, after making the widget's own creature when
    // there is none.
    Outfit getOutfit();
    const Outfit& getWidgetOutfit() const { return m_outfit; }
    // The widget becomes size x size; 0 draws into the whole padding rect.
    void setCreatureSize(uint8_t size);
    uint8_t getCreatureSize() const { return m_creatureSize; }
    void setDirection(Zrc::Direction direction);
    // The creature's facing; invalid without a creature.
    Zrc::Direction getDirection() const { return m_creature ? m_creature->getDirection() : Zrc::InvalidDirection; }
    void setCenter(bool center) { m_center = center; }
    bool isCentered() const { return m_center; }

private:
    // Before the frame, on the logic thread: the widget's outfit back on the
    // creature, and the image colour as its marker.
    static void preDraw(UIWidget& widget);

    std::string m_shaderName;
    CreaturePtr m_creature;
    uint8_t m_creatureSize = 0;
    Zrc::Direction m_direction = Zrc::South;
    Outfit m_outfit;
    bool m_center = true;
};

/*
 * Shows a creature in a widget and keeps the widget's own copy of outfit, direction and shader
 * name beside it. Setters store the value in the widget first and then pass it to the creature, if
 * there is one. Before each frame preDraw compares the outfits and puts the widget's back, and
 * drawSelf then draws the creature over the widget's usual parts. Style tags go through the same
 * setters, apart from the centering and direction, which are stored directly.
 */
#include "client/ui/UICreature.h"

#include "client/assets/ThingCategory.h"
#include "framework/markup/ZRMLNode.h"
#include "framework/ui/UIManager.h"

UICreature::UICreature()
{
    g_ui.addPreDrawStep(this, &UICreature::preDraw);
}

UICreature::~UICreature()
{
    // The step is registered under this pointer, so it must go before the widget does, or the next
    // frame would call preDraw on a destroyed object.
    g_ui.removePreDrawStep(this);
}

void UICreature::setCreature(const CreaturePtr& creature)
{
    m_creature = creature;
    if (m_creature) {
        m_direction = m_creature->getDirection();
        m_outfit = m_creature->getOutfit();
    } else {
        // Only the outfit is reset; the direction stays for a creature made later by setOutfit.
        m_outfit = Outfit();
    }
}

void UICreature::setOutfit(const Outfit& outfit)
{
    // Stored before it is offered to the creature, so that preDraw can offer it again if it is
    // refused.
    m_outfit = outfit;
    if (!m_creature)
        m_creature = Creature::create();
    // A creature made just above knows nothing of earlier setter calls, so direction and shader
    // are handed over along with the outfit.
    m_creature->setDirection(m_direction);
    m_creature->setOutfit(outfit, true);
    m_creature->setShader(m_shaderName);
}

Outfit UICreature::getOutfit()
{
    if (!m_creature)
        setOutfit(Outfit());
    return m_creature->getOutfit();
}

void UICreature::setCreatureSize(uint8_t size)
{
    m_creatureSize = size;
    setSize(Size(size, size));
}

void UICreature::setDirection(Zrc::Direction direction)
{
    m_direction = direction;
    if (m_creature)
        m_creature->setDirection(direction);
}

void UICreature::setShader(const std::string& name)
{
    m_shaderName = name;
    if (m_creature)
        m_creature->setShader(name);
}

bool UICreature::hasShader() const
{
    return m_creature && m_creature->getShader() != nullptr;
}

void UICreature::preDraw(UIWidget& widget)
{
    // The constructor registers this step for UICreature objects alone, which makes the downcast
    // valid.
    auto& self = static_cast<UICreature&>(widget);
    if (!self.m_creature)
        return;
    // A refused outfit stays the widget's and is offered again every frame.
    if (self.m_creature->getOutfit() != self.m_outfit)
        self.m_creature->setOutfit(self.m_outfit, false);
    self.m_creature->setMarkedColor(self.getImageColor());
}

void UICreature::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != FOREGROUND_UI)
        return;
    UIWidget::drawSelf(drawPane);
    if (m_creature)
        m_creature->drawUIOutfit(getPaddingRect(), m_creatureSize, m_center);
}

void UICreature::onStyleApply(const std::string& styleName, const ZRMLNodePtr& styleNode)
{
    // Each outfit tag changes one part of the current outfit and sets the whole again, so tags add
    // up: a head tag after an id tag keeps the id. The first one creates the creature if there is
    // none.
    const auto changeOutfit = [this](auto change) {
        Outfit outfit = getOutfit();
        change(outfit);
        setOutfit(outfit);
    };
    for (const ZRMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "creature-center") {
            m_center = node->valueAs<bool>();
        } else if (tag == "creature-size") {
            setCreatureSize(static_cast<uint8_t>(node->valueAs<int>()));
        } else if (tag == "outfit-id") {
            const int type = node->valueAs<int>();
            changeOutfit([type](Outfit& outfit) {
                outfit.setCategory(ThingCategoryCreature);
                outfit.setType(static_cast<uint16_t>(type));
            });
        } else if (tag == "outfit-head") {
            const int head = node->valueAs<int>();
            changeOutfit([head](Outfit& outfit) { outfit.setHead(static_cast<uint8_t>(head)); });
        } else if (tag == "outfit-body") {
            const int body = node->valueAs<int>();
            changeOutfit([body](Outfit& outfit) { outfit.setBody(static_cast<uint8_t>(body)); });
        } else if (tag == "outfit-legs") {
            const int legs = node->valueAs<int>();
            changeOutfit([legs](Outfit& outfit) { outfit.setLegs(static_cast<uint8_t>(legs)); });
        } else if (tag == "outfit-feet") {
            const int feet = node->valueAs<int>();
            changeOutfit([feet](Outfit& outfit) { outfit.setFeet(static_cast<uint8_t>(feet)); });
        } else if (tag == "outfit-direction") {
            m_direction = static_cast<Zrc::Direction>(node->valueAs<int>());
        }
    }
    UIWidget::onStyleApply(styleName, styleNode);
}

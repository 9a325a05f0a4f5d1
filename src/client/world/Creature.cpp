/*
 * Holds a creature's look, health, marks, paperdolls and effects, and handles its arrival on and
 * departure from the map. Setters for values such as name and skull return early when nothing
 * changes, and otherwise store the new value before calling the script event. The outfit decides
 * which thing type stands for the creature, so setOutfit also resets what was derived from the old
 * look, and transforming effects go through it too. onDisappear defers its work to the dispatcher,
 * so an onAppear that comes first can cancel it and treat the pair as a step or a jump.
 */
#include "client/world/Creature.h"

#include "client/assets/ThingTypeManager.h"
#include "client/core/GameConfig.h"
#include "client/core/SessionProfile.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "client/world/AttachedEffect.h"
#include "client/world/StaticText.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/Stats.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/graphics/ShaderManager.h"
#include "framework/graphics/TextureManager.h"
#include "framework/sound/SoundManager.h"
#include "framework/ui/UIWidget.h"

#include <algorithm>
#include "client/core/ThingValueCasts.h"
#include "client/map/PositionValueCasts.h"
#include "client/world/WorldSession.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/lua/LuaContainerCasts.h"

namespace {

constexpr uint16_t InvisibleLook = 13;
constexpr uint8_t HiddenInformationType = 5;
constexpr uint16_t DeadShowInformationVersion = 1273;
constexpr const char* DefaultOutfitShader = "Outfit - Default";

// The information colour by health percent, from the lowest band up.
struct HealthBand
{
    // The lowest percent that still belongs to the band.
    uint8_t from;
    Color color;
};
// setHealthPercent takes the first row whose bound is reached, so the rows must run from the
// highest bound down; the final 0 ensures that one matches. At 60 percent, 93 and 61 fail and 31
// gives the colour.
const HealthBand HealthBands[] = {
    {93, Color(0, 188, 0, 255)},  {61, Color(80, 161, 80, 255)}, {31, Color(161, 161, 0, 255)},
    {9, Color(191, 10, 10, 255)}, {4, Color(145, 15, 15, 255)},  {0, Color(133, 12, 12, 255)},
};

TexturePtr markTexture(const std::string& path)
{
    return g_textures.getTexture(path, false);
}

}

Creature::Creature()
{
    m_kind = Kind::Creature;
    // A new creature may take the place of a thing gone from a stack.
    markStacked();
    m_nameText.setFont(g_gameConfig.getCreatureNameFont());
    m_nameText.setAlign(Fw::AlignTop);
    g_stats.incrementCreatureCount();
}

Creature::~Creature()
{
    // A static walk's cycle does not keep the creature; it ends with it.
    cancelEvent(m_walkUpdateEvent);
    // A widget that is already destroyed is left alone, as in setWidgetInformation.
    if (m_widgetInformation && !m_widgetInformation->isDestroyed())
        g_map.unregisterAttachedWidget(m_widgetInformation);
    g_stats.decrementCreatureCount();
}

// ---- Look ----

ThingType* Creature::getThingType() const
{
    // A creature look is named by the outfit's type, a look of another category by its aux type.
    // Callers must be ready for null, which a category of ThingCategoryInvalid or above gives.
    const uint8_t category = m_outfit.getCategory();
    const uint16_t id = category == ThingCategoryCreature ? m_outfit.getType() : m_outfit.getAuxType();
    return category < ThingCategoryInvalid ? g_things.getRawThingType(id, category) : nullptr;
}

ThingType* Creature::getMountType() const
{
    return m_outfit.hasMount() ? g_things.getRawThingType(m_outfit.getMount(), ThingCategoryCreature) : nullptr;
}

int Creature::getLayers() const
{
    const ThingType* type = getThingType();
    return type ? type->getLayers() : 0;
}

Light Creature::getLight() const
{
    // The creature's own light wins only if it has a colour and is at least as strong as that of
    // its thing type; on equal intensity the creature's own is used.
    const Light typeLight = Thing::getLight();
    if (m_light.color != 0 && m_light.intensity >= typeLight.intensity)
        return m_light;
    return typeLight;
}

Point Creature::getDisplacement() const
{
    if (m_outfit.isEffect())
        return {8, 8};
    if (m_outfit.isItem())
        return {0, 0};
    return Thing::getDisplacement();
}

// Effect and item looks have fixed values. For other looks the mount, when there is one, replaces
// the creature's own displacement.
int Creature::getDisplacementX() const
{
    if (m_outfit.isEffect())
        return 8;
    if (m_outfit.isItem())
        return 0;
    if (const ThingType* mount = getMountType())
        return mount->getDisplacementX();
    return Thing::getDisplacementX();
}

int Creature::getDisplacementY() const
{
    if (m_outfit.isEffect())
        return 8;
    if (m_outfit.isItem())
        return 0;
    if (const ThingType* mount = getMountType())
        return mount->getDisplacementY();
    return Thing::getDisplacementY();
}

int Creature::getExactSize(int /*layer*/, int /*xPattern*/, int yPattern, int /*zPattern*/, int /*phase*/)
{
    // 0 means not yet computed; setOutfit puts it back to 0 because the size belongs to the look.
    if (m_exactSize != 0)
        return m_exactSize;
    ThingType* type = getThingType();
    if (!type)
        return 0;
    int size = 0;
    if (m_outfit.isCreature()) {
        // The mounted picture is measured for a rider, and the largest layer counts.
        const int zPattern = m_outfit.hasMount() ? 1 : 0;
        for (int layer = 0; layer < type->getLayers(); ++layer)
            size = std::max(size, type->getExactSize(layer, 0, yPattern, zPattern, 0));
    } else {
        size = type->getExactSize(0, 0, 0, 0, 0);
    }
    // The sprite size is the lower limit: with 32-pixel sprites, a measured 20 is stored as 32.
    m_exactSize = static_cast<uint8_t>(std::max<int>(static_cast<uint8_t>(size), g_gameConfig.getSpriteSize()));
    return m_exactSize;
}

void Creature::setOutfit(const Outfit& outfit, bool raiseEvent)
{
    if (outfit == m_outfit)
        return;
    // A working copy, because an outfit without a valid category gets one here: item if it has an
    // aux type, creature otherwise.
    Outfit look = outfit;
    if (look.isInvalid())
        look.setCategory(look.getAuxType() != 0 ? ThingCategoryItem : ThingCategoryCreature);

    // Kept for two uses: to put the look back if the new one has no thing type, and as the old
    // value in the script event.
    const Outfit oldOutfit = m_outfit;
    m_outfit = look;
    m_patternZ = 0;
    m_exactSize = 0;
    // A static walk keeps its current phase through a change of look.
    if (m_staticWalkSpeed == 0)
        m_walkAnimationPhase = 0;

    // getThingType reads m_outfit, so the new look has to be in place before this lookup.
    const ThingType* type = getThingType();
    if (!type) {
        g_logger.error("Creature::setOutfit - Invalid thing type for creature {}.", m_creatureId);
        m_outfit = oldOutfit;
        return;
    }
    setKnownId(type->getId());
    // Pattern 1 is used for riders when the type has it: two z patterns give 1, a single one gives
    // 0.
    if (m_outfit.hasMount())
        m_patternZ = static_cast<uint8_t>(std::min(1, type->getNumPatternZ() - 1));
    if (Zrc::sessionProfile().has(Zrc::GameFeatureOutfitExtras)) {
        m_outfit.setWings(0);
        m_outfit.setAuras(0);
        m_outfit.setEffects(0);
        m_outfit.setShaders(DefaultOutfitShader);
    }
    if (const TilePtr tile = getTile())
        tile->updateMarkedThing(1);
    if (raiseEvent)
        callLuaField("onOutfitChange", m_outfit, oldOutfit);
}

bool Creature::isInvisible() const
{
    return m_outfit.isEffect() && m_outfit.getAuxType() == InvisibleLook;
}

bool Creature::hidesInformation() const
{
    // A creature at 0 percent hides its information only on client versions below 1273; the hidden
    // type does so on every version.
    return m_type == HiddenInformationType ||
        (m_healthPercent == 0 && Zrc::sessionProfile().clientVersion < DeadShowInformationVersion);
}

bool Creature::canShoot(int distance) const
{
    const TilePtr tile = getTile();
    return tile && tile->canShoot(distance);
}

// ---- State and events ----

void Creature::onCreate()
{
    callLuaField("onCreate");
}

void Creature::onDeath()
{
    callLuaField("onDeath");
}

void Creature::setName(std::string_view name)
{
    if (name == m_nameText.getText())
        return;
    // Copied before setText replaces the text, since the event passes both names.
    const std::string oldName = m_nameText.getText();
    m_nameText.setText(name);
    callLuaField("onChangeName", m_nameText.getText(), oldName);
}

void Creature::setHealthPercent(uint8_t percent)
{
    if (percent == m_healthPercent)
        return;
    for (const HealthBand& band : HealthBands) {
        if (percent >= band.from) {
            m_informationColor = band.color;
            break;
        }
    }
    const uint8_t oldPercent = m_healthPercent;
    m_healthPercent = percent;
    callLuaField("onHealthPercentChange", percent, oldPercent);
    // The unchanged-value check above means that repeated reports of 0 percent do not raise
    // onDeath again.
    if (percent == 0)
        onDeath();
}

void Creature::setSkull(uint8_t skull)
{
    if (skull == m_skull)
        return;
    // Stored before the event, so a handler that asks the creature gets the new value; the setters
    // below keep the same order.
    m_skull = skull;
    callLuaField("onSkullChange", skull);
}

void Creature::setShield(uint8_t shield)
{
    if (shield == m_shield)
        return;
    m_shield = shield;
    callLuaField("onShieldChange", shield);
}

void Creature::setEmblem(uint8_t emblem)
{
    if (emblem == m_emblem)
        return;
    m_emblem = emblem;
    callLuaField("onEmblemChange", emblem);
}

void Creature::setIcon(uint8_t icon)
{
    if (icon == m_icon)
        return;
    m_icon = icon;
    callLuaField("onIconChange", icon);
}

void Creature::setType(uint8_t type)
{
    if (type == m_type)
        return;
    m_type = type;
    callLuaField("onTypeChange", type);
}

void Creature::setBaseSpeed(uint16_t speed)
{
    if (speed == m_baseSpeed)
        return;
    const uint16_t oldSpeed = m_baseSpeed;
    m_baseSpeed = speed;
    callLuaField("onBaseSpeedChange", speed, oldSpeed);
}

void Creature::setIcons(const std::vector<Icon>& icons)
{
    // Created on first use, here or in setIconsTexture, so either may be called first.
    if (!m_icons) {
        m_icons = std::make_unique<Icons>();
        m_icons->numberText.setAlign(Fw::AlignCenter);
    }
    // Textures of the earlier icons go before the events are raised, so those that handlers add
    // through setIconsTexture stay. An empty list clears the icons and raises no event.
    m_icons->textures.clear();
    m_icons->icons = icons;
    for (const auto& [first, second, count] : icons)
        callLuaField("onIconsChange", first, second, count);
}

std::vector<Creature::Icon> Creature::getIcons() const
{
    return m_icons ? m_icons->icons : std::vector<Icon>{};
}

void Creature::setDisableWalkAnimation(bool disable)
{
    // This is a count, not a flag, because several effects may ask for it at once. Two requests
    // make 2, and detaching one effect leaves 1. A surplus release stops at 0.
    if (disable)
        ++m_disableWalkAnimation;
    else if (m_disableWalkAnimation <= 1)
        m_disableWalkAnimation = 0;
    else
        --m_disableWalkAnimation;
}

// ---- Marks and squares ----

void Creature::setSkullTexture(const std::string& path)
{
    m_skullTexture = markTexture(path);
}

void Creature::setEmblemTexture(const std::string& path)
{
    m_emblemTexture = markTexture(path);
}

void Creature::setTypeTexture(const std::string& path)
{
    m_typeTexture = markTexture(path);
}

void Creature::setIconTexture(const std::string& path)
{
    m_iconTexture = markTexture(path);
}

void Creature::setTypingIconTexture(const std::string& path)
{
    m_typingIconTexture = markTexture(path);
}

void Creature::setIconsTexture(const std::string& path, const Rect& clip, uint16_t count)
{
    if (!m_icons) {
        m_icons = std::make_unique<Icons>();
        m_icons->numberText.setAlign(Fw::AlignCenter);
    }
    m_icons->textures.push_back({markTexture(path), clip, count});
}

void Creature::setShieldTexture(const std::string& path, bool blink)
{
    m_shieldTexture = markTexture(path);
    m_shieldShown = true;
    // A chain is started only on the change from steady to blinking; a new texture during a blink
    // leaves the running chain as it is.
    if (blink && !m_shieldBlink) {
        // A chain still waiting from an earlier blink is replaced, not joined.
        cancelEvent(m_shieldEvent);
        m_shieldEvent = g_dispatcher.scheduleEvent(whileAlive([](Creature& self) { self.updateShield(); }),
                                                   g_gameConfig.getShieldBlinkTicks());
    }
    m_shieldBlink = blink;
}

void Creature::updateShield()
{
    // The event that called this has run, so its handle is dropped before another may be stored.
    m_shieldEvent = nullptr;
    m_shieldShown = !m_shieldShown;
    // Each tick schedules the next while the shield is set and blinking. When blinking is switched
    // off, the tick still waiting ends the chain and leaves the shield shown, whichever half it
    // was in.
    if (m_shield != 0 && m_shieldBlink) {
        m_shieldEvent = g_dispatcher.scheduleEvent(whileAlive([](Creature& self) { self.updateShield(); }),
                                                   g_gameConfig.getShieldBlinkTicks());
    } else if (!m_shieldBlink) {
        m_shieldShown = true;
    }
}

void Creature::setMountShader(std::string_view name)
{
    // Reset first, so an empty or unknown name leaves no mount shader.
    m_mountShaderId = 0;
    if (name.empty())
        return;
    if (const auto shader = g_shaders.getShader(std::string(name)))
        m_mountShaderId = shader->getId();
}

void Creature::addTimedSquare(uint8_t color)
{
    m_timedSquareVisible = true;
    // Index 0 is replaced by 1.
    m_timedSquareColor = Color::fromCubeIndex(color != 0 ? color : 1, 1.0f);
    // The hide of an earlier square must not end this one early.
    cancelEvent(m_timedSquareEvent);
    m_timedSquareEvent = g_dispatcher.scheduleEvent(whileAlive([](Creature& self) {
                                                        self.m_timedSquareEvent = nullptr;
                                                        self.hideTimedSquare();
                                                    }),
                                                    g_gameConfig.getVolatileSquareDuration());
}

void Creature::showStaticSquare(const Color& color)
{
    // No hide is scheduled here, unlike for the timed square.
    m_staticSquareVisible = true;
    m_staticSquareColor = color;
}

void Creature::setText(const std::string& text, const Color& color)
{
    // The text object is made on first use; until then getText returns an empty string.
    if (!m_text)
        m_text = std::make_shared<StaticText>();
    m_text->setText(text);
    m_text->setColor(color);
}

std::string Creature::getText() const
{
    return m_text ? m_text->getText() : std::string();
}

void Creature::sendTyping()
{
    WorldSession::installed().sendTyping(m_typing);
}

void Creature::setWidgetInformation(const UIWidgetPtr& widget)
{
    if (widget == m_widgetInformation)
        return;
    // The old widget is unregistered before the new one takes its place. Passing null stops after
    // this step and leaves the creature without a widget.
    if (m_widgetInformation && !m_widgetInformation->isDestroyed())
        g_map.unregisterAttachedWidget(m_widgetInformation);
    m_widgetInformation = widget;
    if (!widget)
        return;
    widget->setDraggable(false);
    g_map.registerAttachedWidget(widget, std::static_pointer_cast<AttachableObject>(asLuaObject()));
}

// ---- Paperdolls ----

void Creature::attachPaperdoll(const PaperdollPtr& paperdoll)
{
    if (!paperdoll)
        return;
    paperdoll->setDirection(getSidePattern(m_direction));
    // The list stays sorted by rising priority, and equals keep their order of attachment: adding
    // 3 to 1, 3, 5 puts it just before the 5.
    const auto place = std::find_if(m_paperdolls.begin(), m_paperdolls.end(), [&](const PaperdollPtr& other) {
        return other->getPriority() > paperdoll->getPriority();
    });
    m_paperdolls.insert(place, paperdoll);
    // The handler runs later from the dispatcher, so the event holds both the creature and the
    // paperdoll until then.
    const LuaObjectPtr self = asLuaObject();
    g_dispatcher.addEvent([paperdoll, self] { paperdoll->callLuaField("onAttach", self); });
}

bool Creature::detachPaperdollById(uint16_t id)
{
    const auto it = std::find_if(m_paperdolls.begin(), m_paperdolls.end(),
                                 [id](const PaperdollPtr& paperdoll) { return paperdoll->getId() == id; });
    if (it == m_paperdolls.end())
        return false;
    // Copied out because erase drops the list's own pointer; the handler then runs with the
    // paperdoll already gone from the list.
    const PaperdollPtr paperdoll = *it;
    m_paperdolls.erase(it);
    paperdoll->callLuaField("onDetach", asLuaObject());
    return true;
}

bool Creature::detachPaperdollsByPriority(uint8_t priority)
{
    // The handlers are called only after erase_if has finished, since one that attaches or
    // detaches would change the list during the pass.
    std::vector<PaperdollPtr> detached;
    std::erase_if(m_paperdolls, [&](const PaperdollPtr& paperdoll) {
        if (paperdoll->getPriority() != priority)
            return false;
        detached.push_back(paperdoll);
        return true;
    });
    for (const PaperdollPtr& paperdoll : detached)
        paperdoll->callLuaField("onDetach", asLuaObject());
    return !detached.empty();
}

PaperdollPtr Creature::getPaperdollById(uint16_t id) const
{
    for (const PaperdollPtr& paperdoll : m_paperdolls)
        if (paperdoll->getId() == id)
            return paperdoll;
    return nullptr;
}

void Creature::clearPaperdolls()
{
    // A handler may attach or detach: the list is taken first.
    const std::vector<PaperdollPtr> paperdolls = std::move(m_paperdolls);
    m_paperdolls.clear();
    for (const PaperdollPtr& paperdoll : paperdolls)
        paperdoll->callLuaField("onDetach", asLuaObject());
}

// ---- Attached effects ----

void Creature::beforeAttachEffect(const AttachedEffectPtr& effect)
{
    // Paired with the release in beforeDetachEffect, which reads the same setting; changing it
    // while the effect is attached would unbalance the count.
    if (effect->isDisableWalkAnimation())
        setDisableWalkAnimation(true);
    // Only creature and missile types take over the creature's direction; other effects keep their
    // own.
    const ThingType* type = effect->getThingType();
    if (type && (type->isCreature() || type->isMissile()))
        effect->setDirection(m_direction);
}

void Creature::afterAttachEffect(const AttachedEffectPtr& effect)
{
    const ThingType* type = effect->getThingType();
    // An outfit already marked temporary is not transformed again, so a second transforming effect
    // neither changes the look nor saves the temporary one as its previous outfit.
    if (!effect->isTransform() || !type || m_outfit.isTemp())
        return;
    effect->setPreviousOutfit(m_outfit);
    Outfit outfit = m_outfit;
    outfit.setTemp(true);
    outfit.setCategory(type->getCategory());
    // Fills the field that getThingType reads for this category.
    if (type->getCategory() == ThingCategoryCreature)
        outfit.setType(type->getId());
    else
        outfit.setAuxType(type->getId());
    setOutfit(outfit, true);
}

void Creature::beforeDetachEffect(const AttachedEffectPtr& effect)
{
    if (effect->isDisableWalkAnimation())
        setDisableWalkAnimation(false);
    // Only a stored outfit that is valid is put back.
    if (effect->isTransform() && !effect->getPreviousOutfit().isInvalid())
        setOutfit(effect->getPreviousOutfit(), true);
}

// ---- Appearing and disappearing ----

void Creature::onPositionChange(const Position& newPosition, const Position& oldPosition)
{
    if (isLocalPlayer())
        g_sounds.onLocalPlayerMoved({newPosition.x, newPosition.y, newPosition.z},
                                    {oldPosition.x, oldPosition.y, oldPosition.z});
    callLuaField("onPositionChange", newPosition, oldPosition);
}

void Creature::onDisappear()
{
    cancelEvent(m_disappearEvent);
    // The thing's own position: the local player's predicted one is not
    // where the map took it from.
    m_oldPosition = m_position;
    // The strong pointer keeps the creature alive until the event has run, even if the map has let
    // go of it.
    const auto self = std::static_pointer_cast<Creature>(asLuaObject());
    m_disappearEvent = g_dispatcher.addEvent([self] {
        self->m_removed = true;
        self->stopWalking();
        self->callLuaField("onDisappear");
        // The position is cleared after the script event, so handlers can still read where the
        // creature was. The local player keeps its position.
        if (!self->isLocalPlayer())
            self->setPosition(Position());
        self->m_oldPosition = Position();
        self->m_disappearEvent = nullptr;
        WorldSession::installed().onCreatureRemoved(self);
    });
}

void Creature::onAppear()
{
    // If the removal is still waiting, the creature never really left: m_removed stays false and
    // m_oldPosition still tells where it came from.
    cancelEvent(m_disappearEvent);
    const Position& position = m_position;
    if (m_cameraFollowing && position != m_oldPosition)
        g_map.notifyViewsOfCameraMove(m_walkOffset);

    // The removal has already run, so this is a fresh arrival. Otherwise a move to a neighbouring
    // tile on the same floor, diagonals included, becomes a walk if allowed: from (100, 100, 7) to
    // (101, 101, 7) walks, to (102, 100, 7) jumps. An unchanged position raises no event.
    if (m_removed) {
        stopWalking();
        m_removed = false;
        callLuaField("onAppear");
    } else if (m_oldPosition != position && m_oldPosition.z == position.z &&
               std::abs(m_oldPosition.x - position.x) <= 1 && std::abs(m_oldPosition.y - position.y) <= 1 &&
               m_allowAppearWalk) {
        // The permission is used up by one walk and has to be granted again for the next.
        m_allowAppearWalk = false;
        walk(m_oldPosition, position);
        callLuaField("onWalk", m_oldPosition, position);
    } else if (m_oldPosition != position) {
        // A jump ends the current walk and is reported to scripts as a disappearance followed by
        // an appearance, though m_removed was never set.
        stopWalking();
        callLuaField("onDisappear");
        callLuaField("onAppear");
    }
}

// The records many server messages share: positions, things, items,
// creatures, outfits, paperdolls and creature icons.
#include "client/protocol/ProtocolGame.h"

#include "client/assets/ThingTypeManager.h"
#include "client/world/LocalPlayer.h"
#include "client/world/PaperdollManager.h"
#include "client/game/Game.h"
#include "client/map/Map.h"
#include "client/world/AttachedEffect.h"
#include "client/world/AttachedEffectManager.h"
#include "client/world/Creature.h"
#include "client/world/Item.h"
#include "framework/core/Logger.h"
#include "framework/core/stdext/Exception.h"

namespace {

// These values stand where an item id would, so getThing can tell a creature from an item by the
// first two bytes. An item whose id equals one of them cannot be sent through getThing.
constexpr uint16_t MarkerUnknownCreature = 0x61;
constexpr uint16_t MarkerKnownCreature = 0x62;
constexpr uint16_t MarkerCreatureTurn = 0x63;
// As the x of a position it means that a creature id follows instead of coordinates.
constexpr uint16_t MappedCreature = 0xFFFF;

constexpr uint8_t CreatureTypePlayer = 0;
constexpr uint8_t CreatureTypeMonster = 1;
constexpr uint8_t CreatureTypeNpc = 2;
constexpr uint8_t CreatureTypeSummonOwn = 3;
constexpr uint8_t CreatureTypeSummonOther = 4;
// The highest type getCreature accepts. Type 5 has no name here and is built as a Monster.
constexpr uint8_t CreatureTypeLast = 5;

// The effect a quiver-like container wears, and how.
constexpr uint16_t ContainerEffect = 252;
constexpr DrawOrder ContainerEffectOrder = 4;
// A mark of 255 hides the square; other values, zero included, are colours.
constexpr uint8_t NoSquareMark = 255;
constexpr uint8_t KeepPaperdollPriority = 255;
constexpr uint16_t InvisibleLook = 13;

// Fields the client has no use for: only their widths matter. Read, not
// skipped, so that a message cut inside them fails there.
void readIgnored(const InputMessagePtr& message, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        message->getU8();
}

// Gives 0 while there is no local player, so a summon with a non-zero master id then counts as
// somebody else's.
uint32_t localPlayerId()
{
    const LocalPlayerPtr& player = g_game.getLocalPlayer();
    return player ? player->getId() : 0;
}

// Below client 910 the id's range tells the kind.
uint8_t creatureTypeFromId(uint32_t id)
{
    // The lower bounds belong to their range and the upper ones do not: 0x40000000 is a monster,
    // 0x80000000 an NPC. Ids below 0x10000000 also end up as NPCs.
    if (id >= 0x10000000 && id < 0x40000000)
        return CreatureTypePlayer;
    if (id >= 0x40000000 && id < 0x80000000)
        return CreatureTypeMonster;
    return CreatureTypeNpc;
}

// Summons of both kinds, and whatever else is neither player nor NPC, become a Monster. The caller
// has to reject types out of range first, as the default would accept them.
CreaturePtr makeCreature(uint8_t type)
{
    switch (type) {
        case CreatureTypePlayer: return std::make_shared<Player>();
        case CreatureTypeNpc: return std::make_shared<Npc>();
        default: return std::make_shared<Monster>();
    }
}

}

Position ProtocolGame::getPosition(const InputMessagePtr& message)
{
    const uint16_t x = message->getU16();
    const uint16_t y = message->getU16();
    const uint8_t z = message->getU8();
    return {x, y, z};
}

// A zero marker must be refused here: getItem and getCreature take a zero argument to mean that
// the id is still in the message, and would read two more bytes for it.
ThingPtr ProtocolGame::getThing(const InputMessagePtr& message)
{
    const uint16_t marker = message->getU16();
    if (marker == 0)
        throw stdext::exception("ProtocolGame::getThing: invalid thing id");
    if (marker == MarkerUnknownCreature || marker == MarkerKnownCreature || marker == MarkerCreatureTurn)
        return getCreature(message, marker);
    return getItem(message, marker);
}

// Finds a thing the map already holds; nothing is created. Both forms take six bytes: the mark and
// a four-byte id, or x, y, z and the stack position. The result is null when the map has no such
// thing, so callers must check it.
ThingPtr ProtocolGame::getMappedThing(const InputMessagePtr& message)
{
    const uint16_t x = message->getU16();
    if (x == MappedCreature) {
        const uint32_t id = message->getU32();
        CreaturePtr creature = g_map.getCreatureById(id);
        if (!creature)
            g_logger.traceError("ProtocolGame::getMappedThing: no creature with id {}", id);
        return creature;
    }
    const uint16_t y = message->getU16();
    const uint8_t z = message->getU8();
    const uint8_t stackPos = message->getU8();
    const Position position(x, y, z);
    ThingPtr thing = g_map.getThing(position, stackPos);
    if (!thing)
        g_logger.traceError("no thing at pos:{}, stackpos:{}", position.toString(), stackPos);
    return thing;
}

// Pass the id when it has already been read, as getThing does, or 0 to have it read here. An id
// that makes no item throws instead of giving null: without its type, the number of bytes that
// follow cannot be known and the rest of the message could not be read.
ItemPtr ProtocolGame::getItem(const InputMessagePtr& message, uint16_t id)
{
    if (id == 0)
        id = message->getU16();
    const ItemPtr item = Item::create(id);
    if (!item || item->getId() == 0)
        throw stdext::exception("ProtocolGame::getItem: unable to create item with invalid id {}", id);
    // From here on the flags of the type and the enabled features decide which fields exist. The
    // loaded assets must therefore agree with the server's, or the reading position drifts for all
    // that comes after this item.
    const ThingType* type = item->getThingType();
    const uint16_t client = g_game.getClientVersion();

    if (client <= 1280 && g_game.getFeature(Zrc::GameFeatureThingMarks))
        message->getU8();
    if (type->isStackable() || type->isFluidContainer() || type->isSplash() || type->isChargeable())
        item->setCount(g_game.getFeature(Zrc::GameFeatureWideCounts) ? message->getU16() : message->getU8());
    if (g_game.getFeature(Zrc::GameFeatureItemAnimationPhase) && type->getAnimationPhases() > 1)
        message->getU8();

    if (type->isContainer()) {
        if (g_game.getFeature(Zrc::GameFeatureContainerKinds)) {
            // The kind fixes how many bytes follow: four for 1, 2 and 8, eight for 3, none for 4
            // and for kinds not listed. From client 1332 on, kinds 9 and 11 have four more, which
            // makes eight and twelve.
            switch (message->getU8()) {
                case 1:
                case 2:
                case 8: message->getU32(); break;
                case 3: message->getU32(); message->getU32(); break;
                case 4:
                    if (const AttachedEffectPtr effect = AttachedEffect::create(ContainerEffect, ThingCategoryEffect)) {
                        effect->setPermanent(true);
                        effect->setOnTop(true);
                        effect->setDrawOrder(ContainerEffectOrder);
                        item->attachEffect(effect);
                    }
                    break;
                case 9:
                    message->getU32();
                    if (client >= 1332)
                        message->getU32();
                    break;
                case 11:
                    message->getU32();
                    message->getU32();
                    if (client >= 1332)
                        message->getU32();
                    break;
                default: break;
            }
        } else {
            // Without container kinds, each enabled feature has a flag byte, followed by four
            // bytes if it is not zero. With both enabled and flags 1 and 0, that is 1 + 4 + 1 = 6
            // bytes. The order in the list is the wire order.
            for (const uint8_t feature : {Zrc::GameFeatureQuickLoot, Zrc::GameFeatureQuiverFlags}) {
                if (g_game.getFeature(feature) && message->getU8() != 0)
                    message->getU32();
            }
        }
    }

    if (g_game.getFeature(Zrc::GameFeaturePodiums) && type->isPodium()) {
        // Each look is two bytes, with its details present if it is not zero. Two non-zero looks
        // take 2 + 5 + 2 + 4 + 2 = 15 bytes. A zero first look has two bytes of its own when
        // GameFeaturePodiumLookItem is on.
        if (message->getU16() != 0)
            readIgnored(message, 5);
        else if (g_game.getFeature(Zrc::GameFeaturePodiumLookItem))
            message->getU16();
        if (message->getU16() != 0)
            readIgnored(message, 4);
        readIgnored(message, 2);
    }
    if (g_game.getFeature(Zrc::GameFeatureItemTiers) && type->getClassification() != 0)
        item->setTier(message->getU8());
    if (g_game.getFeature(Zrc::GameFeatureItemDurations) &&
        (type->hasClockExpire() || type->hasExpire() || type->hasExpireStop())) {
        // The duration is kept and the byte behind it dropped; the charges below have the same
        // five-byte form.
        item->setDurationTime(message->getU32());
        message->getU8();
    }
    if (g_game.getFeature(Zrc::GameFeatureWearOut) && type->hasWearOut()) {
        item->setCharges(message->getU32());
        message->getU8();
    }
    if (g_game.getFeature(Zrc::GameFeatureDecoKit) && type->isDecoKit())
        message->getU16();
    if (g_game.getFeature(Zrc::GameFeatureItemShader))
        item->setShader(message->getString());
    if (g_game.getFeature(Zrc::GameFeatureItemTooltip))
        item->setTooltip(message->getString());
    return item;
}

// A turn record is short and returns early. For the other two markers a header finds or makes the
// creature, then a common body follows. A creature that cannot be found does not stop the reading:
// the body is consumed to its end, so the next record starts in the right place, and null is
// returned.
CreaturePtr ProtocolGame::getCreature(const InputMessagePtr& message, uint16_t marker)
{
    if (marker == 0)
        marker = message->getU16();
    const uint16_t client = g_game.getClientVersion();
    const LocalPlayerPtr& localPlayer = g_game.getLocalPlayer();
    CreaturePtr creature;

    if (marker == MarkerCreatureTurn) {
        const uint32_t id = message->getU32();
        creature = g_map.getCreatureById(id);
        if (!creature)
            g_logger.traceError("ProtocolGame::getCreature: invalid creature");
        const auto direction = static_cast<Zrc::Direction>(message->getU8());
        if (creature)
            creature->turn(direction);
        // The wire says whether the creature blocks the way, while the creature stores the
        // opposite; hence the negation here and at the end of the method.
        if (client >= 953) {
            const bool unpassable = message->getU8() != 0;
            if (creature)
                creature->setPassable(!unpassable);
        }
        return creature;
    }

    if (marker == MarkerUnknownCreature) {
        const uint32_t removeId = message->getU32();
        const uint32_t id = message->getU32();
        // Equal ids mean the creature is to be described anew, so the object on the map is reused
        // if there is one. Different ids mean that removeId gives way to the new creature and is
        // taken off the map first.
        if (removeId == id)
            creature = g_map.getCreatureById(id);
        else
            g_map.removeCreatureById(removeId);

        uint8_t type = client >= 910 ? message->getU8() : creatureTypeFromId(id);
        uint32_t masterId = 0;
        if (client > 1280 && type == CreatureTypeSummonOwn) {
            // The server marks a summon as own, whoever its master is; comparing the master with
            // the local player sorts that out. With local id 7, a master id of 9 turns type 3 into
            // type 4.
            masterId = message->getU32();
            if (masterId != localPlayerId())
                type = CreatureTypeSummonOther;
        }
        const std::string name = g_game.capitalizeCreatureName(message->getStringView());

        if (!creature) {
            // The local player normally matches by id. While its id is still 0, a player with the
            // same name is taken for it, and setId below then gives it the real id. Without this a
            // second object would stand on the map for the same character.
            const bool isLocal = localPlayer &&
                (id == localPlayer->getId() ||
                 (type == CreatureTypePlayer && localPlayer->getId() == 0 && name == localPlayer->getName()));
            if (isLocal) {
                creature = localPlayer;
            } else if (type > CreatureTypeLast) {
                // The creature stays null here, yet the body below is still read.
                g_logger.traceError("ProtocolGame::getCreature: creature type is invalid");
            } else {
                creature = makeCreature(type);
                creature->onCreate();
            }
        }
        if (creature) {
            // The id is set before the creature goes to the map, because later records, and
            // addCreatureIcon further down in this one, look it up there by id.
            creature->setId(id);
            creature->setName(name);
            creature->setMasterId(masterId);
            g_map.addCreature(creature);
        }
    } else if (marker == MarkerKnownCreature) {
        const uint32_t id = message->getU32();
        creature = g_map.getCreatureById(id);
        if (!creature)
            g_logger.traceError("ProtocolGame::getCreature: server said that a creature is known, but it's not");
    } else {
        throw stdext::exception("ProtocolGame::getCreature: invalid creature opcode");
    }

    // The body is read into locals and applied after the last field, so that a missing creature
    // needs one check near the end instead of one for each field.
    const uint8_t healthPercent = message->getU8();
    const auto direction = static_cast<Zrc::Direction>(message->getU8());
    const Outfit outfit = getOutfit(message, true);
    const uint8_t lightIntensity = message->getU8();
    const uint8_t lightColor = message->getU8();
    const uint16_t speed = message->getU16();
    // A missing creature is passed as id 0: addCreatureIcon then takes the icons off the message
    // and sets none.
    if (client > 1280)
        addCreatureIcon(message, creature ? creature->getId() : 0);
    const uint8_t skull = message->getU8();
    const uint8_t shield = message->getU8();
    // The emblem is sent with the unknown marker and not with the known one. Zero is skipped
    // below, so a known creature keeps the emblem it has.
    const uint8_t emblem =
        g_game.getFeature(Zrc::GameFeatureEmblems) && marker == MarkerUnknownCreature ? message->getU8() : 0;

    uint8_t bodyType = g_game.getFeature(Zrc::GameFeatureThingMarks) ? message->getU8() : 0;
    // This value, not the one from the header, is the master the creature ends up with. It stays 0
    // unless the body names a summon's master.
    uint32_t bodyMasterId = 0;
    if (client > 1280) {
        if (bodyType == CreatureTypeSummonOwn) {
            bodyMasterId = message->getU32();
            if (bodyMasterId != localPlayerId())
                bodyType = CreatureTypeSummonOther;
        } else if (bodyType == CreatureTypePlayer) {
            const uint8_t vocation = message->getU8();
            if (creature)
                creature->setVocation(vocation);
        }
    }
    const uint8_t icon = g_game.getFeature(Zrc::GameFeatureCreatureIcons) ? message->getU8() : 0;
    if (g_game.getFeature(Zrc::GameFeatureThingMarks)) {
        const uint8_t mark = message->getU8();
        if (creature) {
            if (mark == NoSquareMark)
                creature->hideStaticSquare();
            else
                creature->showStaticSquare(Color::fromCubeIndex(mark, 1));
        }
        if (client < 1281)
            message->getU16();
    }
    if (client > 1280)
        message->getU8();
    // Up to client 853 the byte is not sent and the creature counts as blocking.
    const bool unpassable = client > 853 ? message->getU8() != 0 : true;
    if (g_game.getFeature(Zrc::GameFeaturePaperdolls)) {
        const uint8_t count = message->getU8();
        for (uint8_t i = 0; i < count; ++i) {
            // Called even without a creature, since the call is what consumes the paperdoll's
            // bytes. It gives null for an id that is not registered.
            const PaperdollPtr paperdoll = getPaperdoll(message);
            if (creature && paperdoll)
                creature->attachPaperdoll(paperdoll);
        }
    }
    const std::string shader = g_game.getFeature(Zrc::GameFeatureCreatureShader) ? message->getString() : std::string();
    // Read whole before any is attached; no room is set aside by the count.
    std::vector<uint16_t> attachedEffects;
    if (g_game.getFeature(Zrc::GameFeatureCreatureAttachedEffects)) {
        const uint8_t count = message->getU8();
        for (uint8_t i = 0; i < count; ++i)
            attachedEffects.push_back(message->getU16());
    }

    if (!creature)
        return nullptr;
    creature->setHealthPercent(healthPercent);
    creature->turn(direction);
    creature->setOutfit(outfit);
    creature->setSpeed(speed);
    creature->setSkull(skull);
    creature->setShield(shield);
    creature->setPassable(!unpassable);
    creature->setLight(Light(lightIntensity, lightColor));
    creature->setMasterId(bodyMasterId);
    creature->setShader(shader);
    // The effects of the previous record go first, so the list just read replaces them. The clones
    // attached below are marked as not permanent, which lets the next record clear them in turn.
    creature->clearTemporaryAttachedEffects();
    for (const uint16_t effectId : attachedEffects) {
        const AttachedEffectPtr effect = g_attachedEffects.getById(effectId);
        // Skips effects the registry does not know and those the creature already has, such as a
        // permanent one or an id listed twice.
        if (!effect || creature->getAttachedEffectById(effectId))
            continue;
        // The registered effect is shared, so a clone is changed and attached in its place.
        const AttachedEffectPtr clone = effect->clone();
        clone->setPermanent(false);
        creature->attachEffect(clone);
    }
    // Zero stands for "not sent" in these three, so it leaves the present value alone and cannot
    // be used to clear it.
    if (emblem != 0)
        creature->setEmblem(emblem);
    if (bodyType != 0)
        creature->setType(bodyType);
    if (icon != 0)
        creature->setIcon(icon);
    if (creature == localPlayer && !localPlayer->isKnown())
        localPlayer->setKnown(true);
    return creature;
}

// The flag says whether mount, wings, auras, effects and shader may follow; a caller must pass
// false for a record that ends with the basic look. The basic look is a creature with colours, an
// item, or an effect when both ids are zero.
Outfit ProtocolGame::getOutfit(const InputMessagePtr& message, bool extended)
{
    Outfit outfit;
    uint16_t lookType = g_game.getFeature(Zrc::GameFeatureWideLookType) ? message->getU16() : message->getU8();
    if (lookType != 0) {
        outfit.setCategory(ThingCategoryCreature);
        const uint8_t head = message->getU8();
        const uint8_t body = message->getU8();
        const uint8_t legs = message->getU8();
        const uint8_t feet = message->getU8();
        const uint8_t addons = g_game.getFeature(Zrc::GameFeatureAddons) ? message->getU8() : 0;
        // Checked after the colours have been read, so an unknown look costs the outfit its type
        // but not the place in the message.
        if (!g_things.isValidThingTypeId(lookType, ThingCategoryCreature)) {
            g_logger.traceError("invalid outfit looktype {}", lookType);
            lookType = 0;
        }
        outfit.setType(lookType);
        outfit.setHead(head);
        outfit.setBody(body);
        outfit.setLegs(legs);
        outfit.setFeet(feet);
        outfit.setAddons(addons);
    } else {
        uint16_t lookItem = message->getU16();
        if (lookItem != 0) {
            if (!g_things.isValidThingTypeId(lookItem, ThingCategoryItem)) {
                g_logger.traceError("invalid outfit looktypeex {}", lookItem);
                lookItem = 0;
            }
            outfit.setCategory(ThingCategoryItem);
            outfit.setAuxType(lookItem);
        } else {
            outfit.setCategory(ThingCategoryEffect);
            outfit.setAuxType(InvisibleLook);
        }
    }
    if (extended && g_game.getFeature(Zrc::GameFeatureMounts)) {
        const uint16_t mount = message->getU16();
        // Four more bytes follow a mount that is not zero: mount 5 takes six bytes in all, mount 0
        // takes two.
        if (g_game.getClientVersion() > 1280 && mount != 0)
            readIgnored(message, 4);
        outfit.setMount(mount);
    }
    if (extended && g_game.getFeature(Zrc::GameFeatureOutfitExtras)) {
        outfit.setWings(message->getU16());
        outfit.setAuras(message->getU16());
        outfit.setEffects(message->getU16());
        outfit.setShaders(message->getString());
    }
    return outfit;
}

// The record is read to its end before the lookup, so an unregistered id gives null without
// disturbing what follows. Changes go to a clone, as the registered paperdoll is shared between
// creatures.
PaperdollPtr ProtocolGame::getPaperdoll(const InputMessagePtr& message)
{
    const uint16_t id = message->getU16();
    const uint8_t priority = message->getU8();
    const uint8_t color = message->getU8();
    const uint8_t head = message->getU8();
    const uint8_t body = message->getU8();
    const uint8_t legs = message->getU8();
    const uint8_t feet = message->getU8();
    const std::string shader = message->getString();

    const PaperdollPtr registered = g_paperdolls.getById(id);
    if (!registered)
        return nullptr;
    PaperdollPtr paperdoll = registered->clone();
    // The priority uses 255 for "keep", which leaves 0 as a priority that can be set. The colours
    // below use 0 for it and the shader an empty string.
    if (priority != KeepPaperdollPriority)
        paperdoll->setPriority(priority);
    if (color != 0)
        paperdoll->setColor(color);
    if (head != 0)
        paperdoll->setHeadColor(head);
    if (body != 0)
        paperdoll->setBodyColor(body);
    if (legs != 0)
        paperdoll->setLegsColor(legs);
    if (feet != 0)
        paperdoll->setFeetColor(feet);
    if (!shader.empty())
        paperdoll->setShader(shader);
    return paperdoll;
}

void ProtocolGame::addCreatureIcon(const InputMessagePtr& message, uint32_t creatureId)
{
    // Read whole first: the count is the server's word, so nothing is set
    // aside by it.
    std::vector<Creature::Icon> icons;
    const uint8_t count = message->getU8();
    // Four bytes for each icon, so a count of 3 takes 13 bytes with the count itself.
    for (uint8_t i = 0; i < count; ++i) {
        const uint8_t icon = message->getU8();
        const uint8_t kind = message->getU8();
        const uint16_t value = message->getU16();
        icons.emplace_back(icon, kind, value);
    }
    // The new list is set even when it is empty. Id 0 is not looked up and ends in the debug line.
    if (const CreaturePtr creature = creatureId != 0 ? g_map.getCreatureById(creatureId) : nullptr)
        creature->setIcons(icons);
    else
        g_logger.traceDebug("ProtocolGame::addCreatureIcon: could not get creature with id {}", creatureId);
}

// Messages that change one property of a creature the client knows, by its
// id. A creature the client does not know never stops the reading: its
// message is read to the end and changes nothing.
#include "client/protocol/ProtocolGame.h"

#include "client/world/PaperdollManager.h"
#include "client/game/Game.h"
#include "client/map/Map.h"
#include "client/map/MapView.h"
#include "client/world/AttachedEffect.h"
#include "client/world/AttachedEffectManager.h"
#include "client/world/Creature.h"
#include "framework/core/Logger.h"

namespace {

constexpr uint16_t BaseSpeedVersion = 1059;
constexpr uint16_t MarkKindVersion = 1076;
constexpr size_t MaxTrappers = 8;

constexpr uint8_t MarkHide = 0;
constexpr uint8_t MarkStatic = 2;

constexpr uint8_t DataFullRecord = 0;
constexpr uint8_t DataVocationFirst = 11;
constexpr uint8_t DataVocationLast = 13;
constexpr uint8_t DataIcons = 14;

// The creature a message names, or null with the handler's debug line,
// which the logger drops unless debugging.
CreaturePtr findCreature(uint32_t id, std::string_view handler)
{
    // Handlers take their fields from the message before they act on the result; leaving early
    // with bytes unread would have them taken for the next opcode.
    CreaturePtr creature = g_map.getCreatureById(id);
    if (!creature)
        g_logger.traceDebug("{}: could not get creature with id {}", handler, id);
    return creature;
}

}

void ProtocolGame::parseAttachedEffect(const InputMessagePtr& message)
{
    const uint32_t id = message->getU32();
    const uint16_t effectId = message->getU16();
    const CreaturePtr creature = findCreature(id, "ProtocolGame::parseAttachedEffect");
    if (!creature)
        return;
    // The creature gets its own clone, not the object the manager holds under that id. An effect
    // id unknown to the manager attaches nothing.
    if (const AttachedEffectPtr effect = g_attachedEffects.getById(effectId))
        creature->attachEffect(effect->clone());
}

void ProtocolGame::parseDetachEffect(const InputMessagePtr& message)
{
    const uint32_t id = message->getU32();
    const uint16_t effectId = message->getU16();
    if (const CreaturePtr creature = findCreature(id, "ProtocolGame::parseDetachEffect"))
        creature->detachEffectById(effectId);
}

void ProtocolGame::parseCreatureShader(const InputMessagePtr& message)
{
    const uint32_t id = message->getU32();
    const std::string shader = message->getString();
    if (const CreaturePtr creature = findCreature(id, "ProtocolGame::parseCreatureShader"))
        creature->setShader(shader);
}

void ProtocolGame::parseMapShader(const InputMessagePtr& message)
{
    // Read even when there is no view to apply it to. With several views, only the first one gets
    // the shader.
    const std::string shader = message->getString();
    if (!g_map.getViews().empty())
        g_map.getViews().front()->setShader(shader, 0.0f, 0.0f);
}

void ProtocolGame::parseCreatureTyping(const InputMessagePtr& message)
{
    const uint32_t id = message->getU32();
    const bool typing = message->getU8() != 0;
    if (const CreaturePtr creature = findCreature(id, "ProtocolGame::parseCreatureTyping"))
        creature->setTyping(typing);
}

void ProtocolGame::parseAttachPaperdoll(const InputMessagePtr& message)
{
    const uint32_t id = message->getU32();
    // Read before the creature is looked up, so that a message for an unknown creature is still
    // used up.
    const PaperdollPtr paperdoll = getPaperdoll(message);
    const CreaturePtr creature = g_map.getCreatureById(id);
    if (!creature) {
        g_logger.traceError("could not get creature with id {}", id);
        return;
    }
    // A paperdoll the creature already wears is not attached a second time, so a repeated message
    // changes nothing. A null result from getPaperdoll is passed over as well.
    if (paperdoll && !creature->hasPaperdoll(paperdoll->getId()))
        creature->attachPaperdoll(paperdoll);
}

void ProtocolGame::parseDetachPaperdoll(const InputMessagePtr& message)
{
    const uint32_t id = message->getU32();
    const bool byPriority = message->getU8() != 0;
    // The field is two bytes wide in both modes. As a priority only its low byte counts: 0x0105
    // detaches by priority 5.
    const uint16_t paperdollId = message->getU16();
    const CreaturePtr creature = g_map.getCreatureById(id);
    if (!creature) {
        g_logger.traceError("could not get creature with id {}", id);
        return;
    }
    if (byPriority)
        creature->detachPaperdollsByPriority(static_cast<uint8_t>(paperdollId & 0xFF));
    else
        creature->detachPaperdollById(paperdollId);
}

void ProtocolGame::parseCreatureMark(const InputMessagePtr& message)
{
    const uint32_t id = message->getU32();
    const uint8_t color = message->getU8();
    // Ends in the same call as the timed case of parseCreaturesMark, but its message has one
    // colour and no kind.
    if (const CreaturePtr creature = findCreature(id, "ProtocolGame::parseCreatureMark"))
        creature->addTimedSquare(color);
}

void ProtocolGame::parseTrappers(const InputMessagePtr& message)
{
    const uint8_t count = message->getU8();
    // A count above eight is logged but does not end the reading: the ids are in the message and
    // have to be taken for the next opcode to be found.
    if (count > MaxTrappers)
        g_logger.traceError("ProtocolGame::parseTrappers: too many trappers");
    // The lookups serve only for the debug line about unknown ids; no creature is changed.
    for (uint8_t i = 0; i < count; ++i)
        findCreature(message->getU32(), "ProtocolGame::parseTrappers");
}

void ProtocolGame::parseCreatureData(const InputMessagePtr& message)
{
    const uint32_t id = message->getU32();
    const uint8_t kind = message->getU8();
    // Looked up for each kind, but only the vocation branch uses the pointer. The full record and
    // the icons are read by functions that get the message itself, so they run for an unknown
    // creature too.
    const CreaturePtr creature = findCreature(id, "ProtocolGame::parseCreatureData");
    if (kind == DataFullRecord) {
        getCreature(message, 0);
    } else if (kind >= DataVocationFirst && kind <= DataVocationLast) {
        // Kinds 11, 12 and 13 are handled alike: one byte, read before the test for the creature.
        const uint8_t vocation = message->getU8();
        if (creature)
            creature->setVocation(vocation);
    } else if (kind == DataIcons) {
        addCreatureIcon(message, id);
    }
}

void ProtocolGame::parseCreatureHealth(const InputMessagePtr& message)
{
    const uint32_t id = message->getU32();
    const uint8_t percent = message->getU8();
    if (const CreaturePtr creature = findCreature(id, "ProtocolGame::parseCreatureHealth"))
        creature->setHealthPercent(percent);
}

void ProtocolGame::parseCreatureLight(const InputMessagePtr& message)
{
    const uint32_t id = message->getU32();
    const uint8_t intensity = message->getU8();
    const uint8_t color = message->getU8();
    if (const CreaturePtr creature = findCreature(id, "ProtocolGame::parseCreatureLight"))
        creature->setLight(Light(intensity, color));
}

void ProtocolGame::parseCreatureOutfit(const InputMessagePtr& message)
{
    const uint32_t id = message->getU32();
    const Outfit outfit = getOutfit(message, true);
    if (const CreaturePtr creature = findCreature(id, "ProtocolGame::parseCreatureOutfit"))
        creature->setOutfit(outfit);
}

void ProtocolGame::parseCreatureSpeed(const InputMessagePtr& message)
{
    const uint32_t id = message->getU32();
    // Messages to older clients have no base speed and 0 stands for that; because of the test
    // below, a base speed sent as 0 also leaves the creature's own unchanged.
    const uint16_t baseSpeed = g_game.getClientVersion() >= BaseSpeedVersion ? message->getU16() : 0;
    const uint16_t speed = message->getU16();
    const CreaturePtr creature = findCreature(id, "ProtocolGame::parseCreatureSpeed");
    if (!creature)
        return;
    creature->setSpeed(speed);
    if (baseSpeed != 0)
        creature->setBaseSpeed(baseSpeed);
}

void ProtocolGame::parseCreatureSkulls(const InputMessagePtr& message)
{
    const uint32_t id = message->getU32();
    const uint8_t skull = message->getU8();
    if (const CreaturePtr creature = findCreature(id, "ProtocolGame::parseCreatureSkulls"))
        creature->setSkull(skull);
}

void ProtocolGame::parseCreatureShields(const InputMessagePtr& message)
{
    const uint32_t id = message->getU32();
    const uint8_t shield = message->getU8();
    if (const CreaturePtr creature = findCreature(id, "ProtocolGame::parseCreatureShields"))
        creature->setShield(shield);
}

void ProtocolGame::parseCreatureUnpass(const InputMessagePtr& message)
{
    const uint32_t id = message->getU32();
    const bool unpassable = message->getU8() != 0;
    // The message says whether the creature blocks the way, while setPassable takes the opposite,
    // hence the negation.
    if (const CreaturePtr creature = findCreature(id, "ProtocolGame::parseCreatureUnpass"))
        creature->setPassable(!unpassable);
}

void ProtocolGame::parseCreaturesMark(const InputMessagePtr& message)
{
    const uint32_t id = message->getU32();
    const bool withKind = g_game.getClientVersion() >= MarkKindVersion;
    // Without the kind byte, 1 is filled in, which matches neither the hide nor the static value,
    // so the mark ends up as a timed square.
    const uint8_t kind = withKind ? message->getU8() : 1;
    const uint8_t color = message->getU8();
    const CreaturePtr creature = findCreature(id, "ProtocolGame::parseCreaturesMark");
    if (!creature)
        return;
    if (withKind && kind == MarkHide) {
        // Hiding clears both squares, as the message does not say which one is shown. The colour
        // byte has been read by now and goes unused.
        creature->hideStaticSquare();
        creature->hideTimedSquare();
    } else if (withKind && kind == MarkStatic) {
        // Colour 0 is replaced by 1 for a static square; any other index is used as sent.
        creature->showStaticSquare(Color::fromCubeIndex(color != 0 ? color : 1, 1.0f));
    } else {
        // Reached without a kind byte, and with one for any kind other than 0 and 2. Colour 0 is
        // passed on unchanged here.
        creature->addTimedSquare(color);
    }
}

void ProtocolGame::parsePlayerHelpers(const InputMessagePtr& message)
{
    const uint32_t id = message->getU32();
    const uint16_t helpers = message->getU16();
    // The creature only has to be known; the update handed to the game carries the helper value
    // without the id.
    if (findCreature(id, "ProtocolGame::parsePlayerHelpers"))
        g_game.processPlayerHelpersUpdate(helpers);
}

void ProtocolGame::parseCreatureType(const InputMessagePtr& message)
{
    const uint32_t id = message->getU32();
    const uint8_t type = message->getU8();
    if (const CreaturePtr creature = findCreature(id, "ProtocolGame::parseCreatureType"))
        creature->setType(type);
}

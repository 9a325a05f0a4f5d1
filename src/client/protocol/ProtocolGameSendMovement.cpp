/*
 * Turns player actions such as walking, attacking, moving items and using them into messages for
 * the server. A send method gets a new message from startMessage, which writes the opcode as the
 * first byte, appends its fields in wire order and passes the result to send. The helpers in the
 * unnamed namespace write beginnings that several messages share, so a method adds only what is
 * its own. Nothing is kept here between calls: the layout depends on the arguments and on the
 * features g_game reports while the message is built, so those must be settled before a method is
 * called.
 */
#include "client/game/Game.h"
#include "client/map/Position.h"
#include "client/protocol/ProtocolGame.h"
#include "framework/core/Logger.h"
#include "framework/net/OutputMessage.h"

namespace {

constexpr uint8_t OpcodeTyping = 0x38;
constexpr uint8_t OpcodeAutoWalk = 0x64;
constexpr uint8_t OpcodeStop = 0x69;
constexpr uint8_t OpcodeAttack = 0xA1;
constexpr uint8_t OpcodeFollow = 0xA2;

// The wire code of each direction in a path, by Zrc::Direction; anything else is 0.
constexpr uint8_t PathStepCodes[] = {3, 1, 7, 5, 2, 8, 6, 4};

// Short name for the static startMessage, so the code here begins its messages in one way.
OutputMessagePtr messageOf(uint8_t opcode)
{
    return ProtocolGame::startMessage(opcode);
}

// A thing named by where it is: position, id, stack position.
OutputMessagePtr thingMessage(uint8_t opcode, const Position& position, uint16_t id, uint8_t stackPos)
{
    OutputMessagePtr message = messageOf(opcode);
    ProtocolGame::addPosition(*message, position);
    message->addU16(id);
    message->addU8(stackPos);
    return message;
}

// Common start of the container requests: sendSeekInContainer goes on appending to it, while the
// close, parent and refresh requests send it as it is.
OutputMessagePtr containerMessage(uint8_t opcode, uint8_t containerId)
{
    OutputMessagePtr message = messageOf(opcode);
    message->addU8(containerId);
    return message;
}

// Counts of items are two bytes with feature 104.
void addCount(OutputMessage& message, uint16_t count)
{
    // The cast keeps the low byte only: without the feature a count of 255 goes out unchanged and
    // a count of 300 goes out as 44.
    if (g_game.getFeature(Zrc::GameFeatureWideCounts))
        message.addU16(count);
    else
        message.addU8(static_cast<uint8_t>(count));
}

// An attack or follow: the creature (0 for none), then the sequence with feature 32.
OutputMessagePtr targetMessage(uint8_t opcode, uint32_t creatureId, uint32_t sequence)
{
    OutputMessagePtr message = messageOf(opcode);
    message->addU32(creatureId);
    // Without the feature the message ends after the creature id and the sequence argument is
    // ignored.
    if (g_game.getFeature(Zrc::GameFeatureAttackSequence))
        message->addU32(sequence);
    return message;
}

}

void ProtocolGame::sendAutoWalk(const std::vector<Zrc::Direction>& path)
{
    const OutputMessagePtr message = messageOf(OpcodeAutoWalk);
    message->addU8(static_cast<uint8_t>(path.size()));
    // The bounds check comes before the table lookup, so a direction outside the eight entries
    // cannot read past the array. Direction 0 is written as 3, direction 7 as 4, and direction 8
    // or higher as 0.
    for (const Zrc::Direction direction : path)
        message->addU8(direction < std::size(PathStepCodes) ? PathStepCodes[direction] : 0);
    send(message);
}

void ProtocolGame::sendStop()
{
    send(messageOf(OpcodeStop));
}

void ProtocolGame::sendAttack(uint32_t creatureId, uint32_t sequence)
{
    send(targetMessage(OpcodeAttack, creatureId, sequence));
}

void ProtocolGame::sendFollow(uint32_t creatureId, uint32_t sequence)
{
    send(targetMessage(OpcodeFollow, creatureId, sequence));
}

void ProtocolGame::sendTyping(bool typing)
{
    const OutputMessagePtr message = messageOf(OpcodeTyping);
    message->addU8(typing ? 1 : 0);
    send(message);
}

// Narrows x and y to sixteen bits and hands over to the overload that takes separate coordinates.
// It is static, which lets the free helper thingMessage call it as well.
void ProtocolGame::addPosition(OutputMessage& message, const Position& position)
{
    addPosition(message, static_cast<uint16_t>(position.x), static_cast<uint16_t>(position.y), position.z);
}

// For single steps and turns the opcode itself is the direction, so there is no body. The opcodes
// are not one unbroken run: 0x69, between west and north-east, is the stop request, and the turns
// start at 0x6F.
void ProtocolGame::sendWalkNorth() { send(messageOf(0x65)); }
void ProtocolGame::sendWalkEast() { send(messageOf(0x66)); }
void ProtocolGame::sendWalkSouth() { send(messageOf(0x67)); }
void ProtocolGame::sendWalkWest() { send(messageOf(0x68)); }
void ProtocolGame::sendWalkNorthEast() { send(messageOf(0x6A)); }
void ProtocolGame::sendWalkSouthEast() { send(messageOf(0x6B)); }
void ProtocolGame::sendWalkSouthWest() { send(messageOf(0x6C)); }
void ProtocolGame::sendWalkNorthWest() { send(messageOf(0x6D)); }
void ProtocolGame::sendTurnNorth() { send(messageOf(0x6F)); }
void ProtocolGame::sendTurnEast() { send(messageOf(0x70)); }
void ProtocolGame::sendTurnSouth() { send(messageOf(0x71)); }
void ProtocolGame::sendTurnWest() { send(messageOf(0x72)); }

void ProtocolGame::sendGmTeleport(const Position& position)
{
    const OutputMessagePtr message = messageOf(0x73);
    addPosition(*message, position);
    send(message);
}

// The moved thing is named by its place of origin; the target position and the count follow. The
// count is last and its width depends on a feature, so the message length does too.
void ProtocolGame::sendMove(const Position& from, uint16_t thingId, uint8_t stackPos, const Position& to, uint16_t count)
{
    const OutputMessagePtr message = thingMessage(0x78, from, thingId, stackPos);
    addPosition(*message, to);
    addCount(*message, count);
    send(message);
}

void ProtocolGame::sendUseItem(const Position& position, uint16_t itemId, uint8_t stackPos, uint8_t containerId)
{
    const OutputMessagePtr message = thingMessage(0x82, position, itemId, stackPos);
    message->addU8(containerId);
    send(message);
}

void ProtocolGame::sendUseItemWith(const Position& position, uint16_t itemId, uint8_t stackPos,
                                   const Position& toPosition, uint16_t toThingId, uint8_t toStackPos)
{
    const OutputMessagePtr message = thingMessage(0x83, position, itemId, stackPos);
    // The second thing has the same three fields as the first, written by hand because
    // thingMessage would start another message.
    addPosition(*message, toPosition);
    message->addU16(toThingId);
    message->addU8(toStackPos);
    send(message);
}

void ProtocolGame::sendUseOnCreature(const Position& position, uint16_t itemId, uint8_t stackPos, uint32_t creatureId)
{
    const OutputMessagePtr message = thingMessage(0x84, position, itemId, stackPos);
    message->addU32(creatureId);
    send(message);
}

void ProtocolGame::sendRotateItem(const Position& position, uint16_t itemId, uint8_t stackPos)
{
    send(thingMessage(0x85, position, itemId, stackPos));
}

void ProtocolGame::sendWrapItem(const Position& position, uint16_t itemId, uint8_t stackPos)
{
    send(thingMessage(0x8B, position, itemId, stackPos));
}

void ProtocolGame::sendLook(const Position& position, uint16_t thingId, uint8_t stackPos)
{
    send(thingMessage(0x8C, position, thingId, stackPos));
}

void ProtocolGame::sendLookCreature(uint32_t creatureId)
{
    const OutputMessagePtr message = messageOf(0x8D);
    message->addU32(creatureId);
    send(message);
}

void ProtocolGame::sendCloseContainer(uint8_t containerId) { send(containerMessage(0x87, containerId)); }
void ProtocolGame::sendOpenParentContainer(uint8_t containerId) { send(containerMessage(0x88, containerId)); }
void ProtocolGame::sendRefreshContainer(uint8_t containerId) { send(containerMessage(0xCA, containerId)); }

void ProtocolGame::sendBrowseField(const Position& position)
{
    // Without the feature the request is dropped silently, before a message is created.
    if (!g_game.getFeature(Zrc::GameFeatureBrowseField))
        return;
    const OutputMessagePtr message = messageOf(0xCB);
    addPosition(*message, position);
    send(message);
}

void ProtocolGame::sendSeekInContainer(uint8_t containerId, uint16_t index)
{
    if (!g_game.getFeature(Zrc::GameFeatureContainerPages))
        return;
    const OutputMessagePtr message = containerMessage(0xCC, containerId);
    message->addU16(index);
    // With filters the message has one more byte, written here as a constant 0.
    if (g_game.getFeature(Zrc::GameFeatureContainerFilters))
        message->addU8(0);
    send(message);
}

void ProtocolGame::sendCancelAttackAndFollow()
{
    send(messageOf(0xBE));
}

void ProtocolGame::sendEquipItem(uint16_t itemId, uint16_t countOrSubType)
{
    const OutputMessagePtr message = messageOf(0x77);
    message->addU16(itemId);
    addCount(*message, countOrSubType);
    send(message);
}

// Uses the same opcode as sendEquipItem, but the item id is followed by a one-byte tier where the
// other method writes the count.
void ProtocolGame::sendEquipItemWithTier(uint16_t itemId, uint8_t tier)
{
    const OutputMessagePtr message = messageOf(0x77);
    message->addU16(itemId);
    message->addU8(tier);
    send(message);
}

void ProtocolGame::sendMountStatus(bool mount)
{
    // Unlike the other feature checks here, this one logs an error before it drops the request.
    if (!g_game.getFeature(Zrc::GameFeatureMounts)) {
        g_logger.error("ProtocolGame::sendMountStatus does not support the current protocol.");
        return;
    }
    const OutputMessagePtr message = messageOf(0xD4);
    message->addU8(mount ? 1 : 0);
    send(message);
}

void ProtocolGame::sendChangeMapAwareRange(uint8_t xRange, uint8_t yRange)
{
    if (!g_game.getFeature(Zrc::GameFeatureMapAwareRange))
        return;
    const OutputMessagePtr message = messageOf(0x33);
    message->addU8(xRange);
    message->addU8(yRange);
    send(message);
}

// Every message built here starts in this method. The opcode has to be added before anything else
// because fields are appended in call order, and each call allocates a new message, so two
// requests never share a buffer.
OutputMessagePtr ProtocolGame::startMessage(uint8_t opcode)
{
    auto message = std::make_shared<OutputMessage>();
    message->addU8(opcode);
    return message;
}

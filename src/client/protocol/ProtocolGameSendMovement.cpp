#include "client/game/Game.h"
#include "client/protocol/ProtocolGame.h"
#include "framework/net/OutputMessage.h"

namespace {

constexpr uint8_t FeatureAttackSequence = 32;
constexpr uint8_t OpcodeTyping = 0x38;
constexpr uint8_t OpcodeAutoWalk = 0x64;
constexpr uint8_t OpcodeStop = 0x69;
constexpr uint8_t OpcodeAttack = 0xA1;
constexpr uint8_t OpcodeFollow = 0xA2;

// The wire code of each direction in a path, by Zrc::Direction; anything else is 0.
constexpr uint8_t PathStepCodes[] = {3, 1, 7, 5, 2, 8, 6, 4};

OutputMessagePtr messageOf(uint8_t opcode)
{
    auto message = std::make_shared<OutputMessage>();
    message->addU8(opcode);
    return message;
}

// An attack or follow: the creature (0 for none), then the sequence with feature 32.
OutputMessagePtr targetMessage(uint8_t opcode, uint32_t creatureId, uint32_t sequence)
{
    OutputMessagePtr message = messageOf(opcode);
    message->addU32(creatureId);
    if (g_game.getFeature(FeatureAttackSequence))
        message->addU32(sequence);
    return message;
}

}

void ProtocolGame::sendAutoWalk(const std::vector<Zrc::Direction>& path)
{
    const OutputMessagePtr message = messageOf(OpcodeAutoWalk);
    message->addU8(static_cast<uint8_t>(path.size()));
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

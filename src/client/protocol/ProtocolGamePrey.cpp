// Prey slots: a slot's state with its monsters or race ids, its time left,
// the free reroll time and the reroll prices.
#include "client/protocol/ProtocolGame.h"

#include "client/core/ThingValueCasts.h"
#include "client/game/Game.h"
#include "client/game/GameEvents.h"
#include "client/protocol/ReadPast.h"
#include "framework/net/InputMessage.h"

namespace {

// Below this version the time left has 16 bits and no byte after it; from it on, 32 bits and one
// byte.
constexpr uint16_t WideTimeVersion = 1150;
// A protocol version, not a client version.
constexpr uint16_t RerollValuesProtocol = 1230;

// These numbers are compared with the state byte of the message, so they must keep their values.
enum PreyState : uint8_t {
    PreyLocked = 0,
    PreyInactive = 1,
    PreyActive = 2,
    PreySelection = 3,
    PreySelectionChangeMonster = 4,
    PreyListSelection = 5,
    PreyWildcardSelection = 6
};

// The time left and the byte after it that close most slot states.
struct PreyTail
{
    uint32_t time = 0;
    uint8_t byte = 0;
};

// Takes five bytes from version 1150 on and two before. In the shorter form the byte keeps its
// default 0, so events have the same arguments on either version.
PreyTail readTail(InputMessage& message)
{
    PreyTail tail;
    if (g_game.getClientVersion() >= WideTimeVersion) {
        tail.time = message.getU32();
        tail.byte = message.getU8();
    } else {
        tail.time = message.getU16();
    }
    return tail;
}

// The vector grows as ids are read instead of reserving by the count, so a large count in a short
// message claims no memory ahead of the reads.
std::vector<uint16_t> readRaceIds(InputMessage& message)
{
    const uint16_t count = message.getU16();
    std::vector<uint16_t> ids;
    for (uint16_t i = 0; i < count; ++i)
        ids.push_back(message.getU16());
    return ids;
}

}

ProtocolGame::PreyMonster ProtocolGame::getPreyMonster(const InputMessagePtr& message)
{
    PreyMonster monster;
    // The name comes before the outfit in the message, hence the two separate statements.
    monster.name = message->getString();
    monster.outfit = getOutfit(message, false);
    return monster;
}

// Splits the monsters into two parallel lists, as the events take them: the same index in names
// and outfits means the same monster. A count of 0 gives two empty lists.
ProtocolGame::PreyMonsters ProtocolGame::getPreyMonsters(const InputMessagePtr& message)
{
    const uint8_t count = message->getU8();
    PreyMonsters monsters;
    for (uint8_t i = 0; i < count; ++i) {
        PreyMonster monster = getPreyMonster(message);
        monsters.names.push_back(std::move(monster.name));
        monsters.outfits.push_back(monster.outfit);
    }
    return monsters;
}

// Two layouts share one message, and the feature picks the reader: four bytes that are dropped, or
// three that raise an event. The wrong choice would leave the position one byte off.
void ProtocolGame::parsePreyFreeRerollsGate(const InputMessagePtr& message)
{
    if (g_game.getFeature(Zrc::GameFeaturePreyRerollsIgnored))
        parsePreyFreeRerollsIgnored(message);
    else
        parsePreyFreeRerolls(message);
}

void ProtocolGame::parsePreyFreeRerolls(const InputMessagePtr& message)
{
    const uint8_t slot = message->getU8();
    const uint16_t time = message->getU16();
    raiseGameEvent("onPreyFreeRerolls", slot, time);
}

void ProtocolGame::parsePreyFreeRerollsIgnored(const InputMessagePtr& message)
{
    // Read only to move past the value; no event is raised.
    message->getU32();
}

void ProtocolGame::parsePreyTimeLeft(const InputMessagePtr& message)
{
    // Slot first, then time: separate statements keep the reads in message order.
    const uint8_t slot = message->getU8();
    const uint16_t time = message->getU16();
    raiseGameEvent("onPreyTimeLeft", slot, time);
}

// After slot and state, each case reads its own body and then the shared tail, and raises its
// event once all of it is read. A message that fails midway therefore raises nothing.
void ProtocolGame::parsePreyData(const InputMessagePtr& message)
{
    InputMessage& in = *message;
    const uint8_t slot = in.getU8();
    const uint8_t state = in.getU8();
    switch (state) {
    case PreyLocked: {
        // Only the locked state has this byte ahead of the tail; the inactive one goes straight to
        // it.
        const uint8_t value = in.getU8();
        const PreyTail tail = readTail(in);
        raiseGameEvent("onPreyLocked", slot, value, tail.time, tail.byte);
        break;
    }
    case PreyInactive: {
        const PreyTail tail = readTail(in);
        raiseGameEvent("onPreyInactive", slot, tail.time, tail.byte);
        break;
    }
    case PreyActive: {
        // The body is the monster, then values of 8, 16, 8 and 16 bits, then the tail. Each has
        // its own statement because the reads must not depend on argument order.
        const PreyMonster monster = getPreyMonster(message);
        const uint8_t first = in.getU8();
        const uint16_t second = in.getU16();
        const uint8_t third = in.getU8();
        const uint16_t fourth = in.getU16();
        const PreyTail tail = readTail(in);
        // The tail byte comes last; 0 stands where other states have it.
        raiseGameEvent("onPreyActive", slot, monster.name, monster.outfit, first, second, third, fourth, tail.time, 0,
                       tail.byte);
        break;
    }
    case PreySelection: {
        const PreyMonsters monsters = getPreyMonsters(message);
        const PreyTail tail = readTail(in);
        raiseGameEvent("onPreySelection", slot, monsters.names, monsters.outfits, tail.time, tail.byte);
        break;
    }
    case PreySelectionChangeMonster: {
        // The three values precede the monsters in the message but follow them in the event, so
        // the read order here and the argument order below differ on purpose.
        const uint8_t first = in.getU8();
        const uint16_t second = in.getU16();
        const uint8_t third = in.getU8();
        const PreyMonsters monsters = getPreyMonsters(message);
        const PreyTail tail = readTail(in);
        raiseGameEvent("onPreySelectionChangeMonster", slot, monsters.names, monsters.outfits, first, second, third,
                       tail.time, tail.byte);
        break;
    }
    case PreyListSelection: {
        const std::vector<uint16_t> races = readRaceIds(in);
        const PreyTail tail = readTail(in);
        raiseGameEvent("onPreyListSelection", slot, races, tail.time, tail.byte);
        break;
    }
    case PreyWildcardSelection: {
        // Four bytes lie between the state and the list; without passing them, the first two would
        // be taken as the count of race ids.
        readPast(in, 4);
        const std::vector<uint16_t> races = readRaceIds(in);
        const PreyTail tail = readTail(in);
        raiseGameEvent("onPreyWildcardSelection", slot, races, tail.time, tail.byte);
        break;
    }
    default: break;
    }
}

void ProtocolGame::parsePreyRerollPrice(const InputMessagePtr& message)
{
    const uint32_t price = message->getU32();
    // Both values stay 0 below protocol 1230, so the event has three arguments whatever the
    // version.
    uint8_t first = 0;
    uint8_t second = 0;
    if (g_game.getProtocolVersion() >= RerollValuesProtocol) {
        first = message->getU8();
        second = message->getU8();
        // Without this feature ten more bytes follow the two values. The step is nested here
        // because older protocols end the message at the price.
        if (!g_game.getFeature(Zrc::GameFeatureSoulseals))
            readPast(*message, 10);
    }
    raiseGameEvent("onPreyRerollPrice", price, first, second);
}

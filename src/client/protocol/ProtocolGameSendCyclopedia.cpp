/*
 * Builds the requests the client sends for highscores, inspections, character pages, houses, the
 * bestiary, bosses, rewards, quest tracking, the wheel and weapon proficiency. A method starts a
 * message with its opcode through messageOf, adds the fields in the order the server reads them,
 * and hands it to send. Nothing is stored and no answer is awaited here. The fields carry no tags,
 * so their order and widths are the contract. Where a list is sent, its count is first cut to what
 * the count field can hold, and the same number ends the loop.
 */
#include "client/game/Game.h"
#include "client/map/Position.h"
#include "client/protocol/ProtocolGame.h"
#include "framework/core/Logger.h"
#include "framework/net/OutputMessage.h"

#include <algorithm>
#include <limits>

namespace {

constexpr uint16_t QuestTrackerFlagsFromVersion = 1410;
constexpr size_t WheelSlotCount = 36;
// Passed as a gem id, it says that the place is empty.
constexpr uint16_t NoGem = 0xFFFF;
// The apply request shares opcode 0xB3 with sendWeaponProficiencyAction; this first byte tells the
// two layouts apart.
constexpr uint8_t ProficiencyApply = 3;
constexpr size_t MaxByteCount = std::numeric_limits<uint8_t>::max();

OutputMessagePtr messageOf(uint8_t opcode)
{
    return ProtocolGame::startMessage(opcode);
}

}

void ProtocolGame::sendRequestHighscore(uint8_t first, uint8_t second, uint32_t vocationId,
                                        const std::string& worldName, uint8_t third, uint8_t fourth, uint16_t page,
                                        uint8_t fifth)
{
    const OutputMessagePtr message = messageOf(0xB1);
    message->addU8(first);
    message->addU8(second);
    message->addU32(vocationId);
    message->addString(worldName);
    message->addU8(third);
    message->addU8(fourth);
    message->addU16(page);
    message->addU8(fifth);
    send(message);
}

void ProtocolGame::sendInspectionNormalObject(const Position& position)
{
    const OutputMessagePtr message = messageOf(0xCD);
    // The zero marks an inspection by map position. sendInspectionObject uses the same opcode with
    // 1, 3 or 4 here, so the forms cannot be confused.
    message->addU8(0);
    addPosition(*message, position);
    send(message);
}

void ProtocolGame::sendInspectionObject(Zrc::InspectObjectTypes type, uint16_t id, uint8_t value)
{
    // Other types are dropped without a message. Type 0 in particular has a position behind it,
    // not an id and a value.
    if (type != 1 && type != 3 && type != 4)
        return;
    const OutputMessagePtr message = messageOf(0xCD);
    message->addU8(type);
    message->addU16(id);
    message->addU8(value);
    send(message);
}

void ProtocolGame::sendInspectCharacter(uint32_t playerId, uint8_t value)
{
    const OutputMessagePtr message = messageOf(0xCE);
    // The wire order is the reverse of the parameters: the value goes first, then the player.
    message->addU8(value);
    message->addU32(playerId);
    send(message);
}

void ProtocolGame::sendRequestCharacterInfo(uint32_t playerId, Zrc::CyclopediaCharacterInfoType_t infoType,
                                            uint16_t first, uint16_t second)
{
    const OutputMessagePtr message = messageOf(0xE5);
    message->addU32(playerId);
    message->addU8(infoType);
    // These two types have both numbers behind them, so the fields after the opcode take nine
    // bytes instead of five. For other types first and second are ignored.
    if (infoType == 3 || infoType == 4) {
        message->addU16(first);
        message->addU16(second);
    }
    send(message);
}

void ProtocolGame::sendCyclopediaHouseAuction(Zrc::CyclopediaHouseAuctionType_t action, uint32_t first,
                                              uint32_t second, uint64_t value, const std::string& text)
{
    const OutputMessagePtr message = messageOf(0xAD);
    message->addU8(action);
    // The action decides which parameters are sent; the others are ignored. Action 3 sends all
    // four, with the text ahead of the value. An action not listed goes out as the action byte
    // alone.
    switch (action) {
    case 0: message->addString(text); break;
    case 1:
        message->addU32(first);
        message->addU64(value);
        break;
    case 2:
        message->addU32(first);
        message->addU32(second);
        break;
    case 3:
        message->addU32(first);
        message->addU32(second);
        message->addString(text);
        message->addU64(value);
        break;
    case 4:
    case 5:
    case 6:
    case 7: message->addU32(first); break;
    default: break;
    }
    send(message);
}

void ProtocolGame::sendRequestBestiary()
{
    send(messageOf(0xE1));
}

void ProtocolGame::sendRequestBestiaryOverview(const std::string& className, bool byList,
                                               const std::vector<uint16_t>& raceIds)
{
    const OutputMessagePtr message = messageOf(0xE2);
    // The flag tells the server which form follows: a counted list of races or a class name. The
    // parameter of the other form is ignored.
    message->addU8(byList ? 1 : 0);
    if (byList) {
        // The count has two bytes, so of 70000 races the first 65535 are sent. Casting the full
        // size instead would announce 4464 and leave the rest as stray bytes.
        const size_t count = std::min<size_t>(raceIds.size(), std::numeric_limits<uint16_t>::max());
        message->addU16(static_cast<uint16_t>(count));
        for (size_t i = 0; i < count; ++i)
            message->addU16(raceIds[i]);
    } else {
        message->addString(className);
    }
    send(message);
}

void ProtocolGame::sendRequestBestiarySearch(uint16_t raceId)
{
    const OutputMessagePtr message = messageOf(0xE3);
    message->addU16(raceId);
    send(message);
}

void ProtocolGame::sendStatusTrackerBestiary(uint16_t raceId, bool flag)
{
    const OutputMessagePtr message = messageOf(0x2A);
    message->addU16(raceId);
    message->addU8(flag ? 1 : 0);
    send(message);
}

void ProtocolGame::sendBuyCharmRune(uint8_t charmId, uint8_t value, uint16_t raceId)
{
    const OutputMessagePtr message = messageOf(0xE4);
    message->addU8(charmId);
    message->addU8(value);
    message->addU16(raceId);
    send(message);
}

void ProtocolGame::sendRequestBosstiaryInfo()
{
    send(messageOf(0xAE));
}

void ProtocolGame::sendRequestBossSlotInfo()
{
    send(messageOf(0xAF));
}

void ProtocolGame::sendRequestBossSlotAction(uint8_t value, uint32_t bossId)
{
    const OutputMessagePtr message = messageOf(0xB0);
    message->addU8(value);
    message->addU32(bossId);
    send(message);
}

void ProtocolGame::sendOpenRewardWall()
{
    send(messageOf(0xD8));
}

void ProtocolGame::sendOpenRewardHistory()
{
    send(messageOf(0xD9));
}

void ProtocolGame::sendGetRewardDaily(uint8_t flag, const std::map<uint16_t, uint8_t>& items)
{
    // The count is one byte: the entries written stop where it does.
    const size_t count = std::min(items.size(), MaxByteCount);
    const OutputMessagePtr message = messageOf(0xDA);
    message->addU8(flag);
    message->addU8(static_cast<uint8_t>(count));
    size_t written = 0;
    // The iterator needs no test of its own, because count is never above the size of the map. A
    // map runs in ascending order of keys, so with 300 items the 255 lowest ids are the ones
    // written.
    for (auto it = items.begin(); written < count; ++it, ++written) {
        message->addU16(it->first);
        message->addU8(it->second);
    }
    send(message);
}

void ProtocolGame::sendRequestTrackerQuestLog(const std::vector<uint16_t>& questIds, bool first, bool second,
                                              uint8_t value)
{
    // Quest ids beyond the first 255 are left out, which keeps the count byte equal to the number
    // of ids behind it.
    const size_t count = std::min(questIds.size(), MaxByteCount);
    const OutputMessagePtr message = messageOf(0xD0);
    message->addU8(static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i)
        message->addU16(questIds[i]);
    // Older clients end the message after the ids, and the last three parameters have no effect.
    if (g_game.getClientVersion() >= QuestTrackerFlagsFromVersion) {
        message->addU8(first ? 1 : 0);
        message->addU8(second ? 1 : 0);
        message->addU8(value);
    }
    send(message);
}

void ProtocolGame::sendOpenWheel(uint32_t playerId)
{
    const OutputMessagePtr message = messageOf(0x61);
    message->addU32(playerId);
    send(message);
}

void ProtocolGame::sendApplyWheelPoints(const std::vector<uint16_t>& points, uint16_t greenGem, uint16_t redGem,
                                        uint16_t aquaGem, uint16_t purpleGem)
{
    const OutputMessagePtr message = messageOf(0x62);
    // The message has no slot count, so exactly 36 values must be written. A shorter vector is
    // filled up with zeros, and entries past the 36th are ignored.
    for (size_t slot = 0; slot < WheelSlotCount; ++slot)
        message->addU16(slot < points.size() ? points[slot] : 0);
    // The order of the four gems is their only identification. Each has a byte for presence,
    // followed by the id if there is one: with just the green gem 5 set, the fields are 1, 5, 0,
    // 0, 0, six bytes in all.
    for (const uint16_t gem : {greenGem, redGem, aquaGem, purpleGem}) {
        if (gem == NoGem) {
            message->addU8(0);
        } else {
            message->addU8(1);
            message->addU16(gem);
        }
    }
    message->addU8(0);
    send(message);
}

void ProtocolGame::sendWheelGemAction(uint8_t actionType, uint16_t param, uint8_t pos)
{
    const OutputMessagePtr message = messageOf(0xE7);
    message->addU8(actionType);
    // The width of the parameter depends on the action: two bytes for 0, 2 and 3, one byte for the
    // rest. In the one-byte form the upper half is cut off, so 300 would go out as 44.
    if (actionType == 0 || actionType == 2 || actionType == 3)
        message->addU16(param);
    else
        message->addU8(static_cast<uint8_t>(param));
    // The position belongs to action 4 alone; for the others it shows up in the log line but not
    // in the message.
    if (actionType == 4)
        message->addU8(pos);
    send(message);
    g_logger.debug("[Client Gem Action] sendWheelGemAction enviado com sucesso -> actionType={} param={} pos={}",
                   actionType, param, pos);
}

void ProtocolGame::sendWeaponProficiencyAction(uint8_t action, uint16_t itemId)
{
    const OutputMessagePtr message = messageOf(0xB3);
    message->addU8(action);
    // Actions 0 and 2 concern one item and name it. For other actions the message ends after the
    // action byte.
    if (action == 0 || action == 2)
        message->addU16(itemId);
    send(message);
}

void ProtocolGame::sendWeaponProficiencyApply(uint16_t itemId, const std::vector<uint8_t>& first,
                                              const std::vector<uint8_t>& second)
{
    // The pair count is one byte: the pairs written stop where it does.
    const size_t count = std::min({first.size(), second.size(), MaxByteCount});
    const OutputMessagePtr message = messageOf(0xB3);
    message->addU8(ProficiencyApply);
    message->addU16(itemId);
    message->addU8(static_cast<uint8_t>(count));
    // The two vectors are woven together pair by pair. With {1, 2} and {7, 8, 9} the count is 2
    // and the bytes are 1, 7, 2, 8; the unpaired 9 is left out.
    for (size_t i = 0; i < count; ++i) {
        message->addU8(first[i]);
        message->addU8(second[i]);
    }
    send(message);
}

/*
 * Pins the bytes that the client's ProtocolGame puts on the wire, by calling its send methods and
 * comparing what is queued with bytes written out in hex. Most cases are rows for check(): a
 * label, two versions, the feature numbers to switch on, the call and the expected bytes. The
 * other tests connect a RecordingProtocol, send through it and take the queued messages from it.
 * Rows often come in twos that differ in one version or feature, which holds a gate from both
 * sides.
 */
#include "client/game/Game.h"
#include "client/core/GameConfig.h"
#include "client/map/Position.h"
#include "client/protocol/ProtocolGame.h"
#include "client/core/Outfit.h"
#include "GoldenMessages.h"

#include <functional>
#include <initializer_list>

#include <gtest/gtest.h>

namespace {

using namespace goldenwire;

using ClientMessages = GoldenMessages;

const Position At{100, 200, 7};
// Differs from At in the first number alone, so a message that swaps its two positions shows up as
// 65 against 64.
const Position Beside{101, 200, 7};
// The first two numbers of a position take two bytes each, low byte first, and the third takes
// one: 100, 200, 7 becomes 64 00, C8 00, 07.
const std::string AtBytes = h("64 00 C8 00 07");
const std::string BesideBytes = h("65 00 C8 00 07");
constexpr uint16_t Sword = 3031; // D7 0B

TEST_F(ClientMessages, MovementAndObjects)
{
    // Auto walk sends a count and then a byte for each step; a direction it has no number for goes
    // out as 00 and still counts. Feature 104 widens the item count to two bytes: 300 is 0x012C
    // and goes out as 2C 01, but without the feature only 2C remains, which reads as 44. Feature
    // 32 adds the second argument of an attack or follow as four bytes.
    check({
        {"auto walk", 1100, 1100, {}, [](ProtocolGame& p) { p.sendAutoWalk({Zrc::North, Zrc::East, Zrc::SouthWest}); },
         h("64 03 03 01 06")},
        {"auto walk of direction 8", 1100, 1100, {},
         [](ProtocolGame& p) { p.sendAutoWalk({Zrc::InvalidDirection}); }, h("64 01 00")},
        {"steps and turns", 1100, 1100, {},
         [](ProtocolGame& p) {
             p.sendWalkNorthWest();
         },
         h("6D")},
        {"move 300 with feature 104", 1100, 1100, {104},
         [](ProtocolGame& p) { p.sendMove(At, Sword, 2, Beside, 300); },
         h("78") + AtBytes + h("D7 0B 02") + BesideBytes + h("2C 01")},
        {"move 300 without", 1100, 1100, {}, [](ProtocolGame& p) { p.sendMove(At, Sword, 2, Beside, 300); },
         h("78") + AtBytes + h("D7 0B 02") + BesideBytes + h("2C")},
        {"use", 1100, 1100, {}, [](ProtocolGame& p) { p.sendUseItem(At, Sword, 1, 3); },
         h("82") + AtBytes + h("D7 0B 01 03")},
        {"use with", 1100, 1100, {}, [](ProtocolGame& p) { p.sendUseItemWith(At, Sword, 1, Beside, 100, 0); },
         h("83") + AtBytes + h("D7 0B 01") + BesideBytes + h("64 00 00")},
        {"use on creature", 1100, 1100, {},
         [](ProtocolGame& p) { p.sendUseOnCreature(At, Sword, 1, 0x10000001); },
         h("84") + AtBytes + h("D7 0B 01 01 00 00 10")},
        {"rotate", 1100, 1100, {}, [](ProtocolGame& p) { p.sendRotateItem(At, Sword, 1); },
         h("85") + AtBytes + h("D7 0B 01")},
        {"wrap", 1100, 1100, {}, [](ProtocolGame& p) { p.sendWrapItem(At, Sword, 1); },
         h("8B") + AtBytes + h("D7 0B 01")},
        {"look", 1100, 1100, {}, [](ProtocolGame& p) { p.sendLook(At, 99, 1); }, h("8C") + AtBytes + h("63 00 01")},
        {"look by creature", 1100, 1100, {}, [](ProtocolGame& p) { p.sendLookCreature(7); }, h("8D 07 00 00 00")},
        {"teleport", 1100, 1100, {}, [](ProtocolGame& p) { p.sendGmTeleport(At); }, h("73") + AtBytes},
        {"close", 1100, 1100, {}, [](ProtocolGame& p) { p.sendCloseContainer(3); }, h("87 03")},
        {"parent", 1100, 1100, {}, [](ProtocolGame& p) { p.sendOpenParentContainer(3); }, h("88 03")},
        {"refresh", 1100, 1100, {}, [](ProtocolGame& p) { p.sendRefreshContainer(3); }, h("CA 03")},
        {"browse without 58", 1100, 1100, {}, [](ProtocolGame& p) { p.sendBrowseField(At); }, ""},
        {"browse with 58", 1100, 1100, {58}, [](ProtocolGame& p) { p.sendBrowseField(At); }, h("CB") + AtBytes},
        {"seek without 40", 1100, 1100, {}, [](ProtocolGame& p) { p.sendSeekInContainer(2, 10); }, ""},
        {"seek with 40", 1100, 1100, {40}, [](ProtocolGame& p) { p.sendSeekInContainer(2, 10); }, h("CC 02 0A 00")},
        {"seek with 40 and 113", 1100, 1100, {40, 113}, [](ProtocolGame& p) { p.sendSeekInContainer(2, 10); },
         h("CC 02 0A 00 00")},
        {"attack with 32", 1100, 1100, {32}, [](ProtocolGame& p) { p.sendAttack(7, 5); },
         h("A1 07 00 00 00 05 00 00 00")},
        {"attack without 32", 1100, 1100, {}, [](ProtocolGame& p) { p.sendAttack(7, 5); }, h("A1 07 00 00 00")},
        {"follow with 32", 1100, 1100, {32}, [](ProtocolGame& p) { p.sendFollow(0, 6); },
         h("A2 00 00 00 00 06 00 00 00")},
        {"follow without 32", 1100, 1100, {}, [](ProtocolGame& p) { p.sendFollow(9, 6); }, h("A2 09 00 00 00")},
        {"cancel both", 1100, 1100, {}, [](ProtocolGame& p) { p.sendCancelAttackAndFollow(); }, h("BE")},
        {"equip by count", 1100, 1100, {}, [](ProtocolGame& p) { p.sendEquipItem(Sword, 5); }, h("77 D7 0B 05")},
        {"equip by count with 104", 1100, 1100, {104}, [](ProtocolGame& p) { p.sendEquipItem(Sword, 300); },
         h("77 D7 0B 2C 01")},
        {"equip by tier", 1100, 1100, {104}, [](ProtocolGame& p) { p.sendEquipItemWithTier(Sword, 3); },
         h("77 D7 0B 03")},
        {"mount without 12", 1100, 1100, {}, [](ProtocolGame& p) { p.sendMountStatus(true); }, ""},
        {"mount with 12", 1100, 1100, {12}, [](ProtocolGame& p) { p.sendMountStatus(true); }, h("D4 01")},
        {"aware range without 30", 1100, 1100, {}, [](ProtocolGame& p) { p.sendChangeMapAwareRange(11, 9); }, ""},
        {"aware range with 30", 1100, 1100, {30}, [](ProtocolGame& p) { p.sendChangeMapAwareRange(11, 9); },
         h("33 0B 09")},
    });
    // Counted over the whole table. Of the two mount rows only the one without feature 12 may log
    // this, so another such row would raise the number.
    EXPECT_EQ(log.count(Fw::LogError, "ProtocolGame::sendMountStatus does not support the current protocol."), 1);
}

TEST_F(ClientMessages, EveryStepTurnAndStopIsItsOpcode)
{
    // Only senders without arguments fit this pointer type. 0x6E is not in the table: the steps
    // end at 0x6D and the turns begin at 0x6F.
    const std::vector<std::pair<void (ProtocolGame::*)(), uint8_t>> opcodes = {
        {&ProtocolGame::sendWalkNorth, 0x65},     {&ProtocolGame::sendWalkEast, 0x66},
        {&ProtocolGame::sendWalkSouth, 0x67},     {&ProtocolGame::sendWalkWest, 0x68},
        {&ProtocolGame::sendStop, 0x69},          {&ProtocolGame::sendWalkNorthEast, 0x6A},
        {&ProtocolGame::sendWalkSouthEast, 0x6B}, {&ProtocolGame::sendWalkSouthWest, 0x6C},
        {&ProtocolGame::sendWalkNorthWest, 0x6D}, {&ProtocolGame::sendTurnNorth, 0x6F},
        {&ProtocolGame::sendTurnEast, 0x70},      {&ProtocolGame::sendTurnSouth, 0x71},
        {&ProtocolGame::sendTurnWest, 0x72}};
    RecordingProtocol recording;
    recording.connect();
    std::vector<std::string> expected;
    // Nothing is taken between the sends, so the comparison below also holds their order and shows
    // that each call queues a message of its own.
    for (const auto& [send, opcode] : opcodes) {
        (recording.protocol.get()->*send)();
        expected.emplace_back(1, static_cast<char>(opcode));
    }
    EXPECT_EQ(recording.takeBytes(), expected);
}

// Client modes 1, 5, 7, 15, 48 and 57 under the mode tables of 860 and 1100:
// a receiver for 5, 15 and 48, the channel for 7, nothing for the rest.
TEST_F(ClientMessages, TalkByModeAndVersion)
{
    // Receiver, channel and text are fixed, so the mode alone decides which of them is written. It
    // is captured by value because the returned lambda outlives this call.
    const auto talk = [](Zrc::MessageMode mode) {
        return [mode](ProtocolGame& p) { p.sendTalk(mode, 2, "Bob", "hi"); };
    };
    const std::string receiver = s("Bob");
    const std::string channel = h("02 00");
    const std::string text = s("hi");
    // The byte after 96 is the server's number for the mode and depends on the version: mode 15 is
    // 0E at 860 and 10 at 1100. A mode without a server number goes out as FF. Whether a receiver
    // or a channel follows depends on the client's mode and not on that byte, which is why mode 48
    // at 1100 has FF and still names Bob.
    check({
        {"say at 860", 860, 860, {}, talk(1), h("96 01") + text},
        {"private at 860", 860, 860, {}, talk(5), h("96 06") + receiver + text},
        {"channel at 860", 860, 860, {}, talk(7), h("96 07") + channel + text},
        {"mode 15 at 860", 860, 860, {}, talk(15), h("96 0E") + receiver + text},
        {"mode 48 at 860", 860, 860, {}, talk(48), h("96 0A") + receiver + text},
        {"mode 57 at 860", 860, 860, {}, talk(57), h("96 FF") + text},
        {"say at 1100", 1100, 1100, {}, talk(1), h("96 01") + text},
        {"private at 1100", 1100, 1100, {}, talk(5), h("96 05") + receiver + text},
        {"channel at 1100", 1100, 1100, {}, talk(7), h("96 07") + channel + text},
        {"mode 15 at 1100", 1100, 1100, {}, talk(15), h("96 10") + receiver + text},
        {"mode 48 at 1100 has no server number", 1100, 1100, {}, talk(48), h("96 FF") + receiver + text},
        {"mode 57 at 1100", 1100, 1100, {}, talk(57), h("96 FF") + text},
        {"255 bytes", 1100, 1100, {}, [](ProtocolGame& p) { p.sendTalk(1, 0, "", std::string(255, 'a')); },
         h("96 01") + s(std::string(255, 'a'))},
        {"256 bytes", 1100, 1100, {}, [](ProtocolGame& p) { p.sendTalk(1, 0, "", std::string(256, 'a')); }, ""},
        {"an empty text", 1100, 1100, {}, [](ProtocolGame& p) { p.sendTalk(1, 0, "", ""); }, ""},
    });
    // One report for the whole table: 256 bytes is logged as too large, while 255 bytes and the
    // empty text are not.
    EXPECT_EQ(log.count(Fw::LogError, "message too large"), 1);
}

TEST_F(ClientMessages, CommunicationAndSocial)
{
    // The colours all differ, so swapped fields change the bytes. The type needs two bytes: 0x0102
    // goes out as 02 01 with the features of the third row, and as 02 alone in the two rows
    // without them.
    Outfit outfit;
    outfit.setType(0x0102);
    outfit.setHead(1);
    outfit.setBody(2);
    outfit.setLegs(3);
    outfit.setFeet(4);
    outfit.setMount(0x0305);
    const auto changeOutfit = [outfit](ProtocolGame& p) { p.sendChangeOutfit(outfit); };
    // The same id and name are passed for each action, and the action picks what is written: 1
    // sends the name, 2 the id and the name, 3 the id alone.
    const auto vipGroups = [](uint8_t action) {
        return [action](ProtocolGame& p) { p.sendEditVipGroups(action, 4, "Hunt"); };
    };
    // The four bytes of the id differ, so 04 03 02 01 shows that the low byte goes first. The
    // groups are written, after their count, only with feature 96.
    const auto editVip = [](ProtocolGame& p) { p.sendEditVip(0x01020304, "pal", 9, true, {1, 2}); };
    // The order of a call's arguments is not always the order on the wire: sendEditList takes the
    // id before the 7, but 07 goes out first, and sendRequestItemInfo likewise writes its 2 ahead
    // of the item. The analyser's list has a two-byte count, then two bytes of item and eight of
    // price for each entry; action 0 drops the list even when one is passed.
    check({
        {"outfit at 1281 without features", 1281, 1281, {}, changeOutfit, h("D3 00 02 01 02 03 04 00")},
        {"outfit at 1334 without features", 1334, 1334, {}, changeOutfit, h("D3 00 02 01 02 03 04 01 00")},
        {"outfit at 1334 with features", 1334, 1334, {12, 42, 44, 118, 123}, changeOutfit,
         h("D3 00 02 01 01 02 03 04 00 05 03 00 00 00 00 01 00 00 00 00 00 00 00 00 00") + s("")},
        {"share experience at 909", 909, 909, {}, [](ProtocolGame& p) { p.sendPartyShareExperience(true); },
         h("A8 01 00")},
        {"share experience at 910", 910, 910, {}, [](ProtocolGame& p) { p.sendPartyShareExperience(true); },
         h("A8 01")},
        {"bug report at 1000", 1000, 1000, {}, [](ProtocolGame& p) { p.sendReportBug("x"); }, h("E6") + s("x")},
        {"bug report at 1001", 1001, 1001, {}, [](ProtocolGame& p) { p.sendReportBug("x"); }, h("E6 03") + s("x")},
        {"vip groups action 0", 1100, 1100, {}, vipGroups(0), ""},
        {"vip groups add", 1100, 1100, {}, vipGroups(1), h("DF 01") + s("Hunt")},
        {"vip groups edit", 1100, 1100, {}, vipGroups(2), h("DF 02 04") + s("Hunt")},
        {"vip groups remove", 1100, 1100, {}, vipGroups(3), h("DF 03 04")},
        {"vip groups action 4", 1100, 1100, {}, vipGroups(4), ""},
        {"edit vip without 96", 1100, 1100, {}, editVip, h("DE 04 03 02 01") + s("pal") + h("09 00 00 00 01")},
        {"edit vip with 96", 1100, 1100, {96}, editVip,
         h("DE 04 03 02 01") + s("pal") + h("09 00 00 00 01 02 01 02")},
        {"party analyser prices", 1100, 1100, {},
         [](ProtocolGame& p) { p.sendPartyAnalyzerAction(3, {{Sword, 0x0102030405060708}, {5, 1}}); },
         h("2B 03 02 00 D7 0B 08 07 06 05 04 03 02 01 05 00 01 00 00 00 00 00 00 00")},
        {"party analyser reset", 1100, 1100, {},
         [](ProtocolGame& p) { p.sendPartyAnalyzerAction(0, {{Sword, 1}}); }, h("2B 00")},
        {"edit list", 1100, 1100, {}, [](ProtocolGame& p) { p.sendEditList(0x01020304, 7, "ab"); },
         h("8A 07 04 03 02 01") + s("ab")},
        {"item information", 1100, 1100, {}, [](ProtocolGame& p) { p.sendRequestItemInfo(Sword, 2, 5); },
         h("F3 02 D7 0B 05")},
        {"buy with 39", 1100, 1100, {39}, [](ProtocolGame& p) { p.sendBuyItem(Sword, 1, 300, true, false); },
         h("7A D7 0B 01 2C 01 01 00")},
        {"sell without 39", 1100, 1100, {}, [](ProtocolGame& p) { p.sendSellItem(Sword, 1, 3, true); },
         h("7B D7 0B 01 03 01")},
        {"inspect npc trade with 104", 1100, 1100, {104},
         [](ProtocolGame& p) { p.sendInspectNpcTrade(Sword, 300); }, h("79 D7 0B 2C 01")},
        {"request trade", 1100, 1100, {}, [](ProtocolGame& p) { p.sendRequestTrade(At, Sword, 1, 7); },
         h("7D") + AtBytes + h("D7 0B 01 07 00 00 00")},
        {"rule violation report", 1100, 1100, {},
         [](ProtocolGame& p) { p.sendReportRuleViolation("Eve", 1, 2, "c", "st", 0x0304, true); },
         h("E7") + s("Eve") + h("01 02") + s("c") + s("st") + h("04 03 01")},
        {"modal dialog", 1100, 1100, {}, [](ProtocolGame& p) { p.sendAnswerModalDialog(9, 1, 2); },
         h("F9 09 00 00 00 01 02")},
    });
}

// An id list longer than the one count byte can say is cut to 255 ids, so
// that the count and the ids that follow agree.
TEST_F(ClientMessages, EditVipCutsItsGroupsToWhatTheCountSays)
{
    g_game.setClientVersion(1100);
    g_game.setProtocolVersion(1100);
    // Without feature 96 no groups are written, and the message would end at the head.
    g_game.enableFeature(96);
    RecordingProtocol recording;
    recording.connect();
    // 300 does not fit the count byte: it would wrap to 300 - 256 = 44, and a reader would take 44
    // ids and leave 256 behind.
    recording.protocol->sendEditVip(1, "", 0, false, std::vector<uint8_t>(300, 7));
    const std::vector<std::string> sent = recording.takeBytes();
    ASSERT_EQ(sent.size(), 1u);
    // Opcode, id, name, the number after it and the flag: 1 + 4 + 2 + 4 + 1 = 12, so the count is
    // at index 12 and the ids begin at 13.
    const size_t head = 1 + 4 + 2 + 4 + 1;
    ASSERT_EQ(sent[0].size(), head + 1 + 255);
    // A plain char may be signed, which would turn 255 into -1 in the comparison.
    EXPECT_EQ(static_cast<uint8_t>(sent[0][head]), 255);
}

// A send that throws while writing queues nothing.
TEST_F(ClientMessages, AThrowingSendLeavesNothingQueued)
{
    g_game.setClientVersion(1100);
    g_game.setProtocolVersion(1100);
    RecordingProtocol recording;
    recording.connect();
    // 70000 characters are more than a 16-bit length can state, which ends at 65535. The type of
    // the exception is left open.
    EXPECT_ANY_THROW(recording.protocol->sendDebugReport(std::string(70000, 'x'), "", "", ""));
    // A short send afterwards shows that the protocol still works. Its one byte must be the only
    // message, so leftovers of the failed send would show.
    recording.protocol->sendCancelRuleViolation();
    EXPECT_EQ(recording.takeBytes(), std::vector<std::string>{h("9D")});
}

}

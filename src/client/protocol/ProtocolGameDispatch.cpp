#include "client/game/Game.h"
#include "client/protocol/ProtocolGame.h"

#include <array>

namespace {

constexpr uint8_t OpcodeForgeResult = 0x8A;
constexpr uint16_t ForgeVersion = 1281;

// The parser of each server opcode. Rows whose two variants a gate chooses
// name a parser that tests the gate; an empty row has no parser yet and is
// reported as unhandled.
using Table = std::array<ProtocolGame::Parser, 256>;

}

struct ProtocolGameParsers
{
    static Table make()
    {
        Table table{};
        table[0x0A] = &ProtocolGame::parseLoginOrPendingGame;
        table[0x0B] = &ProtocolGame::parseGMActions;
        table[0x0F] = &ProtocolGame::parseEnterGame;
        table[0x11] = &ProtocolGame::parseUpdateNeeded;
        table[0x14] = &ProtocolGame::parseLoginError;
        table[0x15] = &ProtocolGame::parseLoginAdvice;
        table[0x16] = &ProtocolGame::parseLoginWait;
        table[0x17] = &ProtocolGame::parseLogin;
        table[0x18] = &ProtocolGame::parseSessionEnd;
        table[0x19] = &ProtocolGame::parseTwoBytes;
        table[0x1A] = &ProtocolGame::parseBugReport;
        table[0x1B] = &ProtocolGame::parseOfflineTrainingDialog;
        table[0x1C] = &ProtocolGame::parseNpcChatWindow;
        table[0x1D] = &ProtocolGame::parseServerPingOpcode;
        table[0x1E] = &ProtocolGame::parsePingAnswerOpcode;
        table[0x1F] = &ProtocolGame::parseChallenge;
        table[0x32] = &ProtocolGame::parseExtendedOpcode;
        table[0x43] = &ProtocolGame::parseFeatureList;
        table[OpcodeForgeResult] = &ProtocolGame::parseForgeResultGate;
        table[0x9C] = &ProtocolGame::parseBlessings;
        table[0x9D] = &ProtocolGame::parseU32;
        table[0xA8] = &ProtocolGame::parseU8;
        table[0xE1] = &ProtocolGame::parseU32U8;
        table[0xEE] = &ProtocolGame::parseResourceBalance;
        return table;
    }
};

ProtocolGame::Parser ProtocolGame::parserFor(uint8_t opcode)
{
    static const Table table = ProtocolGameParsers::make();
    if (opcode == OpcodeForgeResult && g_game.getClientVersion() >= ForgeVersion)
        return nullptr;
    return table[opcode];
}

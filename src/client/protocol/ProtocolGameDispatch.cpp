#include "client/game/Game.h"
#include "client/protocol/ProtocolGame.h"
#include "framework/core/Stats.h"

#include <array>
#include <chrono>

namespace {

constexpr uint8_t OpcodeForgeResult = 0x8A;
constexpr uint16_t ForgeVersion = 1281;
constexpr int StatsCategoryOpcodes = 6;
constexpr uint8_t FeaturePendingGame = 35;
constexpr int LastLoginPhaseOpcode = 50;

// Times each opcode of one message for the statistics under its own name.
// One clock read per opcode, the end of one being the start of the next;
// calls and time gather per opcode and reach the statistics once, when the
// message ends, except that an opcode slower than the slow-call limit is
// also reported alone, as a slow call.
class OpcodeTimer
{
public:
    using Clock = std::chrono::steady_clock;

    explicit OpcodeTimer(std::array<ProtocolGame::OpcodeTime, 256>& times) : m_times(times)
    {
        if (g_stats.isPaused())
            return;
        m_on = true;
        m_last = Clock::now();
    }
    ~OpcodeTimer()
    {
        if (!m_on)
            return;
        for (int opcode = 0; opcode < 256; ++opcode) {
            ProtocolGame::OpcodeTime& time = m_times[static_cast<size_t>(opcode)];
            if (time.calls == 0)
                continue;
            g_stats.addCalls(StatsCategoryOpcodes, ProtocolGame::opcodeName(static_cast<uint8_t>(opcode)), time.calls,
                             static_cast<uint64_t>(time.nanos / 1000));
            time = {};
        }
    }
    OpcodeTimer(const OpcodeTimer&) = delete;
    OpcodeTimer& operator=(const OpcodeTimer&) = delete;

    // The handling of the opcode ended.
    void lap(int opcode)
    {
        if (!m_on || opcode < 0)
            return;
        const Clock::time_point now = Clock::now();
        const int64_t nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_last).count();
        m_last = now;
        if (nanos > static_cast<int64_t>(Stats::SlowCallThreshold) * 1000) {
            auto call = std::make_unique<Stats::SlowCall>();
            call->time = static_cast<uint64_t>(nanos / 1000);
            call->name = ProtocolGame::opcodeName(static_cast<uint8_t>(opcode));
            g_stats.add(StatsCategoryOpcodes, std::move(call));
            return;
        }
        ProtocolGame::OpcodeTime& time = m_times[static_cast<size_t>(opcode)];
        ++time.calls;
        time.nanos += nanos;
    }

private:
    std::array<ProtocolGame::OpcodeTime, 256>& m_times;
    bool m_on = false;
    Clock::time_point m_last;
};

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

const Table s_parsers = ProtocolGameParsers::make();

ProtocolGame::Parser ProtocolGame::parserFor(uint8_t opcode)
{
    if (opcode == OpcodeForgeResult && g_game.getClientVersion() >= ForgeVersion) [[unlikely]]
        return nullptr;
    return s_parsers[opcode];
}

void ProtocolGame::parseMessage(const InputMessagePtr& message)
{
    int opcode = -1;
    int previousOpcode = -1;
    OpcodeTimer timer(m_opcodeTimes);
    try {
        while (!message->eof() && !isGivenUp()) {
            timer.lap(opcode);
            opcode = message->getU8();

            if (!m_gameInitialized && opcode > LastLoginPhaseOpcode && !g_game.getFeature(FeaturePendingGame)) {
                m_gameInitialized = true;
                g_game.processGameStart();
                if (isGivenUp())
                    break;
            }

            if (hasOpcodeHook()) {
                const size_t position = message->getReadPos();
                if (callOpcodeHook(opcode, message))
                    continue;
                if (isGivenUp())
                    break;
                message->setReadPos(position);
            }

            const Parser parser = parserFor(static_cast<uint8_t>(opcode));
            if (parser) [[likely]] {
                (this->*parser)(message);
            } else {
                logUnhandledOpcode(message, opcode, previousOpcode);
                message->skipBytes(static_cast<uint16_t>(std::max(message->getUnreadSize(), 0)));
            }
            previousOpcode = opcode;
        }
        timer.lap(opcode);
    } catch (const std::exception& e) {
        timer.lap(opcode);
        logParseFailure(message, opcode, previousOpcode, e.what());
    }
}

#include "client/game/Game.h"
#include "client/protocol/ProtocolGame.h"
#include "framework/core/Stats.h"

#include <array>
#include <chrono>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {

constexpr uint8_t OpcodeForgeResult = 0x8A;
constexpr uint16_t ForgeVersion = 1281;
constexpr int StatsCategoryOpcodes = 6;
constexpr uint8_t FeaturePendingGame = 35;
constexpr int LastLoginPhaseOpcode = 50;

// A counter read in a few nanoseconds: the processor's time-stamp counter,
// which current x86 processors run at a constant rate; elsewhere the steady
// clock itself.
uint64_t readTicks()
{
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

// Where the counter is measured against the steady clock from: the first
// timed message.
struct TickOrigin
{
    std::chrono::steady_clock::time_point time = std::chrono::steady_clock::now();
    uint64_t ticks = readTicks();
};

const TickOrigin& tickOrigin()
{
    static const TickOrigin origin;
    return origin;
}

// Nanoseconds per tick since the origin: the estimate sharpens as the
// process runs.
double nanosPerTick()
{
    const TickOrigin& origin = tickOrigin();
    const uint64_t now = readTicks();
    const uint64_t ticks = now > origin.ticks ? now - origin.ticks : 0;
    const auto nanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - origin.time).count();
    return ticks > 0 && nanos > 0 ? static_cast<double>(nanos) / static_cast<double>(ticks) : 1.0;
}

// Times each opcode of one message for the statistics under its own name.
// One counter read per opcode, the end of one being the start of the next:
// the steady clock would cost several times the handling of a small opcode.
// Calls and ticks gather per opcode and reach the statistics once, in
// microseconds, when the message ends; an opcode slower than the slow-call
// limit is reported alone instead, as a slow call.
class OpcodeTimer
{
public:
    explicit OpcodeTimer(std::array<ProtocolGame::OpcodeTime, 256>& times) : m_times(times)
    {
        tickOrigin();
        m_last = readTicks();
    }
    ~OpcodeTimer()
    {
        const double tickNanos = nanosPerTick();
        const auto micros = [tickNanos](uint64_t ticks) {
            return static_cast<uint64_t>(static_cast<double>(ticks) * tickNanos / 1000.0);
        };
        for (const auto& [opcode, ticks] : m_longOnes) {
            if (micros(ticks) <= Stats::SlowCallThreshold)
                continue;
            ProtocolGame::OpcodeTime& time = m_times[opcode];
            --time.calls;
            time.ticks -= ticks;
            auto call = std::make_unique<Stats::SlowCall>();
            call->time = micros(ticks);
            call->name = ProtocolGame::opcodeName(opcode);
            g_stats.add(StatsCategoryOpcodes, std::move(call));
        }
        for (int opcode = 0; opcode < 256; ++opcode) {
            ProtocolGame::OpcodeTime& time = m_times[static_cast<size_t>(opcode)];
            if (time.calls == 0)
                continue;
            g_stats.addCalls(StatsCategoryOpcodes, ProtocolGame::opcodeName(static_cast<uint8_t>(opcode)), time.calls,
                             micros(time.ticks));
            time = {};
        }
    }
    OpcodeTimer(const OpcodeTimer&) = delete;
    OpcodeTimer& operator=(const OpcodeTimer&) = delete;

    // The handling of the opcode ended.
    void lap(int opcode)
    {
        if (opcode < 0)
            return;
        const uint64_t now = readTicks();
        // A thread moved to a core whose counter lags counts nothing.
        const uint64_t ticks = now > m_last ? now - m_last : 0;
        m_last = now;
        ProtocolGame::OpcodeTime& time = m_times[static_cast<uint8_t>(opcode)];
        ++time.calls;
        time.ticks += ticks;
        // Any opcode that may have taken the slow-call limit at the slowest
        // counter rate is weighed again once the rate is known.
        if (ticks > MaybeSlowTicks) [[unlikely]]
            m_longOnes.emplace_back(static_cast<uint8_t>(opcode), ticks);
    }

private:
    // The slow-call limit at half a billion ticks a second.
    static constexpr uint64_t MaybeSlowTicks = Stats::SlowCallThreshold * 500;

    std::array<ProtocolGame::OpcodeTime, 256>& m_times;
    std::vector<std::pair<uint8_t, uint64_t>> m_longOnes;
    uint64_t m_last = 0;
};

struct UntimedOpcodes
{
    void lap(int) {}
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
    // Paused statistics leave no trace in the loop.
    if (g_stats.isPaused()) {
        UntimedOpcodes untimed;
        parseOpcodes(message, untimed);
        return;
    }
    OpcodeTimer timer(m_opcodeTimes);
    parseOpcodes(message, timer);
}

template <class Timer>
void ProtocolGame::parseOpcodes(const InputMessagePtr& message, Timer& timer)
{
    int opcode = -1;
    int previousOpcode = -1;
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

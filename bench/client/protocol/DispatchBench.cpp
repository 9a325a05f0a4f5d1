// The game protocol's dispatch loop over a message of 10,000 small opcodes
// that are read and dropped (0x19, 0x9D, 0xA8, 0xE1 in turn), with no
// "onOpcode" field, against a plain switch that reads and drops the same
// fields with the byte cursor. With statistics on, the loop against itself
// with statistics paused: each opcode is then counted under its own name,
// and these small ones timed at random now and then.
#include "client/core/GameConfig.h"
#include "client/game/Game.h"
#include "client/protocol/ProtocolGame.h"
#include "framework/core/ByteReader.h"
#include "framework/core/Stats.h"
#include "framework/net/InputMessage.h"
#include "support/AlternatingRounds.h"
#include "support/BenchLuaState.h"
#include "support/ProtocolClasses.h"

#include <span>
#include <string>

#include <benchmark/benchmark.h>

namespace {

constexpr int OpcodesPerMessage = 10'000;

std::string dropMessage()
{
    std::string bytes;
    for (int i = 0; i < OpcodesPerMessage; ++i) {
        switch (i % 4) {
        case 0: bytes += std::string("\x19\x01\x02", 3); break;
        case 1: bytes += std::string("\x9D\x01\x02\x03\x04", 5); break;
        case 2: bytes += std::string("\xA8\x01", 2); break;
        default: bytes += std::string("\xE1\x01\x02\x03\x04\x05", 6); break;
        }
    }
    return bytes;
}

// What the loop does for these opcodes, written as one switch; each opcode
// also asks whether a script hook may have come since the last lookup (the
// protocol's remembered miss), as the loop must.
uint32_t plainSwitch(std::span<const uint8_t> bytes, const ProtocolGame& protocol)
{
    stdext::ByteReader reader(bytes);
    uint32_t sum = 0;
    while (reader.remaining() > 0) {
        const uint8_t opcode = reader.readU8();
        if (!protocol.isHandlerMissing("onOpcode"))
            return sum;
        switch (opcode) {
        case 0x19: sum += reader.readU8(); sum += reader.readU8(); break;
        case 0x9D: sum += reader.readU32(); break;
        case 0xA8: sum += reader.readU8(); break;
        case 0xE1: sum += reader.readU32(); sum += reader.readU8(); break;
        default: return sum;
        }
    }
    return sum;
}

// The session state the loop reads: a version, and feature 35 so that no
// opcode starts the game.
class DispatchSetup
{
public:
    DispatchSetup()
    {
        m_lastVersion = g_gameConfig.getLastSupportedVersion();
        g_gameConfig.setLastSupportedVersion(1100);
        g_game.setClientVersion(1100);
        g_game.setProtocolVersion(1100);
        g_game.enableFeature(Zrc::GameFeaturePendingGame);
        message->setBuffer(bytes);
        registerProtocolClasses();
    }
    ~DispatchSetup()
    {
        g_game.setClientVersion(0);
        g_game.setProtocolVersion(0);
        g_gameConfig.setLastSupportedVersion(m_lastVersion);
        g_stats.pause();
        g_stats.clearAll();
    }

    void dispatch()
    {
        message->setReadPos(message->getHeaderPos());
        protocol->parseMessage(message);
    }

    BenchState lua;
    std::string bytes = dropMessage();
    std::shared_ptr<ProtocolGame> protocol = std::make_shared<ProtocolGame>();
    InputMessagePtr message = std::make_shared<InputMessage>();

private:
    uint16_t m_lastVersion = 0;
};

void BM_DispatchDropOpcodes_AgainstPlainSwitch(benchmark::State& state)
{
    DispatchSetup setup;
    g_stats.pause();
    // The first dispatch finds no hook and the protocol remembers it.
    setup.dispatch();
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(setup.bytes.data()), setup.bytes.size());
    bench::compareInRounds(
        state, "dispatch of 10,000 dropped opcodes / a plain switch over the same fields", 3.0, OpcodesPerMessage,
        [&] { setup.dispatch(); }, [&] { benchmark::DoNotOptimize(plainSwitch(bytes, *setup.protocol)); });
}
BENCHMARK(BM_DispatchDropOpcodes_AgainstPlainSwitch);

void BM_DispatchWithStatistics_AgainstPaused(benchmark::State& state)
{
    DispatchSetup setup;
    bench::compareInRounds(
        state, "dispatch with statistics on / paused", 3.0, OpcodesPerMessage,
        [&] {
            g_stats.resume();
            setup.dispatch();
            g_stats.pause();
        },
        [&] { setup.dispatch(); });
}
BENCHMARK(BM_DispatchWithStatistics_AgainstPaused);

}

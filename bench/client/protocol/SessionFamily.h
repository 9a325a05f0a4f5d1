#pragma once

// The frame of the session benchmarks: a family of server messages, its
// bodies in memory, repeated to MessagesPerFamily and read by
// ProtocolGame::onRecv into the real world and the real local player
// (statistics paused, no script handlers), against a reference: the naive
// field reader of the session tests decoding each message with its layout
// known beforehand, then the same world and player changes made directly
// from the decoded fields. Each family also shows its throughput as a share
// of memcpy's over the same bytes: the reading alone and the whole.

#include "client/creatures/LocalPlayer.h"
#include "client/game/Game.h"
#include "client/protocol/ProtocolGame.h"
#include "framework/core/Stats.h"
#include "framework/net/InputMessage.h"
#include "support/AlternatingRounds.h"
#include "support/GameSessionWire.h"
#include "WorldSetup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace session_bench {

using sessionwire::Field;
using sessionwire::Fields;

// A sanitizer build only checks that the benchmark still runs: it takes a
// fiftieth of the messages.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int MessagesPerFamily = 2'000;
#else
constexpr int MessagesPerFamily = 100'000;
#endif
// The player features of the session: base levels and speed, stamina, soul.
inline const std::vector<uint8_t> PlayerFeatures = {9, 43, 79};
constexpr uint32_t PlayerId = 0x10000001;

class ReceivingProtocol : public ProtocolGame
{
public:
    using ProtocolGame::onRecv;
};

// One message of the cycle: its body, the fields the naive reader expects,
// and the direct change made from what it decoded.
struct CycleMessage
{
    std::string body;
    Fields layout;
    std::function<void(const Fields&)> apply;
    InputMessagePtr message;
};

// The world of the protocol benchmarks with the session's player features
// and a local player for the protocol and the game; statistics paused.
struct SessionSetup : WorldSetup
{
    SessionSetup() : WorldSetup("bench_session")
    {
        for (const uint8_t feature : PlayerFeatures)
            g_game.enableFeature(feature);
        player->setId(PlayerId);
        protocol->setLocalPlayer(player);
        g_game.setLocalPlayer(player);
        g_stats.pause();
    }
    ~SessionSetup()
    {
        g_game.setLocalPlayer(nullptr);
        protocol->setLocalPlayer(nullptr);
    }

    // The server's writers under the session's gates.
    static worldwire::Profile profile()
    {
        return {"bench", WorldTypes::DatVersion, WorldTypes::DatVersion, PlayerFeatures};
    }

    std::shared_ptr<ReceivingProtocol> protocol = std::make_shared<ReceivingProtocol>();
    LocalPlayerPtr player = std::make_shared<LocalPlayer>();
};

template<typename F>
double nanosOf(const F& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// The cycle repeated to the family's count, timed four ways.
inline void compareFamily(benchmark::State& state, const std::string& family, std::vector<CycleMessage>& cycle,
                          SessionSetup& setup)
{
    std::string all;
    for (int i = 0; i < MessagesPerFamily; ++i)
        all += cycle[static_cast<size_t>(i) % cycle.size()].body;
    std::string copy(all.size(), '\0');
    for (CycleMessage& entry : cycle) {
        // Sanity: the layout writes the body, and the naive reader reads it whole.
        if (sessionwire::encode(entry.layout) != entry.body || !sessionwire::decode(entry.body, entry.layout))
            std::abort();
        entry.message = std::make_shared<InputMessage>();
        entry.message->setBuffer(entry.body);
    }

    const auto onRecv = [&] {
        for (int i = 0; i < MessagesPerFamily; ++i) {
            const InputMessagePtr& message = cycle[static_cast<size_t>(i) % cycle.size()].message;
            message->setReadPos(message->getHeaderPos());
            setup.protocol->onRecv(message);
        }
    };
    const auto decodeOnly = [&] {
        size_t decoded = 0;
        for (int i = 0; i < MessagesPerFamily; ++i) {
            const CycleMessage& entry = cycle[static_cast<size_t>(i) % cycle.size()];
            decoded += sessionwire::decode(entry.body, entry.layout)->size();
        }
        benchmark::DoNotOptimize(decoded);
    };
    const auto reference = [&] {
        for (int i = 0; i < MessagesPerFamily; ++i) {
            const CycleMessage& entry = cycle[static_cast<size_t>(i) % cycle.size()];
            entry.apply(*sessionwire::decode(entry.body, entry.layout));
        }
    };
    const auto memcpyAll = [&] {
        std::memcpy(copy.data(), all.data(), all.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    };

    // The share of memcpy's throughput is memcpy's time over the other's;
    // memcpy and the reader alone are timed in the same rounds.
    std::vector<double> memcpyTimes, readerTimes, onRecvTimes, referenceTimes;
    bench::compareTimedRounds(
        state, family + ": onRecv / naive reader and the same changes made directly", 2.0, MessagesPerFamily,
        [&] {
            memcpyTimes.push_back(nanosOf(memcpyAll));
            readerTimes.push_back(nanosOf(decodeOnly));
            onRecvTimes.push_back(nanosOf(onRecv));
            return onRecvTimes.back();
        },
        [&] {
            referenceTimes.push_back(nanosOf(reference));
            return referenceTimes.back();
        });
    const double copied = bench::median(memcpyTimes);
    const auto share = [copied](const std::vector<double>& times) { return 100.0 * copied / bench::median(times); };
    std::printf("%s, %d messages, throughput as a share of memcpy's: naive reader %.4f%%, reader and changes "
                "%.4f%%, onRecv %.4f%%\n",
                family.c_str(), MessagesPerFamily, share(readerTimes), share(referenceTimes), share(onRecvTimes));
}

inline uint64_t number(const Fields& fields, size_t index)
{
    return fields[index].number;
}

}

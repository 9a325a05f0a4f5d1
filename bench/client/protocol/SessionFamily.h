#pragma once

// The frame of the session benchmarks: a family of server messages, its
// bodies in memory, repeated to MessagesPerFamily and read by
// ProtocolGame::onRecv into the real world and the real local player
// (statistics paused, no script handlers), against a reference: a plain byte
// cursor reading each message in place with its layout known beforehand into
// fields kept from round to round (no allocation once warm), then the same
// setter calls on the world and the player. Each family also shows its
// throughput as a share of memcpy's over the same bytes: the cursor alone and
// the whole.

#include "client/world/LocalPlayer.h"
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
#include <optional>
#include <string>
#include <string_view>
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

// Reads the body's fields in the layout's order into `into`, which has the
// layout's length: a bare little-endian cursor over the bytes, as a hand-written
// reader of a known message would be.
inline void readFields(std::string_view body, const Fields& layout, Fields& into)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
    size_t at = 0;
    const auto number = [&](size_t width) {
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i)
            value |= uint64_t{bytes[at + i]} << (8 * i);
        at += width;
        return value;
    };
    for (size_t i = 0; i < layout.size(); ++i) {
        Field& field = into[i];
        switch (layout[i].kind) {
        case Field::Kind::U8: field.number = number(1); break;
        case Field::Kind::U16: field.number = number(2); break;
        case Field::Kind::U32: field.number = number(4); break;
        case Field::Kind::U64: field.number = number(8); break;
        case Field::Kind::String: {
            const auto length = static_cast<size_t>(number(2));
            field.text.assign(body.data() + at, length);
            at += length;
            break;
        }
        case Field::Kind::Decimal:
            field.precision = static_cast<uint8_t>(number(1));
            field.number = number(4);
            break;
        }
    }
}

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
    // The cursor's fields, one list per message of the cycle, reused.
    std::vector<Fields> read;
    for (CycleMessage& entry : cycle) {
        // Sanity: the layout writes the body, and the cursor reads the test
        // reader's fields from it.
        const std::optional<Fields> decoded = sessionwire::decode(entry.body, entry.layout);
        if (sessionwire::encode(entry.layout) != entry.body || !decoded)
            std::abort();
        read.push_back(entry.layout);
        readFields(entry.body, entry.layout, read.back());
        for (size_t i = 0; i < decoded->size(); ++i)
            if (read.back()[i].number != (*decoded)[i].number || read.back()[i].text != (*decoded)[i].text)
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
        uint64_t sum = 0;
        for (int i = 0; i < MessagesPerFamily; ++i) {
            const size_t at = static_cast<size_t>(i) % cycle.size();
            readFields(cycle[at].body, cycle[at].layout, read[at]);
            sum += read[at].back().number;
        }
        benchmark::DoNotOptimize(sum);
    };
    const auto reference = [&] {
        for (int i = 0; i < MessagesPerFamily; ++i) {
            const size_t at = static_cast<size_t>(i) % cycle.size();
            readFields(cycle[at].body, cycle[at].layout, read[at]);
            cycle[at].apply(read[at]);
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
        state, family + ": onRecv / a byte cursor making the same setter calls", 2.0, MessagesPerFamily,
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
    std::printf("%s, %d messages, throughput as a share of memcpy's: byte cursor %.4f%%, cursor and changes "
                "%.4f%%, onRecv %.4f%%\n",
                family.c_str(), MessagesPerFamily, share(readerTimes), share(referenceTimes), share(onRecvTimes));
}

inline uint64_t number(const Fields& fields, size_t index)
{
    return fields[index].number;
}

}

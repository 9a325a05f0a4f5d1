// Two costs of the tracker messages. An event raised with no handler set,
// its arguments a party analyser's lists, against looking the handler up
// directly (lua_getglobal, lua_getfield, lua_pop): the arguments must not be
// converted. And 1,000 party analyser opcodes in five messages (a message
// holds at most 64 KiB), each within a second of the last raised one and so
// dropped, against a naive reader of the same bytes with the byte cursor. Statistics are paused in both.
#include "client/core/GameConfig.h"
#include "client/game/Game.h"
#include "client/game/GameEvents.h"
#include "client/game/TrackerValueCasts.h"
#include "client/protocol/ProtocolGame.h"
#include "framework/core/ByteReader.h"
#include "framework/core/Stats.h"
#include "framework/lua/LuaContainerCasts.h"
#include "framework/net/InputMessage.h"
#include "support/AlternatingRounds.h"
#include "support/BenchLuaState.h"
#include "support/ProtocolClasses.h"
#include "support/TrackerWire.h"

#include <lua.hpp>

#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr int EventsPerRound = 10'000;
constexpr int AnalyzersPerMessage = 200;
constexpr int MessagesPerRound = 5;
constexpr int Members = 5;

worldwire::ServerPartyAnalyzer analyzer()
{
    worldwire::ServerPartyAnalyzer sent{.first = 1, .second = 2, .byte = 3, .withNames = true};
    for (uint32_t id = 1; id <= Members; ++id) {
        sent.members.push_back({.id = id, .highlight = 1, .loot = id * 1000, .supply = id, .damage = 7, .healing = 8});
        sent.names.emplace_back(id, "Member " + std::to_string(id));
    }
    return sent;
}

void BM_GameEventWithoutHandler_AgainstLookup(benchmark::State& state)
{
    BenchState lua;
    g_stats.pause();
    g_lua.loadBuffer("g_game = {}", "=bench");
    g_lua.protectedCall(0, 0);
    std::vector<PartyMemberData> members(Members, PartyMemberData{1, 2, 3, 4, 5, 6});
    std::vector<PartyMemberName> names(Members, PartyMemberName{1, "Member"});
    lua_State* L = g_lua.getCurrentState();
    bench::compareInRounds(
        state, "event with no handler, party lists / lua_getglobal + lua_getfield + lua_pop", 1.5, EventsPerRound,
        [&] {
            for (int i = 0; i < EventsPerRound; ++i)
                raiseGameEvent("onPartyAnalyzer", 1u, 2u, uint8_t{3}, members, names);
        },
        [&] {
            for (int i = 0; i < EventsPerRound; ++i) {
                lua_getglobal(L, "g_game");
                if (!lua_isnil(L, -1))
                    lua_getfield(L, -1, "onPartyAnalyzer");
                benchmark::DoNotOptimize(lua_isnil(L, -1));
                lua_pop(L, 2);
            }
        });
}
BENCHMARK(BM_GameEventWithoutHandler_AgainstLookup);

// What reading a dropped analyser takes, written plainly: every field read,
// the names' texts stepped over.
uint64_t naiveReader(std::span<const uint8_t> bytes)
{
    stdext::ByteReader reader(bytes);
    uint64_t sum = 0;
    while (reader.remaining() > 0) {
        if (reader.readU8() != 0x2B)
            return sum;
        sum += reader.readU32();
        sum += reader.readU32();
        sum += reader.readU8();
        const uint8_t members = reader.readU8();
        for (uint8_t i = 0; i < members; ++i) {
            sum += reader.readU32();
            sum += reader.readU8();
            for (int total = 0; total < 4; ++total)
                sum += reader.readU64();
        }
        if (reader.readU8() != 0) {
            const uint8_t names = reader.readU8();
            for (uint8_t i = 0; i < names; ++i) {
                sum += reader.readU32();
                reader.skip(reader.readU16());
            }
        }
    }
    return sum;
}

void BM_DroppedPartyAnalyzer_AgainstNaiveReader(benchmark::State& state)
{
    BenchState lua;
    registerProtocolClasses();
    g_stats.pause();
    const uint16_t lastVersion = g_gameConfig.getLastSupportedVersion();
    g_gameConfig.setLastSupportedVersion(1400);
    g_game.setClientVersion(1400);
    g_game.setProtocolVersion(1400);
    g_game.enableFeature(Zrc::GameFeaturePendingGame);
    std::string bytes;
    const std::string one = worldwire::partyAnalyzer(analyzer());
    for (int i = 0; i < AnalyzersPerMessage; ++i)
        bytes += one;
    const auto protocol = std::make_shared<ProtocolGame>();
    // The clock stands within a second of the start: every analyser is dropped.
    protocol->setSteadyClock([] { return int64_t{500}; });
    const auto message = std::make_shared<InputMessage>();
    message->setBuffer(bytes);
    const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const std::span<const uint8_t> oneSpan(reinterpret_cast<const uint8_t*>(one.data()), one.size());
    // Both sides read every analyser to the end, and none is raised: a
    // handler counts what would be.
    g_lua.loadBuffer("raised = 0 g_game = { onPartyAnalyzer = function() raised = raised + 1 end }", "=bench");
    g_lua.protectedCall(0, 0);
    const auto raisedNone = [] {
        g_lua.getGlobal("raised");
        return g_lua.popInteger() == 0;
    };
    message->setReadPos(message->getHeaderPos());
    protocol->parseMessage(message);
    if (!message->eof() || !raisedNone() || naiveReader(oneSpan) == 0 ||
        naiveReader(span) != naiveReader(oneSpan) * AnalyzersPerMessage)
        std::abort();
    bench::compareInRounds(
        state, "1,000 dropped party analysers / a naive reader of the same bytes", 1.2,
        AnalyzersPerMessage * MessagesPerRound,
        [&] {
            for (int i = 0; i < MessagesPerRound; ++i) {
                message->setReadPos(message->getHeaderPos());
                protocol->parseMessage(message);
            }
        },
        [&] {
            for (int i = 0; i < MessagesPerRound; ++i)
                benchmark::DoNotOptimize(naiveReader(span));
        });
    if (!raisedNone())
        std::abort();
    g_game.setClientVersion(0);
    g_game.setProtocolVersion(0);
    g_gameConfig.setLastSupportedVersion(lastVersion);
}
BENCHMARK(BM_DroppedPartyAnalyzer_AgainstNaiveReader);

}

// The ambience's two paths over a world where every square has a tile of two
// items, one in sixteen holding a torch or a fire that two streams count
// (reaches 12 and 8, so the radius is 12), each against a reference in
// alternating rounds:
// - a rebuild at the next poll against a plain loop reading the same 625
//   squares' item ids from the game hook and summing them;
// - a one-square step of the player against that rebuild.
#include "framework/resources/ResourceManager.h"
#include "framework/sound/SoundGameHook.h"
#include "framework/sound/SoundManager.h"
#include "framework/sound/SoundSource.h"
#include "support/AlternatingRounds.h"
#include "support/AudioHarness.h"
#include "support/OggVorbisWriter.h"
#include "support/SoundCatalogWriter.h"
#include "support/TemporaryDirectory.h"

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

const bool chosen = (audio_harness::useNullBackend(), true);

constexpr uint32_t Torch = 4000;
constexpr uint32_t Fire = 4002;
constexpr uint32_t Ground = 100;
constexpr uint32_t Stone = 9;
constexpr int Radius = 12;
constexpr MapPosition Centre{1000, 1000, 7};

int64_t s_millis = 1000;
int64_t manualClock()
{
    return s_millis;
}

class World : public SoundGameHook
{
public:
    World()
    {
        for (int dx = -40; dx <= 40; ++dx) {
            for (int dy = -40; dy <= 40; ++dy) {
                std::vector<uint32_t>& items = m_tiles[{Centre.x + dx, Centre.y + dy, Centre.z}];
                items.push_back(Ground);
                const int kind = (dx * 7 + dy * 13) & 31;
                items.push_back(kind == 0 ? Torch : kind == 1 ? Fire : Stone);
            }
        }
    }

    uint16_t getClientVersion() const override { return 1320; }
    uint16_t getProtocolVersion() const override { return 1320; }
    uint8_t getMapMaxZ() const override { return 15; }
    std::optional<MapPosition> getLocalPlayerPosition() const override { return player; }
    bool getTileItemIds(const MapPosition& position, std::vector<uint32_t>& itemIds) const override
    {
        const auto tile = m_tiles.find(position);
        if (tile == m_tiles.end()) {
            itemIds.clear();
            return false;
        }
        itemIds.assign(tile->second.begin(), tile->second.end());
        return true;
    }

    MapPosition player = Centre;

private:
    absl::flat_hash_map<MapPosition, std::vector<uint32_t>> m_tiles;
};

// The reference: the (2R + 1)² squares' item ids read through the hook and summed.
uint64_t readSquares(const SoundGameHook& hook)
{
    std::vector<uint32_t> ids;
    uint64_t sum = 0;
    for (int x = Centre.x - Radius; x <= Centre.x + Radius; ++x) {
        for (int y = Centre.y - Radius; y <= Centre.y + Radius; ++y) {
            if (hook.getTileItemIds({x, y, Centre.z}, ids))
                for (const uint32_t id : ids)
                    sum += id;
        }
    }
    return sum;
}

void rebuildAtNextPoll()
{
    g_sounds.requestAmbienceRebuild();
    s_millis += SoundManager::PollInterval;
    g_sounds.poll();
}

// g_sounds on the null backend with two streams whose loops are preloaded,
// the world installed; undone when it goes.
struct AmbienceSession
{
    explicit AmbienceSession(benchmark::State& state)
    {
        (void)chosen;
        using namespace sound_catalog_fixture;
        for (const char* name : {"a", "b", "c"})
            dir.write(std::string("sounds/1320/") + name + ".ogg", ogg_fixture::encodeSine(1, 48000, 4800));
        Soundbank bank;
        bank.sound(1, "a.ogg").sound(2, "b.ogg").sound(3, "c.ogg");
        bank.stream(Stream(1).counts({Torch}).loop(1, 1).loop(10, 2).reach(12))
            .stream(Stream(2).counts({Fire}).loop(1, 3).reach(8));
        dir.write("bank", bank.bytes());
        g_resources.init("zrc_bench");
        g_resources.addSearchPath(dir.slashed());
        // A benchmark before may have polled the sounds on the real clock, far
        // ahead of this one: released, the manager forgets that poll's time.
        g_sounds.release();
        g_sounds.setFrameClock(&manualClock);
        SoundSource::setClock(&manualClock);
        g_sounds.setAudioEnabled(true);
        g_sounds.openDevice();
        g_sounds.setGameHook(&world);
        for (const char* name : {"a", "b", "c"})
            g_sounds.preload(std::string("/sounds/1320/") + name + ".ogg");
        if (!g_sounds.loadSoundbank("/", "bank") || !g_sounds.isAudioEnabled())
            state.SkipWithError("no catalog or no audio device");
        rebuildAtNextPoll();
        if (g_sounds.getAmbienceState().ambientSounds.size() != 2)
            state.SkipWithError("the loops did not start");
    }
    ~AmbienceSession()
    {
        g_sounds.setGameHook(nullptr);
        g_sounds.release();
        g_sounds.setFrameClock(nullptr);
        SoundSource::setClock(nullptr);
        g_resources.terminate();
    }

    TemporaryDirectory dir{"zrc-bench-ambience"};
    World world;
};

void BM_AmbienceRebuildAgainstReadingTheSquares(benchmark::State& state)
{
    AmbienceSession session(state);
    uint64_t sum = 0;
    bench::compareInRounds(
        state, "ambience rebuild, radius 12 / reading its 625 squares from the hook", 2.0, 1, rebuildAtNextPoll,
        [&] { benchmark::DoNotOptimize(sum += readSquares(session.world)); });
}
BENCHMARK(BM_AmbienceRebuildAgainstReadingTheSquares);

void BM_AmbienceStepAgainstRebuild(benchmark::State& state)
{
    AmbienceSession session(state);
    const MapPosition east{Centre.x + 1, Centre.y, Centre.z};
    bench::compareInRounds(
        state, "ambience after a one-square step / ambience rebuild", 0.25, 1,
        [&] {
            // East and back: the centre stays where the rebuild puts it.
            const MapPosition from = session.world.player;
            session.world.player = from == Centre ? east : Centre;
            g_sounds.onLocalPlayerMoved(session.world.player, from);
        },
        rebuildAtNextPoll);
    if (g_sounds.isAmbienceRefreshPending())
        state.SkipWithError("a step asked for a rebuild");
}
BENCHMARK(BM_AmbienceStepAgainstRebuild);

}

// The sound catalog's two hot paths, each against a reference doing the same
// work on the same data in alternating rounds; the counter "ratio" is our
// time over the reference's.
// - loadSoundbank of a bank of 20,000 sounds and 5,000 effects (file read,
//   parse, tables built) against protobuf's ParseFromString of its bytes.
// - A game sound refused by the repeat guard (settings, kind and guard
//   checked) against one absl::flat_hash_map lookup in a table of the
//   catalog's size.
#include "framework/resources/ResourceManager.h"
#include "framework/sound/MapPosition.h"
#include "framework/sound/SoundGameHook.h"
#include "framework/sound/SoundManager.h"
#include "protobuf/sounds.pb.h"
#include "support/AlternatingRounds.h"
#include "support/AudioHarness.h"
#include "support/OggVorbisWriter.h"
#include "support/SoundCatalogWriter.h"
#include "support/TemporaryDirectory.h"

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

const bool chosen = (audio_harness::useNullBackend(), true);

constexpr uint32_t SoundCount = 20000;
constexpr uint32_t EffectCount = 5000;

// Every sound a file; every effect of an even id one sound, of an odd id a
// choice of three.
std::string largeSoundbank()
{
    using namespace sound_catalog_fixture;
    Soundbank bank;
    for (uint32_t id = 1; id <= SoundCount; ++id)
        bank.sound(id, "sounds-" + std::to_string(id) + "-f3a9c1d2e4b5a6c7d8e9f0a1b2c3d4e5.ogg");
    for (uint32_t id = 1; id <= EffectCount; ++id) {
        Effect effect(id);
        effect.type(id % 20);
        if (id % 2 == 0)
            effect.simpleSound(id * 4 % SoundCount + 1);
        else
            effect.randomSounds({id % SoundCount + 1, (id + 7) % SoundCount + 1, (id + 13) % SoundCount + 1});
        bank.effect(effect);
    }
    return bank.bytes();
}

class Game : public SoundGameHook
{
public:
    uint16_t getClientVersion() const override { return 1320; }
    uint16_t getProtocolVersion() const override { return 1320; }
    uint8_t getMapMaxZ() const override { return 15; }
    std::optional<MapPosition> getLocalPlayerPosition() const override { return MapPosition{100, 100, 7}; }
};

void BM_LoadSoundbankAgainstParseFromString(benchmark::State& state)
{
    const std::string bytes = largeSoundbank();
    TemporaryDirectory dir("zrc-bench-catalog");
    dir.write("bank", bytes);
    g_resources.init("zrc_bench");
    g_resources.addSearchPath(dir.slashed());

    bench::compareInRounds(
        state, "loadSoundbank of 20,000 sounds and 5,000 effects / ParseFromString of its bytes", bench::NoLimit, 1,
        [] {
            // Fresh tables each round; the manager goes after the clock stops.
            auto sounds = std::make_unique<SoundManager>();
            if (!sounds->loadSoundbank("/", "bank"))
                std::abort();
            return sounds;
        },
        [&bytes] {
            auto bank = std::make_unique<talvuren::protobuf::sounds::Sounds>();
            if (!bank->ParseFromString(bytes))
                std::abort();
            return bank;
        });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()) * 2);
    g_resources.terminate();
}
BENCHMARK(BM_LoadSoundbankAgainstParseFromString)->Unit(benchmark::kMillisecond);

int64_t s_millis = 1000;
int64_t manualClock()
{
    return s_millis;
}

void BM_ThrottledGameSoundAgainstOneLookup(benchmark::State& state)
{
    (void)chosen;
    TemporaryDirectory dir("zrc-bench-catalog");
    dir.write("bank", largeSoundbank());
    // The one sound that plays: sound 17 of effect 4.
    const std::string played = "sounds/1320/sounds-17-f3a9c1d2e4b5a6c7d8e9f0a1b2c3d4e5.ogg";
    dir.write(played, ogg_fixture::encodeSine(1, 48000, 4800));
    g_resources.init("zrc_bench");
    g_resources.addSearchPath(dir.slashed());
    g_sounds.setFrameClock(&manualClock);
    g_sounds.setAudioEnabled(true);
    g_sounds.openDevice();
    Game game;
    g_sounds.setGameHook(&game);
    if (!g_sounds.loadSoundbank("/", "bank") || !g_sounds.isAudioEnabled())
        state.SkipWithError("no catalog or no audio device");
    g_sounds.preload("/" + played);

    // The reference: the catalog's effect table as a plain map of ids to kinds.
    absl::flat_hash_map<uint32_t, uint8_t> kinds;
    for (uint32_t id = 1; id <= EffectCount; ++id)
        kinds.emplace(id, static_cast<uint8_t>(id % 20));

    // Effect 4 (kind 4, a weapon attack) plays once, then the guard refuses it.
    const MapPosition here{100, 100, 7};
    g_sounds.playProtocolSound(1, 4, here);
    const size_t playing = g_sounds.getSources().size();
    if (playing != 1)
        state.SkipWithError("the sound did not play");
    uint32_t key = 4;
    bench::compareInRounds(
        state, "a game sound refused by the repeat guard / one hash map lookup", bench::NoLimit, 1,
        [&] {
            g_sounds.playProtocolSound(1, 4, here);
            return g_sounds.getSources().size();
        },
        [&] {
            benchmark::DoNotOptimize(key);
            return kinds.find(key)->second;
        });
    if (g_sounds.getSources().size() != playing)
        state.SkipWithError("the repeat guard let the sound through");

    g_sounds.setGameHook(nullptr);
    g_sounds.release();
    g_sounds.setFrameClock(nullptr);
    g_resources.terminate();
}
BENCHMARK(BM_ThrottledGameSoundAgainstOneLookup);

}

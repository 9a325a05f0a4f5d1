// Loading a 20,000-type .dat file against a pass that reads the same values
// with FileStream's fixed-width reads and keeps nothing: what the reader adds
// to reading (records, sprite lists, frame-group bookkeeping). And the lookup
// every game object makes each time it draws, then reading the type, against
// indexing a plain vector of the same entries.
#include "support/AlternatingRounds.h"
#include "client/assets/ThingTypeManager.h"
#include "client/game/Game.h"
#include "client/core/GameConfig.h"
#include "framework/core/Logger.h"
#include "framework/resources/FileStream.h"
#include "framework/resources/ResourceManager.h"
#include "support/DatWriter.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t Items = 16000;
constexpr uint16_t Creatures = 3000;
constexpr uint16_t Effects = 700;
constexpr uint16_t Missiles = 300;

// The file, and the widths of the values the reader takes from it in order,
// which the reference pass reads the same way.
struct DatFixture
{
    DatFixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zrc-bench-dat-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;

        DatWriter dat;
        dat.header(0x1234, 99 + Items, Creatures, Effects, Missiles);
        widths = {4, 2, 2, 2, 2};
        std::mt19937 random(7);
        for (int i = 0; i < Items; ++i) {
            // Most items have a few flags, a ground speed or a light.
            if (i % 3 == 0) {
                dat.attr(ThingAttrGround, 150);
                widths.insert(widths.end(), {1, 2});
            }
            if (i % 7 == 0) {
                dat.attr(ThingAttrLight, 3, 215);
                widths.insert(widths.end(), {1, 2, 2});
            }
            for (int flag = 0; flag < static_cast<int>(random() % 4); ++flag) {
                dat.attr(static_cast<uint8_t>(ThingAttrStackable + flag));
                widths.push_back(1);
            }
            DatFrameGroup group;
            group.patternX = static_cast<uint8_t>(1 + random() % 4);
            group.phases = i % 10 == 0 ? 3 : 1;
            add(dat.endAttributes(), group.numberSprites(static_cast<uint32_t>(i)));
        }
        for (int i = 0; i < Creatures; ++i) {
            DatFrameGroup group;
            group.width = group.height = i % 5 == 0 ? 2 : 1;
            group.layers = 2;
            group.patternX = 4;
            group.phases = 3;
            add(dat.endAttributes(), group.numberSprites(static_cast<uint32_t>(i)));
        }
        for (int i = 0; i < Effects; ++i) {
            DatFrameGroup group;
            group.phases = 6;
            add(dat.endAttributes(), group.numberSprites(static_cast<uint32_t>(i)));
        }
        for (int i = 0; i < Missiles; ++i) {
            DatFrameGroup group;
            group.patternX = group.patternY = 3;
            add(dat.endAttributes(), group.numberSprites(static_cast<uint32_t>(i)));
        }
        std::ofstream(dir / "things.dat", std::ios::binary)
            .write(dat.str().data(), static_cast<std::streamsize>(dat.size()));
    }
    ~DatFixture() { std::filesystem::remove_all(dir); }

    // The end code, then the group's fields and ids.
    void add(DatWriter& dat, const DatFrameGroup& group)
    {
        dat.frames(group);
        widths.push_back(1);
        widths.insert(widths.end(), group.width > 1 || group.height > 1 ? 8 : 7, 1);
        widths.insert(widths.end(), group.sprites.size(), 2);
    }

    std::filesystem::path dir;
    std::vector<uint8_t> widths;
};

// The file is written once; the managers that read it are set up for one
// benchmark and put away after it, so no other benchmark finds them loaded
// (terminate keeps the loaded flag, so that flag says nothing about the types).
struct DatSession
{
    DatSession()
        : fixture(file())
    {
        g_logger.setLevel(Fw::LogFatal);
        g_resources.init("zrc_bench");
        g_resources.addSearchPath(fixture.dir.string());
        g_gameConfig.setLastSupportedVersion(1100);
        g_game.setClientVersion(860);
        g_things.init();
    }
    ~DatSession()
    {
        g_things.terminate();
        g_game.setClientVersion(0);
        g_resources.terminate();
    }
    DatSession(const DatSession&) = delete;
    DatSession& operator=(const DatSession&) = delete;

    static DatFixture& file()
    {
        static DatFixture fixture;
        return fixture;
    }

    DatFixture& fixture;
};

uint32_t readPlainly(const std::vector<uint8_t>& widths)
{
    const FileStreamPtr stream = g_resources.openForReading("/things.dat");
    stream->loadIntoMemory();
    uint32_t sum = 0;
    for (uint8_t width : widths) {
        switch (width) {
            case 1: sum += stream->getU8(); break;
            case 2: sum += stream->getU16(); break;
            default: sum += stream->getU32(); break;
        }
    }
    return sum;
}

void BM_LoadDatVersusPlainReads(benchmark::State& state)
{
    DatSession session;
    const DatFixture& fixture = session.fixture;
    Clock::duration loadTime{};
    Clock::duration readTime{};
    for (auto _ : state) {
        // The previous types are released outside the clock.
        g_things.terminate();
        g_things.init();
        const auto start = Clock::now();
        const bool loaded = g_things.loadDat("/things.dat", g_game.getProfile());
        const auto between = Clock::now();
        const uint32_t sum = readPlainly(fixture.widths);
        const auto end = Clock::now();
        if (!loaded)
            state.SkipWithError("the file did not load");
        benchmark::DoNotOptimize(sum);
        loadTime += between - start;
        readTime += end - between;
    }
    state.counters["ratio"] = static_cast<double>(loadTime.count()) / static_cast<double>(readTime.count());
    bench::recordRatio("loadDat / plain reads of the same fields", static_cast<double>(loadTime.count()),
                       static_cast<double>(readTime.count()), bench::NoLimit);
}
BENCHMARK(BM_LoadDatVersusPlainReads)->Unit(benchmark::kMillisecond);

void BM_RawThingTypeVersusPlainVector(benchmark::State& state)
{
    DatSession session;
    if (!g_things.loadDat("/things.dat", g_game.getProfile())) {
        state.SkipWithError("the file did not load");
        return;
    }
    // The same entries in a vector of their own, indexed without any check.
    const ThingTypeList plain = g_things.getThingTypes(ThingCategoryItem);
    // The items that a screen of map shows, looked up again and again.
    std::mt19937 random(11);
    std::vector<uint16_t> ids(4096);
    for (uint16_t& id : ids)
        id = static_cast<uint16_t>(100 + random() % Items);

    // As a draw does, each lookup is followed by a read of the type, and its
    // result passes through a register: no loop is turned into vector gathers.
    const auto keep = [](uintptr_t& sum) { asm volatile("" : "+r"(sum)); };
    Clock::duration rawTime{};
    Clock::duration plainTime{};
    for (auto _ : state) {
        const auto start = Clock::now();
        uintptr_t rawSum = 0;
        for (int round = 0; round < 64; ++round)
            for (uint16_t id : ids) {
                rawSum += g_things.getRawThingType(id, ThingCategoryItem)->getAttributes();
                keep(rawSum);
            }
        const auto between = Clock::now();
        uintptr_t plainSum = 0;
        for (int round = 0; round < 64; ++round)
            for (uint16_t id : ids) {
                plainSum += plain[id]->getAttributes();
                keep(plainSum);
            }
        const auto end = Clock::now();
        benchmark::DoNotOptimize(rawSum);
        benchmark::DoNotOptimize(plainSum);
        rawTime += between - start;
        plainTime += end - between;
    }
    state.counters["ratio"] = static_cast<double>(rawTime.count()) / static_cast<double>(plainTime.count());
    bench::recordRatio("getRawThingType lookups / indexing a plain vector", static_cast<double>(rawTime.count()),
                       static_cast<double>(plainTime.count()), bench::NoLimit);
}
BENCHMARK(BM_RawThingTypeVersusPlainVector);

}

// Thing-type textures: composing the phase textures of 1,000 types against
// fetching the same sprites and blitting them into one image with a plain
// loop, and recording ThingType::draw against a bare addTexturedRect of the
// same rectangles.
#include "client/assets/SpriteManager.h"
#include "client/assets/ThingTypeManager.h"
#include "client/core/GameConfig.h"
#include "client/game/Game.h"
#include "framework/core/Logger.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Texture.h"
#include "framework/resources/ResourceManager.h"
#include "support/AlternatingRounds.h"
#include "support/DatWriter.h"
#include "support/SpriteFileWriter.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr int Types = 1000;
constexpr int Sprites = 64;

// 1,000 items of 1 x 1 tile, 2 x 2 patterns, drawn from 64 sprites with a
// clear border, in a .dat and a .spr file of a temporary directory.
struct TextureFixture
{
    TextureFixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zrc-bench-textures-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        DatWriter dat;
        // Item ids start at 100, so 99 + Types makes 1099 the last id and gives exactly 1,000
        // items.
        dat.header(1, 99 + Types, 0, 0, 0);
        for (int i = 0; i < Types; ++i) {
            DatFrameGroup group;
            group.patternX = group.patternY = 2;
            // Four consecutive sprites for each type, with ids from 1: type 0 takes 1 to 4, type
            // 15 takes 61 to 64, and type 16 starts again at 1. Each sprite is thus shared by many
            // types.
            for (int s = 0; s < 4; ++s)
                group.sprites.push_back(static_cast<uint32_t>(1 + (i * 4 + s) % Sprites));
            dat.endAttributes().frames(group);
        }
        write("things.dat", dat.str());
        std::vector<std::optional<std::string>> records;
        for (int s = 0; s < Sprites; ++s) {
            std::vector<uint8_t> pixels(32 * 32 * 4, 0);
            // The buffer starts as zeros, so what these loops skip stays clear: three rows at the
            // top and two columns on either side. That leaves 28 x 29 = 812 opaque pixels. The
            // colour products stay within a byte, the largest being 31 * 8 = 248.
            for (int y = 3; y < 32; ++y)
                for (int x = 2; x < 30; ++x) {
                    uint8_t* p = pixels.data() + (y * 32 + x) * 4;
                    p[0] = static_cast<uint8_t>(s * 3);
                    p[1] = static_cast<uint8_t>(x * 8);
                    p[2] = static_cast<uint8_t>(y * 8);
                    p[3] = 255;
                }
            records.emplace_back(sprite_file::runsOf(pixels, true));
        }
        write("things.spr", sprite_file::sprFile(1, records, false));
    }
    // The fixture is a static, so the directory lasts for both benchmarks and goes when the
    // program exits normally.
    ~TextureFixture() { std::filesystem::remove_all(dir); }

    void write(const std::string& name, const std::string& bytes) const
    {
        // The temporary stream closes with this statement, so the file is complete before a loader
        // reads it.
        std::ofstream(dir / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path dir;
};

// The types loaded while it lives, and put away after.
struct LoadedTypes
{
    LoadedTypes()
    {
        // The files are written on the first use only, while the managers below are set up again
        // for each benchmark.
        static TextureFixture fixture;
        g_logger.setLevel(Fw::LogFatal);
        g_resources.init("zrc_bench");
        g_resources.addSearchPath(fixture.dir.string());
        g_gameConfig.setLastSupportedVersion(1100);
        g_game.setClientVersion(1100);
        g_game.setFeature(56, true);
        g_things.init();
        g_sprites.init();
        // The .dat file is named with its extension and the .spr file without. A failed load ends
        // the program, since everything after it indexes the loaded types.
        if (!g_things.loadDat("/things.dat", g_game.getProfile()) || !g_sprites.loadSpr("/things", g_game.getProfile()))
            std::abort();
        for (int i = 0; i < Types; ++i)
            types.push_back(g_things.getThingType(static_cast<uint16_t>(100 + i), ThingCategoryItem).get());
    }
    // Puts the managers away before the file system they loaded from. The reporter in
    // bench/Main.cpp fails a benchmark that leaves directories mounted, so this must run before
    // the benchmark returns.
    ~LoadedTypes()
    {
        g_sprites.terminate();
        g_things.terminate();
        g_game.setClientVersion(0);
        g_resources.terminate();
    }

    std::vector<ThingType*> types;
};

// What a composition does at its core, plainly: the same sprites fetched,
// each blitted pixel by pixel into a 2 x 2 cell image.
size_t blitPlainly(const std::vector<ThingType*>& types)
{
    size_t kept = 0;
    for (const ThingType* type : types) {
        Image image(Size(64, 64));
        uint8_t* target = image.getPixelData();
        for (int f = 0; f < 4; ++f) {
            const ImagePtr sprite = g_sprites.getSpriteImage(static_cast<int32_t>(type->getSprites()[f]));
            const uint8_t* source = sprite->getPixelData();
            // The frames fill the image row by row: frame 1 goes to (32, 0), frame 2 to (0, 32)
            // and frame 3 to (32, 32).
            const int left = f % 2 * 32;
            const int top = f / 2 * 32;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    const uint8_t* p = source + (y * 32 + x) * 4;
                    // Clear pixels are skipped rather than copied, so 812 of a sprite's 1,024
                    // pixels are written.
                    if (p[3] != 0)
                        std::memcpy(target + ((top + y) * 64 + left + x) * 4, p, 4);
                }
        }
        // Reads one byte of each finished image, byte 263, which is the alpha of pixel (1, 1). The
        // sum is returned and kept by the caller, so the compiler cannot discard the blits; its
        // value has no other use.
        kept += image.getPixels()[64 * 4 + 7];
    }
    return kept;
}

void BM_ComposePhaseTexturesVersusPlainBlits(benchmark::State& state)
{
    LoadedTypes loaded;
    bench::compareInRounds(
        state, "ThingType: compose the phase textures of 1,000 types vs fetch and blit plainly", 2.0, Types,
        [&] {
            for (ThingType* type : loaded.types) {
                // The textures of the previous pass are dropped first, so that each pass composes
                // them anew. Releasing them is therefore part of the measured time.
                type->unloadTextures();
                type->composePhaseTexture(0);
            }
        },
        [&] { benchmark::DoNotOptimize(blitPlainly(loaded.types)); });
}
BENCHMARK(BM_ComposePhaseTexturesVersusPlainBlits)->Unit(benchmark::kMillisecond);

void BM_DrawThingTypeVersusTexturedRect(benchmark::State& state)
{
    // Declared before the quads, so it is destroyed after them: their texture references are gone
    // before the managers are terminated.
    LoadedTypes loaded;
    g_drawPool.init(0, -1, -1);
    // The same rectangles, worked out once, for the bare draws.
    struct Quad
    {
        Rect dest;
        TexturePtr texture;
        Rect src;
    };
    std::vector<Quad> quads;
    std::vector<Point> points;
    for (int i = 0; i < Types; ++i) {
        ThingType* type = loaded.types[static_cast<size_t>(i)];
        // Lays the types out 40 to a row in steps of 32 pixels: type 41 lands at (32, 32), the
        // last one, 999, at (1248, 768).
        const Point point(i % 40 * 32, i / 40 * 32);
        // Asking for each texture here keeps any composing this triggers out of the rounds, which
        // are meant to time recording alone.
        const TexturePtr texture = type->getTexture(0);
        // The frame must match the patterns passed to draw below, i % 2 across and i / 2 % 2 down.
        // With two patterns across, the index is down * 2 + across, which equals i % 4: i = 7
        // gives 1 and 1, so frame 3.
        const ThingTextureFrame& frame = type->getTextureFrames(0)->at(static_cast<size_t>(i % 4));
        points.push_back(point);
        // Source and destination have the same size, so nothing is scaled. The offset moves the
        // rectangle to where the opaque part lies within the tile.
        quads.push_back({Rect(point + frame.offset, frame.opaqueBounds.getSize()), texture, frame.opaqueBounds});
    }
    bench::compareInRounds(
        state, "ThingType: record draw vs a bare addTexturedRect of the same rectangles", 2.0, Types,
        [&] {
            g_drawPool.preDraw(FOREGROUND_MAP, [&] {
                for (int i = 0; i < Types; ++i)
                    loaded.types[static_cast<size_t>(i)]->draw(points[static_cast<size_t>(i)], 0, i % 2, i / 2 % 2,
                                                               0, 0, Color::white);
            });
        },
        [&] {
            // Records into the same pool as the measured side, so the cost of preDraw falls on
            // both and the difference is what ThingType::draw adds.
            g_drawPool.preDraw(FOREGROUND_MAP, [&] {
                for (const Quad& quad : quads)
                    g_drawPool.addTexturedRect(quad.dest, quad.texture, quad.src, Color::white);
            });
        });
    g_drawPool.terminate();
}
BENCHMARK(BM_DrawThingTypeVersusTexturedRect);

}

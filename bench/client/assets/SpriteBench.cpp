// The sprite paths a texture build runs for every sprite it draws, each
// against a reference doing the same bulk work with nothing around it: a .spr
// sprite against copying its decoded bytes, a sheet decode against liblzma's
// raw decoder on the same file, a cut among 100 sheets against allocating the
// image and copying its rows, and a satellite chunk against liblzma's
// LZMA-alone decoder on the same file.
#include <lzma.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "client/assets/SpriteAppearances.h"
#include "client/assets/SpriteManager.h"
#include "client/game/Game.h"
#include "client/map/SatelliteMap.h"
#include "framework/core/Logger.h"
#include "framework/resources/ResourceManager.h"
#include "support/AlternatingRounds.h"
#include "support/BmpWriter.h"
#include "support/SatelliteChunkWriter.h"
#include "support/SpriteFileWriter.h"
#include "support/SpriteSheetWriter.h"

namespace {

// A picture with the runs of a typical sprite: a clear border around colours.
std::vector<uint8_t> spritePicture(int width, int height, unsigned seed)
{
    // The seed fixes the sequence, so each run builds the same picture and encodes the same bytes.
    // The generator is drawn from only for pixels outside the clear strip.
    std::mt19937 random(seed);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
            // Clear are the first four columns and the first four rows: a 32 x 32 picture keeps 28
            // x 28 = 784 opaque pixels of 1,024.
            const bool clear = x < 4 || y < 4;
            // The two random bits break up the regular gradient, and the cast wraps it to a byte:
            // x = 40 gives 280, or 280 to 283 with the noise, stored as 24 to 27.
            p[0] = clear ? 0 : static_cast<uint8_t>((x * 7) ^ (random() & 3));
            p[1] = clear ? 0 : static_cast<uint8_t>(y * 5);
            p[2] = clear ? 0 : static_cast<uint8_t>(x + y);
            p[3] = clear ? 0 : 0xFF;
        }
    }
    return pixels;
}

// The span only views the text, so the string must outlive it and stay unchanged while it is in
// use.
std::span<const uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Decodes the whole stream in one call, as the sheet decoder does.
size_t rawLzmaDecode(std::span<const uint8_t> compressed, uint8_t properties, uint32_t dictionary, uint8_t* out,
                     size_t capacity)
{
    lzma_options_lzma options{};
    options.dict_size = dictionary;
    // A raw stream has no header to tell the decoder its settings, so they are unpacked from the
    // properties byte, which packs (pb * 5 + lp) * 9 + lc. For example, 93 gives lc = 3, lp = 0
    // and pb = 2.
    options.lc = properties % 9;
    options.lp = (properties / 9) % 5;
    options.pb = properties / 45;
    // liblzma reads the filters up to the entry with LZMA_VLI_UNKNOWN, so that entry must stay
    // last.
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters) != LZMA_OK)
        return 0;
    stream.next_in = compressed.data();
    stream.avail_in = compressed.size();
    stream.next_out = out;
    stream.avail_out = capacity;
    // Only a stream decoded to its end counts. Input that is cut short, or output that fills up
    // before the end, gives 0. The total is read before lzma_end releases the decoder.
    const size_t produced = lzma_code(&stream, LZMA_FINISH) == LZMA_STREAM_END ? stream.total_out : 0;
    lzma_end(&stream);
    return produced;
}

void BM_SprDecodeVersusCopy(benchmark::State& state)
{
    // mkdtemp overwrites the six X characters in place, so the path is kept in a writable string
    // and turned into a path only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "zrc-bench-spr-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    const std::filesystem::path dir = pattern;
    const std::vector<uint8_t> picture = spritePicture(32, 32, 3);
    const std::string file = sprite_file::sprFile(1, {sprite_file::runsOf(picture, false)}, false);
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before loadSpr opens it.
    std::ofstream(dir / "bench-sprites.spr", std::ios::binary)
        .write(file.data(), static_cast<std::streamsize>(file.size()));
    g_logger.setLevel(Fw::LogFatal);
    g_resources.init("zrc_bench");
    g_resources.addSearchPath(dir.string());
    g_game.setClientVersion(0);
    if (!g_sprites.loadSpr("/bench-sprites", g_game.getProfile()))
        state.SkipWithError("the file did not load");

    // Allocated once outside the rounds, so the reference times only the copy of 32 x 32 x 4 =
    // 4,096 bytes.
    std::vector<uint8_t> target(picture.size());
    bench::compareInRounds(
        state, "a .spr sprite / copying its decoded bytes", bench::NoLimit, 1,
        [] {
            bool busy = false;
            return g_sprites.fetchSprite(1, busy);
        },
        [&] {
            std::memcpy(target.data(), picture.data(), picture.size());
            // Makes the compiler treat the copied bytes as read; otherwise it could drop a copy
            // whose result nobody looks at.
            benchmark::ClobberMemory();
            return target.data();
        });

    g_sprites.unload();
    g_resources.removeSearchPath(dir.string());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SprDecodeVersusCopy);

// One encoded sheet, kept with the settings it was written with, so that the raw decoder can be
// given the same ones. The benchmarks hold it as a static, built on their first call and outside
// the timed work.
struct SheetFixture
{
    SheetFixture()
    {
        const std::vector<uint8_t> picture = spritePicture(384, 384, 5);
        file = sheet_file::file(sheet_file::bitmap(picture), options);
        // The compressed data follow the 3 padding bytes, the marker, 4
        // reserved bytes, the 3-byte size, the properties, the dictionary
        // size and 8 size bytes.
        compressed = bytesOf(file).subspan(3 + 1 + 4 + 3 + 1 + 4 + 8);
    }
    SheetFileOptions options;
    std::string file;
    // Points into file, so a copied fixture would still view the string of the one it was copied
    // from.
    std::span<const uint8_t> compressed;
};

void BM_SheetDecodeVersusLzma(benchmark::State& state)
{
    static const SheetFixture fixture;
    std::vector<uint8_t> out(SpriteAppearances::DecodeBufferSize);
    bench::compareInRounds(
        state, "a sprite sheet decode / liblzma's raw decoder", bench::NoLimit, 1,
        [&] {
            // The buffer is left without zeroing, which would add a pass over all its bytes to the
            // decode. It is allocated anew on each call, while the reference writes into one
            // buffer made beforehand.
            auto pixels = std::make_unique_for_overwrite<uint8_t[]>(SpriteSheet::PixelBytes);
            decodeSpriteSheet(bytesOf(fixture.file), pixels.get());
            return pixels;
        },
        [&] {
            return rawLzmaDecode(fixture.compressed, fixture.options.properties, fixture.options.dictionarySize,
                                 out.data(), out.size());
        });
}
BENCHMARK(BM_SheetDecodeVersusLzma)->Unit(benchmark::kMillisecond);

void BM_CutAmongSheetsVersusCopy(benchmark::State& state)
{
    static const SheetFixture fixture;
    // Starts from an empty list, so that the sheets added below are the only ones and back() is
    // the last of them.
    g_spriteAppearances.unload();
    // The sprite lies in the last of 100 sheets: every cut scans them all.
    for (int i = 0; i < 100; ++i)
        g_spriteAppearances.addSpriteSheet(std::make_shared<SpriteSheet>(1 + i * 144, 144 + i * 144, 0, "sheet"));
    SpriteSheet& last = *g_spriteAppearances.getSheets().back();
    last.pixels = std::make_unique_for_overwrite<uint8_t[]>(SpriteSheet::PixelBytes);
    decodeSpriteSheet(bytesOf(fixture.file), last.pixels.get());
    // Set after the pixels are decoded, so the sheet is not marked loaded while its buffer is
    // still unfilled. The other 99 sheets get no pixels, since the id cut lies outside their
    // ranges.
    last.loadState.store(SpriteSheet::Loaded);
    const int32_t id = last.firstId + 77;
    // Index 77 is 6 * 12 + 5, so the cell is in row 6, column 5. Its first byte is at (6 * 32 *
    // 384 + 5 * 32) * 4 = 295,552. The offset and the 77 above must change together.
    const uint8_t* block = last.pixels.get() + (static_cast<size_t>(6) * 32 * 384 + 5 * 32) * 4;

    bench::compareInRounds(
        state, "a cut among 100 sheets / allocating and copying the image", bench::NoLimit, 1,
        [&] {
            bool busy = false;
            return g_spriteAppearances.cutSprite(id, busy);
        },
        [&] {
            auto image = std::make_shared<Image>(Size(32, 32));
            for (int y = 0; y < 32; ++y)
                std::memcpy(image->getPixelData() + y * 128, block + static_cast<size_t>(y) * 384 * 4, 128);
            return image;
        });
    // This releases the manager's sheets, so last and block must not be used after it.
    g_spriteAppearances.unload();
}
BENCHMARK(BM_CutAmongSheetsVersusCopy);

void BM_ChunkDecodeVersusLzma(benchmark::State& state)
{
    static const std::string file = [] {
        BmpLayout layout;
        layout.width = 512;
        layout.height = 512;
        return satelliteChunkFile(bmpFile(layout, spritePicture(512, 512, 9)));
    }();
    std::vector<uint8_t> out(SatelliteMap::MaxDecodedBytes);
    bench::compareInRounds(
        state, "a satellite chunk decode / liblzma's LZMA-alone decoder", bench::NoLimit, 1,
        [&] {
            // The measured side also turns the decoded BMP into its result, which the reference
            // does not do, so the ratio includes that step. A failed decompression yields null.
            const auto bmp = SatelliteMap::decodeLzmaAlone(bytesOf(file));
            return bmp ? SatelliteMap::decodeBmp(*bmp) : nullptr;
        },
        [&] {
            lzma_stream stream = LZMA_STREAM_INIT;
            if (lzma_alone_decoder(&stream, SatelliteMap::DecoderMemoryLimit) != LZMA_OK)
                return size_t{0};
            // The LZMA-alone stream starts at byte 32 of the chunk file. Its own header stays in
            // the input, as this decoder takes its settings from there, unlike the raw one above.
            stream.next_in = reinterpret_cast<const uint8_t*>(file.data()) + 32;
            stream.avail_in = file.size() - 32;
            stream.next_out = out.data();
            stream.avail_out = out.size();
            const size_t produced = lzma_code(&stream, LZMA_FINISH) == LZMA_STREAM_END ? stream.total_out : 0;
            lzma_end(&stream);
            return produced;
        });
}
BENCHMARK(BM_ChunkDecodeVersusLzma)->Unit(benchmark::kMillisecond);

}

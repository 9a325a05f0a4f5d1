// Decoding PNG files: a large still image against libpng's own simplified
// reader, and an animated PNG against decoding its frames as separate files.
// Each benchmark times both sides in alternating rounds of one run and reports
// ours / reference as "ratio"; the time shown is ours.
#include "support/AlternatingRounds.h"
#include "framework/graphics/PngCodec.h"

#include <png.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

// Smooth gradients with some noise, as pictures have: neither trivially
// compressible nor random.
std::vector<uint8_t> picture(uint32_t width, uint32_t height, uint32_t seed)
{
    // Widening the first factor makes the whole product size_t, so large dimensions do not
    // overflow 32 bits.
    std::vector<uint8_t> pixels(size_t{width} * height * 4);
    uint32_t noise = seed * 2654435761u + 1;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // A linear congruential generator that relies on unsigned wraparound. The colours
            // below use its top bits, since the low bits of such a generator repeat after short
            // periods.
            noise = noise * 1664525u + 1013904223u;
            uint8_t* p = &pixels[(size_t{y} * width + x) * 4];
            // The shift by 29 leaves noise of 0 to 7, and the one by 30 below leaves 0 to 3. The
            // cast wraps the gradient round every 256 pixels.
            p[0] = static_cast<uint8_t>(x + seed * 16 + (noise >> 29));
            p[1] = static_cast<uint8_t>(y + (noise >> 30));
            p[2] = static_cast<uint8_t>((x + y) / 2 + seed);
            // Alpha stays between 252 and 255 in bands 8 pixels wide: x = 20 gives 20 / 8 = 2 and
            // so 253.
            p[3] = static_cast<uint8_t>(255 - (x / 8) % 4);
        }
    }
    return pixels;
}

std::string encode(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels)
{
    std::ostringstream out;
    savePNG(out, width, height, 4, pixels.data());
    return out.str();
}

// The span only borrows the string's bytes, so the string must outlive it.
std::span<const uint8_t> bytesOf(const std::string& file)
{
    return {reinterpret_cast<const uint8_t*>(file.data()), file.size()};
}

// Swaps which side goes first on every iteration, so that caches left warm by one side, or a drift
// in machine speed, do not favour the same side each time. Only our time is passed to the
// framework, so benchmarks using this must be registered with UseManualTime.
template<typename Ours, typename Reference>
void alternate(benchmark::State& state, std::string_view title, Ours ours, Reference reference)
{
    using Clock = std::chrono::steady_clock;
    // Returns seconds, the unit SetIterationTime expects.
    const auto timeOf = [](auto& work) {
        const auto start = Clock::now();
        work();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    double oursTotal = 0;
    double referenceTotal = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        double oursTime = 0;
        if (oursFirst) {
            oursTime = timeOf(ours);
            referenceTotal += timeOf(reference);
        } else {
            referenceTotal += timeOf(reference);
            oursTime = timeOf(ours);
        }
        oursFirst = !oursFirst;
        oursTotal += oursTime;
        state.SetIterationTime(oursTime);
    }
    state.counters["ratio"] = referenceTotal > 0 ? oursTotal / referenceTotal : 0;
    bench::recordRatio(title, oursTotal, referenceTotal, bench::NoLimit);
}

// The image is a local, so releasing its pixels is part of the measured time, just as the libpng
// side includes its malloc and free.
void decodeOurs(const std::string& file)
{
    PngImage png;
    if (loadPNG(bytesOf(file), png) != 0)
        std::abort();
    benchmark::DoNotOptimize(png.pixels.get());
}

void BM_PngDecode1024Rgba(benchmark::State& state)
{
    // Static because the framework may call this function several times while it settles on an
    // iteration count; the picture is encoded once.
    static const std::string file = encode(1024, 1024, picture(1024, 1024, 1));
    alternate(state, "PNG decode of a 1024 x 1024 RGBA picture / libpng's simplified reader",
              [&] { decodeOurs(file); },
              [&] {
                  png_image image{};
                  // libpng checks the version before it reads anything, and the remaining fields
                  // must start as zero.
                  image.version = PNG_IMAGE_VERSION;
                  if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
                      std::abort();
                  // Reading the header filled in the file's own format, so the wanted one is set
                  // after that. It must also come before PNG_IMAGE_SIZE, which computes the buffer
                  // size from it.
                  image.format = PNG_FORMAT_RGBA;
                  void* pixels = std::malloc(PNG_IMAGE_SIZE(image));
                  if (!pixels || !png_image_finish_read(&image, nullptr, pixels, 0, nullptr))
                      std::abort();
                  benchmark::DoNotOptimize(pixels);
                  std::free(pixels);
              });
}
BENCHMARK(BM_PngDecode1024Rgba)->UseManualTime()->Unit(benchmark::kMillisecond);

// Chunks of a PNG file after its signature, as (type, data) pairs.
std::vector<std::pair<std::string, std::string>> chunksOf(const std::string& file)
{
    std::vector<std::pair<std::string, std::string>> chunks;
    // Starts after the 8 signature bytes. Each chunk has 12 bytes around its data: length, type
    // and CRC. An IHDR with 13 data bytes therefore takes 25, and the next chunk starts at 33. The
    // CRC is skipped unchecked.
    for (size_t at = 8; at + 12 <= file.size();) {
        // Goes through uint8_t first, because a plain char may be signed and a byte above 127
        // would otherwise spread its sign into the upper bits.
        const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(file[at + i])); };
        const uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        chunks.emplace_back(file.substr(at + 4, 4), file.substr(at + 8, length));
        at += 12 + size_t{length};
    }
    return chunks;
}

void appendU32(std::string& out, uint32_t value)
{
    // PNG stores integers with the highest byte first, so 256 is written as 0, 0, 1, 0.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>(value >> shift));
}

std::string chunk(const std::string& type, const std::string& data)
{
    std::string out;
    appendU32(out, static_cast<uint32_t>(data.size()));
    out += type + data;
    // The CRC covers the type and the data but not the length, and the length counts the data
    // alone. An empty IEND chunk thus has length 0 and takes 12 bytes.
    const std::string covered = type + data;
    appendU32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(covered.data()),
                                               static_cast<uInt>(covered.size()))));
    return out;
}

// Ten 256 x 256 frames, each a whole picture of its own: the animation joins
// the still files' image data as its frames' data.
struct Animation
{
    std::vector<std::string> stills;
    std::string animated;
};

const Animation& tenFrames()
{
    static const Animation animation = [] {
        Animation result;
        for (uint32_t i = 0; i < 10; ++i)
            result.stills.push_back(encode(256, 256, picture(256, 256, i + 2)));
        const auto first = chunksOf(result.stills[0]);
        // The signature and header of the first still serve the whole animation, as all ten
        // pictures have the same size and format.
        std::string file = result.stills[0].substr(0, 8) + chunk("IHDR", first[0].second);
        std::string control;
        appendU32(control, 10);
        // In acTL the frame count is followed by the number of plays, where 0 means endless.
        appendU32(control, 0);
        file += chunk("acTL", control);
        // One sequence runs through fcTL and fdAT chunks together, without gaps. Frame 0 uses
        // number 0 for its fcTL and none for its IDAT; frame 1 uses 1 for its fcTL and 2 for its
        // first fdAT.
        uint32_t sequence = 0;
        for (uint32_t i = 0; i < 10; ++i) {
            std::string frame;
            appendU32(frame, sequence++);
            appendU32(frame, 256);
            appendU32(frame, 256);
            appendU32(frame, 0);
            appendU32(frame, 0);
            // The length is given explicitly because the literal starts with a zero byte, at which
            // a plain C string would end.
            frame += std::string("\x00\x01\x00\x0A\x00\x00", 6);
            file += chunk("fcTL", frame);
            for (const auto& [type, data] : chunksOf(result.stills[i])) {
                if (type != "IDAT")
                    continue;
                // The first frame stays in ordinary IDAT chunks, which readers without animation
                // support can show. Later frames carry the same compressed data in fdAT, behind a
                // sequence number.
                if (i == 0) {
                    file += chunk("IDAT", data);
                } else {
                    std::string numbered;
                    appendU32(numbered, sequence++);
                    file += chunk("fdAT", numbered + data);
                }
            }
        }
        result.animated = file + chunk("IEND", "");

        // Both sides must decode the same pictures.
        PngImage animated;
        PngImage last;
        const size_t frameBytes = 256 * 256 * 4;
        // Compares the tenth frame, which begins 9 * 262,144 = 2,359,296 bytes into the pixels.
        // The frame count is tested first, so the comparison does not run on an animation with
        // fewer frames.
        if (loadPNG(bytesOf(result.animated), animated) != 0 || animated.frameCount != 10 ||
            loadPNG(bytesOf(result.stills[9]), last) != 0 ||
            std::memcmp(animated.pixels.get() + 9 * frameBytes, last.pixels.get(), frameBytes) != 0)
            std::abort();
        return result;
    }();
    return animation;
}

void BM_ApngDecodeTenFrames(benchmark::State& state)
{
    const Animation& animation = tenFrames();
    alternate(state, "animated PNG decode / its frames decoded as separate files",
              [&] { decodeOurs(animation.animated); },
              [&] {
                  for (const std::string& still : animation.stills)
                      decodeOurs(still);
              });
}
BENCHMARK(BM_ApngDecodeTenFrames)->UseManualTime()->Unit(benchmark::kMillisecond);

}

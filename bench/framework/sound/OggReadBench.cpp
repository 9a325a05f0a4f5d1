// Decoding a 10 s stereo tone through OggSoundFile::read (the virtual file
// system's in-memory copy behind libvorbisfile's callbacks) against ov_read
// called directly on the same bytes over plain memory callbacks, with the
// same request size. Rounds alternate within each iteration; the counter
// "speed_ratio" is the direct time over ours (1.0: as fast).
#include "support/AlternatingRounds.h"
#include "support/MountedDirectory.h"
#include "framework/resources/ResourceManager.h"
#include "framework/sound/OggSoundFile.h"
#include "support/OggVorbisWriter.h"
#include "support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// At two channels of 16-bit samples this is 25,600 frames, about 0.58 s, so the 1,764,000 bytes of
// the tone take 17 full requests and a shorter one.
constexpr int RequestSize = 102400; // one stream piece

struct ToneFile
{
    // The encoded bytes are kept as well as written out, so that both decoders work on identical
    // input.
    ToneFile() : bytes(ogg_fixture::encodeSine(2, 44100, 10 * 44100)) { dir.write("tone.ogg", bytes); }
    std::string bytes;
    TemporaryDirectory dir{"zrc-bench"};
};

ToneFile& toneFile()
{
    static ToneFile file;
    return file;
}

// The reference decoder: libvorbisfile over the bytes in memory.
struct DirectDecoder
{
    // Only a reference to the bytes is held, so the string must outlive the decoder; the static
    // ToneFile does.
    explicit DirectDecoder(const std::string& bytes) : bytes(bytes)
    {
        const ov_callbacks callbacks{
            [](void* out, size_t size, size_t count, void* self) -> size_t {
                auto* d = static_cast<DirectDecoder*>(self);
                // Only whole items are handed out, and never past the end: with size 1, count 8500
                // and 100 bytes left, n is 100, and on the next call 0, which libvorbisfile takes
                // as the end of the data.
                const size_t n = std::min(size * count, d->bytes.size() - d->position) / size;
                std::memcpy(out, d->bytes.data() + d->position, n * size);
                d->position += n * size;
                return n;
            },
            [](void* self, ogg_int64_t offset, int origin) -> int {
                auto* d = static_cast<DirectDecoder*>(self);
                const int64_t base = origin == SEEK_SET ? 0
                    : origin == SEEK_CUR                ? static_cast<int64_t>(d->position)
                                                        : static_cast<int64_t>(d->bytes.size());
                const int64_t target = base + offset;
                // A target equal to the size is allowed, because libvorbisfile seeks to the end to
                // learn the length. A refused seek leaves position as it was.
                if (target < 0 || target > static_cast<int64_t>(d->bytes.size()))
                    return -1;
                d->position = static_cast<size_t>(target);
                return 0;
            },
            nullptr,
            [](void* self) -> long { return static_cast<long>(static_cast<DirectDecoder*>(self)->position); },
        };
        // The callbacks get this pointer back as self, so the object must stay at its address for
        // as long as the file is open.
        if (ov_open_callbacks(this, &file, nullptr, 0, callbacks) != 0)
            std::abort();
    }
    // Frees the decoder's state only; with no close callback given, the bytes stay with their
    // owner.
    ~DirectDecoder() { ov_clear(&file); }

    // The same loop as a read of RequestSize bytes, straight on ov_read.
    int read(char* out, int count)
    {
        int produced = 0;
        while (count > 0) {
            int section = 0;
            // One call returns no more than one decoded packet, hence the loop. The arguments 0,
            // 2, 1 ask for little-endian, 16-bit, signed samples.
            const long got = ov_read(&file, out + produced, count, 0, 2, 1, &section);
            // Zero is the end of the stream and a negative value an error; either way the caller
            // gets what was produced so far.
            if (got <= 0)
                break;
            count -= static_cast<int>(got);
            produced += static_cast<int>(got);
        }
        return produced;
    }

    const std::string& bytes;
    size_t position = 0;
    OggVorbis_File file{};
};

// Both decoders are timed by this one loop, so its overhead falls on each alike. It reads from the
// current position until a read returns nothing, adding to total, so the caller must rewind first.
template<typename Decoder>
double decodeWhole(Decoder& decoder, std::vector<char>& piece, size_t& total)
{
    const auto start = std::chrono::steady_clock::now();
    for (int got; (got = decoder.read(piece.data(), RequestSize)) > 0;)
        total += static_cast<size_t>(got);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_OggSoundFileReadAgainstOvRead(benchmark::State& state)
{
    ToneFile& tone = toneFile();
    const bench::MountedDirectory mounted(tone.dir.path().string());
    const SoundFilePtr ours = SoundFile::loadSoundFile("/tone.ogg");
    DirectDecoder direct(tone.bytes);
    std::vector<char> piece(RequestSize);
    double oursTime = 0, directTime = 0;
    size_t oursBytes = 0, directBytes = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        // The previous iteration left both decoders at the end of the tone; they are rewound here,
        // before either clock starts.
        ours->reset();
        ov_pcm_seek(&direct.file, 0);
        if (oursFirst) {
            oursTime += decodeWhole(*ours, piece, oursBytes);
            directTime += decodeWhole(direct, piece, directBytes);
        } else {
            directTime += decodeWhole(direct, piece, directBytes);
            oursTime += decodeWhole(*ours, piece, oursBytes);
        }
        // Swapping the order each iteration keeps one side from always running second, on caches
        // the other has warmed.
        oursFirst = !oursFirst;
    }
    // The totals cover all iterations, so times are compared only for equal amounts of decoded
    // sound.
    if (oursBytes != directBytes)
        state.SkipWithError("the two decoders produced different lengths");
    state.SetBytesProcessed(static_cast<int64_t>(oursBytes + directBytes));
    // Above 1 means ours is faster: 2.0 s for ours against 1.8 s direct gives 0.9. recordRatio
    // below takes our time first.
    state.counters["speed_ratio"] = oursTime > 0 ? directTime / oursTime : 0;
    bench::recordRatio("OggSoundFile::read of a 10 s tone / ov_read on plain memory", oursTime, directTime,
                       bench::NoLimit);
}
BENCHMARK(BM_OggSoundFileReadAgainstOvRead)->Unit(benchmark::kMillisecond);

}

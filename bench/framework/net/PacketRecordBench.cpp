// Recording a received 1 KiB message (its line goes to the record file in one
// write, so that a crash loses no line already recorded) against hex-encoding
// the same bytes into a reserved string with a plain loop and writing that
// line to a file of its own, in alternating rounds of one benchmark. Both
// files start afresh every few thousand lines, outside the timed part, so the
// benchmark neither fills the disk nor reaches the recorder's size limit.
// "ratio" is the recorder's time over the reference's (wanted: at most 3).
#include "framework/net/OutputMessage.h"
#include "framework/net/PacketRecorder.h"
#include "support/AlternatingRounds.h"
#include "support/TemporaryDirectory.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int Batch = 16;
constexpr size_t MessageSize = 1024;
constexpr int LinesPerFile = 4096;

double nanosSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

void BM_PacketRecorderLineVersusHexLoop(benchmark::State& state)
{
    // The recorder writes into "records" of the current directory.
    TemporaryDirectory dir("zrc-bench-records");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    {
        OutputMessage message;
        std::string body(MessageSize, '\0');
        for (size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<char>(i * 37 + 11);
        message.addBytes(body);

        std::optional<PacketRecorder> recorder;
        int recorderLines = LinesPerFile;
        const int file = ::open((dir / "reference.rec").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        int referenceLines = 0;
        std::string reference;
        reference.reserve(2 * MessageSize + 32);
        bench::compareTimedRounds(
            state, "recording a received 1 KiB message / hex-encoding and writing its bytes", 3.0, Batch,
            [&] {
                if (recorderLines >= LinesPerFile) {
                    recorder.reset();
                    recorder.emplace("bench.rec");
                    // The first sent message is never written.
                    recorder->recordSent(message);
                    recorderLines = 0;
                }
                const auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < Batch; ++i)
                    recorder->recordSent(message);
                const double nanos = nanosSince(start);
                benchmark::DoNotOptimize(recorder->isWriting());
                recorderLines += Batch;
                return nanos;
            },
            [&] {
                if (referenceLines >= LinesPerFile) {
                    benchmark::DoNotOptimize(::ftruncate(file, 0));
                    referenceLines = 0;
                }
                static constexpr char Digits[] = "0123456789abcdef";
                const auto start = std::chrono::steady_clock::now();
                ssize_t written = 0;
                for (int i = 0; i < Batch; ++i) {
                    reference.clear();
                    for (const char c : body) {
                        const auto byte = static_cast<uint8_t>(c);
                        reference.push_back(Digits[byte >> 4]);
                        reference.push_back(Digits[byte & 15]);
                    }
                    reference.push_back('\n');
                    written += ::write(file, reference.data(), reference.size());
                }
                const double nanos = nanosSince(start);
                benchmark::DoNotOptimize(written);
                referenceLines += Batch;
                return nanos;
            });
        ::close(file);
    }
    std::filesystem::current_path(previous);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Batch * MessageSize));
}
BENCHMARK(BM_PacketRecorderLineVersusHexLoop);

}

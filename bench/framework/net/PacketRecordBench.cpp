// Recording a received 1 KiB message (its line goes to the recorder's buffer,
// which is written to the record file in large pieces) against hex-encoding
// the same bytes into a reserved string with a plain loop, in alternating
// rounds of one benchmark. "ratio" is the recorder's time over the
// reference's (wanted: at most 3).
#include "framework/net/OutputMessage.h"
#include "framework/net/PacketRecorder.h"
#include "support/AlternatingRounds.h"
#include "support/TemporaryDirectory.h"

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

namespace {

constexpr int Batch = 16;
constexpr size_t MessageSize = 1024;

void BM_PacketRecorderLineVersusHexLoop(benchmark::State& state)
{
    // The recorder writes into "records" of the current directory.
    TemporaryDirectory dir("zrc-bench-records");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    {
        PacketRecorder recorder("bench.rec");
        OutputMessage message;
        std::string body(MessageSize, '\0');
        for (size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<char>(i * 37 + 11);
        message.addBytes(body);
        // The first sent message is never written.
        recorder.recordSent(message);

        std::string reference;
        reference.reserve(Batch * (2 * MessageSize + 32));
        bench::compareInRounds(
            state, "recording a received 1 KiB message / hex-encoding its bytes", 3.0, Batch,
            [&] {
                for (int i = 0; i < Batch; ++i)
                    recorder.recordSent(message);
                return recorder.isWriting();
            },
            [&] {
                static constexpr char Digits[] = "0123456789abcdef";
                reference.clear();
                for (int i = 0; i < Batch; ++i) {
                    for (const char c : body) {
                        const auto byte = static_cast<uint8_t>(c);
                        reference.push_back(Digits[byte >> 4]);
                        reference.push_back(Digits[byte & 15]);
                    }
                    reference.push_back('\n');
                }
                return reference.size();
            });
    }
    std::filesystem::current_path(previous);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Batch * MessageSize));
}
BENCHMARK(BM_PacketRecorderLineVersusHexLoop);

}

// The receive and send paths of the game framing against references doing the
// same work on the same bytes, timed in alternating rounds of one benchmark:
// - framing and unframing with every switch off against memcpy of the body;
//   "of_memcpy" is the share of memcpy's throughput (wanted: at least 0.25);
// - the same with the checksum against zlib's adler32 of the body, once for
//   each side; "of_adler32" is the share (wanted: at least 0.9);
// - XTEA against the loopback server's plain reference loop; "ratio" is our
//   time over the reference's (wanted: at most 1 / 0.9);
// - inflating a message in place against inflating the same bytes with zlib
//   directly; "ratio" as above (wanted: at most 1.15).
#include "framework/net/InputMessage.h"
#include "framework/net/MessageFraming.h"
#include "framework/net/MessageInflater.h"
#include "framework/net/OutputMessage.h"
#include "support/AlternatingRounds.h"
#include "support/GameWire.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include <benchmark/benchmark.h>
#include <zlib.h>

namespace {

using Clock = std::chrono::steady_clock;

std::string bodyOf(size_t size)
{
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i)
        body[i] = static_cast<char>(i * 31 + 7);
    return body;
}

// A batch of messages is framed in place and read back from the frame as the
// receive path reads it from the socket (one copy into the input message);
// the reference copies each body once, or takes its Adler-32 twice (once for
// each side). Messages are refilled between rounds, outside both times.
void frameBatch(benchmark::State& state, bool checksum)
{
    constexpr int Batch = 32;
    const size_t size = static_cast<size_t>(state.range(0));
    const std::string body = bodyOf(size);
    std::vector<std::unique_ptr<OutputMessage>> messages;
    for (int i = 0; i < Batch; ++i)
        messages.push_back(std::make_unique<OutputMessage>());
    InputMessage input;
    MessageFraming framing;
    if (checksum)
        framing.enableChecksum();
    std::vector<uint8_t> copies(size);

    Clock::duration workTime{}, referenceTime{};
    for (auto _ : state) {
        for (const auto& message : messages)
            message->setBuffer(body);

        const auto start = Clock::now();
        int32_t unread = 0;
        for (const auto& message : messages) {
            framing.frame(*message);
            const uint8_t* frame = message->messagePointer();
            framing.beginFrame(input);
            const uint32_t count = framing.readSizeField(input, frame);
            framing.readBody(input, frame + 2, count);
            unread += input.getUnreadSize();
        }
        benchmark::DoNotOptimize(unread);
        const auto between = Clock::now();
        uint32_t sums = 0;
        for (int i = 0; i < Batch; ++i) {
            if (checksum) {
                sums += static_cast<uint32_t>(adler32(1, reinterpret_cast<const Bytef*>(body.data()), size));
                sums += static_cast<uint32_t>(adler32(1, reinterpret_cast<const Bytef*>(body.data()), size));
            } else {
                std::memcpy(copies.data(), body.data(), size);
                benchmark::ClobberMemory();
            }
        }
        benchmark::DoNotOptimize(sums);
        const auto end = Clock::now();
        workTime += between - start;
        referenceTime += end - between;
        if (unread != static_cast<int32_t>(Batch * size))
            state.SkipWithError(("a message did not come back whole: " + std::to_string(unread)).c_str());
    }
    state.counters[checksum ? "of_adler32" : "of_memcpy"] =
        static_cast<double>(referenceTime.count()) / static_cast<double>(workTime.count());
    bench::recordRatio((checksum ? "framing with checksum of " : "framing of ") + std::to_string(size) +
                           (checksum ? "-byte messages / two Adler-32 each" : "-byte messages / a memcpy each"),
                       static_cast<double>(workTime.count()), static_cast<double>(referenceTime.count()),
                       bench::NoLimit);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Batch * size));
}

void BM_FramingVersusMemcpy(benchmark::State& state)
{
    frameBatch(state, false);
}
BENCHMARK(BM_FramingVersusMemcpy)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);

void BM_ChecksumFramingVersusAdler32(benchmark::State& state)
{
    frameBatch(state, true);
}
BENCHMARK(BM_ChecksumFramingVersusAdler32)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);

void BM_XteaVersusReferenceLoop(benchmark::State& state)
{
    const XteaKey key = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};
    const XteaCipher cipher(key);
    std::string ours = bodyOf(static_cast<size_t>(state.range(0)));
    std::string reference = ours;
    bench::compareInRounds(
        state, fmt::format("XTEA both ways over {} bytes / the reference loop", state.range(0)), 1 / 0.9, 1,
        [&] {
            cipher.encrypt(reinterpret_cast<uint8_t*>(ours.data()), ours.size());
            cipher.decrypt(reinterpret_cast<uint8_t*>(ours.data()), ours.size());
            return ours[0];
        },
        [&] {
            gamewire::xteaEncrypt(reinterpret_cast<uint8_t*>(reference.data()), reference.size(), key);
            gamewire::xteaDecrypt(reinterpret_cast<uint8_t*>(reference.data()), reference.size(), key);
            return reference[0];
        });
    if (ours != reference)
        state.SkipWithError("the two ciphers disagree");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * ours.size()));
}
BENCHMARK(BM_XteaVersusReferenceLoop)->Arg(64)->Arg(4096);

// One whole deflate stream a message, as a server sends them in the first
// inflating mode: the message is refilled and inflated in place; zlib inflates
// the same bytes into a buffer of its own.
void BM_InflateVersusZlib(benchmark::State& state)
{
    std::string body;
    for (int i = 0; body.size() < static_cast<size_t>(state.range(0)); ++i)
        body += "creature " + std::to_string(i % 97) + " walks north; ";
    body.resize(static_cast<size_t>(state.range(0)));
    const std::string compressed = gamewire::deflateWhole(body);

    InputMessage input;
    MessageInflater inflater;
    z_stream stream = {};
    inflateInit2(&stream, -15);
    std::vector<uint8_t> output(MessageBuffer::Capacity);

    bench::compareInRounds(
        state, fmt::format("inflating a {}-byte message in place / zlib into a buffer", state.range(0)), 1.15, 1,
        [&] {
            input.resetForRead();
            input.appendBytes(reinterpret_cast<const uint8_t*>(compressed.data()), compressed.size());
            return inflater.inflate(input) ? input.getUnreadSize() : -1;
        },
        [&] {
            inflateReset(&stream);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
            stream.avail_in = static_cast<uInt>(compressed.size());
            stream.next_out = output.data();
            stream.avail_out = static_cast<uInt>(output.size());
            inflate(&stream, Z_FINISH);
            return static_cast<int32_t>(output.size() - stream.avail_out);
        });
    inflateEnd(&stream);
    if (input.getUnreadSize() != static_cast<int32_t>(body.size()))
        state.SkipWithError("the message did not inflate to its body");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_InflateVersusZlib)->Arg(512)->Arg(16384);

}

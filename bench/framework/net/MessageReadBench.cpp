// Reading a whole 64 KiB message as u32 values, every read checked, against a
// memcpy of the same bytes: the parsers read every received message this way.
// Both run in alternating rounds of one benchmark, so that the ratio compares
// them under the same machine state; "of_memcpy" is the read's share of
// memcpy's throughput, taken from the fastest round of each, which other
// programs on the machine disturb least.
#include "support/AlternatingRounds.h"
#include "framework/net/InputMessage.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using Clock = std::chrono::steady_clock;

void BM_InputMessageReadU32VersusMemcpy(benchmark::State& state)
{
    InputMessage message;
    message.reserveHeader(message.getMaxHeaderSize());
    std::vector<uint8_t> bytes(MessageBuffer::Capacity);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + 1);
    message.appendBytes(bytes.data(), bytes.size());
    std::vector<uint8_t> copy(bytes.size());

    Clock::duration fastestRead = Clock::duration::max();
    Clock::duration fastestCopy = Clock::duration::max();
    for (auto _ : state) {
        // Back to the first byte without touching the content.
        message.reserveHeader(message.getMaxHeaderSize());
        const auto readStart = Clock::now();
        uint32_t sum = 0;
        for (size_t i = 0; i < MessageBuffer::Capacity / 4; ++i)
            sum += message.getU32();
        benchmark::DoNotOptimize(sum);
        const auto copyStart = Clock::now();
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const auto end = Clock::now();
        fastestRead = std::min(fastestRead, copyStart - readStart);
        fastestCopy = std::min(fastestCopy, end - copyStart);
    }
    const double read = std::chrono::duration<double>(fastestRead).count();
    const double copied = std::chrono::duration<double>(fastestCopy).count();
    state.counters["read_GBps"] = static_cast<double>(bytes.size()) / read / 1e9;
    state.counters["memcpy_GBps"] = static_cast<double>(bytes.size()) / copied / 1e9;
    state.counters["of_memcpy"] = copied / read;
    bench::recordRatio("InputMessage getU32 over a full buffer / memcpy of it (fastest rounds)", read, copied,
                       bench::NoLimit);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_InputMessageReadU32VersusMemcpy);

}

/*
 * Measures turning text into a colour, one case per notation through the same loop so that their
 * times compare directly, and turning a colour back into text.
 */
#include "framework/core/Color.h"
#include "framework/core/stdext/Cast.h"

#include <benchmark/benchmark.h>

#include <string>

// Style and markup loading reads many colours; each notation takes its own path.
static void BM_ColorRead(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        // Made anew each time, so that no parse starts from the colour the last one left; its
        // construction is part of the measured time.
        Color color;
        benchmark::DoNotOptimize(stdext::tryCast(text, color));
        benchmark::DoNotOptimize(color);
    }
}
BENCHMARK_CAPTURE(BM_ColorRead, hex, std::string("#ff8800cc"));
BENCHMARK_CAPTURE(BM_ColorRead, constantName, std::string("lightGray"));
BENCHMARK_CAPTURE(BM_ColorRead, cssName, std::string("MediumSpringGreen"));
BENCHMARK_CAPTURE(BM_ColorRead, rgba, std::string("rgba(255, 128, 0, 0.5)"));
BENCHMARK_CAPTURE(BM_ColorRead, hsl, std::string("hsl(210, 50%, 40%)"));

static void BM_ColorWrite(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(stdext::castOrThrow<std::string>(Color::orange));
}
BENCHMARK(BM_ColorWrite);

/*
 * Times clipping 64 rectangles to one region and uniting whatever stays visible.
 */
#include "framework/core/Rect.h"

#include <benchmark/benchmark.h>

#include <vector>

// Layout and clipping intersect and unite rectangles for every widget each frame.
static void BM_RectIntersectUnite(benchmark::State& state)
{
    std::vector<Rect> rects;
    for (int i = 0; i < 64; ++i)
        rects.emplace_back((i * 37) % 500, (i * 53) % 400, 20 + i % 30, 10 + i % 25);
    const Rect clip(100, 100, 300, 200);
    for (auto _ : state) {
        Rect bounds;
        for (const Rect& r : rects) {
            const Rect visible = r.intersection(clip);
            // Rectangles that miss the clip are left out of the union, such as i = 0 at (0, 0)
            // with size 20 x 10, which ends before x = 100.
            if (!visible.isEmpty())
                bounds = bounds.united(visible);
        }
        benchmark::DoNotOptimize(bounds);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rects.size()));
}
BENCHMARK(BM_RectIntersectUnite);

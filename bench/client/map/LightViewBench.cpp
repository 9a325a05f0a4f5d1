// The light map of a 37 x 29 tile view with 200 lights, computed by the light
// view, against a naive loop of every light against every tile.
#include "client/map/LightView.h"
#include "framework/core/Logger.h"
#include "framework/graphics/DrawPoolManager.h"
#include "support/AlternatingRounds.h"

#include <cmath>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

// Times how the light view builds a frame against the plainest way to do the same job. One set of
// random lights is kept in two forms: points with lights for the view, and flat records with ready
// colours for the loop. Each measured frame hands every light to the view again inside the light
// pool and draws it, while the other side fills a plain four-byte pixel buffer. The draw pool is
// set up before the view and taken down after the last round.
constexpr int Width = 37;
constexpr int Height = 29;
constexpr int Tile = 32;
constexpr int Lights = 200;

struct NaiveLight
{
    int x, y, intensity;
    Color color;
};

// Every light against every tile, its distance always taken.
void naiveLightMap(const std::vector<NaiveLight>& lights, std::vector<uint8_t>& pixels)
{
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            // Distances run from the middle of the tile, in pixels: column 2 has its centre at 2 *
            // 32 + 16 = 80.
            const float cx = static_cast<float>(x * Tile + Tile / 2);
            const float cy = static_cast<float>(y * Tile + Tile / 2);
            float r = 0, g = 0, b = 0;
            for (const NaiveLight& light : lights) {
                const float distance = std::hypot(cx - static_cast<float>(light.x), cy - static_cast<float>(light.y)) / Tile;
                // Strength falls by 0.2 per tile and is capped at 1: intensity 6 gives 1 up to one
                // tile away, 0.6 at three tiles and 0 at six. Farther out it turns negative, which
                // the next test drops.
                const float v = std::min((static_cast<float>(light.intensity) - distance) * 0.2f, 1.0f);
                if (v < 0.01f)
                    continue;
                // The strongest light wins in each channel. Overlapping lights don't add up, so no
                // channel exceeds the brightest light's own component.
                r = std::max(r, light.color.getRed() * v);
                g = std::max(g, light.color.getGreen() * v);
                b = std::max(b, light.color.getBlue() * v);
            }
            uint8_t* p = pixels.data() + (static_cast<size_t>(y) * Width + x) * 4;
            p[0] = static_cast<uint8_t>(r);
            p[1] = static_cast<uint8_t>(g);
            p[2] = static_cast<uint8_t>(b);
            p[3] = 255;
        }
}

void BM_LightMapVersusNaiveLoop(benchmark::State& state)
{
    g_logger.setLevel(Fw::LogFatal);
    g_drawPool.init(0, -1, -1);
    const auto view = std::make_shared<LightView>();
    view->resize(Size(Width, Height), Tile);
    view->setGlobalLight(Light(40, 215));
    // The fixed seed gives repeated runs the same lights to work on.
    std::mt19937 random(5);
    std::vector<NaiveLight> lights;
    std::vector<std::pair<Point, Light>> sources;
    for (int i = 0; i < Lights; ++i) {
        const Point point(static_cast<int>(random() % (Width * Tile)), static_cast<int>(random() % (Height * Tile)));
        const Light light(static_cast<uint8_t>(1 + random() % 6), static_cast<uint8_t>(1 + random() % 215));
        sources.emplace_back(point, light);
        lights.push_back({point.x, point.y, light.intensity, Color::fromCubeIndex(light.color, 1.0f)});
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(Width) * Height * 4);
    int frame = 0;
    bench::compareInRounds(
        state, "LightView: light map of 37 x 29 tiles and 200 lights vs every light against every tile", 1.2, 1,
        [&] {
            // Two source rectangles in turn: every frame differs from the last.
            const Rect src(0, ++frame % 2, Width * Tile, Height * Tile);
            g_drawPool.preDraw(LIGHT, [&] {
                view->resetFrame();
                for (const auto& [point, light] : sources)
                    view->addLight(point, light);
                view->draw(Rect(0, 0, Width * Tile, Height * Tile), src);
            });
        },
        [&] { naiveLightMap(lights, pixels); });
    // Nothing else reads the naive loop's pixels; this keeps their writes from being dropped as
    // unused.
    benchmark::DoNotOptimize(pixels.data());
    g_drawPool.terminate();
}
BENCHMARK(BM_LightMapVersusNaiveLoop);

}

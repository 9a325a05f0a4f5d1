// Particles: one fixed step of 10 effects of 1,000 particles each against a
// plain loop doing the same position, velocity, colour and size arithmetic
// over 10,000 structs in an array; drawing them against recording as many
// plain rectangles; and the catch-up after a 10 s stall, reported as a
// multiple of one step.
#include "framework/core/Clock.h"
#include "framework/core/Color.h"
#include "framework/core/Rect.h"
#include "framework/core/stdext/Random.h"
#include "framework/graphics/particles/ParticleDrawTarget.h"
#include "framework/graphics/particles/ParticleManager.h"
#include "framework/markup/ZRMLDocument.h"

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/AlternatingRounds.h"

namespace {

constexpr int EffectCount = 10;
constexpr int ParticlesPerEffect = 1000;
// Taken from the particle system itself, so that plainStep advances by the same time as the real
// step.
constexpr float Step = ParticleSystem::Step;

// One burst of 1,000 moving particles that live far longer than any run,
// changing colour and size all the while.
constexpr const char* Document = "Particle\n"
                                 "  name: mote\n"
                                 "  colors: red blue\n"
                                 "  colors-stops: 0 1\n"
                                 "  duration: 100000\n"
                                 "  size: 8 8\n"
                                 "  final-size: 2 2\n"
                                 "Effect\n"
                                 "  name: cloud\n"
                                 "  System\n"
                                 "    Emitter\n"
                                 "      burst-rate: 0\n"
                                 "      burst-count: 1000\n"
                                 "      particle-type: mote\n";

// 10 running effects whose particles were all emitted in a first step.
struct Effects
{
    Effects()
    {
        // Seeding before anything is emitted makes the random values repeat from one run to the
        // next. The document has to be loaded before createEffect can find "cloud" by name.
        stdext::randomGenerator().seed(28);
        std::istringstream in(Document);
        g_particles.loadDocument(ZRMLDocument::parse(in, "bench.zrps", {}));
        for (int i = 0; i < EffectCount; ++i) {
            const ParticleEffectPtr effect = g_particles.createEffect("cloud");
            // The burst is emitted here, so the particles exist before plainCopies reads them and
            // before any timing starts.
            effect->getSystems().front()->step();
            effects.push_back(effect);
        }
    }
    // Terminates the global manager that all instances share, so two Effects objects must not
    // overlap: the first one destroyed would terminate it under the other.
    ~Effects() { g_particles.terminate(); }

    size_t particleCount() const
    {
        // Looks at the first system of each effect, which is enough because the document declares
        // one System per Effect.
        size_t count = 0;
        for (const ParticleEffectPtr& effect : effects)
            count += effect->getSystems().front()->getParticles().size();
        return count;
    }

    std::vector<ParticleEffectPtr> effects;
};

// What a particle's step computes, held in a plain struct.
struct PlainParticle
{
    PointF position;
    PointF velocity;
    PointF acceleration;
    Color colors[2];
    float stops[2];
    Color color;
    Size startSize;
    Size finalSize;
    Size size;
    Rect rect;
    float duration;
    float elapsed;
};

// Takes position, velocity and elapsed time from the live particles. The colours, stops, sizes and
// duration repeat the values in Document, so a change there has to be made here as well.
std::vector<PlainParticle> plainCopies(const Effects& effects)
{
    std::vector<PlainParticle> plain;
    for (const ParticleEffectPtr& effect : effects.effects) {
        for (const ParticlePtr& particle : effect->getSystems().front()->getParticles()) {
            // Value-initialised, because the current colour, size and rectangle are not filled in
            // here; plainStep computes them.
            PlainParticle p{};
            p.position = particle->getPosition();
            p.velocity = particle->getVelocity();
            p.acceleration = PointF(1.0f, 2.0f);
            p.colors[0] = Color::red;
            p.colors[1] = Color::blue;
            p.stops[0] = 0.0f;
            p.stops[1] = 1.0f;
            p.startSize = Size(8, 8);
            p.finalSize = Size(2, 2);
            p.duration = 100000.0f;
            p.elapsed = particle->getElapsedTime();
            plain.push_back(p);
        }
    }
    return plain;
}

// The order matters: colour and size use the elapsed time from before this step, the position
// moves by the old velocity, and the rectangle is built from the new position and size. Elapsed
// time advances last.
void plainStep(std::vector<PlainParticle>& particles)
{
    for (PlainParticle& p : particles) {
        const float t = p.elapsed / p.duration;
        // Position between the two stops, from 0 to 1. At 50,000 of 100,000 seconds t is 0.5 and f
        // is 0.5, so the colour is half red and half blue.
        const float f = (t - p.stops[0]) / (p.stops[1] - p.stops[0]);
        p.color = p.colors[1] * f + p.colors[0] * (1.0f - f);
        const int rateW = static_cast<int>(
            (static_cast<float>(p.finalSize.width()) - static_cast<float>(p.startSize.width())) / p.duration);
        const int rateH = static_cast<int>(
            (static_cast<float>(p.finalSize.height()) - static_cast<float>(p.startSize.height())) / p.duration);
        p.size = Size(p.startSize.width() + static_cast<int>(static_cast<float>(rateW) * p.elapsed),
                      p.startSize.height() + static_cast<int>(static_cast<float>(rateH) * p.elapsed));
        // The vertical part is negated, so a positive y velocity lowers the y coordinate.
        p.position += PointF(p.velocity.x * Step, -p.velocity.y * Step);
        p.velocity += p.acceleration * Step;
        // The position is the centre of the rectangle. With size 8 x 8, a position of (100.7,
        // 50.2) is cut to (100, 50) and gives a top left corner of (96, 46).
        p.rect = Rect(static_cast<int>(p.position.x) - p.size.width() / 2,
                      static_cast<int>(p.position.y) - p.size.height() / 2, p.size);
        p.elapsed += Step;
    }
}

void BM_ParticleStep(benchmark::State& state)
{
    Effects effects;
    std::vector<PlainParticle> plain = plainCopies(effects);
    // Stops the run unless both sides hold exactly 10,000 particles, since a ratio between unequal
    // amounts of work would mean nothing.
    if (effects.particleCount() != EffectCount * ParticlesPerEffect || plain.size() != effects.particleCount())
        std::abort();
    bench::compareInRounds(
        state, "a step of 10 effects of 1,000 particles / the same arithmetic over an array", bench::NoLimit, 1,
        [&] {
            for (const ParticleEffectPtr& effect : effects.effects)
                effect->getSystems().front()->step();
            // Hands back a rectangle that the step computed, so the work has a visible result; the
            // reference returns its counterpart.
            return effects.effects.front()->getSystems().front()->getParticles().front()->getRect();
        },
        [&] {
            plainStep(plain);
            return plain.front().rect;
        });
}

// Records filled rectangles as the draw pools would, into a list.
class RecordingTarget : public ParticleDrawTarget
{
public:
    struct Draw
    {
        Rect rect;
        Color color;
    };
    // The target is installed for the lifetime of this object, and effect->draw() then reaches
    // addFilledRect without being given a target.
    RecordingTarget() { install(this); }
    ~RecordingTarget() override { install(nullptr); }
    // Not copyable, because the installed pointer refers to this very object, and destroying a
    // copy would uninstall the target while the original was still in use.
    RecordingTarget(const RecordingTarget&) = delete;
    RecordingTarget& operator=(const RecordingTarget&) = delete;

    void addFilledRect(const Rect& rect, const Color& color) override { draws.push_back({rect, color}); }

    std::vector<Draw> draws;
};

void BM_ParticleDraw(benchmark::State& state)
{
    Effects effects;
    const std::vector<PlainParticle> plain = plainCopies(effects);
    RecordingTarget target;
    std::vector<RecordingTarget::Draw> plainDraws;
    // Room for one rectangle per particle is reserved on both sides. Clearing a vector keeps its
    // capacity, so the rounds measure recording and not the growth of the lists.
    target.draws.reserve(plain.size());
    plainDraws.reserve(plain.size());
    bench::compareInRounds(
        state, "drawing 10,000 particles / recording as many rectangles", bench::NoLimit, 1,
        [&] {
            target.draws.clear();
            for (const ParticleEffectPtr& effect : effects.effects)
                effect->draw();
            return target.draws.size();
        },
        [&] {
            plainDraws.clear();
            for (const PlainParticle& p : plain)
                plainDraws.push_back({p.rect, p.color});
            return plainDraws.size();
        });
}

// The catch-up after a stall runs every due step at once, without bound.
void BM_ParticleStallCatchUp(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    // Both totals run over all iterations and are divided once at the end, which evens out noise
    // in single iterations.
    Clock::duration catchUp{};
    Clock::duration oneStep{};
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs new effects, because the catch-up advances the particles it runs
        // on. Building them is kept out of the reported time.
        const auto effects = std::make_unique<Effects>();
        // The clock counts microseconds, so this jumps 10 s ahead. Nothing polls in between, and
        // the whole gap is left for the next poll.
        g_clock.advanceTo(g_clock.micros() + 10'000'000);
        state.ResumeTiming();
        const auto start = Clock::now();
        g_particles.poll();
        const auto between = Clock::now();
        // Steps the same effects once more, right after the catch-up, so that the divisor comes
        // from the same particles in the same condition.
        for (const ParticleEffectPtr& effect : effects->effects)
            effect->getSystems().front()->step();
        const auto end = Clock::now();
        state.PauseTiming();
        catchUp += between - start;
        oneStep += end - between;
        benchmark::DoNotOptimize(effects->particleCount());
        state.ResumeTiming();
    }
    // Both values are ticks of the same clock, so the unit cancels out. A catch-up of 600 ms
    // against a step of 2 ms would be reported as 300.
    state.counters["steps"] = static_cast<double>(catchUp.count()) / static_cast<double>(oneStep.count());
    bench::recordRatio("particle catch-up after a 10 s stall / one step", static_cast<double>(catchUp.count()),
                       static_cast<double>(oneStep.count()), bench::NoLimit);
}

}

BENCHMARK(BM_ParticleStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleStallCatchUp)->Unit(benchmark::kMillisecond);

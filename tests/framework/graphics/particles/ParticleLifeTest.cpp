// Particle types read from their nodes, emitters bursting by time, the two
// affectors, and one particle's colour, size and motion over its life.
#include "ParticleTestSupport.h"

#include "framework/core/Logger.h"
#include "framework/core/stdext/Exception.h"
#include "framework/graphics/particles/Particle.h"
#include "framework/graphics/particles/ParticleAffector.h"
#include "framework/graphics/particles/ParticleEmitter.h"
#include "framework/graphics/particles/ParticleSystem.h"
#include "framework/graphics/particles/ParticleType.h"
#include "support/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using namespace particle_test;

// Expected values are worked out from the system's own step, so they follow it if it changes.
constexpr float Step = ParticleSystem::Step;

// Errors thrown by load() pass through to the caller, which the tests for bad values depend on.
ParticleTypePtr readType(std::string_view text)
{
    auto type = std::make_shared<ParticleType>();
    type->load(firstNode(text));
    return type;
}

// A particle at the origin that does not move, with the given life and colours.
Particle stillParticle(float duration, std::vector<Color> colors = {Color::white}, std::vector<float> stops = {0.0f},
                       const Size& startSize = {32, 32}, const Size& finalSize = {32, 32})
{
    // Velocity and acceleration are zero, so age alone changes the particle, through its colours
    // and sizes.
    return Particle({0.0f, 0.0f}, startSize, finalSize, {0.0f, 0.0f}, {0.0f, 0.0f}, duration, -1.0f, std::move(colors),
                    std::move(stops), 0, nullptr, nullptr);
}

// An emitter of one particle per burst at the origin, of a type that lives long.
ParticleEmitter emitterOfOne(float burstRate, float delay = 0.0f, float duration = -1.0f)
{
    ParticleEmitter emitter;
    // A life of 100 s keeps what was emitted in the system, so the number of particles there
    // counts the emissions.
    emitter.particleType = readType("Particle\n  name: dot\n  duration: 100\n  position-radius: 0\n");
    emitter.burstCount = 1;
    emitter.burstRate = burstRate;
    emitter.delay = delay;
    emitter.duration = duration;
    return emitter;
}

// Later keys win over earlier ones, and a key without min- or max- sets both ends of its range. An
// unknown key is passed over without an error.
TEST(ParticleTypeReading, KeysInDocumentOrderWithDegreesConverted)
{
    const ParticleTypePtr type = readType("Particle\n"
                                          "  name: spark\n"
                                          "  min-position-radius: 2\n"
                                          "  position-radius: 5\n"
                                          "  max-velocity: 80\n"
                                          "  velocity-angle: 90\n"
                                          "  min-acceleration-angle: 180\n"
                                          "  duration: 2\n"
                                          "  ignore-physics-after: 1\n"
                                          "  size: 8 6\n"
                                          "  final-size: 2 1\n"
                                          "  random-size-multiplier: 0.5 1.5\n"
                                          "  unknown-key: 1\n");
    EXPECT_EQ(type->getName(), "spark");
    // The 2 read first is overwritten: position-radius comes later and sets both ends to 5.
    EXPECT_EQ(type->minPositionRadius, 5.0f);
    EXPECT_EQ(type->maxPositionRadius, 5.0f);
    // Just the maximum was given, so the minimum keeps its default of 32.
    EXPECT_EQ(type->minVelocity, 32.0f);
    EXPECT_EQ(type->maxVelocity, 80.0f);
    // 90 degrees become half of pi, at both ends because the key names neither.
    EXPECT_FLOAT_EQ(type->minVelocityAngle, std::numbers::pi_v<float> / 2);
    EXPECT_FLOAT_EQ(type->maxVelocityAngle, std::numbers::pi_v<float> / 2);
    EXPECT_FLOAT_EQ(type->minAccelerationAngle, std::numbers::pi_v<float>);
    EXPECT_EQ(type->maxAccelerationAngle, 360.0f);
    EXPECT_EQ(type->minDuration, 2.0f);
    EXPECT_EQ(type->maxDuration, 2.0f);
    EXPECT_EQ(type->ignorePhysicsAfter, 1.0f);
    EXPECT_EQ(type->startSize, Size(8, 6));
    EXPECT_EQ(type->finalSize, Size(2, 1));
    EXPECT_EQ(type->randomSizeMultiplier, PointF(0.5f, 1.5f));
}

TEST(ParticleTypeReading, ColoursStopsAndCompositionModes)
{
    // Without colours and stops: one half-transparent white from the start.
    const ParticleTypePtr plain = readType("Particle\n  name: plain\n");
    // Stops the test if the defaults differ, before colours and stops are compared as a pair.
    ASSERT_EQ(plain->colors, std::vector<Color>{Color(255, 255, 255, 128)});
    EXPECT_EQ(plain->colorsStops, std::vector<float>{0.0f});

    try {
        readType("Particle\n  colors: red green blue\n  colors-stops: 0 1\n");
        // Reached when nothing was thrown; without it a missing exception would pass unnoticed.
        ADD_FAILURE() << "three colours and two stops were read";
    } catch (const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "particle colors must be equal to colorstops-1");
    }

    // Words are matched exactly. One that is not known, such as "screen", or "Addition" with a
    // capital, gives mode 0, the same as "normal", and no error.
    const struct
    {
        const char* word;
        int mode;
    } modes[] = {{"normal", 0}, {"multiply", 1}, {"addition", 2}, {"screen", 0}, {"Addition", 0}};
    for (const auto& [word, mode] : modes)
        EXPECT_EQ(readType(std::string("Particle\n  composition-mode: ") + word + "\n")->compositionMode, mode) << word;

    // A value that does not read stops the reading.
    EXPECT_THROW(readType("Particle\n  size: 8\n"), stdext::exception);
    // A size needs two numbers and a velocity one; neither falls back to its default.
    EXPECT_THROW(readType("Particle\n  velocity: fast\n"), stdext::exception);
}

// The bursts due are floor(time * rate) + 1, with the time taken at the end of the step. At rate 2
// the first update already gives 1, and the second burst comes when 0.5 * 2 reaches 1.
TEST(ParticleEmitting, BurstsFollowTheRateFromTheFirstActiveStep)
{
    seedRandom();
    ParticleSystem system;
    ParticleEmitter emitter = emitterOfOne(2.0f);
    emitter.update(Step, system);
    EXPECT_EQ(system.getParticles().size(), 1u);
    // Adds up the steps in float just as they are fed in, so that the loop stops right before the
    // update that reaches 0.5 s.
    float elapsed = Step;
    while (elapsed + Step < 0.5f) {
        emitter.update(Step, system);
        elapsed += Step;
    }
    EXPECT_EQ(system.getParticles().size(), 1u) << "before 0.5 s";
    emitter.update(Step, system);
    EXPECT_EQ(system.getParticles().size(), 2u) << "at 0.5 s";
}

TEST(ParticleEmitting, DurationDelayCountAndRate)
{
    seedRandom();
    // Duration 1 after a delay of 0.5: ends in the step that reaches 1.5 s.
    {
        ParticleSystem system;
        ParticleEmitter emitter = emitterOfOne(10.0f, 0.5f, 1.0f);
        float elapsed = 0.0f;
        while (!emitter.hasFinished()) {
            emitter.update(Step, system);
            elapsed += Step;
            // Keeps an emitter that never finishes from looping forever.
            ASSERT_LT(elapsed, 2.0f);
        }
        EXPECT_GE(elapsed, 1.5f);
        EXPECT_LT(elapsed, 1.5f + Step);
        const size_t emitted = system.getParticles().size();
        // Ten bursts a second over one active second give at least ten particles; the delay adds
        // none.
        EXPECT_GE(emitted, 10u);
        emitter.update(Step, system);
        // A finished emitter ignores further updates.
        EXPECT_EQ(system.getParticles().size(), emitted);
    }
    // Duration 0 never ends; burst rate 0 gives exactly one burst.
    {
        ParticleSystem system;
        // The arguments are rate, delay and duration, all 0. With rate 0 the formula stays at
        // floor(0) + 1 = 1 however long it runs.
        ParticleEmitter emitter = emitterOfOne(0.0f, 0.0f, 0.0f);
        for (int i = 0; i < 1000; ++i)
            emitter.update(Step, system);
        EXPECT_FALSE(emitter.hasFinished());
        EXPECT_EQ(system.getParticles().size(), 1u);
    }
    // Burst count 0 emits nothing, but the emitter lives on.
    {
        ParticleSystem system;
        ParticleEmitter emitter = emitterOfOne(5.0f);
        emitter.burstCount = 0;
        for (int i = 0; i < 100; ++i)
            emitter.update(Step, system);
        EXPECT_TRUE(system.getParticles().empty());
        EXPECT_FALSE(emitter.hasFinished());
        // Bursts are counted by time even when they hold no particles, so the number goes on
        // rising with a burst count of 0.
        EXPECT_EQ(emitter.getCurrentBurst(), static_cast<int>(std::floor(100 * Step * 5.0f)) + 1);
    }
}

TEST(ParticleEmitting, AHugeBurstRateIsHeldAtTheEmittersCapWithOneWarning)
{
    seedRandom();
    LogCapture log;
    ParticleSystem system;
    // One step at this rate calls for far more bursts than an int can hold. The emitter has to
    // limit the number before it converts or loops over it.
    ParticleEmitter emitter = emitterOfOne(1e30f);
    emitter.update(Step, system);
    // The second update meets the cap again, to show that the warning is not repeated.
    emitter.update(Step, system);
    EXPECT_EQ(system.getParticles().size(), ParticleEmitter::MaxLiveParticles);
    EXPECT_EQ(emitter.getLiveParticles(), ParticleEmitter::MaxLiveParticles);
    EXPECT_EQ(log.count(Fw::LogWarning, "Particle emitter of type 'dot' holds its cap of 5000 live particles"), 1);
}

// Sixty bursts of 1000 a second, each living 0.5 s, would keep about 30000 particles alive, six
// times the cap. The emitter therefore runs against its cap for the whole test.
TEST(ParticleEmitting, AnEmitterKeepsAtMostItsCapAliveAndEmitsAgainAsTheyFinish)
{
    seedRandom();
    LogCapture log;
    ParticleSystem system;
    // About one burst of 1000 a step, each particle living half a second.
    ParticleEmitter emitter = emitterOfOne(60.0f);
    emitter.particleType = readType("Particle\n  name: spark\n  duration: 0.5\n  position-radius: 0\n");
    emitter.burstCount = 1000;
    size_t most = 0;
    size_t previous = 0;
    int refills = 0;
    for (int step = 0; step < 120; ++step) {
        // The emitter adds first and the system ages and removes afterwards, so the count below is
        // taken after both.
        emitter.update(Step, system);
        system.step();
        const size_t live = system.getParticles().size();
        most = std::max(most, live);
        // At about 1000 particles a step the cap is filled within the first few steps. A rise
        // after step 40 can therefore only come from places that finished particles gave back.
        if (step > 40 && live > previous)
            ++refills;
        previous = live;
        // Particles end in the system, not in the emitter, so the emitter's own count has to be
        // told of every one. If it missed some, the cap would fill up for good and emission would
        // stop.
        ASSERT_EQ(emitter.getLiveParticles(), live) << "step " << step;
    }
    EXPECT_EQ(most, ParticleEmitter::MaxLiveParticles);
    EXPECT_GT(refills, 0) << "finished particles make room for new bursts";
    EXPECT_EQ(log.count(Fw::LogWarning, "Particle emitter of type 'spark' holds its cap"), 1);
}

TEST(ParticleEmitting, ABurstStartsAtOnePointWithSizesScaled)
{
    seedRandom();
    ParticleSystem system;
    ParticleEmitter emitter;
    emitter.particleType = readType("Particle\n  position-radius: 10\n  size: 10 20\n  final-size: 4 4\n"
                                    "  random-size-multiplier: 0.5 0.5\n  duration: 5\n");
    emitter.position = {100, 200};
    emitter.burstCount = 5;
    emitter.update(Step, system);
    ASSERT_EQ(system.getParticles().size(), 5u);
    const PointF origin = system.getParticles().front()->getPosition();
    // The start lies on a circle of radius 10 around the emitter and is then cut to whole pixels.
    // That moves each coordinate by less than 1, so the distance by less than 1.42, which the
    // tolerance of 1.5 covers.
    EXPECT_NEAR((origin - PointF(100.0f, 200.0f)).getLength(), 10.0f, 1.5f);
    EXPECT_EQ(origin.x, std::trunc(origin.x));
    for (const ParticlePtr& particle : system.getParticles()) {
        EXPECT_EQ(particle->getPosition(), origin);
        // A particle has no size until its first update. That update sizes it at age 0, so the
        // final size of 4 by 4 has no part yet: 10 by 20 times 0.5 gives 5 by 10.
        particle->update(Step);
        EXPECT_EQ(particle->getSize(), Size(5, 10));
    }

    // An emitter without a type has nothing to make particles from, so load() throws even though
    // the burst count is valid.
    ParticleEmitter untyped;
    try {
        untyped.load(firstNode("Emitter\n  burst-count: 3\n"));
        ADD_FAILURE() << "an emitter without a particle type was read";
    } catch (const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "emitter didn't provide a valid particle type");
    }
}

TEST(ParticleAffecting, AffectorsActFromTheirSecondStepWithinTheirTime)
{
    GravityAffector gravity;
    gravity.load(firstNode("GravityAffector\n  duration: 0.05\n  gravity: 10\n"));
    Particle particle = stillParticle(10.0f);
    // The affector's own update comes first and decides whether it is active; updateParticle()
    // then acts on that. In the first step it changes nothing.
    gravity.update(Step);
    gravity.updateParticle(particle, Step);
    EXPECT_EQ(particle.getVelocity(), PointF(0.0f, 0.0f)) << "not active in its first step";
    gravity.update(Step);
    gravity.updateParticle(particle, Step);
    // 270 degrees in the y-up frame: down the screen.
    EXPECT_NEAR(particle.getVelocity().x, 0.0f, 1e-5f);
    // One active step adds gravity times step, 10 * Step, and no more: the first step is not made
    // up for.
    EXPECT_FLOAT_EQ(particle.getVelocity().y, -10.0f * Step);
    // With these three, five updates have run, enough to pass the duration of 0.05 s.
    for (int i = 0; i < 3; ++i)
        gravity.update(Step);
    EXPECT_TRUE(gravity.hasFinished());
}

TEST(ParticleAffecting, AttractionPullsPushesAndSlows)
{
    // The particle's place is in screen coordinates, with y down, while its velocity has y up. An
    // affector has to turn the direction over before it adds to the velocity, which is what the
    // signs in these cases check.
    const struct
    {
        const char* node;
        PointF particleAt;
        PointF velocity;
    } cases[] = {
        // Exactly on the point: unchanged.
        {"AttractionAffector\n  position: 5 7\n", {5.0f, 7.0f}, {3.0f, 4.0f}},
        // The point is above on the screen, so up in the y-up frame.
        {"AttractionAffector\n  position: 0 0\n  acceleration: 100\n", {0.0f, 10.0f}, {3.0f, 4.0f + 100.0f * Step}},
        {"AttractionAffector\n  position: 0 0\n  acceleration: 100\n  repelish: true\n",
         {0.0f, 10.0f},
         {3.0f, 4.0f - 100.0f * Step}},
        // Half the velocity lost per second.
        {"AttractionAffector\n  position: 0 0\n  acceleration: 0\n  velocity-reduction-percent: 50\n",
         {0.0f, 10.0f},
         {3.0f * (1.0f - 0.5f * Step), 4.0f * (1.0f - 0.5f * Step)}},
    };
    for (const auto& [node, at, velocity] : cases) {
        AttractionAffector attraction;
        attraction.load(firstNode(node));
        attraction.update(Step);
        // The second update makes the affector active, as with gravity; after one alone the
        // velocities would stay unchanged.
        attraction.update(Step);
        Particle particle({at}, {32, 32}, {32, 32}, {3.0f, 4.0f}, {0.0f, 0.0f}, 10.0f, -1.0f, {Color::white}, {0.0f}, 0,
                          nullptr, nullptr);
        attraction.updateParticle(particle, Step);
        // Checked within a small tolerance, because scaling the direction to length 1 involves
        // float rounding.
        EXPECT_NEAR(particle.getVelocity().x, velocity.x, 1e-5f) << node;
        EXPECT_NEAR(particle.getVelocity().y, velocity.y, 1e-5f) << node;
    }
}

TEST(ParticleLife, ColoursInterpolateBetweenStopsAndDropTheirFirstPair)
{
    // With a life of 1 s, time and stops have the same scale. An update takes the colour from the
    // age before it adds its own step, so the first one shows the colour at 0.
    Particle particle = stillParticle(1.0f, {Color::red, Color::green, Color::blue}, {0.0f, 0.5f, 1.0f});
    particle.update(0.25f); // at t 0
    EXPECT_EQ(particle.getColor(), Color::red);
    particle.update(0.25f); // at t 0.25: halfway from red to green
    EXPECT_FLOAT_EQ(particle.getColor().getRedF(), 0.5f);
    EXPECT_FLOAT_EQ(particle.getColor().getGreenF(), 0.5f);
    particle.update(0.25f); // at t 0.5: the first pair leaves, the colour holds
    EXPECT_FLOAT_EQ(particle.getColor().getRedF(), 0.5f);
    // Once the second stop is reached, the first colour and stop are removed and the second pair
    // becomes the start of the next blend. Colours and stops must shrink together to stay paired.
    EXPECT_EQ(particle.getColors(), (std::vector<Color>{Color::green, Color::blue}));
    EXPECT_EQ(particle.getColorsStops(), (std::vector<float>{0.5f, 1.0f}));
    particle.update(0.25f); // at t 0.75: halfway from green to blue
    EXPECT_FLOAT_EQ(particle.getColor().getGreenF(), 0.5f);
    EXPECT_FLOAT_EQ(particle.getColor().getBlueF(), 0.5f);
    EXPECT_FLOAT_EQ(particle.getColor().getRedF(), 0.0f);
}

// The change per second is a whole number: (0 - 32) / 10 is -3.2, cut to -3. At 1 s the size is 32
// - 3 = 29. The final size is therefore approached but not reached: just before 10 s the particle
// is still 3 wide.
TEST(ParticleLife, SizeShrinksByWholePixelsPerSecondUntilTheEnd)
{
    Particle particle = stillParticle(10.0f, {Color::white}, {0.0f}, {32, 32}, {0, 0});
    EXPECT_EQ(particle.getSize(), Size(-1, -1)) << "before its first update";
    particle.update(1.0f);
    EXPECT_EQ(particle.getSize(), Size(32, 32));
    particle.update(0.5f); // sized at 1 s
    EXPECT_EQ(particle.getSize(), Size(29, 29));
    // The rectangle is centred with whole numbers, 29 / 2 = 14, so it starts at -14.
    EXPECT_EQ(particle.getRect(), Rect(-14, -14, 29, 29));
    while (!particle.hasFinished()) {
        particle.update(0.25f);
        // The update that ends the life need not size the particle again, so the size is checked
        // while it still lives.
        if (!particle.hasFinished()) {
            EXPECT_GE(particle.getSize().width(), 3);
        }
    }
    EXPECT_GE(particle.getElapsedTime(), 10.0f);

    // Duration 0 ends in the first update, as age 0 has already reached it; a negative duration
    // never ends.
    Particle instant = stillParticle(0.0f);
    instant.update(Step);
    EXPECT_TRUE(instant.hasFinished());
    Particle endless = stillParticle(-1.0f);
    for (int i = 0; i < 100; ++i)
        endless.update(1.0f);
    EXPECT_FALSE(endless.hasFinished());
}

TEST(ParticleLife, MotionStopsAfterIgnorePhysicsAfterButTheRectFollowsTheSize)
{
    // The 5 is the life in seconds, the 1 the age at which motion stops. The width loses (0 - 10)
    // / 5 = 2 pixels a second, and that goes on after the motion has ended.
    Particle particle({0.0f, 0.0f}, {10, 10}, {0, 0}, {10.0f, 10.0f}, {0.0f, 0.0f}, 5.0f, 1.0f, {Color::white}, {0.0f},
                      0, nullptr, nullptr);
    particle.update(0.5f);
    EXPECT_EQ(particle.getPosition(), PointF(5.0f, -5.0f)) << "y-up velocity moves up the screen";
    // This step starts at age 0.5, below 1, and so still moves the particle by its full length.
    particle.update(0.5f);
    EXPECT_EQ(particle.getPosition(), PointF(10.0f, -10.0f));
    particle.update(0.5f); // elapsed 1: no more motion
    particle.update(0.5f);
    EXPECT_EQ(particle.getPosition(), PointF(10.0f, -10.0f));
    // At 1.5 s: 10 - 2 x 1.5 = 7 wide, centred on the still position.
    EXPECT_EQ(particle.getRect(), Rect(10 - 3, -10 - 3, 7, 7));
}

TEST(ParticleLife, FarOffValuesSaturateInsteadOfOverflowing)
{
    // Each value breaks a limit of its own: 3e9 lies beyond an int as a position, the width would
    // have to change by -4e9 a second, and the velocity grows near the top of the float range.
    Particle particle({3e9f, -3e9f}, {2'000'000'000, 2'000'000'000}, {-2'000'000'000, 5}, {1e38f, 1e38f},
                      {1e38f, 1e38f}, 1.0f, -1.0f, {Color::white}, {0.0f}, 0, nullptr, nullptr);
    particle.update(0.5f);
    // The first update sizes at age 0, where the change is still nothing; the second, at 0.5,
    // brings the clamped rate into the width.
    particle.update(0.5f);
    // The age has now reached the duration of 1 s, but an update checks for the end before it adds
    // its step, so the next one would finish the particle.
    EXPECT_FALSE(particle.hasFinished());
    const int width = particle.getSize().width();
    // The rate is held at INT32_MIN; half of it is -1073741824, which leaves a width of 926258176.
    EXPECT_EQ(width, 2'000'000'000 + static_cast<int>(static_cast<float>(INT32_MIN) * 0.5f));
    // The position is held at INT32_MAX, so half the width can be taken off without overflow:
    // 2147483647 - 463129088 = 1684354559. Adding the width to that would pass the range again.
    EXPECT_EQ(particle.getRect().getLeft(), INT32_MAX - width / 2);
    EXPECT_EQ(particle.getRect().getRight(), INT32_MAX) << "the far corner is held at the end of the range";
}

}

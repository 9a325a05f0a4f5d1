// The particle manager: importing documents, making, advancing and dropping
// effects, on a frame clock the tests move.
#include "ParticleTestSupport.h"

#include "framework/core/Clock.h"
#include "framework/graphics/particles/ParticleManager.h"
#include "framework/resources/ResourceManager.h"
#include "support/FrameClock.h"
#include "support/LogCapture.h"
#include "support/TemporaryDirectory.h"

#include <cmath>

namespace {

using namespace particle_test;

// Seconds that one system step covers. The figures in the tests put it near 0.0166: 0.05 s holds
// three steps and leaves 0.0002 s.
constexpr float Step = ParticleSystem::Step;

// A dot lives long; "burst" holds one system emitting one dot a second.
constexpr std::string_view Dots = "Particle\n"
                                  "  name: dot\n"
                                  "  duration: 100\n"
                                  "Effect\n"
                                  "  name: burst\n"
                                  "  description: one dot a second\n"
                                  "  System\n"
                                  "    Emitter\n"
                                  "      particle-type: dot\n"
                                  "      burst-count: 1\n"
                                  "      duration: 0\n";

// Points the global resource and particle managers at a fresh temporary directory and owns the
// frame clock's time. The managers are shared by all tests of the program, so whatever a test
// imports or creates has to be dropped again in TearDown.
class ParticleManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Seeded before any effect exists, so a test's draws do not depend on the tests that ran
        // before it.
        seedRandom();
        g_resources.init("test_particles");
        // A failure here leaves SetUp at once. GoogleTest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
        // Starts a second past the clock's present reading, so the frame clock moves forward even
        // when an earlier test has advanced it.
        now = g_clock.millis() + 1000;
        advanceFrameClockTo(now);
    }
    void TearDown() override
    {
        g_particles.terminate();
        g_resources.terminate();
    }

    // Moves the clock only. Nothing in the particle manager runs until the test calls poll, so
    // several advances can add up to one larger gap.
    void advance(int64_t millis)
    {
        now += millis;
        advanceFrameClockTo(now);
    }

    // Built anew for each test, so files do not carry over. As a member it outlives TearDown, and
    // the search path stays valid until the resources are terminated.
    TemporaryDirectory dir{"zrc-particles"};
    LogCapture log;
    int64_t now = 0;
};

TEST_F(ParticleManagerTest, ImportRegistersTypesByNameAndReportsUnreadableFiles)
{
    dir.write("fx/dots.zrps", Dots);
    // The name comes without its extension, which the import adds; the error further down shows
    // the same for "/fx/missing", reported as "/fx/missing.zrps".
    EXPECT_TRUE(g_particles.importParticle("/fx/dots"));
    ASSERT_TRUE(g_particles.getEffectsTypes().contains("burst"));
    EXPECT_EQ(g_particles.getEffectsTypes().at("burst")->getDescription(), "one dot a second");
    EXPECT_NE(g_particles.getParticleType("dot"), nullptr);
    EXPECT_EQ(g_particles.getParticleType("burst"), nullptr);

    EXPECT_FALSE(g_particles.importParticle("/fx/missing"));
    EXPECT_EQ(log.count(Fw::LogError, "Could not load particles file /fx/missing.zrps: "), 1);
    // The file on disk carries the extension twice, so the import could succeed only if it added a
    // second ".zrps" to the name.
    dir.write("fx/odd.zrps.zrps", Dots);
    EXPECT_FALSE(g_particles.importParticle("/fx/odd.zrps")) << "a name ending in .zrps is used as it is";

    // The second type fails: the first stays registered.
    dir.write("fx/bad.zrps", "Particle\n  name: good\nParticle\n  name: bad\n  colors: red green\n");
    EXPECT_FALSE(g_particles.importParticle("/fx/bad.zrps"));
    EXPECT_EQ(log.count(Fw::LogError,
                        "Could not load particles file /fx/bad.zrps: particle colors must be equal to colorstops-1"),
              1);
    EXPECT_NE(g_particles.getParticleType("good"), nullptr);
    EXPECT_EQ(g_particles.getParticleType("bad"), nullptr);

    // A later import replaces the type of the same name.
    const ParticleTypePtr first = g_particles.getParticleType("dot");
    EXPECT_TRUE(g_particles.importParticle("/fx/dots"));
    // Compares pointers, so an import that refilled the old type in place would fail here.
    EXPECT_NE(g_particles.getParticleType("dot"), first);
}

TEST_F(ParticleManagerTest, EffectsAreMadeFromTypesKnownWhenTheyAreCreated)
{
    EXPECT_EQ(g_particles.createEffect("burst"), nullptr);
    EXPECT_EQ(log.count(Fw::LogError, "Failed to create effect 'burst': effect type not found"), 1);

    // The effect type names a particle type that comes later.
    dir.write("effect.zrps", Dots.substr(Dots.find("Effect")));
    dir.write("dot.zrps", Dots.substr(0, Dots.find("Effect")));
    // Importing succeeds although "dot" is unknown: the particle type's name is looked up when an
    // effect is created, not when its type is read.
    ASSERT_TRUE(g_particles.importParticle("effect"));
    EXPECT_EQ(g_particles.createEffect("burst"), nullptr);
    EXPECT_EQ(log.count(Fw::LogError, "Failed to create effect 'burst': emitter didn't provide a valid particle type"),
              1);
    ASSERT_TRUE(g_particles.importParticle("dot"));
    const ParticleEffectPtr effect = g_particles.createEffect("burst");
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->getEffectType()->getName(), "burst");
    EXPECT_EQ(effect->getSystems().size(), 1u);
    EXPECT_EQ(g_particles.getEffects().size(), 1u);

    // Each effect is built afresh; terminate forgets the types.
    EXPECT_NE(g_particles.createEffect("burst")->getSystems().front(), effect->getSystems().front());
    g_particles.terminate();
    EXPECT_TRUE(g_particles.getEffects().empty());
    EXPECT_EQ(g_particles.createEffect("burst"), nullptr);
    // The log gathers over the whole test: one of the two lines comes from the first call above,
    // the other from the call after terminate.
    EXPECT_EQ(log.count(Fw::LogError, "Failed to create effect 'burst': effect type not found"), 2);
    EXPECT_EQ(effect->getSystems().size(), 1u) << "a host's effect lives on";
}

TEST_F(ParticleManagerTest, SystemsRunWholeStepsAndCarryTheRest)
{
    dir.write("dots.zrps", Dots);
    ASSERT_TRUE(g_particles.importParticle("dots"));
    const ParticleEffectPtr effect = g_particles.createEffect("burst");
    ASSERT_NE(effect, nullptr);
    const ParticleSystemPtr system = effect->getSystems().front();
    // The system's own time starts at its creation and moves by whole steps, so it may trail the
    // frame clock by less than one step after a poll.
    const float created = system->getLastUpdateTime();

    advance(10); // under one step: nothing at all
    g_particles.poll();
    EXPECT_TRUE(system->getParticles().empty());
    EXPECT_EQ(system->getLastUpdateTime(), created);

    advance(40); // 0.05 s since creation: three steps, 0.0002 s carried
    g_particles.poll();
    ASSERT_EQ(system->getParticles().size(), 1u);
    // The dot is as old as all three steps together, so it was emitted in the first step and aged
    // in that same step.
    EXPECT_NEAR(system->getParticles().front()->getElapsedTime(), 3 * Step, 1e-6f);
    // The tolerance is half of the 0.0002 s expected, so a system that dropped the remainder and
    // jumped to the clock's time would fail.
    EXPECT_NEAR(g_clock.seconds() - system->getLastUpdateTime(), 0.05f - 3 * Step, 1e-4f);
    // Seconds become milliseconds rounded up. Rounding down could ask for a poll just before the
    // step is due, and that poll would do nothing.
    EXPECT_EQ(g_particles.nextPollTime(),
              static_cast<int64_t>(std::ceil(static_cast<double>(system->getLastUpdateTime() + Step) * 1000.0)));

    // A stall is caught up whole: 10 s run every due step at once.
    advance(10'000);
    g_particles.poll();
    // One dot comes in the first step and one after each further second: 1 + 10 = 11 within about
    // 10.05 s. With a life of 100 s none has expired.
    EXPECT_EQ(system->getParticles().size(), 11u);
    EXPECT_NEAR(system->getParticles().front()->getElapsedTime(), 10.05f, 0.02f);
}

TEST_F(ParticleManagerTest, EffectsLeaveWhenTheirSystemsRunOutOrWhenRemoved)
{
    dir.write("fx.zrps",
              std::string(Dots) +
                  "Effect\n"
                  "  name: pull\n"
                  "  System\n"
                  "    AttractionAffector\n"
                  "      position: 3 3\n"
                  "    WindAffector\n"
                  "      strength: 5\n");
    ASSERT_TRUE(g_particles.importParticle("fx"));
    const ParticleEffectPtr pull = g_particles.createEffect("pull");
    const ParticleEffectPtr endless = g_particles.createEffect("burst");
    ASSERT_NE(pull, nullptr);
    ASSERT_NE(endless, nullptr);
    // The document lists two affectors, but WindAffector is no known kind, so only the attraction
    // is built and the effect is still created.
    EXPECT_EQ(pull->getSystems().front()->getAffectors().size(), 1u) << "only the two known kinds are built";
    EXPECT_EQ(log.lines().size(), 0u) << "an unknown affector is skipped silently";

    // Affectors alone keep no system alive: finished in the first update,
    // dropped from its effect in the next, and the effect in the one after.
    advance(20);
    g_particles.poll();
    EXPECT_TRUE(pull->getSystems().front()->hasFinished());
    advance(20);
    g_particles.poll();
    EXPECT_TRUE(pull->getSystems().empty());
    EXPECT_EQ(g_particles.getEffects().size(), 2u);
    // The endless effect's next step lies later, so the earliest time among the effects decides,
    // and the empty one asks for now.
    EXPECT_EQ(g_particles.nextPollTime(), now) << "an empty effect is due to leave at once";
    advance(20);
    g_particles.poll();
    ASSERT_EQ(g_particles.getEffects().size(), 1u);

    // An emitter without a duration never runs out.
    for (int i = 0; i < 20; ++i) {
        advance(500);
        g_particles.poll();
    }
    EXPECT_EQ(g_particles.getEffects().front(), endless);
    EXPECT_TRUE(g_particles.removeEffect(endless));
    // The local pointer still holds the effect, but the manager no longer lists it, so a second
    // removal reports false instead of failing.
    EXPECT_FALSE(g_particles.removeEffect(endless));
    EXPECT_TRUE(g_particles.getEffects().empty());
    // With no effects left there is no time to wait for, which is told apart from a poll that is
    // due now.
    EXPECT_EQ(g_particles.nextPollTime(), std::nullopt);
}

TEST_F(ParticleManagerTest, AnEffectKeepsAtMostItsCapAliveAcrossItsSystems)
{
    // Three emitters of long-lived dots in two systems, each filling its own
    // cap in one step: together they pass the effect's.
    const std::string emitter = "    Emitter\n"
                                "      particle-type: dot\n"
                                "      burst-count: 5000\n"
                                "      burst-rate: 60\n"
                                "      duration: 0\n";
    // The first system has one emitter and the second has two, so the effect's cap has to be
    // counted across systems and not within each one.
    dir.write("flood.zrps",
              std::string(Dots) + "Effect\n  name: flood\n  System\n" + emitter + "  System\n" + emitter + emitter);
    ASSERT_TRUE(g_particles.importParticle("flood"));
    const ParticleEffectPtr effect = g_particles.createEffect("flood");
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->getSystems().size(), 2u);

    // Counts afresh on each call, over all systems of the effect.
    const auto live = [&] {
        size_t total = 0;
        for (const ParticleSystemPtr& system : effect->getSystems())
            total += system->getParticles().size();
        return total;
    };
    for (int step = 0; step < 5; ++step) {
        // Steps are called directly, without the clock or poll, so the total can be checked after
        // every single round.
        for (const ParticleSystemPtr& system : effect->getSystems())
            system->step();
        ASSERT_LE(live(), ParticleSystem::MaxLiveParticlesPerEffect) << "step " << step;
    }
    // Exactly the cap, not just below it: the dots live 100 s, so none expires in five steps to
    // make room.
    EXPECT_EQ(live(), ParticleSystem::MaxLiveParticlesPerEffect);
    // The cap is met in more than one step, but the warning is logged once for the effect.
    EXPECT_EQ(log.count(Fw::LogWarning, "Particle effect holds its cap of 10000 live particles"), 1);

    // A second effect has a cap of its own.
    const ParticleEffectPtr other = g_particles.createEffect("flood");
    ASSERT_NE(other, nullptr);
    // The first effect is still full at this point. If the count were shared, this system could
    // emit nothing; instead its single emitter reaches its own cap in one step.
    other->getSystems().front()->step();
    EXPECT_EQ(other->getSystems().front()->getParticles().size(), ParticleEmitter::MaxLiveParticles);
}
}

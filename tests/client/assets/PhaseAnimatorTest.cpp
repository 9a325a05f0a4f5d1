#include "AssetTestSupport.h"

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "framework/core/Clock.h"
#include "framework/core/Timer.h"
#include "support/FrameClock.h"
#include "protobuf/appearances.pb.h"

namespace {

// Animators read from .dat animation blocks, under a frame clock the test
// moves forward to chosen milliseconds. They count from a base that is a
// multiple of 3 s, so that the clock's time modulo a round of 300 ms is the
// time the test names.
class PhaseAnimatorClock : public AssetFiles
{
protected:
    void SetUp() override
    {
        AssetFiles::SetUp();
        setGame(860, {Zrc::GameFeatureAnimationBlocks});
        g_clock.update();
        // At least 3 s ahead: no slow step of a test reaches its next moment.
        base = (g_clock.millis() / 3000 + 2) * 3000;
    }

    // The clock at base + millis; the moments of a test only go forward.
    void at(int64_t millis) const { advanceFrameClockTo(base + millis); }

    // Items from 100 on, one per animation; their idle animators.
    std::vector<PhaseAnimator*> animators(const std::vector<DatAnimation>& animations)
    {
        DatWriter dat({.animationBlocks = true});
        dat.header(1, static_cast<uint16_t>(99 + animations.size()), 0, 0, 0);
        for (const DatAnimation& animation : animations) {
            DatFrameGroup group;
            group.phases = static_cast<uint8_t>(animation.durations.size());
            group.animation = animation;
            dat.endAttributes().frames(group.numberSprites());
        }
        EXPECT_TRUE(loadDat(dat.str())) << testing::PrintToString(log.texts());
        std::vector<PhaseAnimator*> list;
        for (size_t i = 0; i < animations.size(); ++i)
            list.push_back(g_things.getThingType(static_cast<uint16_t>(100 + i), ThingCategoryItem)->getIdleAnimator());
        return list;
    }
    PhaseAnimator& animator(const DatAnimation& animation) { return *animators({animation}).front(); }

    struct Step
    {
        int64_t millis;
        int phase;
    };
    void expectSteps(PhaseAnimator& animator, const std::vector<Step>& steps) const
    {
        for (const Step& step : steps) {
            at(step.millis);
            EXPECT_EQ(animator.currentPhase(), step.phase) << "at " << step.millis << " ms";
        }
    }

    int64_t base = 0;
};

TEST_F(PhaseAnimatorClock, AnEndlessAnimationStepsByItsDurations)
{
    PhaseAnimator& phases =
        animator({.mode = 0, .loopCount = 0, .startPhase = 0, .durations = {{100, 100}, {200, 200}}});
    expectSteps(phases,
                {
                    // The first call finds the whole clock elapsed: an asynchronous
                    // animation moves on with nothing left of the phase.
                    {10000, 1},
                    {10001, 0},
                    {10100, 1},
                    // Phase 0 with 100 ms left.
                    {10300, 0},
                    {10350, 0},
                    {10400, 1},
                    {10599, 1},
                    {10600, 0},
                    {10600, 0},
                });
}

TEST_F(PhaseAnimatorClock, ASynchronisedAnimationThatFellBehindTakesItsPhaseFromTheClock)
{
    PhaseAnimator& phases =
        animator({.mode = 1, .loopCount = 0, .startPhase = 0, .durations = {{100, 100}, {200, 200}}});
    expectSteps(phases,
                {
                    // 10250 mod 300 is 50: phase 0, 50 ms left.
                    {10250, 0},
                    {10299, 0},
                    {10300, 1},
                    {10499, 1},
                    {10500, 0},
                    // Far behind: the clock places it again, 11150 mod 300 being 50.
                    {11150, 0},
                    {11200, 1},
                });
}

TEST_F(PhaseAnimatorClock, CountedLoopsEndOnTheLastPhase)
{
    const std::vector<std::pair<uint32_t, uint32_t>> tens = {{10, 10}, {10, 10}, {10, 10}};
    PhaseAnimator& counted = animator({.loopCount = 2, .durations = tens});
    // From phase 0: 0, 1, 2, 0, 1, 2, then 2 for good.
    expectSteps(counted, {{1000, 1}, {1001, 2}, {1010, 0}, {1020, 1}, {1030, 2}, {1040, 2}, {1050, 2}, {5000, 2}});

    PhaseAnimator& pingPong = animator({.loopCount = -1, .durations = tens});
    // From phase 0: 0, 1, 2, 1, 0, 1, 2.
    expectSteps(pingPong, {{6000, 1}, {6001, 2}, {6010, 1}, {6020, 0}, {6030, 1}, {6040, 2}, {6050, 1}});

    // Loop counts past a byte keep their low byte: 0x100 + 1 is one round.
    PhaseAnimator& wrapped = animator({.loopCount = 0x101, .durations = tens});
    expectSteps(wrapped, {{7000, 1}, {7001, 2}, {7010, 2}, {7020, 2}});
}

TEST_F(PhaseAnimatorClock, ARandomStartStaysWithinThePhases)
{
    // The first step shows where each animator started: an endless loop moves
    // one phase on from its start, so all four starts show as all four phases;
    // a single round ends on its last phase and so shows 1 to 3 from a start
    // within the phases, and a start past them as itself.
    const std::vector<std::pair<uint32_t, uint32_t>> four = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    struct Case
    {
        int32_t loopCount;
        std::set<int> firstPhases;
    };
    const Case cases[] = {{0, {0, 1, 2, 3}}, {1, {1, 2, 3}}};
    int64_t moment = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loopCount);
        std::set<int> firstPhases;
        const auto list =
            animators(std::vector<DatAnimation>(200, {.loopCount = c.loopCount, .startPhase = -1, .durations = four}));
        at(moment += 1000);
        for (PhaseAnimator* animator : list)
            firstPhases.insert(animator->currentPhase());
        EXPECT_EQ(firstPhases, c.firstPhases);
    }
}

TEST_F(PhaseAnimatorClock, DegenerateTimingsNeitherDivideNorLeaveThePhases)
{
    // Synchronised with no time at all: the clock cannot place it, it stays.
    PhaseAnimator& timeless = animator({.mode = 1, .durations = {{0, 0}, {0, 0}}});
    expectSteps(timeless, {{1000, 0}, {2000, 0}});
    EXPECT_EQ(timeless.totalDuration(), 0);

    // A start phase past the last one steps back into the phases.
    PhaseAnimator& late = animator({.startPhase = 5, .durations = {{10, 10}, {10, 10}, {10, 10}}});
    expectSteps(late, {{3000, 0}, {3001, 1}, {3010, 2}, {3020, 0}});
}

TEST_F(PhaseAnimatorClock, TotalDurationIsOneRoundOfMaximaTimesTheLoops)
{
    struct Case
    {
        int32_t loopCount;
        int32_t total;
    };
    for (const Case& c : {Case{3, 750}, Case{1, 250}, Case{0, 250}, Case{-1, 250}}) {
        PhaseAnimator& phases = animator({.loopCount = c.loopCount, .durations = {{50, 100}, {20, 150}}});
        EXPECT_EQ(phases.totalDuration(), c.total) << c.loopCount;
    }
    // The sum of the maxima is kept in 16 bits.
    PhaseAnimator& long_ = animator({.durations = {{0, 40000}, {0, 40000}}});
    EXPECT_EQ(long_.totalDuration(), 80000 - 65536);
}

TEST_F(PhaseAnimatorClock, PhaseAtTimeWalksTheScaledMaximaOfACallersTimer)
{
    PhaseAnimator& phases = animator({.durations = {{10, 100}, {10, 100}}});
    struct Case
    {
        float factor;
        int64_t elapsed;
        int phase;
        bool restarted;
    };
    const Case cases[] = {
        {1.0f, 0, 0, false},
        {1.0f, 99, 0, false},
        {1.0f, 100, 1, false},
        {1.0f, 199, 1, false},
        {1.0f, 200, 1, true},
        {2.0f, 60, 1, false},
        {2.0f, 120, 1, true},
        {3.0f, 33, 1, false},
        {3.0f, 65, 1, false},
        {3.0f, 66, 1, true},
        // Factors that are not above zero stand on the first phase.
        {0.0f, 500, 0, false},
        {-2.0f, 500, 0, false},
        {1e-30f, 1'000'000, 0, false},
    };
    int64_t start = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "factor " << c.factor << ", elapsed " << c.elapsed);
        at(start += 2'000'000);
        Timer timer;
        at(start + c.elapsed);
        EXPECT_EQ(phases.phaseAtTime(timer, c.factor), c.phase);
        EXPECT_EQ(timer.elapsedTicks(), c.restarted ? 0 : c.elapsed);
    }
}

TEST_F(PhaseAnimatorClock, TwoThreadsStepOneAnimatorAsOneAfterTheOther)
{
    PhaseAnimator& phases = animator({.mode = 1, .loopCount = -1, .durations = {{1, 3}, {2, 2}, {1, 4}}});
    std::atomic<bool> stop = false;
    std::atomic<int> outOfRange = 0;
    const auto step = [&] {
        while (!stop.load()) {
            const int phase = phases.currentPhase();
            if (phase < 0 || phase > 2)
                ++outOfRange;
        }
    };
    std::thread first(step);
    std::thread second(step);
    for (int64_t millis = 1000; millis < 3000; ++millis) {
        at(millis);
        std::this_thread::yield();
    }
    stop = true;
    first.join();
    second.join();
    EXPECT_EQ(outOfRange.load(), 0);
}

TEST(PhaseAnimatorAppearance, PhasesWithoutATimeTakeTheFirstRealOne)
{
    namespace ap = talvuren::protobuf::appearances;
    const auto animation = [](std::vector<std::pair<uint32_t, uint32_t>> durations) {
        ap::SpriteAnimation message;
        for (const auto& [minimum, maximum] : durations) {
            ap::SpritePhase* phase = message.add_sprite_phase();
            phase->set_duration_min(minimum);
            phase->set_duration_max(maximum);
        }
        return message;
    };

    PhaseAnimator filled;
    filled.loadFromAppearance(animation({{0, 0}, {300, 300}, {0, 0}}));
    EXPECT_EQ(filled.phaseCount(), 3);
    EXPECT_EQ(filled.totalDuration(), 900);
    EXPECT_TRUE(filled.isAsync());
    EXPECT_TRUE(filled.isEndless());

    PhaseAnimator none;
    none.loadFromAppearance(animation({{0, 0}, {0, 0}}));
    EXPECT_EQ(none.totalDuration(), 2);

    // Loop fields: a counted type is not endless; the count keeps its low byte.
    ap::SpriteAnimation counted = animation({{10, 10}, {10, 10}});
    counted.set_loop_type(ap::ANIMATION_LOOP_TYPE_COUNTED);
    counted.set_loop_count(0x102);
    counted.set_synchronized(true);
    counted.set_default_start_phase(1);
    PhaseAnimator rounds;
    rounds.loadFromAppearance(counted);
    EXPECT_FALSE(rounds.isEndless());
    EXPECT_FALSE(rounds.isAsync());
    EXPECT_EQ(rounds.getLoopCount(), 2);
    EXPECT_EQ(rounds.getStartPhase(), 1);

    // No phases, or a ping-pong of one: nothing to step to.
    g_clock.update();
    const int64_t now = g_clock.millis();
    PhaseAnimator empty;
    empty.loadFromAppearance(ap::SpriteAnimation());
    EXPECT_EQ(empty.currentPhase(), 0);
    Timer timer;
    EXPECT_EQ(empty.phaseAtTime(timer, 1.0f), 0);
    ap::SpriteAnimation lone = animation({{10, 10}});
    lone.set_loop_count(0xFF);
    PhaseAnimator single;
    single.loadFromAppearance(lone);
    EXPECT_EQ(single.getLoopCount(), -1);
    for (int64_t millis : {1000, 1100, 1200}) {
        advanceFrameClockTo(now + millis);
        EXPECT_EQ(single.currentPhase(), 0);
    }
}

}

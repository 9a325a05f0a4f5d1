/*
 * Checks how effects and missiles turn a type's phases, the frame clock and a distance into
 * durations, frames and progress. The fixture describes a few artificial types, and each test
 * builds things from them, starts them with onAppear() or setPath(), moves the clock to exact
 * offsets and reads the result. Start time matters throughout: a phase, a wait or a flight is
 * measured from the moment the thing was started. The optimization switches and the game config
 * are shared by the whole program, so whatever a test changes there is put back.
 */
#include "WorldFixture.h"

#include "client/world/Effect.h"
#include "client/world/Missile.h"
#include "framework/app/GraphicalApplication.h"
#include "support/ZrmlOutline.h"

#include <cmath>
#include <optional>
#include <string>

namespace {

// Effects and missiles have separate id spaces, so Spark and Arrow can both be 1.
constexpr uint16_t Spark = 1;
constexpr uint16_t Mirrored = 2;
constexpr uint16_t Wide = 3;
constexpr uint16_t Empty = 4;
// Described with the same three phases as Spark, so a difference in duration can come only from
// the id.
constexpr uint16_t SlowSpark = 33;
constexpr uint16_t Endless = 34;
constexpr uint16_t Arrow = 1;

class EffectMissileTest : public WorldFixture
{
protected:
    void describe(WorldTypes& world) override
    {
        // With no columns, a pattern picked by remainder would divide by zero; the Empty rows of
        // the pattern test rely on this type.
        DatFrameGroup empty;
        empty.patternX = 0;
        world.effect(Spark, WorldTypes::patterns(1, 1, 1, 3))
            .effect(Mirrored, WorldTypes::patterns(2, 3, 1, 3))
            .effect(Wide, WorldTypes::patterns(3, 3, 1, 3))
            .effect(Empty, empty)
            .effect(SlowSpark, WorldTypes::patterns(1, 1, 1, 3))
            .effect(Endless, WorldTypes::patterns(1, 1, 1, 255))
            .missile(Arrow, WorldTypes::patterns(3, 3));
        // No frame rate is measured here: the program would count as slow.
        g_app.optimize(false);
        g_app.forceEffectOptimization(false);
    }
    void TearDown() override
    {
        // Both switches belong to the shared application object and would otherwise stay off for
        // the tests that run after this one.
        g_app.optimize(true);
        g_app.forceEffectOptimization(true);
        WorldFixture::TearDown();
    }

    // The id is set before the position because an effect without a known type ignores
    // setPosition(), as the unknown id in the first test shows.
    static std::shared_ptr<Effect> effect(uint16_t id, const Position& position = {100, 100, 7})
    {
        auto effect = std::make_shared<Effect>();
        effect->setId(id);
        effect->setPosition(position);
        return effect;
    }
};

TEST_F(EffectMissileTest, AnEffectLivesItsPhasesAndEffect33FourTimesLonger)
{
    // At 75 ms a phase, three phases give 225 ms. Id 33 gets four times that, 900 ms, while id 34
    // with its 255 phases stays at the plain 19125 ms.
    const auto spark = effect(Spark);
    spark->onAppear();
    EXPECT_EQ(spark->getDuration(), 225);
    const auto slow = effect(SlowSpark);
    slow->onAppear();
    EXPECT_EQ(slow->getDuration(), 900);
    const auto endless = effect(Endless);
    endless->onAppear();
    EXPECT_EQ(endless->getDuration(), 255 * 75);

    // 255 phases of a second do not fit 16 bits: the duration stops at the largest.
    dir.write("data/setup.zrml",
              ZrmlOutline().open("game").open("render").entry("effect-ticks-per-frame", "1000").str());
    g_gameConfig.loadConfig();
    ASSERT_EQ(g_gameConfig.getEffectTicksPerFrame(), 1000);
    endless->onAppear();
    // The value of a freshly built GameConfig is written back and loaded, so later tests find the
    // usual ticks. The duration is read only after that: it was fixed by onAppear() at 255 * 1000
    // = 255000, cut to 65535, and reloading the config doesn't alter it.
    dir.write("data/setup.zrml",
              ZrmlOutline()
                  .open("game")
                  .open("render")
                  .entry("effect-ticks-per-frame", std::to_string(GameConfig().getEffectTicksPerFrame()))
                  .str());
    g_gameConfig.loadConfig();
    EXPECT_EQ(endless->getDuration(), 65535);

    // An unknown id is not taken; such an effect takes no position.
    const auto unknown = std::make_shared<Effect>();
    unknown->setId(500);
    EXPECT_EQ(unknown->getId(), 0u);
    unknown->setPosition({1, 1, 7});
    EXPECT_FALSE(unknown->getPosition().isDefined());
}

TEST_F(EffectMissileTest, EffectPhasesFollowTheTicksUntilTheLast)
{
    const auto spark = effect(Spark);
    const int64_t start = nextSecond();
    spark->onAppear();
    // Each pair is milliseconds since onAppear() and the expected phase at 75 ms a phase: 50 is
    // still in phase 0, 75 opens phase 1, and 160 / 75 gives 2. At 400 the division would give 5,
    // so the last phase, 2, is held.
    for (const auto& [at, phase] : {std::pair{0, 0}, {50, 0}, {75, 1}, {160, 2}, {400, 2}}) {
        advanceFrameClockTo(start + at);
        EXPECT_EQ(spark->getDrawPhase(), std::optional<int>(phase)) << at;
    }
    // With animation off the clock no longer counts: 400 ms in, the phase is 0. An effect that
    // never got an id has no phase at all, which is told apart from phase 0 by the empty optional.
    spark->setAnimate(false);
    EXPECT_EQ(spark->getDrawPhase(), std::optional<int>(0));
    EXPECT_EQ(std::make_shared<Effect>()->getDrawPhase(), std::nullopt);
}

TEST_F(EffectMissileTest, ANewEffectWaitsForAPartOfTheOlderOne)
{
    const auto older = effect(SlowSpark);
    const int64_t start = nextSecond();
    older->onAppear();
    const auto newer = effect(Spark);
    // Younger than the newer effect's shortest phase: refused.
    advanceFrameClockTo(start + 75);
    EXPECT_FALSE(newer->waitFor(older));
    advanceFrameClockTo(start + 100);
    // The wait ends at a third of the older effect's 900 ms, so 100 ms in, 300 - 100 = 200 ms
    // remain. With effect optimization forced, the mark moves to 600 ms and 500 ms remain. At 400
    // ms the 300 ms mark has passed, and the delay is 0 instead of -100.
    ASSERT_TRUE(newer->waitFor(older));
    EXPECT_EQ(newer->getStartDelay(), 900 / 3 - 100);
    g_app.forceEffectOptimization(true);
    ASSERT_TRUE(newer->waitFor(older));
    EXPECT_EQ(newer->getStartDelay(), 600 - 100);
    g_app.forceEffectOptimization(false);
    advanceFrameClockTo(start + 400);
    ASSERT_TRUE(newer->waitFor(older));
    EXPECT_EQ(newer->getStartDelay(), 0);

    // The delayed effect shows nothing until its delay passed.
    const auto delayed = effect(Spark);
    const int64_t at = nextSecond();
    // Appearing again restarts the older effect's age, so the 100 ms below count from this moment
    // and the delay is again 200 ms.
    older->onAppear();
    advanceFrameClockTo(at + 100);
    ASSERT_TRUE(delayed->waitFor(older));
    delayed->onAppear();
    advanceFrameClockTo(at + 100 + 199);
    EXPECT_EQ(delayed->getDrawPhase(), std::nullopt);
    advanceFrameClockTo(at + 100 + 200);
    // The delay only hides the effect; its phases have been running since its own onAppear(). At
    // 200 ms it therefore comes into view in phase 200 / 75 = 2, not in phase 0.
    EXPECT_EQ(delayed->getDrawPhase(), std::optional<int>(2));
}

TEST_F(EffectMissileTest, EffectPatternsFollowTheOffsetFromTheCentre)
{
    // The offsets dx and dy place the effect relative to the centre, and x and y are the column
    // and row expected. In the Wide rows without feature 80, dx 0, 1 and 2 give columns 1, 0 and
    // 2, which is 1 - dx wrapped into 0..2. With the feature, offsets wrap directly: (3, 4) on two
    // columns and three rows gives (1, 1), and (-1, -1) gives (1, 2).
    struct Case
    {
        uint16_t id;
        int dx;
        int dy;
        bool signedPatterns;
        int x;
        int y;
    };
    const Case cases[] = {
        // Columns mirrored without feature 80: with two of them they swap.
        {Mirrored, 0, 0, false, 1, 0},
        {Mirrored, 1, 1, false, 0, 1},
        {Mirrored, -1, -1, false, 0, 0},
        {Mirrored, -1, -1, true, 1, 2},
        {Mirrored, 3, 4, true, 1, 1},
        {Spark, 5, 5, false, 0, 0},
        // Three columns stay within the type's columns.
        {Wide, 0, 0, false, 1, 0},
        {Wide, 1, 0, false, 0, 0},
        {Wide, 2, 0, false, 2, 0},
        {Wide, -1, 2, true, 2, 2},
        // A type without columns has no frame to pick.
        {Empty, 3, 3, false, 0, 0},
        {Empty, 3, 3, true, 0, 0},
    };
    const Position centre(1000, 1000, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " at " << c.dx << "," << c.dy << " feature 80 " << c.signedPatterns);
        // Set in each round, so that no row depends on the one before it.
        g_game.setFeature(80, c.signedPatterns);
        const auto e = effect(c.id, {centre.x + c.dx, centre.y + c.dy, 7});
        e->calculatePatterns(centre);
        EXPECT_EQ(e->getPatternX(), c.x);
        EXPECT_EQ(e->getPatternY(), c.y);
    }
    // One warning for each of the two Empty rows, whose patterns stay at 0, 0.
    EXPECT_EQ(log.count(Fw::LogWarning, "Failed to send magic effect 4. No sprites declared."), 2);
}

TEST_F(EffectMissileTest, AMissileFliesItsLengthInTimeAndPixels)
{
    const auto missile = std::make_shared<Missile>();
    missile->setId(Arrow);
    const int64_t start = nextSecond();
    // Four squares east and three south make a length of 5, and the duration is 150 * sqrt(5),
    // about 335 ms. The delta is in pixels at 32 a square: 4 * 32 = 128 and 3 * 32 = 96. After 167
    // ms the missile is about half way.
    missile->setPath({100, 100, 7}, {104, 103, 7});
    EXPECT_FLOAT_EQ(missile->getDuration(), 150.0f * std::sqrt(5.0f));
    EXPECT_EQ(missile->getDelta(), Point(128, 96));
    EXPECT_EQ(missile->getDirection(), Zrc::SouthEast);
    EXPECT_EQ((std::make_pair<int, int>(missile->getPatternX(), missile->getPatternY())), (std::make_pair(2, 2)));
    EXPECT_EQ(missile->getPosition(), Position(100, 100, 7));
    advanceFrameClockTo(start + 167);
    EXPECT_NEAR(missile->getProgress(), 167 / (150.0f * std::sqrt(5.0f)), 0.001f);

    const auto still = std::make_shared<Missile>();
    still->setId(Arrow);
    // A path of no length would last 0 ms, so its progress must be 1 at once instead of a division
    // by zero. Its column is 0, not the 1 that applyDirectionPattern() picks for InvalidDirection.
    still->setPath({100, 100, 7}, {100, 100, 7});
    EXPECT_EQ(still->getDirection(), Zrc::InvalidDirection);
    EXPECT_EQ(still->getPatternX(), 0);
    EXPECT_EQ(still->getProgress(), 1.0f);

    // Ends from the server may lie across the whole map.
    const auto far = std::make_shared<Missile>();
    far->setId(Arrow);
    // Each axis spans 63486 squares, whose square is about 4.03 billion and beyond a signed 32-bit
    // integer. A length computed in that type would overflow and spoil the duration, which is
    // nearly 45 seconds here.
    far->setPath({65000, 65000, 7}, {1514, 1514, 7});
    EXPECT_NEAR(far->getDuration(), 150.0f * std::sqrt(std::hypot(63486.0f, 63486.0f)), 1.0f);
    EXPECT_EQ(far->getDirection(), Zrc::NorthWest);

    const auto unknown = std::make_shared<Missile>();
    unknown->setId(9);
    EXPECT_EQ(unknown->getId(), 0u);
}

TEST_F(EffectMissileTest, MissileDirectionsPickTheirFrame)
{
    // The column goes from west over the middle to east, the row from north over the middle to
    // south. NorthEast is thus {2, 0}, and no direction is the middle frame {1, 1}.
    const std::pair<Zrc::Direction, std::pair<int, int>> cases[] = {
        {Zrc::North, {1, 0}},     {Zrc::East, {2, 1}},      {Zrc::South, {1, 2}},
        {Zrc::West, {0, 1}},      {Zrc::NorthEast, {2, 0}}, {Zrc::SouthEast, {2, 2}},
        {Zrc::SouthWest, {0, 2}}, {Zrc::NorthWest, {0, 0}}, {Zrc::InvalidDirection, {1, 1}},
    };
    // One missile serves all cases, so each call has to replace both the column and the row of the
    // last. It has no id: the frame follows from the direction alone.
    Missile missile;
    for (const auto& [direction, pattern] : cases) {
        missile.applyDirectionPattern(direction);
        EXPECT_EQ(missile.getDirection(), direction);
        EXPECT_EQ((std::make_pair<int, int>(missile.getPatternX(), missile.getPatternY())), pattern) << int(direction);
    }
}

}

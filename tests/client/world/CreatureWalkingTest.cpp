/*
 * Checks how long a creature's step takes and how the step is drawn over time: the body's offset,
 * the legs, pending turns, walking in place and jumps. Durations are read straight from
 * getStepDuration(), which caches its result, so many tests change the speed back and forth to
 * force a new calculation. Movement is tested by making a step on the map and moving the fixture's
 * clock with advance(), which polls once at the new time. Expected numbers come from ground speed
 * times 1,000 divided by the creature's speed, before rounding and the diagonal factor.
 */
#include "CreatureFixture.h"
#include "client/core/GameConfig.h"
#include "support/ZrmlOutline.h"

#include <gmock/gmock.h>

#include <functional>

namespace {

using testing::ElementsAre;

// Adds what the walking tests share: settings written to a setup document and loaded, a creature
// ready to walk, and a step made through the map.
class CreatureWalking : public CreatureFixture
{
protected:
    void TearDown() override
    {
        // g_gameConfig outlives the test, so a test that loaded other settings loads the forced
        // formula and the factor 3.0 again; the following tests count on both.
        if (m_configured)
            configure(true, "3.0");
        CreatureFixture::TearDown();
    }

    // The setup document's walking settings.
    void configure(bool forcedFormula, const std::string& diagonalSpeed)
    {
        // The settings take effect through loadConfig(), which reads the document written here.
        // Step durations already cached by a creature stay as they are.
        dir.write("data/setup.zrml",
                  ZrmlOutline()
                      .open("game")
                      .open("creature")
                      .entry("force-new-walking-formula", forcedFormula ? "true" : "false")
                      .entry("diagonal-walk-speed", diagonalSpeed)
                      .str());
        g_gameConfig.loadConfig();
        m_configured = true;
    }

    // A walker of the speed standing at the centre of a grass field.
    CreaturePtr walkerAt(uint16_t speed, const Position& at)
    {
        // The id is 1 each time, so a test that needs several walkers takes one off before it
        // makes the next. The tests lay ground at the position first.
        const auto creature = being(1);
        creature->setSpeed(speed);
        g_map.addThing(creature, at, -1);
        return creature;
    }

    // A step of the creature to its neighbour in the direction, as the map makes it.
    static void step(const CreaturePtr& creature, Zrc::Direction direction)
    {
        // The start is read before the removal. There must be no poll until the creature is added
        // again, or it would count as gone and the move would be an appearance and not a step.
        const Position from = creature->getPosition();
        g_map.removeThing(creature);
        creature->allowAppearWalk();
        g_map.addThing(creature, from.neighbourInDirection(direction), -1);
    }

    // Googletest builds a new fixture object for each test, so this starts as false every time.
    bool m_configured = false;
};

TEST_F(CreatureWalking, StepDurationsFollowTheGroundTheSpeedAndTheBeat)
{
    field();
    const auto creature = walkerAt(220, center);
    // Forced formula, beat 50: 150,000 / 220 = 681, rounded up to 700.
    EXPECT_EQ(creature->getStepDuration(true), 700);
    EXPECT_EQ(creature->getStepDuration(), 700) << "no step yet: straight";
    // The first argument of getStepDuration() leaves out the diagonal factor. Without it, the last
    // step made decides: after this one, 700 x 3.0 = 2,100.
    step(creature, Zrc::NorthEast);
    EXPECT_EQ(creature->getStepDuration(), 2100) << "diagonal factor 3.0";
    EXPECT_EQ(creature->getStepDuration(false, Zrc::East), 2100) << "the direction picks the ground only";
    EXPECT_EQ(creature->getStepDuration(true, Zrc::East), 700);

    // Cached per speed and ground: a new beat is not seen until one changes.
    g_game.setServerBeat(100);
    EXPECT_EQ(creature->getStepDuration(true), 700);
    // 221 gives the same 700 as the cached value, so this line alone would not prove a new
    // calculation; the 681 with a beat of 0 does.
    creature->setSpeed(221);
    EXPECT_EQ(creature->getStepDuration(true), 700) << "678 rounded up to the beat of 100";
    g_game.setServerBeat(0);
    creature->setSpeed(220);
    EXPECT_EQ(creature->getStepDuration(true), 681) << "a beat of 0 skips the rounding";
    g_game.setServerBeat(50);

    // Without the forced formula below 860: no rounding, diagonal factor 2.0.
    configure(false, "3.0");
    // Version 800 lies below 860, so the configured 3.0 is passed over: 681 x 2.0 = 1,362.
    g_game.setClientVersion(800);
    // There and back again: the speed ends where it was, but the cached duration is dropped and
    // the new settings are seen.
    creature->setSpeed(219);
    creature->setSpeed(220);
    EXPECT_EQ(creature->getStepDuration(true), 681);
    EXPECT_EQ(creature->getStepDuration(), 1362);
}

TEST_F(CreatureWalking, GroundsWithoutTileOrGroundAndSlowSpeeds)
{
    ground(center, Stone);
    ground(center.offsetBy(1, 0, 0), Rug);
    const auto creature = walkerAt(100, center);
    // Ground speed 300: 3,000 ms; beside it a rug without ground counts 100;
    // no tile at all counts 150.
    const std::pair<Zrc::Direction, uint16_t> squares[] = {
        {Zrc::InvalidDirection, 3000}, {Zrc::East, 1000}, {Zrc::West, 1500}};
    for (const auto& [direction, duration] : squares) {
        // The detour over 99 empties the cache, so each direction is calculated afresh.
        creature->setSpeed(99);
        creature->setSpeed(100);
        EXPECT_EQ(creature->getStepDuration(true, direction), duration) << int(direction);
    }
    // 300,000 / 2 = 150,000 ms does not fit the 16 bits of the result, whose largest value is
    // 65,535.
    creature->setSpeed(2);
    EXPECT_EQ(creature->getStepDuration(true), 65535) << "saturated, not wrapped";
    // Speed 0 is answered with 0 before it can become a divisor.
    creature->setSpeed(0);
    EXPECT_EQ(creature->getStepDuration(true), 0);
}

TEST_F(CreatureWalking, AStepDurationAskedAgainFollowsTheSquareAsTheMapChanges)
{
    // At the east edge of a sector: the square east of it lies in the next.
    const Position edge{127, 100, 7};
    const Position east = edge.offsetBy(1, 0, 0);
    ground(edge);
    // The speed stays at 100 for the whole test, so nothing but the changes on the map can make
    // the cached duration give way.
    const auto creature = walkerAt(100, edge);
    // Speed 100: stone (300) takes 3,000 ms, a tile without ground 1,000,
    // no tile 1,500.
    struct Change
    {
        const char* what;
        std::function<void()> change;
        uint16_t duration;
    };
    // The rows build on each other and can't be reordered: each starts from the square the one
    // before left behind. With stone and rug together the stone's speed counts, whichever was laid
    // first.
    const Change changes[] = {
        {"no sector holds the square", [] {}, 1500},
        {"stone laid in a new sector", [&] { ground(east, Stone); }, 3000},
        {"a rug laid over the stone", [&] { g_map.addThing(Item::create(Rug), east, -1); }, 3000},
        {"the square cleaned", [&] { g_map.cleanTile(east); }, 1500},
        {"a rug alone", [&] { g_map.addThing(Item::create(Rug), east, -1); }, 1000},
        {"stone under the rug", [&] { ground(east, Stone); }, 3000},
        {"the sectors dropped",
         [&] {
             // This takes the creature off with everything else, so it is put back on its own
             // square; the square to the east stays without a tile.
             g_map.cleanDynamicThings();
             g_map.addThing(creature, edge, -1);
         },
         1500},
        {"stone laid again", [&] { ground(east, Stone); }, 3000},
    };
    // Inside this loop, step is the row and hides the fixture's function of that name.
    for (const Change& step : changes) {
        step.change();
        EXPECT_EQ(creature->getStepDuration(true, Zrc::East), step.duration) << step.what;
    }
}

TEST_F(CreatureWalking, TheSpeedLawNeedsTheFeatureAndAllThreeParameters)
{
    ground(center);
    ground(center.offsetBy(1, 0, 0), Stone);
    const auto creature = walkerAt(220, center);
    g_game.enableFeature(36);
    Creature::speedA = 857.36;
    Creature::speedB = 261.29;
    Creature::speedC = 0;
    // 150,000 / 221 = 678, rounded up to 700. The logarithm is left out as long as one parameter
    // is 0, even with the feature on.
    creature->setSpeed(221);
    EXPECT_EQ(creature->getStepDuration(true), 700) << "C = 0: the plain speed";

    // 857.36 ln(221 + 261.29) - 4795.01 + 0.5 = 502.7: 150,000 / 502 = 298,
    // 300 on the beat; and 1,000 with a ground speed of 500.
    Creature::speedC = -4795.01;
    // The parameters are plain variables, and writing them does not touch the cache. Going to 220,
    // asking once and returning to 221 makes sure the next answer uses the new C.
    creature->setSpeed(220);
    creature->getStepDuration(true);
    creature->setSpeed(221);
    EXPECT_EQ(creature->getStepDuration(true), 300);
    // The same divisor with the stone's 300: 300,000 / 502 = 597, which is 600 on the beat.
    EXPECT_EQ(creature->getStepDuration(true, Zrc::East), 600);

    // A formula at or below 0 divides by 1: saturated.
    Creature::speedC = -10000;
    creature->setSpeed(220);
    EXPECT_EQ(creature->getStepDuration(true), 65535);
    // A logarithm of nothing: divisor 1 too, no infinity converted.
    Creature::speedB = -221;
    // 221 - 221 = 0, and the logarithm of 0 is minus infinity, which has no integer value to
    // convert to.
    creature->setSpeed(221);
    EXPECT_EQ(creature->getStepDuration(true), 65535);
}

TEST_F(CreatureWalking, TheBodyStartsBackOnTheSquareItCameFrom)
{
    // Each row holds the step, the offset in pixels right after it, and the look's direction. The
    // creature is already on the new square, so the offset points back: a step north-east starts
    // 32 to the left and 32 down. The look has four directions, so diagonals use the one to the
    // side.
    const std::tuple<Zrc::Direction, Point, uint8_t> steps[] = {
        {Zrc::North, {0, 32}, Zrc::North},      {Zrc::East, {-32, 0}, Zrc::East},
        {Zrc::South, {0, -32}, Zrc::South},     {Zrc::West, {32, 0}, Zrc::West},
        {Zrc::NorthEast, {-32, 32}, Zrc::East}, {Zrc::SouthEast, {-32, -32}, Zrc::East},
        {Zrc::SouthWest, {32, -32}, Zrc::West}, {Zrc::NorthWest, {32, 32}, Zrc::West},
    };
    field();
    for (const auto& [direction, offset, pattern] : steps) {
        // A new creature in each round has no earlier step and no leftover offset that could hide
        // a wrong value.
        const auto creature = walkerAt(200, center);
        step(creature, direction);
        EXPECT_EQ(creature->getWalkOffset(), offset) << int(direction);
        EXPECT_EQ(creature->getDirection(), direction);
        EXPECT_EQ(creature->getPatternX(), pattern) << int(direction);
        creature->stopWalking();
        g_map.removeThing(creature);
    }
}

TEST_F(CreatureWalking, AStepCrossesTheSquaresAndEndsWhenAllPixelsAreWalked)
{
    field();
    const auto creature = walkerAt(200, center);
    // 150,000 / 200 = 750 ms: a pixel every 23.4 ms, an update every 16 ms.
    const TilePtr origin = g_map.getTile(center);
    const TilePtr destination = g_map.getTile(center.offsetBy(1, 0, 0));
    step(creature, Zrc::East);
    EXPECT_EQ(creature->getWalkingTile(), origin) << "still drawn over where it came from";
    EXPECT_THAT(origin->getWalkingCreatures(), ElementsAre(creature));

    // 400 / 23.4 = 17 whole pixels, and 17 - 32 = -15. The creature has passed to the
    // destination's walking list by now.
    advance(400);
    EXPECT_EQ(creature->getWalkOffset(), Point(-15, 0)) << "17 pixels walked";
    EXPECT_EQ(creature->getWalkingTile(), destination);
    EXPECT_TRUE(origin->getWalkingCreatures().empty());
    // The progress is measured in time and not in whole pixels, so it is 0.533 here and not 17 /
    // 32.
    EXPECT_FLOAT_EQ(creature->getStepProgress(), 400.0f / 750.0f);

    advance(320);
    EXPECT_TRUE(creature->isWalking()) << "30 pixels at 720 ms";
    EXPECT_EQ(creature->getWalkOffset(), Point(-2, 0));
    // The last 30 ms bring the time to 750 and the pixels to 32. The walk ends in that same poll,
    // and the creature leaves the destination's walking list.
    advance(30);
    EXPECT_FALSE(creature->isWalking()) << "all 32 at 750 ms";
    EXPECT_EQ(creature->getWalkOffset(), Point(0, 0));
    EXPECT_EQ(creature->getWalkingTile(), nullptr);
    EXPECT_TRUE(destination->getWalkingCreatures().empty());
}

TEST_F(CreatureWalking, LegsMoveWhileWalkingAndRestOneBeatAfter)
{
    field();
    const auto creature = walkerAt(200, center);
    // Three phases: two foot phases, one every 750 / 2 = 205 ms at most.
    step(creature, Zrc::East);
    std::vector<int> phases;
    // 750 / 2 would be 375 ms, but a phase lasts 205 at most, so each round moves the legs by one
    // phase. The fourth round ends at 820 ms, after the step, and the legs still hold their last
    // phase.
    for (int i = 0; i < 4; ++i) {
        advance(205);
        phases.push_back(creature->getWalkAnimationPhase());
    }
    EXPECT_THAT(phases, ElementsAre(1, 2, 1, 2));
    EXPECT_FALSE(creature->isWalking()) << "the step ended at 820 ms";
    advance(50);
    EXPECT_EQ(creature->getWalkAnimationPhase(), 0) << "the finish after the server beat";

    // A diagonal arrives before its time is over and stands meanwhile.
    step(creature, Zrc::SouthEast);
    // The body crosses in the straight time of 750 ms, while the step as a whole takes 750 x 3.0 =
    // 2,250 ms.
    advance(760);
    EXPECT_FALSE(creature->isWalking());
    EXPECT_EQ(creature->getStepDuration(), 2250);
}

TEST_F(CreatureWalking, TurnsWaitForTheStepToEnd)
{
    field();
    const auto creature = walkerAt(200, center);
    step(creature, Zrc::East);
    // A turn during a step is put aside and applied when the walk stops, so the body does not
    // change its look halfway.
    creature->turn(Zrc::North);
    EXPECT_EQ(creature->getDirection(), Zrc::East);
    creature->stopWalking();
    EXPECT_EQ(creature->getDirection(), Zrc::North);

    step(creature, Zrc::East);
    creature->turn(Zrc::South);
    creature->turn(Zrc::InvalidDirection);
    creature->stopWalking();
    EXPECT_EQ(creature->getDirection(), Zrc::East) << "a turn to nowhere cancels the pending one";
    creature->turn(Zrc::West);
    EXPECT_EQ(creature->getDirection(), Zrc::West) << "standing: at once";
    // setDirection() ignores an invalid direction and keeps the old one.
    creature->setDirection(Zrc::InvalidDirection);
    EXPECT_EQ(creature->getDirection(), Zrc::West);
}

TEST_F(CreatureWalking, StaticWalkingAnimatesInPlaceUntilStopped)
{
    const auto creature = being(1);
    creature->setStaticWalking(300);
    advance(16);
    advance(150);
    EXPECT_EQ(creature->getWalkAnimationPhase(), 1);
    // 0 ends the cycle and puts the legs back to phase 0 at once, without a poll.
    creature->setStaticWalking(0);
    EXPECT_EQ(creature->getWalkAnimationPhase(), 0);

    // Made without being(), so it has no outfit and no phases to go through.
    const auto unseen = std::make_shared<Monster>();
    unseen->setStaticWalking(300);
    advance(200);
    EXPECT_EQ(unseen->getWalkAnimationPhase(), 0) << "nothing to draw: nothing done";

    // The cycle does not keep a creature nobody else holds.
    std::weak_ptr<Creature> gone;
    {
        // The block ends the one strong pointer held here. If the posted animation event owned the
        // creature, each run would keep it alive for the next, and the weak pointer would not
        // expire.
        const auto temporary = being(2);
        temporary->setStaticWalking(300);
        gone = temporary;
    }
    advance(200);
    EXPECT_TRUE(gone.expired());
}

TEST_F(CreatureWalking, AJumpFollowsItsParabola)
{
    const auto creature = being(1);
    creature->jump(32, 1000);
    // The height is 4 x 32 x t x (1,000 - t) / 1,000²: at 250 ms that is 128 x 0.1875 = 24, at 500
    // ms the full 32, at 1,000 ms 0.
    const std::pair<int64_t, float> heights[] = {{250, 24}, {500, 32}, {1000, 0}};
    int64_t at = 0;
    for (const auto& [t, height] : heights) {
        // Updates come when the rounded height changes: polled every few ms.
        while (at < t) {
            advance(1);
            ++at;
        }
        // Between two updates the offset stands still, so it may be up to half a pixel away from
        // the curve.
        EXPECT_NEAR(creature->getJumpOffset().x, height, 0.5f) << t;
        EXPECT_EQ(creature->getJumpOffset().x, creature->getJumpOffset().y);
        if (t == 250) {
            creature->jump(10, 100);
            EXPECT_NEAR(creature->getJumpOffset().x, 24, 0.5f) << "a second jump is ignored";
        }
    }
    // The long jump ended at 1,000 ms, so these calls are not ignored as a second jump; a height
    // or a duration of 0 leaves the body on the ground.
    creature->jump(0, 500);
    EXPECT_EQ(creature->getJumpOffset(), PointF(0, 0)) << "a flat jump";
    creature->jump(10, 0);
    EXPECT_EQ(creature->getJumpOffset(), PointF(0, 0));
}

}

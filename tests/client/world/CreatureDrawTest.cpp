// Creatures drawn into the pools, as the draw recorder lists them: the body,
// its layers and lifts, the information above it and its widget picture.
#include "../map/MapDrawFixture.h"

#include "client/map/LightView.h"
#include "framework/graphics/Painter.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr uint16_t Pony = 5; // a mount shifted 8 up and left

// Adds a mount to the base fixture's creature types and collects the draws of the information
// pool. The tests compare recorded rectangles, colours and order, so they need no rendered pixels.
class CreatureDrawTest : public MapDrawFixture
{
protected:
    void describe(WorldTypes& world) override
    {
        // The base types go in first because the tests here also use its grass, walker and dressed
        // creature.
        MapDrawFixture::describe(world);
        world.creature(Pony, WorldTypes::patterns(4, 1), {{dat_code::Displacement, {8, 8}}});
    }
    void TearDown() override
    {
        // The game object is global and outlives the test, so the feature switched on for harmony
        // has to be off again for the next one.
        g_game.setFeature(130, false);
        MapDrawFixture::TearDown();
    }

    // A monster standing on the centre.
    CreaturePtr standing(uint16_t look = Walker)
    {
        put(center, Grass);
        const CreaturePtr creature = being(1, look);
        g_map.addThing(creature, center, -1);
        return creature;
    }

    // Calls drawOverheadInfo inside the map pool's pass but reads what arrived in the information
    // pool, which is where the bars are expected. The recorder is cleared first, so the result
    // belongs to this call alone. The view comes from the shared info field: a change a test makes
    // to it holds for its later calls.
    std::vector<RecordedDraw> information(const CreaturePtr& creature, uint32_t flags,
                                          const Point& dest = Point(64, 64))
    {
        recorder.clear();
        g_drawPool.preDraw(CREATURE_INFORMATION, [] {});
        g_drawPool.preDraw(MAP, [&] { creature->drawOverheadInfo(info, dest, flags); });
        return recorder.draws(CREATURE_INFORMATION);
    }

    static std::vector<Rect> rects(const std::vector<RecordedDraw>& draws)
    {
        std::vector<Rect> placed;
        for (const RecordedDraw& draw : draws)
            placed.push_back(draw.dest);
        return placed;
    }
};

TEST_F(CreatureDrawTest, SquaresBodyAndSilhouetteFollowTheScale)
{
    const CreaturePtr creature = standing();
    creature->addTimedSquare(5);
    creature->showStaticSquare(Color(0, 0, 255, 255));
    creature->setMarked("#ff0000");
    creature->setHighlight("#00ff00");
    // Without a painter the expected shader is null, so the comparison further down works in both
    // cases.
    const PainterShaderProgram* replaceColour = g_painter ? g_painter->getReplaceColorProgram().get() : nullptr;

    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        const auto draws = drawIn(MAP, [&] { creature->draw(Point(64, 64)); }, scale);
        const int side = static_cast<int>(32 * scale);
        // The order is fixed: timed square, static square, body, then silhouette on top. At scale
        // 2 the timed square starts at 64 + 2 * 2 = 68 and is 56 wide, while the other three start
        // at 64 and are 64 wide.
        ASSERT_EQ(draws.size(), 4u);
        EXPECT_EQ(draws[0].kind, DrawMethodType::BOUNDING_RECT);
        EXPECT_EQ(draws[0].dest, Rect(Point(64, 64) + Point(2, 2) * scale, static_cast<int>(28 * scale),
                                      static_cast<int>(28 * scale)));
        EXPECT_EQ(draws[1].dest, Rect(64, 64, side, side));
        EXPECT_EQ(draws[1].color, Color(0, 0, 255, 255));
        EXPECT_THAT(summary({draws[2], draws[3]}), ElementsAre("walker 64,64 o0", "walker 64,64 o0"));
        EXPECT_EQ(draws[2].dest.getSize(), Size(side, side));
        EXPECT_EQ(draws[2].color, Color::white);
        EXPECT_EQ(draws[3].color.getRed(), 255) << "the marker wins over the highlight";
        EXPECT_EQ(draws[3].color.getGreen(), 0);
        EXPECT_EQ(draws[3].shader, replaceColour);
    }

    // A creature's own scale grows the body around its centre.
    creature->setScaleFactor(2.0f, 0);
    // White turns the marker and the highlight off. With both squares hidden too, the body is the
    // single draw left to measure.
    creature->setMarkedColor(Color::white);
    creature->setHighlightColor(Color::white);
    creature->hideTimedSquare();
    creature->hideStaticSquare();
    const auto grown = drawIn(MAP, [&] { creature->draw(Point(64, 64)); });
    ASSERT_EQ(grown.size(), 1u);
    // The square's middle is 64 + 16 = 80, and a body of 64 around it starts at 80 - 32 = 48.
    EXPECT_EQ(grown[0].dest, Rect(48, 48, 64, 64));
    EXPECT_FLOAT_EQ(g_drawPool.get(MAP)->getScaleFactor(), 1.0f) << "the pool's scale is put back";
}

TEST_F(CreatureDrawTest, TheDeadStayUntilVersion1273UnlessTheirInformationIsHidden)
{
    struct Case
    {
        uint16_t version;
        uint8_t type;
        bool drawn;
    };
    const CreaturePtr creature = standing();
    creature->setHealthPercent(0);
    // The first two cases differ only in version and the last two only in type, so each condition
    // is shown to matter by itself.
    for (const Case& c : {Case{1272, 255, true}, {1273, 255, false}, {1273, 5, true}}) {
        SCOPED_TRACE(fmt::format("version {} type {}", c.version, c.type));
        g_game.setClientVersion(c.version);
        creature->setType(c.type);
        EXPECT_EQ(drawIn(MAP, [&] { creature->draw(Point(64, 64)); }).size(), c.drawn ? 1u : 0u);
    }
}

TEST_F(CreatureDrawTest, OutfitColoursMultiplyTheBodyOncePerAddonRow)
{
    const CreaturePtr creature = standing(Dressed);
    Outfit outfit = creature->getOutfit();
    outfit.setHead(10);
    outfit.setBody(20);
    outfit.setLegs(30);
    outfit.setFeet(40);
    outfit.setAddons(1); // the first addon row; the second stays off
    creature->setOutfit(outfit);

    const auto draws = drawIn(MAP, [&] { creature->draw(Point(64, 64)); });
    // Two rows, the base and the first addon, of one body and four masks each. Draws 0 and 5 are
    // the bodies, 1 to 4 and 6 to 9 the masks; a second addon would make 15.
    ASSERT_EQ(draws.size(), 10u);
    // Each mask keeps one quarter of the sprite: the body's red top-left,
    // the legs' green top-right, the feet's blue bottom-left and the head's
    // yellow bottom-right.
    const std::pair<Color, Point> masks[] = {{outfit.getHeadColor(), {80, 80}},
                                             {outfit.getBodyColor(), {64, 64}},
                                             {outfit.getLegsColor(), {80, 64}},
                                             {outfit.getFeetColor(), {64, 80}}};
    for (size_t row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const RecordedDraw& body = draws[row * 5];
        EXPECT_EQ(body.color, Color::white);
        EXPECT_EQ(body.compositionMode, 0u);
        EXPECT_EQ(body.dest, Rect(64, 64, 32, 32));
        // The table above is in drawing order: head, body, legs, feet. A mask's rectangle is only
        // the 16 x 16 quarter it covers, offset from the square by 0 or 16 on each axis.
        for (size_t mask = 0; mask < 4; ++mask) {
            const RecordedDraw& layer = draws[row * 5 + 1 + mask];
            EXPECT_EQ(layer.compositionMode, 1u);
            EXPECT_EQ(layer.color, masks[mask].first);
            EXPECT_EQ(layer.dest, Rect(masks[mask].second, 16, 16));
        }
    }
    EXPECT_NE(draws[0].src, draws[5].src) << "the addon row";

    // Without outfit colours the masks go away and the two bodies remain, since the addon row does
    // not depend on them.
    creature->setDrawOutfitColor(false);
    EXPECT_EQ(drawIn(MAP, [&] { creature->draw(Point(64, 64)); }).size(), 2u);
}

TEST_F(CreatureDrawTest, AMountIsDrawnUnderTheRiderAtItsDisplacement)
{
    const CreaturePtr creature = standing();
    Outfit outfit = creature->getOutfit();
    outfit.setMount(Pony);
    creature->setOutfit(outfit);
    const auto draws = drawIn(MAP, [&] { creature->draw(Point(64, 64)); });
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].texture, g_things.getThingType(Pony, ThingCategoryCreature)->getTexture(0).get());
    // Moved up by the mount's displacement, then drawn with it.
    EXPECT_EQ(draws[0].dest.getTopLeft(), Point(48, 48));
    // The rider is shifted once by the mount's 8, 64 - 8 = 56, while the mount is shifted twice
    // and lands on 48.
    EXPECT_THAT(summary({draws[1]}), ElementsAre("walker 56,56 o0"));
}

TEST_F(CreatureDrawTest, JumpsAndBouncesLiftTheBody)
{
    const CreaturePtr creature = standing();
    const auto bodyAt = [&](float scale = 1.0f) {
        const auto draws = drawIn(MAP, [&] { creature->draw(Point(64, 64)); }, scale);
        // An empty recording gives a point that matches no expected position, so a missing body
        // fails the comparison instead of reading past the end.
        return draws.empty() ? Point(-1, -1) : draws[0].dest.getTopLeft();
    };

    // Lowest at 2, highest at 12, period 20 ms at speed 100; twice as fast at
    // 50. Whole seconds more keep the frame clock ahead of the real one.
    struct Case
    {
        uint16_t speed;
        int at;
        int lift;
    };
    for (const Case& c : {Case{100, 1000, 2}, {100, 1005, 7}, {100, 1010, 12}, {100, 1015, 7}, {100, 1027, 9},
                          {50, 1005, 12}}) {
        SCOPED_TRACE(fmt::format("speed {} at {}", c.speed, c.at));
        // Setting the bounce restarts its phase, so the lift depends on c.at alone and not on the
        // time of earlier cases. At speed 100, 1027 is 7 ms into a period of 20 and gives 2 + 7 =
        // 9; 1015 is 5 ms before the end and gives 2 + 5 = 7. At speed 50 the period is 10 ms, so
        // 1005 is at the top.
        creature->setBounce(2, 10, c.speed);
        advance(c.at);
        EXPECT_EQ(bodyAt(), Point(64 - c.lift, 64 - c.lift));
    }

    // At a quarter size a bounce of 1 is too low for a period: no lift.
    creature->setBounce(0, 1, 100);
    advance(3);
    EXPECT_EQ(bodyAt(0.25f), Point(64, 64));

    // A jump wins over the bounce.
    creature->setBounce(2, 10, 100);
    creature->jump(40, 1000);
    advance(250);
    const PointF jump = creature->getJumpOffset();
    // A zero offset would let the checks below pass with no jump at all.
    ASSERT_NE(jump, PointF(0, 0));
    EXPECT_EQ(bodyAt(), Point(64 - static_cast<int>(std::lround(jump.x)), 64 - static_cast<int>(std::lround(jump.y))));
    // The offset is scaled before it is rounded. An offset of 10.4 moves the body by 10 at scale 1
    // but by 21 at scale 2, not by 20.
    EXPECT_EQ(bodyAt(2.0f),
              Point(64 - static_cast<int>(std::lround(jump.x * 2)), 64 - static_cast<int>(std::lround(jump.y * 2))));
}

TEST_F(CreatureDrawTest, HealthBarsShowTheShareAndHideForNpcsFromVersion1100)
{
    struct Case
    {
        bool npc;
        uint16_t version;
        size_t draws;
    };
    put(center, Grass);
    for (const Case& c : {Case{false, 1099, 2}, {true, 1099, 2}, {false, 1100, 2}, {true, 1100, 0}}) {
        SCOPED_TRACE(fmt::format("npc {} version {}", c.npc, c.version));
        g_game.setClientVersion(c.version);
        const CreaturePtr creature = c.npc ? CreaturePtr(being<Npc>(9)) : CreaturePtr(being<Monster>(9));
        g_map.addThing(creature, center, -1);
        creature->setHealthPercent(50);
        const auto draws = information(creature, Creature::DrawBars | Creature::DrawNames);
        ASSERT_EQ(draws.size(), c.draws);
        if (c.draws > 0) {
            // Above the square's middle: 16 right, 2 up, the bar 31 wide.
            EXPECT_THAT(rects(draws), ElementsAre(Rect(64, 62, 31, 4), Rect(65, 63, 14, 2)));
            EXPECT_EQ(draws[0].color, Color::black);
            EXPECT_EQ(draws[1].color, creature->getInformationColor());
            EXPECT_EQ(draws[1].order, 0);
        }
        // The next case puts another creature with the same id on the same square, so this one has
        // to leave first.
        g_map.removeThing(creature);
    }
}

TEST_F(CreatureDrawTest, InformationStaysInsideTheMapAndOnlyInRange)
{
    const CreaturePtr creature = standing();
    // Past the right and bottom edges: moved back inside.
    EXPECT_THAT(rects(information(creature, Creature::DrawBars, Point(560, 450))),
                ElementsAre(Rect(545, 444, 31, 4), Rect(546, 445, 29, 2)));
    EXPECT_THAT(rects(information(creature, Creature::DrawBars, Point(-30, -30))),
                ElementsAre(Rect(0, 0, 31, 4), Rect(1, 1, 29, 2)));

    // Drawn where the map lands and stretched with it.
    info.rect = Rect(100, 50, 1152, 896);
    info.horizontalStretchFactor = info.verticalStretchFactor = 2.0f;
    // The square's anchor is stretched and moved, but the bar keeps its 31 x 4 pixels. Across, 100
    // + 2 * (64 + 16) - 16 = 244; down, 50 + 2 * (64 - 2) = 174.
    EXPECT_THAT(rects(information(creature, Creature::DrawBars)),
                ElementsAre(Rect(244, 174, 31, 4), Rect(245, 175, 29, 2)));

    // Out of the view's range, or with no information bit, nothing.
    info.camera = center.offsetBy(9, 0, 0);
    EXPECT_THAT(information(creature, Creature::DrawBars), IsEmpty());
    // Back in range, so the empty result that follows can come only from the flags.
    info.camera = center;
    EXPECT_THAT(information(creature, Creature::DrawThings | Creature::DrawLights), IsEmpty());
}

TEST_F(CreatureDrawTest, TheLocalPlayerHasManaRowsAndHarmonyCellsBelowItsBar)
{
    put(center, Grass);
    const LocalPlayerPtr player = goOnline(center);
    player->setMana(50, 100);
    const uint32_t bars = Creature::DrawBars | Creature::DrawManaBar;
    const auto manaOnly = information(player, bars);
    // Rows are 3 pixels apart but 4 high, so neighbours share a border line: health at 62, mana at
    // 65. Half the mana fills 14 of the 29 pixels inside.
    EXPECT_THAT(rects(manaOnly), ElementsAre(Rect(64, 62, 31, 4), Rect(65, 63, 29, 2), Rect(64, 65, 31, 4),
                                             Rect(65, 66, 14, 2)));
    ASSERT_EQ(manaOnly.size(), 4u);
    EXPECT_EQ(manaOnly[3].color, Color(0, 0, 255, 255));

    // A mana-shield vocation puts its shield row between the two.
    player->setVocation(3);
    player->setManaShield(100, 100);
    const auto shielded = information(player, bars);
    // The full shield takes the row at 65 and pushes mana down to 68, with its fill still 14 wide.
    EXPECT_THAT(rects(shielded), ElementsAre(Rect(64, 62, 31, 4), Rect(65, 63, 29, 2), Rect(64, 65, 31, 4),
                                             Rect(65, 66, 29, 2), Rect(64, 68, 31, 4), Rect(65, 69, 14, 2)));
    ASSERT_EQ(shielded.size(), 6u);
    EXPECT_EQ(shielded[3].color, Color(128, 0, 128, 255));

    // Harmony: five cells, two lit, and the serenity cell under them.
    g_game.setFeature(130, true);
    player->setVocation(5);
    player->setHarmony(2);
    player->setSerene(true);
    const auto harmony = information(player, Creature::DrawHarmony);
    // The row stays at 65 although the health bar is not asked for. Five cells of 5 pixels with
    // gaps of 1 fill the inner 29 exactly. The serenity cell, 13 wide, is centred below: 64 + (31
    // - 13) / 2 = 73.
    EXPECT_THAT(rects(harmony),
                ElementsAre(Rect(64, 65, 31, 4), Rect(65, 66, 5, 2), Rect(71, 66, 5, 2), Rect(77, 66, 5, 2),
                            Rect(83, 66, 5, 2), Rect(89, 66, 5, 2), Rect(73, 68, 13, 4), Rect(74, 69, 11, 2)));
    ASSERT_EQ(harmony.size(), 8u);
    // Draw 0 is the backing, so the cells are draws 1 to 5. With a harmony of 2, draw 3 is the
    // first unlit one.
    EXPECT_EQ(harmony[1].color, Color(255, 152, 84, 255));
    EXPECT_EQ(harmony[3].color, Color(64, 64, 64, 255));
    EXPECT_EQ(harmony[7].color, Color(212, 55, 255, 255));
}

TEST_F(CreatureDrawTest, TheWidgetPictureIsCentredOnTheVisiblePartOrNot)
{
    const CreaturePtr creature = standing();
    const auto picture = [&](bool centre) {
        return drawIn(FOREGROUND_UI, [&] { creature->drawUIOutfit(Rect(0, 0, 64, 64), 0, centre); });
    };
    auto draws = picture(false);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].dest, Rect(32, 32, 32, 32)) << "the square's corner in the middle of a 64 x 64 buffer";
    draws = picture(true);
    ASSERT_EQ(draws.size(), 1u);
    // Centred, the 32 pixel body has (64 - 32) / 2 = 16 free on each side.
    EXPECT_EQ(draws[0].dest, Rect(16, 16, 32, 32));

    creature->setMarked("#ff0000");
    EXPECT_EQ(picture(false).size(), 2u) << "with its silhouette";
    // A monster that was never given an outfit draws nothing, even with centring on.
    EXPECT_THAT(drawIn(FOREGROUND_UI, [] { Monster().drawUIOutfit(Rect(0, 0, 64, 64), 32, true); }), IsEmpty());
}

TEST_F(CreatureDrawTest, TheLocalPlayerAlwaysGlowsALittleInTheDark)
{
    put(center, Grass);
    const LocalPlayerPtr player = goOnline(center);
    const auto view = std::make_shared<LightView>(Size(18, 14));
    view->setGlobalLight(Light(0, 215));
    g_map.setAmbientLight(Light(0, 215));
    drawIn(LIGHT, [&] { player->drawLight(Point(64, 64), view.get()); });
    // No light was set on the player, so this one is the minimum given to the local player. It
    // sits in the middle of the square, 64 + 16 = 80 on both axes.
    ASSERT_EQ(view->getLights().size(), 1u);
    EXPECT_EQ(view->getLights()[0].intensity, 2);
    EXPECT_EQ(view->getLights()[0].pos, Point(80, 80));

    // Other creatures without a light give none.
    view->resetFrame();
    // The view was reset just before, so the player's light cannot be counted against the monster.
    const CreaturePtr monster = being(3);
    drawIn(LIGHT, [&] { monster->drawLight(Point(64, 64), view.get()); });
    EXPECT_THAT(view->getLights(), IsEmpty());
}

}

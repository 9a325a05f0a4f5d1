// Tiles drawn by the map passes, as the draw recorder lists them.
#include "MapDrawFixture.h"

#include "client/map/LightView.h"
#include "client/map/TilePlainRecord.h"
#include "client/world/AttachedEffect.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/graphics/GLFunctions.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/graphics/ShaderManager.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <random>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr uint32_t Things = 1;
constexpr uint32_t Lights = 2;
constexpr uint32_t Bars = 4;
constexpr uint32_t Names = 8;
constexpr uint32_t ManaBar = 0x10;
constexpr uint32_t Harmony = 0x20;

class TileDrawTest : public MapDrawFixture
{
protected:
    void TearDown() override
    {
        g_app.setDrawEffectOnTop(false);
        g_app.optimize(true);
        g_game.setFeature(81, false);
        MapDrawFixture::TearDown();
    }

    // Ground, border, wall, two common items (the barrel raises what follows
    // by 8), a creature, an effect and a top item, on the centre square.
    TilePtr richTile()
    {
        g_app.optimize(false);
        for (const uint16_t id : {Grass, Border, Wall, Crate, Barrel, Lintel})
            put(center, id);
        g_map.addThing(being(1), center, -1);
        spark(center);
        return g_map.getTile(center);
    }

    std::vector<std::string> drawTile(const TilePtr& tile, const Point& at, uint32_t flags = Things,
                                      float scale = 1.0f)
    {
        return summary(drawIn(MAP, [&] { tile->draw(at, info, flags); }, scale));
    }
};

TEST_F(TileDrawTest, LayersKeepTheirOrderAndOnlyCreaturesRiseOnTheElevation)
{
    const TilePtr tile = richTile();
    EXPECT_THAT(drawTile(tile, Point(64, 64)),
                ElementsAre("grass 64,64 o0", "border 64,64 o1", "wall 64,64 o2", "crate 64,64 o2",
                            "barrel 64,64 o2", "walker 56,56 o2", "spark 64,64 o2", "lintel 64,64 o2"));
    EXPECT_EQ(tile->getLastDrawPoint(), Point(64, 64));

    // At twice the size the lift doubles; effects may be put on top.
    g_app.setDrawEffectOnTop(true);
    EXPECT_THAT(drawTile(tile, Point(128, 128), Things, 2.0f),
                ElementsAre("grass 128,128 o0", "border 128,128 o1", "wall 128,128 o2", "crate 128,128 o2",
                            "barrel 128,128 o2", "walker 112,112 o2", "spark 128,128 o3", "lintel 128,128 o2"));

    // Without the things bit nothing of the stack shows.
    EXPECT_THAT(drawTile(tile, Point(64, 64), Bars), IsEmpty());
}

// The tile draws most items straight from their type; each cause that makes
// an item look otherwise sends it through its own draw, and taking the cause
// back brings the plain draw back.
TEST_F(TileDrawTest, WhateverChangesAnItemsLookChangesWhatTheTileDraws)
{
    nextSecond();
    const GLFunctions savedGl = g_gl;
    g_gl.createProgram = [](void) -> GLuint { return 7; };
    g_gl.deleteProgram = [](GLuint) {};
    g_shaders.registerShader("glow", std::make_shared<PainterShaderProgram>());

    put(center, Grass);
    const ItemPtr crate = put(center, Crate);
    const TilePtr tile = g_map.getTile(center);
    ThingType& crateType = *g_things.getThingType(Crate, ThingCategoryItem);
    const auto under = AttachedEffect::create(Spark, ThingCategoryEffect);
    const auto cover = AttachedEffect::create(Spark, ThingCategoryEffect);
    cover->setHideOwner(true);
    // Each draw's type, colour (with its alpha when not whole) and shader.
    const auto drawn = [&] {
        std::vector<std::string> looks;
        for (const RecordedDraw& draw : drawIn(MAP, [&] { tile->draw(Point(64, 64), info, Things); })) {
            const Color& color = draw.color;
            looks.push_back(fmt::format("{} {:02x}{:02x}{:02x}{}{}", name(draw), color.getRed(), color.getGreen(),
                                        color.getBlue(),
                                        color.getAlphaF() < 1.0f ? fmt::format(" a{:.1f}", color.getAlphaF()) : "",
                                        draw.shader ? " shaded" : ""));
        }
        return looks;
    };
    const std::vector<std::string> plain{"grass ffffff", "crate ffffff"};

    struct Case
    {
        const char* cause;
        std::function<void()> apply;
        std::function<void()> undo;
        std::vector<std::string> looks;
    };
    const std::vector<Case> cases{
        {"marked", [&] { crate->setMarked("#ff0000"); }, [&] { crate->setMarkedColor(Color::white); },
         {"grass ffffff", "crate ffffff", "crate ff0000 a0.6"}},
        {"highlighted", [&] { crate->setHighlight("#00ff00"); }, [&] { crate->setHighlightColor(Color::white); },
         {"grass ffffff", "crate ffffff", "crate 00ff00 a0.6"}},
        {"shaded", [&] { crate->setShader("glow"); }, [&] { crate->setShader(""); },
         {"grass ffffff", "crate ffffff shaded"}},
        {"not drawn", [&] { crate->setDrawEnabled(false); }, [&] { crate->setDrawEnabled(true); }, {"grass ffffff"}},
        {"transparent", [&] { crate->setColor(Color(0u)); }, [&] { crate->setColor(Color::white); },
         {"grass ffffff"}},
        {"tinted", [&] { crate->setColor(Color(255, 0, 0, 255)); }, [&] { crate->setColor(Color::white); },
         {"grass ffffff", "crate ff0000"}},
        {"with an effect", [&] { crate->attachEffect(under); }, [&] { crate->detachEffect(under); },
         {"grass ffffff", "spark ffffff", "crate ffffff"}},
        {"with its effects cleared", [&] { crate->attachEffect(under); }, [&] { crate->clearAttachedEffects(true); },
         {"grass ffffff", "spark ffffff", "crate ffffff"}},
        {"hidden by an effect", [&] { crate->attachEffect(cover); }, [&] { crate->detachEffect(cover); },
         {"grass ffffff"}},
        {"of a translucent type", [&] { crateType.setOpacity(0.5f); }, [&] { crateType.setOpacity(1.0f); },
         {"grass ffffff", "crate ffffff a0.5"}},
    };
    ASSERT_EQ(drawn(), plain);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.cause);
        test.apply();
        EXPECT_EQ(drawn(), test.looks);
        test.undo();
        EXPECT_EQ(drawn(), plain);
    }

    // A clone looks as its source.
    crate->setMarked("#ff0000");
    const ItemPtr copy = crate->clone();
    tile->removeThing(crate);
    g_map.addThing(copy, center, -1);
    EXPECT_EQ(drawn(), (std::vector<std::string>{"grass ffffff", "crate ffffff", "crate ff0000 a0.6"}));
    copy->setMarkedColor(Color::white);
    EXPECT_EQ(drawn(), plain);

    g_shaders.clear();
    g_gl = savedGl;
}

TEST_F(TileDrawTest, AFilledTileDrawsOnlyItsUnscaledSquare)
{
    const TilePtr tile = richTile();
    const Color red(255, 0, 0, 255);
    tile->setFill(red);
    const auto draws = drawIn(MAP, [&] { tile->draw(Point(64, 64), info, Things | Bars | Names); }, 2.0f);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].dest, Rect(64, 64, 32, 32));
    EXPECT_EQ(draws[0].color, red);
    EXPECT_EQ(draws[0].texture, nullptr);

    tile->setFill(Color::alpha);
    EXPECT_EQ(drawTile(tile, Point(64, 64)).size(), 8u) << "a transparent fill is none";
}

TEST_F(TileDrawTest, EdgeTilesLoseTheBitsNothingOfThemCanUse)
{
    // The default view: 8 squares left, 6 up, 9 right, 7 down of the camera.
    const AwareArea range{8, 6, 9, 7};
    put({109, 101, 7}, Bench);
    put({109, 102, 7}, Grass);
    put({109, 103, 7}, Grass);
    g_map.addThing(being(2), {109, 103, 7}, -1);
    put({109, 104, 7}, Torch);
    put({110, 100, 7}, Tower);
    put({110, 101, 7}, Bench);
    put({100, 107, 7}, Bench);
    put({100, 107, 7}, Tower);
    struct Case
    {
        Position position;
        uint32_t flags;
        uint32_t left;
        bool drawn;
    };
    const Case cases[] = {
        {{100, 100, 7}, Things | Bars, Things | Bars, true},
        {{92, 100, 7}, Things | Bars | Names | ManaBar, 0, false},
        {{93, 100, 7}, Things, Things, true},
        {{100, 94, 7}, Things, 0, false},
        {{92, 100, 7}, Things | Harmony, Harmony, true},
        // The right column shows only what reaches into it.
        {{109, 100, 7}, Things, 0, false},
        {{109, 101, 7}, Things, Things, true},
        // A culled square keeps its creatures' information and its lights.
        {{109, 102, 7}, Things | Lights | Bars, 0, false},
        {{109, 103, 7}, Things | Lights | Bars | Names | ManaBar, Bars | Names | ManaBar, true},
        {{109, 104, 7}, Things | Lights, Lights, true},
        // Further right only a very tall thing is seen.
        {{110, 100, 7}, Things, Things, true},
        {{110, 101, 7}, Things, 0, false},
        {{100, 107, 7}, Things, Things, true},
        {{100, 108, 7}, Things, 0, false},
        // A floor below shows one square right and down, one above one
        // square left and up.
        {{91, 100, 8}, Things, 0, false},
        {{92, 100, 8}, Things, Things, true},
        {{108, 100, 8}, Things, 0, false},
        {{107, 100, 8}, Things, Things, true},
        {{110, 101, 6}, Things, 0, false},
        {{109, 101, 6}, Things, Things, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{},{},{} flags {}", c.position.x, c.position.y, c.position.z, c.flags));
        Tile plain(c.position);
        const TilePtr& tile = g_map.getTile(c.position);
        uint32_t flags = c.flags;
        EXPECT_EQ((tile ? *tile : plain).filterDrawFlags(flags, center, range), c.drawn);
        EXPECT_EQ(flags, c.left);
    }
}

// A tile culled at the view's edge is drawn with things off: none of its
// things is drawn, but those that would be keep their textures in use (the
// sweep would drop them, and the square's first frame in view miss them), and
// an only-once value waiting for a draw is still taken by the first thing.
TEST_F(TileDrawTest, ACulledTileDrawsNoThingButKeepsItsTexturesInUse)
{
    put(center, Grass);
    const ItemPtr crate = put(center, Crate);
    const TilePtr tile = g_map.getTile(center);
    const ThingType& grassType = *g_things.getThingType(Grass, ThingCategoryItem);
    ThingType& crateType = *g_things.getThingType(Crate, ThingCategoryItem);
    ASSERT_NE(crateType.getTexture(0), nullptr);
    ASSERT_NE(g_things.getThingType(Grass, ThingCategoryItem)->getTexture(0), nullptr);

    struct Case
    {
        const char* look;
        std::function<void()> apply;
        std::function<void()> undo;
        bool crateKeptInUse;
    };
    const std::vector<Case> cases{
        {"plain", [] {}, [] {}, true},
        {"tinted", [&] { crate->setColor(Color(255, 0, 0, 255)); }, [&] { crate->setColor(Color::white); }, true},
        {"marked", [&] { crate->setMarked("#ff0000"); }, [&] { crate->setMarkedColor(Color::white); }, true},
        {"not drawn", [&] { crate->setDrawEnabled(false); }, [&] { crate->setDrawEnabled(true); }, false},
        {"of a translucent type", [&] { crateType.setOpacity(0.5f); }, [&] { crateType.setOpacity(1.0f); }, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.look);
        test.apply();
        advanceFrameClockTo(g_clock.millis() + 30000);
        EXPECT_THAT(summary(drawIn(MAP, [&] { tile->draw(Point(64, 64), info, Harmony); })), IsEmpty());
        EXPECT_EQ(grassType.getTextureUseTimer().elapsedTicks(), 0);
        EXPECT_EQ(crateType.getTextureUseTimer().elapsedTicks(), test.crateKeptInUse ? 0 : 30000);
        test.undo();
    }

    const auto draws = drawIn(MAP, [&] {
        g_drawPool.setOpacity(0.5f, true);
        tile->draw(Point(64, 64), info, Harmony);
        g_drawPool.addFilledRect(Rect(0, 0, 8, 8), Color::white);
    });
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].opacity, 1.0f);
}

TEST_F(TileDrawTest, ALyingCorpseDrawsItsUpLeftNeighboursCreaturesAndTopsOverItself)
{
    for (const Position& p : {Position{99, 99, 7}, {100, 99, 7}, {99, 100, 7}})
        put(p, Grass);
    g_map.addThing(being(2), {99, 100, 7}, -1);
    put({100, 99, 7}, Lintel);
    put(center, Grass);
    put(center, Corpse);
    const std::pair<Position, Point> order[] = {
        {{99, 99, 7}, {32, 32}}, {{100, 99, 7}, {64, 32}}, {{99, 100, 7}, {32, 64}}, {center, {64, 64}}};

    // The visible tiles refresh up-left first, then draw in that order.
    for (const auto& [position, point] : order)
        g_map.getTile(position)->refreshLinkedTiles();
    EXPECT_FALSE(g_map.getTile({99, 100, 7})->isDrawingItself());
    EXPECT_TRUE(g_map.getTile(center)->isDrawingItself());
    std::vector<std::string> drawn;
    for (const auto& [position, point] : order)
        for (const std::string& line : drawTile(g_map.getTile(position), point))
            drawn.push_back(line);
    EXPECT_THAT(drawn, ElementsAre("grass 32,32 o0", "grass 64,32 o0", "grass 32,64 o0", "grass 64,64 o0",
                                   "corpse 32,32 o2", "walker 32,64 o2", "lintel 64,32 o2"));

    // The next refresh of a neighbour gives it back its own drawing.
    g_map.getTile({99, 100, 7})->refreshLinkedTiles();
    EXPECT_TRUE(g_map.getTile({99, 100, 7})->isDrawingItself());
}

TEST_F(TileDrawTest, CorpsesLinkNothingWithTheFeatureOfUnlinkedCorpses)
{
    g_game.setFeature(81, true);
    put({99, 100, 7}, Grass);
    put(center, Corpse);
    g_map.getTile(center)->refreshLinkedTiles();
    EXPECT_TRUE(g_map.getTile({99, 100, 7})->isDrawingItself());
}

TEST_F(TileDrawTest, ADiagonalWalkerLiesUnderTheBottomItemsOfTheSquareItCrosses)
{
    field();
    put(center, Wall);
    put(center.offsetBy(1, -1, 0), Wall);
    const auto walker = being(3);
    walker->setSpeed(200);
    g_map.addThing(walker, center, -1);
    g_map.removeThing(walker);
    walker->allowAppearWalk();
    g_map.addThing(walker, center.offsetBy(1, -1, 0), -1);
    ASSERT_EQ(walker->getWalkingTile(), g_map.getTile(center));

    // Still over the square it left: drawn before that square's wall.
    EXPECT_THAT(drawTile(g_map.getTile(center), Point(64, 64)),
                ElementsAre("grass 64,64 o0", "walker 64,64 o2", "wall 64,64 o2"));

    // Listed over the square its step ends on: drawn with the creatures,
    // after that square's wall.
    const TilePtr destination = g_map.getTile(center.offsetBy(1, -1, 0));
    destination->rememberWalkingCreature(walker);
    EXPECT_THAT(drawTile(destination, Point(96, 32)),
                ElementsAre("grass 96,32 o0", "wall 96,32 o2", "walker 64,64 o2"));
    destination->forgetWalkingCreature(walker);
}

TEST_F(TileDrawTest, APlayerWalkingAheadOfTheServerIsDrawnOnItsDestination)
{
    field();
    const LocalPlayerPtr player = goOnline(center);
    player->setSpeed(200);
    player->preWalk(Zrc::East);
    advance(800);
    ASSERT_FALSE(player->isWalking());
    ASSERT_EQ(player->getPosition(), center.offsetBy(1, 0, 0));
    ASSERT_TRUE(g_map.getTile(center)->hasThing(player)) << "the server has not moved it";

    EXPECT_THAT(drawTile(g_map.getTile(center), Point(64, 64), Things | Bars), ElementsAre("grass 64,64 o0"));
    EXPECT_THAT(drawTile(g_map.getTile(center.offsetBy(1, 0, 0)), Point(96, 64), Things | Bars),
                ElementsAre("grass 96,64 o0", "walker 96,64 o2"));
    EXPECT_THAT(recorder.draws(CREATURE_INFORMATION), IsEmpty()) << "no name or bars there";
}

TEST_F(TileDrawTest, TheLightPassHandsEveryLightToTheView)
{
    // Common items lie newest first: the torch on the barrel.
    put(center, Grass);
    put(center, Torch);
    put(center, Barrel);
    const auto glowing = being(4);
    glowing->setLight({5, 100});
    g_map.addThing(glowing, center, -1);
    const auto view = std::make_shared<LightView>(Size(18, 14));
    view->setGlobalLight(Light(0, 215));
    const auto draws = drawIn(LIGHT, [&] { g_map.getTile(center)->drawLight(info, Point(64, 64), view.get()); });
    EXPECT_THAT(draws, IsEmpty());
    ASSERT_EQ(view->getLights().size(), 2u);
    // The torch lies on the barrel, 8 up and left, and so does the creature
    // standing there.
    EXPECT_EQ(view->getLights()[0].pos, Point(56 + 15, 56 + 15)) << "the centre of the torch's picture";
    EXPECT_EQ(view->getLights()[0].intensity, 4);
    EXPECT_EQ(view->getLights()[1].pos, Point(56 + 16, 56 + 16)) << "the middle of the creature's square";
    EXPECT_EQ(view->getLights()[1].intensity, 5);
}

}

// A square's replay moves its recorded rectangles in lanes where the
// processor has them; the plain form, the only one elsewhere, must give the
// same corners for any recorded values and any square's point.
TEST(TilePlainRecord, DrawsPlacedInLanesMatchThePlainForm)
{
#if defined(__SSE2__) && defined(__x86_64__)
    const uint32_t seed = 5113;
    std::mt19937 random(seed);
    const auto value = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const auto toRect = [](__m128i lanes) {
        Rect rect;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&rect), lanes);
        return rect;
    };
    for (int round = 0; round < 20000; ++round) {
        TilePlainRecord::Draw draw{};
        for (int16_t& corner : draw.placed)
            corner = static_cast<int16_t>(value(INT16_MIN, INT16_MAX));
        for (uint16_t& corner : draw.src)
            corner = static_cast<uint16_t>(value(0, UINT16_MAX));
        const Point dest(value(-100000, 100000), value(-100000, 100000));
        const __m128i at = _mm_set_epi32(dest.y, dest.x, dest.y, dest.x);
        ASSERT_EQ(toRect(draw.placedAt(at)), draw.placedAt(dest)) << "seed " << seed << ", round " << round;
        ASSERT_EQ(toRect(draw.srcLanes()), draw.srcRect()) << "seed " << seed << ", round " << round;
    }
#else
    GTEST_SKIP() << "no lanes here: the plain form is the only one";
#endif
}

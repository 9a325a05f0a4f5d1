// Items, effects and missiles drawn into the pools, as the draw recorder
// lists them.
#include "WorldFixture.h"

#include "client/assets/SpriteManager.h"
#include "client/game/Client.h"
#include "client/map/LightView.h"
#include "client/world/AttachedEffect.h"
#include "client/world/Effect.h"
#include "client/world/Item.h"
#include "client/world/Missile.h"
#include "framework/graphics/Painter.h"
#include "support/DrawRecorder.h"
#include "support/SpriteFileWriter.h"

#include <cmath>
#include <functional>

namespace {

// Ids count within their category, so effect 1 and missile 1 below do not clash.
constexpr uint16_t Plain = 100;
constexpr uint16_t Lamp = 101;
constexpr uint16_t Spark = 1;
// Described with the same three phases as Spark, so a difference in their timing comes from the id
// and not from the look.
constexpr uint16_t SlowSpark = 33;
constexpr uint16_t Arrow = 1;

// Every type drawn by opaque 32 x 32 sprites: item 100 of one sprite, effect
// 1 of three phases, missile 1 of 3 x 3 direction patterns.
class ThingDrawTest : public WorldFixture
{
protected:
    void describe(WorldTypes& world) override
    {
        world.item(Plain)
            .item(Lamp, {{dat_code::Light, {3, 215}}})
            .effect(Spark, WorldTypes::patterns(1, 1, 1, 3))
            .effect(SlowSpark, WorldTypes::patterns(1, 1, 1, 3))
            .missile(Arrow, WorldTypes::patterns(3, 3));
        std::vector<std::optional<std::string>> sprites;
        // Nine sprites cover the largest look, the 3 x 3 patterns of the missile. Each is a flat
        // grey of 20 times its index, up to 160, hence the cast to char.
        for (int i = 0; i < 9; ++i)
            sprites.emplace_back(sprite_file::run(0, 32 * 32, std::string(32 * 32 * 3, static_cast<char>(20 * i))));
        // The base's SetUp calls describe, so the file exists by the time loadSpr looks for it.
        dir.write("things.spr", sprite_file::sprFile(1, sprites, false));
    }
    void SetUp() override
    {
        WorldFixture::SetUp();
        g_sprites.init();
        ASSERT_TRUE(g_sprites.loadSpr("/things", g_game.getProfile()));
    }
    void TearDown() override
    {
        // The alphas live in the global client and would fade the draws of later tests if they
        // were not put back to 1.
        g_client.setMissileAlpha(1.0f);
        g_client.setOtherPlayerSpellEffectAlpha(1.0f);
        g_client.setCreatureSpellEffectAlpha(1.0f);
        g_sprites.terminate();
        WorldFixture::TearDown();
    }

    // The draws one pool took from the callback, at the pool's scale.
    std::vector<RecordedDraw> drawIn(DrawPoolType pool, const std::function<void()>& draws, float scale = 1.0f)
    {
        return recorder.record(pool, draws, scale);
    }

    // Only for types named in describe, since the result of the lookup is dereferenced unchecked.
    static ThingType& type(uint16_t id, ThingCategory category)
    {
        return *g_things.getThingType(id, category);
    }

    DrawRecorder recorder;
};

TEST_F(ThingDrawTest, AMarkedItemIsDrawnASecondTimeAsASilhouetteInItsPulsingColour)
{
    const auto item = Item::create(Plain);
    item->setPosition({100, 100, 7});
    const auto drawItem = [&] { item->draw(Point(64, 64)); };
    // A run without a painter expects a null shader for the silhouette.
    const PainterShaderProgram* replaceColour = g_painter ? g_painter->getReplaceColorProgram().get() : nullptr;

    auto draws = drawIn(MAP, drawItem);
    ASSERT_EQ(draws.size(), 1u) << "unmarked: once";
    EXPECT_EQ(draws[0].dest, Rect(64, 64, 32, 32));
    EXPECT_EQ(draws[0].texture, type(Plain, ThingCategoryItem).getTexture(0).get());
    EXPECT_EQ(draws[0].color, Color::white);

    item->setMarked("#ff0000");
    // Both are set at once to show which one wins: the silhouette must be red, not green.
    item->setHighlight("#00ff00");
    // The pulse follows the frame clock within the second, so it is sampled from a whole one:
    // alpha 0.6 at its start and 0.1 half a second later.
    const int64_t start = nextSecond();
    for (const auto& [at, alpha] : {std::pair{0, 0.6f}, {500, 0.1f}}) {
        SCOPED_TRACE(at);
        advanceFrameClockTo(start + at);
        draws = drawIn(MAP, drawItem);
        ASSERT_EQ(draws.size(), 2u) << "the marker wins over the highlight";
        EXPECT_EQ(draws[1].dest, draws[0].dest);
        EXPECT_EQ(draws[1].texture, draws[0].texture);
        EXPECT_EQ(draws[1].color.getRed(), 255);
        EXPECT_EQ(draws[1].color.getGreen(), 0);
        EXPECT_NEAR(draws[1].color.getAlphaF(), alpha, 0.01f);
        EXPECT_EQ(draws[1].shader, replaceColour);
        EXPECT_EQ(draws[0].color, Color::white);
    }

    // White stands for no marker. The highlight, set all along, then takes over the second draw.
    item->setMarkedColor(Color::white);
    draws = drawIn(MAP, drawItem);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].color.getGreen(), 255) << "then the highlight";

    // The map's colouring with the transparent colour hides the item.
    item->setColor(Color(0u));
    EXPECT_TRUE(drawIn(MAP, drawItem).empty());
    // An item of id 0 is drawn without harm and leaves no draw.
    EXPECT_TRUE(drawIn(MAP, [] { Item::create(0)->draw(Point(0, 0)); }).empty());
}

TEST_F(ThingDrawTest, AttachedEffectsLieUnderAndOverTheItemButNotOverItsSilhouette)
{
    const auto item = Item::create(Plain);
    const auto under = AttachedEffect::create(Spark, ThingCategoryEffect);
    const auto over = AttachedEffect::create(Arrow, ThingCategoryMissile);
    over->setOnTop(true);
    item->attachEffect(under);
    item->attachEffect(over);
    item->setMarked("#ff0000");
    const auto draws = drawIn(MAP, [&] { item->draw(Point(64, 64)); });
    // From bottom to top: the lower effect, the item, the upper effect, the silhouette. The
    // silhouette repeats the item alone, so neither effect is drawn a second time.
    ASSERT_EQ(draws.size(), 4u);
    const Texture* itemTexture = type(Plain, ThingCategoryItem).getTexture(0).get();
    EXPECT_EQ(draws[0].texture, type(Spark, ThingCategoryEffect).getTexture(0).get());
    EXPECT_EQ(draws[1].texture, itemTexture);
    EXPECT_EQ(draws[2].texture, type(Arrow, ThingCategoryMissile).getTexture(0).get());
    EXPECT_EQ(draws[3].texture, itemTexture);
    EXPECT_EQ(draws[3].color.getRed(), 255);

    // An effect that hides its owner leaves nothing of the item.
    const auto cover = AttachedEffect::create(Spark, ThingCategoryEffect);
    cover->setHideOwner(true);
    item->attachEffect(cover);
    // Hiding the owner also drops the two effects attached earlier and the silhouette, not just
    // the item's own sprite.
    EXPECT_TRUE(drawIn(MAP, [&] { item->draw(Point(64, 64)); }).empty());
}

TEST_F(ThingDrawTest, AnItemsLightPassAddsOnlyItsLight)
{
    const auto lamp = Item::create(Lamp);
    const auto view = std::make_shared<LightView>(Size(8, 8));
    // No global light, so the lamp's is the only one in play.
    view->setGlobalLight(Light(0, 215));
    const auto draws = drawIn(LIGHT, [&] {
        lamp->drawLight(Point(40, 40), view.get());
        lamp->drawLight(Point(40, 40), nullptr);
        Item::create(Plain)->drawLight(Point(40, 40), view.get());
    });
    EXPECT_TRUE(draws.empty());
    // Three calls leave one light: the null view is passed over, and the plain item has no light
    // to add.
    ASSERT_EQ(view->getLights().size(), 1u);
    // The light lies 15 pixels right of and below the point passed in: 40 + 15 = 55.
    EXPECT_EQ(view->getLights()[0].pos, Point(55, 55));
    EXPECT_EQ(view->getLights()[0].intensity, 3);
}

TEST_F(ThingDrawTest, AnEffectShowsThePhaseOfItsAgeAfterItsStartDelay)
{
    // Taken before the effect is made, so that its age counts from start.
    const int64_t start = nextSecond();
    const auto effect = std::make_shared<Effect>();
    effect->setId(Spark);
    effect->setPosition({100, 100, 7});
    ThingType& spark = type(Spark, ThingCategoryEffect);
    const auto drawEffect = [&] { effect->draw(Point(32, 32)); };

    // 75 ms ticks over three phases: phase 0 at 50 ms, phase 2 from 150 ms on.
    for (const auto& [at, phase] : {std::pair{50, 0}, {160, 2}, {400, 2}}) {
        SCOPED_TRACE(at);
        // 50 / 75 is phase 0 and 160 / 75 is phase 2. 400 / 75 would be 5, but the effect stays on
        // its last phase instead of starting over.
        advanceFrameClockTo(start + at);
        const auto draws = drawIn(MAP, drawEffect);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].texture, spark.getTexture(phase).get());
        EXPECT_EQ(draws[0].dest, Rect(32, 32, 32, 32));
        EXPECT_FLOAT_EQ(draws[0].opacity, 1.0f);
    }

    // A new effect joining a slow one waits a share of its time: nothing
    // before its start delay.
    const auto slow = std::make_shared<Effect>();
    slow->setId(SlowSpark);
    slow->setPosition({100, 100, 7});
    slow->onAppear();
    // The second effect is created half a second into the slow one, and its delay is counted from
    // this moment.
    advanceFrameClockTo(start + 500);
    const auto later = std::make_shared<Effect>();
    later->setId(Spark);
    later->setPosition({100, 100, 7});
    ASSERT_TRUE(later->waitFor(slow));
    const int delay = later->getStartDelay();
    ASSERT_GT(delay, 0);
    // One millisecond before the delay ends nothing may show; on the very millisecond it ends the
    // effect is drawn.
    advanceFrameClockTo(start + 500 + delay - 1);
    EXPECT_TRUE(drawIn(MAP, [&] { later->draw(Point(0, 0)); }).empty());
    advanceFrameClockTo(start + 500 + delay);
    EXPECT_EQ(drawIn(MAP, [&] { later->draw(Point(0, 0)); }).size(), 1u);
}

TEST_F(ThingDrawTest, AnEffectTakesTheAlphaOfItsSourceInTheMapPoolOnly)
{
    nextSecond();
    const auto effect = std::make_shared<Effect>();
    effect->setId(Spark);
    effect->setPosition({100, 100, 7});
    // Slot 2 selects the alpha for spells of other players, slot 3, used by the missile test, the
    // one for creatures.
    effect->setAlphaSlot(2);
    g_client.setOtherPlayerSpellEffectAlpha(0.5f);
    const auto drawEffect = [&] {
        effect->draw(Point(0, 0));
        // The opacity holds for the effect's own draw only.
        g_drawPool.addFilledRect(Rect(0, 0, 1, 1));
    };

    auto draws = drawIn(MAP, drawEffect);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_FLOAT_EQ(draws[0].opacity, 0.5f);
    EXPECT_FLOAT_EQ(draws[1].opacity, 1.0f);
    draws = drawIn(FOREGROUND_MAP, drawEffect);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_FLOAT_EQ(draws[0].opacity, 1.0f);

    // Without its things, the effect draws nothing and leaves no opacity behind.
    draws = drawIn(MAP, [&] {
        effect->draw(Point(0, 0), false);
        g_drawPool.addFilledRect(Rect(0, 0, 1, 1));
    });
    // Only the probe is left, and its full opacity shows that the alpha was not set and then
    // forgotten.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0].opacity, 1.0f);
}

TEST_F(ThingDrawTest, AMissileIsDrawnAlongItsPathInDrawOrder3WithItsAlpha)
{
    const int64_t start = nextSecond();
    const auto missile = std::make_shared<Missile>();
    missile->setId(Arrow);
    // 4 tiles east and 3 south are 4 x 32 = 128 and 3 x 32 = 96 pixels.
    missile->setPath({100, 100, 7}, {104, 103, 7});
    g_client.setMissileAlpha(0.4f);
    advanceFrameClockTo(start + 167);
    // 167 of 150 x sqrt(5) ms: 0.498 of (128, 96) pixels.
    const auto drawMissile = [&] {
        missile->draw(Point(200, 200));
        g_drawPool.addFilledRect(Rect(0, 0, 1, 1));
    };

    auto draws = drawIn(MAP, drawMissile);
    ASSERT_EQ(draws.size(), 2u);
    // The way covered is cut to whole pixels: 0.498 x 128 = 63.7 gives 200 + 63, and 0.498 x 96 =
    // 47.8 gives 200 + 47.
    EXPECT_EQ(draws[0].dest, Rect(263, 247, 32, 32));
    EXPECT_EQ(draws[0].order, 3);
    EXPECT_FLOAT_EQ(draws[0].opacity, 0.4f);
    EXPECT_EQ(draws[0].texture, type(Arrow, ThingCategoryMissile).getTexture(0).get());
    EXPECT_EQ(draws[1].order, 0) << "the draw order is put back";
    EXPECT_FLOAT_EQ(draws[1].opacity, 1.0f);

    // The pool's scale stretches the way; a source slot gives the effect alpha.
    missile->setAlphaSlot(3);
    // The missile alpha is still 0.4, so reading 0.7 below shows that the source slot replaces it
    // and does not multiply with it.
    g_client.setCreatureSpellEffectAlpha(0.7f);
    draws = drawIn(MAP, drawMissile, 2.0f);
    ASSERT_EQ(draws.size(), 2u);
    // Scaling comes after the cut: 63 x 2 = 126 and 47 x 2 = 94, where 63.7 x 2 would have given
    // 127.
    EXPECT_EQ(draws[0].dest.getTopLeft(), Point(200 + 126, 200 + 94));
    EXPECT_FLOAT_EQ(draws[0].opacity, 0.7f);

    // Outside the map pool: no draw order, no alpha.
    draws = drawIn(FOREGROUND_MAP, drawMissile);
    ASSERT_EQ(draws.size(), 2u);
    // Draw order and alpha belong to the map pool alone, though the slot and both alphas are still
    // set.
    EXPECT_EQ(draws[0].order, 0);
    EXPECT_FLOAT_EQ(draws[0].opacity, 1.0f);
}

}

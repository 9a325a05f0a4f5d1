// The effect, missile and sprite widgets: the things they make and keep,
// where they draw them, and their style keys.
#include "ThingWidgetFixture.h"

#include "client/ui/UIEffect.h"
#include "client/ui/UIMissile.h"
#include "client/ui/UISprite.h"

namespace {

class ThingWidgetsTest : public ThingWidgetFixture
{
};

TEST_F(ThingWidgetsTest, AnEffectKeepsItsTypeOnAnInvalidIdAndGoesWithZero)
{
    const auto widget = make<UIEffect>();
    EXPECT_TRUE(widget->isDraggable());
    widget->setEffectId(Spark);
    const EffectPtr effect = widget->getEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(widget->getEffectId(), Spark);
    widget->setEffectId(999);
    // Comparing the pointers shows that the rejected id did not replace the effect by a new one of
    // the old type.
    EXPECT_EQ(widget->getEffect(), effect) << "the same effect";
    EXPECT_EQ(widget->getEffectId(), Spark) << "and its previous type";
    widget->clearEffect();
    EXPECT_EQ(widget->getEffect(), nullptr);
    EXPECT_EQ(widget->getEffectId(), 0);

    // A shared effect is shown as given.
    const auto shared = std::make_shared<Effect>();
    // The id is set on the effect itself, before the widget gets it; the widget then reports the
    // id of the effect it holds.
    shared->setId(Invisible);
    widget->setEffect(shared);
    EXPECT_EQ(widget->getEffectId(), Invisible);
}

TEST_F(ThingWidgetsTest, EffectAndMissileAreDrawnUnmirroredIntoThePaddingRect)
{
    const auto effect = make<UIEffect>(Rect(0, 0, 64, 64));
    effect->setPadding(4);
    effect->setEffectId(Spark);
    const auto missile = make<UIMissile>(Rect(100, 0, 20, 20));
    missile->setMissileId(Arrow);
    struct Case
    {
        UIWidgetPtr widget;
        Rect dest;
    };
    // The thing is drawn at its own 32 x 32 size into a frame buffer, and scaling happens when the
    // buffer is put into the padding rect. The effect grows to 64 - 2 x 4 = 56 a side, starting at
    // 4,4; the missile has no padding and shrinks to 20. The first buffer record carries the size,
    // the second the destination.
    for (const Case& c : {Case{effect, Rect(4, 4, 56, 56)}, Case{missile, Rect(100, 0, 20, 20)}}) {
        SCOPED_TRACE(c.widget->getClassName());
        const auto draws = frame(c.widget);
        const auto& buffers = recorder.frameBuffers();
        ASSERT_EQ(buffers.size(), 2u);
        EXPECT_EQ(buffers[0].size, Size(32, 32));
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].dest, Rect(0, 0, 32, 32));
        EXPECT_EQ(buffers[1].dest, c.dest);
        EXPECT_EQ(buffers[1].flipMode, 0);
    }
    effect->setEffectVisible(false);
    missile->setMissileVisible(false);
    EXPECT_TRUE(frame(effect).empty());
    EXPECT_TRUE(frame(missile).empty());
    // The records do not add up over frames, as both cases above count two. This therefore speaks
    // for the last frame, the missile's: hidden, it does not even use a buffer.
    EXPECT_TRUE(recorder.frameBuffers().empty());
}

TEST_F(ThingWidgetsTest, AMissileFacesSouthWhenMadeAndTurnsOnlyOnceItExists)
{
    struct Case
    {
        std::string style;
        Zrc::Direction direction;
        std::pair<int, int> pattern;
    };
    // Style keys act in the order written. A direction before the missile's id has no missile to
    // turn and is lost, so the third case faces south like the first. The patterns form a 3 x 3
    // grid with the middle at 1,1: south is one row down, 1,2, and east one column right, 2,1.
    const Case cases[] = {
        {fmt::format("  missile-id: {}", Arrow), Zrc::South, {1, 2}},
        {fmt::format("  missile-id: {}\n  direction: 1", Arrow), Zrc::East, {2, 1}},
        {fmt::format("  direction: 1\n  missile-id: {}", Arrow), Zrc::South, {1, 2}},
        {"  direction: 1", Zrc::InvalidDirection, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        const auto widget = make<UIMissile>();
        widget->applyStyle(style(c.style));
        EXPECT_EQ(widget->getDirection(), c.direction);
        // The last case makes no missile, so its pattern pair is not compared.
        if (const MissilePtr missile = widget->getMissile()) {
            EXPECT_EQ(missile->getPatternX(), c.pattern.first);
            EXPECT_EQ(missile->getPatternY(), c.pattern.second);
        }
    }

    // A new id turns an existing missile south again.
    const auto widget = make<UIMissile>();
    widget->setMissileId(Arrow);
    widget->setDirection(Zrc::NorthWest);
    EXPECT_EQ(widget->getDirection(), Zrc::NorthWest);
    // Even the id it already has resets the direction, so a caller must set the direction after
    // the id.
    widget->setMissileId(Arrow);
    EXPECT_EQ(widget->getDirection(), Zrc::South);
    widget->setMissileId(500);
    EXPECT_EQ(widget->getMissileId(), 0) << "no such missile";
    widget->clearMissile();
    EXPECT_EQ(widget->getMissile(), nullptr);
    EXPECT_EQ(widget->getDirection(), Zrc::InvalidDirection);
}

TEST_F(ThingWidgetsTest, EffectAndMissileStyleKeysComeBeforeTheGenericOnes)
{
    const auto effect = make<UIEffect>();
    effect->setId("effect");
    // The bad value belongs to a generic key and stands last, yet the id before it is not applied
    // either, while the effect's own key is. The error can therefore still name the widget
    // 'effect'.
    effect->applyStyle(style("  id: renamed\n  effect-visible: false\n  virtual: maybe"));
    EXPECT_FALSE(effect->isEffectVisible());
    EXPECT_FALSE(effect->isVirtual());
    EXPECT_EQ(effect->getId(), "effect") << "a bad value stops the generic keys too";
    EXPECT_EQ(log.count(Fw::LogError, "failed to apply style to widget 'effect': ZRML error in '/ui/things.zrui:"), 1);
    EXPECT_EQ(log.count(Fw::LogError, "failed to cast node value 'maybe' to type 'bool'"), 1);

    const auto missile = make<UIMissile>();
    missile->applyStyle(style("  id: shot\n  missile-visible: false\n  virtual: true\n  show-id: true"));
    EXPECT_EQ(missile->getId(), "shot");
    EXPECT_FALSE(missile->isMissileVisible());
    EXPECT_TRUE(missile->isVirtual());
}

TEST_F(ThingWidgetsTest, ASpriteIsTakenOnlyOnceSpritesAreLoaded)
{
    const auto widget = make<UISprite>(Rect(5, 5, 20, 20));
    EXPECT_FALSE(widget->isDraggable());
    // The fixture's sprites are dropped first, to reach the state before loading.
    g_sprites.unload();
    widget->setSpriteId(3);
    EXPECT_EQ(widget->getSpriteId(), 0) << "ignored before loading";
    EXPECT_FALSE(widget->hasSprite());

    ASSERT_TRUE(g_sprites.loadSpr("/things", g_game.getProfile()));
    // The id given before loading was not remembered, so it has to be set again.
    widget->setSpriteId(3);
    EXPECT_EQ(widget->getSpriteId(), 3);
    ASSERT_TRUE(widget->hasSprite());
    EXPECT_EQ(widget->getSpriteTexture()->getImage()->getSize(), Size(32, 32));

    // Drawn on screen by the scene of the game screen: without GL the texture has no size.
    widget->setSpriteColor(Color(255, 0, 0, 128));
    EXPECT_EQ(widget->getSpriteColor(), Color(255, 0, 0, 128));
    frame(widget);
    EXPECT_TRUE(recorder.frameBuffers().empty()) << "no frame buffer for a sprite";

    widget->setSpriteId(60000);
    // With sprites loaded, an id without an image is still kept, unlike the one set before
    // loading. A nonzero id therefore does not mean that there is something to draw; hasSprite()
    // tells that.
    EXPECT_EQ(widget->getSpriteId(), 60000);
    EXPECT_FALSE(widget->hasSprite()) << "no image for that id";
    // Gives clearSprite() both an image and an id to remove.
    widget->setSpriteId(3);
    widget->clearSprite();
    EXPECT_FALSE(widget->hasSprite());
    EXPECT_EQ(widget->getSpriteId(), 0);
}

TEST_F(ThingWidgetsTest, SpriteStyleKeysComeAfterTheGenericOnes)
{
    const auto widget = make<UISprite>();
    widget->setId("sprite");
    widget->applyStyle(style("  id: icon\n  sprite-id: 3\n  sprite-color: #00ff00\n  sprite-visible: false"));
    EXPECT_EQ(widget->getId(), "icon");
    EXPECT_TRUE(widget->hasSprite());
    // Six hex digits carry no alpha, and the colour comes out opaque, with 255.
    EXPECT_EQ(widget->getSpriteColor(), Color(0, 255, 0, 255));
    EXPECT_FALSE(widget->isSpriteVisible());
    EXPECT_TRUE(frame(widget).empty());

    const auto broken = make<UISprite>();
    broken->setId("broken");
    // Here the generic keys run before the widget's own, the reverse of the effect and the
    // missile. The new id is in place when "many" fails to convert, so the error names 'renamed',
    // and the visibility key after it leaves the default of true.
    broken->applyStyle(style("  id: renamed\n  sprite-id: many\n  sprite-visible: false"));
    EXPECT_EQ(broken->getId(), "renamed") << "the generic keys ran first";
    EXPECT_TRUE(broken->isSpriteVisible()) << "the keys after the bad one are not reached";
    EXPECT_EQ(log.count(Fw::LogError, "failed to apply style to widget 'renamed'"), 1);
}

}

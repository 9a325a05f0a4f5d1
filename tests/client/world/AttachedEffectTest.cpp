// Attached effects: the registry of templates and its clones, the settings
// scripts make, and the animation phase.
#include "AttachedObjectsTestSupport.h"

#include "client/map/LightView.h"
#include "client/map/Position.h"
#include "support/DrawRecorder.h"

namespace {

using AttachedEffects = AttachedObjects;

// A template's settings must be made before a clone is taken, since getById copies them into a new
// object on each call. The clones then stand on their own and survive the template's removal.
TEST_F(AttachedEffects, TemplatesRegisterOncePerIdAndHandOutClones)
{
    const auto first = g_attachedEffects.registerByThing(1, "spark", 1, ThingCategoryEffect);
    ASSERT_NE(first, nullptr);
    first->setSpeed(1.5f);
    first->setOffset(3, -4);
    // The id alone decides. A different name, thing and category do not help, and the refused call
    // returns null.
    EXPECT_EQ(g_attachedEffects.registerByThing(1, "other", 100, ThingCategoryItem), nullptr);
    EXPECT_EQ(log.count(Fw::LogError, "AttachedEffectManager::registerByThing(1, other): has already been registered."), 1);

    const auto a = g_attachedEffects.getById(1);
    const auto b = g_attachedEffects.getById(1);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_NE(a, first);
    for (const auto& clone : {a, b}) {
        EXPECT_EQ(clone->getId(), 1);
        EXPECT_EQ(clone->getThingId(), 1);
        EXPECT_EQ(clone->getName(), "spark");
        EXPECT_FLOAT_EQ(clone->getSpeed(), 1.5f);
        EXPECT_EQ(clone->getDirectionSetting(Zrc::West).offset, Point(3, -4));
    }

    // Handlers set on the template answer for the clones made afterwards.
    luavalue_push(first);
    g_lua.setGlobal("template");
    run("template.onAttach = function() end");
    EXPECT_TRUE(g_attachedEffects.getById(1)->hasScriptField("onAttach"));

    EXPECT_EQ(g_attachedEffects.getById(2), nullptr);
    EXPECT_EQ(log.count(Fw::LogError, "AttachedEffectManager::getById(2): not found."), 1);
    g_attachedEffects.remove(1);
    EXPECT_EQ(g_attachedEffects.getById(1), nullptr);
    EXPECT_EQ(a->getThingId(), 1) << "clones outlive their template";
}

// Registering does not check the thing, so a template for the missing effect 9 is accepted and
// fails at getById. AttachedEffect::create checks at once, and its message gives the thing id
// followed by the category as a number.
TEST_F(AttachedEffects, InvalidThingsAreRefusedWhenUsedNotWhenRegistered)
{
    EXPECT_NE(g_attachedEffects.registerByThing(4, "ghost", 9, ThingCategoryEffect), nullptr);
    EXPECT_EQ(g_attachedEffects.getById(4), nullptr);
    EXPECT_EQ(log.count(Fw::LogError, "AttachedEffectManager::getById(4): invalid thing with id 9."), 1);

    EXPECT_NE(AttachedEffect::create(1, ThingCategoryMissile), nullptr);
    EXPECT_EQ(AttachedEffect::create(2, ThingCategoryMissile), nullptr);
    EXPECT_EQ(AttachedEffect::create(1, ThingCategoryInvalid), nullptr);
    EXPECT_EQ(log.count(Fw::LogError, "AttachedEffectManager::getInstance(2, 3): invalid thing with id or category."), 1);
    EXPECT_EQ(log.count(Fw::LogError, "AttachedEffectManager::getInstance(1, 4): invalid thing with id or category."), 1);
}

// The file's content is no image, so a successful registration shows that just its existence was
// checked. The path is given without its extension and still finds glow.png.
TEST_F(AttachedEffects, ImageTemplatesNeedAnExistingFile)
{
    dir.write("images/glow.png", "not read until drawn");
    const auto glow = g_attachedEffects.registerByImage(1, "glow", "/images/glow", false);
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->getTexturePath(), "/images/glow");
    EXPECT_EQ(glow->getThingType(), nullptr);
    EXPECT_EQ(g_attachedEffects.registerByImage(2, "dark", "/images/dark", false), nullptr);
    EXPECT_EQ(log.count(Fw::LogError, "AttachedEffectManager::registerByImage(2, dark): Texture(/images/dark) not found."),
              1);
    // The file exists under this path too, so the refusal comes from id 1 being taken.
    EXPECT_EQ(g_attachedEffects.registerByImage(1, "glow", "/images/glow.png", true), nullptr);
    EXPECT_EQ(log.count(Fw::LogError, "AttachedEffectManager::registerByImage(1, glow): has already been registered."), 1);
}

// Values are set through Lua and read back to show the rounding and limits applied on the way in.
// Speed keeps two decimals and stays within 0 and 2.55, so 1.257 reads 1.25, 3 reads 2.55 and -1
// reads 0. A direction past the last one becomes 7.
TEST_F(AttachedEffects, ScriptSettingsAreKeptInTheirStoredForms)
{
    const auto e = effect(1);
    luavalue_push(e);
    g_lua.setGlobal("e");
    struct Case
    {
        const char* call;
        const char* read;
        double expected;
    };
    const Case cases[] = {
        {"e:setSpeed(1.257)", "e:getSpeed()", 1.25},
        {"e:setSpeed(3)", "e:getSpeed()", 2.55},
        {"e:setSpeed(-1)", "e:getSpeed()", 0},
        {"e:setDirection(9)", "e:getDirection()", 7},
        {"e:setDirection(2)", "e:getDirection()", 2},
        {"e:setDuration(500)", "e:getDuration()", 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        run(c.call);
        EXPECT_NEAR(eval<double>(c.read), c.expected, 1e-6);
    }
    run("e:setLoop(255)");
    EXPECT_EQ(e->getLoop(), -1) << "255 loops for ever";
    run("e:setOpacity(0.5)");
    EXPECT_FLOAT_EQ(e->getOpacity(), 0.5f);

    // The order matters, because setOnTop covers all eight directions and would overwrite the
    // settings made for a single one. The two calls after it take directions 3 and 1 back out.
    run("e:setOnTop(true) e:setDirOffset(3, -2, 5, false) e:setOnTopByDir(1, false)");
    // Directions past 7 are ignored.
    run("e:setDirOffset(9, 1, 1, false) e:setOnTopByDir(8, false)");
    for (uint8_t d = 0; d < AttachedEffect::DirectionCount; ++d) {
        const auto& setting = e->getDirectionSetting(static_cast<Zrc::Direction>(d));
        EXPECT_EQ(setting.onTop, d != 1 && d != 3) << int(d);
        EXPECT_EQ(setting.offset, d == 3 ? Point(-2, 5) : Point(0, 0)) << int(d);
    }

    run("e:move({x = 100, y = 100, z = 7}, {x = 101, y = 98, z = 7})");
    // The offset is the difference in squares times 32 pixels: one square east gives 32 and two
    // squares north give -64.
    EXPECT_EQ(e->getMoveOffset(), Point(32, -64));
    // A clone is nested, since attaching the effect to itself would make it contain itself.
    run("e:attachEffect(e:clone())");
    EXPECT_EQ(e->getNestedEffects().size(), 1u);
}

// Reading the phase is not a pure query. With 75 ms a phase, 74 ms still reads 0, 75 reads 1 and
// 225 reads 3, and that last read restarts the timer.
TEST_F(AttachedEffects, AnEffectTypeStepsItsPhasesAtTheEffectTicks)
{
    const auto e = effect(1);
    EXPECT_EQ(e->getCurrentAnimationPhase(), 0);
    advance(74);
    EXPECT_EQ(e->getCurrentAnimationPhase(), 0);
    advance(1);
    EXPECT_EQ(e->getCurrentAnimationPhase(), 1);
    advance(150);
    // The last phase restarts the timer.
    EXPECT_EQ(e->getCurrentAnimationPhase(), 3);
    // No time has passed since the read above, so the change from 3 to 0 comes from the restart
    // alone.
    EXPECT_EQ(e->getCurrentAnimationPhase(), 0);
    advance(150);
    EXPECT_EQ(e->getCurrentAnimationPhase(), 2);

    // Twice the speed, half the ticks; no speed, no animation.
    const auto fast = effect(2);
    fast->setSpeed(2.0f);
    // At double speed a phase lasts 75 / 2 = 37.5 ms, cut to 37, so this is the first millisecond
    // that reads phase 1.
    advance(37);
    EXPECT_EQ(fast->getCurrentAnimationPhase(), 1);
    const auto still = effect(3);
    still->setSpeed(0.0f);
    advance(300);
    EXPECT_EQ(still->getCurrentAnimationPhase(), 0);
}

// The second clone is taken 150 ms after the first. At that moment the first is two phases in,
// while the new one reads 0 because its timer starts when it is cloned.
TEST_F(AttachedEffects, ClonesStartTheirAnimationAtTheirOwnTime)
{
    const auto first = effect(1);
    advance(150);
    const auto second = g_attachedEffects.getById(1);
    EXPECT_EQ(first->getCurrentAnimationPhase(), 2);
    EXPECT_EQ(second->getCurrentAnimationPhase(), 0);
    EXPECT_EQ(second->clone()->getCurrentAnimationPhase(), 0);
}

// Effects drawn into the pools, with what each draw recorded.
class AttachedEffectDraws : public AttachedObjects
{
protected:
    // The destinations the draws of one MAP preparation recorded.
    std::vector<RecordedDraw> drawAt(const AttachedEffectPtr& e, const Point& dest, bool onTop = false,
                                     DrawPoolType pool = MAP)
    {
        // Forgets earlier draws, so the result holds what this one call recorded.
        recorder.clear();
        g_drawPool.preDraw(pool, [&] { e->draw(dest, onTop, nullptr); });
        return recorder.draws(pool);
    }
    // Answers (-1, -1) unless exactly one draw was recorded, so a missing or doubled draw fails
    // the caller's comparison instead of passing unseen.
    Point drawnAt(const AttachedEffectPtr& e)
    {
        const auto draws = drawAt(e, Point(100, 100));
        return draws.size() == 1 ? draws[0].dest.getTopLeft() : Point(-1, -1);
    }

    DrawRecorder recorder;
};

TEST_F(AttachedEffectDraws, ABounceLiftsThePointUpAndLeftAndBack)
{
    const auto e = effect(1, 100, ThingCategoryItem);
    // One step every 100 ms, 20 steps a period: steps long enough that the
    // monotonic time a loaded machine spends between two samples stays inside one.
    e->setBounce(0, 10, 10000);
    // Each pair is a time and the expected lift. The lift climbs to 10 in the first second and
    // falls back in the next, so 1500 ms gives 5, and 2700 ms is 700 ms into the second period and
    // gives 7.
    const std::pair<int64_t, int> steps[] = {{0, 0}, {500, 5}, {1000, 10}, {1500, 5}, {2000, 0}, {2700, 7}};
    int64_t at = 0;
    for (const auto& [t, lift] : steps) {
        // The table holds absolute times while advance takes a step, so the difference from the
        // previous sample is passed.
        advance(t - at);
        at = t;
        EXPECT_EQ(drawnAt(e), Point(100 - lift, 100 - lift)) << t;
    }
}

// The move covers one square, 32 pixels, in proportion to the time passed: at 500 of 1000 ms it is
// 16 pixels along, at x 116. The effect is drawn directly without an owner, so passing its
// duration does not remove it and it rests at 132.
TEST_F(AttachedEffectDraws, AMoveGlidesOverTheDurationThenStays)
{
    const auto e = effect(1, 100, ThingCategoryItem);
    e->setDuration(1000);
    e->move(Position(100, 100, 7), Position(101, 100, 7));
    const std::pair<int64_t, int> steps[] = {{0, 100}, {500, 116}, {1000, 132}, {2000, 132}};
    int64_t at = 0;
    for (const auto& [t, x] : steps) {
        advance(t - at);
        at = t;
        EXPECT_EQ(drawnAt(e), Point(x, 100)) << t;
    }
}

// Each owner is drawn in two passes, and an effect records something just in the pass that matches
// the on-top setting of its current direction.
TEST_F(AttachedEffectDraws, PassesOrdersOffsetsAndTheInterfacePool)
{
    const auto e = effect(1, 100, ThingCategoryItem);
    e->setDrawOrder(4);
    e->setDirOffset(Zrc::North, 3, -2, false);
    e->setDirOffset(Zrc::East, 0, 0, true);
    auto draws = drawAt(e, Point(50, 50));
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].order, 4);
    // Both parts are subtracted: 50 - 3 = 47 and 50 - (-2) = 52.
    EXPECT_EQ(draws[0].dest.getTopLeft(), Point(47, 52)) << "the offset is taken off the point";
    EXPECT_TRUE(drawAt(e, Point(50, 50), true).empty()) << "north draws under its owner";

    // A missile's direction is its x pattern, and picks its direction setting.
    const auto missile = effect(2, 1, ThingCategoryMissile);
    missile->setDirOffset(Zrc::East, 0, 0, true);
    missile->setDirection(Zrc::East);
    // The missile faces East, which is set on top, so the pass under the owner must record
    // nothing.
    EXPECT_TRUE(drawAt(missile, Point(50, 50), false).empty());
    draws = drawAt(missile, Point(50, 50), true);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].src.getTopLeft(), Point(32, 0)) << "pattern x 1";

    // The order is the effect's only in the map pool, and it is put back.
    e->setOnTop(true);
    draws = drawAt(e, Point(50, 50), true, FOREGROUND_MAP);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].order, 0);
    // The pool's order is set to 1 beforehand, since a draw with the effect's order 4 that did not
    // restore it would leave 4 behind.
    g_drawPool.preDraw(MAP, [&] {
        g_drawPool.setDrawOrder(1);
        e->draw(Point(50, 50), true, nullptr);
        EXPECT_EQ(g_drawPool.getDrawOrder(), 1);
    });
    e->setCanDrawOnUI(false);
    EXPECT_TRUE(drawAt(e, Point(50, 50), true, FOREGROUND_UI).empty());
    // Turning off drawing on the interface affects that pool alone, so the same call still draws
    // into the other foreground pool.
    EXPECT_EQ(drawAt(e, Point(50, 50), true, FOREGROUND_MAP).size(), 1u);
}

// The first draw is given the light view and the second is not. Both must be half transparent, but
// a light is added just for the first, at the point where it was drawn.
TEST_F(AttachedEffectDraws, OpacityLightsAndTransformedEffects)
{
    const auto e = effect(1, 100, ThingCategoryItem);
    e->setOpacity(0.5f);
    e->setLight(Light(2, 215));
    const auto view = std::make_shared<LightView>(Size(8, 8));
    view->setGlobalLight(Light(0, 215));
    g_drawPool.preDraw(MAP, [&] {
        e->draw(Point(64, 64), false, view.get());
        e->draw(Point(0, 0), false, nullptr);
    });
    const auto draws = recorder.draws(MAP);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_FLOAT_EQ(draws[0].opacity, 0.5f);
    EXPECT_FLOAT_EQ(draws[1].opacity, 0.5f) << "each draw its own one-shot opacity";
    ASSERT_EQ(view->getLights().size(), 1u);
    EXPECT_EQ(view->getLights()[0].pos, Point(64, 64));

    // The light pass adds lights and draws nothing.
    recorder.clear();
    // Clears the light left by the draw above. Without this the count below would include it and
    // could not show what drawLight added.
    view->resetFrame();
    g_drawPool.preDraw(LIGHT, [&] { e->drawLight(Point(32, 32), view.get()); });
    EXPECT_TRUE(recorder.draws().empty());
    EXPECT_EQ(view->getLights().size(), 1u);
}

// The carried effect is drawn after its carrier, from the same point but with its own offset taken
// off: 10 - (-4) = 14.
TEST_F(AttachedEffectDraws, NestedEffectsFollowAtTheSamePoint)
{
    const auto e = effect(1, 100, ThingCategoryItem);
    const auto nested = effect(2, 1, ThingCategoryEffect);
    nested->setOffset(-4, 0);
    e->attachEffect(nested);
    const auto draws = drawAt(e, Point(10, 10));
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].dest, Rect(10, 10, 32, 32));
    EXPECT_EQ(draws[1].dest, Rect(14, 10, 32, 32));
    // A transformed effect draws neither itself nor what it carries.
    e->setTransform(true);
    EXPECT_TRUE(drawAt(e, Point(10, 10)).empty());
}

}

// Attached effects: the registry of templates and its clones, the settings
// scripts make, and the animation phase.
#include "AttachedObjectsTestSupport.h"

#include "client/map/Position.h"

namespace {

using AttachedEffects = AttachedObjects;

// Covers the life of a template: registered under an id, copied by getById(), then removed. The id
// alone decides whether it is taken, so the second call fails although its name, thing and
// category all differ.
TEST_F(AttachedEffects, TemplatesRegisterOncePerIdAndHandOutClones)
{
    const auto first = g_attachedEffects.registerByThing(1, "spark", 1, ThingCategoryEffect);
    ASSERT_NE(first, nullptr);
    // Set before the first getById(), because a clone takes over the settings its template has at
    // that moment. setOffset() names no direction, so West below stands as a sample for the
    // others.
    first->setSpeed(1.5f);
    first->setOffset(3, -4);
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
    // The template is gone from the registry by now, yet the clone handed out earlier still
    // answers with its own thing id.
    EXPECT_EQ(a->getThingId(), 1) << "clones outlive their template";
}

TEST_F(AttachedEffects, InvalidThingsAreRefusedWhenUsedNotWhenRegistered)
{
    // Registering accepts thing 9 unchecked. The lookup happens in getById(), so a wrong id shows
    // up only when a clone is asked for.
    EXPECT_NE(g_attachedEffects.registerByThing(4, "ghost", 9, ThingCategoryEffect), nullptr);
    EXPECT_EQ(g_attachedEffects.getById(4), nullptr);
    EXPECT_EQ(log.count(Fw::LogError, "AttachedEffectManager::getById(4): invalid thing with id 9."), 1);

    // Missile 1 is loaded and missile 2 is not. The error texts give the id first and then the
    // category's number, 3 for missiles and 4 for the invalid category.
    EXPECT_NE(AttachedEffect::create(1, ThingCategoryMissile), nullptr);
    EXPECT_EQ(AttachedEffect::create(2, ThingCategoryMissile), nullptr);
    EXPECT_EQ(AttachedEffect::create(1, ThingCategoryInvalid), nullptr);
    EXPECT_EQ(log.count(Fw::LogError, "AttachedEffectManager::getInstance(2, 3): invalid thing with id or category."), 1);
    EXPECT_EQ(log.count(Fw::LogError, "AttachedEffectManager::getInstance(1, 4): invalid thing with id or category."), 1);
}

TEST_F(AttachedEffects, ImageTemplatesNeedAnExistingFile)
{
    // The content is no picture at all: registering looks for the file but does not decode it. The
    // path is given without its extension and is kept that way.
    dir.write("images/glow.png", "not read until drawn");
    const auto glow = g_attachedEffects.registerByImage(1, "glow", "/images/glow", false);
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->getTexturePath(), "/images/glow");
    EXPECT_EQ(glow->getThingType(), nullptr);
    EXPECT_EQ(g_attachedEffects.registerByImage(2, "dark", "/images/dark", false), nullptr);
    EXPECT_EQ(log.count(Fw::LogError, "AttachedEffectManager::registerByImage(2, dark): Texture(/images/dark) not found."),
              1);
    EXPECT_EQ(g_attachedEffects.registerByImage(1, "glow", "/images/glow.png", true), nullptr);
    EXPECT_EQ(log.count(Fw::LogError, "AttachedEffectManager::registerByImage(1, glow): has already been registered."), 1);
}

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
    // The speed behaves as whole hundredths held in a byte: 1.257 becomes 125 and reads 1.25, 3
    // stops at 255 and reads 2.55, and -1 stops at 0. A direction past the end is held at 7.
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
    // Reads back as -1 because the value is kept in a signed byte, where 255 and -1 have the same
    // bits.
    run("e:setLoop(255)");
    EXPECT_EQ(e->getLoop(), -1) << "255 loops for ever";
    run("e:setOpacity(0.5)");
    EXPECT_FLOAT_EQ(e->getOpacity(), 0.5f);

    // setOnTop() covers all directions, so it goes first; the two calls after it then switch off
    // directions 3 and 1 alone.
    run("e:setOnTop(true) e:setDirOffset(3, -2, 5, false) e:setOnTopByDir(1, false)");
    // Directions past 7 are ignored.
    run("e:setDirOffset(9, 1, 1, false) e:setOnTopByDir(8, false)");
    for (uint8_t d = 0; d < AttachedEffect::DirectionCount; ++d) {
        const auto& setting = e->getDirectionSetting(static_cast<Zrc::Direction>(d));
        EXPECT_EQ(setting.onTop, d != 1 && d != 3) << int(d);
        EXPECT_EQ(setting.offset, d == 3 ? Point(-2, 5) : Point(0, 0)) << int(d);
    }

    // The offset is target minus start at 32 pixels a tile: (101 - 100) * 32 = 32 and (98 - 100) *
    // 32 = -64.
    run("e:move({x = 100, y = 100, z = 7}, {x = 101, y = 98, z = 7})");
    EXPECT_EQ(e->getMoveOffset(), Point(32, -64));
    run("e:attachEffect(e:clone())");
    EXPECT_EQ(e->getNestedEffects().size(), 1u);
}

TEST_F(AttachedEffects, AnEffectTypeStepsItsPhasesAtTheEffectTicks)
{
    // A phase lasts 75 ticks, so 74 still gives phase 0 and 75 gives phase 1. After 225 ticks the
    // phase is 225 / 75 = 3, the last of the four.
    const auto e = effect(1);
    EXPECT_EQ(e->getCurrentAnimationPhase(), 0);
    advance(74);
    EXPECT_EQ(e->getCurrentAnimationPhase(), 0);
    advance(1);
    EXPECT_EQ(e->getCurrentAnimationPhase(), 1);
    advance(150);
    // The last phase restarts the timer.
    EXPECT_EQ(e->getCurrentAnimationPhase(), 3);
    // The clock has not moved since the line above. Reading phase 3 restarted the timer, so the
    // getter changes state and a second read gives 0; the next 150 ticks count from here.
    EXPECT_EQ(e->getCurrentAnimationPhase(), 0);
    advance(150);
    EXPECT_EQ(e->getCurrentAnimationPhase(), 2);

    // Twice the speed, half the ticks; no speed, no animation.
    const auto fast = effect(2);
    // Half of 75 is 37.5, cut to 37, so 37 ticks are already enough for phase 1.
    fast->setSpeed(2.0f);
    advance(37);
    EXPECT_EQ(fast->getCurrentAnimationPhase(), 1);
    const auto still = effect(3);
    still->setSpeed(0.0f);
    advance(300);
    EXPECT_EQ(still->getCurrentAnimationPhase(), 0);
}

TEST_F(AttachedEffects, ClonesStartTheirAnimationAtTheirOwnTime)
{
    const auto first = effect(1);
    advance(150);
    // Taken 150 ticks after the first effect: that one has reached 150 / 75 = 2, while this clone
    // counts from its own creation.
    const auto second = g_attachedEffects.getById(1);
    EXPECT_EQ(first->getCurrentAnimationPhase(), 2);
    EXPECT_EQ(second->getCurrentAnimationPhase(), 0);
    EXPECT_EQ(second->clone()->getCurrentAnimationPhase(), 0);
}

}

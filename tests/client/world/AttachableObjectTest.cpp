// What things and tiles keep attached: effects with their events and hooks,
// particle effects and widgets with the map's registry.
#include "AttachedObjectsTestSupport.h"

#include "client/game/Client.h"
#include "client/map/Map.h"
#include "client/ui/UIMap.h"
#include "framework/graphics/particles/ParticleManager.h"
#include "framework/ui/UIWidget.h"
#include "support/DrawRecorder.h"

namespace {

using AttachableObjects = AttachedObjects;

// The owner never receives anything here, so the lookups answer null, the detaches answer false
// and the lists read as empty. Attaching null has to leave the owner in that same state.
TEST_F(AttachableObjects, AnObjectWithNothingAttachedAnswersEmpty)
{
    const auto owner = std::make_shared<TestOwner>();
    const auto other = std::make_shared<TestOwner>();
    EXPECT_TRUE(owner->getAttachedEffects().empty());
    EXPECT_TRUE(owner->getAttachedWidgets().empty());
    // One shared empty list: no object made a data block of its own.
    EXPECT_EQ(&owner->getAttachedEffects(), &other->getAttachedEffects());
    EXPECT_FALSE(owner->hasAttachedEffects() || owner->hasAttachedParticles() || owner->hasAttachedWidgets());
    EXPECT_EQ(owner->getAttachedEffectById(1), nullptr);
    EXPECT_EQ(owner->getAttachedWidgetById("w"), nullptr);
    // This effect was just made and belongs to no owner, so the detach has to search an empty list
    // and answer false.
    EXPECT_FALSE(owner->detachEffect(effect(1)));
    EXPECT_FALSE(owner->detachEffectById(1));
    EXPECT_FALSE(owner->detachParticleEffectByName("fire"));
    EXPECT_FALSE(owner->detachWidget(std::make_shared<UIWidget>()));
    EXPECT_FALSE(owner->detachWidgetById("w"));
    owner->attachEffect(nullptr);
    owner->attachWidget(nullptr);
    // The addresses are compared again because a size check would also pass if the null
    // attachments had given the owner an empty list of its own.
    EXPECT_EQ(&owner->getAttachedEffects(), &other->getAttachedEffects());
}

// Attaching happens in two stages. The list entry and the "before attach" hook come inside
// attachEffect, while the "after attach" hook and the script's onAttach wait for the dispatcher,
// so the state is checked on both sides of the poll.
TEST_F(AttachableObjects, OnAttachComesFromThePostedEventAfterTheHooks)
{
    const auto owner = std::make_shared<TestOwner>();
    const auto shown = effect(7);
    noteEvents(shown, "shown");
    owner->attachEffect(shown);
    EXPECT_EQ(owner->getAttachedEffects().size(), 1u);
    EXPECT_EQ(owner->hooks, std::vector<std::string>{"before attach 7"});
    EXPECT_EQ(events(), "") << "not inside attachEffect";
    g_dispatcher.poll();
    EXPECT_EQ(owner->hooks, (std::vector<std::string>{"before attach 7", "after attach 7"}));
    EXPECT_EQ(events(), "attach 7");
    // The owner is the handler's second argument.
    luavalue_push(owner);
    g_lua.setGlobal("owner");
    run("shown.onAttach = function(e, o) events[#events + 1] = tostring(o == owner) end");
    // Attaching again is what makes the replaced onAttach run. The event log was not emptied, so
    // the new "true" follows the earlier "attach 7".
    owner->attachEffect(shown);
    g_dispatcher.poll();
    EXPECT_EQ(events(), "attach 7 true");
}

// Hiding is counted for each attachment, not held as a flag. Two attachments make the count 2, the
// detach by pointer leaves 1 and the owner hidden, and the detach by id brings it to 0.
TEST_F(AttachableObjects, TheSameEffectTwiceCountsTwiceAndLeavesOnceADetach)
{
    const auto owner = std::make_shared<TestOwner>();
    const auto hiding = effect(3);
    hiding->setHideOwner(true);
    owner->attachEffect(hiding);
    owner->attachEffect(hiding);
    EXPECT_EQ(owner->getAttachedEffects().size(), 2u);
    EXPECT_TRUE(owner->isOwnerHidden());
    EXPECT_TRUE(owner->detachEffect(hiding));
    EXPECT_EQ(owner->getAttachedEffects().size(), 1u);
    EXPECT_TRUE(owner->isOwnerHidden()) << "one count left";
    EXPECT_TRUE(owner->detachEffectById(3));
    EXPECT_FALSE(owner->isOwnerHidden());
    // Both entries are gone by now, so the same id that was just found answers false.
    EXPECT_FALSE(owner->detachEffectById(3));
}

// The clock is stopped one millisecond short of the 500 and then moved over it, which pins the
// removal to the exact duration. Both polls are needed, since the removal runs from the dispatcher
// and not from the clock.
TEST_F(AttachableObjects, ATimedEffectLeavesAfterItsDurationWithOnDetach)
{
    const auto owner = std::make_shared<TestOwner>();
    const auto timed = effect(5);
    const auto lasting = effect(6);
    noteEvents(timed, "timed");
    timed->setDuration(500);
    owner->attachEffect(timed);
    owner->attachEffect(lasting);
    const std::weak_ptr<TestOwner> watch = owner;
    advance(499);
    g_dispatcher.poll();
    EXPECT_EQ(owner->getAttachedEffects().size(), 2u);
    advance(1);
    g_dispatcher.poll();
    // An assertion rather than an expectation, because the next line indexes the list.
    ASSERT_EQ(owner->getAttachedEffects().size(), 1u);
    EXPECT_EQ(owner->getAttachedEffects()[0], lasting) << "duration 0 stays";
    EXPECT_EQ(events(), "attach 5 detach 5");
}

// Effects a and c are permanent and b is not. As b is also the one that hides the owner, its
// removal shows in the list, in the events and in the hide count together.
TEST_F(AttachableObjects, ClearingAllOrTheTemporaryEffects)
{
    const auto owner = std::make_shared<TestOwner>();
    const auto a = effect(1), b = effect(2), c = effect(3);
    for (const auto& [e, name] : {std::pair{a, "a"}, std::pair{b, "b"}, std::pair{c, "c"}})
        noteEvents(e, name);
    a->setPermanent(true);
    c->setPermanent(true);
    b->setHideOwner(true);
    for (const auto& e : {a, b, c})
        owner->attachEffect(e);
    // Delivers the posted attach events now. Left waiting, they would not be in the logs when
    // those are emptied below, and a later poll would mix them with the detaches.
    g_dispatcher.poll();
    run("events = {}");
    owner->hooks.clear();

    owner->clearTemporaryAttachedEffects();
    EXPECT_EQ(owner->getAttachedEffects(), (std::vector<AttachedEffectPtr>{a, c}));
    EXPECT_EQ(events(), "detach 2");
    EXPECT_FALSE(owner->isOwnerHidden());

    // Attached again, b goes to the end of the list behind a and c, which is why the hooks below
    // report 1, 3, 2.
    owner->attachEffect(b);
    owner->hooks.clear();
    run("events = {}");
    // Without script events the hooks still run and the count comes back.
    owner->clearAttachedEffects(true);
    EXPECT_FALSE(owner->hasAttachedEffects());
    EXPECT_FALSE(owner->isOwnerHidden());
    EXPECT_EQ(owner->hooks, (std::vector<std::string>{"before detach 1", "before detach 3", "before detach 2"}));
    EXPECT_EQ(events(), "");

    for (const auto& e : {a, b})
        owner->attachEffect(e);
    // Nothing is polled after these attachments, so the log holds the detach events alone. It also
    // shows that onDetach is called directly by the clearing and not posted.
    owner->clearAttachedEffects(false);
    EXPECT_EQ(events(), "detach 1 detach 2");
}

// The four effects differ in category, and the direction set on the owner reaches the creature and
// the missile. The item and the magic effect keep North, the direction they started with.
TEST_F(AttachableObjects, OnlyCreatureAndMissileEffectsTurnWithTheirOwner)
{
    const auto owner = std::make_shared<TestOwner>();
    const auto creature = effect(1, 1, ThingCategoryCreature);
    const auto missile = effect(2, 1, ThingCategoryMissile);
    const auto item = effect(3, 100, ThingCategoryItem);
    const auto magic = effect(4, 1, ThingCategoryEffect);
    for (const auto& e : {creature, missile, item, magic})
        owner->attachEffect(e);
    owner->setAttachedEffectDirection(Zrc::SouthWest);
    EXPECT_EQ(creature->getDirection(), Zrc::SouthWest);
    EXPECT_EQ(missile->getDirection(), Zrc::SouthWest);
    EXPECT_EQ(item->getDirection(), Zrc::North);
    EXPECT_EQ(magic->getDirection(), Zrc::North);
}

// A spent loop count must not change the list in the middle of a draw. The last draw brings the
// count to 0 and the removal waits for the next poll.
TEST_F(AttachableObjects, AnEffectWhoseLoopsRunOutLeavesThroughThePostedEvent)
{
    const auto owner = std::make_shared<TestOwner>();
    const auto looping = effect(9);
    noteEvents(looping, "looping");
    looping->setLoop(2);
    owner->attachEffect(looping);
    g_dispatcher.poll();
    // Four phases of 75 ms, the last one restarting the round: drawn every
    // 25 ms, phase 0 comes back every 225 ms.
    DrawRecorder recorder;
    int64_t drawn = 0;
    // The limit of 2000 ms ends the test with a failure instead of a hang if the loop count never
    // reaches 0.
    while (looping->getLoop() != 0 && drawn < 2000) {
        recorder.clear();
        g_drawPool.preDraw(MAP, [&] { owner->drawAttachedEffect(Point(100, 100), Point(100, 100), nullptr, false); });
        // The draw that uses up the last loop records nothing, so the expected number is chosen
        // from the count after the draw.
        EXPECT_EQ(recorder.draws(MAP).size(), looping->getLoop() == 0 ? 0u : 1u) << drawn;
        advance(25);
        drawn += 25;
    }
    EXPECT_EQ(looping->getLoop(), 0);
    // Phase 3 is reached at 225 ms and restarts the timer, so the draw at 250 sees phase 0 and
    // takes the count from 2 to 1. The next restart is at 450, the draw at 475 takes it to 0, and
    // the step added after that draw makes 500.
    EXPECT_EQ(drawn, 500) << "two rounds of 225 ms and the draw that saw phase 0 again";
    // Spent, but still listed: the draw leaves the list alone.
    EXPECT_EQ(owner->getAttachedEffects().size(), 1u);
    g_dispatcher.poll();
    EXPECT_FALSE(owner->hasAttachedEffects());
    EXPECT_EQ(events(), "attach 9 detach 9");
}

// An unknown type name logs an error and attaches nothing. A known name may be attached twice,
// giving two separate entries, and a detach by name takes away one of them.
TEST_F(AttachableObjects, ParticleEffectsAttachByTypeName)
{
    g_resources.init("test_attached_particles");
    ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
    dir.write("fx.zrps", "Particle\n  name: dot\nEffect\n  name: sparks\n  System\n    Emitter\n"
                         "      particle-type: dot\n      burst-count: 1\n");
    ASSERT_TRUE(g_particles.importParticle("/fx"));
    const auto owner = std::make_shared<TestOwner>();
    owner->attachParticleEffect("smoke");
    EXPECT_FALSE(owner->hasAttachedParticles());
    EXPECT_EQ(log.count(Fw::LogError, "Failed to create effect 'smoke'"), 1);
    owner->attachParticleEffect("sparks");
    owner->attachParticleEffect("sparks");
    EXPECT_EQ(owner->getAttachedParticles().size(), 2u);
    EXPECT_FALSE(owner->detachParticleEffectByName("smoke"));
    EXPECT_TRUE(owner->detachParticleEffectByName("sparks"));
    EXPECT_EQ(owner->getAttachedParticles().size(), 1u);
    owner->clearAttachedParticlesEffect();
    EXPECT_FALSE(owner->hasAttachedParticles());
    g_particles.terminate();
}

// One motionless 4 by 4 particle makes the arithmetic plain. Centred on the origin its corner is
// (-2, -2), and moved to the owner's point (100, 50) it lands on (98, 48).
TEST_F(AttachableObjects, AttachedParticlesDrawAtTheOwnersPointInTheSelectedPool)
{
    g_resources.init("test_attached_particles");
    ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
    dir.write("fx.zrps", "Particle\n  name: dot\n  colors: #dc1e14\n  size: 4 4\n  velocity: 0\n"
                         "  acceleration: 0\n  position-radius: 0\n  duration: 100\n"
                         "Effect\n  name: sparks\n  System\n    Emitter\n      position: 0 0\n"
                         "      particle-type: dot\n      burst-count: 1\n");
    ASSERT_TRUE(g_particles.importParticle("/fx"));
    const auto owner = std::make_shared<TestOwner>();
    owner->attachParticleEffect("sparks");
    // The particle system has to be stepped once before drawing, because the emitter produces its
    // particle during the poll.
    advance(20);
    g_particles.poll();

    // The pools put their own target under the particles while they run.
    DrawRecorder recorder;
    g_drawPool.preDraw(MAP, [&] {
        owner->drawAttachedParticlesEffect(Point(100, 50));
        // This rectangle is a probe drawn after the particles. If their translation were left in
        // place, its corner would come out at the owner's point instead of (0, 0).
        g_drawPool.addFilledRect(Rect(0, 0, 1, 1));
    });
    const std::vector<RecordedDraw> draws = recorder.draws(MAP);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].dest, Rect(-2, -2, 4, 4)) << "the particle, around the effect's origin";
    EXPECT_EQ(draws[0].color, Color(0xdc, 0x1e, 0x14, 0xff));
    EXPECT_EQ(draws[0].transformed(draws[0].dest.getTopLeft()), Point(98, 48)) << "moved to the owner's point";
    EXPECT_EQ(draws[1].transformed(Point(0, 0)), Point(0, 0)) << "the origin is given back";
    g_particles.terminate();
}

// Widgets, with the game map widget they move under and a script log of
// "onAttached" and "onDetached". A widget drops its script fields when it is
// destroyed, so only a live one can still answer "onDetached".
class AttachedWidgets : public AttachedObjects
{
protected:
    // The script classes must be known before widget() pushes a widget to Lua, with UIWidget
    // registered ahead of UIMap, which names it as its base.
    void SetUp() override
    {
        AttachedObjects::SetUp();
        g_lua.registerClass<UIWidget, LuaObject>();
        g_lua.registerClass<UIMap, UIWidget>();
        g_client.setGameMapWidget(mapWidget);
    }
    // The client lets go of the map widget before it is destroyed, so it is never left pointing at
    // a destroyed one. The base fixture goes last, as SetUp ran it first.
    void TearDown() override
    {
        g_client.setGameMapWidget(nullptr);
        mapWidget->destroy();
        AttachedObjects::TearDown();
    }

    // Starts the widget draggable so that a test can see attaching turn this off. The handlers
    // take the widget as a parameter that hides the global w, so a later call reusing that global
    // does not change what earlier widgets log. The id is pasted into a Lua string and must not
    // contain a quote.
    UIWidgetPtr widget(const std::string& id)
    {
        auto made = std::make_shared<UIWidget>();
        made->setId(id);
        made->setDraggable(true);
        luavalue_push(made);
        g_lua.setGlobal("w");
        run("w.name = '" + id + "'\n"
            "w.onAttached = function(w) events[#events + 1] = 'attached ' .. w.name end\n"
            "w.onDetached = function(w) events[#events + 1] = 'detached ' .. w.name end");
        return made;
    }

    UIMapPtr mapWidget = std::make_shared<UIMap>();
};

// Unlike an effect, a widget attached twice to one owner stays a single entry and reports a single
// event. That event is there without a poll, so onAttached runs inside attachWidget.
TEST_F(AttachedWidgets, AnAttachedWidgetMovesUnderTheMapAndIsRegistered)
{
    const auto owner = std::make_shared<TestOwner>();
    const auto w = widget("label");
    owner->attachWidget(w);
    owner->attachWidget(w);
    EXPECT_EQ(owner->getAttachedWidgets().size(), 1u);
    EXPECT_EQ(w->getParent(), mapWidget);
    EXPECT_FALSE(w->isDraggable());
    EXPECT_TRUE(g_map.isWidgetAttached(w));
    EXPECT_EQ(owner->getAttachedWidgetById("label"), w);
    EXPECT_EQ(events(), "attached label");

    // Another owner is refused: the widget is on the map already.
    const auto other = std::make_shared<TestOwner>();
    other->attachWidget(w);
    EXPECT_FALSE(other->hasAttachedWidgets());
    EXPECT_EQ(log.count(Fw::LogError, "Failed to attach widget label, this widget is already attached to map."), 1);
    // Takes the widget out of the map's registry, which would otherwise keep it and its owner
    // beyond this test.
    owner->clearAttachedWidgets(false);
}

// The order of telling and destroying differs by path. Detaching by pointer calls onDetached while
// the widget still has its script fields, and so does destroying the widget itself. Detaching by
// id destroys first, so the handler is already gone and b logs nothing.
TEST_F(AttachedWidgets, EachWayOfDetachingTellsTheWidgetInItsOrder)
{
    const auto owner = std::make_shared<TestOwner>();
    const auto a = widget("a"), b = widget("b"), c = widget("c"), d = widget("d");
    for (const auto& w : {a, b, c, d})
        owner->attachWidget(w);
    run("events = {}");

    EXPECT_TRUE(owner->detachWidget(a));
    EXPECT_TRUE(owner->detachWidgetById("b"));
    // Destroyed elsewhere: the widget's destroy callback detaches it.
    c->destroy();
    EXPECT_EQ(events(), "detached a detached c") << "b heard of it only once destroyed";
    EXPECT_TRUE(a->isDestroyed() && b->isDestroyed());
    EXPECT_EQ(owner->getAttachedWidgets(), std::vector<UIWidgetPtr>{d});
    EXPECT_FALSE(g_map.isWidgetAttached(a) || g_map.isWidgetAttached(b) || g_map.isWidgetAttached(c));

    run("events = {}");
    // True suppresses the script events, so d leaves silently but is still destroyed and
    // unregistered.
    owner->clearAttachedWidgets(true);
    EXPECT_EQ(events(), "");
    EXPECT_TRUE(d->isDestroyed());
    EXPECT_FALSE(g_map.isWidgetAttached(d));
    EXPECT_FALSE(owner->hasAttachedWidgets());
}

TEST_F(AttachedWidgets, TheRegistryKeepsTheOwnerUntilTheWidgetLeaves)
{
    auto owner = std::make_shared<TestOwner>();
    const std::weak_ptr<TestOwner> watch = owner;
    const auto w = widget("w");
    owner->attachWidget(w);
    // Drops the test's own strong reference. The weak one shows that the owner lives on through
    // the registry entry of its widget.
    owner.reset();
    ASSERT_FALSE(watch.expired());
    // Unregistering a widget that is not there destroys nothing.
    const auto stray = widget("stray");
    EXPECT_FALSE(g_map.unregisterAttachedWidget(stray));
    EXPECT_FALSE(stray->isDestroyed());
    EXPECT_TRUE(g_map.unregisterAttachedWidget(w));
    EXPECT_TRUE(w->isDestroyed());
    // The script events handed the owner to Lua as well.
    g_lua.fullGarbageCollect();
    EXPECT_TRUE(watch.expired());
}

}

/*
 * Checks how a creature behaves as state, as a thing on the map and as a script object, with the
 * fixture's recorder turning its script events into text that is compared in order. The tests set
 * values or move the creature with g_map, poll the dispatcher where the result is settled by a
 * posted event, then read the getters and events(). Taking a creature off the map is such a
 * deferred case: until the next poll it may come back, and the outcome depends on where and how it
 * does. The registries, the session and the game these tests use are shared by the whole program,
 * so what a test puts there is taken out again at its end or by the fixture's teardown.
 */
#include "CreatureFixture.h"
#include "client/world/PaperdollManager.h"
#include "client/core/GameConfig.h"
#include "client/world/AttachedEffectManager.h"
#include "client/world/StaticText.h"
#include "client/game/GameWorldSession.h"
#include "client/world/WorldSession.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

using Creatures = CreatureFixture;

TEST_F(Creatures, SettersRaiseTheirEventsOnlyOnAChange)
{
    const auto creature = being(1);
    record("c", creature,
           "'onChangeName', 'onSkullChange', 'onShieldChange', 'onEmblemChange', 'onIconChange', 'onTypeChange', "
           "'onBaseSpeedChange', 'onSpeedChange', 'onOutfitChange', 'onIconsChange'");
    // The second round sets the same values again and must add nothing to the list, so one entry
    // for each setter proves the comparison with the old value.
    for (int twice = 0; twice < 2; ++twice) {
        creature->setName("Rat");
        creature->setSkull(1);
        creature->setShield(2);
        creature->setEmblem(3);
        creature->setIcon(4);
        creature->setType(5);
        creature->setBaseSpeed(200);
        creature->setSpeed(220);
    }
    creature->setName("Big Rat");
    // The name event passes the new name, then the old one. The first entry ends in a space
    // because the old name was empty and the recorder still joins it with a separator. The two
    // speed events also carry the old value, 0 here, while skull, shield, emblem, icon and type
    // pass the new one alone.
    EXPECT_THAT(events(),
                ElementsAre("onChangeName Rat ", "onSkullChange 1", "onShieldChange 2", "onEmblemChange 3",
                            "onIconChange 4", "onTypeChange 5", "onBaseSpeedChange 200 0", "onSpeedChange 220 0",
                            "onChangeName Big Rat Rat"));
    EXPECT_EQ(creature->getName(), "Big Rat");

    // One call raises one event for each icon in the list, with the icon's three numbers as
    // arguments, and not a single event for the whole list.
    creature->setIcons({{1, 2, 300}, {4, 5, 6}});
    EXPECT_THAT(events(), ElementsAre("onIconsChange 1 2 300", "onIconsChange 4 5 6"));
    EXPECT_EQ(creature->getIcons().size(), 2u);
    EXPECT_THAT(being(2)->getIcons(), IsEmpty());
}

TEST_F(Creatures, HealthBandsColourTheInformationAndDeathIsRaisedOnce)
{
    const auto creature = being(1);
    EXPECT_EQ(creature->getInformationColor(), Color::white);
    // The values sit on the edges of the bands: 93 still has the colour of 100 and 92 has the next
    // one, while 8 and 4 share a colour that 3 no longer has.
    const std::pair<uint8_t, Color> bands[] = {
        {100, Color(0, 188, 0, 255)},  {93, Color(0, 188, 0, 255)},   {92, Color(80, 161, 80, 255)},
        {60, Color(161, 161, 0, 255)}, {30, Color(191, 10, 10, 255)}, {8, Color(145, 15, 15, 255)},
        {4, Color(145, 15, 15, 255)},  {3, Color(133, 12, 12, 255)},
    };
    for (const auto& [percent, color] : bands) {
        creature->setHealthPercent(percent);
        EXPECT_EQ(creature->getInformationColor(), color) << int(percent);
    }
    // Recording starts after the loop, so its changes are not noted. The loop ended at 3, which is
    // why the event below reports 3 as the old value.
    record("c", creature, "'onHealthPercentChange', 'onDeath'");
    creature->setHealthPercent(0);
    // A repeated 0 is no change, so neither the health event nor the death comes a second time.
    creature->setHealthPercent(0);
    EXPECT_THAT(events(), ElementsAre("onHealthPercentChange 0 3", "onDeath"));
    EXPECT_TRUE(creature->isDead());
}

TEST_F(Creatures, OutfitsTakeACategoryAndAResolvableLook)
{
    const auto creature = std::make_shared<Monster>();
    creature->setId(9);
    record("c", creature, "'onOutfitChange'");
    Outfit look;
    look.setType(Walker);
    // The second argument asks for the event. The recorder shows outfits by look type, new before
    // old, so the first outfit gives look1 after look0.
    creature->setOutfit(look, true);
    EXPECT_TRUE(creature->getOutfit().isCreature()) << "no category, no aux id: a creature look";
    // Setting the outfit it already has raises nothing, even when asked to.
    creature->setOutfit(creature->getOutfit(), true);
    EXPECT_THAT(events(), ElementsAre("onOutfitChange look1 look0"));

    // With no category but an aux id, the outfit is taken as an item, where the look type alone
    // above made it a creature.
    Outfit item;
    item.setAuxType(Grass);
    creature->setOutfit(item);
    EXPECT_TRUE(creature->getOutfit().isItem());
    EXPECT_THAT(events(), IsEmpty()) << "not asked to raise";

    // Look 99 is not among the described types. The call logs the error once and returns with the
    // item outfit from before still in place, and without an event.
    Outfit missing;
    missing.setCategory(ThingCategoryCreature);
    missing.setType(99);
    creature->setOutfit(missing, true);
    EXPECT_EQ(log.count(Fw::LogError, "Creature::setOutfit - Invalid thing type for creature 9."), 1);
    EXPECT_TRUE(creature->getOutfit().isItem());
    EXPECT_THAT(events(), IsEmpty());

    // A mount picks pattern z 1; feature 118 resets the extra looks.
    g_game.enableFeature(118);
    // Horse is described with two z patterns, so there is a second one for the mount to pick.
    // Wings, auras and effects are set to 3, 4 and 5 so that the zeros read back below can come
    // from nothing but the reset.
    Outfit mounted;
    mounted.setCategory(ThingCategoryCreature);
    mounted.setType(Horse);
    mounted.setMount(Horse);
    mounted.setWings(3);
    mounted.setAuras(4);
    mounted.setEffects(5);
    creature->setOutfit(mounted);
    EXPECT_EQ(creature->getPatternZ(), 1);
    EXPECT_EQ(creature->getOutfit().getWings(), 0);
    EXPECT_EQ(creature->getOutfit().getAuras(), 0);
    EXPECT_EQ(creature->getOutfit().getEffects(), 0);
    EXPECT_EQ(creature->getOutfit().getShaders(), "Outfit - Default");

    // The look is the effect with id 13, given by aux id. It hides a monster from canBeSeen(),
    // while a player with the same outfit still counts as seen.
    Outfit invisible;
    invisible.setCategory(ThingCategoryEffect);
    invisible.setAuxType(Invisible);
    creature->setOutfit(invisible);
    EXPECT_TRUE(creature->isInvisible());
    EXPECT_FALSE(creature->canBeSeen());
    EXPECT_EQ(creature->getDisplacement(), Point(8, 8));
    const auto player = being<Player>(2);
    player->setOutfit(invisible);
    EXPECT_TRUE(player->canBeSeen());
}

TEST_F(Creatures, TheExactSizeIsKeptUntilTheOutfitChanges)
{
    const auto creature = being(1);
    const int size = creature->getExactSize();
    EXPECT_EQ(size, g_gameConfig.getSpriteSize()) << "at least a sprite";
    // Other arguments on the second call still give the first result, so a caller can't use them
    // to get a size of its own once one is kept.
    EXPECT_EQ(creature->getExactSize(1, 2, 3, 4, 5), size);
}

TEST_F(Creatures, TheOwnLightWinsOnlyWithAColourAndEnoughIntensity)
{
    const auto creature = being(1);
    creature->setLight(Light(5, 0));
    // The type's own light here has intensity 0 and colour 215. Light takes the intensity first,
    // so Light(5, 0) is a light of intensity 5 without a colour.
    EXPECT_EQ(creature->getLight(), Light(0, 215)) << "colour 0: the type's";
    creature->setLight(Light(5, 30));
    EXPECT_EQ(creature->getLight(), Light(5, 30));
    EXPECT_TRUE(creature->hasLight());
}

TEST_F(Creatures, TheWalkAnimationSwitchCounts)
{
    const auto creature = being(1);
    // Enabling what is not disabled must not push the count below zero: from -1, the two disables
    // and one enable that follow would end at 0, and the animation would wrongly count as enabled.
    // From 0 they end at 1.
    creature->setDisableWalkAnimation(false);
    EXPECT_FALSE(creature->isDisabledWalkAnimation());
    creature->setDisableWalkAnimation(true);
    creature->setDisableWalkAnimation(true);
    creature->setDisableWalkAnimation(false);
    EXPECT_TRUE(creature->isDisabledWalkAnimation());
    creature->setDisableWalkAnimation(false);
    EXPECT_FALSE(creature->isDisabledWalkAnimation());
}

TEST_F(Creatures, ALaterTimedSquareIsNotEndedByAnEarlierHide)
{
    const auto creature = being(1);
    creature->addTimedSquare(0);
    // Colour 0 is shown as cube index 1.
    EXPECT_EQ(creature->getTimedSquareColor(), Color::fromCubeIndex(1, 1.0f));
    advance(600);
    creature->addTimedSquare(180);
    // The clock is now 1,200 ms after the first square and 600 after the second. At 1,600 the
    // second has had 1,000 ms of its own and is gone.
    advance(600);
    EXPECT_TRUE(creature->isTimedSquareVisible()) << "the first square's hide was cancelled";
    advance(400);
    EXPECT_FALSE(creature->isTimedSquareVisible());
}

TEST_F(Creatures, AShieldBlinksInOneChainUntilItStops)
{
    const auto creature = being(1);
    creature->setShield(3);
    creature->setShieldTexture("/none", true);
    // Off and on again before the first blink: still one chain.
    creature->setShieldTexture("/none", false);
    creature->setShieldTexture("/none", true);
    const int ticks = g_gameConfig.getShieldBlinkTicks();
    std::vector<bool> shown;
    // Each round moves the clock by exactly one blink. A second chain would flip the shield twice
    // in the same round, and the list would no longer alternate.
    for (int i = 0; i < 4; ++i) {
        advance(ticks);
        shown.push_back(creature->isShieldShown());
    }
    EXPECT_THAT(shown, ElementsAre(false, true, false, true));
    creature->setShieldTexture("/none", false);
    advance(ticks);
    advance(ticks);
    EXPECT_TRUE(creature->isShieldShown());
}

TEST_F(Creatures, AppearingDisappearingAndSteppingOnTheMap)
{
    field();
    const auto creature = being(1);
    // A speed is needed for the step further down: a creature with speed 0 has a step duration of
    // 0.
    creature->setSpeed(200);
    record("c", creature, "'onAppear', 'onDisappear', 'onWalk', 'onPositionChange'");
    // The first placement has no old position, which the recorder prints as nil. The position
    // event comes before the appearance.
    g_map.addThing(creature, center, -1);
    EXPECT_FALSE(creature->isRemoved());
    EXPECT_THAT(events(), ElementsAre("onPositionChange 100,100,7 nil", "onAppear"));

    // Taken off and put back within one pass: the disappearance is forgotten.
    g_map.removeThing(creature);
    // No poll lies between the removal and this line. The same square again is no change of
    // position either, so not even onPositionChange is raised.
    g_map.addThing(creature, center, -1);
    g_dispatcher.poll();
    EXPECT_FALSE(creature->isRemoved());
    EXPECT_THAT(events(), IsEmpty());

    // One square away with the walk allowed: a step.
    g_map.removeThing(creature);
    // The allowance has to be given before the creature is added, as addThing decides between a
    // step and a teleport.
    creature->allowAppearWalk();
    g_map.addThing(creature, center.offsetBy(1, 0, 0), -1);
    EXPECT_THAT(events(), ElementsAre("onPositionChange 101,100,7 100,100,7", "onWalk 100,100,7 101,100,7"));
    EXPECT_TRUE(creature->isWalking());

    // Without the allowance, or farther: a teleport.
    g_map.removeThing(creature);
    // From (101, 100) to (99, 99) is two columns, and no new allowance was given. The
    // disappearance and the appearance are both raised inside addThing, without a poll.
    g_map.addThing(creature, center.offsetBy(-1, -1, 0), -1);
    EXPECT_THAT(events(), ElementsAre("onPositionChange 99,99,7 101,100,7", "onDisappear", "onAppear"));
    EXPECT_FALSE(creature->isWalking());

    // Gone for good: removed, and off the map.
    g_map.removeThing(creature);
    // The poll runs what the removal posted. The position is cleared after onDisappear, so a
    // script handling that event can still read where the creature was.
    g_dispatcher.poll();
    EXPECT_TRUE(creature->isRemoved());
    EXPECT_FALSE(creature->getPosition().isDefined());
    EXPECT_THAT(events(), ElementsAre("onDisappear", "onPositionChange nil 99,99,7"));
}

TEST_F(Creatures, ATargetThatDisappearsIsCancelled)
{
    field();
    const auto player = goOnline(center);
    const auto target = being(3);
    g_map.addThing(target, center.offsetBy(1, 1, 0), -1);
    g_game.attack(target);
    // The recorded send reads as the creature's id, then the request's sequence number.
    EXPECT_THAT(sender->take(), ElementsAre("attack 3 1"));
    g_map.removeThing(target);
    // The target is given up when the posted disappearance runs, not in removeThing. The cancel is
    // a normal attack request with id 0 and takes the next number.
    g_dispatcher.poll();
    EXPECT_EQ(g_game.getAttackingCreature(), nullptr);
    EXPECT_THAT(sender->take(), ElementsAre("attack 0 2"));

    g_map.addThing(target, center.offsetBy(1, 1, 0), -1);
    g_game.follow(target);
    g_map.removeThing(target);
    g_dispatcher.poll();
    // Attack and follow count on one sequence: the two attack requests took 1 and 2, so the follow
    // has 3 and its cancel 4.
    EXPECT_THAT(sender->take(), ElementsAre("follow 3 3", "follow 0 4"));
}

// Hears what the world tells its session of creatures.
class RemovalListener final : public NoWorldSession
{
public:
    void onCreatureRemoved(const CreaturePtr& creature) override { removed.push_back(creature); }

    // In the order heard, with repeats kept, so a creature reported twice would show as two
    // entries.
    std::vector<CreaturePtr> removed;
};

TEST_F(Creatures, TheSessionHearsOfACreatureThatLeavesTheMapForGood)
{
    field();
    RemovalListener listener;
    // The world keeps the address of this local object, so the listener must stay alive until
    // another session is installed.
    WorldSession::install(&listener);
    const auto target = being(3);
    g_map.addThing(target, center.offsetBy(1, 1, 0), -1);

    // Taken off and put back within one frame: a teleport, no removal.
    g_map.removeThing(target);
    g_map.addThing(target, center.offsetBy(2, 1, 0), -1);
    g_dispatcher.poll();
    EXPECT_THAT(listener.removed, IsEmpty());

    // Off the map: heard once, when the frame's events run.
    g_map.removeThing(target);
    EXPECT_THAT(listener.removed, IsEmpty());
    g_dispatcher.poll();
    // A second poll shows that the removal is not reported again.
    g_dispatcher.poll();
    EXPECT_THAT(listener.removed, ElementsAre(target));
    // Puts the game's session back before the listener goes out of scope; a later removal would
    // otherwise call a destroyed object. The checks above are EXPECT and not ASSERT, so a failing
    // one still lets the test get here.
    WorldSession::install(&gameWorldSession());
}

TEST_F(Creatures, ShootingNeedsDistanceAndSight)
{
    field();
    g_map.addThing(Item::create(Wall), center.offsetBy(1, 0, 0), -1);
    const auto player = goOnline(center);
    const auto near = being(2);
    const auto behindWall = being(3);
    const auto offMap = being(4);
    g_map.addThing(near, center.offsetBy(0, 2, 0), -1);
    g_map.addThing(behindWall, center.offsetBy(2, 0, 0), -1);
    // The argument is the greatest distance, and 0 sets no limit. The creature stands two squares
    // south of the player, so 2 is enough and 1 is not. The other one is also two squares away,
    // with the wall between.
    EXPECT_TRUE(near->canShoot(0));
    EXPECT_TRUE(near->canShoot(2));
    EXPECT_FALSE(near->canShoot(1));
    EXPECT_FALSE(behindWall->canShoot(0));
    EXPECT_FALSE(offMap->canShoot(0)) << "no tile";
}

TEST_F(Creatures, ATransformingEffectLendsItsLookUntilDetached)
{
    const auto creature = being(1);
    g_attachedEffects.registerByThing(1, "shape", Statue, ThingCategoryCreature);
    const AttachedEffectPtr effect = g_attachedEffects.getById(1);
    effect->setTransform(true);
    effect->setDisableWalkAnimation(true);
    creature->setDirection(Zrc::East);
    // Attaching disables the walk animation and hands over the direction at once, but the look
    // changes with the next poll.
    creature->attachEffect(effect);
    EXPECT_TRUE(creature->isDisabledWalkAnimation());
    EXPECT_EQ(effect->getDirection(), Zrc::East);
    g_dispatcher.poll();
    EXPECT_EQ(creature->getOutfit().getType(), Statue);
    EXPECT_TRUE(creature->getOutfit().isTemp());
    // Detaching gives back the old look and the walk animation at once, with no poll needed.
    creature->detachEffect(effect);
    EXPECT_EQ(creature->getOutfit().getType(), Walker);
    EXPECT_FALSE(creature->isDisabledWalkAnimation());
    g_attachedEffects.clear();
}

TEST_F(Creatures, ScriptsSeeEachKindAsItsOwnClass)
{
    const std::pair<const char*, const char*> classes[] = {
        {"Player", "Creature"}, {"Npc", "Creature"}, {"Monster", "Creature"}, {"LocalPlayer", "Player"}};
    for (const auto& [name, base] : classes)
        EXPECT_EQ(eval<std::string>(std::string(name) + ".__baseName"), base) << name;

    // Handed over as a creature, the local player answers its own entries.
    const CreaturePtr player = being<LocalPlayer>(7);
    std::static_pointer_cast<LocalPlayer>(player)->setResourceBalance(0, 30);
    // Pushed through a pointer to the base class on purpose: the script object must get the class
    // of the object itself, or the entries of LocalPlayer could not be reached.
    luavalue_push(player);
    g_lua.setGlobal("c");
    EXPECT_EQ(eval<std::string>("c:getClassName()"), "LocalPlayer");
    EXPECT_EQ(eval<int>("c:getTotalMoney()"), 30);
    EXPECT_EQ(eval<std::string>("Monster.create():getClassName()"), "Creature") << "the inherited factory";

    run("c:setNameShader('glow')");
    EXPECT_EQ(eval<std::string>("c:getNameShader()"), "glow");
    EXPECT_EQ(eval<std::string>("Creature.create():getNameShader()"), "");
    // Called on nothing or on an object of another class, they warn and do
    // nothing, like every member.
    run("effect = Effect.create()");
    for (const char* call : {"Creature.getNameShader(nil)", "Creature.getNameShader(effect)",
                             "Creature.setNameShader(nil, 'glow') or ''", "Creature.setNameShader(effect, 'glow') or ''"}) {
        SCOPED_TRACE(call);
        // The log keeps growing over the four calls, so each one is measured against the count
        // just before it. The setters have no result, hence their "or ''", which gives eval a
        // string to take.
        const int before = log.count(Fw::LogWarning, "member function call skipped because the passed object is nil");
        EXPECT_EQ(eval<std::string>(call), "");
        EXPECT_EQ(log.count(Fw::LogWarning, "member function call skipped because the passed object is nil"),
                  before + 1);
    }

    // Paperdolls from scripts: the shared template, and addons as numbers.
    run("doll = g_paperdolls.register(3, 1) doll:setAddons(1)");
    EXPECT_TRUE(eval<bool>("g_paperdolls.getById(3) == doll"));
    // The type matters to scripts: in Lua the number 0 counts as true, so a result of hasAddon has
    // to be compared and not used as a condition by itself.
    EXPECT_EQ(eval<std::string>("type(doll:hasAddon(3))"), "number");
    EXPECT_EQ(eval<int>("doll:hasAddon(3)"), 0);
    EXPECT_EQ(eval<int>("doll:hasAddon(1)"), 1);
    run("g_paperdolls.clear()");
}

TEST_F(Creatures, ThePlayerIsPutOnTheCentreWhenTheMapMovesWithoutIt)
{
    field();
    const auto player = being<LocalPlayer>(7);
    g_game.setLocalPlayer(player);
    g_map.addThing(player, center, -1);
    record("p", player, "'onAppear', 'onDisappear'");

    // Off its tile but not taken off the map: it disappears and appears there.
    player->getTile()->removeThing(player);
    g_map.setCentralPosition(center.offsetBy(5, 0, 0));
    g_dispatcher.poll();
    EXPECT_EQ(player->getPosition(), center.offsetBy(5, 0, 0));
    EXPECT_THAT(events(), ElementsAre("onDisappear", "onAppear"));

    // Taken off the map: it only appears.
    g_map.addThing(player, player->getPosition(), -1);
    g_map.removeThing(player);
    g_dispatcher.poll();
    ASSERT_TRUE(player->isRemoved());
    // Drops what the move and the removal noted, so that the list below starts empty.
    events();
    g_map.setCentralPosition(center);
    g_dispatcher.poll();
    EXPECT_EQ(player->getPosition(), center);
    EXPECT_FALSE(player->isRemoved());
    EXPECT_THAT(events(), ElementsAre("onAppear"));
}

TEST_F(Creatures, ASpeechTextIsMadeOnFirstUse)
{
    const auto creature = being(1);
    EXPECT_EQ(creature->getText(), "");
    EXPECT_EQ(creature->getStaticText(), nullptr);
    // The first text creates the static text; until then the getter returns null and getText() an
    // empty string.
    creature->setText("hello", Color::red);
    ASSERT_TRUE(creature->getStaticText());
    EXPECT_EQ(creature->getText(), "hello");
    EXPECT_EQ(creature->getStaticText()->getColor(), Color::red);
    // Clearing keeps the object and resets it: the text is empty and the colour white again, so
    // the next speech does not inherit the red.
    creature->clearText();
    EXPECT_EQ(creature->getText(), "");
    EXPECT_EQ(creature->getStaticText()->getColor(), Color::white);
}

}

/*
 * Drives a player by direct calls and checks the script events it raises, the messages it sends
 * and the state it reports. Events gather in a list that events() hands over and empties, so a
 * bare call to it drops what the setup caused and the next check sees only what came later. Time
 * stands still until advance moves it, which lets the walking tests pin limits to the millisecond.
 * The auto-walk tests also replace the path search with one that queues its answer on the
 * dispatcher, so a requested path takes effect only at a later poll.
 */
#include "CreatureFixture.h"
#include "client/world/Container.h"
#include "support/DispatcherPump.h"

#include <gmock/gmock.h>

#include <functional>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class LocalPlayerTest : public CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        player = being<LocalPlayer>(7);
        record("p", player,
               "'onStatesChange', 'onSkillChange', 'onBaseSkillChange', 'onHealthChange', 'onFreeCapacityChange', "
               "'onTotalCapacityChange', 'onBaseCapacityChange', 'onExperienceChange', 'onLevelChange', "
               "'onManaChange', 'onManaShieldChange', 'onMagicLevelChange', 'onBaseMagicLevelChange', "
               "'onSoulChange', 'onStaminaChange', 'onOfflineTrainingChange', 'onRegenerationChange', "
               "'onPremiumChange', 'onSereneChange', 'onHarmonyChange', 'onVocationChange', 'onBlessingsChange', "
               "'onSpellsChange', 'onInventoryChange', 'onExperienceRateChange', 'onFlatDamageHealingChange', "
               "'onAttackInfoChange', 'onConvertedDamageChange', 'onPositionChange', 'onWalkFinish', "
               "'onCancelWalk', 'onAutoWalkFail'");
    }
    void TearDown() override
    {
        // The limit sits in the global game, not in the player, so a test that changes it would
        // otherwise pass its value on to the next one.
        g_game.setWalkMaxSteps(1);
        player = nullptr;
        CreatureFixture::TearDown();
    }

    LocalPlayerPtr player;
};

TEST_F(LocalPlayerTest, StatisticsRaiseTheirEventsOnChange)
{
    // Each event text gives the new values first and then, where the event carries them, the old
    // ones: skill 16 set to 80 and 5 reads "16 80 5 0 0". Blessings differ, with the old value
    // between the two arguments. All entries run on the same player, so what one sets is still
    // there for those after it. The experience of 5,000,000,000 does not fit in 32 bits.
    const std::pair<std::function<void(LocalPlayer&)>, const char*> setters[] = {
        {[](LocalPlayer& p) { p.setStates(33); }, "onStatesChange 33 0"},
        {[](LocalPlayer& p) { p.setSkill(16, 80, 5); }, "onSkillChange 16 80 5 0 0"},
        {[](LocalPlayer& p) { p.setBaseSkill(2, 70); }, "onBaseSkillChange 2 70 0"},
        {[](LocalPlayer& p) { p.setHealth(150, 200); }, "onHealthChange 150 200 0 0"},
        {[](LocalPlayer& p) { p.setFreeCapacity(40); }, "onFreeCapacityChange 40 0"},
        {[](LocalPlayer& p) { p.setTotalCapacity(400); }, "onTotalCapacityChange 400 0"},
        {[](LocalPlayer& p) { p.setBaseCapacity(300); }, "onBaseCapacityChange 300"},
        {[](LocalPlayer& p) { p.setExperience(5000000000); }, "onExperienceChange 5000000000 0"},
        {[](LocalPlayer& p) { p.setLevel(8, 50); }, "onLevelChange 8 50 0 0"},
        {[](LocalPlayer& p) { p.setMana(10, 20); }, "onManaChange 10 20 0 0"},
        {[](LocalPlayer& p) { p.setManaShield(1, 2); }, "onManaShieldChange 1 2 0 0"},
        {[](LocalPlayer& p) { p.setMagicLevel(3, 4); }, "onMagicLevelChange 3 4 0 0"},
        {[](LocalPlayer& p) { p.setBaseMagicLevel(2); }, "onBaseMagicLevelChange 2 0"},
        {[](LocalPlayer& p) { p.setSoul(100); }, "onSoulChange 100 0"},
        {[](LocalPlayer& p) { p.setStamina(2520); }, "onStaminaChange 2520 0"},
        {[](LocalPlayer& p) { p.setOfflineTrainingTime(60); }, "onOfflineTrainingChange 60 0"},
        {[](LocalPlayer& p) { p.setRegenerationTime(9); }, "onRegenerationChange 9 0"},
        {[](LocalPlayer& p) { p.setPremium(true); }, "onPremiumChange true"},
        {[](LocalPlayer& p) { p.setVocation(4); }, "onVocationChange 4 0"},
        {[](LocalPlayer& p) { p.setBlessings(3, 1); }, "onBlessingsChange 3 0 1"},
        {[](LocalPlayer& p) {
             p.setSpells({1, 2});
         },
         "onSpellsChange [1 2] []"},
        {[](LocalPlayer& p) { p.setExperienceRate(1, 150); }, "onExperienceRateChange 1 150"},
        {[](LocalPlayer& p) { p.setFlatDamageHealing(12); }, "onFlatDamageHealingChange 12"},
        {[](LocalPlayer& p) { p.setAttackInfo(30, 2); }, "onAttackInfoChange 30 2"},
        {[](LocalPlayer& p) { p.setConvertedDamage(0.5, 3); }, "onConvertedDamageChange 0.5 3"},
    };
    for (const auto& [set, event] : setters) {
        set(*player);
        set(*player);
        // The list is read after both calls, so a single entry proves that setting the same value
        // again raises nothing.
        EXPECT_THAT(events(), ElementsAre(event));
    }
    // Two raise on every call.
    player->setSerene(false);
    player->setHarmony(0);
    EXPECT_THAT(events(), ElementsAre("onSereneChange false false", "onHarmonyChange 0 0"));
    EXPECT_EQ(player->getVocation(), 4);
    // The qualified call runs the base class's setter even if the player overrides it. The 4 left
    // by the table must survive, which shows that the player's getter does not read the base's
    // value.
    player->Creature::setVocation(9);
    EXPECT_EQ(player->getVocation(), 4) << "the player's own data";
}

TEST_F(LocalPlayerTest, SkillsAndSlotsOutsideTheirTablesAreRefused)
{
    // The table in the test before accepts skill 16, so 17 is the first index past the end.
    player->setSkill(17, 1, 1);
    player->setBaseSkill(200, 1);
    EXPECT_EQ(log.count(Fw::LogError, "invalid skill"), 2);
    // Reading outside the table gives 0 instead of failing, so callers need no range check of
    // their own.
    EXPECT_EQ(player->getSkillLevel(17), 0);
    EXPECT_EQ(player->getSkillBaseLevel(200), 0);
    EXPECT_EQ(player->getSkillLevelPercent(17), 0);

    const ItemPtr sword = Item::create(Grass);
    player->setInventoryItem(16, sword);
    EXPECT_EQ(log.count(Fw::LogError, "invalid slot"), 1);
    EXPECT_EQ(player->getInventoryItem(16), nullptr);
    // This covers the refused skills as well as the refused slot: a refused write logs an error
    // but tells the scripts nothing.
    EXPECT_THAT(events(), IsEmpty());

    player->setInventoryItem(3, sword);
    // Putting the same item into its slot again is no change, so only the first call raises the
    // event. Its old item is nil because the slot was empty.
    player->setInventoryItem(3, sword);
    EXPECT_THAT(events(), ElementsAre("onInventoryChange 3 obj100 nil"));
    EXPECT_EQ(player->getInventoryItem(3), sword);
}

TEST_F(LocalPlayerTest, BalancesAndCountsOfCarriedItems)
{
    // This event is raised on the game and not on the player, so the recorder set up for the
    // player does not catch it. The handler appends to the same script list, and events() returns
    // its lines too.
    run("function g_game.onResourcesBalanceChange(value, old, type) "
        "events[#events + 1] = 'balance ' .. value .. ' ' .. old .. ' ' .. type end");
    player->setResourceBalance(1, 0);
    EXPECT_THAT(events(), IsEmpty()) << "a type never set reads 0";
    player->setResourceBalance(1, 5);
    EXPECT_THAT(events(), ElementsAre("balance 5 0 1"));
    EXPECT_EQ(player->getTotalMoney(), 5u);
    player->setResourceBalance(0, 7);
    // The total adds balance types 0 and 1: 7 + 5 = 12.
    EXPECT_EQ(player->getTotalMoney(), 12u);

    player->setLevel(8, 4500);
    EXPECT_EQ(player->getLevelPercent(), 4500);
    g_game.enableFeature(131);
    // The stored 4500 has not changed. The getter looks at the feature on each call and divides by
    // 100 when it is on, giving 45.
    EXPECT_EQ(player->getLevelPercent(), 45);
    g_game.disableFeature(131);

    const ItemPtr coins = Item::create(Grass);
    player->setInventoryItem(5, coins);
    const auto bag = std::make_shared<Container>(0, 20, "bag", Item::create(Stone), false, true, false, 3, 0);
    bag->onAddItems({Item::create(Grass), Item::create(Stone), Item::create(Grass)});
    g_game.setContainer(0, bag);
    // One in slot 5 and two in the open bag make 3; the Stone between them is not counted.
    EXPECT_EQ(player->getInventoryCount(Grass, 0), 3u);
    EXPECT_EQ(player->getInventoryCount(Grass, 1), 0u) << "another tier";
    EXPECT_EQ(player->getInventoryCount(0, 0), 0u);
    player->setInventoryItemCounts({{{Grass, 0}, 40}});
    // The server's count replaces the count of carried items and is not added to it, which would
    // give 43.
    EXPECT_EQ(player->getInventoryCount(Grass, 0), 40u) << "the server's count first";
    EXPECT_TRUE(player->hasEquippedItemId(Grass, 0));
    EXPECT_FALSE(player->hasEquippedItemId(Stone, 0)) << "only the slots";
    EXPECT_FALSE(player->hasEquippedItemId(0, 0));
    // Open containers are held by the game and outlive this player, so the bag must be taken out
    // again.
    g_game.setContainer(0, nullptr);
}

TEST_F(LocalPlayerTest, PreWalksAreConfirmedOrReplacedByTheServer)
{
    field();
    player->setSpeed(200);
    g_map.addThing(player, center, -1);
    events();
    // Each pre-walk starts from the last predicted square, so two steps east report x + 2 before
    // the server has answered, and each raises its position event at once.
    player->preWalk(Zrc::East);
    player->preWalk(Zrc::East);
    EXPECT_EQ(player->getPosition(), center.offsetBy(2, 0, 0));
    EXPECT_EQ(player->getPreWalkCount(), 2u);
    EXPECT_THAT(events(), ElementsAre("onPositionChange 101,100,7 100,100,7", "onPositionChange 102,100,7 101,100,7"));

    // The server's step onto the first predicted square confirms it.
    g_map.removeThing(player);
    // A server step reaches the player as a removal from the map followed by a new appearance.
    // This call goes between the two, so that the appearance counts as a step.
    player->allowAppearWalk();
    g_map.addThing(player, center.offsetBy(1, 0, 0), -1);
    EXPECT_EQ(player->getPreWalkCount(), 1u);
    EXPECT_FALSE(player->isServerWalking());
    EXPECT_THAT(events(), IsEmpty()) << "the pre-walk told the position already";

    // A step anywhere else drops the queue and is the server's own.
    g_map.removeThing(player);
    // The square still predicted is x + 2 on the same row, and the server chooses one a row
    // further south, so the prediction cannot be confirmed.
    player->allowAppearWalk();
    g_map.addThing(player, center.offsetBy(1, 1, 0), -1);
    EXPECT_FALSE(player->isPreWalking());
    EXPECT_TRUE(player->isServerWalking());
    EXPECT_EQ(player->getPosition(), center.offsetBy(1, 1, 0));
}

TEST_F(LocalPlayerTest, WalkingIsAllowedByLockQueueAndStepTime)
{
    field();
    player->setSpeed(500);
    g_map.addThing(player, center, -1);
    EXPECT_FALSE(player->canWalk()) << "a step's time from the last one";
    advance(300);
    EXPECT_TRUE(player->canWalk());

    player->lockWalk(1000);
    player->lockWalk(100);
    // At 500 ms the second lock would be over and the first would not, so this moment shows that a
    // shorter lock does not cut a longer one.
    advance(500);
    EXPECT_TRUE(player->isWalkLocked()) << "the longer lock holds";
    EXPECT_FALSE(player->canWalk());
    // Passing true skips the lock check only; the last check of this test shows that a dead player
    // is still refused.
    EXPECT_TRUE(player->canWalk(true));
    player->unlockWalk();
    EXPECT_FALSE(player->isWalkLocked());

    // Walk-max-steps 0: nothing beyond the step being confirmed.
    g_game.setWalkMaxSteps(0);
    player->preWalk(Zrc::North);
    // 300 ms lets the step time at speed 500 pass but stays below the 400 ms after which an
    // unconfirmed pre-walk is dropped, so the refusal comes from the queue and not from the step
    // time.
    advance(300);
    EXPECT_FALSE(player->canWalk());
    // Walk-max-steps 2: up to two queued, a third is one too many.
    g_game.setWalkMaxSteps(2);
    player->preWalk(Zrc::North);
    advance(300);
    EXPECT_TRUE(player->canWalk()) << "two queued";
    player->preWalk(Zrc::North);
    advance(300);
    EXPECT_FALSE(player->canWalk()) << "three queued";

    player->setHealthPercent(0);
    // Three steps are queued, so the limit is raised above that. With the lock skipped as well,
    // death is the only reason left to refuse.
    g_game.setWalkMaxSteps(5);
    EXPECT_FALSE(player->canWalk(true)) << "dead";
}

TEST_F(LocalPlayerTest, AnUnconfirmedPreWalkTimesOut)
{
    field();
    g_map.addThing(player, center, -1);
    // Step 300 ms, no ping yet: 400 ms.
    player->setSpeed(500);
    player->preWalk(Zrc::South);
    advance(399);
    EXPECT_TRUE(player->isPreWalking());
    advance(1);
    EXPECT_FALSE(player->isPreWalking());
    // Dropping the prediction puts the reported position back on the square where the map holds
    // the player.
    EXPECT_EQ(player->getPosition(), center);

    // Step 2,000 ms: at most 1,000 ms.
    player->setSpeed(75);
    player->preWalk(Zrc::South);
    // The cap ends the pre-walk halfway through its step, at 1,000 of 2,000 ms.
    advance(999);
    EXPECT_TRUE(player->isPreWalking());
    advance(1);
    EXPECT_FALSE(player->isPreWalking());
}

TEST_F(LocalPlayerTest, AnAbortedWalkStopsLocksAndTurns)
{
    field();
    player->setSpeed(200);
    g_map.addThing(player, center, -1);
    player->preWalk(Zrc::West);
    events();
    player->abortWalk(Zrc::North);
    EXPECT_FALSE(player->isWalking());
    EXPECT_FALSE(player->isPreWalking()) << "the timeout ran at once";
    EXPECT_TRUE(player->isWalkLocked());
    EXPECT_EQ(player->getDirection(), Zrc::North);
    // The finish comes before the cancel, and the fall back from the predicted square raises no
    // position event.
    EXPECT_THAT(events(), ElementsAre("onWalkFinish", "onCancelWalk 0"));

    // Death stops a pre-walk and locks walking.
    player->unlockWalk();
    // The lock left by the abort has just been removed; otherwise the last check would pass
    // without the death locking anything.
    player->preWalk(Zrc::West);
    player->setHealthPercent(0);
    player->setHealth(0, 100);
    EXPECT_FALSE(player->isWalking());
    EXPECT_TRUE(player->isWalkLocked());
}

TEST_F(LocalPlayerTest, SightReachesOneSquareShortOfTheAwareArea)
{
    g_map.addThing(player, center, -1);
    const AwareArea area = g_map.getAwareArea();
    // The limits come from the map, so the test holds for any size of area: with a left of 8, say,
    // 7 squares away is in sight and 8 is not.
    EXPECT_TRUE(player->hasSight(center.offsetBy(area.left - 1, -(area.top - 1), 0)));
    EXPECT_FALSE(player->hasSight(center.offsetBy(area.left, 0, 0)));
    EXPECT_FALSE(player->hasSight(center.offsetBy(0, 0, 1)));
}

// Auto-walk over a path search the test answers: each request is noted with
// the time it was made, and answered on the logic thread as the test says.
class AutoWalk : public LocalPlayerTest
{
protected:
    void SetUp() override
    {
        LocalPlayerTest::SetUp();
        field();
        g_game.setLocalPlayer(player);
        g_game.processGameStart();
        // Starting the game may send messages of its own; they are dropped so that each test sees
        // only what its walk sends.
        sender->take();
        player->setSpeed(200);
        g_map.addThing(player, center, -1);
        events();
        LocalPlayer::setPathSearch([this](const Position& start, const Position& destination,
                                          std::function<void(LocalPlayer::PathAnswer)> answer) {
            requests.push_back(now);
            // Status and steps are copied when the request is made. A test that changes them later
            // affects the next request, not an answer already queued.
            LocalPlayer::PathAnswer result{status, steps, start, destination};
            // The answer is queued and not called here, so autoWalk returns first and a test can
            // act between the request and its result.
            g_dispatcher.addEvent([answer, result] { answer(result); });
        });
    }
    void TearDown() override
    {
        // The installed search is static and captures this fixture, so it must be gone before the
        // fixture is destroyed.
        LocalPlayer::setPathSearch({});
        LocalPlayerTest::TearDown();
    }

    std::vector<int64_t> requestTimesSince(int64_t start) const
    {
        std::vector<int64_t> times;
        for (const int64_t at : requests)
            times.push_back(at - start);
        return times;
    }

    uint8_t status = 0;
    std::vector<Zrc::Direction> steps;
    std::vector<int64_t> requests;
};

TEST_F(AutoWalk, AFoundPathIsSentCutTo127Steps)
{
    // Standing on the destination counts as success: the call returns true but starts no walk and
    // asks for no path.
    EXPECT_TRUE(player->autoWalk(center));
    EXPECT_FALSE(player->isAutoWalking()) << "already there";
    EXPECT_TRUE(requests.empty());

    steps.assign(200, Zrc::South);
    EXPECT_TRUE(player->autoWalk(center.offsetBy(0, 2, 0)));
    EXPECT_TRUE(player->isAutoWalking());
    // The lock is set when the path is asked for, before any answer has come.
    EXPECT_TRUE(player->isWalkLocked());
    g_dispatcher.poll();
    EXPECT_THAT(sender->take(), ElementsAre("autowalk 127 22222222"));

    // A result for a destination given up is ignored.
    player->autoWalk(center.offsetBy(1, 1, 0));
    // The answer is already queued and still arrives at the poll, but no walk is sent for it.
    player->stopAutoWalk();
    g_dispatcher.poll();
    EXPECT_THAT(sender->take(), IsEmpty());

    // An empty path fails at once.
    steps.clear();
    player->autoWalk(center.offsetBy(2, 2, 0));
    g_dispatcher.poll();
    EXPECT_FALSE(player->isAutoWalking());
    EXPECT_THAT(events(), ElementsAre("onAutoWalkFail 0"));
}

TEST_F(AutoWalk, ArrivingAtTheEndOfACutPathAsksForTheRest)
{
    // 130 steps east: cut to 127, which end at x + 127.
    steps.assign(130, Zrc::East);
    const Position far = center.offsetBy(130, 0, 0);
    player->autoWalk(far);
    g_dispatcher.poll();
    ASSERT_EQ(requests.size(), 1u);
    // The call stands in for the 127 steps walked. The square is three short of the destination,
    // so the next search is asked for within the call, without a poll.
    player->onPositionChange(center.offsetBy(127, 0, 0), center);
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_TRUE(player->isAutoWalking());
    // The second answer is still queued here; reaching the destination ends the walk without
    // waiting for it.
    player->onPositionChange(far, center);
    EXPECT_FALSE(player->isAutoWalking()) << "arrived";
}

TEST_F(AutoWalk, ServerCancelsRetryFourTimesAndFailingSearchesSlowDown)
{
    steps.assign(3, Zrc::East);
    player->autoWalk(center.offsetBy(3, 0, 0));
    g_dispatcher.poll();
    sender->take();
    events();

    // Each cancel asks again 200 ms later, four times in a row.
    for (int cancel = 0; cancel < 4; ++cancel) {
        player->abortWalk(Zrc::North);
        EXPECT_THAT(sender->take(), ElementsAre("stop"));
        // The time runs the retry, the poll delivers its answer, and the take after it drops the
        // new walk message, so the next round finds only its own stop.
        advance(200);
        g_dispatcher.poll();
        sender->take();
    }
    // One request from the start and one for each of the four cancels. Scripts hear nothing of
    // these; only the fifth cancel gives up, turns the player and raises the event.
    EXPECT_EQ(requests.size(), 5u);
    EXPECT_THAT(events(), IsEmpty());
    player->abortWalk(Zrc::North);
    EXPECT_FALSE(player->isAutoWalking());
    EXPECT_EQ(player->getDirection(), Zrc::North);
    EXPECT_THAT(events(), ElementsAre("onCancelWalk 0"));

    // A server step resets the count; a failing search after a cancel is
    // asked again at 300, 400 and 500 ms, then fails.
    player->walk(center, center.offsetBy(1, 0, 0));
    player->stopWalking();
    player->autoWalk(center.offsetBy(3, 0, 0));
    g_dispatcher.poll();
    player->abortWalk(Zrc::North);
    events();
    // The first search has already been answered with a path, so only the searches after the
    // cancel fail.
    status = 4;
    const int64_t start = now;
    requests.clear();
    // The first retry is made at 200 and answered at 300. Waits of 300, 400 and 500 ms, each
    // counted from the answer before, put the others at 600, 1,100 and 1,700. The last answer
    // comes at 1,800, within the 2,000 ms run here.
    for (int i = 0; i < 20; ++i)
        advance(100);
    // Each answer comes at the poll after its request, 100 ms on here.
    EXPECT_EQ(requestTimesSince(start), (std::vector<int64_t>{200, 300 + 300, 700 + 400, 1200 + 500}));
    EXPECT_FALSE(player->isAutoWalking());
    EXPECT_THAT(events(), ElementsAre("onAutoWalkFail 4"));
}

TEST_F(AutoWalk, WithoutAnInstalledSearchTheMapSearchesOnAWorker)
{
    LocalPlayer::setPathSearch({});
    player->autoWalk(center.offsetBy(2, 0, 0));
    // The worker answers at an unknown moment, so the test polls until a message is sent or the
    // walk has ended. Watching for both keeps a failed search from using up the whole wait, and
    // the check below tells the two apart.
    EXPECT_TRUE(pollDispatcherUntil([&] { return !sender->take().empty() || !player->isAutoWalking(); }));
    EXPECT_TRUE(player->isAutoWalking());
}

}

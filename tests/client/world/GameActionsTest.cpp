/*
 * Checks when the player's walking, attacking and following requests reach the server, and with
 * which numbers. Each test calls g_game and compares two records: the messages noted by the
 * fixture's sender and the script events collected in Lua. Reading either record empties it, so
 * every check covers only what happened since the last one. The sequence number of attack and
 * follow runs on through a whole test, which makes the order of the calls part of what is
 * expected.
 */
#include "CreatureFixture.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class GameActions : public CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        field();
        player = goOnline(center);
        // Only the kind of event is noted for an attack, but a follow also names its target or
        // nil, so that a cancelled follow can be told from a new one.
        run("function g_game.onAutoWalk(player, path) events[#events + 1] = 'onAutoWalk ' .. #path end\n"
            "function g_game.onAttackingCreatureChange(new, old) events[#events + 1] = 'attacking' end\n"
            "function g_game.onFollowingCreatureChange(new, old) "
            "  events[#events + 1] = 'following ' .. (new and new:getId() or 'nil') end");
    }
    void TearDown() override
    {
        player = nullptr;
        CreatureFixture::TearDown();
    }

    static std::vector<Zrc::Direction> path(size_t steps) { return std::vector<Zrc::Direction>(steps, Zrc::East); }

    LocalPlayerPtr player;
};

TEST_F(GameActions, ActionsNeedAnOnlineLivingPlayerAndAConnectedSender)
{
    EXPECT_TRUE(g_game.isActionAllowed());
    sender->drop();
    EXPECT_FALSE(g_game.isActionAllowed());
    g_game.stop();
    g_game.sendTyping(true);
    g_game.autoWalk(path(3), center);
    EXPECT_THAT(sender->take(), IsEmpty());
    sender->connect();

    // Death blocks actions until the game has ended and started again; what the start itself sends
    // is then thrown away.
    g_game.processDeath(0, 0);
    EXPECT_FALSE(g_game.isActionAllowed());
    g_game.processGameEnd();
    g_game.processGameStart();
    sender->take();
    g_game.setLocalPlayer(nullptr);
    EXPECT_FALSE(g_game.isActionAllowed());
    g_game.setLocalPlayer(player);

    g_game.sendTyping(true);
    // The player's own sendTyping() reports the state stored in it, hence "typing 0" after
    // setTyping(false).
    player->setTyping(false);
    player->sendTyping();
    EXPECT_THAT(sender->take(), ElementsAre("typing 1", "typing 0"));
}

TEST_F(GameActions, AutoWalkSendsAtMost127Steps)
{
    // 127 steps is the longest path accepted. The sender notes the full count but only the first
    // eight directions, 1 being east.
    g_game.autoWalk(path(127), center);
    EXPECT_THAT(sender->take(), ElementsAre("autowalk 127 11111111"));
    EXPECT_THAT(events(), ElementsAre("onAutoWalk 127"));

    // Both paths are dropped, but only the one that is too long logs an error: the count of 1
    // shows that the empty one passes silently.
    g_game.autoWalk(path(128), center);
    g_game.autoWalk({}, center);
    EXPECT_THAT(sender->take(), IsEmpty());
    EXPECT_THAT(events(), IsEmpty());
    EXPECT_EQ(log.count(Fw::LogError, "Auto walk path too great"), 1);

    // While following, the follow is cancelled first.
    const auto friendly = being(3);
    g_map.addThing(friendly, center.offsetBy(2, 2, 0), -1);
    g_game.follow(friendly);
    sender->take();
    events();
    g_game.autoWalk(path(2), center);
    EXPECT_THAT(sender->take(), ElementsAre("follow 0 2", "autowalk 2 11"));
    EXPECT_THAT(events(), ElementsAre("following nil", "onAutoWalk 2"));
}

TEST_F(GameActions, TheFirstStepIsPreWalkedOnlyAheadOfAPendingOne)
{
    player->setSpeed(200);
    g_game.autoWalk(path(3), center);
    EXPECT_FALSE(player->isPreWalking()) << "no pre-walk pending";

    // A pre-walk whose step is over and not yet confirmed: the path's first
    // step is walked ahead of it.
    player->preWalk(Zrc::East);
    // Long enough for the step to finish at speed 200, while no answer from the server has
    // confirmed it. The player then stands one square east, and the next pre-walked step makes it
    // two.
    advance(760);
    ASSERT_FALSE(player->isWalking());
    ASSERT_TRUE(player->isPreWalking());
    g_game.autoWalk(path(3), player->getPosition());
    EXPECT_EQ(player->getPreWalkCount(), 2u);
    EXPECT_EQ(player->getPosition(), center.offsetBy(2, 0, 0));
    EXPECT_THAT(sender->take(), ElementsAre("autowalk 3 111", "autowalk 3 111"));
}

TEST_F(GameActions, AttackAndFollowShareOneSequence)
{
    const auto rat = being(3);
    const auto wolf = being(4);
    g_map.addThing(rat, center.offsetBy(1, 0, 0), -1);
    g_map.addThing(wolf, center.offsetBy(0, 1, 0), -1);

    g_game.attack(player);
    EXPECT_THAT(sender->take(), IsEmpty()) << "never oneself";
    g_game.attack(rat);
    g_game.attack(rat);
    EXPECT_THAT(sender->take(), ElementsAre("attack 3 1", "attack 0 2")) << "again: stop";
    EXPECT_THAT(events(), ElementsAre("attacking", "attacking"));

    g_game.cancelAttack();
    EXPECT_THAT(sender->take(), ElementsAre("attack 0 3"));
    EXPECT_THAT(events(), IsEmpty()) << "nothing changed";

    // Attacking and following exclude each other, so a switch sends the cancel first and each
    // message takes its own number: follow 4, cancel 5, attack 6.
    g_game.follow(wolf);
    g_game.attack(rat);
    EXPECT_THAT(sender->take(), ElementsAre("follow 4 4", "follow 0 5", "attack 3 6"));

    // Following the attacked creature ends the attack; stopping, the follow.
    g_game.follow(rat);
    g_game.stop();
    EXPECT_THAT(sender->take(), ElementsAre("attack 0 7", "follow 3 8", "follow 0 9", "stop"));

    // From 963 the sequence is the target's id, kept for nobody. The game
    // end let the player go.
    g_game.processGameEnd();
    g_game.setProtocolVersion(1000);
    g_game.setLocalPlayer(player);
    g_game.processGameStart();
    sender->take();
    g_game.attack(wolf);
    g_game.cancelAttack();
    // The cancel names no creature but repeats the id 4 of the wolf as its sequence, instead of
    // counting on.
    EXPECT_THAT(sender->take(), ElementsAre("attack 4 4", "attack 0 4"));
    g_game.processGameEnd();
    g_game.setProtocolVersion(0);
}

}

/*
 * Forwards the world code's requests to g_game, so that code can work against the WorldSession
 * interface alone. Walking, stopping, typing and the lookups go straight through with no state
 * kept here. Two notifications do more: a removed creature may end the current attack or follow,
 * and a balance change is raised as a game event.
 */
#include "client/game/GameWorldSession.h"

#include "client/game/Game.h"
#include "client/game/GameEvents.h"
#include "client/world/Creature.h"
#include "client/world/WorldSession.h"

namespace {

// The program's session as the world sees it: what things and creatures ask
// of g_game, and the removals g_game listens to.
class GameWorldSession final : public WorldSession
{
public:
    void autoWalk(const std::vector<Zrc::Direction>& directions, const Position& start) override
    {
        g_game.autoWalk(directions, start);
    }
    void stop() override { g_game.stop(); }
    void sendTyping(bool typing) override { g_game.sendTyping(typing); }
    uint8_t getWalkMaxSteps() const override { return g_game.getWalkMaxSteps(); }
    int64_t getPing() const override { return g_game.getPing(); }
    const LocalPlayerPtr& getLocalPlayer() const override { return g_game.getLocalPlayer(); }
    bool isTileThingLuaCallbackEnabled() const override { return g_game.isTileThingLuaCallbackEnabled(); }
    ContainerPtr getContainer(int id) const override { return g_game.getContainer(id); }
    const std::map<int, ContainerPtr>& getContainers() const override { return g_game.getContainers(); }

    void onCreatureRemoved(const CreaturePtr& creature) override
    {
        // The attack is tested first and the follow only when it does not match, so one removal
        // cancels at most one of the two.
        if (g_game.getAttackingCreature() == creature)
            g_game.cancelAttack();
        else if (g_game.getFollowingCreature() == creature)
            g_game.cancelFollow();
    }
    void onResourceBalanceChange(uint64_t value, uint64_t oldValue, uint8_t type) override
    {
        raiseGameEvent("onResourcesBalanceChange", value, oldValue, type);
    }
};

}

WorldSession& gameWorldSession()
{
    // Built on the first call and shared by every later one, so the returned reference stays good
    // until static destruction at exit.
    static GameWorldSession session;
    return session;
}

/*
 * Checks what the player's actions on things, containers and modes send to the server and tell the
 * scripts. Each test puts creatures and items around the player on a small field, calls g_game and
 * compares the sender's notes and the Lua events with exact lines. Both records empty when read,
 * so setup steps are followed by a read that throws their output away. Several messages depend on
 * the protocol version, which a test changes by ending the game and starting it again. The last
 * test turns the question round and expects silence from the same calls when the player can't act.
 */
#include "CreatureFixture.h"
#include "client/world/Container.h"

#include <gmock/gmock.h>

#include <functional>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

// The player online at the centre of a field, each script event of g_game
// noted as "<event> <arguments>".
class GameObjectActions : public CreatureFixture
{
protected:
    static constexpr uint16_t Bag = 104; // a container

    void describe(WorldTypes& world) override
    {
        CreatureFixture::describe(world);
        world.item(Bag, {{dat_code::Container}});
    }

    void SetUp() override
    {
        CreatureFixture::SetUp();
        field();
        player = goOnline(center);
        // One handler is installed under every listed name and writes its arguments as text: a
        // position as "x,y,z", an object as "obj" and its id, another table as "#" and its length.
        // The arguments are counted with select('#', ...) because a table's length is unreliable
        // with nil inside, and the change events do pass nil for "no creature".
        run("local function text(v)\n"
            "  if type(v) == 'table' and v.x then return v.x .. ',' .. v.y .. ',' .. v.z end\n"
            "  if type(v) == 'userdata' then return 'obj' .. v:getId() end\n"
            "  if type(v) == 'table' then return '#' .. #v end\n"
            "  return tostring(v)\n"
            "end\n"
            "for _, name in ipairs({'onWalk', 'onForceWalk', 'onUse', 'onUseWith', 'onAttackingCreatureChange',\n"
            "    'onFollowingCreatureChange', 'onCancelAttackAndFollow', 'onFightModeChange', 'onChaseModeChange',\n"
            "    'onSafeFightChange', 'onPVPModeChange'}) do\n"
            "  g_game[name] = function(...)\n"
            "    local parts = {name}\n"
            "    for i = 1, select('#', ...) do parts[#parts + 1] = text(select(i, ...)) end\n"
            "    events[#events + 1] = table.concat(parts, ' ')\n"
            "  end\n"
            "end");
    }
    void TearDown() override
    {
        player = nullptr;
        CreatureFixture::TearDown();
    }

    // Versions change only offline: the game ends, changes and starts again.
    void restartAt(uint16_t client, uint16_t protocol)
    {
        g_game.processGameEnd();
        g_game.setClientVersion(client);
        g_game.setProtocolVersion(protocol);
        g_game.enableFeature(32);
        // The end of the game let the player go, so it has to be handed back before the start.
        // Reading the sender last removes what the start sends.
        g_game.setLocalPlayer(player);
        g_game.processGameStart();
        sender->take();
    }

    // Registers the container directly with the game, as if the server had opened it, and sends no
    // request. An id counts as taken from then on.
    static ContainerPtr openContainer(uint8_t id)
    {
        auto container = std::make_shared<Container>(id, 8, "bag", Item::create(Rug), false, true, false, 0, 0);
        g_game.setContainer(id, container);
        return container;
    }

    LocalPlayerPtr player;
};

TEST_F(GameObjectActions, WalkingAndTurning)
{
    // An invalid direction is refused before anything is sent or told, and the caller learns it
    // from the result.
    EXPECT_FALSE(g_game.walk(Zrc::InvalidDirection));
    EXPECT_THAT(sender->take(), IsEmpty());
    EXPECT_THAT(events(), IsEmpty());

    // A normal walk raises both events, onWalk first, for a single message. The position stays as
    // it is.
    EXPECT_TRUE(g_game.walk(Zrc::North));
    EXPECT_THAT(sender->take(), ElementsAre("walk north"));
    EXPECT_THAT(events(), ElementsAre("onWalk 0", "onForceWalk 0"));
    EXPECT_EQ(player->getPosition(), center) << "walking sends only";

    // forceWalk() doesn't refuse the value as walk() does: the scripts hear of direction 9, but
    // there is no message for it.
    g_game.forceWalk(static_cast<Zrc::Direction>(9));
    EXPECT_THAT(sender->take(), IsEmpty());
    EXPECT_THAT(events(), ElementsAre("onForceWalk 9"));

    // The fifth direction is diagonal and yields no message; turning knows only the four straight
    // ones.
    for (const Zrc::Direction direction : {Zrc::North, Zrc::East, Zrc::South, Zrc::West, Zrc::NorthEast})
        g_game.turn(direction);
    EXPECT_THAT(sender->take(), ElementsAre("turn north", "turn east", "turn south", "turn west"));
}

TEST_F(GameObjectActions, ACreatureInTheBattleListIsLookedAtByIdFrom961)
{
    const auto rat = being(3);
    g_map.addThing(rat, center.offsetBy(1, 0, 0), -1);
    const ItemPtr sword = Item::create(Stone);
    g_map.addThing(sword, center.offsetBy(0, 1, 0), -1);
    // Each entry holds a version and the three lines expected from the three looks below. From 961
    // only the first changes: the creature must be looked at through the battle list to be named
    // by its id. The same rat looked at on the map, and an item even with the flag set, still go
    // by position.
    const std::vector<std::pair<uint16_t, std::vector<std::string>>> versions = {
        {960, {"look 101,100,7 99 1", "look 101,100,7 99 1", "look 100,101,7 101 1"}},
        {961, {"look creature 3", "look 101,100,7 99 1", "look 100,101,7 101 1"}},
    };
    for (const auto& [version, sent] : versions) {
        SCOPED_TRACE(version);
        restartAt(version, version);
        g_game.look(rat, true);
        g_game.look(rat, false);
        g_game.look(sword, true);
        EXPECT_EQ(sender->take(), sent);
    }
}

TEST_F(GameObjectActions, MovingAndUsing)
{
    const auto rat = being(3);
    g_map.addThing(rat, center.offsetBy(1, 0, 0), -1);
    const ItemPtr sword = Item::create(Stone);
    g_map.addThing(sword, center.offsetBy(0, 1, 0), -1);

    g_game.move(sword, sword->getPosition(), 3);
    EXPECT_THAT(sender->take(), IsEmpty()) << "onto its own square";
    // Counts of 0 and -5 are both raised to 1, since a move of nothing makes no sense to the
    // server. A positive count, as the 2 for the rat, is sent unchanged.
    g_game.move(sword, center, 0);
    g_game.move(sword, center, -5);
    g_game.move(rat, center, 2);
    // A count of 0 is not raised to 1 here but drops the request, which is why five calls leave
    // four messages. The target is the item's own position with z set to 254.
    g_game.moveToParentContainer(sword, 0);
    g_game.moveToParentContainer(sword, 2);
    EXPECT_THAT(sender->take(),
                ElementsAre("move 100,101,7 101 1 100,100,7 1", "move 100,101,7 101 1 100,100,7 1",
                            "move 101,100,7 99 1 100,100,7 2", "move 100,101,7 101 1 100,101,254 2"));

    g_game.rotate(sword);
    g_game.wrap(sword);
    g_game.use(sword);
    // The target decides the message: a creature is named by its id, here 3, and an item by its
    // position, id and place in the stack. The scripts get the same event for both.
    g_game.useWith(sword, rat);
    g_game.useWith(sword, sword);
    EXPECT_THAT(sender->take(), ElementsAre("rotate 100,101,7 101 1", "wrap 100,101,7 101 1",
                                            "use 100,101,7 101 1 0", "use on creature 100,101,7 101 1 3",
                                            "use with 100,101,7 101 1 100,101,7 101 1"));
    EXPECT_THAT(events(), ElementsAre("onUse 100,101,7 101 1 0", "onUseWith 100,101,7 101 obj3 1",
                                      "onUseWith 100,101,7 101 obj101 1"));

    // An item with no place on the map goes as the position (0xFFFF, 0, 0).
    g_game.use(Item::create(Stone));
    const auto carried = sender->take();
    ASSERT_EQ(carried.size(), 1u);
    EXPECT_THAT(carried[0], StartsWith("use 65535,0,0 101 "));

    // Only one message comes from the two calls: 999 is no known item id and is dropped.
    g_game.useInventoryItem(Stone);
    g_game.useInventoryItem(999);
    EXPECT_THAT(sender->take(), ElementsAre("use 65535,0,0 101 0 0"));
}

TEST_F(GameObjectActions, UsingACarriedItemByIdBelow780LooksItUp)
{
    const auto rat = being(3);
    g_map.addThing(rat, center.offsetBy(1, 0, 0), -1);
    const ItemPtr stone = Item::create(Stone);

    // Below 780 the item is searched for and its slot goes into the position: 65535,3,0 for the
    // stone in slot 3. Grass is not carried, so the slot part falls back to 0.
    restartAt(779, 779);
    g_game.processInventoryChange(3, stone);
    g_game.useInventoryItemWith(Stone, rat);
    g_game.useInventoryItemWith(Grass, rat);
    EXPECT_THAT(sender->take(),
                ElementsAre("use on creature 65535,3,0 101 0 3", "use on creature 65535,0,0 100 0 3"));
    // The inventory is filled again after the restart, so the stone is there to be found. The
    // message still says 65535,0,0, which shows that from 780 the slot is no longer looked up.
    restartAt(780, 780);
    g_game.processInventoryChange(3, stone);
    g_game.useInventoryItemWith(Stone, rat);
    EXPECT_THAT(sender->take(), ElementsAre("use on creature 65535,0,0 101 0 3"));
    EXPECT_EQ(g_game.findCarriedItem(Stone, -1), stone);
    EXPECT_EQ(g_game.findCarriedItem(Grass, -1), nullptr);
}

TEST_F(GameObjectActions, ContainersAreOpenedUnderTheNextFreeId)
{
    const ItemPtr bag = Item::create(Bag);
    g_map.addThing(bag, center.offsetBy(0, 1, 0), -1);
    const ContainerPtr first = openContainer(0);
    openContainer(1);

    // With ids 0 and 1 taken, the new container gets 2. Given a container to open it in, the bag
    // reuses that one's id, 0. Without an item there is nothing to open: the result is -1 and
    // nothing is sent.
    EXPECT_EQ(g_game.open(bag, nullptr), 2);
    EXPECT_EQ(g_game.open(bag, first), 0);
    EXPECT_EQ(g_game.open(nullptr, nullptr), -1);
    g_game.close(first);
    g_game.openParent(first);
    g_game.refreshContainer(first);
    EXPECT_THAT(sender->take(),
                ElementsAre("use 100,101,7 104 1 2", "use 100,101,7 104 1 0", "close 0", "parent 0", "refresh 0"));

    // Container ids are one byte: the last free one is named, and with every
    // one taken neither an open nor a use of a container is sent, since
    // either would name an open container.
    for (int id = 2; id <= 254; ++id)
        openContainer(static_cast<uint8_t>(id));
    g_game.use(bag);
    EXPECT_THAT(sender->take(), ElementsAre("use 100,101,7 104 1 255"));
    openContainer(255);
    EXPECT_EQ(g_game.open(bag, nullptr), -1);
    // Drops the event of the use that did go out, so that the check below concerns the refused one
    // alone.
    events();
    g_game.use(bag);
    EXPECT_THAT(sender->take(), IsEmpty());
    EXPECT_THAT(events(), IsEmpty()) << "no use is told";

    // A use that opens nothing (a door, food, a rune) needs no free id and
    // goes all the same.
    const ItemPtr door = Item::create(Rug);
    g_map.addThing(door, center.offsetBy(1, 0, 0), -1);
    // The message ends in 255 although that id is taken. This does no harm, as the item opens no
    // container and the id goes unused.
    g_game.use(door);
    EXPECT_THAT(sender->take(), ElementsAre("use 101,100,7 103 1 255"));
    EXPECT_THAT(events(), ElementsAre("onUse 101,100,7 103 1 0"));
}

TEST_F(GameObjectActions, ItemsAreFoundInContainersByAscendingId)
{
    // The container with the higher id is filled first, so finding a shows that the id decides and
    // not the order of filling. Id 2 is set to null between them: the search has to step over such
    // a gap.
    const ContainerPtr low = openContainer(1);
    const ContainerPtr high = openContainer(4);
    const ItemPtr a = Item::create(Stone);
    const ItemPtr b = Item::create(Stone);
    high->onAddItem(0, b);
    low->onAddItem(0, a);
    g_game.setContainer(2, nullptr);
    EXPECT_EQ(g_game.findItemInContainers(Stone, -1, 0), a);
    EXPECT_EQ(g_game.findItemInContainers(Stone, -1, 1), nullptr) << "the tier must match";
    EXPECT_EQ(g_game.findItemInContainers(Grass, -1, 0), nullptr);
    // Nothing was put in the inventory, so the search for a carried item goes on into the open
    // containers.
    EXPECT_EQ(g_game.findCarriedItem(Stone, -1), a);
}

TEST_F(GameObjectActions, ModesAreSentWholeOnlyWhenOneChanges)
{
    // Setting a mode to the value it has does nothing. The PVP mode is ignored as well while
    // feature 50 is off.
    g_game.setFightMode(g_game.getFightMode());
    g_game.setSafeFight(g_game.isSafeFight());
    g_game.setPVPMode(1);
    EXPECT_THAT(sender->take(), IsEmpty());
    EXPECT_THAT(events(), IsEmpty());

    // Each change sends all modes together in the order fight, chase, safe, so the lines differ
    // from one another in one value. With feature 50 on, the PVP mode follows as a fourth.
    g_game.setFightMode(1);
    g_game.setChaseMode(1);
    g_game.setSafeFight(false);
    g_game.enableFeature(50);
    g_game.setPVPMode(2);
    EXPECT_THAT(sender->take(), ElementsAre("modes 1 0 1", "modes 1 1 1", "modes 1 1 0", "modes 1 1 0 2"));
    EXPECT_THAT(events(), ElementsAre("onFightModeChange 1", "onChaseModeChange 1", "onSafeFightChange false",
                                      "onPVPModeChange 2"));
    // Features belong to the shared game object and would carry over into the next test.
    g_game.disableFeature(50);
}

TEST_F(GameObjectActions, CancellingBothSendsOneRequest)
{
    const auto rat = being(3);
    const auto wolf = being(4);
    g_map.addThing(rat, center.offsetBy(1, 0, 0), -1);
    g_map.addThing(wolf, center.offsetBy(0, 1, 0), -1);
    g_game.attack(rat);
    sender->take();
    events();
    // The follow is set as if the server had reported it. Calling follow() would first cancel the
    // attack, and the two could not be active together.
    g_game.processFollowingCreatureChange(wolf);
    events();

    g_game.cancelAttackAndFollow();
    EXPECT_THAT(sender->take(), ElementsAre("cancel"));
    // Each event gives the new creature and then the old: the follow ends first, then the attack,
    // and the common event comes last, when both are over.
    EXPECT_THAT(events(), ElementsAre("onFollowingCreatureChange nil obj4", "onAttackingCreatureChange nil obj3",
                                      "onCancelAttackAndFollow"));
    EXPECT_FALSE(g_game.isAttacking());
    EXPECT_FALSE(g_game.isFollowing());
}

// Every action of the player does nothing while offline, dead or with the
// connection gone.
TEST_F(GameObjectActions, EveryActionIsRefusedWithoutALivePlayerOnline)
{
    const auto rat = being(3);
    g_map.addThing(rat, center.offsetBy(1, 0, 0), -1);
    const ItemPtr stone = Item::create(Stone);
    g_map.addThing(stone, center.offsetBy(0, 1, 0), -1);
    const ContainerPtr bag = openContainer(0);
    // The calls that return a value check it themselves, so a refusal has to show in the result as
    // well as in the silence. Everything captured by reference lives until the end of the test.
    const std::vector<std::function<void()>> actions = {
        [] { EXPECT_FALSE(g_game.walk(Zrc::North)); },
        [] { g_game.forceWalk(Zrc::North); },
        [] { g_game.turn(Zrc::North); },
        [&] { g_game.autoWalk({Zrc::East}, center); },
        [] { g_game.stop(); },
        [&] { g_game.look(rat, true); },
        [&] { g_game.move(stone, center, 1); },
        [&] { g_game.rotate(stone); },
        [&] { g_game.wrap(stone); },
        [&] { g_game.use(stone); },
        [] { g_game.useInventoryItem(Stone); },
        [&] { g_game.useWith(stone, rat); },
        [&] { g_game.useInventoryItemWith(Stone, rat); },
        [&] { g_game.equipItem(stone); },
        [] { g_game.equipItemId(Stone, 1); },
        [] { g_game.mount(true); },
        [&] { EXPECT_EQ(g_game.open(stone, nullptr), -1); },
        [&] { g_game.close(bag); },
        [&] { g_game.attack(rat); },
        [&] { g_game.follow(rat); },
        [] { g_game.cancelAttackAndFollow(); },
        [] { g_game.setFightMode(3); },
        [] { g_game.talk("hi"); },
        [] { g_game.partyLeave(); },
        [] { g_game.removeVip(5); },
        [] { g_game.editVip(5, "x", 1, true, {}); },
        [] { g_game.sendGmTeleport({1, 1, 7}); },
    };
    const std::vector<std::pair<const char*, std::function<void()>>> states = {
        {"dead", [] { g_game.processDeath(0, 0); }},
        {"disconnected", [this] { sender->drop(); }},
        {"offline", [] { g_game.processGameEnd(); }},
    };
    for (const auto& [state, enter] : states) {
        SCOPED_TRACE(state);
        // Each state starts from a live player online.
        g_game.processGameEnd();
        // The state before may have dropped the connection, so it is restored before the game
        // starts.
        sender->connect();
        g_game.setLocalPlayer(player);
        g_game.processGameStart();
        // Gives removeVip() and editVip() an entry to work on. Without it they could stay silent
        // for want of one, and the test would prove nothing about the refusal.
        g_game.processAddVip(5, "Eve", 0, "", 0, false, {});
        ASSERT_TRUE(g_game.isActionAllowed());
        enter();
        ASSERT_FALSE(g_game.isActionAllowed());
        // Entering a state may itself send messages or raise events, and these must not be counted
        // against the actions.
        sender->take();
        events();
        for (const auto& action : actions)
            action();
        EXPECT_THAT(sender->take(), IsEmpty());
        EXPECT_THAT(events(), IsEmpty());
    }
}

}

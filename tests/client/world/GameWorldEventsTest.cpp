#include "CreatureFixture.h"

#include "client/world/Container.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// What the server tells the game about the player's own things: containers
// open under ids, the inventory, death and the pending game; and what the
// reset and the game end leave behind.
class GameWorldEvents : public CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        field();
        player = goOnline(center);
        // Every container event as "<container> <event> <arguments>": items
        // by type id, containers by name.
        run(R"(
            local function text(v)
                if type(v) == 'userdata' then return v.getName and v:getName() or tostring(v:getId()) end
                return tostring(v)
            end
            for _, name in ipairs({'onOpen', 'onClose', 'onAddItem', 'onUpdateItem', 'onRemoveItem'}) do
                Container[name] = function(self, ...)
                    local parts = {self:getName(), name}
                    for i = 1, select('#', ...) do parts[#parts + 1] = text(select(i, ...)) end
                    events[#events + 1] = table.concat(parts, ' ')
                end
            end
        )");
    }
    void TearDown() override
    {
        player = nullptr;
        CreatureFixture::TearDown();
    }

    static void open(uint8_t id, const std::string& name, std::vector<ItemPtr> items = {})
    {
        const auto size = static_cast<uint16_t>(items.size());
        g_game.processOpenContainer(id, Item::create(Stone), name, 8, false, items, true, false, size, 0);
    }

    LocalPlayerPtr player;
};

// A container opens under its id, replacing (and then closing) the one open
// there; item messages reach the container under the id, and none for an
// id with nothing open.
TEST_F(GameWorldEvents, ContainersOpenUnderTheirIds)
{
    open(2, "bag", {Item::create(Grass), Item::create(Stone)});
    EXPECT_THAT(events(), ElementsAre("bag onOpen nil"));
    const ContainerPtr bag = g_game.getContainer(2);
    ASSERT_TRUE(bag);
    EXPECT_EQ(bag->getItemsCount(), 2);
    EXPECT_EQ(bag->getItem(1)->getPosition(), Position(65535, 0x42, 1));

    open(2, "chest");
    EXPECT_THAT(events(), ElementsAre("chest onOpen bag", "bag onClose")) << "the new one opens first";
    EXPECT_TRUE(bag->isClosed());

    g_game.processContainerAddItem(2, Item::create(Grass), 0);
    g_game.processContainerUpdateItem(2, 0, Item::create(Stone));
    g_game.processContainerRemoveItem(2, 0, nullptr);
    EXPECT_THAT(events(), ElementsAre("chest onAddItem 0 100", "chest onUpdateItem 0 101 100",
                                      "chest onRemoveItem 0 101"));

    g_game.processContainerAddItem(5, Item::create(Grass), 0);
    g_game.processContainerUpdateItem(5, 0, Item::create(Grass));
    g_game.processContainerRemoveItem(5, 0, nullptr);
    g_game.processCloseContainer(5);
    EXPECT_THAT(events(), IsEmpty());
}

// Closing leaves the id's entry empty, which the next free id then reuses;
// a second close of the id does nothing.
TEST_F(GameWorldEvents, AClosedIdIsTheNextFree)
{
    EXPECT_EQ(g_game.getNextFreeContainerId(), 0);
    open(0, "bag");
    open(1, "box");
    open(2, "chest");
    EXPECT_EQ(g_game.getNextFreeContainerId(), 3);
    events();

    g_game.processCloseContainer(1);
    g_game.processCloseContainer(1);
    EXPECT_THAT(events(), ElementsAre("box onClose"));
    ASSERT_EQ(g_game.getContainers().count(1), 1u) << "the entry stays";
    EXPECT_FALSE(g_game.getContainers().at(1));
    EXPECT_EQ(g_game.getNextFreeContainerId(), 1);
}

// An inventory item lies at the slot's position, in the player's slot.
TEST_F(GameWorldEvents, InventoryItemsGoToTheLocalPlayer)
{
    record("player", player, "'onInventoryChange'");
    const ItemPtr helmet = Item::create(Stone);
    g_game.processInventoryChange(1, helmet);
    EXPECT_EQ(helmet->getPosition(), Position(65535, 1, 0));
    EXPECT_EQ(player->getInventoryItem(1), helmet);
    g_game.processInventoryChange(1, nullptr);
    EXPECT_FALSE(player->getInventoryItem(1));
    EXPECT_THAT(events(), ElementsAre("onInventoryChange 1 obj101 nil", "onInventoryChange 1 nil obj101"));

    g_game.setLocalPlayer(nullptr);
    g_game.processInventoryChange(1, helmet);
    EXPECT_EQ(player->getInventoryItem(1), nullptr) << "no player, no change";
}

// The pending flag is on from the pending game until a task posted by the
// enter-game message runs, so it is still on while the game starts; the
// task clears the flag of the player it was posted for.
TEST_F(GameWorldEvents, ThePendingFlagOutlivesTheEnterGameMessage)
{
    g_game.processPendingGame();
    EXPECT_TRUE(player->isPending());
    g_game.processEnterGame();
    EXPECT_TRUE(player->isPending());
    const auto next = being<LocalPlayer>(8);
    g_game.setLocalPlayer(next);
    next->setPending(true);
    advance(0);
    EXPECT_FALSE(player->isPending());
    EXPECT_TRUE(next->isPending());
}

// Death ends the local player's walk at once.
TEST_F(GameWorldEvents, DeathEndsTheWalk)
{
    player->setSpeed(200);
    player->preWalk(Zrc::East);
    ASSERT_TRUE(player->isWalking());
    g_game.processDeath(0, 10);
    EXPECT_TRUE(g_game.isDead());
    EXPECT_FALSE(player->isWalking());
}

// The reset closes every open container in id order and forgets them,
// drops the player and the targets, and puts the aware area back; the
// game end also takes the creatures off the map.
TEST_F(GameWorldEvents, TheResetAndTheGameEndClearTheWorld)
{
    open(3, "chest");
    open(0, "bag");
    open(1, "box");
    g_game.processCloseContainer(1);
    events();
    const auto rat = being(3);
    g_map.addThing(rat, center.offsetBy(1, 0, 0), -1);
    g_game.processAttackingCreatureChange(rat);
    g_map.setAwareArea({3, 3, 4, 4});

    g_game.processGameEnd();
    EXPECT_THAT(events(), ElementsAre("bag onClose", "chest onClose"));
    EXPECT_TRUE(g_game.getContainers().empty());
    EXPECT_FALSE(g_game.getLocalPlayer());
    EXPECT_FALSE(g_game.getAttackingCreature());
    const Size viewport = g_gameConfig.getMapViewport();
    EXPECT_EQ(g_map.getAwareArea().left, viewport.width());
    EXPECT_EQ(g_map.getAwareArea().bottom, viewport.height() + 1);
    EXPECT_FALSE(g_map.getCreatureById(3));
    EXPECT_FALSE(g_map.getCreatureById(7));
}

}

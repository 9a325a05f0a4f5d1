/*
 * Checks how a container keeps its page of items, its total size and its script events in step
 * when items are added, removed, updated and searched for. Each test calls open() first, which
 * builds a container of numbered items and hooks Lua handlers to it. The test then calls the
 * container directly and compares the tooltips left on the page with the lines the handlers wrote.
 * Reading those lines through events() also empties the list, so each check sees what happened
 * since the last read. The order of lines is part of what is tested.
 */
#include "WorldFixture.h"

#include "client/game/Client.h"
#include "client/world/Container.h"
#include "client/world/Item.h"
#include "framework/lua/LuaInterface.h"
#include "framework/lua/LuaValueCasts.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

constexpr uint16_t Apple = 100;
constexpr uint16_t Vial = 101;

// A container under the script global "c" whose events append a line each
// to the global list "events".
class ContainerTest : public WorldFixture
{
protected:
    void describe(WorldTypes& world) override { world.item(Apple).item(Vial, {{dat_code::FluidContainer}}); }
    void SetUp() override
    {
        WorldFixture::SetUp();
        g_lua.init();
        g_client.registerLuaFunctions();
    }
    void TearDown() override
    {
        // Drops the fixture's reference while the Lua state the container was pushed into still
        // exists; the rest is taken down in the reverse order of SetUp.
        container.reset();
        g_lua.terminate();
        WorldFixture::TearDown();
    }

    // The container gets id 7 and items named i0, i1 and so on. With pages on, firstIndex is the
    // slot of the page's first item: 16 with capacity 8 covers slots 16 to 23. The size is the
    // total over all pages, so it may exceed the items given.
    void open(uint8_t capacity, bool pages, uint16_t size, uint16_t firstIndex, int items)
    {
        container =
            std::make_shared<Container>(7, capacity, "bag", Item::create(Apple), false, true, pages, size, firstIndex);
        std::vector<ItemPtr> list;
        for (int i = 0; i < items; ++i)
            list.push_back(named(i));
        // Filled before the handlers exist, so the initial items leave no lines in the list.
        container->onAddItems(list);
        luavalue_push(container);
        g_lua.setGlobal("c");
        run(R"(
            events = {}
            local function name(item) return item and item:getTooltip() or 'nil' end
            function c.onSizeChange(self, size) table.insert(events, 'size ' .. size) end
            function c.onAddItem(self, slot, item) table.insert(events, 'add ' .. slot .. ' ' .. name(item)) end
            function c.onRemoveItem(self, slot, item) table.insert(events, 'remove ' .. slot .. ' ' .. name(item)) end
            function c.onUpdateItem(self, slot, item, old) table.insert(events, 'update ' .. slot .. ' ' .. name(item) .. ' ' .. name(old)) end
            function c.onOpen(self, previous) table.insert(events, 'open ' .. tostring(previous and previous:getId())) end
            function c.onClose(self) table.insert(events, 'close') end
        )");
    }

    static ItemPtr named(int n)
    {
        ItemPtr item = Item::create(Apple);
        item->setTooltip("i" + std::to_string(n));
        return item;
    }

    static void run(const std::string& code)
    {
        g_lua.loadBuffer(code, "=test");
        g_lua.protectedCall(0, 0);
    }

    // Joins the list in Lua, clears it and splits the text again at each bar, so a line must not
    // contain one itself.
    static std::vector<std::string> events()
    {
        g_lua.loadBuffer("return table.concat(events, '|')", "=events");
        g_lua.protectedCall(0, 1);
        const std::string joined = g_lua.popString();
        run("events = {}");
        std::vector<std::string> lines;
        size_t start = 0;
        // An empty list joins to an empty string and has to give no lines at all, not one empty
        // line. For the last line, find returns npos and substr stops at the end of the text.
        while (!joined.empty() && start <= joined.size()) {
            const size_t end = joined.find('|', start);
            lines.push_back(joined.substr(start, end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return lines;
    }

    std::vector<std::string> tooltips() const
    {
        std::vector<std::string> names;
        for (const ItemPtr& item : container->getItems())
            names.push_back(item->getTooltip());
        return names;
    }

    // Null until open() is called, and tooltips() reads through it unchecked.
    std::shared_ptr<Container> container;
};

TEST_F(ContainerTest, AnAddShiftsTheItemsBehindIt)
{
    open(20, false, 3, 0, 3);
    // A copy of the deque, so before[1] is still i1 after the add has moved it from slot 1 to 2.
    const std::deque<ItemPtr> before = container->getItems();
    container->onAddItem(1, named(9));
    EXPECT_THAT(tooltips(), ElementsAre("i0", "i9", "i1", "i2"));
    EXPECT_EQ(container->getSize(), 4);
    EXPECT_THAT(events(), ElementsAre("size 4", "add 1 i9"));
    EXPECT_EQ(before[1]->getStackPos(), 2);
    EXPECT_EQ(before[2]->getStackPos(), 3);
    // The second coordinate is 0x40 plus the container's id 7, the third is the slot.
    EXPECT_EQ(container->getSlotPosition(3), Position(65535, 0x47, 3));
}

TEST_F(ContainerTest, AFullPageHandsItsLastItemOn)
{
    open(8, true, 30, 16, 8);
    container->onAddItem(18, named(9));
    EXPECT_THAT(tooltips(), ElementsAre("i0", "i1", "i9", "i2", "i3", "i4", "i5", "i6"));
    EXPECT_EQ(container->getSize(), 31);
    // Slot 18 is place 2 on a page starting at 16. i7 is pushed off first and reported as a
    // removal with size 29; then the add brings the total to 30 + 1 = 31.
    EXPECT_THAT(events(), ElementsAre("size 29", "remove 7 i7", "size 31", "add 2 i9"));
}

TEST_F(ContainerTest, SlotsOffThePageOnlyChangeTheSize)
{
    open(8, true, 30, 16, 8);
    container->onAddItem(40, named(9));
    EXPECT_EQ(container->getSize(), 31);
    // Slots 40 and 30 both lie past 23, the page's last slot, so no item moves and a null
    // replacement is enough.
    container->onRemoveItem(30, nullptr);
    EXPECT_EQ(container->getSize(), 30);
    EXPECT_EQ(container->getItemsCount(), 8);
    EXPECT_THAT(events(), ElementsAre("size 31", "size 30"));
}

TEST_F(ContainerTest, ARemovalWithTheNextPagesItemKeepsThePageFull)
{
    open(8, true, 30, 16, 8);
    container->onRemoveItem(17, named(8));
    EXPECT_THAT(tooltips(), ElementsAre("i0", "i2", "i3", "i4", "i5", "i6", "i7", "i8"));
    EXPECT_EQ(container->getSize(), 29);
    // The replacement is added at the end, place 7, before i1 leaves place 1. The size therefore
    // goes up to 31 and then down to 29, one less than at the start.
    EXPECT_THAT(events(), ElementsAre("size 31", "add 7 i8", "size 29", "remove 1 i1"));
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(container->getItem(slot)->getStackPos(), slot);
}

TEST_F(ContainerTest, UnknownSlotsAreRefusedOrAppended)
{
    open(20, false, 2, 0, 2);
    container->onRemoveItem(5, nullptr);
    container->onUpdateItem(-1, named(9));
    EXPECT_EQ(log.count(Fw::LogError, "slot not found"), 2);
    EXPECT_TRUE(events().empty());

    container->onUpdateItem(1, named(9));
    EXPECT_THAT(events(), ElementsAre("update 1 i9 i1"));
    EXPECT_EQ(container->getItem(1)->getStackPos(), 1);

    // An add past the items held, or before the page, goes at the end.
    container->onAddItem(7, named(5));
    container->onAddItem(-3, named(6));
    EXPECT_THAT(tooltips(), ElementsAre("i0", "i9", "i5", "i6"));
    EXPECT_EQ(container->getSize(), 4);
    EXPECT_THAT(events(), ElementsAre("size 3", "add 2 i5", "size 4", "add 3 i6"));
    EXPECT_EQ(container->getItem(-1), nullptr);
    EXPECT_EQ(container->getItem(4), nullptr);
}

TEST_F(ContainerTest, ItemsAreFoundByIdTierAndSubType)
{
    open(20, false, 0, 0, 0);
    ItemPtr plain = Item::create(Apple);
    ItemPtr upgraded = Item::create(Apple);
    upgraded->setTier(1);
    ItemPtr water = Item::create(Vial);
    water->setCount(1);
    ItemPtr blood = Item::create(Vial);
    blood->setCount(2);
    // The upgraded apple comes first, so finding the plain one at tier 0 proves that the tier is
    // compared. A sub type of -1 matches whatever the item has.
    container->onAddItems({upgraded, plain, water, blood});
    EXPECT_EQ(container->findItemById(Apple, -1, 0), plain);
    EXPECT_EQ(container->findItemById(Apple, -1, 1), upgraded);
    EXPECT_EQ(container->findItemById(Apple, -1, 2), nullptr);
    EXPECT_EQ(container->findItemById(Vial, 2, 0), blood);
    EXPECT_EQ(container->findItemById(Vial, 3, 0), nullptr);
    // A plain item's sub type is 1 before client 863.
    EXPECT_EQ(container->findItemById(Apple, 1, 0), plain);
}

TEST_F(ContainerTest, OpeningAndClosingRaiseTheirEvents)
{
    open(20, false, 0, 0, 0);
    const auto previous = std::make_shared<Container>(7, 5, "old", nullptr, false, true, false, 0, 0);
    container->onOpen(previous);
    container->onOpen(nullptr);
    container->onClose();
    EXPECT_TRUE(container->isClosed());
    EXPECT_THAT(events(), ElementsAre("open 7", "open nil", "close"));
}

}

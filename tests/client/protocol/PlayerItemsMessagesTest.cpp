/*
 * Feeds container, equipment, inventory, NPC trade and player trade messages from the server-side
 * writers to the client, then checks the state they leave and the events they raise. Each test
 * activates a Profile with use() first, because it decides which fields are on the wire.
 * Containers are looked up through g_game, equipment and totals through player, and trades are
 * compared as recorded lines. State carries over between the messages of a test, so the order of
 * the reads matters. Handlers written in the tests add to a Lua list that events() returns and
 * empties.
 */
#include "RecordedProtocolFixture.h"

#include "client/assets/ThingTypeManager.h"
#include "client/world/Container.h"
#include "support/PlayerItemsWire.h"

using namespace worldwire;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Containers, equipment, the inventory's totals and both trades, read from
// the server's writers. A trade-close message after the one under test shows
// that it was read to its last byte.
class PlayerItemsMessages : public RecordedProtocol
{
protected:
    static constexpr uint8_t CapitalizedNames = 22;

    PlayerItemsMessages() : RecordedProtocol(closeTrade(), "onCloseTrade()") {}

    void SetUp() override
    {
        RecordedProtocol::SetUp();
        loadUpgradeClassification();
        // Objects appear in event lines through this function: id 102 with a count of 12 becomes
        // Item102x12. A plain item in a player trade shows as Item101x0.
        recorder->describeObjects("function(o) return 'Item' .. o:getId() .. 'x' .. o:getCountOrSubType() end");
    }

    // Gives the item ids in slot order, narrowed to the type of the ItemTable constants they are
    // compared with.
    static std::vector<uint16_t> ids(const ContainerPtr& container)
    {
        std::vector<uint16_t> out;
        for (const ItemPtr& item : container->getItems())
            out.push_back(static_cast<uint16_t>(item->getId()));
        return out;
    }
};

TEST_F(PlayerItemsMessages, AnOpenedContainerTakesTheFieldsOfItsVersion)
{
    // The defaults are what the client must report when the version does not send a field.
    struct Case
    {
        std::string name;
        Profile gates;
        ServerContainer sent;
        bool unlocked = true;
        bool hasPages = false;
        int size = 0;
        int firstIndex = 0;
    };
    // The lock, page, size and index fields all differ from the defaults in Case, so a field
    // missed or wrongly read shows up. At 860 the bag is sent as locked with 30 items, yet must
    // end up unlocked, without pages and with size 0.
    const ServerContainer bag{.id = 3,
                              .name = "bag",
                              .capacity = 8,
                              .hasParent = true,
                              .items = {{.id = ItemTable::Plain}, {.id = ItemTable::Stackable, .count = 5}},
                              .unlocked = false,
                              .hasPages = true,
                              .size = 30,
                              .firstIndex = 10,
                              .filters = {{1, "weapons"}, {2, "tools"}}};
    // The filters have no expectation of their own. They have to be read past, or the trailing
    // message would not be reached.
    const std::vector<Case> cases = {
        {"860 has no pages", profile(860), bag},
        {"pages", profile(1100, {40}), bag, false, true, 30, 10},
        {"pages and filters", profile(1100, {40, 113}), bag, false, true, 30, 10},
        {"a byte after the parent flag at 1281", profile(1281, {40}), bag, false, true, 30, 10},
        {"two more bytes at 1340", profile(1340, {40, 113}), bag, false, true, 30, 10},
        {"filters without pages", profile(1340, {113}), bag},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.gates);
        read(openContainer(writer, c.sent));
        const ContainerPtr container = g_game.getContainer(3);
        ASSERT_TRUE(container);
        EXPECT_EQ(container->getName(), "bag");
        EXPECT_EQ(container->getCapacity(), 8);
        EXPECT_TRUE(container->hasParent());
        EXPECT_EQ(container->getContainerItem()->getId(), ItemTable::Container);
        EXPECT_THAT(ids(container), ElementsAre(ItemTable::Plain, ItemTable::Stackable));
        EXPECT_EQ(container->getItem(1)->getCount(), 5);
        EXPECT_EQ(container->isUnlocked(), c.unlocked);
        EXPECT_EQ(container->hasPages(), c.hasPages);
        EXPECT_EQ(container->getSize(), c.size);
        EXPECT_EQ(container->getFirstIndex(), c.firstIndex);
        // Frees id 3, so the next case cannot pass on the container this one left open.
        g_game.processCloseContainer(3);
    }
}

TEST_F(PlayerItemsMessages, ContainerItemsComeAndGoByTheirSlots)
{
    const ServerItem plain{.id = ItemTable::Plain};
    const ServerItem fluid{.id = ItemTable::Fluid, .count = 2};
    const ServerItem splash{.id = ItemTable::Splash, .count = 1};
    const ServerItem coins{.id = ItemTable::Stackable, .count = 7};

    // Without pages no slot is sent: an added item goes first, and a removed
    // one leaves no successor.
    use(profile(860));
    read(openContainer(writer, {.id = 1, .capacity = 4, .items = {plain, coins}}));
    // The slot 2 given to the writer is not sent at 860. The fluid takes slot 0 and moves plain
    // and coins to 1 and 2.
    read(containerAddItem(writer, 1, 2, fluid));
    const ContainerPtr small = g_game.getContainer(1);
    EXPECT_THAT(ids(small), ElementsAre(ItemTable::Fluid, ItemTable::Plain, ItemTable::Stackable));
    // Slot 1 holds the plain item after the addition; the splash replaces it and the neighbours
    // stay.
    read(containerUpdateItem(writer, 1, 1, splash));
    EXPECT_THAT(ids(small), ElementsAre(ItemTable::Fluid, ItemTable::Splash, ItemTable::Stackable));
    read(containerRemoveItem(writer, 1, 0));
    EXPECT_THAT(ids(small), ElementsAre(ItemTable::Splash, ItemTable::Stackable));
    // The splash moved from slot 1 to 0 and its position has to follow: y is 0x40 plus the
    // container id 1, and z is the slot.
    EXPECT_EQ(small->getItem(0)->getPosition(), Position(65535, 0x41, 0));

    // With pages: u16 slots from the first index, and the item that moves up
    // into the page after a removal.
    use(profile(1100, {40}));
    // The page starts at 3, so the wire slots 3, 4 and 5 are the indexes 0, 1 and 2 in getItems().
    read(openContainer(writer, {.id = 2, .capacity = 3, .items = {plain, coins, fluid}, .hasPages = true,
                                .size = 5, .firstIndex = 3}));
    const ContainerPtr paged = g_game.getContainer(2);
    // Slot 5 less the first index 3 is index 2, where the fluid is.
    read(containerUpdateItem(writer, 2, 5, splash));
    EXPECT_THAT(ids(paged), ElementsAre(ItemTable::Plain, ItemTable::Stackable, ItemTable::Splash));
    // Slot 3 is index 0. It goes, the other two move down, and the chargeable item fills the place
    // freed at the end.
    read(containerRemoveItem(writer, 2, 3, ServerItem{.id = ItemTable::Chargeable, .count = 4}));
    EXPECT_THAT(ids(paged), ElementsAre(ItemTable::Stackable, ItemTable::Splash, ItemTable::Chargeable));
    EXPECT_EQ(paged->getItem(2)->getCountOrSubType(), 4);
    // No successor: the id 0 ends the message five bytes after the opcode.
    const std::string lastOnPage = containerRemoveItem(writer, 2, 5);
    // One byte of opcode, one of container id, two of slot and two of the item id 0.
    EXPECT_EQ(lastOnPage.size(), 6u);
    read(lastOnPage);
    EXPECT_THAT(ids(paged), ElementsAre(ItemTable::Stackable, ItemTable::Splash));
    // Slot 4 is index 1, so the item goes between the two others and not to the front as it does
    // without pages.
    read(containerAddItem(writer, 2, 4, plain));
    EXPECT_THAT(ids(paged), ElementsAre(ItemTable::Stackable, ItemTable::Plain, ItemTable::Splash));

    // Messages for an id with nothing open are read and change nothing.
    read(containerAddItem(writer, 9, 0, plain) + containerRemoveItem(writer, 9, 0) + closeContainer(9));
    read(closeContainer(2));
    // The pointer paged keeps the object alive, so its closed state can be read although g_game no
    // longer finds it. Container 1, opened under the earlier profile, is not affected.
    EXPECT_TRUE(paged->isClosed());
    EXPECT_FALSE(g_game.getContainer(2));
    EXPECT_TRUE(g_game.getContainer(1));
}

TEST_F(PlayerItemsMessages, EquipmentSlotsHoldTheirItemUntilCleared)
{
    use(profile(1100));
    // Slot 15 is the last one accepted, as 16 is refused below. An equipped item is positioned at
    // x 65535 with its slot as y.
    for (const uint8_t slot : {uint8_t{1}, uint8_t{15}}) {
        read(setInventorySlot(writer, slot, {.id = ItemTable::Stackable, .count = 9}));
        const ItemPtr item = player->getInventoryItem(slot);
        ASSERT_TRUE(item) << int(slot);
        EXPECT_EQ(item->getCount(), 9);
        EXPECT_EQ(item->getPosition(), Position(65535, slot, 0));
        read(clearInventorySlot(slot));
        EXPECT_FALSE(player->getInventoryItem(slot));
    }
    // Slot 16 is no slot: its message is read whole and changes nothing.
    EXPECT_EQ(feed(setInventorySlot(writer, 16, {.id = ItemTable::Plain}) + closeTrade()), 0);
    // The refusal logs an error but does not drop the rest of the input: the trade close behind it
    // is still handled.
    EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("invalid slot")));
    EXPECT_THAT(recorder->takeLines(), ElementsAre("onCloseTrade()"));
}

TEST_F(PlayerItemsMessages, InventoryTotalsAreSummedByItemAndTier)
{
    // The handler notes that the totals were announced; the amounts themselves are read from
    // player.
    run("g_game.updateInventoryItems = function() events[#events + 1] = 'totals' end");
    const uint16_t plain = ItemTable::Plain;
    const uint16_t classified = ItemTable::Classified;
    struct Case
    {
        std::string name;
        std::vector<InventoryEntry> entries;
        // (item id, tier, expected count)
        std::vector<std::tuple<uint16_t, uint8_t, uint32_t>> counts;
    };
    // 256 times 16777215 is 4294967040, just under 4294967295. One more entry would make
    // 4311744255, which must stay at the maximum and not wrap round to a small number. In the last
    // case 63 and 16383 add up to 16446.
    const std::vector<Case> cases = {
        {"same id and tier summed", {{classified, 2, 10}, {classified, 2, 5}}, {{classified, 2, 15}}},
        {"tiers apart", {{classified, 1, 10}, {classified, 2, 5}}, {{classified, 1, 10}, {classified, 2, 5}}},
        {"no tier without a classification", {{plain, 3, 4}, {plain, 0, 1}}, {{plain, 0, 5}, {plain, 3, 0}}},
        // The widest amount is three bytes: 256 of them fit in 32 bits, 257 do not.
        {"just below the limit", std::vector<InventoryEntry>(256, {plain, 0, 0xFFFFFF}), {{plain, 0, 4294967040}}},
        {"saturated", std::vector<InventoryEntry>(257, {plain, 0, 0xFFFFFF}), {{plain, 0, 0xFFFFFFFF}}},
        {"wide amounts", {{plain, 0, 63}, {plain, 0, 16383}, {classified, 1, 66051}},
         {{plain, 0, 16446}, {classified, 1, 66051}}},
    };
    // The third argument decides the form of the amounts: 1500 gives them a variable width, 1300
    // further down a fixed one.
    use(profile(1300, {}, 1500));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the list, so the line checked below can come from this message only.
        events();
        // A message replaces the earlier totals and does not add to them; otherwise the saturated
        // plain count would still stand in the case after it.
        read(inventoryTotals(profile(1300, {}, 1500), c.entries));
        EXPECT_THAT(events(), ElementsAre("totals"));
        for (const auto& [id, tier, count] : c.counts)
            EXPECT_EQ(player->getInventoryCount(id, tier), count) << id << " tier " << int(tier);
    }

    // The amount's first byte tells its width; the bits of a four-byte
    // form's first byte are not part of it.
    const struct
    {
        std::string bytes;
        uint32_t amount;
    } amounts[] = {{"\x3F", 63}, {std::string("\x40\x01", 2), 1}, {"\x7F\xFF", 16383}, {"\x80\x01\x02\x03", 66051},
                   {"\xFF\x01\x02\x03", 66051}};
    for (const auto& a : amounts) {
        // Laid out by hand: opcode, one entry, item id, a zero byte, then the amount. In 0x7F 0xFF
        // the top bits 01 mean two bytes and the other fourteen give 16383. After 0x80 or 0xFF the
        // next three bytes are the amount, 0x010203, which is 66051.
        read(Bytes().u8(0xF5).u16(1).u16(plain).u8(0).raw(a.bytes).str());
        EXPECT_EQ(player->getInventoryCount(plain, 0), a.amount);
    }
    // Before 1500 every amount is a u16.
    use(profile(1300, {}, 1300));
    // An amount of 300 does not fit in one byte, so both bytes of the u16 have to be read.
    read(inventoryTotals(profile(1300, {}, 1300), {{plain, 0, 300}}));
    EXPECT_EQ(player->getInventoryCount(plain, 0), 300u);
}

TEST_F(PlayerItemsMessages, AnOversizedInventoryListChangesNothing)
{
    run("g_game.updateInventoryItems = function() events[#events + 1] = 'totals' end");
    use(profile(1300));
    // The limit is on entries, not on distinct items: 10000 entries of one item are accepted and
    // summed.
    const std::vector<InventoryEntry> many(10000, {ItemTable::Plain, 0, 1});
    read(inventoryTotals(profile(1300), many));
    EXPECT_EQ(player->getInventoryCount(ItemTable::Plain, 0), 10000u);

    // The amount is 2 and not 1, so a list applied in spite of its size would move the total away
    // from 10000.
    std::vector<InventoryEntry> tooMany(10001, {ItemTable::Plain, 0, 2});
    // The rest of the message is entries, never opcodes.
    EXPECT_EQ(feed(inventoryTotals(profile(1300), tooMany) + closeTrade()), 0);
    EXPECT_THAT(takeErrors(),
                ElementsAre("[game_actionBar][parsePlayerInventory]: inventory size 10001 exceeds maximum allowed 10000"));
    // The trade close is dropped together with the refused list, unlike the one that follows an
    // invalid equipment slot.
    EXPECT_THAT(recorder->takeLines(), IsEmpty());
    EXPECT_EQ(player->getInventoryCount(ItemTable::Plain, 0), 10000u);
    // The single line comes from the accepted list; the refused one announced nothing.
    EXPECT_THAT(events(), ElementsAre("totals"));

    // Without a local player the totals go nowhere and nothing is raised.
    g_game.setLocalPlayer(nullptr);
    read(inventoryTotals(profile(1300), {{ItemTable::Plain, 0, 1}}));
    EXPECT_THAT(events(), IsEmpty());
}

TEST_F(PlayerItemsMessages, NpcOffersAndGoodsFollowTheirVersion)
{
    const NpcOfferEntry rope{.id = ItemTable::Plain, .name = "rope", .weight = 1800, .buyPrice = 50, .sellPrice = 8};
    // A price of 0xFFFFFFFF on either side reaches the event as 0.
    const NpcOfferEntry potion{.id = ItemTable::Fluid, .count = 7, .name = "potion", .weight = 120,
                               .buyPrice = 0xFFFFFFFF, .sellPrice = 0xFFFFFFFF};
    const std::string offers = "onOpenNpcTrade({{Item101x1, 'rope', 1800, 50, 8}, {Item103x7, 'potion', 120, 0, 0}})";
    // The profiles differ in version and features, but all must lead to the same event, so scripts
    // need not know the version.
    for (const Profile& gates : {profile(860), profile(860, {5}), profile(900), profile(1281, {5}), profile(1334)}) {
        SCOPED_TRACE(gates.client);
        use(gates);
        EXPECT_THAT(read(npcOffers(gates, {rope, potion}, "Alys")), ElementsAre(offers));
    }
    // Counts above a byte from 900.
    use(profile(900));
    // Cut to one byte, 300 would become 44, and the remaining 256 offers would be taken for
    // further messages.
    read(npcOffers(profile(900), std::vector<NpcOfferEntry>(300, rope)));

    const std::vector<std::pair<uint16_t, uint16_t>> goods = {{ItemTable::Plain, 3}, {ItemTable::Stackable, 200}};
    // In the first two cases the money is the message's own. In the last two it is the sum of the
    // player's balances 0 and 1, 1000 + 500, and the 4000000000 handed to the writer must not
    // appear.
    const struct
    {
        Profile gates;
        std::string event;
    } cases[] = {
        {profile(860), "onPlayerGoods(4000000000, {{Item101x0, 3}, {Item102x0, 200}})"},
        {profile(1100, {39, 98}), "onPlayerGoods(5000000000, {{Item101x0, 3}, {Item102x0, 200}})"},
        {profile(1281, {39}), "onPlayerGoods(1500, {{Item101x0, 3}, {Item102x0, 200}})"},
        {profile(1334, {39}), "onPlayerGoods(1500, {{Item101x0, 3}, {Item102x0, 200}})"},
    };
    player->setResourceBalance(0, 1000);
    player->setResourceBalance(1, 500);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gates.client);
        use(c.gates);
        // 5000000000 needs more than 32 bits and is therefore used only with feature 98;
        // 4000000000 still fits an unsigned 32-bit field.
        const uint64_t money = c.gates.has(98) ? 5000000000 : 4000000000;
        EXPECT_THAT(read(playerGoods(c.gates, money, goods)), ElementsAre(c.event));
    }
    use(profile(1334, {39}));
    const std::vector<std::pair<uint16_t, uint16_t>> many(300, {ItemTable::Plain, 1});
    ASSERT_EQ(read(playerGoods(profile(1334, {39}), 0, many)).size(), 1u);
    // Takes the place of the recorder's handler and notes just the number of goods, which tells
    // 300 from a count cut to one byte.
    run("function g_game.onPlayerGoods(money, goods) events[#events + 1] = #goods end");
    events();
    read(playerGoods(profile(1334, {39}), 0, many));
    EXPECT_THAT(events(), ElementsAre("300"));

    EXPECT_THAT(read(closeNpcTrade()), ElementsAre("onCloseNpcTrade()"));
}

TEST_F(PlayerItemsMessages, TradeOffersNameThePartnerWithTheItems)
{
    const std::vector<ServerItem> items = {{.id = ItemTable::Plain}, {.id = ItemTable::Stackable, .count = 12}};
    use(profile(1100));
    // The flag picks the event, false for the own offer and true for the counter offer. Reading
    // both at once also shows that the first ends exactly where the second begins, and an empty
    // offer still raises its event.
    EXPECT_THAT(read(tradeOffer(writer, false, "zido von berg", items) + tradeOffer(writer, true, "ana", {})),
                ElementsAre("onOwnTrade('zido von berg', {Item101x0, Item102x12})", "onCounterTrade('ana', {})"));
    use(profile(1100, {CapitalizedNames}));
    // With the feature every word of the name gets its capital, not just the first.
    EXPECT_THAT(read(tradeOffer(writer, true, "zido von berg", items)),
                ElementsAre("onCounterTrade('Zido Von Berg', {Item101x0, Item102x12})"));
}

TEST_F(PlayerItemsMessages, TruncatedMessagesFailWithoutChanges)
{
    // Feature 40 gives the remove message its slot and successor, so it can also be cut inside
    // those.
    use(profile(1100, {40}));
    const std::vector<std::string> messages = {
        openContainer(writer, {.id = 4, .items = {{.id = ItemTable::Plain}}}),
        containerRemoveItem(writer, 4, 0, ServerItem{.id = ItemTable::Plain}),
        inventoryTotals(profile(1100), {{ItemTable::Plain, 0, 5}}),
        npcOffers(profile(1100), {{.name = "rope"}}),
        tradeOffer(writer, false, "ana", {{.id = ItemTable::Plain}}),
    };
    for (const std::string& message : messages) {
        // Each cut keeps at least the opcode and must log exactly one error. As the cuts follow
        // one another on the same protocol, a failed message must not disturb the next.
        for (size_t cut = 1; cut < message.size(); ++cut) {
            feed(message.substr(0, cut));
            // Without the cast to uint8_t an opcode above 127, such as 0xF5, would print as a
            // negative number where char is signed.
            EXPECT_EQ(takeErrors().size(), 1u) << "cut at " << cut << " of opcode " << int(uint8_t(message[0]));
        }
    }
    // Container 4 never opens here, so the cut remove messages have to fail even though there is
    // nothing they could change.
    EXPECT_FALSE(g_game.getContainer(4));
    EXPECT_EQ(player->getInventoryCount(ItemTable::Plain, 0), 0u);
    EXPECT_THAT(recorder->takeLines(), IsEmpty());
}

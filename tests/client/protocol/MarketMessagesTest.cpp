/*
 * Builds market messages with the server-side writers, feeds them to the client's parser and
 * compares the Lua events that come out, as text lines, with the expected ones. Each test makes a
 * Profile for a client version and activates it with use() before reading, since the fields on the
 * wire depend on it. Messages that must parse whole go through read(); the tests of cut messages
 * use feed() and then take the logged errors and the recorded events separately. Recorded lines
 * stay until they are taken, so a step has to collect its own before the next one is checked.
 */
#include "RecordedProtocolFixture.h"

#include "support/CraftRewardWire.h"
#include "support/MarketStoreWire.h"

#include <algorithm>

using namespace worldwire;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// The market's messages, read from the server's writers. A reward collection
// state after the one under test shows that it was read to its last byte.
class MarketMessages : public RecordedProtocol
{
protected:
    // Feature number handed to profile(). With it description slot 16 is on the wire; without it
    // the slots go from 15 straight to 17.
    static constexpr uint8_t SixteenthDescription = 110;
    static constexpr uint16_t Plain = ItemTable::Plain;
    static constexpr uint16_t Classified = ItemTable::Classified;

    // The base gets the trailing message and the line it is recorded as, so the two have to change
    // together.
    MarketMessages() : RecordedProtocol(rewardCollectionState(9), "onDailyRewardCollectionState(9)") {}

    void SetUp() override
    {
        // The base goes first, because the steps after it work on the inherited protocol and
        // player.
        RecordedProtocol::SetUp();
        // The most description slots come with 1510.
        g_gameConfig.setLastSupportedVersion(1510);
        loadUpgradeClassification();
        // From 950 the vocation in the enter event is this player's, so the protocol must know the
        // player before anything is read.
        protocol->setLocalPlayer(player);
    }
    void TearDown() override
    {
        // The clock is set on the class and not on an instance, so one installed by a test would
        // still be in force for the next.
        ProtocolGame::setCalendarClock(nullptr);
        RecordedProtocol::TearDown();
    }
};

TEST_F(MarketMessages, EnteringTheMarketReadsTheFormOfItsVersion)
{
    // Differs from the 4 passed to the writer below, so the last event argument tells where the
    // vocation came from: 4 at 949, 7 from 950 to 1280.
    player->setVocation(7);
    // Tier 2 is set for every version but shows up only at 1281, where a row grows from {id,
    // count} to {id, tier, count}. The plain item then reports tier 0.
    const std::vector<ServerDepotItem> items = {{.id = Plain, .count = 5}, {.id = Classified, .tier = 2, .count = 1}};
    // The balances lie on both sides of the 32-bit limit of 4294967295: 4000000000 would turn
    // negative if read as signed, and 5000000000 would lose its upper bits in four bytes. In the
    // events -1 marks what the message does not carry.
    const struct
    {
        uint16_t client;
        uint64_t balance;
        std::string event;
    } cases[] = {
        // Below 950 the vocation is on the wire; from 950 it is the player's.
        {949, 1000, "onMarketEnter({{101, 5}, {109, 1}}, 3, 1000, 4)"},
        {950, 1000, "onMarketEnter({{101, 5}, {109, 1}}, 3, 1000, 7)"},
        {980, 4000000000, "onMarketEnter({{101, 5}, {109, 1}}, 3, 4000000000, 7)"},
        // From 981 the balance takes eight bytes.
        {981, 5000000000, "onMarketEnter({{101, 5}, {109, 1}}, 3, 5000000000, 7)"},
        {1280, 5000000000, "onMarketEnter({{101, 5}, {109, 1}}, 3, 5000000000, 7)"},
        // From 1281 a classified item carries its tier; no balance, no vocation.
        {1281, 0, "onMarketEnter({{101, 0, 5}, {109, 2, 1}}, 3, -1, -1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client);
        const Profile gates = profile(c.client);
        use(gates);
        EXPECT_THAT(read(marketEnter(gates, 3, items, c.balance, 4)), ElementsAre(c.event));
    }
}

// The first number of an offer is 0 for buy and 1 for sell, followed by amount, counter and item
// id. onMarketReadOffer has the holder's name as its fifth argument, while onMarketBrowse gets
// rows without names and a second list of names in the same order.
TEST_F(MarketMessages, BrowsedOffersCarryTheFieldsOfTheirKind)
{
    // The holder is set although these browses do not send it: the events must show '' and not
    // 'unsent'.
    const ServerMarketOffer own = {.timestamp = 10, .counter = 2, .itemId = Plain, .amount = 3, .price = 400,
                                   .state = 1, .holder = "unsent"};
    // The price does not fit in 32 bits, so this offer is used under 1281 alone.
    const ServerMarketOffer ownTiered = {.timestamp = 11, .counter = 3, .itemId = Classified, .tier = 4,
                                         .amount = 1, .price = 5000000000, .state = 2};
    // No item id is given, because offers browsed by item take it from the browse: the events show
    // 101 or 109 after its kind.
    const ServerMarketOffer byName = {.timestamp = 12, .counter = 4, .amount = 6, .price = 70, .holder = "ana"};
    const struct
    {
        uint16_t client;
        ServerMarketBrowse browse;
        std::vector<std::string> events;
    } cases[] = {
        {1100, {.kind = 0xFFFF, .buy = {own}, .sell = {}},
         {"onMarketReadOffer(0, 3, 2, 101, '', 400, 1, 10, 65535, 0)",
          "onMarketBrowse({{0, 3, 2, 101, 400, 1, 10, 65535, 0}}, {''})"}},
        // The history has neither a state nor a name; the names stay one per offer.
        {1100, {.kind = 0xFFFE, .buy = {}, .sell = {own}},
         {"onMarketReadOffer(1, 3, 2, 101, '', 400, 0, 10, 65534, 0)",
          "onMarketBrowse({{1, 3, 2, 101, 400, 0, 10, 65534, 0}}, {''})"}},
        // An item's offers are the item's, with their holders.
        {1100, {.kind = Plain, .buy = {byName}, .sell = {byName}},
         {"onMarketReadOffer(0, 6, 4, 101, 'ana', 70, 0, 12, 101, 0)",
          "onMarketReadOffer(1, 6, 4, 101, 'ana', 70, 0, 12, 101, 0)",
          "onMarketBrowse({{0, 6, 4, 101, 70, 0, 12, 101, 0}, {1, 6, 4, 101, 70, 0, 12, 101, 0}}, {'ana', 'ana'})"}},
        // From 1281 own offers read a classified item's tier, and prices take eight bytes.
        {1281, {.kind = 1, .buy = {own, ownTiered}, .sell = {}},
         {"onMarketReadOffer(0, 3, 2, 101, '', 400, 1, 10, 1, 0)",
          "onMarketReadOffer(0, 1, 3, 109, '', 5000000000, 2, 11, 1, 4)",
          "onMarketBrowse({{0, 3, 2, 101, 400, 1, 10, 1, 0}, {0, 1, 3, 109, 5000000000, 2, 11, 1, 4}}, {'', ''})"}},
        {1281, {.kind = 2, .buy = {}, .sell = {ownTiered}},
         {"onMarketReadOffer(1, 1, 3, 109, '', 5000000000, 0, 11, 2, 4)",
          "onMarketBrowse({{1, 1, 3, 109, 5000000000, 0, 11, 2, 4}}, {''})"}},
        // Kind 3 names the item; a classified one's tier byte is read past
        // and its offers have tier 0.
        {1281, {.kind = Plain, .buy = {byName}, .sell = {}},
         {"onMarketReadOffer(0, 6, 4, 101, 'ana', 70, 0, 12, 101, 0)",
          "onMarketBrowse({{0, 6, 4, 101, 70, 0, 12, 101, 0}}, {'ana'})"}},
        {1281, {.kind = Classified, .browsedTier = 5, .buy = {}, .sell = {byName}},
         {"onMarketReadOffer(1, 6, 4, 109, 'ana', 70, 0, 12, 109, 0)",
          "onMarketBrowse({{1, 6, 4, 109, 70, 0, 12, 109, 0}}, {'ana'})"}},
        // Two empty lists still end in a browse event.
        {1281, {.kind = 1, .buy = {}, .sell = {}}, {"onMarketBrowse({}, {})"}},
        {1100, {.kind = Plain, .buy = {}, .sell = {}}, {"onMarketBrowse({}, {})"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.client << " kind " << c.browse.kind);
        const Profile gates = profile(c.client);
        use(gates);
        // Compares the whole list, so order counts: buy offers, then sell offers, then the one
        // browse event that closes the message.
        EXPECT_EQ(read(marketBrowse(gates, c.browse)), c.events);
    }
}

TEST_F(MarketMessages, OffersReportedBeforeACutStayReported)
{
    const Profile gates = profile(1100);
    use(gates);
    const ServerMarketOffer offer = {.timestamp = 1, .counter = 1, .amount = 2, .price = 3, .holder = "bo"};
    // With no sell offers the message ends in the sell list's count, four bytes of zero. Cutting
    // those and one byte more leaves 'b' of a name announced as two letters, and the read runs out
    // there.
    const std::string whole = marketBrowse(gates, {.kind = Plain, .buy = {offer, offer}, .sell = {}});
    // The second offer loses its last name byte.
    feed(whole.substr(0, whole.size() - 4 - 1));
    EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("eof")));
    // The first offer was raised as soon as it was complete and is not taken back. The closing
    // onMarketBrowse is absent, as the lists never came to their end.
    EXPECT_THAT(recorder->takeLines(), ElementsAre("onMarketReadOffer(0, 2, 1, 101, 'bo', 3, 0, 1, 101, 0)"));
}

// Without a handler for either browse event the offers are only checked:
// each browse is still read to its end, and every cut of it fails with the
// very error line a handled read logs. With one of the two handlers only,
// that one still gets its offers whole.
TEST_F(MarketMessages, ABrowseNoOneHandlesIsCheckedAsAHandledOne)
{
    const ServerMarketOffer own = {.timestamp = 10, .counter = 2, .itemId = Classified, .tier = 4, .amount = 3,
                                   .price = 400, .state = 1};
    const ServerMarketOffer byName = {.timestamp = 12, .counter = 4, .amount = 6, .price = 70, .holder = "ana"};
    // The empty holder leaves a gap in the joined names. The first case gives '3:ana,,ana' through
    // onMarketBrowse and 'ana;;ana;' through onMarketReadOffer.
    const ServerMarketOffer unnamed = {.timestamp = 13, .counter = 5, .amount = 7, .price = 80};
    const struct
    {
        uint16_t client;
        ServerMarketBrowse browse;
    } cases[] = {
        {1100, {.kind = Plain, .buy = {byName, unnamed}, .sell = {byName}}},
        {1281, {.kind = Classified, .browsedTier = 5, .buy = {unnamed}, .sell = {byName, byName}}},
        {1281, {.kind = 1, .buy = {own}, .sell = {own}}},
        {1281, {.kind = 2, .buy = {own, own}, .sell = {}}},
    };
    // select(5, ...) yields the arguments from the fifth on, but inside a concatenation just the
    // first of them counts, which is the name. The order here must match that of seen[] below, as
    // both are indexed by h.
    const std::string handlers[] = {
        "",
        "g_game.onMarketBrowse = function(offers, names) seen = #offers .. ':' .. table.concat(names, ',') end",
        "g_game.onMarketReadOffer = function(...) seen = (seen or '') .. select(5, ...) .. ';' end",
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.client << " kind " << c.browse.kind);
        const Profile gates = profile(c.client);
        use(gates);
        const std::string message = marketBrowse(gates, c.browse);
        std::vector<std::vector<std::string>> handledErrors;
        // Collects the errors of each cut while the recorder handles the events, as the standard
        // for the unhandled reads. Sizes start at 1, which keeps the opcode, so the errors for a
        // cut of size n are stored at n - 1.
        for (size_t size = 1; size < message.size(); ++size) {
            feed(message.substr(0, size));
            handledErrors.push_back(takeErrors());
        }
        // Cut browses can still have raised their complete offers; those lines are of no interest
        // here.
        recorder->takeLines();
        // The names the two events see, as the handlers above write them.
        std::string names;
        std::string eachName;
        const size_t offers = c.browse.buy.size() + c.browse.sell.size();
        // Offers browsed by item bring their holders. For kinds 1 and 2 the expected names are
        // empty, whatever the offer holds.
        const bool named = c.browse.kind == Plain || c.browse.kind == Classified;
        size_t index = 0;
        for (const auto* list : {&c.browse.buy, &c.browse.sell})
            for (const ServerMarketOffer& offer : *list) {
                const std::string name = named ? offer.holder : std::string();
                names += (index++ == 0 ? "" : ",") + name;
                eachName += name + ";";
            }
        const std::string seen[] = {"", std::to_string(offers) + ":" + names, eachName};

        // The recorder handles both browse events, so it has to go before the case without
        // handlers can be tried.
        recorder.reset();
        // With the recorder gone the trailing message needs a handler of its own. If marked
        // becomes 9, the browse before it was read to its end.
        run("g_game.onDailyRewardCollectionState = function(state) marked = state end");
        for (size_t h = 0; h < std::size(handlers); ++h) {
            SCOPED_TRACE(handlers[h]);
            run(handlers[h]);
            // Both globals outlive a message, and the onMarketReadOffer handler appends to seen,
            // so they are cleared before each whole read.
            run("marked = nil seen = nil");
            EXPECT_EQ(feed(message + rewardCollectionState(9)), 0);
            EXPECT_THAT(takeErrors(), IsEmpty());
            EXPECT_EQ(eval<int>("marked or 0"), 9);
            EXPECT_EQ(eval<std::string>("seen or ''"), seen[h]);
            // These cuts can run the handler again and change seen, which is why seen is checked
            // before them.
            for (size_t size = 1; size < message.size(); ++size) {
                feed(message.substr(0, size));
                EXPECT_EQ(takeErrors(), handledErrors[size - 1]) << size;
            }
            // Leaves the next round with neither handler, so that each one is tried alone.
            run("g_game.onMarketBrowse = nil g_game.onMarketReadOffer = nil");
        }
        run("g_game.onDailyRewardCollectionState = nil marked = nil seen = nil");
        // The next case needs a recorder to collect its standard errors; left reset, the pointer
        // would be null at takeLines() above.
        recorder = std::make_unique<GameEventRecorder>();
    }
}

TEST_F(MarketMessages, DetailReadsTheDescriptionSlotsOfItsVersion)
{
    // The slots figure counts what is on the wire, not the highest slot number: 1510 without the
    // feature has 25, namely 1 to 15 and 17 to 26, and with it 26.
    const struct
    {
        uint16_t client;
        std::vector<uint8_t> features;
        int slots;
    } cases[] = {
        {1099, {}, 15},  {1100, {}, 16},  {1100, {SixteenthDescription}, 17}, {1269, {SixteenthDescription}, 17},
        {1270, {}, 21},  {1281, {SixteenthDescription}, 22},  {1282, {SixteenthDescription}, 23},
        {1499, {}, 22},  {1500, {SixteenthDescription}, 25},  {1509, {}, 24},
        {1510, {SixteenthDescription}, 26}, {1510, {}, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.client << " with " << c.features.size() << " features");
        const Profile gates = profile(c.client, c.features);
        use(gates);
        ServerMarketDetail detail{.itemId = Plain};
        // As the recorder writes the table: the run from 1 as an array, the
        // other keys sorted as text.
        std::vector<std::string> run;
        std::vector<std::string> keyed;
        int wired = 0;
        // Fills slots in wire order until the version's number is reached. For 1100 without the
        // feature that is 16 slots: d1 to d15, then d17.
        for (int slot = 1; slot <= 26; ++slot) {
            if (slot == 16 && !gates.has(SixteenthDescription))
                continue;
            if (++wired > c.slots)
                break;
            const std::string text = "d" + std::to_string(slot);
            detail.descriptions[slot] = text;
            // The size of run plus one is the next key of an unbroken array. Once 16 is skipped,
            // run stays at 15 entries, so 17 and all later slots go to keyed.
            if (slot == static_cast<int>(run.size()) + 1)
                run.push_back("'" + text + "'");
            else
                keyed.push_back("[" + std::to_string(slot) + "]='" + text + "'");
        }
        // The keys that get here have two digits each, so their text order is also their numeric
        // order.
        std::sort(keyed.begin(), keyed.end());
        run.insert(run.end(), keyed.begin(), keyed.end());
        std::string expected;
        for (const std::string& part : run)
            expected += (expected.empty() ? "" : ", ") + part;
        // Client and writer each work out a count from the version; if they disagreed, the parser
        // would fall out of step with the message.
        EXPECT_EQ(ProtocolGame::getMarketDescriptionCount(c.client), marketDescriptionSlots(c.client));
        // Descriptions beyond the version's slots are not written.
        const std::vector<std::string> events = read(marketDetail(gates, detail));
        // Stops the test on a wrong number of events, as the next check indexes the list.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_THAT(events[0], HasSubstr("onMarketDetail(101, {" + expected + "}, {}, {}, 0)"));
    }
}

TEST_F(MarketMessages, AnEmptySlotTakesTwoBytesAndAddsNothing)
{
    const Profile gates = profile(1099);
    use(gates);
    // With slot 1 empty there is no array run, so both texts are keyed, and '[15]' comes before
    // '[2]' as text. If an empty slot's bytes were not read past, the later texts would come from
    // the wrong place.
    EXPECT_THAT(read(marketDetail(gates, {.itemId = Plain, .descriptions = {{2, "x"}, {15, "last"}}})),
                ElementsAre("onMarketDetail(101, {[15]='last', [2]='x'}, {}, {}, 0)"));
    // A classified item carries its tier from 1281.
    const Profile tiered = profile(1281);
    use(tiered);
    EXPECT_THAT(read(marketDetail(tiered, {.itemId = Classified, .tier = 3})),
                ElementsAre("onMarketDetail(109, {}, {}, {}, 3)"));
}

TEST_F(MarketMessages, StatisticsAreDatedTheStartOfYesterday)
{
    // 2026-12-15 10:50:00 UTC.
    constexpr int64_t Now = 1'797'331'800;
    // Now is 39000 seconds into its day; taking off those and another 86400 gives this value. Both
    // are constexpr, which lets the lambdas use them without a capture.
    constexpr int64_t Yesterday = 1'797'206'400;
    ProtocolGame::setCalendarClock([] { return Now; });
    const ServerMarketStatistic bought = {.transactions = 7, .total = 700, .highest = 120, .lowest = 80};
    // The transactions exceed 2147483647, so they must be read as unsigned, and the total needs
    // more than 32 bits.
    const ServerMarketStatistic sold = {.transactions = 3000000000, .total = 9000000000, .highest = 1, .lowest = 0};
    const std::string day = std::to_string(Yesterday);
    const Profile old = profile(1100);
    use(old);
    // A row holds the day, 0 for a purchase or 1 for a sale, then transactions, total, highest and
    // lowest. The day follows the clock set above.
    EXPECT_THAT(read(marketDetail(old, {.itemId = Plain, .purchases = {bought}, .sales = {}})),
                ElementsAre("onMarketDetail(101, {}, {{" + day + ", 0, 7, 700, 120, 80}}, {}, 0)"));
    // From 1281 the prices take eight bytes.
    const Profile wide = profile(1281);
    use(wide);
    // Both sales get the same day: a later place in the list does not move the date.
    EXPECT_THAT(read(marketDetail(wide, {.itemId = Plain, .purchases = {bought}, .sales = {sold, bought}})),
                ElementsAre("onMarketDetail(101, {}, {{" + day + ", 0, 7, 700, 120, 80}}, {{" + day +
                            ", 1, 3000000000, 9000000000, 1, 0}, {" + day + ", 1, 7, 700, 120, 80}}, 0)"));
    // Midnight itself belongs to the new day.
    ProtocolGame::setCalendarClock([] { return Yesterday + 86'400; });
    EXPECT_THAT(read(marketDetail(wide, {.itemId = Plain, .purchases = {bought}})),
                ElementsAre("onMarketDetail(101, {}, {{" + day + ", 0, 7, 700, 120, 80}}, {}, 0)"));
}

TEST_F(MarketMessages, ACutMessageRaisesNothing)
{
    const Profile gates = profile(1281);
    use(gates);
    // Each of these messages raises a single event after its last field, so no prefix may raise
    // anything. A browse differs, since it reports finished offers along the way.
    const std::vector<std::string> whole = {
        marketEnter(gates, 3, {{.id = Classified, .tier = 2, .count = 1}}),
        marketDetail(gates, {.itemId = Plain, .descriptions = {{1, "a"}}, .purchases = {{.transactions = 1}}}),
    };
    for (const std::string& message : whole) {
        for (size_t size = 1; size < message.size(); ++size) {
            feed(message.substr(0, size));
            EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("eof"))) << size;
            EXPECT_THAT(recorder->takeLines(), IsEmpty()) << size;
        }
    }
}

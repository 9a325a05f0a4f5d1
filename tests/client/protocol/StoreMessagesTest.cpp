#include "RecordedProtocolFixture.h"

#include "support/CraftRewardWire.h"
#include "support/MarketStoreWire.h"

#include <algorithm>

using namespace worldwire;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// The store's messages, read from the server's writers. A reward collection
// state after the one under test shows that it was read to its last byte.
class StoreMessages : public RecordedProtocol
{
protected:
    static constexpr uint8_t StoreStates = 74;
    static constexpr uint8_t FourthBalance = 92;

    StoreMessages() : RecordedProtocol(rewardCollectionState(9), "onDailyRewardCollectionState(9)") {}

    void SetUp() override
    {
        RecordedProtocol::SetUp();
        protocol->setLocalPlayer(player);
    }

    std::vector<uint64_t> balances() const
    {
        return {player->getResourceBalance(90), player->getResourceBalance(91), player->getResourceBalance(92),
                player->getResourceBalance(93)};
    }
};

TEST_F(StoreMessages, CoinBalancesGoToThePlayer)
{
    const struct
    {
        Profile gates;
        ServerCoinBalance sent;
        std::vector<uint64_t> kept;
    } cases[] = {
        {profile(1100), {.update = false, .coins = 5}, {0, 0, 0, 0}},
        {profile(1280, {FourthBalance}), {.coins = 5, .transferable = 6, .third = 7, .fourth = 8}, {5, 6, 0, 0}},
        {profile(1281), {.coins = 5, .transferable = 6, .third = 7, .fourth = 8}, {5, 6, 7, 0}},
        {profile(1281, {FourthBalance}), {.coins = 4000000000, .transferable = 6, .third = 7, .fourth = 8},
         {4000000000, 6, 7, 8}},
    };
    const auto clear = [this] {
        for (const uint8_t type : {90, 91, 92, 93})
            player->setResourceBalance(type, 0);
        recorder->take();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gates.client);
        use(c.gates);
        clear();
        // The player announces each change itself.
        read(coinBalance(c.gates, c.sent));
        EXPECT_EQ(balances(), c.kept);
    }
    // A cut message sets none of them.
    const Profile gates = profile(1281, {FourthBalance});
    use(gates);
    clear();
    const std::string whole = coinBalance(gates, {.coins = 1, .transferable = 2, .third = 3, .fourth = 4});
    feed(whole.substr(0, whole.size() - 1));
    EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("eof")));
    EXPECT_EQ(balances(), (std::vector<uint64_t>{0, 0, 0, 0}));
}

TEST_F(StoreMessages, CoinsPurchasesErrorsAndTheWorldTime)
{
    const Profile old = profile(1290, {FourthBalance});
    use(old);
    EXPECT_THAT(read(storeCoins(old, {.coins = 1, .transferable = 2})), IsEmpty());
    // Below 1291 a purchase also tells the coins, first.
    EXPECT_THAT(read(purchaseStatus(old, "bought", 30, 40)),
                ElementsAre("onParseStoreGetCoin(30, 40)", "onParseStoreGetPurchaseStatus('bought')"));
    EXPECT_THAT(read(storeError(3, "no coins") + worldTime(21, 5)),
                ElementsAre("onParseStoreError('no coins', 3)", "onChangeWorldTime(21, 5)"));

    for (const Profile& gates : {profile(1291), profile(1291, {FourthBalance})}) {
        use(gates);
        EXPECT_THAT(read(storeCoins(gates, {.update = false})), IsEmpty());
        EXPECT_THAT(read(storeCoins(gates, {.coins = 4000000000, .transferable = 2, .third = 3, .fourth = 4})),
                    ElementsAre("onParseStoreGetCoin(4000000000, 2)"));
        EXPECT_THAT(read(purchaseStatus(gates, "bought")), ElementsAre("onParseStoreGetPurchaseStatus('bought')"));
    }
}

TEST_F(StoreMessages, HistoryEntriesTakeTheFormOfTheirVersion)
{
    const std::vector<ServerStoreHistoryEntry> entries = {
        {.time = 100, .kind = 1, .amount = -250, .coinType = 2, .description = "outfit"},
        {.time = 200, .kind = 0, .amount = 2000000000, .coinType = 0, .description = ""},
    };
    const struct
    {
        uint16_t client;
        std::string event;
    } cases[] = {
        // At 1096 and below the head carries neither page value.
        {1096, "onParseStoreGetHistory(0, 0, {{100, 1, -250, 1, 'outfit'}, {200, 0, 2000000000, 1, ''}})"},
        {1097, "onParseStoreGetHistory(3, 9, {{100, 1, -250, 1, 'outfit'}, {200, 0, 2000000000, 1, ''}})"},
        {1290, "onParseStoreGetHistory(3, 9, {{100, 1, -250, 1, 'outfit'}, {200, 0, 2000000000, 1, ''}})"},
        {1291, "onParseStoreGetHistory(3, 9, {{100, 1, -250, 2, 'outfit'}, {200, 0, 2000000000, 0, ''}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client);
        const Profile gates = profile(c.client);
        use(gates);
        EXPECT_THAT(read(storeHistory(gates, 3, 9, entries)), ElementsAre(c.event));
        EXPECT_THAT(read(storeHistory(gates, 3, 9, {})), ElementsAre(HasSubstr(", {})")));
    }
    // Three entries from 1291 take 17 bytes and their descriptions each.
    const Profile gates = profile(1291);
    const std::string three = storeHistory(gates, 0, 0, {{.description = "ab"}, {.description = "c"}, {}});
    EXPECT_EQ(three.size(), 1u + 8 + 1 + 3 * 17 + 3);
}

TEST_F(StoreMessages, CategoriesAreDeliveredUnderTheirParents)
{
    const std::vector<ServerStoreCategory> categories = {
        {.name = "Outfits", .description = "o", .state = 1, .icons = {"o.png"}, .parent = "Looks"},
        {.name = "Looks", .description = "l", .state = 2, .icons = {"l.png", "l2.png"}},
        {.name = "Lost", .state = 3, .parent = "Nowhere"},
        {.name = "Potions"},
        {.name = "Mounts", .parent = "Looks"},
    };
    const std::string looks = "{icons={'l.png', 'l2.png'}, name='Looks', state=%, subCategories={"
                              "{icons={'o.png'}, name='Outfits', parent='Looks', state=#, subCategories={}}, "
                              "{icons={}, name='Mounts', parent='Looks', state=0, subCategories={}}}}";
    const auto expected = [&](int top, int child) {
        std::string text = looks;
        text.replace(text.find('%'), 1, std::to_string(top));
        text.replace(text.find('#'), 1, std::to_string(child));
        return "onParseStoreGetCategories({" + text + ", {icons={'o.png'}, name='Outfits', parent='Looks', state=" +
               std::to_string(child) +
               ", subCategories={}}, {icons={}, name='Mounts', parent='Looks', state=0, subCategories={}}, "
               "{icons={}, name='Potions', state=0, subCategories={}}})";
    };
    const struct
    {
        Profile gates;
        int top, child;
    } cases[] = {
        {profile(1100), 0, 0},          {profile(1100, {StoreStates}), 2, 1}, {profile(1101, {StoreStates}), 2, 1},
        {profile(1290), 0, 0},          {profile(1291, {StoreStates}), 2, 1}, {profile(1331), 0, 0},
        {profile(1332, {StoreStates}), 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gates.client);
        use(c.gates);
        player->setResourceBalance(90, 0);
        // Balance changes, announced by the player, come first.
        const std::vector<std::string> events = read(storeCategories(c.gates, categories, {.coins = 12, .transferable = 3}));
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), expected(c.top, c.child));
        // At 1100 and below the coin balance comes with the categories.
        EXPECT_EQ(player->getResourceBalance(90), c.gates.client <= 1100 ? 12u : 0u);
    }
}

TEST_F(StoreMessages, RepeatedTopLevelNamesStopAtTheListsLimit)
{
    const Profile gates = profile(1291);
    use(gates);
    std::vector<ServerStoreCategory> categories(100, ServerStoreCategory{.name = "All"});
    for (int i = 0; i < 3000; ++i)
        categories.push_back({.name = "c" + std::to_string(i), .parent = "All"});
    // The list's text would be megabytes: the handler counts instead.
    recorder.reset();
    run("g_game.onParseStoreGetCategories = function(list) "
        "  deliveredCount = #list; firstChildren = #list[1].subCategories; lastName = list[#list].name end");
    feed(storeCategories(gates, categories) + rewardCollectionState(9));
    EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("more than 65535 categories")));
    // 21 whole copies of 3,001 entries, then the 22nd with its first 2,513 children.
    EXPECT_EQ(eval<int>("deliveredCount"), 65535);
    EXPECT_EQ(eval<int>("firstChildren"), 3000);
    EXPECT_EQ(eval<std::string>("lastName"), "c2512");
}

TEST_F(StoreMessages, OfferPagesShowTheKeysOfTheirVersionTypeAndName)
{
    const ServerSubOffer lasting = {.id = 500, .count = 1, .price = 3000000000, .coinType = 1, .state = 1};
    const ServerSubOffer timed = {.id = 501, .count = 2, .price = 10, .disabled = true, .reasonTexts = {"a", "b"},
                                  .reasonIds = {7, 8}, .state = 2, .validUntil = 99, .basePrice = 20};
    const ServerStoreOffer cape = {.name = "Cape", .subOffers = {lasting, timed}, .type = 2, .outfitId = 130,
                                   .head = 1, .body = 2, .legs = 3, .feet = 4, .tryOnType = 1, .collection = 5,
                                   .collectionName = "c", .popularity = 9, .newUntil = 77, .configurable = true,
                                   .products = {{.name = "p", .type = 1, .count = 2}}};
    const std::string lastingText = "{coinType=1, count=1, disabled=false, id=500, price=3000000000, state=1}";
    const std::string capeTail = "outfitBody=2, outfitFeet=4, outfitHead=1, outfitId=130, outfitLegs=3, "
                                 "popularityScore=9, productsCapacity=1, stateNewUntil=77, subOffers={";
    const std::string oldCapeTail = "outfitBody=2, outfitFeet=4, outfitHead=1, outfitId=130, outfitLegs=3, "
                                    "popularityScore=9, price=0, productsCapacity=1, state=0, stateNewUntil=77, "
                                    "subOffers={";
    const struct
    {
        uint16_t client;
        std::string category;
        std::string event;
    } cases[] = {
        // Below 1310 the offer shows its own id, price and state (none sent
        // in this form), and the sub-offers their texts; the collection is a
        // string read past.
        {1291, "Outfits",
         "onParseStoreCreateProducts({categoryName='Outfits', disableReasons={}, menuFilter={'f'}, offers={{"
         "basePrice=0, collection=0, description='', disabled=false, id=0, name='Cape', " + oldCapeTail +
             "{coinType=1, count=1, description='', disabled=false, icons={}, id=500, name='', parent='', "
             "price=3000000000, state=1}, {basePrice=20, coinType=0, count=2, description='', disabled=true, "
             "disabledReason=0, icons={}, id=501, name='', parent='', price=10, reasonIdDisable=0, state=2, "
             "validUntil=99}}, tryOnType=1, type=2}}, redirectId=4})"},
        // From 1300 the sub-offer's reasons are ids: the last one stays.
        {1300, "home",
         "onParseStoreCreateProducts({categoryName='home', disableReasons={}, menuFilter={'f'}, offers={{"
         "basePrice=0, collection=0, description='', disabled=false, id=0, name='Cape', " + oldCapeTail +
             "{coinType=1, count=1, description='', disabled=false, icons={}, id=500, name='', parent='', "
             "price=3000000000, state=1}, {basePrice=20, coinType=0, count=2, description='', disabled=true, "
             "disabledReason=0, icons={}, id=501, name='', parent='', price=10, reasonIdDisable=8, state=2, "
             "validUntil=99}}, tryOnType=1, type=2}}, redirectId=4})"},
        // From 1310 the page has its disable reasons and the offer is configurable.
        {1310, "Search",
         "onParseStoreCreateProducts({categoryName='Search', disableReasons={'x'}, menuFilter={'f'}, offers={{"
         "collection=0, configurable=true, name='Cape', " + capeTail + lastingText +
             ", {basePrice=20, coinType=0, count=2, disabled=true, disabledReason=0, id=501, price=10, "
             "reasonIdDisable=8, state=2, validUntil=99}}, tryOnType=1, type=2}}, redirectId=4, "
             "tooManyResults=true})"},
        // Above 1310 the collection is a number.
        {1311, "Outfits",
         "onParseStoreCreateProducts({categoryName='Outfits', disableReasons={'x'}, menuFilter={'f'}, offers={{"
         "collection=5, configurable=true, name='Cape', " + capeTail + lastingText +
             ", {basePrice=20, coinType=0, count=2, disabled=true, disabledReason=0, id=501, price=10, "
             "reasonIdDisable=8, state=2, validUntil=99}}, tryOnType=1, type=2}}, redirectId=4})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.client << " " << c.category);
        const Profile gates = profile(c.client);
        use(gates);
        const ServerStorePage page = {.category = c.category, .redirectId = 4, .menuFilter = {"f"},
                                      .skipped = "xyz", .disableReasons = {"x"}, .offers = {cape},
                                      .tooManyResults = true};
        EXPECT_THAT(read(storePage(gates, page)), ElementsAre(c.event));
    }
}

TEST_F(StoreMessages, EachOfferTypeHasItsOwnKeys)
{
    const struct
    {
        ServerStoreOffer offer;
        std::string keys;
    } cases[] = {
        {{.type = 0, .icon = "i.png"}, "icon='i.png', "},
        {{.type = 1, .mountId = 368}, "mountId=368, "},
        {{.type = 2, .outfitId = 130, .head = 1, .body = 2, .legs = 3, .feet = 4},
         "outfitBody=2, outfitFeet=4, outfitHead=1, outfitId=130, outfitLegs=3, "},
        {{.type = 3, .itemId = 101}, "itemId=101, "},
        {{.type = 4, .sex = 1, .maleOutfitId = 128, .femaleOutfitId = 136, .head = 1, .body = 2, .legs = 3,
          .feet = 4},
         "femaleOutfitId=136, maleOutfitId=128, outfitBody=2, outfitFeet=4, outfitHead=1, outfitLegs=3, sex=1, "},
        {{.type = 5}, ""},
    };
    const Profile gates = profile(1311);
    use(gates);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.offer.type));
        ServerStoreOffer offer = c.offer;
        offer.name = "n";
        const std::vector<std::string> events = read(storePage(gates, {.category = "All", .offers = {offer}}));
        ASSERT_EQ(events.size(), 1u);
        // The recorder writes the keys sorted.
        std::vector<std::string> parts = {"collection=0", "configurable=false", "name='n'", "popularityScore=0",
                                          "productsCapacity=0", "stateNewUntil=0", "subOffers={}", "tryOnType=0",
                                          "type=" + std::to_string(c.offer.type)};
        for (size_t from = 0; from < c.keys.size();) {
            const size_t to = c.keys.find(", ", from);
            parts.push_back(c.keys.substr(from, to - from));
            from = to + 2;
        }
        std::sort(parts.begin(), parts.end());
        std::string table;
        for (const std::string& part : parts)
            table += (table.empty() ? "" : ", ") + part;
        EXPECT_THAT(events[0], HasSubstr("offers={{" + table + "}}"));
    }
}

TEST_F(StoreMessages, TheHomePageShowsHomeOffersAndBanners)
{
    const std::vector<ServerHomeOffer> offers = {
        {.name = "a", .firstByte = 1, .id = 10, .value = 2, .price = 3000000000, .coinType = 1, .disabled = true,
         .reasonText = "why", .reasonIndex = 6, .secondByte = 3, .type = 0, .icon = "a.png", .tryOnType = 1,
         .collection = 2, .popularity = 3, .newUntil = 4, .configuration = 5, .capacity = 6},
        {.name = "b", .type = 1, .id16 = 368},
        {.name = "c", .type = 2, .id16 = 1, .head = 7, .body = 8, .legs = 9, .feet = 10},
        {.name = "d", .type = 3, .id16 = 101},
        {.name = "e", .type = 9},
    };
    const std::string tail = "popularityScore=0, price=0, productsCapacity=0, stateNewUntil=0, tryOnType=0, ";
    const std::string rest =
        "{coinType=0, collection=0, disabledReasonIndex=0, id=0, mountClientId=368, name='b', " + tail +
        "type=1, unknownByte2=0, unknownByte=0, unknownU16=0, userConfiguration=0}, "
        "{coinType=0, collection=0, disabledReasonIndex=0, id=0, name='c', outfit={lookBody=8, lookFeet=10, "
        "lookHead=7, lookLegs=9}, popularityScore=0, price=0, productsCapacity=0, sexId=1, stateNewUntil=0, "
        "tryOnType=0, type=2, unknownByte2=0, unknownByte=0, unknownU16=0, userConfiguration=0}, "
        "{coinType=0, collection=0, disabledReasonIndex=0, id=0, itemType=101, name='d', " + tail +
        "type=3, unknownByte2=0, unknownByte=0, unknownU16=0, userConfiguration=0}, "
        "{coinType=0, collection=0, disabledReasonIndex=0, id=0, name='e', " + tail +
        "type=9, unknownByte2=0, unknownByte=0, unknownU16=0, userConfiguration=0}}";
    const auto first = [](int reason) {
        return "{coinType=1, collection=2, disabledReasonIndex=" + std::to_string(reason) +
               ", icon='a.png', id=10, name='a', popularityScore=3, price=3000000000, productsCapacity=6, "
               "stateNewUntil=4, tryOnType=1, type=0, unknownByte2=3, unknownByte=1, unknownU16=2, "
               "userConfiguration=5}, ";
    };
    // Below 1300 a disabled home offer's reason is a text, read past.
    for (const auto& [client, reason] : {std::pair<uint16_t, int>{1291, 0}, {1300, 6}}) {
        SCOPED_TRACE(client);
        const Profile gates = profile(client);
        use(gates);
        const ServerStorePage page = {.category = "Home", .menuFilter = {}, .homeOffers = offers,
                                      .banners = {{.image = "b.png", .type = 1, .offerId = 10, .first = 2,
                                                   .second = 3}},
                                      .bannerDelay = 8};
        EXPECT_THAT(read(storePage(gates, page)),
                    ElementsAre("onParseStoreCreateHome({bannerDelay=8, banners={{bannerType=1, image='b.png', "
                                "offerId=10, unknownByte1=2, unknownByte2=3}}, categoryName='Home', "
                                "disableReasons={}, menuFilter={}, offers={" +
                                first(reason) + rest + ", redirectId=0})"));
    }
}

TEST_F(StoreMessages, OldPagesAreAlwaysProductPages)
{
    const std::vector<ServerOldStoreOffer> offers = {
        {.id = 7, .name = "Potion", .description = "heals", .price = 3000000000, .state = 2, .newUntil = 50,
         .basePrice = 60, .disabled = true, .reason = "sold out", .icons = {"first.png", "last.png"},
         .subOffers = {{.name = "small", .description = "s", .icons = {"s.png"}, .parent = "Potion"}}},
    };
    const struct
    {
        Profile gates;
        std::string fields;
    } cases[] = {
        // With feature 74 from 1097 the state-2 offer has its dates; the
        // reason comes with the feature.
        {profile(1096, {StoreStates}), "basePrice=0, collection=0, description='heals', disabled=true, "
                                       "icon='last.png', id=7, name='Potion', popularityScore=0, price=3000000000, "
                                       "productsCapacity=0, reasonIdDisable='sold out', state=2, stateNewUntil=0, "},
        {profile(1097, {StoreStates}), "basePrice=60, collection=0, description='heals', disabled=true, "
                                       "icon='last.png', id=7, name='Potion', popularityScore=0, price=3000000000, "
                                       "productsCapacity=0, reasonIdDisable='sold out', state=2, stateNewUntil=50, "},
        {profile(1097), "basePrice=0, collection=0, description='heals', disabled=true, icon='last.png', id=7, "
                        "name='Potion', popularityScore=0, price=3000000000, productsCapacity=0, "
                        "reasonIdDisable='', state=2, stateNewUntil=0, "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gates.client);
        use(c.gates);
        // Old pages have no home offers, also under the name "Home".
        EXPECT_THAT(read(oldStorePage(c.gates, "Home", offers)),
                    ElementsAre("onParseStoreCreateProducts({bannerDelay=0, banners={}, categoryName='Home', "
                                "disableReasons={}, menuFilter={}, offers={}, redirectId=0})"));
        EXPECT_THAT(read(oldStorePage(c.gates, "Potions", offers)),
                    ElementsAre("onParseStoreCreateProducts({categoryName='Potions', disableReasons={}, "
                                "menuFilter={}, offers={{" + c.fields +
                                "subOffers={{coinType=0, count=0, description='s', disabled=false, icons={'s.png'}, "
                                "id=0, name='small', parent='Potion', price=0, state=0}}, tryOnType=0, type=0}}, "
                                "redirectId=0})"));
    }
}

TEST_F(StoreMessages, ACutStoreMessageRaisesNothing)
{
    const Profile gates = profile(1311, {StoreStates});
    use(gates);
    const std::vector<std::string> whole = {
        storeHistory(gates, 1, 2, {{.description = "x"}}),
        storeCategories(gates, {{.name = "a", .icons = {"i"}}}),
        storePage(gates, {.category = "Search", .offers = {{.name = "n", .subOffers = {{.state = 2}}, .type = 0}}}),
        storePage(gates, {.category = "Home", .homeOffers = {{.name = "h", .type = 2}}, .banners = {{}}}),
        purchaseStatus(gates, "ok"),
    };
    for (const std::string& message : whole) {
        for (size_t size = 1; size < message.size(); ++size) {
            feed(message.substr(0, size));
            EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("eof"))) << size;
            EXPECT_THAT(recorder->takeLines(), IsEmpty()) << size;
        }
    }
}

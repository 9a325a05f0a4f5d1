/*
 * Turns plain structs into server messages, feeds them to the client's parser and compares the
 * script events that come out, each recorded as one line of text. A test picks a Profile of
 * versions and features and applies it with use() before reading; where the layout depends on the
 * profile, the writer is given the same one, so that both sides agree on it. Recorded lines and
 * errors are kept in the fixture and emptied by the calls that take them, so a check has to follow
 * its own message.
 */
#include "RecordedProtocolFixture.h"

#include "support/CraftRewardWire.h"

using namespace worldwire;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// The imbuing, forge, prey and daily reward messages, read from the server's
// writers. A world time after the one under test shows that it was read to
// its last byte.
class CraftRewardMessages : public RecordedProtocol
{
protected:
    // These are feature numbers for the list in profile(); a feature left out of that list is off.
    static constexpr uint8_t ForgeGrades = 93;
    // Adds two bytes to the forge settings, and the two convergence dust entries to their event.
    static constexpr uint8_t Convergence = 119;
    static constexpr uint8_t PreyRerollsIgnored = 97;
    static constexpr uint8_t ShortRerollPrice = 134;
    // The expected lines show these two as 101 and 109. Classified has its tier after its id in a
    // message.
    static constexpr uint16_t Plain = ItemTable::Plain;
    static constexpr uint16_t Classified = ItemTable::Classified;

    // Hands the base the bytes of the marker message and the line it must print. A parser that
    // stops early or reads too far gets the marker wrong.
    CraftRewardMessages() : RecordedProtocol(worldTimeMarker(), "onChangeWorldTime(1, 2)") {}

    // Static, because the constructor calls it before the base exists. The bytes are an opcode and
    // the 1 and 2 that the expected line prints.
    static std::string worldTimeMarker() { return std::string("\xEF\x01\x02", 3); }

    void SetUp() override
    {
        RecordedProtocol::SetUp();
        // Tiered imbuements come with 1510.
        g_gameConfig.setLastSupportedVersion(1510);
        loadUpgradeClassification();
        // Prints an item as its id and count, so five of item 101 appear as Item101x5 in the
        // expected lines.
        recorder->describeObjects("function(o) return 'Item' .. o:getId() .. 'x' .. o:getCountOrSubType() end");
        // The two forge events have no "on": forwarders show what reached them.
        run("g_game.forgeData = function(...) g_game.onForgeData(...) end\n"
            "g_game.forgeResultData = function(...) g_game.onForgeResultData(...) end");
    }
};

TEST_F(CraftRewardMessages, ImbuementsBeforeTiersCarryTheirGroupAndRates)
{
    // The cost is above 2147483647 and the duration above 65535, so a signed 32-bit or a 16-bit
    // read would change the line.
    const ServerImbuement vampirism = {.id = 1, .name = "Vamp", .description = "life", .group = "Basic",
                                       .imageId = 3, .duration = 72000, .premium = true,
                                       .sources = {{.itemId = Plain, .description = "blood", .count = 5}},
                                       .cost = 3000000000, .successRate = 90, .protectionCost = 10000};
    // Table keys are printed in alphabetical order, whatever order the message has, and expected
    // text has to follow that.
    const std::string vampirismText = "{cost=3000000000, description='life', duration=72000, group='Basic', id=1, "
                                      "imageId=3, name='Vamp', premiumOnly=true, protectionCost=10000, "
                                      "sources={{description='blood', item=Item101x5}}, successRate=90}";
    const Profile gates = profile(1100);
    use(gates);
    // Always an item's window; an item without a type only has no tier.
    EXPECT_THAT(read(imbuementWindow(gates, {.type = 0, .itemId = 999,
                                             .slots = {{.flag = 0}, {.flag = 1, .imbuement = vampirism, .first = 60,
                                                                     .second = 4000000000}},
                                             .imbuements = {vampirism},
                                             .needed = {{.id = Plain, .count = 7}}})),
                // Slot 1 alone is an array of one.
                ElementsAre("onImbuementItem(999, 0, 2, {{" + vampirismText + ", 60, 4000000000}}, {" +
                            vampirismText + "}, {Item101x7})"));
    // A classified item's tier follows its id.
    EXPECT_THAT(read(imbuementWindow(gates, {.itemId = Classified, .tier = 2})),
                ElementsAre("onImbuementItem(109, 2, 0, {}, {}, {})"));
}

TEST_F(CraftRewardMessages, TieredImbuementWindowsByType)
{
    // Sets a tier and no group. The client names the group itself: 0 is Basic, 1 Intricate, 2
    // Powerful, and both 3 and 200 give Unknown.
    const auto tiered = [](uint8_t tier) {
        return ServerImbuement{.id = 9, .name = "n", .description = "d", .tier = tier, .imageId = 1, .duration = 2,
                               .cost = 4};
    };
    // Sources, protection cost and success rate are not set above, yet the event has them, as an
    // empty list, 0 and 100, so scripts find the same keys as before tiers.
    const auto text = [](const std::string& group) {
        return "{cost=4, description='d', duration=2, group='" + group +
               "', id=9, imageId=1, name='n', premiumOnly=false, protectionCost=0, sources={}, successRate=100}";
    };
    const Profile gates = profile(1510);
    use(gates);
    EXPECT_THAT(read(imbuementWindow(gates, {.type = 0, .first = 3, .second = 4000000000})),
                ElementsAre("onOpenImbuementWindow(3, 4000000000)"));
    // Slots whose flag is not 1 are absent; the keys count from 0.
    EXPECT_THAT(read(imbuementWindow(gates, {.type = 1, .itemId = Plain,
                                             .slots = {{.flag = 1, .imbuement = tiered(0), .first = 1, .second = 2},
                                                       {.flag = 0}, {.flag = 2},
                                                       {.flag = 1, .imbuement = tiered(1), .first = 3, .second = 4}},
                                             .imbuements = {tiered(2), tiered(3)}})),
                ElementsAre("onImbuementItem(101, 0, 4, {[0]={" + text("Basic") + ", 1, 2}, [3]={" +
                            text("Intricate") + ", 3, 4}}, {" + text("Powerful") + ", " + text("Unknown") +
                            "}, {})"));
    // A scroll window reports neither an item nor slots. The two needed entries have the same id
    // and stay separate, each with its own count.
    EXPECT_THAT(read(imbuementWindow(gates, {.type = 2, .imbuements = {tiered(200)},
                                             .needed = {{.id = Plain, .count = 1}, {.id = Plain, .count = 2}}})),
                ElementsAre("onImbuementScroll({" + text("Unknown") + "}, {Item101x1, Item101x2})"));
    // An item without a type ends the message.
    refused(imbuementWindow(gates, {.type = 1, .itemId = 999}),
            "unable to resolve thing type for item id 999");
}

TEST_F(CraftRewardMessages, AnUnknownImbuementWindowTypeTakesTheRestOfTheMessage)
{
    // The test calls feed() for the bad message and not read(), because here the world time must
    // be swallowed and its line would be a failure.
    const Profile gates = profile(1510);
    use(gates);
    // Bytes after the type would otherwise be read as opcodes: here a world time.
    EXPECT_EQ(feed(std::string("\xEB\x03", 2) + worldTimeMarker()), 0);
    EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("unexpected windowType 3")));
    EXPECT_THAT(recorder->takeLines(), IsEmpty());
    // The next message is read as usual, so an unknown type costs one message and not the session.
    EXPECT_THAT(read(std::string("\xEC", 1)), ElementsAre("onCloseImbuementWindow()"));
}

TEST_F(CraftRewardMessages, ForgeDataByFeatureAndVersion)
{
    // 4294967306 is 2^32 + 10 and would come out as 10 from a 32-bit read; 9007199254740992 is
    // 2^53, up to which a double holds every whole number. The other settings count from 1 to 11,
    // so that a swap shows. Of the two dust limits 300 does not fit a byte and 200 does.
    const ServerForgeData data = {
        .classes = {{.classId = 1, .tiers = {{.tier = 1, .price = 3000000000}, {.tier = 2, .price = 4294967306}}}},
        .grades = {{1, 2}},
        .convergenceFusion = {{.tier = 3, .price = 9007199254740992}},
        .convergenceTransfer = {},
        .dustPercent = 1, .dustToSliver = 2, .sliverToCore = 3, .dustPercentUpgrade = 4,
        .maxDustLevel = 300, .maxDustCap = 200,
        .normalDustFusion = 5, .convergenceDustFusion = 6, .normalDustTransfer = 7, .convergenceDustTransfer = 8,
        .chanceBase = 9, .chanceImproved = 10, .reduceTierLoss = 11};
    const std::string prices = "classPrices={{classId=1, tiers={{price=3000000000, tier=1}, {price=4294967306, "
                               "tier=2}}}}";
    // Without grades these come out as zero although the message carries the values.
    const std::string zeros = "dustPercent=0, dustPercentUpgrade=0, dustToSliver=0, fusionChanceBase=0, "
                              "fusionChanceImproved=0, fusionGrades={}, fusionReduceTierLoss=0";
    // The step from 11 to 13 bytes is one more byte for each of the two dust limits. At one byte
    // 300 becomes 300 - 256 = 44, the maxDustLevel expected at 1315 with grades, while 200 is
    // unchanged. Without convergence its two price lists are still in the event, empty, but its
    // two dust keys are missing.
    const struct
    {
        Profile gates;
        std::string event;
    } cases[] = {
        // Without grades the settings are read past: 11 bytes, 13 from 1316,
        // two more with convergence.
        {profile(1315), "onForgeData({" + prices + ", convergenceFusionPrices={}, convergenceTransferPrices={}, " +
                            zeros + ", hasConvergence=false, maxDustCap=0, maxDustLevel=0, normalDustFusion=0, "
                                    "normalDustTransfer=0, sliverToCore=0})"},
        {profile(1316, {Convergence}),
         "onForgeData({" + prices + ", convergenceDustFusion=0, convergenceDustTransfer=0, "
                                    "convergenceFusionPrices={}, convergenceTransferPrices={}, " + zeros +
             ", hasConvergence=true, maxDustCap=0, maxDustLevel=0, normalDustFusion=0, normalDustTransfer=0, "
             "sliverToCore=0})"},
        // Below 1316 the dust limits are a byte each.
        {profile(1315, {ForgeGrades}),
         "onForgeData({" + prices + ", convergenceFusionPrices={}, convergenceTransferPrices={}, dustPercent=1, "
                                    "dustPercentUpgrade=4, dustToSliver=2, fusionChanceBase=9, "
                                    "fusionChanceImproved=10, fusionGrades={{exaltedCores=2, tier=1}}, "
                                    "fusionReduceTierLoss=11, hasConvergence=false, maxDustCap=200, maxDustLevel=44, "
                                    "normalDustFusion=5, normalDustTransfer=7, sliverToCore=3})"},
        {profile(1316, {ForgeGrades, Convergence}),
         "onForgeData({" + prices + ", convergenceDustFusion=6, convergenceDustTransfer=8, "
                                    "convergenceFusionPrices={{price=9007199254740992, tier=3}}, "
                                    "convergenceTransferPrices={}, dustPercent=1, dustPercentUpgrade=4, "
                                    "dustToSliver=2, fusionChanceBase=9, fusionChanceImproved=10, "
                                    "fusionGrades={{exaltedCores=2, tier=1}}, fusionReduceTierLoss=11, "
                                    "hasConvergence=true, maxDustCap=200, maxDustLevel=300, normalDustFusion=5, "
                                    "normalDustTransfer=7, sliverToCore=3})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gates.client << " with " << c.gates.features.size() << " features");
        use(c.gates);
        EXPECT_THAT(read(forgeData(c.gates, data)), ElementsAre(c.event));
    }
    // At 1316 with convergence and no grades exactly 15 bytes follow the prices.
    const Profile gates = profile(1316, {Convergence});
    // The 2 is the opcode and the count of an empty price list; 15 is 13 bytes of settings and 2
    // for convergence.
    EXPECT_EQ(forgeData(gates, {}).size(), 2u + 15);
}

TEST_F(CraftRewardMessages, OpeningTheForgeListsItsCandidates)
{
    const Profile gates = profile(1281);
    use(gates);
    const ServerForgeItem a = {.id = 101, .tier = 1, .count = 2};
    // Prints tier=3 as a donor but tier=0 as a receiver, because receivers come without a tier.
    const ServerForgeItem b = {.id = 109, .tier = 3, .count = 1};
    // The groups of convergenceFusion stay nested: the first keeps its three items in order, the
    // repeated one included, and the second its single item.
    EXPECT_THAT(read(openForge({.fusionItems = {a},
                                .convergenceFusion = {{a, b, a}, {b}},
                                .transfers = {{.donors = {a, b}, .receivers = {b}}},
                                .convergenceTransfers = {},
                                .dustLevel = 300})),
                ElementsAre("onOpenForge({convergenceFusion={{{count=2, id=101, tier=1}, {count=1, id=109, tier=3}, "
                            "{count=2, id=101, tier=1}}, {{count=1, id=109, tier=3}}}, convergenceTransfers={}, "
                            "dustLevel=300, fusionItems={{count=2, id=101, tier=1}}, transfers={{donors={{count=2, "
                            "id=101, tier=1}, {count=1, id=109, tier=3}}, receivers={{count=1, id=109, tier=0}}}}})"));
    // Empty lists are still passed, as empty tables, so a script can walk them without a test for
    // nil.
    EXPECT_THAT(read(openForge({})),
                ElementsAre("onOpenForge({convergenceFusion={}, convergenceTransfers={}, dustLevel=0, "
                            "fusionItems={}, transfers={}})"));
}

TEST_F(CraftRewardMessages, ForgeHistoryAndClosing)
{
    const Profile gates = profile(1100);
    use(gates);
    // Three messages go through in one read, so each has to end exactly where the next opcode
    // starts. The third argument is the number of entries.
    EXPECT_THAT(read(forgeHistory(2, 5, {{.createdAt = 4000000000, .action = 1, .description = "fused", .bonus = 3}}) +
                     forgeHistory(1, 1, {}) + closeForge()),
                ElementsAre("onBrowseForgeHistory(2, 5, 1, {{actionType=1, bonus=3, createdAt=4000000000, "
                            "description='fused'}})",
                            "onBrowseForgeHistory(1, 1, 0, {})", "onCloseForgeCloseWindows()"));
}

TEST_F(CraftRewardMessages, ForgeResultsByActionAndBonus)
{
    // Left, right and bonus item have different ids and tiers, so the line shows which of them was
    // used.
    const ServerForgeResult base = {.convergence = true, .success = false, .leftId = 101, .leftTier = 1,
                                    .rightId = 109, .rightTier = 2, .cores = 4, .bonusId = 55, .bonusTier = 6};
    const struct
    {
        uint8_t action, bonus;
        // The body without its opcode. The plain form is 10 bytes: action, two flags, a two-byte
        // id and a tier for each side, and the bonus. Bonus 2 adds a byte of cores for 11, and
        // bonuses 4 to 8 add an id and a tier for 13.
        size_t size;
        std::string changed;
    } cases[] = {
        // Action 1 ends with a filler byte: no bonus, no cores.
        {1, 2, 10, "actionType=1, bonus=0, convergence=true, coreCount=0, leftItemId=101, leftTier=1"},
        {0, 2, 11, "actionType=0, bonus=2, convergence=true, coreCount=4, leftItemId=101, leftTier=1"},
        {0, 3, 10, "actionType=0, bonus=3, convergence=true, coreCount=0, leftItemId=101, leftTier=1"},
        // Bonuses 4 to 8 replace the left item.
        {0, 4, 13, "actionType=0, bonus=4, convergence=true, coreCount=0, leftItemId=55, leftTier=6"},
        {0, 5, 13, "actionType=0, bonus=5, convergence=true, coreCount=0, leftItemId=55, leftTier=6"},
        {2, 8, 13, "actionType=2, bonus=8, convergence=true, coreCount=0, leftItemId=55, leftTier=6"},
        {0, 9, 10, "actionType=0, bonus=9, convergence=true, coreCount=0, leftItemId=101, leftTier=1"},
    };
    const Profile gates = profile(1281);
    use(gates);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.action) << "/" << int(c.bonus));
        ServerForgeResult result = base;
        result.action = c.action;
        result.bonus = c.bonus;
        const std::string message = forgeResult(result);
        EXPECT_EQ(message.size(), 1 + c.size);
        EXPECT_THAT(read(message), ElementsAre("onForgeResultData({" + c.changed +
                                               ", rightItemId=109, rightTier=2, success=false})"));
    }
}

// 1280 is one below the 1281 that the forge tests use. Neither message raises an event, so the
// world time after each is what shows that the right number of bytes was taken.
TEST_F(CraftRewardMessages, BelowTheForgeVersionItsOpcodesMeanOtherThings)
{
    const Profile gates = profile(1280);
    use(gates);
    // 0x8A has no body: the next byte is an opcode.
    EXPECT_THAT(read(std::string("\x8A", 1)), IsEmpty());
    // 0x87 lists trappers.
    EXPECT_THAT(read(trappers({})), IsEmpty());
}

TEST_F(CraftRewardMessages, PreySlotsByStateAndVersion)
{
    const ServerOutfit look = {.lookType = 1, .head = 1, .body = 2, .legs = 3, .feet = 4};
    const std::string lookText = "{auxType=0, body=2, feet=4, head=1, legs=3, type=1}";
    // 70000 does not fit 16 bits: 70000 - 65536 = 4464, the time expected at 1149. The four
    // numbers differ, so the line shows which of them a state passes.
    const ServerPreySlot slot = {.slot = 2, .value = 7, .first = 1, .second = 300, .third = 3, .fourth = 400,
                                 .monsters = {{"rat", look}, {"bat", look}}, .races = {10, 20},
                                 .time = 70000, .tail = 9};
    const struct
    {
        uint8_t state;
        // '%' stands for the time and tail of the version under test and '#' for the longer tail
        // of the active state. States 3 and 4 carry monsters, 5 and 6 race ids; state 4 passes
        // three of the four numbers and state 2 all four.
        std::string event;
    } cases[] = {
        {0, "onPreyLocked(2, 7, %)"},
        {1, "onPreyInactive(2, %)"},
        {2, "onPreyActive(2, 'rat', " + lookText + ", 1, 300, 3, 400, #)"},
        {3, "onPreySelection(2, {'rat', 'bat'}, {" + lookText + ", " + lookText + "}, %)"},
        {4, "onPreySelectionChangeMonster(2, {'rat', 'bat'}, {" + lookText + ", " + lookText + "}, 1, 300, 3, %)"},
        {5, "onPreyListSelection(2, {10, 20}, %)"},
        {6, "onPreyWildcardSelection(2, {10, 20}, %)"},
        {7, ""},
    };
    // Below 1150 the time is a u16 and the tail byte 0; the active state
    // passes 0 before its last byte.
    for (const auto& [client, tail, activeTail] :
         {std::tuple<uint16_t, std::string, std::string>{1149, "4464, 0", "4464, 0, 0"},
          {1150, "70000, 9", "70000, 0, 9"}}) {
        const Profile gates = profile(client);
        use(gates);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << client << " state " << int(c.state));
            ServerPreySlot sent = slot;
            sent.state = c.state;
            std::string event = c.event;
            if (const size_t at = event.find('%'); at != std::string::npos)
                event.replace(at, 1, tail);
            if (const size_t at = event.find('#'); at != std::string::npos)
                event.replace(at, 1, activeTail);
            const std::string message = preyData(gates, sent);
            // An unknown state ends after the opcode, the slot and the state, 3 bytes, and raises
            // no event.
            if (event.empty()) {
                EXPECT_EQ(message.size(), 3u);
                EXPECT_THAT(read(message), IsEmpty());
            } else {
                EXPECT_THAT(read(message), ElementsAre(event));
            }
        }
    }
}

TEST_F(CraftRewardMessages, PreyRerollsTimesAndPrices)
{
    const Profile plain = profile(1150);
    use(plain);
    EXPECT_THAT(read(preyFreeRerolls(plain, 1, 600) + preyTimeLeft(2, 700)),
                ElementsAre("onPreyFreeRerolls(1, 600)", "onPreyTimeLeft(2, 700)"));
    // The feature drops the event and not the bytes: the message is still read to its end, or the
    // world time after it would fail.
    const Profile ignored = profile(1150, {PreyRerollsIgnored});
    use(ignored);
    EXPECT_THAT(read(preyFreeRerolls(ignored, 1, 600)), IsEmpty());

    // Sizes are without the opcode. The first case has a newer client but protocol 1229, so only
    // the price is sent and the other two arguments are 0. The last two give the same event from 6
    // and from 16 bytes, so the ten extra bytes of the long form are read past.
    const struct
    {
        Profile gates;
        size_t size;
        std::string event;
    } prices[] = {
        // The protocol version, not the client's, decides.
        {profile(1300, {}, 1229), 4, "onPreyRerollPrice(3000000000, 0, 0)"},
        {profile(1100, {ShortRerollPrice}, 1230), 6, "onPreyRerollPrice(3000000000, 5, 6)"},
        {profile(1100, {}, 1230), 16, "onPreyRerollPrice(3000000000, 5, 6)"},
    };
    for (const auto& c : prices) {
        SCOPED_TRACE(c.gates.protocol);
        use(c.gates);
        const std::string message = preyRerollPrice(c.gates, 3000000000, 5, 6);
        EXPECT_EQ(message.size(), 1 + c.size);
        EXPECT_THAT(read(message), ElementsAre(c.event));
    }
}

TEST_F(CraftRewardMessages, TheRewardWallOpensByState)
{
    use(profile(1100));
    // The event does not keep the order of the struct: 7 is set before 8 and passed after it.
    EXPECT_THAT(read(rewardWall({.a = 1, .b = 4000000000, .c = 3, .state = 0, .d = 500, .e = 600, .f = 7, .g = 8})),
                ElementsAre("onOpenRewardWall(1, 4000000000, 3, 0, '', 500, 600, 8, 7)"));
    // States 1 and 2 carry a message. A value that is not sent arrives as 0, so the numbers after
    // the text are 0, 0, 8, 0 for the first message, and 9, 0, 8, 0 for the second, which has the
    // optional one.
    EXPECT_THAT(read(rewardWall({.a = 1, .b = 2, .c = 3, .state = 1, .message = "later", .hasD = false, .g = 8}) +
                     rewardWall({.a = 1, .b = 2, .c = 3, .state = 2, .message = "x", .hasD = true, .d = 9, .g = 8})),
                ElementsAre("onOpenRewardWall(1, 2, 3, 1, 'later', 0, 0, 8, 0)",
                            "onOpenRewardWall(1, 2, 3, 2, 'x', 9, 0, 8, 0)"));
}

TEST_F(CraftRewardMessages, DailyRewardDaysByModeAndBundleType)
{
    use(profile(1100));
    const ServerRewardDay choice = {.mode = 1, .toSelect = 2,
                                    .items = {{.itemId = 101, .name = "rope", .weight = 4000000000}}};
    // Each bundle type has its own fields: 1 the id, name and count, 2 the count, 3 the id and 4
    // none. The client adds the names of types 2 and 3 itself.
    const ServerRewardDay bundle = {.mode = 2, .bundle = {{.type = 1, .itemId = 102, .name = "gold", .count = 50},
                                                          {.type = 2, .count = 3},
                                                          {.type = 3, .itemId = 120},
                                                          {.type = 4}}};
    const ServerRewardDay other = {.mode = 3};
    const std::string choiceText = "{bundleItems={}, itemsToSelect=2, redeemMode=1, selectableItems={{itemId=101, "
                                   "name='rope', weight=4000000000}}}";
    const std::string bundleText = "{bundleItems={{bundleType=1, count=50, itemId=102, name='gold'}, {bundleType=2, "
                                   "count=3, itemId=0, name='Prey Wildcards'}, {bundleType=3, count=0, itemId=120, "
                                   "name='XP Boost'}, {bundleType=4, count=0, itemId=0, name=''}}, itemsToSelect=0, "
                                   "redeemMode=2, selectableItems={}}";
    const std::string otherText = "{bundleItems={}, itemsToSelect=0, redeemMode=3, selectableItems={}}";
    // A day in the message is a pair, free reward first. The event splits the pairs: free gets
    // choice and other, premium gets bundle and choice, and days=2 counts the pairs.
    EXPECT_THAT(read(dailyReward({.days = {{choice, bundle}, {other, choice}},
                                  .bonuses = {{"double", 1}, {"", 2}},
                                  .maxDragons = 4})),
                ElementsAre("onDailyReward({bonuses={{id=1, name='double'}, {id=2, name=''}}, days=2, freeRewards={" +
                            choiceText + ", " + otherText + "}, maxUnlockableDragons=4, premiumRewards={" +
                            bundleText + ", " + choiceText + "}})"));
    EXPECT_THAT(read(dailyReward({})),
                ElementsAre("onDailyReward({bonuses={}, days=0, freeRewards={}, maxUnlockableDragons=0, "
                            "premiumRewards={}})"));
}

TEST_F(CraftRewardMessages, RewardHistoryAndCollectionState)
{
    use(profile(1100));
    // The flag arrives as a boolean, and 2 counts as true. Three messages again share one read.
    EXPECT_THAT(read(rewardHistory({{.time = 4000000000, .flag = 2, .description = "day 1", .value = 3},
                                    {.time = 1, .flag = 0, .description = "", .value = 0}}) +
                     rewardHistory({}) + rewardCollectionState(1)),
                ElementsAre("onRewardHistory({{4000000000, true, 'day 1', 3}, {1, false, '', 0}})",
                            "onRewardHistory({})", "onDailyRewardCollectionState(1)"));
}

TEST_F(CraftRewardMessages, ACutMessageRaisesNothing)
{
    // With both features on, the forge data has grades and convergence too, so the cuts also reach
    // those fields.
    const Profile gates = profile(1510, {ForgeGrades, Convergence});
    use(gates);
    const ServerImbuement imbuement = {.name = "n", .sources = {{.itemId = Plain, .description = "s", .count = 1}}};
    // Entries are put into the lists so that cuts also fall inside an entry and not just between
    // fields.
    const std::vector<std::string> whole = {
        imbuementWindow(gates, {.type = 1, .itemId = Classified,
                                .slots = {{.flag = 1, .imbuement = imbuement}},
                                .imbuements = {imbuement}, .needed = {{.id = Plain, .count = 1}}}),
        forgeData(gates, {.classes = {{.tiers = {{}}}}, .grades = {{1, 1}}, .convergenceFusion = {{}}}),
        openForge({.fusionItems = {{}}, .convergenceFusion = {{{}}}, .transfers = {{{{}}, {{}}}}}),
        forgeHistory(1, 1, {{.description = "d"}}),
        forgeResult({.action = 0, .bonus = 4}),
        preyData(gates, {.state = 4, .monsters = {{"rat", {.lookType = 1}}}}),
        preyData(gates, {.state = 6, .races = {1}}),
        preyRerollPrice(gates, 1, 2, 3),
        rewardWall({.state = 1, .message = "m", .hasD = true}),
        dailyReward({.days = {{{.mode = 1, .items = {{.name = "i"}}}, {.mode = 2, .bundle = {{.type = 1}}}}}}),
        rewardHistory({{.description = "d"}}),
    };
    for (const std::string& message : whole) {
        // Tries every cut, from the opcode alone to one byte short of the whole.
        for (size_t size = 1; size < message.size(); ++size) {
            // Fed without the world time, whose bytes would otherwise stand in for the missing
            // ones.
            feed(message.substr(0, size));
            // One error for each cut and no event: an event may be raised only once its message is
            // complete, or scripts would get half-filled tables. The cast through uint8_t prints
            // the opcode as a positive number.
            EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("eof"))) << int(uint8_t(message[0])) << " " << size;
            EXPECT_THAT(recorder->takeLines(), IsEmpty()) << int(uint8_t(message[0])) << " " << size;
        }
    }
}

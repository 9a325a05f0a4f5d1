/*
 * Feeds encoded server messages to the client's parser and checks what reaches the Lua handlers on
 * g_game. The first test walks a table: each row sets the versions and features, installs a
 * handler that notes argument types, feeds the bytes, then compares those types and the values the
 * recorder printed. Types and values come from two separate notes, so a row can skip the value
 * comparison and still prove the argument list. The rows share one map, player and script state
 * and run in order, which the onTeleport pair depends on. The second test measures the Lua heap to
 * show that an event without a handler builds no arguments.
 */
#include "ProgressProtocolFixture.h"

#include "client/core/GameConfig.h"
#include "client/map/Map.h"
#include "support/BestiaryWire.h"
#include "support/CharacterWindowWire.h"
#include "support/CraftRewardWire.h"
#include "support/CyclopediaWire.h"
#include "support/GameSessionWire.h"
#include "support/MarketStoreWire.h"
#include "support/PlayerStatusWire.h"
#include "support/ProgressWire.h"
#include "support/TalkWire.h"

#include <lua.hpp>

using namespace worldwire;
using testing::ElementsAre;
using testing::IsEmpty;

// The game protocol's script events, each raised from its real message
// through the server's writers: every handler receives exactly its argument
// list, each argument with its Lua type and value.
class EventCatalogue : public ProgressProtocol
{
protected:
    // Leaves a global Lua function, watchTypes, that the rows call later by event name. It counts
    // with select('#', ...) because the length of a table holding nils is not reliable: the first
    // onTeleport row ends in nil and still has to read as three arguments. The handler appends one
    // line such as "onTeleport(userdata, table, nil)" to the events list, which the test reads
    // back through events().
    void SetUp() override
    {
        ProgressProtocol::SetUp();
        // Client events come with 1521.
        g_gameConfig.setLastSupportedVersion(1600);
        g_map.setAwareArea({8, 6, 9, 7});
        // Each handler notes the Lua types of its arguments, trailing nils
        // counted. The recorder notes only "on..." fields: an event without
        // the prefix is passed on to one that has it.
        run("function watchTypes(name)\n"
            "  g_game[name] = function(...)\n"
            "    local types = {}\n"
            "    for i = 1, select('#', ...) do types[i] = type((select(i, ...))) end\n"
            "    events[#events + 1] = name .. '(' .. table.concat(types, ', ') .. ')'\n"
            "    if name:sub(1, 2) ~= 'on' then g_game['on' .. name:sub(1, 1):upper() .. name:sub(2)](...) end\n"
            "  end\n"
            "end");
    }
    // The map is a global that outlives the test, so what the map description rows put on it is
    // cleared here. It goes before the base fixture's teardown, the reverse of the order in SetUp.
    void TearDown() override
    {
        g_map.clean();
        ProgressProtocol::TearDown();
    }

    // Turns a session profile into the world fixture's profile type, field by field. The rows
    // whose bytes come from the session writers need it, so that the client reads them under the
    // same versions and features they were written for.
    static Profile sessionGates(const sessionwire::Profile& session)
    {
        return {session.name, session.client, session.protocol, session.features};
    }

    // The name under which the recorder notes the event.
    static std::string recordedName(const std::string& event)
    {
        // Names such as onQuestTracker are already in the form the recorder notes.
        if (event.starts_with("on"))
            return event;
        // Must build the same name as the forwarding line in watchTypes: forgeData becomes
        // onForgeData in both places, otherwise the values of that row are never found. The cast
        // to unsigned char is needed because toupper is undefined for negative char values. The
        // name may not be empty, since substr(1) throws on an empty string.
        return "on" + std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(event[0])))) +
               event.substr(1);
    }
};

// Adding an event means adding a row. Its expected texts must follow the recorder's notation:
// strings in single quotes, table keys in alphabetical order, sequence elements without keys, and
// other integer keys in brackets, as in [0]= or [2]=.
TEST_F(EventCatalogue, EveryEventReachesItsHandlerWithItsArguments)
{
    // The rows that encode with this profile are also read under it, except onSoulsealsData, which
    // is written with it but read under a 1400 profile with feature 134.
    const Profile modern = profile(1500, {130, 134}, 1510);
    // Gives the onStoreInit row both its bytes and its gates; the address and the 25 it expects
    // come from the login answer the session writer builds for this profile.
    const sessionwire::Profile& login = sessionwire::profile("1300");
    // Stays empty. The two onTeleport rows describe the same empty world around different centres,
    // and the move from x=100 to x=105 is what turns the nil old position into a table.
    ServerWorld world;
    // Vocation, points and extra points are 2, 3 and 4 so that a swapped pair would show in the
    // expected "5, 1, 1, 2, 3, 4". The other wheel row sends canView = 0 and expects zeros and
    // empty tables after the player id.
    ServerWheel wheelSent{.playerId = 5, .changeState = 1, .vocation = 2, .points = 3, .extraPoints = 4};
    wheelSent.gems = {{1, 0, 0, 0, 0}};
    // Position 1 falls in the table's array part.
    wheelSent.basicUpgrades = {{1, 2}};
    // The wheel's first table arrives at its full length of 36 even though wheelSent gives none of
    // those entries a value, so the expected text has to spell out each zero. With canView = 0 the
    // same argument is {} instead.
    const std::string zeros = "{" + [] {
        std::string text;
        // The separator goes before each element but the first, giving "0, 0, ..." as the recorder
        // prints a sequence.
        for (int i = 0; i < 36; ++i)
            text += i ? ", 0" : "0";
        return text;
    }() + "}";
    // The name Lua's type() gives for numbers, whatever their width on the wire: a byte, a 32-bit
    // value and 5000000000 are the same type to a handler.
    const std::string number = "number";

    const Profile store = profile(1311);
    // Just below 1291, where the home page still arrives as a page of products. Under this version
    // a purchase answer also raises onParseStoreGetCoin, with the 30 and 40 it carries.
    const Profile oldStore = profile(1290);
    const Profile forge = profile(1281);
    const Profile tieredImbuing = profile(1510);
    const Profile prey = profile(1150);
    // Under this version a market entry is an {id, count} pair, here {101, 5}, and the balance of
    // 5000000000 reaches the handler.
    const Profile oldMarket = profile(1100);
    // Here an entry gains a tier between id and count, {101, 0, 5}, while the balance and the
    // vocation arrive as -1.
    const Profile tieredMarket = profile(1281);
    // A client event's payload starts with its type byte, and the rest is read by that type.
    // Numbers are little-endian: 34 12 is 0x1234 = 4660, and 00 00 00 B2 is 0xB2000000 =
    // 2986344448, which would turn negative if read as signed. Payloads with zero bytes need the
    // std::string constructor that takes a length, as the plain one stops at the first zero.
    const Profile clientEvents = profile(1521);
    // Group, success rate, protection cost, sources and the premium flag are left unset, so the
    // expected text also pins the values they arrive with, such as 'Basic' and 100.
    const ServerImbuement imbuement = {.id = 9, .name = "n", .description = "d", .imageId = 1, .duration = 2,
                                       .cost = 4};
    // Shared by the window rows for an item and for a scroll. In the item row it appears twice:
    // inside slot 0, followed by that slot's 5 and 6, and in the list of available imbuements.
    const std::string imbuementText = "{cost=4, description='d', duration=2, group='Basic', id=9, imageId=1, "
                                      "name='n', premiumOnly=false, protectionCost=0, sources={}, successRate=100}";
    // One slot filled in completely, with the state byte picking the event: 0 locked, 1 inactive,
    // 2 active, 3 selection, 4 change of monster, 5 list and 6 wildcard selection. Each state
    // passes on just a part of the fields: state 0 gives (2, 7, 70000, 9) and state 1 gives (2,
    // 70000, 9). The values 300, 400 and 70000 do not fit in 8, 8 and 16 bits, so a read that is
    // too narrow changes the expected text.
    const auto preySlot = [](uint8_t state) {
        return ServerPreySlot{.slot = 2, .state = state, .value = 7, .first = 1, .second = 300, .third = 3,
                              .fourth = 400, .monsters = {{"rat", {.lookType = 1, .head = 1, .body = 2, .legs = 3,
                                                                  .feet = 4}}},
                              .races = {10, 20}, .time = 70000, .tail = 9};
    };
    // The outfit preySlot sends, as the handler sees it: lookType becomes type, and auxType is
    // added as 0.
    const std::string look = "{auxType=0, body=2, feet=4, head=1, legs=3, type=1}";
    // Distinct numbers make each position recognisable. Sent as a buy offer it arrives as {0, 6,
    // 4, 101, 70, 0, 12, 101, 0} with the holder in a second list; sent as a sell offer,
    // onMarketReadOffer starts with 1 and has 'ana' in fifth place.
    const ServerMarketOffer offer = {.timestamp = 12, .counter = 4, .amount = 6, .price = 70, .holder = "ana"};
    // The market dates its statistics the start of the calendar's yesterday
    // (the calendar stands at 2023-11-14 22:13:20 UTC).
    ASSERT_EQ(calendarSeconds, 1700000000u);
    // 22:13:20 is 80000 seconds into the day, so today began at 1700000000 - 80000 = 1699920000,
    // and one day of 86400 seconds earlier is 1699833600. If the fixture's calendar moves, the
    // assertion above fails before this figure can mislead.
    const std::string yesterday = "1699833600";
    // Market entry reports the vocation of the local player as its last argument: this is the 7
    // that closes the first onMarketEnter row.
    player->setVocation(7);
    // 3000000000 is above the signed 32-bit range. The ids 5 and 250 are expected as 1005 and
    // 1250, so they are shifted by 1000 on the way to the handler, while the pair {9, 9} shows up
    // in none of the arguments. The flags sent as 1 and 2 are expected as false and true.
    const cyclopediawire::StoreSummary summary{3000000000u, 2, {{"Boost", 3}}, 4, 5, 1, 6, 2, 7, {5, 250}, {9, 9},
                                               {{8, "Mount", 1}}};
    Bytes hi;
    // With an argument str() writes a string in wire form; without one it returns the bytes so
    // far, which the client event rows splice in after the type byte.
    hi.str("hi");
    using bestiarywire::clientEvent;
    // The order matters for the two onTeleport rows, since the second takes its old position from
    // where the first one placed the player. An event may have several rows, because its handler
    // is removed after each.
    const struct
    {
        // The g_game field the client looks up, exactly as spelled there; forgeData and
        // forgeResultData lack the "on" prefix.
        const char* event;
        // Set before the bytes are fed. They decide which fields the client expects, so they have
        // to agree with what the writer was given.
        Profile gates;
        std::string sent;
        // One Lua type name for each argument in order, with "nil" written out for an argument
        // that arrives as nil.
        std::vector<std::string> types;
        // The argument list as the recorder prints it, parentheses included. Empty means the
        // values are not compared, though exactly one recorded call is still required.
        std::string values;
    } rows[] = {
        {"onStoreInit", sessionGates(login), sessionwire::encode(sessionwire::loginAnswer(login)),
         {"string", number}, "('https://store.test/', 25)"},
        {"onParseStoreOfferDescriptions", modern, storeOfferDescription(4294967295u, "x"), {number, "string"},
         "(4294967295, 'x')"},
        {"onParseStoreGetCoin", store, storeCoins(store, {.coins = 4000000000u, .transferable = 2}),
         {number, number}, "(4000000000, 2)"},
        // Before the new store a purchase tells the coins too.
        {"onParseStoreGetCoin", oldStore, purchaseStatus(oldStore, "bought", 30, 40), {number, number}, "(30, 40)"},
        {"onParseStoreGetCategories", store, storeCategories(store, {{.name = "a"}}), {"table"},
         "({{icons={}, name='a', state=0, subCategories={}}})"},
        {"onParseStoreCreateHome", store, storePage(store, {.category = "Home"}), {"table"},
         "({bannerDelay=0, banners={}, categoryName='Home', disableReasons={}, menuFilter={}, offers={}, "
         "redirectId=0})"},
        {"onParseStoreCreateProducts", store, storePage(store, {.category = "All"}), {"table"},
         "({categoryName='All', disableReasons={}, menuFilter={}, offers={}, redirectId=0})"},
        // Before 1291 the home page is a page of products too.
        {"onParseStoreCreateProducts", oldStore, oldStorePage(oldStore, "Home", {}), {"table"},
         "({bannerDelay=0, banners={}, categoryName='Home', disableReasons={}, menuFilter={}, offers={}, "
         "redirectId=0})"},
        {"onParseStoreGetHistory", store,
         storeHistory(store, 3, 9, {{.time = 100, .kind = 1, .amount = -250, .coinType = 2, .description = "o"}}),
         {number, number, "table"}, "(3, 9, {{100, 1, -250, 2, 'o'}})"},
        {"onParseStoreError", store, storeError(3, "no coins"), {"string", number}, "('no coins', 3)"},

        {"forgeData", forge, forgeData(forge, {.classes = {{.classId = 1, .tiers = {{.tier = 1, .price = 3000000000}}}}}),
         {"table"},
         "({classPrices={{classId=1, tiers={{price=3000000000, tier=1}}}}, convergenceFusionPrices={}, "
         "convergenceTransferPrices={}, dustPercent=0, dustPercentUpgrade=0, dustToSliver=0, fusionChanceBase=0, "
         "fusionChanceImproved=0, fusionGrades={}, fusionReduceTierLoss=0, hasConvergence=false, maxDustCap=0, "
         "maxDustLevel=0, normalDustFusion=0, normalDustTransfer=0, sliverToCore=0})"},
        {"onOpenForge", forge, openForge({.dustLevel = 300}), {"table"},
         "({convergenceFusion={}, convergenceTransfers={}, dustLevel=300, fusionItems={}, transfers={}})"},
        {"onBrowseForgeHistory", forge,
         forgeHistory(2, 5, {{.createdAt = 4000000000, .action = 1, .description = "fused", .bonus = 3}}),
         {number, number, number, "table"},
         "(2, 5, 1, {{actionType=1, bonus=3, createdAt=4000000000, description='fused'}})"},
        {"forgeResultData", forge,
         forgeResult({.action = 0, .success = true, .leftId = 101, .leftTier = 1, .rightId = 109, .rightTier = 2,
                      .bonus = 2, .cores = 4}),
         {"table"},
         "({actionType=0, bonus=2, convergence=false, coreCount=4, leftItemId=101, leftTier=1, rightItemId=109, "
         "rightTier=2, success=true})"},

        {"onOpenImbuementWindow", tieredImbuing,
         imbuementWindow(tieredImbuing, {.type = 0, .first = 3, .second = 4000000000}), {number, number},
         "(3, 4000000000)"},
        {"onImbuementItem", tieredImbuing,
         imbuementWindow(tieredImbuing, {.type = 1, .itemId = ItemTable::Plain,
                                         .slots = {{.flag = 1, .imbuement = imbuement, .first = 5, .second = 6}},
                                         .imbuements = {imbuement}, .needed = {{.id = ItemTable::Plain, .count = 7}}}),
         {number, number, number, "table", "table", "table"},
         "(101, 0, 1, {[0]={" + imbuementText + ", 5, 6}}, {" + imbuementText + "}, {Item(101)})"},
        {"onImbuementScroll", tieredImbuing,
         imbuementWindow(tieredImbuing, {.type = 2, .imbuements = {imbuement},
                                         .needed = {{.id = ItemTable::Plain, .count = 1}}}),
         {"table", "table"}, "({" + imbuementText + "}, {Item(101)})"},

        {"onPreyLocked", prey, preyData(prey, preySlot(0)), {number, number, number, number}, "(2, 7, 70000, 9)"},
        {"onPreyInactive", prey, preyData(prey, preySlot(1)), {number, number, number}, "(2, 70000, 9)"},
        {"onPreyActive", prey, preyData(prey, preySlot(2)),
         {number, "string", "table", number, number, number, number, number, number, number},
         "(2, 'rat', " + look + ", 1, 300, 3, 400, 70000, 0, 9)"},
        {"onPreySelection", prey, preyData(prey, preySlot(3)), {number, "table", "table", number, number},
         "(2, {'rat'}, {" + look + "}, 70000, 9)"},
        {"onPreySelectionChangeMonster", prey, preyData(prey, preySlot(4)),
         {number, "table", "table", number, number, number, number, number},
         "(2, {'rat'}, {" + look + "}, 1, 300, 3, 70000, 9)"},
        {"onPreyListSelection", prey, preyData(prey, preySlot(5)), {number, "table", number, number},
         "(2, {10, 20}, 70000, 9)"},
        {"onPreyWildcardSelection", prey, preyData(prey, preySlot(6)), {number, "table", number, number},
         "(2, {10, 20}, 70000, 9)"},
        {"onPreyRerollPrice", profile(1230), preyRerollPrice(profile(1230), 3000000000, 5, 6), {number, number, number},
         "(3000000000, 5, 6)"},
        {"onPreyTimeLeft", prey, preyTimeLeft(2, 700), {number, number}, "(2, 700)"},
        {"onPreyFreeRerolls", prey, preyFreeRerolls(prey, 1, 600), {number, number}, "(1, 600)"},

        {"onMarketEnter", oldMarket, marketEnter(oldMarket, 3, {{.id = ItemTable::Plain, .count = 5}}, 5000000000),
         {"table", number, number, number}, "({{101, 5}}, 3, 5000000000, 7)"},
        {"onMarketEnter", tieredMarket, marketEnter(tieredMarket, 3, {{.id = ItemTable::Plain, .count = 5}}),
         {"table", number, number, number}, "({{101, 0, 5}}, 3, -1, -1)"},
        {"onMarketDetail", oldMarket,
         marketDetail(oldMarket, {.itemId = ItemTable::Plain, .descriptions = {{2, "x"}},
                                  .purchases = {{.transactions = 7, .total = 700, .highest = 120, .lowest = 80}}}),
         {number, "table", "table", "table", number},
         "(101, {[2]='x'}, {{" + yesterday + ", 0, 7, 700, 120, 80}}, {}, 0)"},
        {"onMarketBrowse", oldMarket, marketBrowse(oldMarket, {.kind = ItemTable::Plain, .buy = {offer}}),
         {"table", "table"}, "({{0, 6, 4, 101, 70, 0, 12, 101, 0}}, {'ana'})"},
        // Once for each offer, sell offers after buy offers.
        {"onMarketReadOffer", oldMarket, marketBrowse(oldMarket, {.kind = ItemTable::Plain, .sell = {offer}}),
         {number, number, number, number, "string", number, number, number, number, number},
         "(1, 6, 4, 101, 'ana', 70, 0, 12, 101, 0)"},

        {"onOpenRewardWall", modern,
         rewardWall({.a = 1, .b = 4000000000, .c = 3, .state = 0, .d = 500, .e = 600, .f = 7, .g = 8}),
         {number, number, number, number, "string", number, number, number, number},
         "(1, 4000000000, 3, 0, '', 500, 600, 8, 7)"},
        {"onDailyReward", modern, dailyReward({.maxDragons = 4}), {"table"},
         "({bonuses={}, days=0, freeRewards={}, maxUnlockableDragons=4, premiumRewards={}})"},
        {"onRewardHistory", modern, rewardHistory({{.time = 4000000000, .flag = 2, .description = "day", .value = 3}}),
         {"table"}, "({{4000000000, true, 'day', 3}})"},
        {"onUpdateImbuementTracker", modern, imbuementTracker(ThingWriter(modern), {{.slot = 2}}), {"table"},
         "({{item=Item(101), slot=2, slots={}, totalSlots=0}})"},
        {"onWeeklyTaskData", modern, weeklyBoard({}), {"table", "table", "table"}, ""},
        {"onBountyTaskData", modern, bountyBoard({}), {"table", "table", "table"}, ""},
        {"onBountyPreferredData", modern, bountyBoard({}), {"table", number, "table"}, "({}, 0, {20, 35, 36, 300})"},
        {"onTaskHuntingShopData", modern, huntingShop({}), {"table"}, "({})"},
        {"onSoulsealsData", profile(1400, {134}), soulseals(modern, {}), {"table"}, ""},
        {"onParseCyclopediaTracker", modern, cyclopediaTracker(modern, 1, {{1, 2, 3, 4, 5, 6}}), {number, "table"},
         "(1, {{1, 2, 3, 4, 5, 6}})"},
        {"onParseCyclopediaStoreSummary", profile(1310), cyclopediawire::storeSummary(profile(1310), summary),
         {number, number, "table", number, number, "boolean", number, "boolean", number, "table", "table"},
         "(3000000000, 2, {{'Boost', 3}}, 4, 5, false, 6, true, 7, {1005, 1250}, {{8, 'Mount', 1}})"},
        {"onQuestTracker", profile(1410),
         characterwire::questTrackerList(profile(1410), 3, {{0x1234, 0x5678, "Quest", "Mission", "Text"}}),
         {number, "table"}, "(3, {{22136, 4660, 'Quest', 'Mission', 'Text'}})"},
        {"onUpdateQuestTracker", profile(1410), characterwire::questTrackerUpdate(profile(1410), 9, 0x1234, "s", "a", "b"),
         {number, number, "string", "string", "string"}, "(9, 4660, 's', 'a', 'b')"},
        {"onKillTracker", profile(1281),
         characterwire::killTracker(profile(1281), "Rat", {.lookType = Walker, .head = 1, .body = 2, .legs = 3,
                                                           .feet = 4},
                                    {{.id = ItemTable::Plain}}),
         {"string", "table", "table"}, "('Rat', {auxType=0, body=2, feet=4, head=1, legs=3, type=1}, {Item(101)})"},
        {"onImpactTracker", modern, impactTracker(2, 1, 2, "t"), {number, number, number, "string"},
         "(2, 1, 2, 't')"},
        {"onLootStats", modern, lootStats(ThingWriter(modern), {.id = ItemTable::Plain}, "n"), {"userdata", "string"},
         "(Item(101), 'n')"},
        {"onPartyAnalyzer", modern, partyAnalyzer({.first = 1, .second = 2, .byte = 3}),
         {number, number, number, "table", "table"}, "(1, 2, 3, {}, {})"},
        {"onBossCooldown", modern, bestiarywire::bossCooldowns({{7, (uint64_t{1} << 32) + 7}}), {"table"},
         "({{bossRaceId=7, cooldownTime=4294967303}})"},
        {"onSupplyStashEnter", modern, supplyStash(modern, {{1, 2}}), {"table"}, "({{1, 2}})"},
        {"onDestinyWheel", modern, wheel(modern, wheelSent),
         {number, number, number, number, number, number, "table", "table", "table", "table", "table", "table", number},
         "(5, 1, 1, 2, 3, 4, " + zeros +
             ", {}, {}, {{gemDomain=0, gemID=1, gemType=0, lesserBonus=0, locked=0, regularBonus=0, "
             "supremeBonus=0}}, {2}, {}, 0)"},
        {"onDestinyWheel", modern, wheel(modern, {.playerId = 6, .canView = 0}),
         {number, number, number, number, number, number, "table", "table", "table", "table", "table", "table", number},
         "(6, 0, 0, 0, 0, 0, {}, {}, {}, {}, {}, {}, 0)"},
        {"onWeaponProficiency", modern, weaponProficiency(1, 2, {{3, 4}}), {number, number, "table", number},
         "(1, 2, {{3, 4}}, 32)"},
        {"onWeaponProficiencyExperience", modern, weaponProficiencyExperience(1, 2, 1), {number, number, "boolean"},
         "(1, 2, true)"},
        {"onPassiveData", modern, passiveData(0, 1, 2, 0), {number, number, "boolean"}, "(1, 2, false)"},
        {"onUpdateBlessDialog", modern, blessDialog({}), {"table"}, ""},
        {"onSpellCooldown", modern, playerwire::spellCooldown(modern, 7, 4000000000u), {number, number},
         "(7, 4000000000)"},
        {"onSpellGroupCooldown", modern, playerwire::spellGroupCooldown(2, 1000), {number, number}, "(2, 1000)"},
        {"onMultiUseCooldown", modern, playerwire::multiUseCooldown(500), {number}, "(500)"},
        // The first description places the player: the old position is invalid and arrives as nil.
        {"onTeleport", profile(860), AreaWriter(ThingWriter(profile(860)), world).mapDescription(100, 100, 7),
         {"userdata", "table", "nil"}, "(LocalPlayer(268435457), {x=100, y=100, z=7}, nil)"},
        {"onTeleport", profile(860), AreaWriter(ThingWriter(profile(860)), world).mapDescription(105, 100, 7),
         {"userdata", "table", "table"}, "(LocalPlayer(268435457), {x=105, y=100, z=7}, {x=100, y=100, z=7})"},
        {"onWorldLightChange", modern, worldLight(40, 215), {"table", "table"}, ""},
        {"onNpcChatWindow", sessionGates(sessionwire::profile("1100 bare")),
         sessionwire::encode(sessionwire::npcChatWindow({7}, {{1, "Yes"}})), {"table"}, ""},
        {"onChannelEvent", modern, channelEvent(7, "ana", 3), {number, "string", number}, "(7, 'ana', 3)"},
        {"onItemInfo", profile(1100, {104}),
         characterwire::itemInfo(profile(1100, {104}), {{ItemTable::Stackable, 300, "Gold"}}), {"table"},
         "({{Item(102), 'Gold'}})"},
        {"onQuickLootContainers", modern, quickLootContainers(modern, 1, {{1, 2, 3}}), {"boolean", "table"},
         "(true, {{1, 2, 3}})"},
        {"onRestingAreaState", modern, restingAreaState(1, 0, "r"), {number, number, "string"}, "(1, 0, 'r')"},
        {"onReceiveExivaOptions", modern, characterwire::exivaOptions({1, 0, 2, 0, 0, 255}, {{{"Eve"}, {}, {"Rat"}, {}}}),
         {"boolean", "boolean", "boolean", "boolean", "boolean", "boolean", "table", "table", "table", "table"},
         "(true, false, true, false, false, true, {'Eve'}, {}, {'Rat'}, {})"},
        {"onServerError", modern, bestiarywire::serverError(3, "Try later"), {number, "string"}, "(3, 'Try later')"},
        // Every client event type with the values that type carries.
        {"onClientEvent", clientEvents, clientEvent(std::string("\x01\x09", 2)), {number, number}, "(1, 9)"},
        {"onClientEvent", clientEvents, clientEvent("\x02" + hi.str()), {number, "string"}, "(2, 'hi')"},
        {"onClientEvent", clientEvents, clientEvent("\x03" + hi.str()), {number, "string"}, "(3, 'hi')"},
        {"onClientEvent", clientEvents, clientEvent(std::string("\x04\x34\x12", 3)), {number, number}, "(4, 4660)"},
        {"onClientEvent", clientEvents, clientEvent(std::string("\x05\x07\x34\x12", 4)), {number, number, number},
         "(5, 7, 4660)"},
        {"onClientEvent", clientEvents, clientEvent(std::string("\x06\x34\x12\x07", 4)), {number, number, number},
         "(6, 4660, 7)"},
        {"onClientEvent", clientEvents, clientEvent(std::string("\x07\x34\x12\x07", 4)), {number, number, number},
         "(7, 4660, 7)"},
        {"onClientEvent", clientEvents, clientEvent("\x08" + hi.str() + "\x07"), {number, "string", number},
         "(8, 'hi', 7)"},
        {"onClientEvent", clientEvents, clientEvent(std::string("\x09\x34\x12", 3) + hi.str() + "\x07"),
         {number, number, "string", number}, "(9, 4660, 'hi', 7)"},
        {"onClientEvent", clientEvents, clientEvent(std::string("\x0A\x34\x12", 3) + hi.str()),
         {number, number, "string"}, "(10, 4660, 'hi')"},
        {"onClientEvent", clientEvents, clientEvent(std::string("\x0B\x34\x12", 3)), {number, number},
         "(11, 4660)"},
        {"onClientEvent", clientEvents, clientEvent(std::string("\x0C\x34\x12", 3)), {number, number},
         "(12, 4660)"},
        {"onClientEvent", clientEvents, clientEvent(std::string("\x0D\x00\x00\x00\xB2", 5)), {number, number},
         "(13, 2986344448)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.event);
        use(row.gates);
        // Installed per row, so that a row notes the types of its own event and not those of
        // others the same message raises.
        run(std::string("watchTypes('") + row.event + "')");
        EXPECT_EQ(feed(row.sent), 0);
        // Joined with ", " to match table.concat in watchTypes.
        std::string types;
        for (const std::string& type : row.types)
            types += (types.empty() ? "" : ", ") + type;
        // A message can raise more than one event: market offers raise onMarketBrowse and
        // onMarketReadOffer, for example. The "(" in the prefix keeps onPreySelection from
        // matching onPreySelectionChangeMonster.
        std::vector<std::string> noted;
        for (const std::string& line : events())
            if (line.starts_with(std::string(row.event) + "("))
                noted.push_back(line);
        // Demands a single call, so a handler that is called twice for one message fails just as
        // one that is not called.
        EXPECT_THAT(noted, ElementsAre(std::string(row.event) + "(" + types + ")"));
        const std::string recorded = recordedName(row.event);
        // The recorder's lines hold the values. Cutting off the name leaves "(...)", the form the
        // rows are written in.
        std::vector<std::string> values;
        for (const std::string& line : recorder->takeLines())
            if (line.starts_with(recorded + "("))
                values.push_back(line.substr(recorded.size()));
        // An expectation, not an assertion, so that a failing row still reaches the cleanup below
        // and the remaining rows run. The condition that follows therefore has to check the size
        // again before it touches values[0].
        EXPECT_EQ(values.size(), 1u);
        if (values.size() == 1 && !row.values.empty()) {
            EXPECT_EQ(values[0], row.values);
        }
        // Without this the handler would stay installed and note its event again when a later
        // row's message raises it, as the weekly, bounty and market rows may share messages.
        run(std::string("g_game['") + row.event + "'] = nil");
        EXPECT_THAT(takeErrors(), IsEmpty());
        g_game.cancelLogin();
    }
}

// Shows that arguments are converted only once a handler has been found. The evidence is the Lua
// heap: tables built for nobody would remain as garbage and raise its size. Each case then repeats
// the message with a handler, to prove that the measurement would have noticed.
TEST_F(EventCatalogue, AMissingHandlerConvertsNothing)
{
    // No recorder and no handler: each event is one lookup.
    recorder.reset();
    // Each entry becomes a small table of its own in Lua, as in {{1, 2}}, so converting 10000 of
    // them costs far more than the 100 KB margin used below.
    std::vector<std::pair<uint16_t, uint32_t>> entries;
    for (uint16_t id = 0; id < 10000; ++id)
        entries.emplace_back(id, id);
    // An item's offer without a holder's name takes 14 bytes: 4,000 of them
    // nearly fill a message. Each also raises onMarketReadOffer, without a
    // handler.
    const std::vector<ServerMarketOffer> offers(2000, {.timestamp = 1, .counter = 2, .amount = 3, .price = 4});
    const struct
    {
        Profile gates;
        std::string sent;
        const char* event;
        // The length expected of the handler's first argument. Buy and sell offers arrive in one
        // list, hence 2000 + 2000 = 4000.
        int entries;
    } cases[] = {
        {profile(1410), supplyStash(profile(1410), entries), "onSupplyStashEnter", 10000},
        {profile(1100), marketBrowse(profile(1100), {.kind = ItemTable::Plain, .buy = offers, .sell = offers}),
         "onMarketBrowse", 4000},
    };
    // The heap is measured through the C API, so that the measurement itself runs no script that
    // would allocate.
    lua_State* L = g_lua.getCurrentState();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        // The qualified call goes straight to the world fixture's version, which suits a test that
        // has already let go of its recorder.
        WorldProtocol::use(c.gates);
        // The first message interns the event names the lookups use, once
        // for the program's life: the second must leave the heap as it was.
        EXPECT_EQ(feed(c.sent), 0);
        // A full collection, so that the starting figure holds no garbage from the first message
        // that could be freed later and hide new allocations.
        lua_gc(L, LUA_GCCOLLECT, 0);
        // LUA_GCCOUNT reports whole kilobytes, so a change of less than one can go unnoticed; the
        // thousands of entries make a conversion far larger than that.
        const int before = lua_gc(L, LUA_GCCOUNT, 0);
        EXPECT_EQ(feed(c.sent), 0);
        EXPECT_EQ(lua_gc(L, LUA_GCCOUNT, 0), before);

        // With a handler the same message does fill the heap.
        run(std::string("g_game.") + c.event + " = function(list) counted = #list end");
        // The handler keeps just the length in a global, not the list. The converted tables are
        // garbage once it returns, but no full collection is forced before the next reading.
        feed(c.sent);
        EXPECT_GT(lua_gc(L, LUA_GCCOUNT, 0), before + 100);
        // Confirms that the client really read all the entries, so the unchanged heap above was
        // not due to a message that was empty or dropped.
        EXPECT_EQ(eval<int>("counted"), c.entries);
        // Two Lua statements in one chunk, which need no separator. Both the handler and its
        // result go, so the next case starts with neither and cannot pass on a stale count.
        run(std::string("g_game.") + c.event + " = nil counted = nil");
        EXPECT_THAT(takeErrors(), IsEmpty());
    }
}

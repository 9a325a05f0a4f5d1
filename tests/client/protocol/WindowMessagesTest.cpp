/*
 * Calls the send methods of ProtocolGame and compares the bytes they write with expected ones
 * spelled out in hex. The table tests hand check() rows that pair client versions and features
 * with a call and its bytes, often with a row on each side of a version or action limit. Numbers
 * of several bytes go out low byte first. Tests that need long lists or loaded item types do the
 * steps themselves: set the client version, connect a RecordingProtocol, send, then take the
 * bytes.
 */
#include "GoldenMessages.h"
#include "WorldProtocolFixture.h"
#include "client/map/Position.h"

#include <gmock/gmock.h>

namespace {

using namespace goldenwire;

using WindowMessages = GoldenMessages;

const Position At{100, 200, 7};
// The position as it is written: x and y take two bytes each and z takes one, so 100 is 64 00, 200
// is C8 00 and 7 is 07. It must be kept in step with At by hand.
const std::string AtBytes = h("64 00 C8 00 07");
constexpr uint16_t Sword = 3031; // D7 0B
const std::string SwordBytes = h("D7 0B");

// The items of a market or a window named by a number out of every loaded
// type: the tier check logs the lookup's line and counts them as untiered.
TEST_F(WindowMessages, MarketAndStore)
{
    // Arguments that a version doesn't use are still passed, to show that they leave no trace:
    // browsing at 1250 drops the kind 3, and item 0 at 1251 leaves just the opcode and kind.
    // Widths show in the zeros: the price 1000 fills eight bytes as E8 03 and six zeros, and the
    // 16-bit coin amount 0xFFFF goes out in four as FF FF 00 00.
    check({
        {"browse at 1250: the item only", 1250, 1250, {}, [](ProtocolGame& p) { p.sendBrowseMarket(3, 0x0BB8, 2); },
         h("F5 B8 0B")},
        {"browse at 1251: kind and item", 1251, 1251, {}, [](ProtocolGame& p) { p.sendBrowseMarket(3, 0x0BB8, 2); },
         h("F5 03 B8 0B")},
        {"browse at 1251 with item 0", 1251, 1251, {}, [](ProtocolGame& p) { p.sendBrowseMarket(1, 0, 2); },
         h("F5 01")},
        {"create offer", 1300, 1300, {}, [](ProtocolGame& p) { p.sendCreateMarketOffer(1, 0x0BB8, 2, 5, 1000, 1); },
         h("F6 01 B8 0B 05 00 E8 03 00 00 00 00 00 00 01")},
        {"cancel offer", 1300, 1300, {}, [](ProtocolGame& p) { p.sendCancelMarketOffer(0x01020304, 5); },
         h("F7 04 03 02 01 05 00")},
        {"accept offer", 1300, 1300, {}, [](ProtocolGame& p) { p.sendAcceptMarketOffer(0x01020304, 5, 2); },
         h("F8 04 03 02 01 05 00 02 00")},
        {"leave market", 1300, 1300, {}, [](ProtocolGame& p) { p.sendLeaveMarket(); }, h("F4")},
        {"open store with 75", 1100, 1100, {75}, [](ProtocolGame& p) { p.sendOpenStore(2, "Gear"); },
         h("FA 02") + s("Gear")},
        {"open store without 75", 1100, 1100, {}, [](ProtocolGame& p) { p.sendOpenStore(2, "Gear"); }, h("FA")},
        {"store home", 1100, 1100, {}, [](ProtocolGame& p) { p.sendRequestStoreHome(); }, h("FB 00")},
        {"premium boost", 1100, 1100, {}, [](ProtocolGame& p) { p.sendRequestStorePremiumBoost(); }, h("FB 01 01")},
        {"store offers", 1100, 1100, {}, [](ProtocolGame& p) { p.sendRequestStoreOffers("Cat", "Sub", 1, 2); },
         h("FB 02") + s("Cat") + s("Sub") + h("01 02")},
        {"useful things", 1100, 1100, {}, [](ProtocolGame& p) { p.sendRequestUsefulThings(7); }, h("FB 03 07")},
        {"offer by id", 1100, 1100, {}, [](ProtocolGame& p) { p.sendRequestStoreOfferById(0x01020304, 1, 2); },
         h("FB 04 04 03 02 01 01 02")},
        {"store search", 1100, 1100, {}, [](ProtocolGame& p) { p.sendRequestStoreSearch("axe", 1, 2); },
         h("FB 05") + s("axe") + h("01 02")},
        {"open transactions", 1100, 1100, {}, [](ProtocolGame& p) { p.sendOpenTransactionHistory(3); }, h("FD 03")},
        {"transactions at 1096: u16 then u32", 1096, 1096, {},
         [](ProtocolGame& p) { p.sendRequestTransactionHistory(0x0102, 0x03040506); }, h("FE 02 01 06 05 04 03")},
        {"transactions at 1097: u32 then u8", 1097, 1097, {},
         [](ProtocolGame& p) { p.sendRequestTransactionHistory(0x01020304, 5); }, h("FE 04 03 02 01 05")},
        {"transfer coins widened", 1100, 1100, {}, [](ProtocolGame& p) { p.sendTransferCoins("Bob", 0xFFFF); },
         h("EF") + s("Bob") + h("FF FF 00 00")},
    });
}

// The same five arguments go into each call, and the product type alone decides which of them are
// written. A type that wrote one field too many would be caught, since none of the arguments is
// empty or zero.
TEST_F(WindowMessages, BuyStoreOfferCarriesTheFieldsOfItsProductType)
{
    // The opcode and the offer id 0x10 in four bytes; the product type follows as the next byte in
    // each row.
    const std::string head = h("FC 10 00 00 00");
    const std::string text = s("t");
    // The index is the product type, so the order matters. Type 3 adds the byte 9 to the text, and
    // type 5 adds that byte and the second text, in that order; types 0 and 6 end at the type
    // itself.
    const std::vector<std::string> bytes = {
        head + h("00"),
        head + h("01") + text,
        head + h("02") + text,
        head + h("03") + text + h("09"),
        head + h("04") + text,
        head + h("05") + text + h("09") + s("u"),
        head + h("06"),
    };
    std::vector<Golden> cases;
    // The lambda below captures the type by value because check() runs it only after this loop has
    // ended. A reference to the loop variable would be dangling by then.
    for (uint8_t type = 0; type < bytes.size(); ++type)
        cases.push_back({"product type", 1100, 1100, {},
                         [type](ProtocolGame& p) { p.sendBuyStoreOffer(0x10, type, "t", 9, "u"); }, bytes[type]});
    check(cases);
}

TEST_F(WindowMessages, PreyTaskBoardForgeAndSmallRequests)
{
    // The prey value 300 is 0x012C. Action 2 writes only its low byte, 2C, while action 4 writes
    // both, 2C 01, so the value is cut off here and not limited to 255. Forge action 0 writes its
    // arguments in order with 0x0102 and 0x0405 as two bytes each, but action 2 ends right after
    // the action. Prey request and portable forge share the opcode ED.
    check({
        {"prey request", 1300, 1300, {}, [](ProtocolGame& p) { p.sendPreyRequest(); }, h("ED")},
        {"portable forge", 1300, 1300, {}, [](ProtocolGame& p) { p.sendOpenPortableForge(); }, h("ED")},
        {"prey action 2: a byte", 1300, 1300, {}, [](ProtocolGame& p) { p.sendPreyAction(1, 2, 300); },
         h("EB 01 02 2C")},
        {"prey action 4: two bytes", 1300, 1300, {}, [](ProtocolGame& p) { p.sendPreyAction(1, 4, 300); },
         h("EB 01 04 2C 01")},
        {"prey action 5: a byte", 1300, 1300, {}, [](ProtocolGame& p) { p.sendPreyAction(1, 5, 7); },
         h("EB 01 05 07")},
        {"prey action 7: nothing more", 1300, 1300, {}, [](ProtocolGame& p) { p.sendPreyAction(1, 7, 7); },
         h("EB 01 07")},
        {"soulseal 0", 1300, 1300, {}, [](ProtocolGame& p) { p.sendSoulsealFightAction(0); }, ""},
        {"soulseal 5", 1300, 1300, {}, [](ProtocolGame& p) { p.sendSoulsealFightAction(5); }, h("BA 05 00")},
        {"forge 0", 1300, 1300, {}, [](ProtocolGame& p) { p.sendForgeRequest(0, true, 0x0102, 3, 0x0405, false, true); },
         h("BF 00 01 02 01 03 05 04 00 01")},
        {"forge 1", 1300, 1300, {}, [](ProtocolGame& p) { p.sendForgeRequest(1, false, 1, 2, 3, true, false); },
         h("BF 01 00 01 00 02 03 00 01 00")},
        {"forge 2: the action only", 1300, 1300, {},
         [](ProtocolGame& p) { p.sendForgeRequest(2, true, 1, 2, 3, true, true); }, h("BF 02")},
        {"forge history", 1300, 1300, {}, [](ProtocolGame& p) { p.sendForgeBrowseHistory(4); }, h("C0 04")},
        {"offline training 6", 1300, 1300, {}, [](ProtocolGame& p) { p.sendStartOfflineTraining(6); }, h("74 06")},
        {"offline training 7", 1300, 1300, {}, [](ProtocolGame& p) { p.sendStartOfflineTraining(7); }, ""},
        {"tutorial vocation", 1300, 1300, {}, [](ProtocolGame& p) { p.sendTutorialChangeVocation(2); }, h("6E 02")},
    });
}

TEST_F(WindowMessages, TaskBoardOptionsClampOrWidenTheirValues)
{
    // The index is the option, and each call passes 300 and 7. Options with one byte for the first
    // value limit 300 to FF, unlike the prey action, which would keep 2C. Options 12 to 16 have
    // two bytes and write 2C 01. The second value appears as 07 at option 11 and as 07 00 at 15
    // and 16; the other options leave it out.
    const std::vector<std::string> tails = {
        "",      "",      "FF", "", "", "FF", "", "FF", "FF", "FF", "", "FF 07", "2C 01", "2C 01", "2C 01",
        "2C 01 07 00", "2C 01 07 00",
    };
    std::vector<Golden> cases;
    // One row for each entry of the table, 0 to 16. Each lambda needs its own copy of the option,
    // as the calls are made later, in check().
    for (uint8_t option = 0; option < tails.size(); ++option)
        cases.push_back({"option", 1300, 1300, {},
                         [option](ProtocolGame& p) { p.sendTaskBoardAction(option, 300, 7); },
                         h(fmt::format("5F {:02X} {}", option, tails[option]))});
    // The first option past the table. It must be refused and not sent with guessed fields, and
    // the log line checked below is how the caller learns of it.
    cases.push_back({"option 17", 1300, 1300, {}, [](ProtocolGame& p) { p.sendTaskBoardAction(17, 1, 1); }, ""});
    check(cases);
    // The count must be exactly one, so the line may be neither missing nor repeated.
    EXPECT_EQ(log.count(Fw::LogError, "Unknown task board action option 17"), 1);
}

TEST_F(WindowMessages, ImbuingStashQuickLootAndBlessings)
{
    // Argument order and byte order differ in places: stow kind 0 writes the closing 01 before the
    // four-byte count, although the count is passed first. The quick loot variant is written only
    // from 1332 on, but at 1331 it still decides whether item and last byte follow the position.
    // The loot list is passed a size of 5 with three ids and writes 03 00, so the count comes from
    // the list and can't disagree with it.
    check({
        {"apply at 1509 ends with the flag", 1509, 1509, {},
         [](ProtocolGame& p) { p.sendApplyImbuement(1, 0x01020304, true); }, h("D5 01 04 03 02 01 01")},
        {"apply at 1510 without it", 1510, 1510, {}, [](ProtocolGame& p) { p.sendApplyImbuement(1, 0x01020304, true); },
         h("D5 01 04 03 02 01")},
        {"clear", 1300, 1300, {}, [](ProtocolGame& p) { p.sendClearImbuement(2); }, h("D6 02")},
        {"close imbuing", 1300, 1300, {}, [](ProtocolGame& p) { p.sendCloseImbuingWindow(); }, h("D7")},
        {"select item kind 1", 1300, 1300, {}, [](ProtocolGame& p) { p.sendSelectImbuementItem(1, Sword, At, 1); },
         h("B2 01") + AtBytes + SwordBytes + h("01")},
        {"select scroll: the kind only", 1300, 1300, {},
         [](ProtocolGame& p) { p.sendSelectImbuementItem(2, 0, Position(), 0); }, h("B2 02")},
        {"durations", 1300, 1300, {}, [](ProtocolGame& p) { p.sendImbuementDurations(true); }, h("60 01")},
        {"stow kind 0 with its count", 1300, 1300, {},
         [](ProtocolGame& p) { p.sendStashStowItem(At, Sword, 0x01020304, 1, 0); },
         h("28 00") + AtBytes + SwordBytes + h("01 04 03 02 01")},
        {"stow kind 1 without", 1300, 1300, {}, [](ProtocolGame& p) { p.sendStashStowItem(At, Sword, 9, 1, 1); },
         h("28 01") + AtBytes + SwordBytes + h("01")},
        {"withdraw", 1300, 1300, {}, [](ProtocolGame& p) { p.sendStashWithdraw(Sword, 5, 2); },
         h("28 03") + SwordBytes + h("05 00 00 00 02")},
        {"quick loot at 1331, variant 2", 1331, 1331, {}, [](ProtocolGame& p) { p.sendQuickLoot(2, At, Sword, 1); },
         h("8F") + AtBytes},
        {"quick loot at 1331, variant 1", 1331, 1331, {}, [](ProtocolGame& p) { p.sendQuickLoot(1, At, Sword, 1); },
         h("8F") + AtBytes + SwordBytes + h("01")},
        {"quick loot at 1332, variant 2", 1332, 1332, {}, [](ProtocolGame& p) { p.sendQuickLoot(2, At, Sword, 1); },
         h("8F 02") + AtBytes},
        {"quick loot at 1332, variant 1", 1332, 1332, {}, [](ProtocolGame& p) { p.sendQuickLoot(1, At, Sword, 1); },
         h("8F 01") + AtBytes + SwordBytes + h("01")},
        {"loot list counts its own ids", 1300, 1300, {},
         [](ProtocolGame& p) { p.sendQuickLootBlackWhiteList(1, 5, {1, 2, 3}); }, h("91 01 03 00 01 00 02 00 03 00")},
        {"blessings", 1300, 1300, {}, [](ProtocolGame& p) { p.sendRequestBless(); }, h("CF")},
    });
}

TEST_F(WindowMessages, OpenContainerQuickLootByAction)
{
    // The part that names one item: position, item id and the last byte. Only some of the actions
    // carry it.
    const std::string thing = AtBytes + SwordBytes + h("01");
    // The index is the action. Actions 0 and 4 write the 9 and then the item, 1, 2, 5 and 6 write
    // the 9 alone, and 3 writes the boolean as 01 in its place.
    const std::vector<std::string> tails = {
        h("09") + thing, h("09"), h("09"), h("01"), h("09") + thing, h("09"), h("09"), "",
    };
    std::vector<Golden> cases;
    for (uint8_t action = 0; action < tails.size(); ++action)
        cases.push_back({"action", 1300, 1300, {},
                         [action](ProtocolGame& p) { p.sendOpenContainerQuickLoot(action, 9, At, Sword, 1, true); },
                         h(fmt::format("90 {:02X}", action)) + tails[action]});
    check(cases);
}

TEST_F(WindowMessages, ExivaOptionsGoOutOnlyWhileTheServerAllowsThem)
{
    const auto send = [](ProtocolGame& p) {
        // Six flags, then four lists. Flags and list lengths differ so that swapped arguments are
        // noticed. Each list has a two-byte count in front, and an empty one still writes its 00
        // 00; without that, the lists after it would be read from the wrong place.
        p.sendExivaOptions(true, false, true, false, false, true, {"a"}, {}, {"b", "c"}, {});
    };
    // The permission is held in the shared g_game and not passed to the call, so it has to be set
    // before check() runs the send.
    g_game.setCanUseExivaOptions(true);
    check({{"allowed", 1300, 1300, {}, send,
            h("CA 01 00 01 00 00 01 01 00") + s("a") + h("00 00 02 00") + s("b") + s("c") + h("00 00")}});
    // The same call with the permission withdrawn; nothing but the flag in g_game has changed, so
    // the difference can come only from there.
    g_game.setCanUseExivaOptions(false);
    check({{"not allowed", 1300, 1300, {}, send, ""}});
}

TEST_F(WindowMessages, HighscoresInspectionAndCharacterInformation)
{
    // Object types 1, 3 and 4 write type, item and last byte, while type 2 between them is
    // refused, so the test can't be a simple range. Inspecting a character writes the second
    // argument, 07, ahead of the four-byte id. The last two numbers of a character request go out
    // with type 3 but are left out with type 2, though both calls pass them.
    check({
        {"highscores", 1300, 1300, {},
         [](ProtocolGame& p) { p.sendRequestHighscore(1, 2, 0x01020304, "W", 3, 4, 0x0506, 5); },
         h("B1 01 02 04 03 02 01") + s("W") + h("03 04 06 05 05")},
        {"normal object", 1300, 1300, {}, [](ProtocolGame& p) { p.sendInspectionNormalObject(At); },
         h("CD 00") + AtBytes},
        {"object type 1", 1300, 1300, {}, [](ProtocolGame& p) { p.sendInspectionObject(1, Sword, 2); },
         h("CD 01") + SwordBytes + h("02")},
        {"object type 2", 1300, 1300, {}, [](ProtocolGame& p) { p.sendInspectionObject(2, Sword, 2); }, ""},
        {"object type 3", 1300, 1300, {}, [](ProtocolGame& p) { p.sendInspectionObject(3, Sword, 2); },
         h("CD 03") + SwordBytes + h("02")},
        {"object type 4", 1300, 1300, {}, [](ProtocolGame& p) { p.sendInspectionObject(4, Sword, 2); },
         h("CD 04") + SwordBytes + h("02")},
        {"inspect character: its value first", 1300, 1300, {},
         [](ProtocolGame& p) { p.sendInspectCharacter(0x01020304, 7); }, h("CE 07 04 03 02 01")},
        {"character info type 2", 1300, 1300, {},
         [](ProtocolGame& p) { p.sendRequestCharacterInfo(0x10, 2, 0x0102, 0x0304); }, h("E5 10 00 00 00 02")},
        {"character info type 3", 1300, 1300, {},
         [](ProtocolGame& p) { p.sendRequestCharacterInfo(0x10, 3, 0x0102, 0x0304); },
         h("E5 10 00 00 00 03 02 01 04 03")},
    });
}

// One call with the arguments 1, 2, 3 and "x" serves all the actions, and the action picks which
// are written and in what order. The numbers differ so that each can be recognised in the bytes.
TEST_F(WindowMessages, HouseAuctionByAction)
{
    const std::string first = h("01 00 00 00");
    const std::string second = h("02 00 00 00");
    // The third number takes eight bytes where the first two take four, so it can't be swapped
    // with them unnoticed.
    const std::string value = h("03 00 00 00 00 00 00 00");
    // The index is the action. Action 1 skips the second number and writes the first and third,
    // and action 3 puts the text between the second and the third. Actions 4 to 7 write the first
    // number alone.
    const std::vector<std::string> tails = {
        s("x"), first + value, first + second, first + second + s("x") + value, first, first, first, first, "", "",
    };
    std::vector<Golden> cases;
    for (uint8_t action = 0; action < tails.size(); ++action)
        cases.push_back({"action", 1300, 1300, {},
                         [action](ProtocolGame& p) { p.sendCyclopediaHouseAuction(action, 1, 2, 3, "x"); },
                         h(fmt::format("AD {:02X}", action)) + tails[action]});
    check(cases);
}

TEST_F(WindowMessages, BestiaryBosstiaryAndRewards)
{
    // An overview is asked for either by ids or by name, as the boolean says: with true the name
    // is dropped and a two-byte count leads the ids, with false the ids are dropped. The daily
    // rewards are given as 5 and then 3 but written as 3 and then 5, since a std::map is walked in
    // key order; their count is a single byte.
    check({
        {"bestiary", 1300, 1300, {}, [](ProtocolGame& p) { p.sendRequestBestiary(); }, h("E1")},
        {"overview by list", 1300, 1300, {},
         [](ProtocolGame& p) { p.sendRequestBestiaryOverview("Mammals", true, {1, 0x0203}); },
         h("E2 01 02 00 01 00 03 02")},
        {"overview by name", 1300, 1300, {},
         [](ProtocolGame& p) { p.sendRequestBestiaryOverview("Mammals", false, {1}); }, h("E2 00") + s("Mammals")},
        {"bestiary search", 1300, 1300, {}, [](ProtocolGame& p) { p.sendRequestBestiarySearch(0x0102); },
         h("E3 02 01")},
        {"track bestiary", 1300, 1300, {}, [](ProtocolGame& p) { p.sendStatusTrackerBestiary(0x0102, true); },
         h("2A 02 01 01")},
        {"charm rune", 1300, 1300, {}, [](ProtocolGame& p) { p.sendBuyCharmRune(1, 2, 0x0304); }, h("E4 01 02 04 03")},
        {"bosstiary", 1300, 1300, {}, [](ProtocolGame& p) { p.sendRequestBosstiaryInfo(); }, h("AE")},
        {"boss slots", 1300, 1300, {}, [](ProtocolGame& p) { p.sendRequestBossSlotInfo(); }, h("AF")},
        {"boss slot action", 1300, 1300, {}, [](ProtocolGame& p) { p.sendRequestBossSlotAction(1, 0x01020304); },
         h("B0 01 04 03 02 01")},
        {"reward wall", 1300, 1300, {}, [](ProtocolGame& p) { p.sendOpenRewardWall(); }, h("D8")},
        {"reward history", 1300, 1300, {}, [](ProtocolGame& p) { p.sendOpenRewardHistory(); }, h("D9")},
        {"daily reward in key order", 1300, 1300, {},
         [](ProtocolGame& p) { p.sendGetRewardDaily(1, {{5, 2}, {3, 1}}); }, h("DA 01 02 03 00 01 05 00 02")},
    });
}

// Counts of one byte: the ids or entries written stop where the count does.
TEST_F(WindowMessages, ByteCountedListsWriteAtMost255Entries)
{
    // A row gives the sizes from which the length is worked out: one opcode byte, the head, 255
    // entries and the tail. For the tracker at 1410 that is 1 + 1 + 255 * 2 + 3 = 515.
    struct Case
    {
        const char* what;
        uint16_t client;
        std::function<void(ProtocolGame&)> send;
        // Counts the bytes after the opcode up to and including the count byte. For the
        // proficiency pairs these are the action, the two bytes of the item and the count, 4 in
        // all.
        size_t head;
        size_t entrySize;
        size_t tail;
    };
    // 300 entries are more than a count byte can hold. Cut to a byte, 300 would become 44, and a
    // receiver would take the entries after those for the next fields.
    std::vector<uint16_t> quests(300);
    std::map<uint16_t, uint8_t> rewards;
    for (uint16_t i = 0; i < 300; ++i) {
        // Each id equals its index, so an id found in the bytes tells which entry was written
        // there.
        quests[i] = i;
        rewards[i] = 1;
    }
    const std::vector<uint8_t> perks(300, 1);
    const std::vector<Case> cases = {
        {"tracker at 1409", 1409, [&](ProtocolGame& p) { p.sendRequestTrackerQuestLog(quests, true, true, 4); }, 1, 2, 0},
        {"tracker at 1410", 1410, [&](ProtocolGame& p) { p.sendRequestTrackerQuestLog(quests, true, false, 4); }, 1, 2,
         3},
        {"daily rewards", 1300, [&](ProtocolGame& p) { p.sendGetRewardDaily(1, rewards); }, 2, 3, 0},
        {"proficiency pairs", 1300, [&](ProtocolGame& p) { p.sendWeaponProficiencyApply(Sword, perks, perks); }, 4, 2,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The version is set before the protocol is created and connected, so that the layout
        // under test applies from the start; a new recorder for each row keeps earlier bytes out.
        g_game.setClientVersion(c.client);
        RecordingProtocol recording;
        recording.connect();
        c.send(*recording.protocol);
        const std::vector<std::string> sent = recording.takeBytes();
        // Fatal checks, because the lines below index into the first message and would read past
        // its end if it were missing or short.
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0].size(), 1 + c.head + 255 * c.entrySize + c.tail);
        // The opcode is at index 0, so index head is the last byte of the head, which is the
        // count. The cast is needed because a plain char may hold 255 as -1.
        EXPECT_EQ(static_cast<uint8_t>(sent[0][c.head]), 255);
        // The length and count could be right and the message still malformed, so it is also
        // parsed for the current version; a description starting with "bad" means that this
        // failed.
        EXPECT_THAT(clientwire::describe(RecordingProtocol::currentGates(), sent[0]), testing::Not(testing::StartsWith("bad")));
    }
    // The first 255 ids in order, then the flags.
    g_game.setClientVersion(1410);
    RecordingProtocol recording;
    recording.connect();
    recording.protocol->sendRequestTrackerQuestLog(quests, true, false, 4);
    const std::string sent = recording.takeBytes().at(0);
    // Opcode and count take two bytes and each id two more, so the 255th id starts at 2 + 254 * 2
    // = 510. It is 254, or FE 00, which shows that the front of the list was kept and not its end.
    EXPECT_EQ(sent.substr(2 + 254 * 2, 2), h("FE 00"));
    // The two booleans and the 4 still close the message after a shortened list. Dropping entries
    // must not cost the fields behind them.
    EXPECT_EQ(sent.substr(sent.size() - 3), h("01 00 04"));
}

TEST_F(WindowMessages, WheelAndWeaponProficiency)
{
    // 72 zero bytes are 36 two-byte numbers, the fixed size of the points block; fewer points
    // given are filled up with zeros.
    const std::string noPoints(72, '\0');
    std::string fortyPoints;
    std::vector<uint16_t> forty;
    for (uint16_t i = 1; i <= 40; ++i) {
        forty.push_back(i);
        // All 40 points go into the call but only 36 into the expected bytes. They count up from
        // 1, so the text also fixes which ones are kept.
        if (i <= 36)
            fortyPoints += h(fmt::format("{:02X} 00", i));
    }
    // A gem of 0xFFFF means none and writes a single 00; any other id, 0 included, writes 01 and
    // two bytes. So 0, 0xFFFF, 0x0102, 0xFFFF become 01 00 00, 00, 01 02 01 and 00, with one more
    // 00 to close. Applying lists of 3 and 5 pairs them up to the shorter length: the count 03,
    // then 1 with 4, 2 with 5 and 3 with 6.
    check({
        {"open wheel", 1300, 1300, {}, [](ProtocolGame& p) { p.sendOpenWheel(0x01020304); }, h("61 04 03 02 01")},
        {"no points, no gems", 1300, 1300, {},
         [](ProtocolGame& p) { p.sendApplyWheelPoints({}, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF); },
         h("62") + noPoints + h("00 00 00 00 00")},
        {"40 points: the first 36", 1300, 1300, {},
         [forty](ProtocolGame& p) { p.sendApplyWheelPoints(forty, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF); },
         h("62") + fortyPoints + h("00 00 00 00 00")},
        {"gem id 0 is a gem", 1300, 1300, {},
         [](ProtocolGame& p) { p.sendApplyWheelPoints({}, 0, 0xFFFF, 0x0102, 0xFFFF); },
         h("62") + noPoints + h("01 00 00 00 01 02 01 00 00")},
        {"gem action 1: a byte", 1300, 1300, {}, [](ProtocolGame& p) { p.sendWheelGemAction(1, 300, 9); },
         h("E7 01 2C")},
        {"gem action 2: two bytes", 1300, 1300, {}, [](ProtocolGame& p) { p.sendWheelGemAction(2, 300, 9); },
         h("E7 02 2C 01")},
        {"gem action 4: and the position", 1300, 1300, {}, [](ProtocolGame& p) { p.sendWheelGemAction(4, 300, 9); },
         h("E7 04 2C 09")},
        {"proficiency action 0", 1300, 1300, {}, [](ProtocolGame& p) { p.sendWeaponProficiencyAction(0, Sword); },
         h("B3 00") + SwordBytes},
        {"proficiency action 1", 1300, 1300, {}, [](ProtocolGame& p) { p.sendWeaponProficiencyAction(1, Sword); },
         h("B3 01")},
        {"apply with lists of 3 and 5", 1300, 1300, {},
         [](ProtocolGame& p) { p.sendWeaponProficiencyApply(Sword, {1, 2, 3}, {4, 5, 6, 7, 8}); },
         h("B3 03") + SwordBytes + h("03 01 04 02 05 03 06")},
    });
}

// With the item types loaded: the tier byte goes with an item whose type is
// classified, in any version for an offer and above 1250 for browsing kind 3.
class TieredMarket : public WorldProtocol
{
protected:
    void SetUp() override
    {
        WorldProtocol::SetUp();
        // The feature is on only while the appearances are loaded and is switched off again
        // afterwards, so it doesn't affect the messages the test sends.
        g_game.enableFeature(Zrc::GameFeatureAssetHybridMode);
        // The file has to exist before the load below, which names it from the root and without
        // its extension.
        dir.write("hybrid/appearances.dat", worldwire::ItemTable::classificationAppearances());
        // A fatal failure in SetUp keeps the test body from running; without the types, its rows
        // would fail for a reason that has nothing to do with the market.
        ASSERT_TRUE(g_things.loadAppearances("/hybrid/appearances", g_game.getProfile()));
        g_game.disableFeature(Zrc::GameFeatureAssetHybridMode);
        // Throws away whatever was logged during set-up, so that the error checks in the test see
        // only what its own calls caused.
        takeErrors();
    }
};

TEST_F(TieredMarket, TheTierByteFollowsTheItemsClassification)
{
    using worldwire::ItemTable;
    struct Case
    {
        const char* what;
        uint16_t client;
        std::function<void(ProtocolGame&)> send;
        std::string bytes;
    };
    // The fields behind the tier: the amount 5 in two bytes, the price 1000 in eight and the last
    // byte 01. They are the same with and without a tier, which shows that the tier is inserted
    // and replaces nothing.
    const std::string offerTail = h("05 00 E8 03 00 00 00 00 00 00 01");
    // Each call passes tier 2, so a missing 02 is the sender's decision. Browsing writes it only
    // if version, kind and item all allow it, and three rows each take away one of these. The
    // offer needs just a classified item, and its row at 1100 shows that the 1251 limit for
    // browsing doesn't apply.
    const std::vector<Case> cases = {
        {"browse kind 3, tiered", 1251, [](ProtocolGame& p) { p.sendBrowseMarket(3, ItemTable::Classified, 2); },
         h("F5 03 6D 00 02")},
        {"browse kind 1, tiered", 1251, [](ProtocolGame& p) { p.sendBrowseMarket(1, ItemTable::Classified, 2); },
         h("F5 01 6D 00")},
        {"browse kind 3, not tiered", 1251, [](ProtocolGame& p) { p.sendBrowseMarket(3, ItemTable::Plain, 2); },
         h("F5 03 65 00")},
        {"browse at 1250, tiered", 1250, [](ProtocolGame& p) { p.sendBrowseMarket(3, ItemTable::Classified, 2); },
         h("F5 6D 00")},
        {"offer, tiered", 1100,
         [](ProtocolGame& p) { p.sendCreateMarketOffer(1, ItemTable::Classified, 2, 5, 1000, 1); },
         h("F6 01 6D 00 02") + offerTail},
        {"offer, not tiered", 1300,
         [](ProtocolGame& p) { p.sendCreateMarketOffer(1, ItemTable::Plain, 2, 5, 1000, 1); },
         h("F6 01 65 00") + offerTail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The version must be in place before the protocol below is created, and the item types
        // loaded in SetUp have to outlast this change of profile.
        use(profile(c.client));
        RecordingProtocol recording;
        recording.connect();
        c.send(*recording.protocol);
        EXPECT_EQ(recording.takeBytes(), std::vector<std::string>{c.bytes});
    }
    // Both items used above are loaded types, so looking them up must not log anything, whether or
    // not they have a tier.
    EXPECT_THAT(takeErrors(), testing::IsEmpty());

    // An id beyond the loaded types: the lookup's line, and no tier.
    use(profile(1300));
    RecordingProtocol recording;
    recording.connect();
    // Id 5000 is 0x1388, written as 88 13. An unknown type doesn't stop the offer: it goes out
    // complete, just without the tier byte that was passed.
    recording.protocol->sendCreateMarketOffer(1, 5000, 2, 5, 1000, 1);
    EXPECT_EQ(recording.takeBytes(), std::vector<std::string>{h("F6 01 88 13") + offerTail});
    // One offer has to cost one lookup line. A second would mean that the type is looked up twice
    // for the same message.
    EXPECT_EQ(takeErrors().size(), 1u);
}

}

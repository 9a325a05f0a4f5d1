/*
 * Feeds server messages built in memory to the protocol reader and compares the text of the events
 * it raises. use() sets version and features first, and a builder whose layout depends on them
 * must get the same profile as the reader. read() returns the event lines of a whole message;
 * feed() takes damaged ones, after which takeErrors() and the recorder's takeLines() are checked.
 * Some messages change only the player object, so their tests look there. The party analyser tests
 * move the shared steadyMillis clock by hand, because it decides whether an event is raised.
 */
#include "ProgressProtocolFixture.h"

#include "client/world/LocalPlayer.h"
#include "support/ProgressWire.h"

#include <map>

using namespace worldwire;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// A race's outfit with no outfit features on.
std::string look(int type)
{
    // The keys stand in alphabetical order, as in the event lines written out by hand below. The
    // comparison is on plain text, so a key added to the outfit table has to go in at its sorted
    // place.
    return "{auxType=0, body=0, feet=0, head=0, legs=0, type=" + std::to_string(type) + "}";
}

}

// The trackers, analysers and windows, and the messages read only to stay in
// step.
class TrackerMessages : public ProgressProtocol
{};

// Each row is one message that raises exactly one event. Kinds of the same message sit in separate
// rows because the kind decides how many fields follow; a field that a kind lacks still reaches
// the event as 0 or an empty string.
TEST_F(TrackerMessages, SmallWindowEventsCarryTheirFields)
{
    // One profile serves both the reader and the builders that take gates, so the two agree on the
    // layout at 1320.
    const Profile gates = profile(1320);
    use(gates);
    const struct
    {
        const char* name;
        std::string sent;
        // Several rows use values above 2147483647, such as 4000000000 and 4294967295. Read or
        // passed on as a signed 32-bit number, these would print as negative and the text would
        // differ.
        std::string event;
    } cases[] = {
        {"loot stats", lootStats(writer, {.id = ItemTable::Stackable, .count = 7}, "gold"),
         "onLootStats(Item(102), 'gold')"},
        {"supply tracker", supplyTracker(3031), "onSupplyTracker(3031)"},
        {"impact kind 0", impactTracker(0, 4000000000u), "onImpactTracker(0, 4000000000, 0, '')"},
        {"impact kind 1", impactTracker(1, 5, 9), "onImpactTracker(1, 5, 9, '')"},
        {"impact kind 2", impactTracker(2, 6, 8, "fire"), "onImpactTracker(2, 6, 8, 'fire')"},
        {"impact kind 3 is five bytes", impactTracker(3, 7), "onImpactTracker(3, 7, 0, '')"},
        {"resting area", restingAreaState(1, 0, "Rest"), "onRestingAreaState(1, 0, 'Rest')"},
        {"passive kind 0", passiveData(0, 11, 4294967295u, 2), "onPassiveData(11, 4294967295, true)"},
        {"passive kind 0, flag 0", passiveData(0, 1, 2, 0), "onPassiveData(1, 2, false)"},
        {"cyclopedia tracker from 1320", cyclopediaTracker(gates, 4, {{1, 70000, 3, 4, 5, 6}, {}}),
         "onParseCyclopediaTracker(4, {{1, 70000, 3, 4, 5, 6}, {0, 0, 0, 0, 0, 0}})"},
        {"store description", storeOfferDescription(4294967295u, "text"),
         "onParseStoreOfferDescriptions(4294967295, 'text')"},
        {"supply stash", supplyStash(gates, {{3031, 4000000000u}, {3032, 1}}),
         "onSupplyStashEnter({{3031, 4000000000}, {3032, 1}})"},
        {"quick loot", quickLootContainers(gates, 1, {{2, 3031, 0}}), "onQuickLootContainers(true, {{2, 3031, 0}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // ElementsAre with one string also checks the count, so a second event from the same
        // message fails the row.
        EXPECT_THAT(read(c.sent), ElementsAre(c.event));
    }
    // Passive kinds 1 (two bytes more) and 2 (nothing more) raise nothing.
    EXPECT_THAT(read(passiveData(1)), IsEmpty());
    EXPECT_THAT(read(passiveData(2)), IsEmpty());
}

// Pairs of neighbouring versions, so that a gate moved by one version breaks a row. Where the
// older layout lacks a field, the event keeps its shape and shows 0: the third number of the quick
// loot entry is 3 at 1332 but 0 at 1331, although the builder is given 3 both times.
TEST_F(TrackerMessages, VersionGatesAddOrDropBytes)
{
    const struct
    {
        const char* name;
        Profile gates;
        std::string sent;
        std::string event;
    } cases[] = {
        {"stash at 1409 closes with two bytes more", profile(1409), supplyStash(profile(1409), {{5, 6}}),
         "onSupplyStashEnter({{5, 6}})"},
        {"stash at 1410", profile(1410), supplyStash(profile(1410), {{5, 6}}), "onSupplyStashEnter({{5, 6}})"},
        {"quick loot at 1331 has no second id", profile(1331), quickLootContainers(profile(1331), 0, {{1, 2, 3}}),
         "onQuickLootContainers(false, {{1, 2, 0}})"},
        {"quick loot at 1332", profile(1332), quickLootContainers(profile(1332), 0, {{1, 2, 3}}),
         "onQuickLootContainers(false, {{1, 2, 3}})"},
        {"cyclopedia tracker at 1319 has no byte", profile(1319), cyclopediaTracker(profile(1319), 9, {}),
         "onParseCyclopediaTracker(0, {})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The profile changes from row to row, so it has to be set again before each read; the
        // row's message was already built for that same version.
        use(c.gates);
        EXPECT_THAT(read(c.sent), ElementsAre(c.event));
    }
    // This checks the builder, not the reader. Both stash rows expect the same event, so they
    // would also pass if the builder wrote the same layout for 1409 and 1410. With empty lists,
    // the difference of two bytes can come only from the close of the message.
    EXPECT_EQ(supplyStash(profile(1409), {}).size(), supplyStash(profile(1410), {}).size() + 2);
}

TEST_F(TrackerMessages, TheBlessDialogKeepsEveryKey)
{
    use(profile(1320));
    const std::string lossKeys = "equipPveLoss=7, equipPvpLoss=6, ";
    // The nine values are all different, so two fields read in the wrong order show up under each
    // other's key. Note that the sixth goes to equipPvpLoss and the seventh to equipPveLoss.
    ServerBlessDialog dialog{.blesses = {{0x8001, 2, 1}, {4, 0, 0}},
                             .values = {1, 2, 3, 4, 5, 6, 7, 8, 9},
                             .logs = {{4000000000u, 3, "bought"}}};
    // totalBless is the length of the bless list, here 2, and not one of the nine values. The bit
    // mask 0x8001 has to print as 32768 + 1 = 32769; as a signed 16-bit number it would be -32767.
    EXPECT_THAT(read(blessDialog(dialog)),
                ElementsAre("onUpdateBlessDialog(" +
                            fields({{"totalBless", "2"},
                                    {"blesses", "{" +
                                                    fields({{"blessBitwise", "32769"},
                                                            {"playerBlessCount", "2"},
                                                            {"store", "1"}}) +
                                                    ", " +
                                                    fields({{"blessBitwise", "4"},
                                                            {"playerBlessCount", "0"},
                                                            {"store", "0"}}) +
                                                    "}"},
                                    {"premium", "1"},
                                    {"promotion", "2"},
                                    {"pvpMinXpLoss", "3"},
                                    {"pvpMaxXpLoss", "4"},
                                    {"pveExpLoss", "5"},
                                    {"equipPvpLoss", "6"},
                                    {"equipPveLoss", "7"},
                                    {"skull", "8"},
                                    {"aol", "9"},
                                    {"logs", "{" +
                                                 fields({{"timestamp", "4000000000"},
                                                         {"colorMessage", "3"},
                                                         {"historyMessage", "'bought'"}}) +
                                                 "}"}}) +
                            ")"));
    // No blesses and no lines: both lists empty, every number still there.
    EXPECT_THAT(read(blessDialog({})),
                ElementsAre("onUpdateBlessDialog({aol=0, blesses={}, equipPveLoss=0, equipPvpLoss=0, logs={}, "
                            "premium=0, promotion=0, pveExpLoss=0, pvpMaxXpLoss=0, pvpMinXpLoss=0, skull=0, "
                            "totalBless=0})"));
}

// The position of a slot has to survive even if slots before it are inactive. The event therefore
// keeps a gap in the list and gives the full number of slots separately, since the length of a
// list with gaps can't be relied on.
TEST_F(TrackerMessages, TheImbuementTrackerLeavesHolesForInactiveSlots)
{
    use(profile(1320));
    // The middle slot of the first item is the inactive one, with an active slot on either side,
    // so a reader that packs the list or misjudges the size of an inactive slot is caught by the
    // third. The second item covers an empty slot list.
    const std::vector<ServerTrackedItem> items = {
        {.slot = 1,
         .item = {.id = ItemTable::Plain},
         .slots = {{.active = true, .name = "Vampirism", .icon = 12, .duration = 4000000000u, .state = 1},
                   {.active = false},
                   {.active = true, .name = "Void", .icon = 13, .duration = 5, .state = 0}}},
        {.slot = 9, .item = {.id = ItemTable::Stackable, .count = 3}, .slots = {}},
    };
    // Ids count from 0 and list keys from 1: the third slot has id 2 and sits at key 3. Key 2 is
    // absent, yet totalSlots is 3 because the inactive slot counts too.
    EXPECT_THAT(read(imbuementTracker(writer, items)),
                ElementsAre("onUpdateImbuementTracker({{item=Item(101), slot=1, slots={" +
                            fields({{"duration", "4000000000"},
                                    {"iconId", "12"},
                                    {"id", "0"},
                                    {"name", "'Vampirism'"},
                                    {"state", "true"}}) +
                            ", [3]=" +
                            fields({{"duration", "5"}, {"iconId", "13"}, {"id", "2"}, {"name", "'Void'"},
                                    {"state", "false"}}) +
                            "}, totalSlots=3}, {item=Item(102), slot=9, slots={}, totalSlots=0}})"));
    // An item id that names no type fails the message.
    refused(Bytes().u8(0x5D).u8(1).u8(1).u16(60000).u8(0).str(), "unable to create item");
}

TEST_F(TrackerMessages, ThePartyAnalyzerIsRaisedAtMostOnceASecond)
{
    use(profile(1320));
    // The amounts need more than 32 bits or its top bit: loot is 4294967296 + 7, supply is
    // 2147483648, and damage is 2 to the power 53, up to which a double holds whole numbers
    // exactly. A narrower type on the way to the event would change the text.
    const ServerPartyAnalyzer sent{.first = 1,
                                   .second = 4000000000u,
                                   .byte = 3,
                                   .members = {{.id = 0x10000001,
                                                .highlight = 1,
                                                .loot = (1ull << 32) + 7,
                                                .supply = 1ull << 31,
                                                .damage = 1ull << 53,
                                                .healing = 0}},
                                   .withNames = true,
                                   .names = {{0x10000001, "Knight"}}};
    const std::string event =
        "onPartyAnalyzer(1, 4000000000, 3, {{damage=9007199254740992, healing=0, highlight=1, loot=4294967303, "
        "memberID=268435457, supply=2147483648}}, {{memberID=268435457, memberName='Knight'}})";
    // Times are offsets from the start, not steps from the row before. The limit is measured from
    // the last raised event and includes its end: 999 is dropped and 1000 raised, then 1999 is
    // dropped as it is only 999 after that one. If dropped messages restarted the wait, 1000 would
    // come 1 ms after the one at 999 and be lost.
    const struct
    {
        int64_t after;
        bool raised;
    } steps[] = {{0, true}, {400, false}, {999, false}, {1000, true}, {1999, false}, {3000, true}};
    // The start is saved because the loop overwrites steadyMillis; adding each offset to the
    // moving clock would make the gaps pile up.
    const int64_t start = steadyMillis;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.after);
        steadyMillis = start + step.after;
        if (step.raised)
            EXPECT_THAT(read(partyAnalyzer(sent)), ElementsAre(event));
        else
            EXPECT_THAT(read(partyAnalyzer(sent)), IsEmpty());
    }
    // Without the names flag the fifth argument is an empty list.
    steadyMillis += 1000;
    // The last raised event was at offset 3000, where the clock still stands, so adding 1000 just
    // reaches the limit again.
    EXPECT_THAT(read(partyAnalyzer({.first = 2})), ElementsAre("onPartyAnalyzer(2, 0, 0, {}, {})"));
}

// One that comes too soon is dropped without being kept, but still read
// field by field: cut anywhere it fails, whole it ends where the next begins.
TEST_F(TrackerMessages, ADroppedPartyAnalyzerIsReadWholeAndChecked)
{
    use(profile(1320));
    // This first message is raised and starts the one-second wait that the rest of the test relies
    // on.
    EXPECT_THAT(read(partyAnalyzer({.first = 1})), ElementsAre("onPartyAnalyzer(1, 0, 0, {}, {})"));
    // The clock now stays at 500 ms for the whole loop, so each message in it falls inside the
    // wait, however many are sent.
    steadyMillis += 500;
    // One message has names and one has not, since the flag decides whether a name list follows.
    // The 300-character name has a length that doesn't fit in one byte, and the empty name sits
    // between two others.
    for (const ServerPartyAnalyzer& sent :
         {ServerPartyAnalyzer{.members = {{.id = 1, .loot = 2}, {.id = 3}}, .withNames = true,
                              .names = {{1, "Knight"}, {3, ""}, {4, std::string(300, 'x')}}},
          ServerPartyAnalyzer{.members = {{.id = 1}}, .withNames = false}}) {
        const std::string whole = partyAnalyzer(sent);
        // Starts at 1 so that the opcode is there and the message is recognised, and stops one
        // byte short of the whole.
        for (size_t length = 1; length < whole.size(); ++length) {
            SCOPED_TRACE(length);
            feed(whole.substr(0, length));
            EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("eof")));
            EXPECT_THAT(recorder->takeLines(), IsEmpty());
        }
        // Sending the message twice in one buffer shows where the first read ends: a byte too few
        // or too many would make the second start at something other than its opcode.
        EXPECT_THAT(read(whole + whole), IsEmpty());
    }
    // Dropped ones leave the last raised time: a second after it, one is raised.
    steadyMillis += 500;
    EXPECT_THAT(read(partyAnalyzer({.first = 2})), ElementsAre("onPartyAnalyzer(2, 0, 0, {}, {})"));
}

// The event lists all known races, and the ids in the message only set their done flag. Ids
// without a race come after them, with the id as name and zeros for the rest. The known races come
// as 36, 300, 20, so they are not sorted by id.
TEST_F(TrackerMessages, SoulsealsWalkTheRacesThenTheUnknownIds)
{
    use(profile(1400, {134}));
    const auto entry = [](const std::string& name, int race, int points, int category, bool done, int type) {
        return fields({{"name", "'" + name + "'"},
                       {"raceId", std::to_string(race)},
                       {"soulsealPoints", std::to_string(points)},
                       {"category", std::to_string(category)},
                       {"done", done ? "true" : "false"},
                       {"outfit", look(type)}});
    };
    // 300 twice and id 0: one entry each; 999 is in no static data.
    EXPECT_THAT(read(soulseals(profile(1400, {134}), {300, 0, 999, 300})),
                ElementsAre("onSoulsealsData({" + entry("Drake Lord", 36, 30, 2, false, 21) + ", " +
                            entry("Giant", 300, 3010, 255, true, 23) + ", " + entry("20", 20, 20, 1, false, 24) +
                            ", " + entry("999", 999, 0, 0, true, 0) + "})"));
    // With no ids sent, the same three races are listed with done false, and the entry for 999 is
    // gone because only the message had brought it in.
    EXPECT_THAT(read(soulseals(profile(1400, {134}), {})),
                ElementsAre("onSoulsealsData({" + entry("Drake Lord", 36, 30, 2, false, 21) + ", " +
                            entry("Giant", 300, 3010, 255, false, 23) + ", " + entry("20", 20, 20, 1, false, 24) +
                            "})"));
    // Without feature 134 the older lists are read past.
    use(profile(1400));
    // Nothing is raised here, but the reader still has to consume both lists; one call has entries
    // and the other has none.
    EXPECT_THAT(read(soulsealsOld({{1, 2}, {3, 4}}, 2)), IsEmpty());
    EXPECT_THAT(read(soulsealsOld({}, 0)), IsEmpty());
}

TEST_F(TrackerMessages, TheStashFlagAndHarmonyGoToThePlayer)
{
    // The versions lie on both sides of a layout change, while the outcome for the player must be
    // the same. Sending 1 and then 0 shows that the flag is really stored and also cleared, not
    // just left at its default.
    for (const uint16_t version : {1219, 1220}) {
        SCOPED_TRACE(version);
        use(profile(version));
        EXPECT_THAT(read(supplyStashAvailable(profile(version), 1)), IsEmpty());
        EXPECT_TRUE(player->isSupplyStashAvailable());
        EXPECT_THAT(read(supplyStashAvailable(profile(version), 0)), IsEmpty());
        EXPECT_FALSE(player->isSupplyStashAvailable());
    }
    use(profile(1400));
    // Subtype 0 sets the harmony number and subtype 1 the serene flag. No event is expected from
    // either, so the player's getters are the only place to see the effect.
    EXPECT_THAT(read(harmony(0, 5)), IsEmpty());
    EXPECT_EQ(player->getHarmony(), 5);
    EXPECT_THAT(read(harmony(1, 1)), IsEmpty());
    EXPECT_TRUE(player->isSerene());
    // Three virtues are seven bytes after the subtype; nothing changes.
    EXPECT_EQ(harmony(2, 0, {1, 2, 3}).size(), 2u + 7u);
    // Three messages in one buffer: subtype 2 with its virtues, then 3 and 200. Each has to end at
    // the right byte for the next to be found, and the values set above, 5 and serene, must be
    // untouched afterwards.
    EXPECT_THAT(read(harmony(2, 0, {1, 2, 3}) + harmony(3) + harmony(200)), IsEmpty());
    EXPECT_EQ(player->getHarmony(), 5);
    EXPECT_TRUE(player->isSerene());
    EXPECT_THAT(read(harmony(1, 0)), IsEmpty());
    EXPECT_FALSE(player->isSerene());
}

// These messages have no effect to look at, so what counts is that reading them goes through
// without an event. Versions next to each other and each kind get their own row where the length
// depends on them.
TEST_F(TrackerMessages, SkippedMessagesAreReadToTheirEnd)
{
    const struct
    {
        const char* name;
        Profile gates;
        std::string sent;
    } cases[] = {
        {"0xD9", profile(1400), skippedD9(7)},
        {"0xCD at 1280", profile(1280), itemPrices(profile(1280), {{ItemTable::Plain, false}, {60000, false}})},
        {"0xCD at 1281", profile(1281),
         itemPrices(profile(1281), {{ItemTable::Plain, false}, {ItemTable::Classified, true}, {60000, false}})},
        {"0x9A", profile(1400), skipped9A()},
        {"0x98", profile(1400), skipped98(1, 2)},
        {"0x63", profile(1400), byteList({1, 2, 3})},
        {"0x63 empty", profile(1400), byteList({})},
        {"0xC6", profile(1400), skippedC6({1, 2})},
        {"0xC3 kind 0", profile(1400), skippedC3(0)},
        {"0xC3 kind 1", profile(1400), skippedC3(1)},
        {"0xC3 kind 2", profile(1400), skippedC3(2)},
        {"0xAF", profile(1200), twoSignedLongs(-5, 5)},
        {"0xBB 5 at 1284", profile(1284), skippedBB(profile(1284), 5)},
        {"0xBB 5 at 1285", profile(1285), skippedBB(profile(1285), 5)},
        {"0xC7 every kind", profile(1400), skippedC7({0, 1, 2, 3, 4, 5})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.gates);
        // The row listing ItemTable::Classified needs the classification data before it is read.
        // It is picked by the start of its name, so a renamed row must keep that start or the
        // condition must change with it.
        if (std::string(c.name).starts_with("0xCD at 1281"))
            loadUpgradeClassification();
        EXPECT_THAT(read(c.sent), IsEmpty());
    }
    use(profile(1400));
    for (uint8_t subtype = 0; subtype <= 6; ++subtype) {
        // The cast makes the trace print a number; an 8-bit value would be printed as a character.
        SCOPED_TRACE(int(subtype));
        EXPECT_THAT(read(skippedBB(profile(1400), subtype)), IsEmpty());
    }
    // Subtype 1 is the two leading bytes and the closing u32.
    EXPECT_EQ(skippedBB(profile(1400), 1).size(), 1u + 2u + 4u);
    // 0xC3 closes with its last byte whatever the kind; kind 1 has one more.
    EXPECT_EQ(skippedC3(0).size(), 1u + 6u);
    EXPECT_EQ(skippedC3(1).size(), 1u + 7u);
    // A named kind-0 entry without its flag has one u64 less.
    EXPECT_THAT(read(Bytes().u8(0xC7).u16(2).u32(1).u8(0).u8(0).str("x").u8(0).u8(0).u32(1).u32(2).u32(3)
                         .u32(1).u8(0).u8(0).str("").u8(1).u8(0).str()),
                IsEmpty());
}

// A count larger than the bytes behind it has to end in one eof error. The first message claims
// 4294967295 bytes and holds two, the next claims three and holds two, and the 0xC6 one puts a
// single u32 after its 0xFFFF.
TEST_F(TrackerMessages, CountsBeyondTheMessageFailAtOnce)
{
    use(profile(1400));
    for (const std::string& sent : {byteListClaiming(0xFFFFFFFF, {1, 2}), byteListClaiming(3, {1, 2}),
                                    Bytes().u8(0xC6).u32(1).u32(0).u16(0).u8(0).u32(2).u16(0xFFFF).u32(1)
                                        .str()}) {
        feed(sent);
        EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("eof")));
        EXPECT_THAT(recorder->takeLines(), IsEmpty());
    }
}

TEST_F(TrackerMessages, EveryCutMessageFailsAndRaisesNothing)
{
    // Feature 134 is on so that the soulseals message below is read in its newer layout.
    const Profile gates = profile(1400, {134});
    use(gates);
    // The lists hold at least one entry, so that cuts also fall inside entries and not just
    // between the fixed fields. A builder that takes gates must get these, or the cuts would be
    // made in a layout the reader doesn't expect.
    const std::vector<std::string> messages = {
        lootStats(writer, {.id = ItemTable::Stackable, .count = 7}, "g"),
        supplyTracker(1),
        impactTracker(2, 1, 1, "t"),
        restingAreaState(1, 2, "r"),
        blessDialog({.blesses = {{1, 2, 3}}, .logs = {{1, 2, "l"}}}),
        passiveData(0, 1, 2, 3),
        passiveData(1),
        imbuementTracker(writer, {{.slot = 1, .slots = {{.active = true, .name = "n"}, {.active = false}}}}),
        partyAnalyzer({.members = {{.id = 1}}, .withNames = true, .names = {{1, "k"}}}),
        supplyStash(gates, {{1, 2}}),
        supplyStashAvailable(gates, 1),
        harmony(0, 1),
        harmony(2, 0, {1}),
        quickLootContainers(gates, 1, {{1, 2, 3}}),
        soulseals(gates, {36}),
        cyclopediaTracker(gates, 1, {{}}),
        storeOfferDescription(1, "d"),
        skippedD9(1),
        itemPrices(gates, {{ItemTable::Plain, false}}),
        skipped98(1, 2),
        byteList({1}),
        skippedC6({1}),
        skippedC3(1),
        twoSignedLongs(1, 2),
        skippedBB(gates, 2),
        skippedBB(gates, 4),
        skippedBB(gates, 5),
        skippedC7({0, 2, 3, 4}),
    };
    for (const std::string& whole : messages) {
        // A message of n bytes gives n - 1 cuts: skippedC3(1), with 8 bytes, is tried at lengths 1
        // to 7.
        for (size_t length = 1; length < whole.size(); ++length) {
            // The opcode goes through uint8_t first because char may be signed; 0xBB would then
            // print as -69 and not as 187.
            SCOPED_TRACE(testing::Message() << "opcode " << int(uint8_t(whole[0])) << " cut to " << length);
            feed(whole.substr(0, length));
            EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("eof")));
            // An event raised before the last field was read would show up here, even though the
            // error is reported as well.
            EXPECT_THAT(recorder->takeLines(), IsEmpty());
        }
    }
}

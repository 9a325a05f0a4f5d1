/*
 * Feeds hand-built server messages about monsters, charms, bosses, client events and server errors
 * to a protocol object and compares the script events they raise as text. A version-dependent test
 * selects a client with use(), builds the message from the same profile and hands it to eventOf(),
 * which checks that the bytes were read exactly to their end and returns the one event raised.
 * Changing the version on one side only would make builder and reader disagree about the layout.
 * Messages cut short are fed as well; there the error and the absence of events are what count.
 */
#include "CharacterWindowFixture.h"

#include "support/AllocationCounter.h"
#include "support/BestiaryWire.h"

#include <map>

using namespace bestiarywire;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

using BestiaryMessages = CharacterWindowProtocol;

namespace {

// Gives every field a value that can be told apart in the event text, so two swapped fields would
// show. Only the level varies, and the tests use it to decide which fields they expect. Values
// such as 70000 and 100000 do not fit in 16 bits, so a reader that took too few bytes would be
// caught.
MonsterPage page(uint8_t level)
{
    MonsterPage page;
    page.id = 0x0102;
    page.className = "Rats";
    page.level = level;
    page.masteryBonus = 11;
    page.masteryPoints = 12;
    page.kills = 70000;
    page.thirdDifficulty = 500;
    page.secondUnlock = 250;
    page.lastProgress = 25;
    page.difficulty = 2;
    page.occurrence = 3;
    page.loot = {{worldwire::ItemTable::Plain, 1, 0, "sword", 2}, {0, 4, 1, "", 0}};
    page.charmValue = 15;
    page.attackMode = 1;
    page.maxHealth = 100000;
    page.experience = 70001;
    page.speed = 300;
    page.armor = 40;
    // Two decimal places and the number 125 are expected to arrive as 125 / 100 = 1.25.
    page.mitigation = {2, 125};
    page.combat = {{4, 90}, {0, 110}, {4, 95}};
    page.location = "Sewers";
    page.flag = 1;
    return page;
}

}

// The race numbers are not among the values given to the builder: the expected 0, 1 and 2 come
// from the position of the entry. A class with no monsters still takes a number.
TEST_F(BestiaryMessages, ClassesAreNumberedFromZeroInMessageOrder)
{
    EXPECT_EQ(eventOf(bestiaryRaces({{"Amphibic", 10, 2}, {"Bird", 300, 0}, {"Construct", 0, 0}})),
              "onParseBestiaryRaces({{bestClass='Amphibic', count=10, race=0, unlockedCount=2}, "
              "{bestClass='Bird', count=300, race=1, unlockedCount=0}, "
              "{bestClass='Construct', count=0, race=2, unlockedCount=0}})");
}

TEST_F(BestiaryMessages, TheOverviewCarriesMasteryFrom1340)
{
    // The first entry has level 0 and occurrence 9, yet both versions expect occurrence=0 for it;
    // the second has level 2 and keeps its 3. The last value is the mastery bonus, reported as 0
    // for client 1339.
    const std::vector<OverviewEntry> entries = {{5, 0, 9, 7}, {6, 2, 3, 8}};
    const struct
    {
        uint16_t client;
        std::string event;
    } cases[] = {
        {1339, "onParseBestiaryOverview('Rats', {{creatureAnimusMasteryBonus=0, currentLevel=0, id=5, occurrence=0}, "
               "{creatureAnimusMasteryBonus=0, currentLevel=2, id=6, occurrence=3}}, 0)"},
        {1340, "onParseBestiaryOverview('Rats', {{creatureAnimusMasteryBonus=7, currentLevel=0, id=5, occurrence=0}, "
               "{creatureAnimusMasteryBonus=8, currentLevel=2, id=6, occurrence=3}}, 44)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client);
        use(profile(c.client));
        EXPECT_EQ(eventOf(bestiaryOverview(profile(c.client), "Rats", entries, 44)), c.event);
    }
}

TEST_F(BestiaryMessages, AMonsterPageRevealsByLevel)
{
    // Fields expected at every level tried. The comparison is on text, so the spelling of the keys
    // counts as much as the values. The id 0x0102 has two different bytes and reads as 258 only in
    // the right byte order.
    const std::map<std::string, std::string> always = {
        {"class", "'Rats'"},
        {"difficulty", "2"},
        {"id", "258"},
        {"killCounter", "70000"},
        {"lastProgressKillCount", "25"},
        {"loot", "{{amount=2, diffculty=1, itemId=101, name='sword', specialEvent=0}, "
                 "{amount=0, diffculty=4, itemId=0, name='', specialEvent=1}}"},
        {"ocorrence", "3"},
        {"secondUnlock", "250"},
        {"thirdDifficulty", "500"}};
    const std::map<std::string, std::string> fromTwo = {
        {"armor", "40"}, {"attackMode", "1"}, {"charmValue", "15"}, {"experience", "70001"},
        {"maxHealth", "100000"}, {"mitigation", "1.25"}, {"speed", "300"}};
    // Elements 0 and 4 at keys 1 and 5; the repeated 4 keeps its last value.
    const std::map<std::string, std::string> fromThree = {{"combat", "{110, [5]=95}"}, {"location", "'Sewers'"}};
    // 1339 and 1409 lie on the two sides of the mastery change at 1340. Levels 1 to 4 at 1409 walk
    // through the reveal steps, and 1410 repeats level 4 where its layout differs.
    const struct
    {
        uint16_t client;
        uint8_t level;
    } cases[] = {{1339, 1}, {1409, 1}, {1409, 2}, {1409, 3}, {1409, 4}, {1410, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} level {}", c.client, c.level));
        use(profile(c.client));
        std::map<std::string, std::string> fields = always;
        fields["currentLevel"] = std::to_string(c.level);
        // Below 1340 the keys are still in the record, with 0 as their value, so scripts find the
        // same mastery fields for both kinds of client.
        fields["AnimusMasteryBonus"] = c.client >= 1340 ? "11" : "0";
        fields["AnimusMasteryPoints"] = c.client >= 1340 ? "12" : "0";
        // The steps add up: level 3 gets the fields of level 2 and its own. Level 4 is expected to
        // show nothing beyond level 3, although its message may carry more bytes.
        if (c.level >= 2)
            fields.insert(fromTwo.begin(), fromTwo.end());
        if (c.level >= 3)
            fields.insert(fromThree.begin(), fromThree.end());
        // The map keeps its keys in byte order, which is the order the recorder writes, so fields
        // can be inserted in any order above.
        EXPECT_EQ(eventOf(monsterPage(profile(c.client), page(c.level))),
                  "onUpdateBestiaryMonsterData(" + recordText(fields) + ")");
    }
    // A location count of 0 brings no string; below 1410 level 4's flag 0
    // brings no u32.
    use(profile(1409));
    // Level 4 is needed here, as it reaches both optional parts, the location and the value behind
    // the flag.
    MonsterPage quiet = page(4);
    quiet.flag = 0;
    quiet.location = "";
    EXPECT_THAT(eventOf(monsterPage(profile(1409), quiet)), HasSubstr("location=''"));
}

// Runs the same bytes twice, first with a recorder listening and then without one. Skipping the
// work of building the record must not change how many bytes are read or where a cut page fails.
TEST_F(BestiaryMessages, WithoutAHandlerAPageIsReadAndFailsAsWithOne)
{
    // Names long enough to need the heap, were they built.
    MonsterPage named = page(4);
    named.className = "Rats of the deepest sewers";
    named.loot[0].name = "a sword of some renown";
    named.location = "Below the city, in the sewers.";
    const struct
    {
        uint16_t client;
        uint8_t level;
    } cases[] = {{1339, 1}, {1409, 2}, {1409, 4}, {1410, 3}, {1410, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} level {}", c.client, c.level));
        use(profile(c.client));
        named.level = c.level;
        const std::string body = monsterPage(profile(c.client), named);
        // The dispatch's error names the position and the unread bytes: a
        // cut page must fail at the same place whether a handler waits or not.
        std::vector<std::vector<std::string>> handled;
        // Length 0 is left out because there would be no opcode to dispatch, and the full length
        // because that page is valid. The errors for length n land at index n - 1, which the
        // second pass relies on.
        for (size_t length = 1; length < body.size(); ++length) {
            feed(body.substr(0, length));
            handled.push_back(takeErrors());
        }
        // No cut page may reach the script, not even one that lacks a single byte. This has to be
        // asked before the reset below, since gameEvents() reads from the recorder.
        EXPECT_THAT(gameEvents(), IsEmpty());

        // Takes the handler away. Until a new recorder is made at the end of the loop,
        // gameEvents() and eventOf() must not be called, as both go through this pointer; feed(),
        // feedWhole() and takeErrors() do without it.
        recorder.reset();
        feedWhole(body);
        for (size_t length = 1; length < body.size(); ++length) {
            feed(body.substr(0, length));
            EXPECT_EQ(takeErrors(), handled[length - 1]) << length;
        }
        // Nothing of the page is built: many pages cost what one does.
        const auto allocations = [&](int pages) {
            // The pages are joined before the counter is read, so the growth of this string is not
            // charged to the reader.
            std::string many;
            for (int i = 0; i < pages; ++i)
                many += body;
            const size_t before = allocationCount();
            EXPECT_EQ(feed(many), 0);
            return allocationCount() - before;
        };
        // Work done once per feed costs the same on both sides and cancels out. A single
        // allocation per page would make 20 pages differ from 1, and the long names keep a
        // short-string buffer from hiding one.
        EXPECT_EQ(allocations(20), allocations(1));
        EXPECT_THAT(takeErrors(), IsEmpty());
        // The next case starts by collecting errors with a handler present and calls gameEvents(),
        // so the recorder must be back by then.
        recorder = std::make_unique<GameEventRecorder>();
    }
}

TEST_F(BestiaryMessages, CharmsBeforeAndFrom1410)
{
    Charms old;
    // Above the largest signed 32-bit number, 2147483647, so a signed read would turn the points
    // negative.
    old.points = 3000000000u;
    // Covers a locked charm, an unlocked one without a monster, and an unlocked one that is
    // assigned. For this client the event's tier follows the unlocked state, 0 or 1, and only the
    // assigned charm has a race id (0x1234 = 4660) and a removal cost.
    old.charms = {{.id = 1, .name = "Wound", .description = "Hurts", .unlockPrice = 500, .unlocked = 0},
                  {.id = 2, .name = "Dodge", .description = "Evades", .unlockPrice = 600, .unlocked = 1},
                  {.id = 3, .name = "Cripple", .description = "Slows", .unlockPrice = 700, .unlocked = 1,
                   .assigned = true, .raceId = 0x1234, .removeCost = 70000}};
    old.finished = {5, 6};
    use(profile(1409));
    EXPECT_EQ(eventOf(charms(profile(1409), old)),
              "onUpdateBestiaryCharmsData({availableCharmSlots=0, charms={"
              "{asignedStatus=false, availableCharmSlots=0, description='Hurts', id=1, name='Wound', raceId=0, "
              "removeRuneCost=0, tier=0, unlockPrice=500, unlocked=false}, "
              "{asignedStatus=false, availableCharmSlots=0, description='Evades', id=2, name='Dodge', raceId=0, "
              "removeRuneCost=0, tier=1, unlockPrice=600, unlocked=true}, "
              "{asignedStatus=true, availableCharmSlots=0, description='Slows', id=3, name='Cripple', raceId=4660, "
              "removeRuneCost=70000, tier=1, unlockPrice=700, unlocked=true}}, finishedMonsters={5, 6}, "
              "points=3000000000, resetAllCharmsCost=0})");

    Charms fresh;
    // The cost is pushed whole, beyond 32 bits.
    fresh.resetCost = (uint64_t{1} << 32) + 7;
    // The slot count belongs to the whole record. The key of the same name inside each charm stays
    // 0 for both clients.
    fresh.slots = 4;
    // No names, descriptions or prices are set, and the event shows them empty or 0. The first
    // charm is expected as assigned although .assigned is not set here; the second, with tier 0
    // and .unlocked 2, comes out as not unlocked.
    fresh.charms = {{.id = 1, .tier = 2, .unlocked = 1, .raceId = 77, .removeCost = 1000},
                    {.id = 2, .tier = 0, .unlocked = 2}};
    // A u32 race id keeps its low 16 bits.
    fresh.finished = {0x10005};
    use(profile(1410));
    EXPECT_EQ(eventOf(charms(profile(1410), fresh)),
              "onUpdateBestiaryCharmsData({availableCharmSlots=4, charms={"
              "{asignedStatus=true, availableCharmSlots=0, description='', id=1, name='', raceId=77, "
              "removeRuneCost=1000, tier=2, unlockPrice=0, unlocked=true}, "
              "{asignedStatus=false, availableCharmSlots=0, description='', id=2, name='', raceId=0, "
              "removeRuneCost=0, tier=0, unlockPrice=0, unlocked=false}}, finishedMonsters={5}, points=0, "
              "resetAllCharmsCost=4294967303})");
}

TEST_F(BestiaryMessages, TheBosstiaryListCarriesTheTrackerFrom1320)
{
    // The tracker value is 1 for both clients, so the 0 expected at 1319 shows that the older form
    // does not deliver it. The race id needs an unsigned 32-bit read.
    const std::vector<BosstiaryEntry> entries = {{3000000000u, 2, 70000, 1}};
    use(profile(1319));
    EXPECT_EQ(eventOf(bosstiary(profile(1319), entries)),
              "onParseSendBosstiary({{category=2, isTrackerActived=0, kills=70000, raceId=3000000000}})");
    use(profile(1320));
    EXPECT_EQ(eventOf(bosstiary(profile(1320), entries)),
              "onParseSendBosstiary({{category=2, isTrackerActived=1, kills=70000, raceId=3000000000}})");
}

TEST_F(BestiaryMessages, BossCooldownsAndBosstiaryData)
{
    // An empty list still raises the event, so a script can clear what it showed before.
    EXPECT_EQ(eventOf(bossCooldowns({})), "onBossCooldown({})");
    // Times beyond 32 bits arrive whole.
    EXPECT_EQ(eventOf(bossCooldowns({{7, (uint64_t{1} << 32) + 7}, {8, 3000000000u}})),
              "onBossCooldown({{bossRaceId=7, cooldownTime=4294967303}, {bossRaceId=8, cooldownTime=3000000000}})");
    // Thirty-six bytes read and dropped.
    ASSERT_EQ(bosstiaryData().size(), 37u);
    // The length check above counts the opcode as well: 1 + 36 = 37. feedWhole() then shows that
    // the reader skips exactly that many bytes, because the light behind them is still understood.
    feedWhole(bosstiaryData());
    EXPECT_THAT(gameEvents(), IsEmpty());
}

TEST_F(BestiaryMessages, BosstiarySlotsHoldDataOnlyForUnlockedSlotsWithABoss)
{
    BosstiarySlots slots;
    slots.points = 3000000000u;
    slots.nextBonusPoints = 5;
    slots.currentBonus = 25;
    slots.nextBonus = 30;
    // Unlocked, but boss 0: no data follows.
    slots.one = {1, 0, {}};
    // In the event these become bossRace 3, killCount 70000, lootBonus 250, killBonus 4,
    // bossRaceRepeat 5, removePrice 100000 and inactive 1. The event lists its keys
    // alphabetically, not in this order.
    slots.two = {1, 77, {3, 70000, 250, 4, 5, 100000, 1}};
    // Locked with a boss id: no data either.
    slots.today = {0, 88, {}};
    EXPECT_EQ(eventOf(bosstiarySlots(slots)),
              "onParseBosstiarySlots({boostedBossId=88, bossIdSlotOne=0, bossIdSlotTwo=77, bossesUnlocked=false, "
              "bossesUnlockedData={}, currentBonus=25, isSlotOneUnlocked=true, isSlotTwoUnlocked=true, "
              "isTodaySlotUnlocked=false, nextBonus=30, playerPoints=3000000000, "
              "slotTwoData={bossRace=3, bossRaceRepeat=5, inactive=1, killBonus=4, killCount=70000, lootBonus=250, "
              "removePrice=100000}, totalPointsNextBonus=5})");

    // The reverse arrangement: the first two slots are locked and only today's slot has data. A
    // slot without data leaves its key out of the record altogether, so slotTwoData must be gone
    // now.
    slots.one = {0, 0, {}};
    slots.two = {0, 0, {}};
    slots.today = {1, 9, {1, 2, 3, 4, 5, 6, 0}};
    // With this set the list of bosses is expected in the event; in the first half it was unset
    // and the list was empty.
    slots.unlocked = 1;
    slots.bosses = {{11, 1}, {12, 2}};
    EXPECT_EQ(eventOf(bosstiarySlots(slots)),
              "onParseBosstiarySlots({boostedBossId=9, bossIdSlotOne=0, bossIdSlotTwo=0, bossesUnlocked=true, "
              "bossesUnlockedData={{bossId=11, bossRace=1}, {bossId=12, bossRace=2}}, currentBonus=25, "
              "isSlotOneUnlocked=false, isSlotTwoUnlocked=false, isTodaySlotUnlocked=true, nextBonus=30, "
              "playerPoints=3000000000, todaySlotData={bossRace=1, bossRaceRepeat=5, inactive=0, killBonus=4, "
              "killCount=2, lootBonus=3, removePrice=6}, totalPointsNextBonus=5})");
}

TEST_F(BestiaryMessages, ClientEventsBeforeAndFrom1521)
{
    worldwire::Bytes text;
    text.str("hi");
    const struct
    {
        uint16_t client;
        // Bodies with an explicit length do not depend on a terminating zero. The last case needs
        // that: built from the plain literal, "\x0D\x00\x00\x00\xB2" would end after its first
        // byte.
        std::string body;
        // Where the event must appear: as a game event or as a call on the local player. An empty
        // string means that side must stay silent. At 1521 type 1 goes to the player for value 8
        // but to the game for 9.
        std::string game, player;
    } cases[] = {
        // Up to 1520 one byte, always a screenshot.
        {1520, std::string("\x01", 1), "", "onTakeScreenshot 1"},
        {1520, std::string("\x0E", 1), "", "onTakeScreenshot 14"},
        {1521, std::string("\x01\x08", 2), "", "onTakeScreenshot 8"},
        {1521, std::string("\x01\x09", 2), "onClientEvent(1, 9)", ""},
        {1521, "\x02" + text.str(), "onClientEvent(2, 'hi')", ""},
        {1521, "\x03" + text.str(), "onClientEvent(3, 'hi')", ""},
        {1521, std::string("\x04\x34\x12", 3), "onClientEvent(4, 4660)", ""},
        {1521, std::string("\x05\x07\x34\x12", 4), "onClientEvent(5, 7, 4660)", ""},
        {1521, std::string("\x06\x34\x12\x07", 4), "onClientEvent(6, 4660, 7)", ""},
        {1521, std::string("\x07\x34\x12\x07", 4), "onClientEvent(7, 4660, 7)", ""},
        {1521, "\x08" + text.str() + "\x07", "onClientEvent(8, 'hi', 7)", ""},
        {1521, std::string("\x09\x34\x12", 3) + text.str() + "\x07", "onClientEvent(9, 4660, 'hi', 7)", ""},
        {1521, std::string("\x0A\x34\x12", 3) + text.str(), "onClientEvent(10, 4660, 'hi')", ""},
        {1521, std::string("\x0B\x34\x12", 3), "onClientEvent(11, 4660)", ""},
        {1521, std::string("\x0C\x34\x12", 3), "onClientEvent(12, 4660)", ""},
        {1521, std::string("\x0D\x00\x00\x00\xB2", 5), "onClientEvent(13, 2986344448)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game + c.player);
        use(profile(c.client));
        // Starts each case with a player whose screenshot calls are noted and drops notes left by
        // the case before.
        freshPlayer();
        feedWhole(clientEvent(c.body));
        const std::vector<std::string> game = gameEvents();
        EXPECT_EQ(game, c.game.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.game});
        std::vector<std::string> noted = events();
        // The fixture's closing light is no event of the message.
        std::erase_if(noted, [](const std::string& line) { return line.starts_with("onWorldLightChange"); });
        EXPECT_EQ(noted, c.player.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.player});
    }
}

TEST_F(BestiaryMessages, AnUnknownClientEventTypeWarnsAndSkipsTheRest)
{
    use(profile(1521));
    // The types just outside the known range of 1 to 13. For client 1520 the byte 14 was a
    // screenshot instead.
    for (const char type : {'\x00', '\x0E'}) {
        SCOPED_TRACE(static_cast<int>(type));
        // The light behind it is part of the unknown payload.
        EXPECT_EQ(feed(clientEvent(std::string(1, type) + "\x01\x02") + worldwire::worldLight(200, 1)), 0);
        // This is the parser's own warning, not a parse exception: the payload's length is
        // unknown, so the reader gives up the remaining bytes and feed() still returns 0.
        EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr(
                                      fmt::format("[ProtocolGame::parseClientEvent] Unknown event type {}",
                                                  static_cast<int>(type)))));
        EXPECT_THAT(gameEvents(), IsEmpty());
    }
}

TEST_F(BestiaryMessages, ServerErrors)
{
    EXPECT_EQ(eventOf(serverError(3, "Try later")), "onServerError(3, 'Try later')");
}

// Cuts each message at every length under an old and a new layout. The lists hold at least one
// entry, so that cuts also fall inside entries and not just in the counts.
TEST_F(BestiaryMessages, CutMessagesFailCleanly)
{
    const worldwire::Profile old = profile(1409);
    use(old);
    Charms oldCharms;
    // One charm for each state of the older layout: locked, assigned, and unlocked without a
    // monster. The differing optional parts are thus all cut through.
    oldCharms.charms = {{.id = 1, .name = "a", .description = "b", .unlockPrice = 5},
                        {.id = 2, .name = "c", .unlockPrice = 5, .unlocked = 1, .assigned = true, .raceId = 1,
                         .removeCost = 2},
                        {.id = 3, .description = "f", .unlockPrice = 5, .unlocked = 1}};
    oldCharms.finished = {1};
    BosstiarySlots slots;
    // Unlocked and with a boss id, because only then does the slot's data block follow and get
    // cut.
    slots.one = {1, 5, {1, 2, 3, 4, 5, 6, 7}};
    slots.unlocked = 1;
    slots.bosses = {{1, 2}};
    expectCutsFail({
        bestiaryRaces({{"a", 1, 2}}),
        bestiaryOverview(old, "c", {{1, 1, 1, 1}}, 0),
        monsterPage(old, page(4)),
        charms(old, oldCharms),
        bosstiary(old, {{1, 2, 3, 4}}),
        bossCooldowns({{1, 2}}),
        bosstiaryData(),
        bosstiarySlots(slots),
        serverError(1, "x"),
    });
    // Covers the messages whose layout changes with the version, and adds client events, which
    // have typed payloads at 1521. use() must come before the cuts, or the whole message at the
    // end of each round would be misread.
    const worldwire::Profile fresh = profile(1521);
    use(fresh);
    Charms freshCharms;
    freshCharms.charms = {{.id = 1, .tier = 1, .unlocked = 1, .raceId = 1, .removeCost = 2}};
    freshCharms.finished = {1};
    worldwire::Bytes text;
    text.str("hi");
    expectCutsFail({
        bestiaryOverview(fresh, "c", {{1, 1, 1, 1}}, 2),
        monsterPage(fresh, page(3)),
        charms(fresh, freshCharms),
        bosstiary(fresh, {{1, 2, 3, 4}}),
        clientEvent(std::string("\x09\x34\x12", 3) + text.str() + "\x07"),
        clientEvent(std::string("\x0D\x01\x02\x03\x04", 5)),
    });
}

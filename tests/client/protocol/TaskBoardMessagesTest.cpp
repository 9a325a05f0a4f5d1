/*
 * Checks the task board in two steps: first the plain functions that turn raw levels, times and
 * difficulty bytes into shown values, then whole messages that use such values in their events.
 * Bounty, weekly and shop boards are built from server structs, read by the protocol, and compared
 * with expected tables put together as text by small helpers. A bounty board raises two events,
 * the other two kinds one each. The profile must be in use before a read, and the weekly board
 * also depends on the fixture's clock and local player.
 */
#include "ProgressProtocolFixture.h"

#include "client/protocol/TaskBoardValues.h"
#include "support/ProgressWire.h"

#include <map>

using namespace worldwire;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// Joins items that are already formatted into one table. The size passes 1 once something follows
// the brace, so the first item gets no comma: "a" and "b" give "{a, b}", and no items give "{}".
std::string list(const std::vector<std::string>& items)
{
    std::string text = "{";
    for (const std::string& item : items)
        text += (text.size() > 1 ? ", " : "") + item;
    return text + "}";
}

constexpr uint32_t Day = 86400;

}

TEST(TaskBoardValues, UpgradeValuesLevelsAndDays)
{
    // For index 0, level 1 is 250 and each level adds 50 up to 26 (250 + 25 * 50 = 1500), then 25
    // up to 166 (1500 + 140 * 25 = 5000). Index 3 gives 100 per level up to 20, then 50 up to 180
    // (2000 + 160 * 50 = 10000). Level 0 and index 4 give 0, and higher levels stay at the
    // maximum. Level 256 checks that the level is not cut to a byte, which would make it 0.
    const struct
    {
        uint32_t level, index;
        uint16_t value;
    } values[] = {
        {0, 0, 0},      {1, 0, 250},     {26, 0, 1500},   {27, 0, 1525},    {166, 2, 5000},  {200, 1, 5000},
        {1, 3, 100},    {20, 3, 2000},   {21, 3, 2050},   {180, 3, 10000},  {181, 3, 10000}, {5, 4, 0},
        {0, 3, 0},      {255, 0, 5000},  {256, 3, 10000},
    };
    for (const auto& v : values)
        EXPECT_EQ(taskboard::getBountyUpgradeValue(v.level, v.index), v.value) << v.level << "/" << v.index;
    EXPECT_EQ(taskboard::getBountyUpgradeMaxLevel(3), 180u);
    EXPECT_EQ(taskboard::getBountyUpgradeMaxLevel(0), 166u);
    // An index beyond the four upgrades still gets a maximum level, the same 166 as index 0.
    EXPECT_EQ(taskboard::getBountyUpgradeMaxLevel(7), 166u);

    const uint32_t now = 1700000000;
    // A started day counts as a whole one: one second left is 1 day, a day and a second are 2. An
    // end in the past must give 0, although the unsigned difference would wrap to a huge number,
    // and anything above 255 days is held at 255 to fit the byte.
    const struct
    {
        uint32_t end;
        uint8_t days;
    } ends[] = {
        {0, 0}, {now - 1, 0}, {now, 0}, {now + 1, 1}, {now + Day, 1}, {now + Day + 1, 2}, {now + 254 * Day, 254},
        {now + 300 * Day, 255}, {0xFFFFFFFF, 255},
    };
    for (const auto& e : ends)
        EXPECT_EQ(taskboard::getRemainingDays(e.end, now), e.days) << e.end;

    // The result is the byte plus one, held at 4. Byte 255 is the exception and counts as the
    // lowest difficulty, like 0, while 254 still gives 4.
    const struct
    {
        uint8_t byte, difficulty;
    } difficulties[] = {{255, 1}, {0, 1}, {1, 2}, {2, 3}, {3, 4}, {5, 4}, {254, 4}};
    for (const auto& d : difficulties)
        EXPECT_EQ(taskboard::difficultyOf(d.byte), d.difficulty) << int(d.byte);
}

TEST(TaskBoardValues, PreferredRacesAreMonstersInOrderOnce)
{
    // Left out are the boss, id 0 and 65536, which does not fit in 16 bits and would turn into 0.
    // The ids 36, 5 and 36 come back sorted and without the repeat, as 5 and 36.
    std::vector<RaceType> races(6);
    races[0].raceId = 36;
    races[1].raceId = 5;
    races[2].raceId = 36;
    races[3].raceId = 1200;
    races[3].boss = true;
    races[4].raceId = 0;
    races[5].raceId = 65536;
    EXPECT_EQ(taskboard::getBountyPreferredRaceIds(races), (std::vector<uint16_t>{5, 36}));
    EXPECT_TRUE(taskboard::getBountyPreferredRaceIds({}).empty());
}

class TaskBoardMessages : public ProgressProtocol
{
protected:
    // Builds the expected text of one bounty task. The reroll reward is 1 for each task, even one
    // without a race, and the two flags are what the reader must work out from the single state
    // that is sent.
    static std::string task(uint32_t index, uint32_t race, uint32_t current, uint32_t total, uint32_t xp,
                            uint32_t points, uint32_t rarity, bool active, bool completed)
    {
        return fields({{"taskIndex", std::to_string(index)},
                       {"raceId", std::to_string(race)},
                       {"currentKills", std::to_string(current)},
                       {"totalKills", std::to_string(total)},
                       {"rewardXp", std::to_string(xp)},
                       {"rewardPoints", std::to_string(points)},
                       {"rewardReroll", "1"},
                       {"rarity", std::to_string(rarity)},
                       {"isActive", active ? "1" : "0"},
                       {"isCompleted", completed ? "1" : "0"}});
    }
    // A next value of 0 means that there is no further step to show, either at the last level or
    // when the cost is 0.
    static std::string upgrade(uint32_t current, uint32_t next, uint32_t cost, uint32_t active)
    {
        return fields({{"currentValue", std::to_string(current)},
                       {"nextValue", std::to_string(next)},
                       {"upgradeCost", std::to_string(cost)},
                       {"isActiveUpgrade", std::to_string(active)}});
    }
    // The daily argument is the expected claimDaily, the opposite of the flag in the message: a
    // sent 0 is shown as 1.
    static std::string summary(uint32_t reroll, uint32_t daily, uint32_t difficulty)
    {
        return fields({{"rerollPoints", std::to_string(reroll)},
                       {"claimDaily", std::to_string(daily)},
                       {"difficulty", std::to_string(difficulty)}});
    }
    // The races of the fixture's static data that are no boss.
    static constexpr const char* PreferredRaces = "{20, 35, 36, 300}";
};

TEST_F(TaskBoardMessages, BountyTasksWorkOutStatesRarityAndUpgrades)
{
    use(profile(1400));
    ServerBountyBoard board;
    // States 1 and 2 both make a task active, 3 makes it completed and 0 neither. Rarity 7 is
    // lowered to 2, the highest shown. Race 9999 is passed on as it is, and 4000000000 experience
    // must survive as an unsigned number.
    board.tasks = {{.index = 0, .raceId = 36, .totalKills = 500, .rewardXp = 4000000000u, .rewardPoints = 3,
                    .currentKills = 20, .state = 1, .rarity = 7},
                   {.index = 1, .raceId = 9999, .state = 2, .rarity = 1},
                   {.index = 2, .raceId = 35, .state = 3, .rarity = 2},
                   {.index = 3, .state = 0, .rarity = 0}};
    board.rerollPoints = 5;
    board.daily = 0;
    board.difficulty = 255;
    // Level 26 is the last of the 50-point steps, so the value is 1500 and the next one 1525. The
    // 9 must be read past without reaching the event.
    board.upgrades[0] = {.level = 26, .ignored = 9, .active = 1, .cost = 100};
    // At the last level the next value is 0, but the cost of 100 that was sent is still passed on.
    board.upgrades[1] = {.level = 166, .active = 0, .cost = 100};
    // Level 3 is worth 250 + 2 * 50 = 350. Level 4 would be worth 400, but with a cost of 0 the
    // next value is reported as 0.
    board.upgrades[2] = {.level = 3, .active = 0, .cost = 0};
    board.upgrades[3] = {.level = 20, .active = 1, .cost = 50};
    board.preferred = {{.state = 0, .preferred = 36, .unwanted = 0}, {.state = 2, .preferred = 0, .unwanted = 999}};
    const std::string tasks = list({task(0, 36, 20, 500, 4000000000u, 3, 2, true, false),
                                    task(1, 9999, 0, 0, 0, 0, 1, true, false), task(2, 35, 0, 0, 0, 0, 2, false, true),
                                    task(3, 0, 0, 0, 0, 0, 0, false, false)});
    const std::string upgrades = list({upgrade(1500, 1525, 100, 1), upgrade(5000, 0, 100, 0), upgrade(350, 0, 0, 0),
                                       upgrade(2000, 2050, 50, 1)});
    // Slots are numbered from 1 by their place in the message, and only state 0 counts as locked
    // here; state 2 is open.
    const std::string slots =
        list({fields({{"slot", "1"}, {"locked", "1"}, {"preferred", "36"}, {"unwanted", "0"}, {"price", "0"}}),
              fields({{"slot", "2"}, {"locked", "0"}, {"preferred", "0"}, {"unwanted", "999"}, {"price", "0"}})});
    // One message gives both events, tasks first. The list of preferred races does not depend on
    // the board sent, so the emptied board below ends with the same list.
    EXPECT_THAT(read(bountyBoard(board)),
                ElementsAre("onBountyTaskData(" + summary(5, 1, 1) + ", " + tasks + ", " + upgrades + ")",
                            "onBountyPreferredData(" + slots + ", 0, " + PreferredRaces + ")"));

    // Difficulty bytes 3 and 5 give 4; a daily flag that is set gives 0; the
    // last level of the fourth upgrade has no next value.
    board = {};
    board.daily = 1;
    board.difficulty = 3;
    board.upgrades[3] = {.level = 180, .active = 0, .cost = 10};
    const auto lines = read(bountyBoard(board));
    // The lines are indexed below, so a missing event has to stop the test here rather than read
    // past the end.
    ASSERT_EQ(lines.size(), 2u);
    // Without tasks the list is empty, yet the four upgrades are still listed, as zeros for level
    // 0.
    EXPECT_EQ(lines[0], "onBountyTaskData(" + summary(0, 0, 4) + ", {}, " +
                            list({upgrade(0, 0, 0, 0), upgrade(0, 0, 0, 0), upgrade(0, 0, 0, 0),
                                  upgrade(10000, 0, 10, 0)}) +
                            ")");
    EXPECT_EQ(lines[1], std::string("onBountyPreferredData({}, 0, ") + PreferredRaces + ")");
    board.difficulty = 5;
    EXPECT_THAT(read(bountyBoard(board)).front(), HasSubstr(summary(0, 0, 4)));
}

TEST_F(TaskBoardMessages, WeeklyTasksCountTheAnyCreatureTaskAndTheDaysLeft)
{
    use(profile(1400));
    // The level comes from the local player and not from the message, so it has to be set before
    // the boards are read.
    player->setLevel(321, 0);
    // The base table holds what an empty board gives, and a case names only what differs. Six task
    // slots are the base, and the extra slot raises them to 9. The unlocked difficulty is one more
    // than the value sent, so 0 shows as 1 and 3 as 4.
    const auto weeklySummary = [](const std::map<std::string, std::string>& changes) {
        std::map<std::string, std::string> base = {
            {"difficulty", "0"},        {"currentPlayerLevel", "321"}, {"remainingDays", "0"},
            {"totalTaskSlots", "6"},    {"maxExperience", "0"},        {"maxDeliveryExperience", "0"},
            {"completedKillTasks", "0"}, {"completedDeliveryTasks", "0"}, {"pointsEarned", "0"},
            {"soulsealsEarned", "0"},   {"extraSlot", "0"},            {"unlockedDifficulty", "1"},
            {"weeklyProgressFinished", "0"}};
        for (const auto& [key, value] : changes)
            base[key] = value;
        return fields(base);
    };
    // The state is 1 once the total is above zero and has been reached: 31 of 30 is done, while 5
    // of 0 and 0 of 0 are not.
    const auto kill = [](uint32_t race, uint32_t total, uint32_t current, uint32_t state) {
        return fields({{"raceId", std::to_string(race)},
                       {"total", std::to_string(total)},
                       {"current", std::to_string(current)},
                       {"state", std::to_string(state)}});
    };
    // A delivery has state 1 when it was claimed, even at 0 of 100, or when its amount is reached,
    // as with 5 of 5. A total of 0 that is not claimed stays at 0.
    const auto delivery = [](uint32_t slot, uint32_t item, uint32_t total, uint32_t current, uint32_t claimed,
                             uint32_t state) {
        return fields({{"slotIndex", std::to_string(slot)},
                       {"itemId", std::to_string(item)},
                       {"total", std::to_string(total)},
                       {"current", std::to_string(current)},
                       {"claimed", std::to_string(claimed)},
                       {"state", std::to_string(state)}});
    };
    // End times are set relative to the fixture's clock, so the expected days do not depend on
    // when the test runs.
    const uint32_t now = calendarSeconds;
    // The board without tasks or progress reports difficulty 0 although 2 was sent; in the second
    // case the same 2 becomes 3. An any-creature task is listed first, as race 0, as soon as its
    // total or current count is not zero. The completed counts are passed on as sent: the third
    // case reports 1 finished kill task although two rows have state 1.
    const struct
    {
        const char* name;
        ServerWeeklyBoard sent;
        std::string event;
    } cases[] = {
        {"nothing at all: difficulty 0, no any-creature task", {.difficulty = 2, .unlocked = 0},
         "onWeeklyTaskData(" + weeklySummary({}) + ", {}, {})"},
        {"any creature 0 of 5", {.anyTotal = 0, .anyCurrent = 5, .difficulty = 2, .endTime = now - 1},
         "onWeeklyTaskData(" + weeklySummary({{"difficulty", "3"}}) + ", {" + kill(0, 0, 5, 0) + "}, {})"},
        {"tasks, one done, a claimed delivery",
         {.anyTotal = 10,
          .anyCurrent = 10,
          .kills = {{36, 30, 31}, {35, 0, 0}},
          .deliveries = {{.slot = 2, .itemId = 3031, .total = 100, .current = 0, .claimed = 1},
                         {.slot = 3, .itemId = 3032, .total = 5, .current = 5},
                         {.slot = 4, .itemId = 3033, .total = 0, .current = 0}},
          .difficulty = 255,
          .maxExperience = 4000000000u,
          .maxDeliveryExperience = 7,
          .completedKills = 1,
          .completedDeliveries = 2,
          .finished = 0,
          .unlocked = 3,
          .endTime = now + 1,
          .extraSlot = 1,
          .points = 12,
          .soulseals = 13},
         "onWeeklyTaskData(" +
             weeklySummary({{"difficulty", "1"},
                            {"remainingDays", "1"},
                            {"totalTaskSlots", "9"},
                            {"extraSlot", "1"},
                            {"maxExperience", "4000000000"},
                            {"maxDeliveryExperience", "7"},
                            {"completedKillTasks", "1"},
                            {"completedDeliveryTasks", "2"},
                            {"unlockedDifficulty", "4"},
                            {"pointsEarned", "12"},
                            {"soulsealsEarned", "13"}}) +
             ", " + list({kill(0, 10, 10, 1), kill(36, 30, 31, 1), kill(35, 0, 0, 0)}) + ", " +
             list({delivery(2, 3031, 100, 0, 1, 1), delivery(3, 3032, 5, 5, 0, 1), delivery(4, 3033, 0, 0, 0, 0)}) +
             ")"},
        {"only the progress flag, 300 days ahead", {.difficulty = 0, .finished = 1, .endTime = now + 300 * Day},
         "onWeeklyTaskData(" +
             weeklySummary({{"difficulty", "1"}, {"weeklyProgressFinished", "1"}, {"remainingDays", "255"}}) +
             ", {}, {})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(read(weeklyBoard(c.sent)), ElementsAre(c.event));
    }

    // Without a local player the level is 0.
    protocol->setLocalPlayer(nullptr);
    // The player object still has level 321, so a 0 here shows that the level is looked up through
    // the protocol's own reference.
    EXPECT_THAT(read(weeklyBoard({})), ElementsAre(HasSubstr("currentPlayerLevel=0")));
}

TEST_F(TaskBoardMessages, HuntingShopOffersAreTextTables)
{
    use(profile(1400));
    // Every value of an offer is text, numbers included, so the defaults carry their own quotes.
    // Changes are given bare and quoted while they are merged; a quoted one would get quotes
    // twice.
    const auto offer = [](const std::map<std::string, std::string>& changes) {
        std::map<std::string, std::string> base = {
            {"id", "'0'"},          {"offerType", "'0'"},        {"title", "''"},         {"description", "''"},
            {"price", "'0'"},       {"bought", "'0'"},           {"lookType", "'0'"},     {"lookAddons", "'0'"},
            {"itemId", "'0'"},      {"maxPurchases", "'0'"},     {"currentPurchases", "'0'"}, {"nextCost", "'0'"}};
        for (const auto& [key, value] : changes)
            base[key] = "'" + value + "'";
        return fields(base);
    };
    // An offer's id is its place in the list, not something sent. Types 1 and 2 put the value into
    // lookType, while 0, 3 and the unknown 9 put it into itemId. For these, status 4 means bought.
    // The extra number of type 3 must be read past, or the offers after it would be misread.
    const std::vector<ServerShopOffer> offers = {
        {.type = 0, .title = "Rune", .description = "a", .value = 3031, .price = 10, .status = 4},
        {.type = 1, .title = "Look", .value = 130, .price = 4000000000u, .status = 1},
        {.type = 2, .title = "Addon", .value = 131, .addons = 3, .price = 20, .status = 0},
        {.type = 3, .title = "Item", .value = 3032, .extra = 0xDEADBEEF, .price = 30, .status = 4},
        {.type = 4, .count = 0, .nextCost = 0, .status = 0},
        {.type = 4, .count = 3, .nextCost = 700, .status = 1},
        {.type = 9, .title = "Other", .value = 5, .price = 1},
    };
    // Type 4 does not follow the status. Count 3 becomes 2 purchases with the next cost of 700 as
    // the price, and count 0 stays at 0 purchases instead of dropping below zero and is shown as
    // bought.
    EXPECT_THAT(
        read(huntingShop(offers)),
        ElementsAre("onTaskHuntingShopData(" +
                    list({offer({{"title", "Rune"}, {"description", "a"}, {"itemId", "3031"}, {"price", "10"},
                                 {"bought", "1"}}),
                          offer({{"id", "1"}, {"offerType", "1"}, {"title", "Look"}, {"lookType", "130"},
                                 {"price", "4000000000"}}),
                          offer({{"id", "2"}, {"offerType", "2"}, {"title", "Addon"}, {"lookType", "131"},
                                 {"lookAddons", "3"}, {"price", "20"}}),
                          offer({{"id", "3"}, {"offerType", "3"}, {"title", "Item"}, {"itemId", "3032"},
                                 {"price", "30"}, {"bought", "1"}}),
                          offer({{"id", "4"}, {"offerType", "4"}, {"bought", "1"}}),
                          offer({{"id", "5"}, {"offerType", "4"}, {"currentPurchases", "2"}, {"nextCost", "700"},
                                 {"price", "700"}}),
                          offer({{"id", "6"}, {"offerType", "9"}, {"title", "Other"}, {"itemId", "5"},
                                 {"price", "1"}})}) +
                    ")"));
    EXPECT_THAT(read(huntingShop({})), ElementsAre("onTaskHuntingShopData({})"));
}

TEST_F(TaskBoardMessages, AnUnknownSubtypeOrACutBoardFailsTheMessage)
{
    use(profile(1400));
    for (const uint8_t subtype : {3, 255})
        refused(taskBoard(subtype), "[ProtocolGame::parseTaskBoardData] Unknown subtype " + std::to_string(subtype));

    // Each list gets at least one entry, so that the cuts below also fall inside entries and not
    // just between the fixed fields.
    ServerBountyBoard bounty;
    bounty.tasks = {{.index = 1, .raceId = 2}};
    bounty.preferred = {{.state = 1, .preferred = 3}};
    ServerWeeklyBoard weekly;
    weekly.kills = {{1, 2, 3}};
    weekly.deliveries = {{.slot = 1, .itemId = 2}};
    // These three types are sent with different fields, so cuts reach the addons, the purchase
    // count and the extra number.
    const std::vector<ServerShopOffer> offers = {{.type = 2, .title = "a", .description = "b"}, {.type = 4},
                                                 {.type = 3, .title = "c"}};
    for (const std::string& whole : {bountyBoard(bounty), weeklyBoard(weekly), huntingShop(offers)}) {
        // Length 1 leaves the opcode alone and drops even the subtype byte. The full length is
        // left out because it would be read without error.
        for (size_t length = 1; length < whole.size(); ++length) {
            SCOPED_TRACE(testing::Message() << "subtype " << int(whole[1]) << " cut to " << length);
            feed(whole.substr(0, length));
            EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("eof")));
            // This matters most for the bounty board with its two events: a cut in the preferred
            // slots must hold back the task event as well, so neither may be raised before the
            // whole message is read.
            EXPECT_THAT(recorder->takeLines(), IsEmpty());
        }
    }
}

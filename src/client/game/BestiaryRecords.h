#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The bestiary, charm and bosstiary records the server sends, as the
// character windows of the scripts receive them. Fields a version does not
// carry keep their zero values.

// One class of the bestiary: its place in the list, its name and counts.
struct BestiaryRaceData
{
    uint8_t race = 0;
    std::string bestClass;
    uint16_t count = 0;
    uint16_t unlockedCount = 0;
};

// One monster of a class's page.
struct BestiaryOverviewMonster
{
    uint16_t id = 0;
    uint8_t currentLevel = 0;
    uint8_t occurrence = 0;
    uint16_t creatureAnimusMasteryBonus = 0;
};

// An entry with item id 0 is a hidden one: it has no name and amount.
struct BestiaryLootItem
{
    uint16_t itemId = 0;
    uint8_t difficulty = 0;
    uint8_t specialEvent = 0;
    std::string name;
    uint8_t amount = 0;
};

// One monster's page; what the current level does not reveal stays zero.
struct BestiaryMonsterData
{
    uint16_t id = 0;
    std::string className;
    uint8_t currentLevel = 0;
    uint16_t animusMasteryBonus = 0;
    uint16_t animusMasteryPoints = 0;
    uint32_t killCounter = 0;
    uint16_t thirdDifficulty = 0;
    uint16_t secondUnlock = 0;
    uint16_t lastProgressKillCount = 0;
    uint8_t difficulty = 0;
    uint8_t occurrence = 0;
    std::vector<BestiaryLootItem> loot;
    uint16_t charmValue = 0;
    uint8_t attackMode = 0;
    uint32_t maxHealth = 0;
    uint32_t experience = 0;
    uint16_t speed = 0;
    uint16_t armor = 0;
    double mitigation = 0;
    // Element number to value.
    std::map<uint8_t, uint16_t> combat;
    std::string location;
};

struct CharmData
{
    uint8_t id = 0;
    std::string name;
    std::string description;
    uint16_t unlockPrice = 0;
    bool unlocked = false;
    bool assignedStatus = false;
    uint16_t raceId = 0;
    uint32_t removeRuneCost = 0;
    uint8_t availableCharmSlots = 0;
    uint8_t tier = 0;
};

struct BestiaryCharmsData
{
    uint64_t resetAllCharmsCost = 0;
    uint8_t availableCharmSlots = 0;
    uint32_t points = 0;
    std::vector<CharmData> charms;
    std::vector<uint16_t> finishedMonsters;
};

// One boss of the bosstiary list.
struct BosstiaryData
{
    uint32_t raceId = 0;
    uint8_t category = 0;
    uint32_t kills = 0;
    uint8_t isTrackerActived = 0;
};

struct BossCooldownData
{
    uint32_t bossRaceId = 0;
    uint64_t cooldownTime = 0;
};

// The boss a slot holds.
struct BosstiarySlotData
{
    uint8_t bossRace = 0;
    uint32_t killCount = 0;
    uint16_t lootBonus = 0;
    uint8_t killBonus = 0;
    uint8_t bossRaceRepeat = 0;
    uint32_t removePrice = 0;
    uint8_t inactive = 0;
};

struct BosstiaryUnlockedBoss
{
    uint32_t bossId = 0;
    uint8_t bossRace = 0;
};

// A slot has data only when it is unlocked and holds a boss.
struct BosstiarySlot
{
    bool unlocked = false;
    uint32_t bossId = 0;
    std::optional<BosstiarySlotData> data;
};

struct BosstiarySlotsData
{
    uint32_t playerPoints = 0;
    uint32_t totalPointsNextBonus = 0;
    uint16_t currentBonus = 0;
    uint16_t nextBonus = 0;
    BosstiarySlot slotOne;
    BosstiarySlot slotTwo;
    BosstiarySlot todaySlot;
    bool bossesUnlocked = false;
    std::vector<BosstiaryUnlockedBoss> bossesUnlockedData;
};

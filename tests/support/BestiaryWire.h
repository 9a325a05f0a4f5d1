#pragma once

#include "support/CharacterWindowWire.h"
#include "support/PlayerStatusWire.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The bestiary, charm and bosstiary messages, the boss cooldowns, client
// events and server errors as a game server writes them, from their formats.
// Each message starts with its opcode; which fields are on the wire follows
// the profile's client version.
namespace bestiarywire {

using playerwire::Decimal;
using worldwire::Bytes;
using worldwire::Profile;

struct ClassEntry
{
    std::string name{};
    uint16_t count = 0, unlocked = 0;
};
std::string bestiaryRaces(const std::vector<ClassEntry>& classes);

struct OverviewEntry
{
    uint16_t id = 0;
    uint8_t level = 0;
    // Only when the level is not 0.
    uint8_t occurrence = 0;
    // From client 1340.
    uint16_t masteryBonus = 0;
};
// The trailing value goes from client 1340.
std::string bestiaryOverview(const Profile& profile, const std::string& className,
                             const std::vector<OverviewEntry>& entries, uint16_t trailing);

struct LootEntry
{
    uint16_t itemId = 0;
    uint8_t difficulty = 0, specialEvent = 0;
    // Not on the wire for item id 0.
    std::string name{};
    uint8_t amount = 0;
};

struct MonsterPage
{
    uint16_t id = 0;
    std::string className{};
    uint8_t level = 0;
    // From client 1340.
    uint16_t masteryBonus = 0, masteryPoints = 0;
    uint32_t kills = 0;
    uint16_t thirdDifficulty = 0, secondUnlock = 0, lastProgress = 0;
    uint8_t difficulty = 0, occurrence = 0;
    std::vector<LootEntry> loot{};
    // From level 2.
    uint16_t charmValue = 0;
    uint8_t attackMode = 0;
    uint32_t maxHealth = 0, experience = 0;
    uint16_t speed = 0, armor = 0;
    Decimal mitigation{};
    // From level 3; a location of "" goes as count 0.
    std::vector<std::pair<uint8_t, uint16_t>> combat{};
    std::string location{};
    // Below client 1410 from level 4: the flag and, when it is set, a u32.
    uint8_t flag = 0;
};
std::string monsterPage(const Profile& profile, const MonsterPage& page);

struct Charm
{
    uint8_t id = 0;
    // Below client 1410.
    std::string name{}, description{};
    uint16_t unlockPrice = 0;
    // From client 1410.
    uint8_t tier = 0;
    uint8_t unlocked = 0;
    // Below client 1410 an unlocked charm has a byte saying whether these follow.
    bool assigned = false;
    uint16_t raceId = 0;
    uint32_t removeCost = 0;
};

struct Charms
{
    // Below client 1410.
    uint32_t points = 0;
    // From client 1410.
    uint64_t resetCost = 0;
    uint8_t slots = 0;
    std::vector<Charm> charms{};
    // u16 each below client 1410, u32 from it.
    std::vector<uint32_t> finished{};
};
std::string charms(const Profile& profile, const Charms& charms);

struct BosstiaryEntry
{
    uint32_t raceId = 0;
    uint8_t category = 0;
    uint32_t kills = 0;
    // From client 1320.
    uint8_t tracker = 0;
};
std::string bosstiary(const Profile& profile, const std::vector<BosstiaryEntry>& entries);

std::string bossCooldowns(const std::vector<std::pair<uint32_t, uint64_t>>& entries);
// Eighteen u16 values.
std::string bosstiaryData();

struct BossSlot
{
    uint8_t race = 0;
    uint32_t kills = 0;
    uint16_t lootBonus = 0;
    uint8_t killBonus = 0, repeat = 0;
    uint32_t removePrice = 0;
    uint8_t inactive = 0;
};

struct SlotHead
{
    uint8_t unlocked = 0;
    uint32_t bossId = 0;
    // Written when unlocked and the boss id is not 0.
    BossSlot slot{};
};

struct BosstiarySlots
{
    uint32_t points = 0, nextBonusPoints = 0;
    uint16_t currentBonus = 0, nextBonus = 0;
    SlotHead one{}, two{}, today{};
    uint8_t unlocked = 0;
    std::vector<std::pair<uint32_t, uint8_t>> bosses{};
};
std::string bosstiarySlots(const BosstiarySlots& slots);

// The client event's body as given, behind its opcode.
std::string clientEvent(const std::string& body);
std::string serverError(uint8_t code, const std::string& text);

}

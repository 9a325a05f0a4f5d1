#pragma once

#include "support/WorldWire.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The messages a game server writes about the player's own numbers, from
// their formats: basic data, stats, skills, state bits, the end of an attack,
// cooldowns, fight modes, inspections, unjustified points and open PvP
// situations. Each message starts with its opcode; which fields are on the
// wire follows the profile's client version and features.
namespace playerwire {

using worldwire::Bytes;
using worldwire::Profile;

// A decimal as the server writes it: the precision, then the value plus
// 0x7FFFFFFF as a u32; it reads as value / 10^precision.
struct Decimal
{
    uint8_t precision = 0;
    int32_t value = 0;
};
void decimal(Bytes& out, Decimal value);

struct Basic
{
    bool premium = false;
    uint32_t premiumUntil = 0;
    uint8_t vocation = 0;
    std::vector<uint16_t> spells{};
};
std::string basicData(const Profile& profile, const Basic& basic);

// The stats as they go on the wire: capacities as the server keeps them
// (in hundredths above client 772), rates in their wire form.
struct Stats
{
    uint32_t health = 0, maxHealth = 0;
    uint32_t freeCapacity = 0;
    uint32_t totalCapacity = 0;
    uint64_t experience = 0;
    uint16_t level = 0, levelPercent = 0;
    // Up to client 1096 one decimal; from 1097 the five u16 rates (the
    // second only below client 1281).
    Decimal baseRate{};
    std::array<uint16_t, 5> rates{};
    uint32_t mana = 0, maxMana = 0;
    uint8_t magicLevel = 0, baseMagicLevel = 0, magicLevelPercent = 0;
    uint8_t soul = 0;
    uint16_t stamina = 0, baseSpeed = 0, regeneration = 0, offlineTraining = 0;
    uint16_t storeBoost = 0;
    uint32_t manaShield = 0, maxManaShield = 0;
};
std::string stats(const Profile& profile, const Stats& stats);

struct Skill
{
    uint16_t level = 0, base = 0;
    // Up to client 1280 the percent; from 1281 in hundredths.
    uint16_t percent = 0;
};

struct CombatDetails
{
    uint32_t totalCapacity = 0, baseCapacity = 0;
    uint16_t flatDamageHealing = 0;
    uint16_t attack = 0;
    uint8_t attackElement = 0;
    Decimal convertedDamage{};
    uint8_t convertedElement = 0;
    std::array<Decimal, 5> imbuements{};
    uint16_t defense = 0, armor = 0, thirdDefense = 0;
    Decimal mitigation{}, dodge{};
    uint16_t reflect = 0;
    std::vector<std::pair<uint8_t, Decimal>> absorbs{};
    std::array<Decimal, 3> forge{};
};

struct Skills
{
    // From client 1281: magic level, base, percent in hundredths.
    uint16_t magicLevel = 0, baseMagicLevel = 0, magicLevelHundredths = 0;
    std::array<Skill, 17> skills{};
    // After the extended skills (feature 126).
    uint32_t capacity = 0;
    CombatDetails combat{};
};
std::string skills(const Profile& profile, const Skills& skills);

std::string playerState(const Profile& profile, uint64_t bits);
std::string cancelAttack(const Profile& profile, uint32_t sequence);
std::string spellCooldown(const Profile& profile, uint16_t spellId, uint32_t duration);
std::string spellGroupCooldown(uint8_t group, uint32_t duration);
std::string multiUseCooldown(uint32_t duration);
std::string playerModes(const Profile& profile, uint8_t fight, uint8_t chase, bool safeFight, uint8_t pvp);
std::string unusedByteList(const Profile& profile, const std::vector<uint8_t>& values);

struct InspectedItem
{
    // An item's inspection type, or an inventory entry's slot.
    uint8_t leading = 0;
    std::string name{};
    worldwire::ServerItem item{};
    std::vector<uint16_t> imbuements{};
    std::vector<std::pair<std::string, std::string>> descriptions{};
};
std::string itemInspection(const worldwire::ThingWriter& writer, uint32_t id, const InspectedItem& item);

struct InspectedCharacter
{
    uint8_t type = 0;
    uint32_t id = 0;
    std::vector<InspectedItem> items{};
    std::string name{};
    // Written without mount; the wings, aura, effect and shader follow
    // with feature 118.
    worldwire::ServerOutfit outfit{};
    std::vector<std::pair<std::string, std::string>> descriptions{};
};
std::string characterInspection(const worldwire::ThingWriter& writer, const InspectedCharacter& character);

std::string inspectionState(uint32_t playerId, uint8_t state);
// killsDay, killsDayRemaining, killsWeek, killsWeekRemaining, killsMonth,
// killsMonthRemaining, skullTime.
std::string unjustifiedPoints(const std::array<uint8_t, 7>& counters);
std::string openPvpSituations(uint8_t count);

}

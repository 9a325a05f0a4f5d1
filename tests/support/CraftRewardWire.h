#pragma once

#include "support/WorldWire.h"

#include <cstdint>
#include <string>
#include <vector>

// The server's imbuing, forge, prey and daily reward messages, from the
// message formats. Each message starts with its opcode.
namespace worldwire {

struct ServerImbuementSource
{
    uint16_t itemId = 0;
    std::string description{};
    uint16_t count = 0;
};

// Below client 1510 the group text, premium flag, success rate and
// protection cost; from 1510 the tier instead.
struct ServerImbuement
{
    uint32_t id = 0;
    std::string name{};
    std::string description{};
    std::string group{};
    uint8_t tier = 0;
    uint16_t imageId = 0;
    uint32_t duration = 0;
    bool premium = false;
    std::vector<ServerImbuementSource> sources{};
    uint32_t cost = 0;
    uint8_t successRate = 0;
    uint32_t protectionCost = 0;
};

struct ServerImbuementSlot
{
    // 1 an imbued slot with its imbuement and two values.
    uint8_t flag = 0;
    ServerImbuement imbuement{};
    uint32_t first = 0, second = 0;
};

struct ServerNeededItem
{
    uint16_t id = 0;
    uint16_t count = 0;
};

// 0xEB. Below client 1510 there is no window type and the window is an
// item's (type 1); from 1510 the type comes first. Type 0 carries the two
// values, 1 the item, its slots, imbuements and needed items, 2 a scroll's
// imbuements and needed items. The item's tier follows its id when the
// test item table classifies it.
struct ServerImbuementWindow
{
    uint8_t type = 1;
    uint16_t first = 0;
    uint32_t second = 0;
    uint16_t itemId = 0;
    uint8_t tier = 0;
    std::vector<ServerImbuementSlot> slots{};
    std::vector<ServerImbuement> imbuements{};
    std::vector<ServerNeededItem> needed{};
};
std::string imbuementWindow(const Profile& profile, const ServerImbuementWindow& window);

struct ServerTierPrice
{
    uint8_t tier = 0;
    uint64_t price = 0;
};

struct ServerClassPrices
{
    uint8_t classId = 0;
    std::vector<ServerTierPrice> tiers{};
};

// 0x86 from client 1281. With feature 93 the grades and settings (with
// feature 119 the convergence prices and dust values among them); without
// it, filler bytes of the same settings' old size.
struct ServerForgeData
{
    std::vector<ServerClassPrices> classes{};
    std::vector<std::pair<uint8_t, uint8_t>> grades{};
    std::vector<ServerTierPrice> convergenceFusion{};
    std::vector<ServerTierPrice> convergenceTransfer{};
    uint8_t dustPercent = 0, dustToSliver = 0, sliverToCore = 0, dustPercentUpgrade = 0;
    // A byte each below client 1316.
    uint16_t maxDustLevel = 0, maxDustCap = 0;
    uint8_t normalDustFusion = 0, convergenceDustFusion = 0, normalDustTransfer = 0, convergenceDustTransfer = 0;
    uint8_t chanceBase = 0, chanceImproved = 0, reduceTierLoss = 0;
};
std::string forgeData(const Profile& profile, const ServerForgeData& data);

struct ServerForgeItem
{
    uint16_t id = 0;
    uint8_t tier = 0;
    uint16_t count = 0;
};

struct ServerForgeTransfer
{
    std::vector<ServerForgeItem> donors{};
    // Written without their tiers.
    std::vector<ServerForgeItem> receivers{};
};

// 0x87 from client 1281.
struct ServerOpenForge
{
    std::vector<ServerForgeItem> fusionItems{};
    std::vector<std::vector<ServerForgeItem>> convergenceFusion{};
    std::vector<ServerForgeTransfer> transfers{};
    std::vector<ServerForgeTransfer> convergenceTransfers{};
    uint16_t dustLevel = 0;
};
std::string openForge(const ServerOpenForge& data);

struct ServerForgeHistoryEntry
{
    uint32_t createdAt = 0;
    uint8_t action = 0;
    std::string description{};
    uint8_t bonus = 0;
};
std::string forgeHistory(uint16_t page, uint16_t lastPage, const std::vector<ServerForgeHistoryEntry>& entries);
std::string closeForge();

// 0x8A from client 1281: action 1 ends with a filler byte; any other action
// with its bonus, bonus 2 with the core count, bonuses 4 to 8 with the item
// that replaces the left one.
struct ServerForgeResult
{
    uint8_t action = 0;
    bool convergence = false;
    bool success = false;
    uint16_t leftId = 0;
    uint8_t leftTier = 0;
    uint16_t rightId = 0;
    uint8_t rightTier = 0;
    uint8_t bonus = 0;
    uint8_t cores = 0;
    uint16_t bonusId = 0;
    uint8_t bonusTier = 0;
};
std::string forgeResult(const ServerForgeResult& result);

struct ServerPreyMonster
{
    std::string name{};
    ServerOutfit outfit{};
};

// 0xE8 by state: 0 locked, 1 inactive, 2 active, 3 selection, 4 selection
// with a changed monster, 5 list selection, 6 wildcard selection. Below
// client 1150 the time is a u16 and no byte follows it.
struct ServerPreySlot
{
    uint8_t slot = 0;
    uint8_t state = 0;
    // State 0: its byte. States 2 and 4: the values in wire order.
    uint8_t value = 0;
    uint8_t first = 0;
    uint16_t second = 0;
    uint8_t third = 0;
    uint16_t fourth = 0;
    std::vector<ServerPreyMonster> monsters{};
    std::vector<uint16_t> races{};
    uint32_t time = 0;
    uint8_t tail = 0;
};
std::string preyData(const Profile& profile, const ServerPreySlot& slot);
// 0xE6 with feature 97: a lone u32; without: the slot and the time.
std::string preyFreeRerolls(const Profile& profile, uint8_t slot, uint16_t time);
std::string preyTimeLeft(uint8_t slot, uint16_t time);
// 0xE9: from protocol 1230 the two values, and ten filler bytes unless
// feature 134.
std::string preyRerollPrice(const Profile& profile, uint32_t price, uint8_t first, uint8_t second);

// 0xE2: state 0 carries f, e and d; another state its message and, after a
// non-zero flag, d.
struct ServerRewardWall
{
    uint8_t a = 0;
    uint32_t b = 0;
    uint8_t c = 0;
    uint8_t state = 0;
    std::string message{};
    bool hasD = false;
    uint16_t d = 0;
    uint32_t e = 0;
    uint8_t f = 0;
    uint16_t g = 0;
};
std::string rewardWall(const ServerRewardWall& wall);

struct ServerRewardItem
{
    uint16_t itemId = 0;
    std::string name{};
    uint32_t weight = 0;
};

struct ServerRewardBundle
{
    uint8_t type = 0;
    uint16_t itemId = 0;
    std::string name{};
    uint8_t count = 0;
};

// Mode 1 a choice of items, 2 a bundle; other modes carry nothing.
struct ServerRewardDay
{
    uint8_t mode = 0;
    uint8_t toSelect = 0;
    std::vector<ServerRewardItem> items{};
    std::vector<ServerRewardBundle> bundle{};
};

// 0xE4: one free and one premium day per day.
struct ServerDailyReward
{
    std::vector<std::pair<ServerRewardDay, ServerRewardDay>> days{};
    std::vector<std::pair<std::string, uint8_t>> bonuses{};
    uint8_t maxDragons = 0;
};
std::string dailyReward(const ServerDailyReward& reward);

struct ServerRewardHistoryEntry
{
    uint32_t time = 0;
    uint8_t flag = 0;
    std::string description{};
    uint16_t value = 0;
};
std::string rewardHistory(const std::vector<ServerRewardHistoryEntry>& entries);
std::string rewardCollectionState(uint8_t state);

}

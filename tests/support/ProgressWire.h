#pragma once

#include "support/WorldWire.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The server's progression messages, from the message formats: the wheel
// window, weapon proficiency, highscores and the three task-board layouts.
// Each message starts with its opcode.
namespace worldwire {

void u64(Bytes& out, uint64_t value);

struct ServerWheelGem
{
    uint16_t id = 0;
    uint8_t locked = 0, domain = 0, type = 0, lesser = 0, regular = 0, supreme = 0;
};

struct ServerWheel
{
    uint32_t playerId = 0;
    uint8_t canView = 1;
    uint8_t changeState = 0;
    uint8_t vocation = 0;
    uint16_t points = 0, extraPoints = 0;
    std::vector<uint16_t> slots = std::vector<uint16_t>(36, 0);
    // Id and extra points; the points go out from protocol 1500.
    std::vector<std::pair<uint16_t, uint8_t>> scrolls{};
    // With feature 130.
    uint8_t flag = 0;
    // With feature 134.
    uint16_t gemsValue = 0;
    std::vector<uint16_t> activeGems{};
    std::vector<ServerWheelGem> gems{};
    std::vector<std::pair<uint8_t, uint8_t>> basicUpgrades{};
    std::vector<std::pair<uint8_t, uint8_t>> supremeUpgrades{};
    // Bytes after the supreme upgrades (the achievement count from 1510 on).
    std::string trailer{};
};
// Can view 0 writes the id and that byte only.
std::string wheel(const Profile& profile, const ServerWheel& wheel);

std::string weaponProficiency(uint16_t itemId, uint32_t experience,
                              const std::vector<std::pair<uint8_t, uint8_t>>& perks);
std::string weaponProficiencyExperience(uint16_t itemId, uint32_t experience, uint8_t flag);

struct ServerHighscoreEntry
{
    uint32_t rank = 0;
    std::string name{}, title{};
    uint8_t vocation = 0;
    std::string world{};
    uint16_t level = 0;
    uint8_t flag = 0;
    uint64_t points = 0;
};

struct ServerHighscores
{
    uint8_t noData = 0;
    std::string world{}, secondWorld{};
    uint8_t worldByte = 0, secondWorldByte = 0;
    std::vector<std::pair<uint32_t, std::string>> vocations{};
    std::vector<std::pair<uint8_t, std::string>> categories{};
    uint16_t page = 0, pageCount = 0;
    std::vector<ServerHighscoreEntry> entries{};
    uint32_t updateTime = 0;
};
// No data writes the flag byte only.
std::string highscores(const ServerHighscores& page);

struct ServerBountyTask
{
    uint8_t index = 0;
    uint16_t raceId = 0, totalKills = 0;
    uint32_t rewardXp = 0;
    uint8_t rewardPoints = 0;
    uint16_t currentKills = 0;
    uint8_t state = 0, rarity = 0;
};

struct ServerBountyUpgrade
{
    uint8_t level = 0, ignored = 0, active = 0;
    uint16_t cost = 0;
};

struct ServerPreferredSlot
{
    uint8_t state = 0;
    uint16_t preferred = 0, unwanted = 0;
};

struct ServerBountyBoard
{
    std::vector<ServerBountyTask> tasks{};
    uint8_t rerollPoints = 0, daily = 0, difficulty = 0;
    ServerBountyUpgrade upgrades[4]{};
    std::vector<ServerPreferredSlot> preferred{};
};
std::string bountyBoard(const ServerBountyBoard& board);

struct ServerKillTask
{
    uint16_t raceId = 0, total = 0, current = 0;
};

struct ServerDeliveryTask
{
    uint8_t slot = 0;
    uint16_t itemId = 0;
    uint32_t total = 0, current = 0;
    uint8_t claimed = 0;
};

struct ServerWeeklyBoard
{
    uint16_t anyTotal = 0, anyCurrent = 0;
    std::vector<ServerKillTask> kills{};
    std::vector<ServerDeliveryTask> deliveries{};
    uint8_t difficulty = 0;
    uint32_t maxExperience = 0, maxDeliveryExperience = 0;
    uint8_t completedKills = 0, completedDeliveries = 0, finished = 0, unlocked = 0;
    uint32_t endTime = 0;
    uint8_t extraSlot = 0;
    uint32_t points = 0, soulseals = 0;
};
std::string weeklyBoard(const ServerWeeklyBoard& board);

struct ServerShopOffer
{
    uint8_t type = 0;
    // Type 4.
    uint16_t count = 0;
    uint32_t nextCost = 0;
    // The other types.
    std::string title{}, description{};
    uint32_t value = 0;
    uint8_t addons = 0;
    uint32_t extra = 0;
    uint32_t price = 0;
    uint8_t status = 0;
};
std::string huntingShop(const std::vector<ServerShopOffer>& offers);
// A board message of any subtype byte, its body as given.
std::string taskBoard(uint8_t subtype, const std::string& body = {});

}

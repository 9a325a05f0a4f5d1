#pragma once

#include "client/core/Outfit.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

class Item;
using ItemPtr = std::shared_ptr<Item>;

// The records of the progression, tracker and analyser windows as the server
// sends them; each reaches scripts as one table (TrackerValueCasts.h).

// A revealed gem of the wheel window.
struct WheelGem
{
    uint16_t gemId = 0;
    uint8_t locked = 0;
    uint8_t domain = 0;
    uint8_t type = 0;
    uint8_t lesserBonus = 0;
    uint8_t regularBonus = 0;
    uint8_t supremeBonus = 0;
};

// One page of the highscore list: rank, name, title, vocation, world, level,
// flag and points, in wire order.
using HighscoreEntry = std::tuple<uint32_t, std::string, std::string, uint8_t, std::string, uint16_t, uint8_t, uint64_t>;

struct BlessData
{
    uint16_t blessBitwise = 0;
    uint8_t playerBlessCount = 0;
    uint8_t store = 0;
};

struct BlessLogEntry
{
    uint32_t timestamp = 0;
    uint8_t colorMessage = 0;
    std::string historyMessage;
};

// The blessing dialog: the blessings owned, what death costs and its history.
struct BlessDialogData
{
    uint8_t totalBless = 0;
    std::vector<BlessData> blesses;
    uint8_t premium = 0;
    uint8_t promotion = 0;
    uint8_t pvpMinXpLoss = 0;
    uint8_t pvpMaxXpLoss = 0;
    uint8_t pveExpLoss = 0;
    uint8_t equipPvpLoss = 0;
    uint8_t equipPveLoss = 0;
    uint8_t skull = 0;
    uint8_t aol = 0;
    std::vector<BlessLogEntry> logs;
};

struct ImbuementTrackerSlot
{
    std::string name;
    uint16_t iconId = 0;
    uint32_t duration = 0;
    bool state = false;
};

// An imbued item of the tracker; only its active slots are present.
struct ImbuementTrackerEntry
{
    uint8_t slot = 0;
    uint8_t totalSlots = 0;
    ItemPtr item;
    std::map<uint8_t, ImbuementTrackerSlot> slots;
};

struct PartyMemberData
{
    uint32_t memberId = 0;
    uint8_t highlight = 0;
    uint64_t loot = 0;
    uint64_t supply = 0;
    uint64_t damage = 0;
    uint64_t healing = 0;
};

struct PartyMemberName
{
    uint32_t memberId = 0;
    std::string memberName;
};

// A race of the soulseal window and whether its soulseal was gained.
struct SoulsealData
{
    std::string name;
    uint16_t raceId = 0;
    uint16_t soulsealPoints = 0;
    uint8_t category = 0;
    bool done = false;
    Outfit outfit;
};

#pragma once

#include "client/core/Outfit.h"

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

class Item;
using ItemPtr = std::shared_ptr<Item>;

// The unjustified kills of the player and the time left of the skull.
struct UnjustifiedPoints
{
    uint8_t killsDay = 0;
    uint8_t killsDayRemaining = 0;
    uint8_t killsWeek = 0;
    uint8_t killsWeekRemaining = 0;
    uint8_t killsMonth = 0;
    uint8_t killsMonthRemaining = 0;
    uint8_t skullTime = 0;

    bool operator==(const UnjustifiedPoints&) const = default;
};

struct NpcChatButton
{
    uint8_t id = 0;
    std::string text;
};

// An NPC conversation window: the NPCs it talks to and its answer buttons.
struct NpcChatWindowData
{
    std::vector<uint32_t> npcIds;
    std::vector<NpcChatButton> buttons;
};

// The answer to an inspection of an item: what the server calls it, its
// imbuement slots and its description lines as (key, value).
struct ItemInspection
{
    uint8_t inspectionType = 0;
    uint32_t creatureId = 0;
    std::string name;
    ItemPtr item;
    std::vector<uint16_t> imbuements;
    std::vector<std::pair<std::string, std::string>> descriptions;
};

// The answer to an inspection of a character: its equipment, each entry's
// inspectionType holding the entry's slot byte, its look and its lines.
struct CharacterInspection
{
    uint8_t inspectionType = 3;
    uint32_t creatureId = 0;
    std::vector<ItemInspection> inventoryItems;
    std::string playerName;
    Outfit outfit;
    std::vector<std::pair<std::string, std::string>> playerDescriptions;
};

// The lists of the character windows, as tuples in wire order.
// (quest id, name, completed)
using QuestEntry = std::tuple<uint16_t, std::string, bool>;
// (name, description, mission id)
using QuestMission = std::tuple<std::string, std::string, uint16_t>;
// (group id, name, editable)
using VipGroup = std::tuple<uint8_t, std::string, bool>;
// (look type, name, addons, type)
using OutfitEntry = std::tuple<uint16_t, std::string, uint8_t, uint8_t>;
// (mount id, name, type)
using MountEntry = std::tuple<uint16_t, std::string, uint8_t>;
// (id, name): familiars, wings, auras, effects and shaders.
using AppearanceEntry = std::tuple<uint16_t, std::string>;

#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

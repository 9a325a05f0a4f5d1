// The task board: bounty tasks, weekly tasks and the hunting shop, one
// opcode whose first byte picks the layout. Scripts get tables with fixed
// keys, with the values the wire leaves out worked out here.
#include "client/protocol/ProtocolGame.h"

#include "client/assets/ThingTypeManager.h"
#include "client/world/LocalPlayer.h"
#include "client/game/GameEvents.h"
#include "client/protocol/TaskBoardValues.h"
#include "framework/core/stdext/Exception.h"
#include "framework/lua/LuaContainerCasts.h"
#include "framework/net/InputMessage.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

using Record = std::map<std::string, uint32_t>;
using TextRecord = std::map<std::string, std::string>;

constexpr uint8_t SubtypeBounty = 0;
constexpr uint8_t SubtypeWeekly = 1;
constexpr uint8_t SubtypeHuntingShop = 2;
// The wire gives no count for the upgrades, so this number fixes how many records are read before
// the slot list starts.
constexpr size_t BountyUpgrades = 4;
constexpr uint8_t MaxRarity = 2;
constexpr uint8_t OfferLook = 1;
constexpr uint8_t OfferLookAddons = 2;
// This type has a u32 between its value and its price, which is read and dropped.
constexpr uint8_t OfferItemWithExtra = 3;
// This type has a layout of its own: no title, description or value, but a purchase count and the
// next cost.
constexpr uint8_t OfferExtraSlot = 4;
constexpr uint8_t StatusBought = 4;

// Offers are tables of strings, so their numbers pass through here. A bool widens to a number
// first and comes out as 0 or 1.
std::string text(uint64_t value)
{
    return std::to_string(value);
}

}

// The subtype byte is consumed here, so the three parsers start right behind it. An unknown
// subtype throws, since its layout cannot be told.
void ProtocolGame::parseTaskBoardData(const InputMessagePtr& message)
{
    const uint8_t subtype = message->getU8();
    switch (subtype) {
        case SubtypeBounty: parseBountyTaskData(message); break;
        case SubtypeWeekly: parseWeeklyTaskData(message); break;
        case SubtypeHuntingShop: parseTaskHuntingShopData(message); break;
        default: throw stdext::exception("[ProtocolGame::parseTaskBoardData] Unknown subtype {}", subtype);
    }
}

// Reads tasks, summary, upgrades and preferred slots in wire order and raises its two events only
// at the end, so scripts hear nothing of a message that fails halfway.
void ProtocolGame::parseBountyTaskData(const InputMessagePtr& message)
{
    const uint8_t taskCount = message->getU8();
    std::vector<Record> tasks;
    for (uint8_t i = 0; i < taskCount; ++i) {
        Record task;
        task["taskIndex"] = message->getU8();
        task["raceId"] = message->getU16();
        task["totalKills"] = message->getU16();
        task["rewardXp"] = message->getU32();
        task["rewardPoints"] = message->getU8();
        task["currentKills"] = message->getU16();
        // States 1 and 2 count as active and 3 as completed; another value, such as 0, leaves both
        // flags at 0.
        const uint8_t state = message->getU8();
        task["isActive"] = state == 1 || state == 2;
        task["isCompleted"] = state == 3;
        // Higher bytes are capped, so 5 reaches the scripts as 2.
        task["rarity"] = std::min(message->getU8(), MaxRarity);
        // Not on the wire; scripts get the same 1 for each task.
        task["rewardReroll"] = 1;
        tasks.push_back(std::move(task));
    }

    Record summary;
    summary["rerollPoints"] = message->getU8();
    // The sense is turned round: byte 0 gives 1, and other values give 0.
    summary["claimDaily"] = message->getU8() == 0;
    summary["difficulty"] = taskboard::difficultyOf(message->getU8());

    std::vector<Record> upgrades;
    upgrades.reserve(BountyUpgrades);
    for (uint32_t index = 0; index < BountyUpgrades; ++index) {
        const uint8_t level = message->getU8();
        // An unused byte between level and active flag; it must be read or the cost would be taken
        // from the wrong place.
        message->getU8();
        const uint8_t active = message->getU8();
        const uint16_t cost = message->getU16();
        Record upgrade;
        upgrade["currentValue"] = taskboard::getBountyUpgradeValue(level, index);
        // 0 stands for no next step, either because the level has reached its maximum or because
        // the server names no cost. Testing the maximum first also means that level + 1 is not
        // looked up beyond it.
        upgrade["nextValue"] = level >= taskboard::getBountyUpgradeMaxLevel(index) || cost == 0
                                   ? 0
                                   : taskboard::getBountyUpgradeValue(level + 1u, index);
        upgrade["upgradeCost"] = cost;
        upgrade["isActiveUpgrade"] = active;
        upgrades.push_back(std::move(upgrade));
    }

    const uint8_t slotCount = message->getU8();
    std::vector<Record> slots;
    for (uint8_t i = 0; i < slotCount; ++i) {
        Record slot;
        // Slots are not numbered on the wire; their order gives 1, 2, 3 and so on.
        slot["slot"] = i + 1u;
        // Byte 0 means locked, so this flag is turned round as well.
        slot["locked"] = message->getU8() == 0;
        slot["preferred"] = message->getU16();
        slot["unwanted"] = message->getU16();
        slot["price"] = 0;
        slots.push_back(std::move(slot));
    }

    raiseGameEvent("onBountyTaskData", summary, tasks, upgrades);
    // The race ids offered for choice come from the loaded assets, not from the message.
    raiseGameEvent("onBountyPreferredData", slots, 0, taskboard::getBountyPreferredRaceIds(g_things.getRaces()));
}

void ProtocolGame::parseWeeklyTaskData(const InputMessagePtr& message)
{
    const uint16_t anyTotal = message->getU16();
    const uint16_t anyCurrent = message->getU16();
    std::vector<Record> kills;
    // The kill count not tied to a race goes first in the list under raceId 0, and is left out
    // when both numbers are 0. With a total of 100 and 100 kills its state is 1; with a total of 0
    // it stays 0 whatever the kills.
    if (anyTotal > 0 || anyCurrent > 0)
        kills.push_back({{"raceId", 0},
                         {"total", anyTotal},
                         {"current", anyCurrent},
                         {"state", anyTotal > 0 && anyCurrent >= anyTotal}});
    const uint8_t killCount = message->getU8();
    for (uint8_t i = 0; i < killCount; ++i) {
        Record task;
        task["raceId"] = message->getU16();
        const uint16_t total = message->getU16();
        const uint16_t current = message->getU16();
        task["total"] = total;
        task["current"] = current;
        // Without the check on total, an entry of 0 out of 0 would pass as finished.
        task["state"] = total > 0 && current >= total;
        kills.push_back(std::move(task));
    }

    const uint8_t deliveryCount = message->getU8();
    std::vector<Record> deliveries;
    for (uint8_t i = 0; i < deliveryCount; ++i) {
        Record task;
        task["slotIndex"] = message->getU8();
        task["itemId"] = message->getU16();
        // Two bytes between item id and amounts are read and dropped to keep the amounts aligned.
        message->getU8();
        message->getU8();
        const uint32_t total = message->getU32();
        const uint32_t current = message->getU32();
        const uint8_t claimed = message->getU8();
        task["total"] = total;
        task["current"] = current;
        task["claimed"] = claimed;
        // A claimed delivery is done whatever its amounts say: 3 of 10 with the claimed byte set
        // gives 1. An unclaimed one needs the full amount.
        task["state"] = claimed != 0 || (total > 0 && current >= total);
        deliveries.push_back(std::move(task));
    }

    // Read here because of its place on the wire, but stored further down, where it is known
    // whether the week holds any data.
    const uint8_t difficulty = message->getU8();
    Record summary;
    summary["maxExperience"] = message->getU32();
    summary["maxDeliveryExperience"] = message->getU32();
    summary["completedKillTasks"] = message->getU8();
    summary["completedDeliveryTasks"] = message->getU8();
    const uint8_t finished = message->getU8();
    summary["weeklyProgressFinished"] = finished;
    summary["unlockedDifficulty"] = taskboard::difficultyOf(message->getU8());
    // Worked out once, when the message is parsed; the stored number does not count down by
    // itself.
    summary["remainingDays"] = taskboard::getRemainingDays(message->getU32(), static_cast<uint32_t>(calendarSeconds()));
    const bool extraSlot = message->getU8() != 0;
    summary["extraSlot"] = extraSlot;
    // The total is not sent but follows from the flag: 9 with the extra slot, 6 without.
    summary["totalTaskSlots"] = extraSlot ? 9 : 6;
    summary["pointsEarned"] = message->getU32();
    summary["soulsealsEarned"] = message->getU32();
    // With no kills, no deliveries and no finished flag, the difficulty is reported as 0 whatever
    // byte the server sent.
    const bool anyData = anyTotal > 0 || anyCurrent > 0 || killCount > 0 || deliveryCount > 0 || finished != 0;
    summary["difficulty"] = anyData ? taskboard::difficultyOf(difficulty) : 0;
    // The message may be parsed while there is no local player; the level is then 0.
    summary["currentPlayerLevel"] = m_localPlayer ? m_localPlayer->getLevel() : 0;

    raiseGameEvent("onWeeklyTaskData", summary, kills, deliveries);
}

// Offers come in two layouts, but scripts get the same twelve keys for both; fields a type does
// not have stay 0 or empty. An empty shop still raises the event, with an empty list.
void ProtocolGame::parseTaskHuntingShopData(const InputMessagePtr& message)
{
    const uint8_t count = message->getU8();
    std::vector<TextRecord> offers;
    // The id is the offer's place in the message, counted from 0, and is not sent by the server.
    for (uint8_t id = 0; id < count; ++id) {
        const uint8_t type = message->getU8();
        uint32_t price = 0;
        uint32_t lookType = 0;
        uint8_t lookAddons = 0;
        uint32_t itemId = 0;
        uint16_t currentPurchases = 0;
        uint32_t nextCost = 0;
        bool bought = false;
        std::string title;
        std::string description;
        if (type == OfferExtraSlot) {
            const uint16_t purchases = message->getU16();
            // The reported count is one less than the wire's: 3 becomes 2, and 1 becomes 0. The
            // check for 0 keeps the subtraction from wrapping round to 65535.
            currentPurchases = purchases == 0 ? 0 : static_cast<uint16_t>(purchases - 1);
            nextCost = message->getU32();
            price = nextCost;
            // The status byte must stay on the left of the ||. On the right it would go unread
            // whenever nextCost is 0, and the next offer would start one byte early.
            bought = message->getU8() == StatusBought || nextCost == 0;
        } else {
            title = message->getString();
            description = message->getString();
            // What this number means depends on the type: a look type for OfferLook and
            // OfferLookAddons, an item id for the rest. It is sorted out after the price and
            // status are read.
            const uint32_t value = message->getU32();
            // The addons byte, like the extra u32 below, lies between value and price, so both
            // checks must come before the price is read.
            if (type == OfferLookAddons)
                lookAddons = message->getU8();
            if (type == OfferItemWithExtra)
                message->getU32();
            price = message->getU32();
            bought = message->getU8() == StatusBought;
            if (type == OfferLook || type == OfferLookAddons)
                lookType = value;
            else
                itemId = value;
        }
        // The values are strings because titles and numbers share one table. maxPurchases is a
        // fixed 0, not read from the message.
        offers.push_back({{"id", text(id)},
                          {"offerType", text(type)},
                          {"title", title},
                          {"description", description},
                          {"price", text(price)},
                          {"bought", text(bought)},
                          {"lookType", text(lookType)},
                          {"lookAddons", text(lookAddons)},
                          {"itemId", text(itemId)},
                          {"maxPurchases", "0"},
                          {"currentPurchases", text(currentPurchases)},
                          {"nextCost", text(nextCost)}});
    }
    raiseGameEvent("onTaskHuntingShopData", offers);
}

// The daily reward wall: its opening, the rewards of each day, the history
// and whether today's reward was collected.
#include "client/protocol/ProtocolGame.h"

#include "client/game/DailyRewardValueCasts.h"
#include "client/game/GameEvents.h"
#include "framework/net/InputMessage.h"

#include <tuple>

namespace {

// The mode decides the layout of a day. With a mode other than these two, nothing follows the mode
// byte and both item lists stay empty.
constexpr uint8_t RedeemChoice = 1;
constexpr uint8_t RedeemBundle = 2;

constexpr uint8_t BundleItem = 1;
constexpr uint8_t BundlePreyWildcards = 2;
constexpr uint8_t BundleXpBoost = 3;

// (time, flag, description, value)
using RewardHistoryEntry = std::tuple<uint32_t, bool, std::string, uint16_t>;

}

// Reads one day of one reward track; parseDailyReward calls it twice for each day. The lengths
// vary with the mode and the kinds of item, so a day cannot be skipped without parsing it.
DailyRewardDay ProtocolGame::getDailyRewardDay(const InputMessagePtr& message)
{
    DailyRewardDay day;
    day.redeemMode = message->getU8();
    if (day.redeemMode == RedeemChoice) {
        day.itemsToSelect = message->getU8();
        const uint8_t count = message->getU8();
        for (uint8_t i = 0; i < count; ++i) {
            DailyRewardSelectableItem item;
            item.itemId = message->getU16();
            item.name = message->getString();
            item.weight = message->getU32();
            day.selectableItems.push_back(std::move(item));
        }
    } else if (day.redeemMode == RedeemBundle) {
        const uint8_t count = message->getU8();
        for (uint8_t i = 0; i < count; ++i) {
            DailyRewardBundleItem item;
            item.bundleType = message->getU8();
            // Each kind sends different fields. An item has id, name and count, wildcards have a
            // count, and a boost has a two-byte value that is kept in itemId. The names of the
            // last two are filled in here because the server does not send them.
            switch (item.bundleType) {
            case BundleItem:
                item.itemId = message->getU16();
                item.name = message->getString();
                item.count = message->getU8();
                break;
            case BundlePreyWildcards:
                item.count = message->getU8();
                item.name = "Prey Wildcards";
                break;
            case BundleXpBoost:
                item.itemId = message->getU16();
                item.name = "XP Boost";
                break;
            // A kind not listed takes no bytes beyond its own, but its entry is still added, so
            // the list stays as long as the count says.
            default: break;
            }
            day.bundleItems.push_back(std::move(item));
        }
    }
    return day;
}

void ProtocolGame::parseOpenRewardWall(const InputMessagePtr& message)
{
    const uint8_t first = message->getU8();
    const uint32_t second = message->getU32();
    const uint8_t third = message->getU8();
    const uint8_t state = message->getU8();
    std::string text;
    uint16_t fourth = 0;
    uint32_t fifth = 0;
    uint8_t sixth = 0;
    // The state picks one of two layouts, and both end before the seventh value. What a layout
    // does not send stays zero or empty in the event, and so does the fourth value when the flag
    // byte before it is zero.
    if (state != 0) {
        text = message->getString();
        if (message->getU8() != 0)
            fourth = message->getU16();
    } else {
        sixth = message->getU8();
        fifth = message->getU32();
        fourth = message->getU16();
    }
    const uint16_t seventh = message->getU16();
    // The arguments are not in wire order: the sixth value comes last, after the seventh. Handlers
    // depend on these places.
    raiseGameEvent("onOpenRewardWall", first, second, third, state, text, fourth, fifth, seventh, sixth);
}

void ProtocolGame::parseDailyReward(const InputMessagePtr& message)
{
    DailyRewardData data;
    data.days = message->getU8();
    for (uint8_t day = 0; day < data.days; ++day) {
        // The two tracks alternate day by day, free before premium, so seven days mean fourteen
        // calls. Index n in both lists is the same day.
        data.freeRewards.push_back(getDailyRewardDay(message));
        data.premiumRewards.push_back(getDailyRewardDay(message));
    }
    const uint8_t bonuses = message->getU8();
    for (uint8_t i = 0; i < bonuses; ++i) {
        DailyRewardBonus bonus;
        bonus.name = message->getString();
        bonus.id = message->getU8();
        data.bonuses.push_back(std::move(bonus));
    }
    data.maxUnlockableDragons = message->getU8();
    raiseGameEvent("onDailyReward", data);
}

void ProtocolGame::parseRewardHistory(const InputMessagePtr& message)
{
    const uint8_t count = message->getU8();
    std::vector<RewardHistoryEntry> entries;
    for (uint8_t i = 0; i < count; ++i) {
        // Read one by one into locals, since arguments of a single call could be evaluated in
        // another order than the wire's.
        const uint32_t time = message->getU32();
        const bool flag = message->getU8() != 0;
        std::string description = message->getString();
        const uint16_t value = message->getU16();
        entries.emplace_back(time, flag, std::move(description), value);
    }
    raiseGameEvent("onRewardHistory", entries);
}

void ProtocolGame::parseDailyRewardCollectionState(const InputMessagePtr& message)
{
    raiseGameEvent("onDailyRewardCollectionState", message->getU8());
}

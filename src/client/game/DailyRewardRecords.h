#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The daily reward wall: what each day grants, free and premium.

struct DailyRewardSelectableItem
{
    uint16_t itemId = 0;
    std::string name;
    uint32_t weight = 0;
};

struct DailyRewardBundleItem
{
    uint8_t bundleType = 0;
    uint16_t itemId = 0;
    std::string name;
    uint8_t count = 0;
};

struct DailyRewardDay
{
    // 1 a choice among items, 2 a bundle.
    uint8_t redeemMode = 0;
    uint8_t itemsToSelect = 0;
    std::vector<DailyRewardSelectableItem> selectableItems;
    std::vector<DailyRewardBundleItem> bundleItems;
};

struct DailyRewardBonus
{
    std::string name;
    uint8_t id = 0;
};

struct DailyRewardData
{
    uint8_t days = 0;
    std::vector<DailyRewardDay> freeRewards;
    std::vector<DailyRewardDay> premiumRewards;
    std::vector<DailyRewardBonus> bonuses;
    uint8_t maxUnlockableDragons = 0;
};

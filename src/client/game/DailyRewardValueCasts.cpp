/*
 * Turns the reward wall into nested Lua tables: the whole wall pushes its days, and a day pushes
 * its items, through the overloads defined above it. Each overload leaves one table and returns 1.
 */
#include "client/game/DailyRewardValueCasts.h"

#include "client/game/RecordFields.h"

int luavalue_push(const DailyRewardSelectableItem& item)
{
    g_lua.createTable(0, 3);
    recordfields::set("itemId", item.itemId);
    recordfields::set("name", item.name);
    recordfields::set("weight", item.weight);
    return 1;
}

int luavalue_push(const DailyRewardBundleItem& item)
{
    g_lua.createTable(0, 4);
    recordfields::set("bundleType", item.bundleType);
    recordfields::set("itemId", item.itemId);
    recordfields::set("name", item.name);
    recordfields::set("count", item.count);
    return 1;
}

// Both lists are written whatever the mode, so a script has to look at redeemMode first: 1 means
// reading selectableItems, 2 bundleItems.
int luavalue_push(const DailyRewardDay& day)
{
    g_lua.createTable(0, 4);
    recordfields::set("redeemMode", day.redeemMode);
    recordfields::set("itemsToSelect", day.itemsToSelect);
    recordfields::set("selectableItems", day.selectableItems);
    recordfields::set("bundleItems", day.bundleItems);
    return 1;
}

int luavalue_push(const DailyRewardBonus& bonus)
{
    g_lua.createTable(0, 2);
    recordfields::set("name", bonus.name);
    recordfields::set("id", bonus.id);
    return 1;
}

// Free and premium days share one row shape and differ only in their key.
int luavalue_push(const DailyRewardData& data)
{
    g_lua.createTable(0, 5);
    recordfields::set("days", data.days);
    recordfields::set("freeRewards", data.freeRewards);
    recordfields::set("premiumRewards", data.premiumRewards);
    recordfields::set("bonuses", data.bonuses);
    recordfields::set("maxUnlockableDragons", data.maxUnlockableDragons);
    return 1;
}

#include "client/game/DailyRewardValueCasts.h"

#include "client/game/RecordFields.h"

int luavalue_push(const DailyRewardSelectableItem& item)
{
    g_lua.createTable(0, 3);
    setRecordField("itemId", item.itemId);
    setRecordField("name", item.name);
    setRecordField("weight", item.weight);
    return 1;
}

int luavalue_push(const DailyRewardBundleItem& item)
{
    g_lua.createTable(0, 4);
    setRecordField("bundleType", item.bundleType);
    setRecordField("itemId", item.itemId);
    setRecordField("name", item.name);
    setRecordField("count", item.count);
    return 1;
}

int luavalue_push(const DailyRewardDay& day)
{
    g_lua.createTable(0, 4);
    setRecordField("redeemMode", day.redeemMode);
    setRecordField("itemsToSelect", day.itemsToSelect);
    setRecordField("selectableItems", day.selectableItems);
    setRecordField("bundleItems", day.bundleItems);
    return 1;
}

int luavalue_push(const DailyRewardBonus& bonus)
{
    g_lua.createTable(0, 2);
    setRecordField("name", bonus.name);
    setRecordField("id", bonus.id);
    return 1;
}

int luavalue_push(const DailyRewardData& data)
{
    g_lua.createTable(0, 5);
    setRecordField("days", data.days);
    setRecordField("freeRewards", data.freeRewards);
    setRecordField("premiumRewards", data.premiumRewards);
    setRecordField("bonuses", data.bonuses);
    setRecordField("maxUnlockableDragons", data.maxUnlockableDragons);
    return 1;
}

#include "client/game/ForgeValueCasts.h"

#include "client/game/RecordFields.h"

int luavalue_push(const ForgeTierPrice& price)
{
    g_lua.createTable(0, 2);
    setRecordField("tier", price.tier);
    setRecordField("price", price.price);
    return 1;
}

int luavalue_push(const ForgeClassPrices& prices)
{
    g_lua.createTable(0, 2);
    setRecordField("classId", prices.classId);
    setRecordField("tiers", prices.tiers);
    return 1;
}

int luavalue_push(const ForgeFusionGrade& grade)
{
    g_lua.createTable(0, 2);
    setRecordField("tier", grade.tier);
    setRecordField("exaltedCores", grade.exaltedCores);
    return 1;
}

int luavalue_push(const ForgeData& data)
{
    g_lua.createTable(0, 18);
    setRecordField("classPrices", data.classPrices);
    setRecordField("fusionGrades", data.fusionGrades);
    setRecordField("convergenceFusionPrices", data.convergenceFusionPrices);
    setRecordField("convergenceTransferPrices", data.convergenceTransferPrices);
    setRecordField("dustPercent", data.dustPercent);
    setRecordField("dustToSliver", data.dustToSliver);
    setRecordField("sliverToCore", data.sliverToCore);
    setRecordField("dustPercentUpgrade", data.dustPercentUpgrade);
    setRecordField("maxDustLevel", data.maxDustLevel);
    setRecordField("maxDustCap", data.maxDustCap);
    setRecordField("normalDustFusion", data.normalDustFusion);
    if (data.hasConvergence)
        setRecordField("convergenceDustFusion", data.convergenceDustFusion);
    setRecordField("normalDustTransfer", data.normalDustTransfer);
    if (data.hasConvergence)
        setRecordField("convergenceDustTransfer", data.convergenceDustTransfer);
    setRecordField("fusionChanceBase", data.fusionChanceBase);
    setRecordField("fusionChanceImproved", data.fusionChanceImproved);
    setRecordField("fusionReduceTierLoss", data.fusionReduceTierLoss);
    setRecordField("hasConvergence", data.hasConvergence);
    return 1;
}

int luavalue_push(const ForgeResultData& result)
{
    g_lua.createTable(0, 9);
    setRecordField("actionType", result.actionType);
    setRecordField("convergence", result.convergence);
    setRecordField("success", result.success);
    setRecordField("leftItemId", result.leftItemId);
    setRecordField("leftTier", result.leftTier);
    setRecordField("rightItemId", result.rightItemId);
    setRecordField("rightTier", result.rightTier);
    setRecordField("bonus", result.bonus);
    setRecordField("coreCount", result.coreCount);
    return 1;
}

int luavalue_push(const ForgeItem& item)
{
    g_lua.createTable(0, 3);
    setRecordField("id", item.id);
    setRecordField("tier", item.tier);
    setRecordField("count", item.count);
    return 1;
}

int luavalue_push(const ForgeTransfer& transfer)
{
    g_lua.createTable(0, 2);
    setRecordField("donors", transfer.donors);
    setRecordField("receivers", transfer.receivers);
    return 1;
}

int luavalue_push(const ForgeOpenData& data)
{
    g_lua.createTable(0, 5);
    setRecordField("fusionItems", data.fusionItems);
    setRecordField("convergenceFusion", data.convergenceFusion);
    setRecordField("transfers", data.transfers);
    setRecordField("convergenceTransfers", data.convergenceTransfers);
    setRecordField("dustLevel", data.dustLevel);
    return 1;
}

int luavalue_push(const ForgeHistoryEntry& entry)
{
    g_lua.createTable(0, 4);
    setRecordField("createdAt", entry.createdAt);
    setRecordField("actionType", entry.actionType);
    setRecordField("description", entry.description);
    setRecordField("bonus", entry.bonus);
    return 1;
}

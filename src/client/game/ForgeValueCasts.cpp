/*
 * Turns the forge's records into Lua tables, from single price rows up to the full settings and
 * the lists shown on opening. Records that contain others hand whole members to recordfields::set.
 * The overloads stand at global scope, where argument-dependent lookup can find them for record
 * types declared there. Each one leaves a single table and returns 1.
 */
#include "client/game/ForgeValueCasts.h"

#include "client/game/RecordFields.h"

int luavalue_push(const ForgeTierPrice& price)
{
    g_lua.createTable(0, 2);
    recordfields::set("tier", price.tier);
    recordfields::set("price", price.price);
    return 1;
}

// Nests the prices by class: a script picks the class row first and then searches its tiers.
int luavalue_push(const ForgeClassPrices& prices)
{
    g_lua.createTable(0, 2);
    recordfields::set("classId", prices.classId);
    recordfields::set("tiers", prices.tiers);
    return 1;
}

int luavalue_push(const ForgeFusionGrade& grade)
{
    g_lua.createTable(0, 2);
    recordfields::set("tier", grade.tier);
    recordfields::set("exaltedCores", grade.exaltedCores);
    return 1;
}

// Writes eighteen keys with convergence and sixteen without it, since two of the dust costs are
// conditional. The table is sized for the larger case.
int luavalue_push(const ForgeData& data)
{
    g_lua.createTable(0, 18);
    recordfields::set("classPrices", data.classPrices);
    recordfields::set("fusionGrades", data.fusionGrades);
    recordfields::set("convergenceFusionPrices", data.convergenceFusionPrices);
    recordfields::set("convergenceTransferPrices", data.convergenceTransferPrices);
    recordfields::set("dustPercent", data.dustPercent);
    recordfields::set("dustToSliver", data.dustToSliver);
    recordfields::set("sliverToCore", data.sliverToCore);
    recordfields::set("dustPercentUpgrade", data.dustPercentUpgrade);
    recordfields::set("maxDustLevel", data.maxDustLevel);
    recordfields::set("maxDustCap", data.maxDustCap);
    recordfields::set("normalDustFusion", data.normalDustFusion);
    // Without convergence the key is left out, so a script reads nil and not a cost of 0. The two
    // convergence price lists above are written in either case.
    if (data.hasConvergence)
        recordfields::set("convergenceDustFusion", data.convergenceDustFusion);
    recordfields::set("normalDustTransfer", data.normalDustTransfer);
    if (data.hasConvergence)
        recordfields::set("convergenceDustTransfer", data.convergenceDustTransfer);
    recordfields::set("fusionChanceBase", data.fusionChanceBase);
    recordfields::set("fusionChanceImproved", data.fusionChanceImproved);
    recordfields::set("fusionReduceTierLoss", data.fusionReduceTierLoss);
    // Written unconditionally, so scripts can test it before using the two optional costs.
    recordfields::set("hasConvergence", data.hasConvergence);
    return 1;
}

// Left and right items are flattened into paired keys instead of nested tables.
int luavalue_push(const ForgeResultData& result)
{
    g_lua.createTable(0, 9);
    recordfields::set("actionType", result.actionType);
    recordfields::set("convergence", result.convergence);
    recordfields::set("success", result.success);
    recordfields::set("leftItemId", result.leftItemId);
    recordfields::set("leftTier", result.leftTier);
    recordfields::set("rightItemId", result.rightItemId);
    recordfields::set("rightTier", result.rightTier);
    recordfields::set("bonus", result.bonus);
    recordfields::set("coreCount", result.coreCount);
    return 1;
}

int luavalue_push(const ForgeItem& item)
{
    g_lua.createTable(0, 3);
    recordfields::set("id", item.id);
    recordfields::set("tier", item.tier);
    recordfields::set("count", item.count);
    return 1;
}

// Keeps donors and receivers of one transfer together, so a script need not match up two separate
// lists.
int luavalue_push(const ForgeTransfer& transfer)
{
    g_lua.createTable(0, 2);
    recordfields::set("donors", transfer.donors);
    recordfields::set("receivers", transfer.receivers);
    return 1;
}

// Normal and convergence variants are stored under separate keys, with dustLevel as the only plain
// value beside the four.
int luavalue_push(const ForgeOpenData& data)
{
    g_lua.createTable(0, 5);
    recordfields::set("fusionItems", data.fusionItems);
    recordfields::set("convergenceFusion", data.convergenceFusion);
    recordfields::set("transfers", data.transfers);
    recordfields::set("convergenceTransfers", data.convergenceTransfers);
    recordfields::set("dustLevel", data.dustLevel);
    return 1;
}

int luavalue_push(const ForgeHistoryEntry& entry)
{
    g_lua.createTable(0, 4);
    recordfields::set("createdAt", entry.createdAt);
    recordfields::set("actionType", entry.actionType);
    recordfields::set("description", entry.description);
    recordfields::set("bonus", entry.bonus);
    return 1;
}

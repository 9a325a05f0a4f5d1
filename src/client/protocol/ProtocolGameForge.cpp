// The forge: its price and dust tables, the candidates of an opened forge,
// the history pages and the result of a fusion or transfer.
#include "client/protocol/ProtocolGame.h"

#include "client/game/ForgeValueCasts.h"
#include "client/game/Game.h"
#include "client/game/GameEvents.h"
#include "client/protocol/ReadPast.h"
#include "framework/net/InputMessage.h"

namespace {

// From this client version on, the dust level limit and dust cap in parseForgeData are u16 instead
// of u8.
constexpr uint16_t WideDustVersion = 1316;

// Forge settings a server without grades still sends, in bytes.
constexpr int UngradedSettings = 11;
// Two bytes more than the narrow layout, since the dust level limit and the dust cap each grow
// from one byte to two: 11 + 2 = 13.
constexpr int UngradedWideDustSettings = 13;
// The two convergence dust bytes, one for fusion and one for transfer, which come on top of either
// size above.
constexpr int UngradedConvergenceSettings = 2;

// A result with this action type ends in one byte that is dropped; every other action type carries
// a bonus byte instead.
constexpr uint8_t ActionFusion = 1;
constexpr uint8_t BonusCores = 2;
// Bonus values 4 to 8, both ends included, are followed by an item id and tier; see
// parseForgeResult.
constexpr uint8_t FirstItemBonus = 4;
constexpr uint8_t LastItemBonus = 8;

// Reads a u8 count and then nine bytes per entry, a u8 tier and a u64 price, so three entries take
// 1 + 3 * 9 = 28 bytes. The class tables and both convergence tables share this layout.
std::vector<ForgeTierPrice> readTierPrices(InputMessage& message)
{
    const uint8_t count = message.getU8();
    std::vector<ForgeTierPrice> prices;
    for (uint8_t i = 0; i < count; ++i) {
        ForgeTierPrice price;
        price.tier = message.getU8();
        price.price = message.getU64();
        prices.push_back(price);
    }
    return prices;
}

// An item takes five bytes with its tier and four without. The flag must match the list being
// read, or every later field of the message shifts by a byte.
ForgeItem readItem(InputMessage& message, bool withTier = true)
{
    ForgeItem item;
    item.id = message.getU16();
    if (withTier)
        item.tier = message.getU8();
    item.count = message.getU16();
    return item;
}

// Both transfer lists of an opened forge have this shape: a u8 number of groups, each with donors
// and then receivers under u16 counts of their own.
std::vector<ForgeTransfer> readTransfers(InputMessage& message)
{
    const uint8_t count = message.getU8();
    std::vector<ForgeTransfer> transfers;
    for (uint8_t i = 0; i < count; ++i) {
        ForgeTransfer transfer;
        const uint16_t donors = message.getU16();
        for (uint16_t d = 0; d < donors; ++d)
            transfer.donors.push_back(readItem(message));
        // Receivers come without a tier byte, so their tier stays as ForgeItem's construction left
        // it.
        const uint16_t receivers = message.getU16();
        for (uint16_t r = 0; r < receivers; ++r)
            transfer.receivers.push_back(readItem(message, false));
        transfers.push_back(std::move(transfer));
    }
    return transfers;
}

}

void ProtocolGame::parseForgeData(const InputMessagePtr& message)
{
    InputMessage& in = *message;
    ForgeData data;
    const uint8_t classes = in.getU8();
    for (uint8_t i = 0; i < classes; ++i) {
        ForgeClassPrices prices;
        prices.classId = in.getU8();
        prices.tiers = readTierPrices(in);
        data.classPrices.push_back(std::move(prices));
    }
    // The flag is stored in the data as well as steering the reads below, so a handler can tell
    // whether the convergence fields were sent.
    data.hasConvergence = g_game.getFeature(Zrc::GameFeatureConvergence);
    const bool wideDust = g_game.getClientVersion() >= WideDustVersion;
    if (g_game.getFeature(Zrc::GameFeatureForgeGrades)) {
        const uint8_t grades = in.getU8();
        for (uint8_t i = 0; i < grades; ++i) {
            ForgeFusionGrade grade;
            grade.tier = in.getU8();
            grade.exaltedCores = in.getU8();
            data.fusionGrades.push_back(grade);
        }
        // Both convergence tables stand between the grades and the dust settings, fusion before
        // transfer.
        if (data.hasConvergence) {
            data.convergenceFusionPrices = readTierPrices(in);
            data.convergenceTransferPrices = readTierPrices(in);
        }
        data.dustPercent = in.getU8();
        data.dustToSliver = in.getU8();
        data.sliverToCore = in.getU8();
        data.dustPercentUpgrade = in.getU8();
        data.maxDustLevel = wideDust ? in.getU16() : in.getU8();
        data.maxDustCap = wideDust ? in.getU16() : in.getU8();
        // From here each normal dust cost is directly followed by its convergence twin, if there
        // is one, so the reads cannot be grouped by kind.
        data.normalDustFusion = in.getU8();
        if (data.hasConvergence)
            data.convergenceDustFusion = in.getU8();
        data.normalDustTransfer = in.getU8();
        if (data.hasConvergence)
            data.convergenceDustTransfer = in.getU8();
        data.fusionChanceBase = in.getU8();
        data.fusionChanceImproved = in.getU8();
        data.fusionReduceTierLoss = in.getU8();
    } else {
        // Steps over the same settings the graded branch reads one by one, for example 13 + 2 = 15
        // bytes with wide dust and convergence. The matching fields of data are not filled in.
        readPast(in, (wideDust ? UngradedWideDustSettings : UngradedSettings) +
                         (data.hasConvergence ? UngradedConvergenceSettings : 0));
    }
    raiseGameEvent("forgeData", data);
}

void ProtocolGame::parseOpenForge(const InputMessagePtr& message)
{
    InputMessage& in = *message;
    ForgeOpenData data;
    const uint16_t fusionItems = in.getU16();
    for (uint16_t i = 0; i < fusionItems; ++i) {
        // Each fusion item is preceded by a byte that is dropped; leaving it unread would make the
        // item id start one byte early. The groups below have no such byte.
        in.getU8();
        data.fusionItems.push_back(readItem(in));
    }
    const uint16_t groups = in.getU16();
    for (uint16_t i = 0; i < groups; ++i) {
        // The number of groups is u16, but the number of items in one group is u8.
        const uint8_t items = in.getU8();
        std::vector<ForgeItem> group;
        for (uint8_t j = 0; j < items; ++j)
            group.push_back(readItem(in));
        data.convergenceFusion.push_back(std::move(group));
    }
    data.transfers = readTransfers(in);
    data.convergenceTransfers = readTransfers(in);
    data.dustLevel = in.getU16();
    raiseGameEvent("onOpenForge", data);
}

void ProtocolGame::parseForgeHistory(const InputMessagePtr& message)
{
    const uint16_t page = message->getU16();
    const uint16_t lastPage = message->getU16();
    const uint8_t count = message->getU8();
    std::vector<ForgeHistoryEntry> entries;
    for (uint8_t i = 0; i < count; ++i) {
        ForgeHistoryEntry entry;
        entry.createdAt = message->getU32();
        entry.actionType = message->getU8();
        entry.description = message->getString();
        entry.bonus = message->getU8();
        entries.push_back(std::move(entry));
    }
    // The count goes out beside the entries and equals their number, since each pass of the loop
    // adds one.
    raiseGameEvent("onBrowseForgeHistory", page, lastPage, count, entries);
}

void ProtocolGame::parseCloseForgeWindows(const InputMessagePtr&)
{
    raiseGameEvent("onCloseForgeCloseWindows");
}

void ProtocolGame::parseForgeResult(const InputMessagePtr& message)
{
    InputMessage& in = *message;
    ForgeResultData result;
    result.actionType = in.getU8();
    result.convergence = in.getU8() == 1;
    result.success = in.getU8() == 1;
    result.leftItemId = in.getU16();
    result.leftTier = in.getU8();
    result.rightItemId = in.getU16();
    result.rightTier = in.getU8();
    if (result.actionType == ActionFusion) {
        in.getU8();
    } else {
        result.bonus = in.getU8();
        if (result.bonus == BonusCores) {
            result.coreCount = in.getU8();
        } else if (result.bonus >= FirstItemBonus && result.bonus <= LastItemBonus) {
            // Overwrites the left item read above, so the event carries the bonus item and its
            // tier in that place.
            result.leftItemId = in.getU16();
            result.leftTier = in.getU8();
        }
    }
    raiseGameEvent("forgeResultData", result);
}

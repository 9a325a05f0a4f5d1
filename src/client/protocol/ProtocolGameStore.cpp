// The store: coin balances, errors, the world time, categories, pages of
// offers, the transaction history and purchase results. Pages and categories
// go to the scripts as tables; the coin balance message sets the local
// player's resource balances.
#include "client/protocol/ProtocolGame.h"

#include "client/world/LocalPlayer.h"
#include "client/game/Game.h"
#include "client/game/GameEvents.h"
#include "client/game/StoreValueCasts.h"
#include "client/protocol/ReadPast.h"
#include "framework/core/Logger.h"
#include "framework/net/InputMessage.h"

#include <absl/container/flat_hash_map.h>

#include <string_view>
#include <tuple>

namespace {

constexpr uint16_t ThirdCoinBalanceVersion = 1281;
constexpr uint16_t NewStoreVersion = 1291;
constexpr uint16_t ReasonIndexVersion = 1300;
constexpr uint16_t ConfigurableOffersVersion = 1310;
// This and the next constant are the last versions with the old layout, so they are compared
// inclusively, unlike the first versions above.
constexpr uint16_t LastCategoriesWithBalance = 1100;
constexpr uint16_t LastShortHistoryHead = 1096;
constexpr uint16_t TimedOffersVersion = 1097;
constexpr uint16_t CategoryTrailerAbove = 1331;

// These are keys for setResourceBalance and share their number range with the type byte of
// parseResourceBalance.
constexpr uint8_t CoinBalanceFirst = 90;
constexpr uint8_t CoinBalanceSecond = 91;
constexpr uint8_t CoinBalanceThird = 92;
constexpr uint8_t CoinBalanceFourth = 93;

// The scripts' table holds at most this many categories.
constexpr size_t MaxDeliveredCategories = 65'535;

// (time, value, amount, second value, description)
using StoreHistoryEntry = std::tuple<uint32_t, uint8_t, int32_t, uint8_t, std::string>;

// Callers pass the count as a read from the same message; it is evaluated before the body runs, so
// the count is taken off the wire ahead of the strings.
std::vector<std::string> readStrings(InputMessage& message, size_t count)
{
    std::vector<std::string> strings;
    for (size_t i = 0; i < count; ++i)
        strings.push_back(message.getString());
    return strings;
}

StoreHomeOffer readHomeOffer(InputMessage& message)
{
    StoreHomeOffer offer;
    offer.name = message.getString();
    offer.unknownByte = message.getU8();
    offer.id = message.getU32();
    offer.unknownU16 = message.getU16();
    offer.price = message.getU32();
    offer.coinType = message.getU8();
    // A 1 means disabled and brings one more byte and a reason: an index from 1300 on, before that
    // a text, which is dropped.
    if (message.getU8() == 1) {
        message.getU8();
        if (g_game.getClientVersion() >= ReasonIndexVersion)
            offer.disabledReasonIndex = message.getU16();
        else
            message.getString();
    }
    offer.unknownByte2 = message.getU8();
    offer.type = message.getU8();
    // Only this middle part depends on the type. An unknown type adds no fields, and the common
    // tail is read right after.
    switch (offer.type) {
    case StoreOfferIcon: offer.icon = message.getString(); break;
    case StoreOfferMount: offer.mountClientId = message.getU16(); break;
    case StoreOfferItem: offer.itemType = message.getU16(); break;
    case StoreOfferOutfit:
        offer.sexId = message.getU16();
        offer.lookHead = message.getU8();
        offer.lookBody = message.getU8();
        offer.lookLegs = message.getU8();
        offer.lookFeet = message.getU8();
        break;
    default: break;
    }
    offer.tryOnType = message.getU8();
    offer.collection = message.getU16();
    offer.popularityScore = message.getU16();
    offer.stateNewUntil = message.getU32();
    offer.userConfiguration = message.getU8();
    offer.productsCapacity = message.getU16();
    return offer;
}

StoreBanner readBanner(InputMessage& message)
{
    StoreBanner banner;
    banner.image = message.getString();
    banner.bannerType = message.getU8();
    banner.offerId = message.getU32();
    banner.unknownByte1 = message.getU8();
    banner.unknownByte2 = message.getU8();
    return banner;
}

StoreSubOffer readSubOffer(InputMessage& message)
{
    const uint16_t version = g_game.getClientVersion();
    StoreSubOffer offer;
    offer.id = message.getU32();
    offer.count = message.getU16();
    offer.price = message.getU32();
    offer.coinType = message.getU8();
    offer.disabled = message.getU8() == 1;
    if (offer.disabled) {
        const uint8_t reasons = message.getU8();
        // Every reason has to be read, but the offer holds just one index: with reasons 4 and 9 it
        // ends up with 9. Before 1300 the reasons are texts and are dropped.
        for (uint8_t i = 0; i < reasons; ++i) {
            if (version >= ReasonIndexVersion)
                offer.reasonIdDisable = message.getU16();
            else
                message.getString();
        }
    }
    offer.state = message.getU8();
    // The two fields are on the wire only for the timed state; reading them for another state
    // would run into the next sub-offer.
    if (offer.state == StoreTimedState) {
        offer.validUntil = message.getU32();
        offer.basePrice = message.getU32();
    }
    return offer;
}

StoreOffer readOffer(InputMessage& message)
{
    StoreOffer offer;
    offer.name = message.getString();
    // The sub-offers stand before the type, so they are read before it is known what the offer
    // sells.
    const uint8_t subOffers = message.getU8();
    for (uint8_t i = 0; i < subOffers; ++i)
        offer.subOffers.push_back(readSubOffer(message));
    offer.type = message.getU8();
    switch (offer.type) {
    case StoreOfferIcon: offer.icon = message.getString(); break;
    case StoreOfferMount: offer.mountId = message.getU16(); break;
    case StoreOfferItem: offer.itemId = message.getU16(); break;
    case StoreOfferOutfit:
    case StoreOfferSexedOutfit:
        // The two outfit types differ only in their ids: one id for the plain type, a sex byte and
        // two ids for the other. The four bytes after that are common.
        if (offer.type == StoreOfferOutfit) {
            offer.outfitId = message.getU16();
        } else {
            offer.sex = message.getU8();
            offer.maleOutfitId = message.getU16();
            offer.femaleOutfitId = message.getU16();
        }
        offer.outfitHead = message.getU8();
        offer.outfitBody = message.getU8();
        offer.outfitLegs = message.getU8();
        offer.outfitFeet = message.getU8();
        break;
    default: break;
    }
    offer.tryOnType = message.getU8();
    if (g_game.getClientVersion() > ConfigurableOffersVersion)
        offer.collection = message.getU16();
    else
        message.getString();
    offer.popularityScore = message.getU16();
    offer.stateNewUntil = message.getU32();
    offer.configurable = message.getU8() == 1;
    offer.productsCapacity = message.getU16();
    // Here the capacity is also the number of records that follow, and they are read and dropped.
    // In readHomeOffer the same field is the last one and no records come after it.
    for (uint16_t i = 0; i < offer.productsCapacity; ++i) {
        message.getString();
        message.getU8();
        message.getU16();
    }
    return offer;
}

// The layout below 1291, where id, price and state belong to the offer itself and the sub-offers
// hold only texts and icons.
StoreOffer readOldOffer(InputMessage& message)
{
    const bool states = g_game.getFeature(Zrc::GameFeatureStoreStates);
    StoreOffer offer;
    offer.id = message.getU32();
    offer.name = message.getString();
    offer.description = message.getString();
    offer.price = message.getU32();
    offer.state = message.getU8();
    // All three conditions must hold for the two fields to be present; a timed offer without the
    // feature or before 1097 goes straight on to the disabled byte.
    if (offer.state == StoreTimedState && states && g_game.getClientVersion() >= TimedOffersVersion) {
        offer.stateNewUntil = message.getU32();
        offer.basePrice = message.getU32();
    }
    offer.disabled = message.getU8() == 1;
    // The reason text needs the feature as well; without it a disabled offer has no text on the
    // wire.
    if (states && offer.disabled)
        offer.disabledReason = message.getString();
    const uint8_t icons = message.getU8();
    // All icons are read but the offer keeps one, so the last in the message wins; with none it
    // stays empty.
    for (uint8_t i = 0; i < icons; ++i)
        offer.icon = message.getString();
    const uint16_t subOffers = message.getU16();
    for (uint16_t i = 0; i < subOffers; ++i) {
        StoreSubOffer sub;
        sub.name = message.getString();
        sub.description = message.getString();
        sub.icons = readStrings(message, message.getU8());
        sub.parent = message.getString();
        offer.subOffers.push_back(std::move(sub));
    }
    return offer;
}

// Each top-level category in message order holding its children, followed
// by those children. One index by parent name: a scan per category would
// cost the square of the list.
std::vector<StoreCategory> deliveredCategories(const std::vector<StoreCategory>& flat)
{
    // The keys are views into the strings of flat, so flat must stay unchanged while the map is in
    // use. The index lists grow in message order, which keeps the children in that order too.
    absl::flat_hash_map<std::string_view, std::vector<size_t>> children;
    for (size_t i = 0; i < flat.size(); ++i)
        if (!flat[i].parent.empty())
            children[flat[i].parent].push_back(i);

    std::vector<StoreCategory> delivered;
    bool cut = false;
    // Asked only when another row is about to be added, so cut means that something was really
    // left out: a list of exactly 65535 rows ends without a warning.
    const auto full = [&] { return cut = delivered.size() >= MaxDeliveredCategories; };
    for (const StoreCategory& category : flat) {
        // Children are delivered only through a top-level category. One whose parent is missing,
        // or is itself a child, does not reach the scripts.
        if (!category.parent.empty())
            continue;
        if (full())
            break;
        const auto found = children.find(category.name);
        const std::vector<size_t> none;
        const std::vector<size_t>& own = found != children.end() ? found->second : none;
        // A copy, because flat has to keep its entries for the map's views and for the child rows
        // below.
        StoreCategory top = category;
        for (const size_t child : own)
            top.subCategories.push_back(flat[child]);
        delivered.push_back(std::move(top));
        // The children appear twice, inside their parent and as rows of their own. The limit
        // counts the rows only, so a parent at the edge still holds all its children.
        for (const size_t child : own) {
            if (full())
                break;
            delivered.push_back(flat[child]);
        }
        // The break above leaves only the inner loop; this one ends the whole list.
        if (cut)
            break;
    }
    if (cut)
        g_logger.warning("ProtocolGame::parseStoreCategories: more than {} categories; the rest are dropped",
                         MaxDeliveredCategories);
    return delivered;
}

}

void ProtocolGame::parseStoreError(const InputMessagePtr& message)
{
    const uint8_t errorType = message->getU8();
    const std::string text = message->getString();
    raiseGameEvent("onParseStoreError", text, errorType);
}

void ProtocolGame::parseCoinBalance(const InputMessagePtr& message)
{
    // Zero means that no balances follow, and the player keeps the old ones.
    if (message->getU8() == 0)
        return;
    // Every balance is read before any is set: a short message sets none.
    const uint32_t first = message->getU32();
    const uint32_t second = message->getU32();
    uint32_t third = 0;
    uint32_t fourth = 0;
    const bool newBalances = g_game.getClientVersion() >= ThirdCoinBalanceVersion;
    // The fourth balance needs the third: the balances take 8 bytes before 1281, 12 from then on,
    // and 16 with the feature as well.
    const bool fourthBalance = newBalances && g_game.getFeature(Zrc::GameFeatureCharacterExtras);
    if (newBalances)
        third = message->getU32();
    if (fourthBalance)
        fourth = message->getU32();
    // Checked only after all reads, so the message is used up even without a player.
    if (!m_localPlayer)
        return;
    m_localPlayer->setResourceBalance(CoinBalanceFirst, first);
    m_localPlayer->setResourceBalance(CoinBalanceSecond, second);
    // Only balances that were in the message are set; the zeros that stand for absent ones must
    // not overwrite the player's values.
    if (newBalances)
        m_localPlayer->setResourceBalance(CoinBalanceThird, third);
    if (fourthBalance)
        m_localPlayer->setResourceBalance(CoinBalanceFourth, fourth);
}

void ProtocolGame::parseWorldTime(const InputMessagePtr& message)
{
    const uint8_t first = message->getU8();
    const uint8_t second = message->getU8();
    raiseGameEvent("onChangeWorldTime", first, second);
}

void ProtocolGame::parseStoreCoins(const InputMessagePtr& message)
{
    if (g_game.getClientVersion() < NewStoreVersion) {
        message->getU8();
        return;
    }
    if (message->getU8() == 0)
        return;
    readPast(*message, 2);
    const uint32_t first = message->getU32();
    const uint32_t second = message->getU32();
    // The further coin values are read to finish the message; the event passes on the first two
    // alone.
    message->getU32();
    if (g_game.getFeature(Zrc::GameFeatureCharacterExtras))
        message->getU32();
    raiseGameEvent("onParseStoreGetCoin", first, second);
}

void ProtocolGame::parseStorePurchaseStatus(const InputMessagePtr& message)
{
    message->getU8();
    const std::string text = message->getString();
    // Before 1291 the purchase result carries the balances itself. They are raised as the event
    // that parseStoreCoins uses from 1291 on, and ahead of the status event.
    if (g_game.getClientVersion() < NewStoreVersion) {
        const uint32_t first = message->getU32();
        const uint32_t second = message->getU32();
        raiseGameEvent("onParseStoreGetCoin", first, second);
    }
    raiseGameEvent("onParseStoreGetPurchaseStatus", text);
}

void ProtocolGame::parseStoreHistory(const InputMessagePtr& message)
{
    const uint16_t version = g_game.getClientVersion();
    // The short head of old versions carries neither value: 0 and 0.
    uint32_t first = 0;
    uint32_t second = 0;
    // The long head has 8 bytes and the short one 3, so a wrong choice would misread the entry
    // count that follows.
    if (version > LastShortHistoryHead) {
        first = message->getU32();
        second = message->getU32();
    } else {
        message->getU16();
        message->getU8();
    }
    const uint8_t count = message->getU8();
    std::vector<StoreHistoryEntry> entries;
    for (uint8_t i = 0; i < count; ++i) {
        if (version >= NewStoreVersion) {
            message->getU32();
            const uint32_t time = message->getU32();
            const uint8_t value = message->getU8();
            // The amount is signed though it is read as unsigned: 0xFFFFFFFF becomes -1.
            const auto amount = static_cast<int32_t>(message->getU32());
            const uint8_t secondValue = message->getU8();
            std::string description = message->getString();
            message->getU8();
            entries.emplace_back(time, value, amount, secondValue, std::move(description));
        } else {
            // Old entries have no second value and get 1 instead. The numbers are read into locals
            // so that only the text is read inside the call, where the order of arguments is not
            // fixed.
            const uint32_t time = message->getU32();
            const uint8_t value = message->getU8();
            const auto amount = static_cast<int32_t>(message->getU32());
            entries.emplace_back(time, value, amount, 1, message->getString());
        }
    }
    raiseGameEvent("onParseStoreGetHistory", first, second, entries);
}

void ProtocolGame::parseStoreCategories(const InputMessagePtr& message)
{
    const uint16_t version = g_game.getClientVersion();
    // Through 1100 the list starts with a balance block in the layout of the coin balance message.
    // parseCoinBalance reads it from the same message and takes just one byte when there are no
    // balances.
    if (version <= LastCategoriesWithBalance)
        parseCoinBalance(message);
    const uint16_t count = message->getU16();
    const bool states = g_game.getFeature(Zrc::GameFeatureStoreStates);
    // The whole list is collected before it is sorted out, since a child may stand before its
    // parent in the message.
    std::vector<StoreCategory> flat;
    for (uint16_t i = 0; i < count; ++i) {
        StoreCategory category;
        category.name = message->getString();
        if (version < NewStoreVersion)
            message->getString();
        if (states)
            category.state = message->getU8();
        category.icons = readStrings(*message, message->getU8());
        category.parent = message->getString();
        flat.push_back(std::move(category));
    }
    if (version > CategoryTrailerAbove)
        readPast(*message, 2);
    raiseGameEvent("onParseStoreGetCategories", deliveredCategories(flat));
}

void ProtocolGame::parseStoreOffers(const InputMessagePtr& message)
{
    const uint16_t version = g_game.getClientVersion();
    StoreData page;
    page.categoryName = message->getString();
    // Old pages have only a name and offers, so they are finished here; the fields below exist
    // from 1291 on.
    if (version < NewStoreVersion) {
        const uint16_t count = message->getU16();
        for (uint16_t i = 0; i < count; ++i)
            page.offers.push_back(readOldOffer(*message));
        raiseGameEvent("onParseStoreCreateProducts", page);
        return;
    }

    page.redirectId = message->getU32();
    message->getU8();
    page.menuFilter = readStrings(*message, message->getU8());
    readPast(*message, message->getU16());
    if (version >= ConfigurableOffersVersion)
        page.disableReasons = readStrings(*message, message->getU16());
    const uint16_t count = message->getU16();
    // The page name from the server also selects the layout: "Home" has its own offer format
    // followed by banners, and a different spelling would be read as ordinary offers.
    if (page.categoryName == "Home") {
        for (uint16_t i = 0; i < count; ++i)
            page.homeOffers.push_back(readHomeOffer(*message));
        const uint8_t banners = message->getU8();
        for (uint8_t i = 0; i < banners; ++i)
            page.banners.push_back(readBanner(*message));
        page.bannerDelay = message->getU8();
        raiseGameEvent("onParseStoreCreateHome", page);
        return;
    }
    for (uint16_t i = 0; i < count; ++i)
        page.offers.push_back(readOffer(*message));
    // Only search pages end with this byte, which is read after the offers and before the event so
    // that the scripts get it with the page.
    if (page.categoryName == "Search")
        page.tooManyResults = message->getU8() == 1;
    raiseGameEvent("onParseStoreCreateProducts", page);
}

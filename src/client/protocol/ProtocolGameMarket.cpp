// The market: the depot items on entering, an item's descriptions and price
// statistics, and the offers of a browse. Nothing is kept between messages;
// each message's records go to the scripts as g_game events.
#include "client/protocol/ProtocolGame.h"

#include "client/assets/ThingTypeManager.h"
#include "client/world/LocalPlayer.h"
#include "client/game/Game.h"
#include "client/game/GameEvents.h"
#include "client/game/MarketValueCasts.h"
#include "framework/net/InputMessage.h"

#include <chrono>
#include <map>

namespace {

// From this version prices are u64, classified items carry a tier byte, a browse names its kind in
// one byte, and entering the market uses parseMarketEnter.
constexpr uint16_t TieredMarketVersion = 1281;
// The balance in parseMarketEnterOld is u64 from this version and u32 below it.
constexpr uint16_t U64BalanceVersion = 981;
// From this version the message leaves out the vocation, which is then taken from the local
// player.
constexpr uint16_t OwnVocationVersion = 950;

// Request kinds of a browse: the player's own offers and the offer history,
// as u16 below the tiered market and as u8 from it; 3 names an item.
constexpr uint16_t OwnOffersKind = 0xFFFF;
constexpr uint16_t OfferHistoryKind = 0xFFFE;
constexpr uint8_t TieredOwnOffersKind = 1;
constexpr uint8_t TieredOfferHistoryKind = 2;
constexpr uint8_t TieredItemKind = 3;

constexpr int64_t SecondsPerDay = 86'400;

// Takes both the u16 and the u8 form, so code after parseMarketBrowse need not know which version
// sent the kind.
bool isOwnOffers(uint16_t kind)
{
    return kind == OwnOffersKind || kind == TieredOwnOffersKind;
}

bool isOfferHistory(uint16_t kind)
{
    return kind == OfferHistoryKind || kind == TieredOfferHistoryKind;
}

// A static inside the function is built on first use, so a clock can be set however early that
// happens. An empty function stands for the system clock.
std::function<int64_t()>& calendarClock()
{
    static std::function<int64_t()> clock;
    return clock;
}

// The statistics are yesterday's: the start of that day in UTC.
uint32_t statisticsTime(int64_t seconds)
{
    // Integer division drops the time of day: 200000 / 86400 is 2, so the day starts at 172800 and
    // the day before at 86400.
    return static_cast<uint32_t>(seconds / SecondsPerDay * SecondsPerDay - SecondsPerDay);
}

uint64_t marketPrice(InputMessage& message)
{
    return g_game.getClientVersion() >= TieredMarketVersion ? message.getU64() : message.getU32();
}

}

// Replaces the time source for the statistics; passing an empty function goes back to the system
// clock.
void ProtocolGame::setCalendarClock(std::function<int64_t()> seconds)
{
    calendarClock() = std::move(seconds);
}

int64_t ProtocolGame::calendarSeconds()
{
    // An empty std::function tests false, which leads to the system clock below.
    if (const auto& clock = calendarClock())
        return clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Reads a tier byte only when the version is tiered and the item's type has a classification above
// 0. In every other case it returns 0 and leaves the message untouched, so callers must place it
// exactly where the byte would stand.
uint8_t ProtocolGame::readTierIfClassified(const InputMessagePtr& message, uint16_t itemId)
{
    if (g_game.getClientVersion() < TieredMarketVersion)
        return 0;
    // An unknown id is no error here: it only has no tier byte.
    if (!g_things.isValidThingTypeId(itemId, ThingCategoryItem))
        return 0;
    const ThingType* type = g_things.getRawThingType(itemId, ThingCategoryItem);
    if (!type || type->getClassification() == 0)
        return 0;
    return message->getU8();
}

// Gives the highest description index for a version. The checks run from newest to oldest and the
// first match wins, so 1290 gives 23; a new version belongs above those lower than it.
int ProtocolGame::getMarketDescriptionCount(uint16_t clientVersion)
{
    if (clientVersion >= 1510)
        return 26;
    if (clientVersion >= 1500)
        return 25;
    if (clientVersion >= 1282)
        return 23;
    if (clientVersion >= 1270)
        return 22;
    if (clientVersion >= 1100)
        return 17;
    return 15;
}

void ProtocolGame::parseMarketEnterGate(const InputMessagePtr& message)
{
    if (g_game.getClientVersion() >= TieredMarketVersion)
        parseMarketEnter(message);
    else
        parseMarketEnterOld(message);
}

void ProtocolGame::parseMarketEnter(const InputMessagePtr& message)
{
    const uint8_t value = message->getU8();
    const uint16_t count = message->getU16();
    // Each entry is read before it is kept: a count beyond the message
    // reserves nothing.
    std::vector<std::vector<uint16_t>> entries;
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t itemId = message->getU16();
        const uint8_t tier = readTierIfClassified(message, itemId);
        const uint16_t itemCount = message->getU16();
        // Rows here are item id, tier and count, while parseMarketEnterOld sends only id and
        // count. The tier widens to u16 to fit the row.
        entries.push_back({itemId, tier, itemCount});
    }
    // This layout has neither balance nor vocation; -1 fills both so that the event keeps the same
    // arguments as in the old layout.
    raiseGameEvent("onMarketEnter", entries, value, -1, -1);
}

void ProtocolGame::parseMarketEnterOld(const InputMessagePtr& message)
{
    const uint16_t version = g_game.getClientVersion();
    const uint64_t balance = version >= U64BalanceVersion ? message->getU64() : message->getU32();
    uint8_t vocation = 0;
    if (version >= OwnVocationVersion) {
        // Without a local player the vocation stays 0, and no byte is read in its place.
        if (m_localPlayer)
            vocation = m_localPlayer->getVocation();
    } else {
        vocation = message->getU8();
    }
    const uint8_t value = message->getU8();
    const uint16_t count = message->getU16();
    std::vector<std::vector<uint16_t>> entries;
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t itemId = message->getU16();
        const uint16_t itemCount = message->getU16();
        entries.push_back({itemId, itemCount});
    }
    raiseGameEvent("onMarketEnter", entries, value, balance, vocation);
}

std::map<int, std::string> ProtocolGame::parseMarketDescriptions(const InputMessagePtr& message)
{
    std::map<int, std::string> descriptions;
    const int count = getMarketDescriptionCount(g_game.getClientVersion());
    const bool sixteenth = g_game.getFeature(Zrc::GameFeatureSixteenthDescription);
    for (int i = 1; i <= count; ++i) {
        // Without the feature the sixteenth description is not in the message, so its index is
        // passed over without reading and the seventeenth keeps its number.
        if (i == 16 && !sixteenth)
            continue;
        // A zero u16 stands for a missing description. It is consumed, but its index gets no map
        // entry.
        if (message->peekU16() != 0)
            descriptions.emplace(i, message->getString());
        else
            message->getU16();
    }
    return descriptions;
}

// Each row is time, action, number of transactions and three prices. Time and action are not in
// the message; the caller supplies them.
std::vector<std::vector<uint64_t>> ProtocolGame::parseMarketStatistics(const InputMessagePtr& message,
                                                                       uint32_t time, uint8_t action)
{
    const uint8_t count = message->getU8();
    std::vector<std::vector<uint64_t>> entries;
    for (uint8_t i = 0; i < count; ++i) {
        const uint32_t transactions = message->getU32();
        const uint64_t first = marketPrice(*message);
        const uint64_t second = marketPrice(*message);
        const uint64_t third = marketPrice(*message);
        entries.push_back({time, action, transactions, first, second, third});
    }
    return entries;
}

void ProtocolGame::parseMarketDetail(const InputMessagePtr& message)
{
    const uint16_t itemId = message->getU16();
    const uint8_t tier = readTierIfClassified(message, itemId);
    const std::map<int, std::string> descriptions = parseMarketDescriptions(message);
    // Taken once, so purchases and sales carry the same day even if midnight passes between the
    // two reads.
    const uint32_t time = statisticsTime(calendarSeconds());
    // Purchases come first with action 0, then sales with action 1; each list has its own count.
    const auto purchases = parseMarketStatistics(message, time, 0);
    const auto sales = parseMarketStatistics(message, time, 1);
    raiseGameEvent("onMarketDetail", itemId, descriptions, purchases, sales, tier);
}

// Reads one offer, whose fields depend on the kind. reach says who listens: it decides whether the
// holder's name is built and whether an event is raised, but the same bytes are consumed either
// way.
MarketOffer ProtocolGame::parseMarketReadOffer(const InputMessagePtr& message, uint16_t kind, uint8_t action,
                                               MarketOfferReach reach)
{
    MarketOffer offer;
    offer.action = action;
    offer.requestKind = kind;
    offer.timestamp = message->getU32();
    offer.counter = message->getU16();
    // These lists mix items, so each offer names its own item and perhaps a tier. In an item's
    // browse the kind itself is the item id.
    if (isOwnOffers(kind) || isOfferHistory(kind)) {
        offer.itemId = message->getU16();
        offer.tier = readTierIfClassified(message, offer.itemId);
    } else {
        offer.itemId = kind;
    }
    offer.amount = message->getU16();
    offer.price = marketPrice(*message);
    // One of these kinds ends in a state byte and the other in nothing more; only an item's offers
    // end in the holder's name.
    if (isOwnOffers(kind)) {
        offer.state = message->getU8();
    } else if (!isOfferHistory(kind)) {
        // With no handler the string is stepped over, which saves building a name nobody would
        // see.
        if (reach == MarketOfferReach::Nobody)
            message->skipString();
        else
            offer.holderName = message->getString();
    }
    if (reach == MarketOfferReach::EachOffer)
        raiseGameEvent("onMarketReadOffer", offer.action, offer.amount, offer.counter, offer.itemId,
                       offer.holderName, offer.price, offer.state, offer.timestamp, offer.requestKind, offer.tier);
    return offer;
}

void ProtocolGame::parseMarketBrowse(const InputMessagePtr& message)
{
    uint16_t kind = 0;
    if (g_game.getClientVersion() >= TieredMarketVersion) {
        kind = message->getU8();
        // The kind is replaced by the item id that follows, so from here on it looks the same as
        // in older versions.
        if (kind == TieredItemKind) {
            kind = message->getU16();
            // The browsed item's tier: its offers carry none of their own.
            readTierIfClassified(message, kind);
        }
    } else {
        kind = message->getU16();
    }
    // Asked once: a browse holds thousands of offers, and without a handler
    // they are read only to be checked.
    const bool eachOffer = hasGameEventHandler("onMarketReadOffer");
    const bool browse = hasGameEventHandler("onMarketBrowse");
    MarketOfferReach reach = MarketOfferReach::Nobody;
    // A handler for single offers takes precedence, but offers are still collected below if
    // onMarketBrowse has a handler too.
    if (eachOffer)
        reach = MarketOfferReach::EachOffer;
    else if (browse)
        reach = MarketOfferReach::Browse;
    // Offers are read before they are kept: a count beyond the message
    // reserves nothing.
    std::vector<MarketOffer> offers;
    // Two lists follow each other, action 0 and then action 1, each with its own u32 count.
    for (uint8_t action = 0; action < 2; ++action) {
        const uint32_t count = message->getU32();
        for (uint32_t i = 0; i < count; ++i) {
            MarketOffer offer = parseMarketReadOffer(message, kind, action, reach);
            if (browse)
                offers.push_back(std::move(offer));
        }
    }
    // Comes only after both lists are read, so the message is consumed even when nobody asked for
    // the browse.
    if (!browse)
        return;
    std::vector<std::string> names;
    // Sized from the offers actually read, not from a count in the message.
    names.reserve(offers.size());
    // Names move to a list of their own and match the offers by index, so handlers must take them
    // from there and not from holderName.
    for (MarketOffer& offer : offers)
        names.push_back(std::move(offer.holderName));
    raiseGameEvent("onMarketBrowse", offers, names);
}

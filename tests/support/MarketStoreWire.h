#pragma once

#include "support/WorldWire.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The server's market and store messages, from the message formats. A tier
// byte follows an item id from client 1281 when the test item table says the
// item is classified. Each message starts with its opcode.
namespace worldwire {

// Whether the test item table classifies the item (ids outside it are not).
bool isClassified(uint16_t itemId);

struct ServerDepotItem
{
    uint16_t id = 0;
    uint8_t tier = 0;
    uint16_t count = 0;
};

// 0xF6: from client 1281 the value and the depot items with their tiers;
// before, the balance (u64 from 981), the vocation (below 950 only), the
// value and the items.
std::string marketEnter(const Profile& profile, uint8_t value, const std::vector<ServerDepotItem>& items,
                        uint64_t balance = 0, uint8_t vocation = 0);

struct ServerMarketOffer
{
    uint32_t timestamp = 0;
    uint16_t counter = 0;
    // Own offers and the history only.
    uint16_t itemId = 0;
    uint8_t tier = 0;
    uint16_t amount = 0;
    uint64_t price = 0;
    // Own offers only.
    uint8_t state = 0;
    // Offers of an item only.
    std::string holder{};
};

// Below client 1281 the kind is 0xFFFF (own offers), 0xFFFE (history) or the
// browsed item; from 1281, 1 (own offers), 2 (history) or an item id written
// as 3 and the id, with the item's tier when it is classified.
struct ServerMarketBrowse
{
    uint16_t kind = 0xFFFF;
    uint8_t browsedTier = 0;
    std::vector<ServerMarketOffer> buy{};
    std::vector<ServerMarketOffer> sell{};
};
std::string marketBrowse(const Profile& profile, const ServerMarketBrowse& browse);

struct ServerMarketStatistic
{
    uint32_t transactions = 0;
    uint64_t total = 0, highest = 0, lowest = 0;
};

// Descriptions by slot number from 1; a slot not given is written empty.
// Slot 16 is on the wire only with feature 110.
struct ServerMarketDetail
{
    uint16_t itemId = 0;
    uint8_t tier = 0;
    std::map<int, std::string> descriptions{};
    std::vector<ServerMarketStatistic> purchases{};
    std::vector<ServerMarketStatistic> sales{};
};
std::string marketDetail(const Profile& profile, const ServerMarketDetail& detail);
// The description slots the server writes at a client version.
int marketDescriptionSlots(uint16_t client);

// 0xDF (also the head of old category lists): a zero flag carries nothing;
// from client 1281 a third balance, with feature 92 a fourth.
struct ServerCoinBalance
{
    bool update = true;
    uint32_t coins = 0, transferable = 0, third = 0, fourth = 0;
};
std::string coinBalance(const Profile& profile, const ServerCoinBalance& balance);
std::string storeError(uint8_t type, const std::string& text);
std::string worldTime(uint8_t hour, uint8_t minute);
// 0xF2: below client 1291 a lone byte.
std::string storeCoins(const Profile& profile, const ServerCoinBalance& balance);
// 0xFE: below client 1291 the two balances follow the text.
std::string purchaseStatus(const Profile& profile, const std::string& text, uint32_t first = 0, uint32_t second = 0);

struct ServerStoreHistoryEntry
{
    uint32_t time = 0;
    uint8_t kind = 0;
    int32_t amount = 0;
    uint8_t coinType = 0;
    std::string description{};
};
// 0xFD: the two page values are u32 above client 1096, else a u16 and a u8.
std::string storeHistory(const Profile& profile, uint32_t page, uint32_t pages,
                         const std::vector<ServerStoreHistoryEntry>& entries);

struct ServerStoreCategory
{
    std::string name{};
    // Below client 1291.
    std::string description{};
    // With feature 74.
    uint8_t state = 0;
    std::vector<std::string> icons{};
    std::string parent{};
};
// 0xFB: at client 1100 and below the coin balance comes first.
std::string storeCategories(const Profile& profile, const std::vector<ServerStoreCategory>& categories,
                            const ServerCoinBalance& balance = {});

struct ServerSubOffer
{
    uint32_t id = 0;
    uint16_t count = 0;
    uint32_t price = 0;
    uint8_t coinType = 0;
    bool disabled = false;
    // Strings below client 1300, ids from it.
    std::vector<std::string> reasonTexts{};
    std::vector<uint16_t> reasonIds{};
    uint8_t state = 0;
    uint32_t validUntil = 0, basePrice = 0;
};

struct ServerProduct
{
    std::string name{};
    uint8_t type = 0;
    uint16_t count = 0;
};

struct ServerStoreOffer
{
    std::string name{};
    std::vector<ServerSubOffer> subOffers{};
    uint8_t type = 0;
    std::string icon{};
    uint16_t mountId = 0, itemId = 0, outfitId = 0;
    uint8_t sex = 0;
    uint16_t maleOutfitId = 0, femaleOutfitId = 0;
    uint8_t head = 0, body = 0, legs = 0, feet = 0;
    uint8_t tryOnType = 0;
    // A u16 above client 1310, else a string.
    uint16_t collection = 0;
    std::string collectionName{};
    uint16_t popularity = 0;
    uint32_t newUntil = 0;
    bool configurable = false;
    std::vector<ServerProduct> products{};
};

struct ServerHomeOffer
{
    std::string name{};
    uint8_t firstByte = 0;
    uint32_t id = 0;
    uint16_t value = 0;
    uint32_t price = 0;
    uint8_t coinType = 0;
    bool disabled = false;
    // Below client 1300 the text, from it the index.
    std::string reasonText{};
    uint16_t reasonIndex = 0;
    uint8_t secondByte = 0;
    uint8_t type = 0;
    std::string icon{};
    uint16_t id16 = 0;
    uint8_t head = 0, body = 0, legs = 0, feet = 0;
    uint8_t tryOnType = 0;
    uint16_t collection = 0, popularity = 0;
    uint32_t newUntil = 0;
    uint8_t configuration = 0;
    uint16_t capacity = 0;
};

struct ServerBanner
{
    std::string image{};
    uint8_t type = 0;
    uint32_t offerId = 0;
    uint8_t first = 0, second = 0;
};

// 0xFC from client 1291: the home page ("Home") lists home offers and
// banners, the search page ("Search") ends with the too-many-results byte.
struct ServerStorePage
{
    std::string category{};
    uint32_t redirectId = 0;
    std::vector<std::string> menuFilter{};
    std::string skipped{};
    // From client 1310.
    std::vector<std::string> disableReasons{};
    std::vector<ServerStoreOffer> offers{};
    std::vector<ServerHomeOffer> homeOffers{};
    std::vector<ServerBanner> banners{};
    uint8_t bannerDelay = 0;
    bool tooManyResults = false;
};
std::string storePage(const Profile& profile, const ServerStorePage& page);

struct ServerOldSubOffer
{
    std::string name{};
    std::string description{};
    std::vector<std::string> icons{};
    std::string parent{};
};

struct ServerOldStoreOffer
{
    uint32_t id = 0;
    std::string name{};
    std::string description{};
    uint32_t price = 0;
    uint8_t state = 0;
    // State 2 with feature 74 from client 1097.
    uint32_t newUntil = 0, basePrice = 0;
    bool disabled = false;
    // With feature 74 when disabled.
    std::string reason{};
    std::vector<std::string> icons{};
    std::vector<ServerOldSubOffer> subOffers{};
};
// 0xFC below client 1291.
std::string oldStorePage(const Profile& profile, const std::string& category,
                         const std::vector<ServerOldStoreOffer>& offers);

}

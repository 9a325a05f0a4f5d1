/*
 * Builds the byte strings of the server's market and store messages as a client of a given version
 * and feature set expects them. Each message builder starts its own buffer with the opcode,
 * appends fields in wire order and returns the bytes, so no state survives between calls. The
 * helpers in the unnamed namespace append to the caller's buffer and add no opcode. The profile's
 * client number and features decide which fields appear and how wide they are. Reordering two
 * appends therefore changes the message.
 */
#include "support/MarketStoreWire.h"

#include <stdexcept>

namespace worldwire {

namespace {

// TieredMarket and NewStore are compared with the profile's client number; the other three are
// feature numbers passed to has().
constexpr uint16_t TieredMarket = 1281;
constexpr uint8_t SixteenthDescription = 110;
constexpr uint8_t FourthBalance = 92;
constexpr uint8_t StoreStates = 74;
constexpr uint16_t NewStore = 1291;

// The low half goes first: 0x0000000100000002 is written as the u32 2, then the u32 1.
void u64(Bytes& out, uint64_t value)
{
    out.u32(value & 0xFFFFFFFF).u32(value >> 32);
}

// Below client 1281 a price has only 32 bits on the wire, so a value for such a profile must fit
// them.
void price(const Profile& profile, Bytes& out, uint64_t value)
{
    if (profile.client >= TieredMarket)
        u64(out, value);
    else
        out.u32(value);
}

// Writes nothing when the client is older or the item is not classified, so a tier set on such an
// item is dropped silently. Call it right after the item id, where the byte belongs.
void tier(const Profile& profile, Bytes& out, uint16_t itemId, uint8_t value)
{
    if (profile.client >= TieredMarket && isClassified(itemId))
        out.u8(value);
}

// The count is a single byte, so a list may hold at most 255 strings.
void strings8(Bytes& out, const std::vector<std::string>& list)
{
    out.u8(list.size());
    for (const std::string& text : list)
        out.str(text);
}

// Shared by the balance message and the old category list. The fourth balance is nested under the
// version check, so feature 92 alone adds nothing below client 1281. An update takes 9 bytes
// there, and 17 from 1281 with the feature.
void balanceBody(const Profile& profile, Bytes& out, const ServerCoinBalance& balance)
{
    out.u8(balance.update ? 1 : 0);
    if (!balance.update)
        return;
    out.u32(balance.coins).u32(balance.transferable);
    if (profile.client >= TieredMarket) {
        out.u32(balance.third);
        if (profile.has(FourthBalance))
            out.u32(balance.fourth);
    }
}

// An entry takes 16 bytes below client 1281 and 28 from it, because its three prices widen.
void statistics(const Profile& profile, Bytes& out, const std::vector<ServerMarketStatistic>& list)
{
    out.u8(list.size());
    for (const ServerMarketStatistic& entry : list) {
        out.u32(entry.transactions);
        price(profile, out, entry.total);
        price(profile, out, entry.highest);
        price(profile, out, entry.lowest);
    }
}

void subOffer(const Profile& profile, Bytes& out, const ServerSubOffer& sub)
{
    out.u32(sub.id).u16(sub.count).u32(sub.price).u8(sub.coinType).u8(sub.disabled ? 1 : 0);
    // An enabled sub-offer has no reason list at all, not even a zero count.
    if (sub.disabled) {
        if (profile.client >= 1300) {
            out.u8(sub.reasonIds.size());
            for (const uint16_t id : sub.reasonIds)
                out.u16(id);
        } else {
            strings8(out, sub.reasonTexts);
        }
    }
    out.u8(sub.state);
    // The two values exist on the wire only in state 2; in other states whatever the struct holds
    // is ignored.
    if (sub.state == 2)
        out.u32(sub.validUntil).u32(sub.basePrice);
}

void offer(const Profile& profile, Bytes& out, const ServerStoreOffer& offer)
{
    out.str(offer.name).u8(offer.subOffers.size());
    for (const ServerSubOffer& sub : offer.subOffers)
        subOffer(profile, out, sub);
    out.u8(offer.type);
    // The type decides which fields follow it. A type without a case adds no bytes, and the try-on
    // type comes next.
    switch (offer.type) {
    case 0: out.str(offer.icon); break;
    case 1: out.u16(offer.mountId); break;
    case 3: out.u16(offer.itemId); break;
    case 2: out.u16(offer.outfitId).u8(offer.head).u8(offer.body).u8(offer.legs).u8(offer.feet); break;
    case 4:
        out.u8(offer.sex).u16(offer.maleOutfitId).u16(offer.femaleOutfitId);
        out.u8(offer.head).u8(offer.body).u8(offer.legs).u8(offer.feet);
        break;
    default: break;
    }
    out.u8(offer.tryOnType);
    // The comparison is strict: client 1310 itself still gets the string.
    if (profile.client > 1310)
        out.u16(offer.collection);
    else
        out.str(offer.collectionName);
    out.u16(offer.popularity).u32(offer.newUntil).u8(offer.configurable ? 1 : 0).u16(offer.products.size());
    for (const ServerProduct& product : offer.products)
        out.str(product.name).u8(product.type).u16(product.count);
}

void homeOffer(const Profile& profile, Bytes& out, const ServerHomeOffer& offer)
{
    out.str(offer.name).u8(offer.firstByte).u32(offer.id).u16(offer.value).u32(offer.price).u8(offer.coinType);
    out.u8(offer.disabled ? 1 : 0);
    if (offer.disabled) {
        // A zero byte precedes the reason in both forms, and the reason is a single value here,
        // not a counted list as in a sub-offer.
        out.u8(0);
        if (profile.client >= 1300)
            out.u16(offer.reasonIndex);
        else
            out.str(offer.reasonText);
    }
    out.u8(offer.secondByte).u8(offer.type);
    // Types 1 and 3 share one id field. Unlike in a store offer, type 4 has no fields of its own
    // here.
    switch (offer.type) {
    case 0: out.str(offer.icon); break;
    case 1:
    case 3: out.u16(offer.id16); break;
    case 2: out.u16(offer.id16).u8(offer.head).u8(offer.body).u8(offer.legs).u8(offer.feet); break;
    default: break;
    }
    out.u8(offer.tryOnType).u16(offer.collection).u16(offer.popularity).u32(offer.newUntil);
    out.u8(offer.configuration).u16(offer.capacity);
}

}

// An id outside the table throws out_of_range, which is turned into false, so messages can carry
// unknown ids and simply get no tier byte.
bool isClassified(uint16_t itemId)
{
    try {
        return ItemTable::kind(itemId).classified;
    } catch (const std::out_of_range&) {
        return false;
    }
}

std::string marketEnter(const Profile& profile, uint8_t value, const std::vector<ServerDepotItem>& items,
                        uint64_t balance, uint8_t vocation)
{
    Bytes out;
    out.u8(0xF6);
    // Client 940 gets a u32 balance and the vocation, 960 the u32 alone, 981 a u64 alone, and 1281
    // neither.
    if (profile.client < TieredMarket) {
        if (profile.client >= 981)
            u64(out, balance);
        else
            out.u32(balance);
        if (profile.client < 950)
            out.u8(vocation);
    }
    out.u8(value).u16(items.size());
    for (const ServerDepotItem& item : items) {
        out.u16(item.id);
        tier(profile, out, item.id, item.tier);
        out.u16(item.count);
    }
    return out.str();
}

std::string marketBrowse(const Profile& profile, const ServerMarketBrowse& browse)
{
    Bytes out;
    out.u8(0xF9);
    const bool tiered = profile.client >= TieredMarket;
    // Kinds 1 and 2 are special only from client 1281; below it they are ordinary item ids.
    const bool own = browse.kind == 0xFFFF || (tiered && browse.kind == 1);
    const bool history = browse.kind == 0xFFFE || (tiered && browse.kind == 2);
    if (!tiered) {
        out.u16(browse.kind);
    } else if (own || history) {
        out.u8(browse.kind);
    } else {
        out.u8(3).u16(browse.kind);
        tier(profile, out, browse.kind, browse.browsedTier);
    }
    for (const auto* list : {&browse.buy, &browse.sell}) {
        out.u32(list->size());
        for (const ServerMarketOffer& offer : *list) {
            out.u32(offer.timestamp).u16(offer.counter);
            // Own offers and the history can mix items, so each offer names its own; when browsing
            // one item, the head has already named it. At the end, own offers add the state, item
            // offers the holder, and history offers nothing.
            if (own || history) {
                out.u16(offer.itemId);
                tier(profile, out, offer.itemId, offer.tier);
            }
            out.u16(offer.amount);
            price(profile, out, offer.price);
            if (own)
                out.u8(offer.state);
            else if (!history)
                out.str(offer.holder);
        }
    }
    return out.str();
}

// Thresholds are tested from the newest down and the first match wins: client 1281 falls through
// to 1270 and gets 22.
int marketDescriptionSlots(uint16_t client)
{
    if (client >= 1510)
        return 26;
    if (client >= 1500)
        return 25;
    if (client >= 1282)
        return 23;
    if (client >= 1270)
        return 22;
    return client >= 1100 ? 17 : 15;
}

std::string marketDetail(const Profile& profile, const ServerMarketDetail& detail)
{
    Bytes out;
    out.u8(0xF8).u16(detail.itemId);
    tier(profile, out, detail.itemId, detail.tier);
    for (int slot = 1; slot <= marketDescriptionSlots(profile.client); ++slot) {
        // The skipped slot leaves no empty string behind, so later slots move up by one: client
        // 1281 without the feature gets 21 strings, not 22. Below client 1100 the loop ends at 15
        // and the feature changes nothing.
        if (slot == 16 && !profile.has(SixteenthDescription))
            continue;
        const auto found = detail.descriptions.find(slot);
        // Strings carry no slot number, so a missing one must still be written empty to keep the
        // later ones in place.
        out.str(found != detail.descriptions.end() ? found->second : "");
    }
    statistics(profile, out, detail.purchases);
    statistics(profile, out, detail.sales);
    return out.str();
}

std::string coinBalance(const Profile& profile, const ServerCoinBalance& balance)
{
    Bytes out;
    out.u8(0xDF);
    balanceBody(profile, out, balance);
    return out.str();
}

std::string storeError(uint8_t type, const std::string& text)
{
    Bytes out;
    out.u8(0xE0).u8(type).str(text);
    return out.str();
}

std::string worldTime(uint8_t hour, uint8_t minute)
{
    Bytes out;
    out.u8(0xEF).u8(hour).u8(minute);
    return out.str();
}

std::string storeCoins(const Profile& profile, const ServerCoinBalance& balance)
{
    Bytes out;
    out.u8(0xF2);
    if (profile.client < NewStore) {
        out.u8(balance.update ? 1 : 0);
        return out.str();
    }
    out.u8(balance.update ? 1 : 0);
    if (!balance.update)
        return out.str();
    // Unlike in the 0xDF message, two zero bytes come before the balances, and the third balance
    // needs no further version check.
    out.u8(0).u8(0).u32(balance.coins).u32(balance.transferable).u32(balance.third);
    if (profile.has(FourthBalance))
        out.u32(balance.fourth);
    return out.str();
}

std::string purchaseStatus(const Profile& profile, const std::string& text, uint32_t first, uint32_t second)
{
    Bytes out;
    out.u8(0xFE).u8(0).str(text);
    if (profile.client < NewStore)
        out.u32(first).u32(second);
    return out.str();
}

std::string storeHistory(const Profile& profile, uint32_t page, uint32_t pages,
                         const std::vector<ServerStoreHistoryEntry>& entries)
{
    Bytes out;
    out.u8(0xFD);
    if (profile.client > 1096)
        out.u32(page).u32(pages);
    else
        out.u16(page).u8(pages);
    out.u8(entries.size());
    for (const ServerStoreHistoryEntry& entry : entries) {
        // The cast keeps the bits of a negative amount: -250 goes out as 0xFFFFFF06.
        const auto amount = static_cast<uint32_t>(entry.amount);
        if (profile.client >= NewStore)
            out.u32(0).u32(entry.time).u8(entry.kind).u32(amount).u8(entry.coinType).str(entry.description).u8(0);
        else
            out.u32(entry.time).u8(entry.kind).u32(amount).str(entry.description);
    }
    return out.str();
}

std::string storeCategories(const Profile& profile, const std::vector<ServerStoreCategory>& categories,
                            const ServerCoinBalance& balance)
{
    Bytes out;
    out.u8(0xFB);
    // Client 1100 is included. The default balance has its update flag set, so a caller who passes
    // none still sends zero balances here.
    if (profile.client <= 1100)
        balanceBody(profile, out, balance);
    out.u16(categories.size());
    for (const ServerStoreCategory& category : categories) {
        out.str(category.name);
        if (profile.client < NewStore)
            out.str(category.description);
        if (profile.has(StoreStates))
            out.u8(category.state);
        strings8(out, category.icons);
        out.str(category.parent);
    }
    if (profile.client > 1331)
        out.u8(0).u8(0);
    return out.str();
}

std::string storePage(const Profile& profile, const ServerStorePage& page)
{
    Bytes out;
    out.u8(0xFC).str(page.category).u32(page.redirectId).u8(0);
    strings8(out, page.menuFilter);
    // The length comes first, then the bytes as given, with no string prefix of their own.
    out.u16(page.skipped.size()).raw(page.skipped);
    if (profile.client >= 1310) {
        out.u16(page.disableReasons.size());
        for (const std::string& reason : page.disableReasons)
            out.str(reason);
    }
    // The home page has its own layout and returns early, so ordinary offers set on it are not
    // written.
    if (page.category == "Home") {
        out.u16(page.homeOffers.size());
        for (const ServerHomeOffer& home : page.homeOffers)
            homeOffer(profile, out, home);
        out.u8(page.banners.size());
        for (const ServerBanner& banner : page.banners)
            out.str(banner.image).u8(banner.type).u32(banner.offerId).u8(banner.first).u8(banner.second);
        out.u8(page.bannerDelay);
        return out.str();
    }
    out.u16(page.offers.size());
    for (const ServerStoreOffer& entry : page.offers)
        offer(profile, out, entry);
    if (page.category == "Search")
        out.u8(page.tooManyResults ? 1 : 0);
    return out.str();
}

std::string oldStorePage(const Profile& profile, const std::string& category,
                         const std::vector<ServerOldStoreOffer>& offers)
{
    Bytes out;
    out.u8(0xFC).str(category).u16(offers.size());
    for (const ServerOldStoreOffer& offer : offers) {
        out.u32(offer.id).str(offer.name).str(offer.description).u32(offer.price).u8(offer.state);
        // All three conditions must hold; client 1096 gets no such fields even in state 2 with the
        // feature.
        if (offer.state == 2 && profile.has(StoreStates) && profile.client >= 1097)
            out.u32(offer.newUntil).u32(offer.basePrice);
        out.u8(offer.disabled ? 1 : 0);
        if (profile.has(StoreStates) && offer.disabled)
            out.str(offer.reason);
        strings8(out, offer.icons);
        out.u16(offer.subOffers.size());
        for (const ServerOldSubOffer& sub : offer.subOffers) {
            out.str(sub.name).str(sub.description);
            strings8(out, sub.icons);
            out.str(sub.parent);
        }
    }
    return out.str();
}

}

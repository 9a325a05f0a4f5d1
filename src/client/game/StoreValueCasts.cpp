/*
 * Turns store pages, offers, banners and categories into Lua tables for scripts. A page's
 * conversion leads to those of its offers and banners, and an offer's to its sub-offers. Which
 * keys a table gets depends on the record's type and state, the page's name and the client version
 * at the time of conversion, so scripts must expect absent keys. Each conversion leaves one table
 * on the stack and returns 1.
 */
#include "client/game/StoreValueCasts.h"

#include "client/game/Game.h"
#include "client/game/RecordFields.h"

namespace {

// From this client version offers carry their details in sub-offers and say
// whether they are configurable.
constexpr uint16_t ConfigurableOffersVersion = 1310;

// Shared by both outfit kinds of StoreOffer. It writes into whatever table is on top of the stack,
// so the offer's table must be there when it is called.
void setLookColours(uint8_t head, uint8_t body, uint8_t legs, uint8_t feet)
{
    recordfields::set("outfitHead", head);
    recordfields::set("outfitBody", body);
    recordfields::set("outfitLegs", legs);
    recordfields::set("outfitFeet", feet);
}

}

int luavalue_push(const StoreBanner& banner)
{
    g_lua.createTable(0, 5);
    recordfields::set("image", banner.image);
    recordfields::set("bannerType", banner.bannerType);
    recordfields::set("offerId", banner.offerId);
    recordfields::set("unknownByte1", banner.unknownByte1);
    recordfields::set("unknownByte2", banner.unknownByte2);
    return 1;
}

int luavalue_push(const StoreHomeOffer& offer)
{
    g_lua.createTable(0, 17);
    recordfields::set("name", offer.name);
    recordfields::set("unknownByte", offer.unknownByte);
    recordfields::set("id", offer.id);
    recordfields::set("unknownU16", offer.unknownU16);
    recordfields::set("price", offer.price);
    recordfields::set("coinType", offer.coinType);
    recordfields::set("disabledReasonIndex", offer.disabledReasonIndex);
    recordfields::set("unknownByte2", offer.unknownByte2);
    recordfields::set("type", offer.type);
    // Only the key that belongs to the type is written. Any other type, the sexed outfit included,
    // adds none here, and the common keys below still follow.
    switch (offer.type) {
    case StoreOfferIcon: recordfields::set("icon", offer.icon); break;
    case StoreOfferMount: recordfields::set("mountClientId", offer.mountClientId); break;
    case StoreOfferItem: recordfields::set("itemType", offer.itemType); break;
    case StoreOfferOutfit:
        recordfields::set("sexId", offer.sexId);
        // From here the new table is on top, so the look colours land in it and not in the offer.
        // The setField call stores it under "outfit" and takes it off, which puts the offer's
        // table back on top for the keys after the switch.
        g_lua.createTable(0, 4);
        recordfields::set("lookHead", offer.lookHead);
        recordfields::set("lookBody", offer.lookBody);
        recordfields::set("lookLegs", offer.lookLegs);
        recordfields::set("lookFeet", offer.lookFeet);
        g_lua.setField("outfit");
        break;
    default: break;
    }
    recordfields::set("tryOnType", offer.tryOnType);
    recordfields::set("collection", offer.collection);
    recordfields::set("popularityScore", offer.popularityScore);
    recordfields::set("stateNewUntil", offer.stateNewUntil);
    recordfields::set("userConfiguration", offer.userConfiguration);
    recordfields::set("productsCapacity", offer.productsCapacity);
    return 1;
}

int luavalue_push(const StoreSubOffer& offer)
{
    g_lua.createTable(0, 14);
    recordfields::set("id", offer.id);
    recordfields::set("count", offer.count);
    recordfields::set("price", offer.price);
    recordfields::set("coinType", offer.coinType);
    recordfields::set("disabled", offer.disabled);
    // The reasons appear only on a disabled sub-offer, so their absence is not an error for
    // scripts.
    if (offer.disabled) {
        recordfields::set("disabledReason", offer.disabledReason);
        recordfields::set("reasonIdDisable", offer.reasonIdDisable);
    }
    recordfields::set("state", offer.state);
    // In any other state both keys are left out rather than passed as 0.
    if (offer.state == StoreTimedState) {
        recordfields::set("validUntil", offer.validUntil);
        recordfields::set("basePrice", offer.basePrice);
    }
    // Older clients read the texts and icons from the sub-offer; from 1310 on, these four keys are
    // absent.
    if (g_game.getClientVersion() < ConfigurableOffersVersion) {
        recordfields::set("name", offer.name);
        recordfields::set("description", offer.description);
        recordfields::set("icons", offer.icons);
        recordfields::set("parent", offer.parent);
    }
    return 1;
}

int luavalue_push(const StoreOffer& offer)
{
    g_lua.createTable(0, 22);
    recordfields::set("name", offer.name);
    recordfields::set("subOffers", offer.subOffers);
    // The opposite split to the sub-offer's: from 1310 on, the offer itself gives only the
    // configurable flag here, and id, price and state are found in its sub-offers.
    if (g_game.getClientVersion() >= ConfigurableOffersVersion) {
        recordfields::set("configurable", offer.configurable);
    } else {
        recordfields::set("description", offer.description);
        recordfields::set("id", offer.id);
        recordfields::set("price", offer.price);
        recordfields::set("state", offer.state);
        recordfields::set("basePrice", offer.basePrice);
        recordfields::set("disabled", offer.disabled);
        // This key holds a text here, while the sub-offer's key of the same name holds a number.
        if (offer.disabled)
            recordfields::set("reasonIdDisable", offer.disabledReason);
    }
    recordfields::set("type", offer.type);
    switch (offer.type) {
    case StoreOfferIcon: recordfields::set("icon", offer.icon); break;
    case StoreOfferMount: recordfields::set("mountId", offer.mountId); break;
    case StoreOfferItem: recordfields::set("itemId", offer.itemId); break;
    case StoreOfferOutfit:
        recordfields::set("outfitId", offer.outfitId);
        setLookColours(offer.outfitHead, offer.outfitBody, offer.outfitLegs, offer.outfitFeet);
        break;
    // Carries both looks and one set of colours, under the same colour keys as the plain outfit.
    case StoreOfferSexedOutfit:
        recordfields::set("sex", offer.sex);
        recordfields::set("maleOutfitId", offer.maleOutfitId);
        recordfields::set("femaleOutfitId", offer.femaleOutfitId);
        setLookColours(offer.outfitHead, offer.outfitBody, offer.outfitLegs, offer.outfitFeet);
        break;
    default: break;
    }
    recordfields::set("tryOnType", offer.tryOnType);
    recordfields::set("collection", offer.collection);
    recordfields::set("popularityScore", offer.popularityScore);
    recordfields::set("stateNewUntil", offer.stateNewUntil);
    recordfields::set("productsCapacity", offer.productsCapacity);
    return 1;
}

int luavalue_push(const StoreData& page)
{
    g_lua.createTable(0, 8);
    recordfields::set("categoryName", page.categoryName);
    recordfields::set("redirectId", page.redirectId);
    recordfields::set("menuFilter", page.menuFilter);
    recordfields::set("disableReasons", page.disableReasons);
    // The page kind is told by its name alone, compared exactly, so "Home" and "Search" must match
    // in spelling and case.
    const bool home = page.categoryName == "Home";
    // Both lists go under the same key but hold different records: a mount is mountClientId in a
    // home offer and mountId in a plain one. Scripts have to look at categoryName first.
    if (home)
        recordfields::set("offers", page.homeOffers);
    else
        recordfields::set("offers", page.offers);
    if (home) {
        recordfields::set("banners", page.banners);
        recordfields::set("bannerDelay", page.bannerDelay);
    }
    if (page.categoryName == "Search")
        recordfields::set("tooManyResults", page.tooManyResults);
    return 1;
}

int luavalue_push(const StoreCategory& category)
{
    g_lua.createTable(0, 5);
    recordfields::set("name", category.name);
    // A top-level category has no parent key at all, so scripts see nil and not an empty text.
    if (!category.parent.empty())
        recordfields::set("parent", category.parent);
    recordfields::set("state", category.state);
    recordfields::set("icons", category.icons);
    // Converting the children calls this function again for each of them. A child that names its
    // parent takes the other branch, which ends the descent there.
    if (category.parent.empty())
        recordfields::set("subCategories", category.subCategories);
    else {
        // A category with a parent gets an empty list whatever its own subCategories hold, so
        // scripts can loop over the key without testing for nil.
        g_lua.newTable();
        g_lua.setField("subCategories");
    }
    return 1;
}

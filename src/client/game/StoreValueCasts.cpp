#include "client/game/StoreValueCasts.h"

#include "client/game/Game.h"
#include "client/game/RecordFields.h"

namespace {

// From this client version offers carry their details in sub-offers and say
// whether they are configurable.
constexpr uint16_t ConfigurableOffersVersion = 1310;

void setLookColours(uint8_t head, uint8_t body, uint8_t legs, uint8_t feet)
{
    setRecordField("outfitHead", head);
    setRecordField("outfitBody", body);
    setRecordField("outfitLegs", legs);
    setRecordField("outfitFeet", feet);
}

}

int luavalue_push(const StoreBanner& banner)
{
    g_lua.createTable(0, 5);
    setRecordField("image", banner.image);
    setRecordField("bannerType", banner.bannerType);
    setRecordField("offerId", banner.offerId);
    setRecordField("unknownByte1", banner.unknownByte1);
    setRecordField("unknownByte2", banner.unknownByte2);
    return 1;
}

int luavalue_push(const StoreHomeOffer& offer)
{
    g_lua.createTable(0, 17);
    setRecordField("name", offer.name);
    setRecordField("unknownByte", offer.unknownByte);
    setRecordField("id", offer.id);
    setRecordField("unknownU16", offer.unknownU16);
    setRecordField("price", offer.price);
    setRecordField("coinType", offer.coinType);
    setRecordField("disabledReasonIndex", offer.disabledReasonIndex);
    setRecordField("unknownByte2", offer.unknownByte2);
    setRecordField("type", offer.type);
    switch (offer.type) {
    case StoreOfferIcon: setRecordField("icon", offer.icon); break;
    case StoreOfferMount: setRecordField("mountClientId", offer.mountClientId); break;
    case StoreOfferItem: setRecordField("itemType", offer.itemType); break;
    case StoreOfferOutfit:
        setRecordField("sexId", offer.sexId);
        g_lua.createTable(0, 4);
        setRecordField("lookHead", offer.lookHead);
        setRecordField("lookBody", offer.lookBody);
        setRecordField("lookLegs", offer.lookLegs);
        setRecordField("lookFeet", offer.lookFeet);
        g_lua.setField("outfit");
        break;
    default: break;
    }
    setRecordField("tryOnType", offer.tryOnType);
    setRecordField("collection", offer.collection);
    setRecordField("popularityScore", offer.popularityScore);
    setRecordField("stateNewUntil", offer.stateNewUntil);
    setRecordField("userConfiguration", offer.userConfiguration);
    setRecordField("productsCapacity", offer.productsCapacity);
    return 1;
}

int luavalue_push(const StoreSubOffer& offer)
{
    g_lua.createTable(0, 14);
    setRecordField("id", offer.id);
    setRecordField("count", offer.count);
    setRecordField("price", offer.price);
    setRecordField("coinType", offer.coinType);
    setRecordField("disabled", offer.disabled);
    if (offer.disabled) {
        setRecordField("disabledReason", offer.disabledReason);
        setRecordField("reasonIdDisable", offer.reasonIdDisable);
    }
    setRecordField("state", offer.state);
    if (offer.state == StoreTimedState) {
        setRecordField("validUntil", offer.validUntil);
        setRecordField("basePrice", offer.basePrice);
    }
    if (g_game.getClientVersion() < ConfigurableOffersVersion) {
        setRecordField("name", offer.name);
        setRecordField("description", offer.description);
        setRecordField("icons", offer.icons);
        setRecordField("parent", offer.parent);
    }
    return 1;
}

int luavalue_push(const StoreOffer& offer)
{
    g_lua.createTable(0, 22);
    setRecordField("name", offer.name);
    setRecordField("subOffers", offer.subOffers);
    if (g_game.getClientVersion() >= ConfigurableOffersVersion) {
        setRecordField("configurable", offer.configurable);
    } else {
        setRecordField("description", offer.description);
        setRecordField("id", offer.id);
        setRecordField("price", offer.price);
        setRecordField("state", offer.state);
        setRecordField("basePrice", offer.basePrice);
        setRecordField("disabled", offer.disabled);
        if (offer.disabled)
            setRecordField("reasonIdDisable", offer.disabledReason);
    }
    setRecordField("type", offer.type);
    switch (offer.type) {
    case StoreOfferIcon: setRecordField("icon", offer.icon); break;
    case StoreOfferMount: setRecordField("mountId", offer.mountId); break;
    case StoreOfferItem: setRecordField("itemId", offer.itemId); break;
    case StoreOfferOutfit:
        setRecordField("outfitId", offer.outfitId);
        setLookColours(offer.outfitHead, offer.outfitBody, offer.outfitLegs, offer.outfitFeet);
        break;
    case StoreOfferSexedOutfit:
        setRecordField("sex", offer.sex);
        setRecordField("maleOutfitId", offer.maleOutfitId);
        setRecordField("femaleOutfitId", offer.femaleOutfitId);
        setLookColours(offer.outfitHead, offer.outfitBody, offer.outfitLegs, offer.outfitFeet);
        break;
    default: break;
    }
    setRecordField("tryOnType", offer.tryOnType);
    setRecordField("collection", offer.collection);
    setRecordField("popularityScore", offer.popularityScore);
    setRecordField("stateNewUntil", offer.stateNewUntil);
    setRecordField("productsCapacity", offer.productsCapacity);
    return 1;
}

int luavalue_push(const StoreData& page)
{
    g_lua.createTable(0, 8);
    setRecordField("categoryName", page.categoryName);
    setRecordField("redirectId", page.redirectId);
    setRecordField("menuFilter", page.menuFilter);
    setRecordField("disableReasons", page.disableReasons);
    const bool home = page.categoryName == "Home";
    if (home)
        setRecordField("offers", page.homeOffers);
    else
        setRecordField("offers", page.offers);
    if (home) {
        setRecordField("banners", page.banners);
        setRecordField("bannerDelay", page.bannerDelay);
    }
    if (page.categoryName == "Search")
        setRecordField("tooManyResults", page.tooManyResults);
    return 1;
}

int luavalue_push(const StoreCategory& category)
{
    g_lua.createTable(0, 5);
    setRecordField("name", category.name);
    if (!category.parent.empty())
        setRecordField("parent", category.parent);
    setRecordField("state", category.state);
    setRecordField("icons", category.icons);
    if (category.parent.empty())
        setRecordField("subCategories", category.subCategories);
    else {
        g_lua.newTable();
        g_lua.setField("subCategories");
    }
    return 1;
}

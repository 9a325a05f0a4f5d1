// The imbuing window: the imbuements an item's slots or a scroll may take,
// the slots already imbued and the items the player has for them.
#include "client/protocol/ProtocolGame.h"

#include "client/assets/ThingTypeManager.h"
#include "client/game/Game.h"
#include "client/game/GameEvents.h"
#include "client/game/ImbuementValueCasts.h"
#include "client/protocol/ReadPast.h"
#include "client/world/Item.h"
#include "framework/core/Logger.h"
#include "framework/net/InputMessage.h"

#include <array>
#include <map>
#include <tuple>

namespace {

// From this version imbuements come in tiers and the window says its type.
constexpr uint16_t TieredImbuementsVersion = 1510;

// The window types as sent from TieredImbuementsVersion on. Older messages have no type byte and
// are read as WindowItem.
constexpr uint8_t WindowOpen = 0;
constexpr uint8_t WindowItem = 1;
constexpr uint8_t WindowScroll = 2;
// Only this value announces an imbuement in a slot; after any other value the next slot's byte
// follows at once.
constexpr uint8_t ActiveSlot = 1;
// The tiered layout sends no success rate, so getImbuementInfo fills in this one.
constexpr uint8_t FullSuccessRate = 100;

// Indexed by the tier byte: 0 is Basic, 1 Intricate and 2 Powerful.
constexpr std::array<std::string_view, 3> TierGroups = {"Basic", "Intricate", "Powerful"};

// Supplies the group name that older servers send as a string. A tier of 3 or more gives "Unknown"
// instead of reading beyond the array.
std::string tierGroup(uint8_t tier)
{
    return std::string(tier < TierGroups.size() ? TierGroups[tier] : "Unknown");
}

ItemPtr countedItem(uint16_t id, uint16_t count)
{
    ItemPtr item = Item::create(id);
    item->setCount(count);
    return item;
}

// A u32 count of (id, count): the items the player holds for the imbuements.
std::vector<ItemPtr> readNeededItems(InputMessage& message)
{
    // This count is u32, unlike the u16 count of getImbuementList that comes before it in both
    // windows.
    const uint32_t count = message.getU32();
    std::vector<ItemPtr> items;
    for (uint32_t i = 0; i < count; ++i) {
        // Id and count go into locals first because C++ does not fix the order in which the
        // arguments of a call are evaluated.
        const uint16_t id = message.getU16();
        const uint16_t itemCount = message.getU16();
        items.push_back(countedItem(id, itemCount));
    }
    return items;
}

}

// Reads one imbuement in either of two layouts. The tiered one has a tier byte in place of the
// group string and leaves out the premium flag, success rate and protection cost. Lists and active
// slots both use it, so a change here affects every window that shows imbuements.
Imbuement ProtocolGame::getImbuementInfo(const InputMessagePtr& message)
{
    const bool tiered = g_game.getClientVersion() >= TieredImbuementsVersion;
    Imbuement imbuement;
    imbuement.id = message->getU32();
    imbuement.name = message->getString();
    imbuement.description = message->getString();
    if (tiered) {
        imbuement.tier = message->getU8();
        imbuement.group = tierGroup(imbuement.tier);
    } else {
        imbuement.group = message->getString();
    }
    imbuement.imageId = message->getU16();
    imbuement.duration = message->getU32();
    if (!tiered)
        imbuement.premiumOnly = message->getU8() != 0;
    const uint8_t sources = message->getU8();
    for (uint8_t i = 0; i < sources; ++i) {
        // The description stands between the id and the count, so the item can only be built after
        // all three are read.
        const uint16_t id = message->getU16();
        std::string description = message->getString();
        const uint16_t count = message->getU16();
        imbuement.sources.push_back({countedItem(id, count), std::move(description)});
    }
    imbuement.cost = message->getU32();
    if (tiered) {
        // protectionCost is not sent in this layout and stays as Imbuement's construction left it.
        imbuement.successRate = FullSuccessRate;
    } else {
        imbuement.successRate = message->getU8();
        imbuement.protectionCost = message->getU32();
    }
    return imbuement;
}

std::vector<Imbuement> ProtocolGame::getImbuementList(const InputMessagePtr& message)
{
    const uint16_t count = message->getU16();
    std::vector<Imbuement> imbuements;
    for (uint16_t i = 0; i < count; ++i)
        imbuements.push_back(getImbuementInfo(message));
    return imbuements;
}

void ProtocolGame::parseImbuementWindow(const InputMessagePtr& message)
{
    const bool tiered = g_game.getClientVersion() >= TieredImbuementsVersion;
    // Without a type byte the window is taken as an item's, so the open and scroll branches run
    // only for tiered clients.
    const uint8_t windowType = tiered ? message->getU8() : WindowItem;
    if (windowType > WindowScroll) {
        g_logger.warning("ProtocolGame::parseImbuementWindow: unexpected windowType {}", windowType);
        // The rest is this window's, not further messages.
        message->skipBytes(static_cast<uint16_t>(std::max(message->getUnreadSize(), 0)));
        return;
    }

    // This type carries only a dropped byte and two values, which go to the scripts unchanged.
    if (windowType == WindowOpen) {
        message->getU8();
        const uint16_t first = message->getU16();
        const uint32_t second = message->getU32();
        raiseGameEvent("onOpenImbuementWindow", first, second);
        return;
    }

    if (windowType == WindowScroll) {
        // Three bytes stand before the scroll's imbuement list; they are passed over so the list's
        // count is read from the right place.
        readPast(*message, 3);
        const std::vector<Imbuement> imbuements = getImbuementList(message);
        const std::vector<ItemPtr> needed = readNeededItems(*message);
        raiseGameEvent("onImbuementScroll", imbuements, needed);
        return;
    }

    if (tiered)
        message->getU8();
    const uint16_t itemId = message->getU16();
    uint8_t tier = 0;
    // Whether a tier byte follows depends on the item's classification. For an unknown id the
    // tiered layout cannot tell, so reading stops with an exception; the older layout takes tier 0
    // and reads on.
    if (!g_things.isValidThingTypeId(itemId, ThingCategoryItem)) {
        if (tiered)
            throw stdext::exception("ProtocolGame::parseImbuementWindow: unable to resolve thing type for item id {}",
                                    itemId);
    } else if (const ThingType* type = g_things.getRawThingType(itemId, ThingCategoryItem);
               type && type->getClassification() > 0) {
        tier = message->getU8();
    }
    const uint8_t slotCount = message->getU8();
    // (imbuement, first value, second value) by slot index from 0.
    std::map<int, std::tuple<Imbuement, uint32_t, uint32_t>> activeSlots;
    for (uint8_t slot = 0; slot < slotCount; ++slot) {
        // An unimbued slot adds no map entry but still uses up its index: slot bytes 1, 0, 1 give
        // the keys 0 and 2.
        if (message->getU8() != ActiveSlot)
            continue;
        Imbuement imbuement = getImbuementInfo(message);
        const uint32_t first = message->getU32();
        const uint32_t second = message->getU32();
        activeSlots.emplace(slot, std::make_tuple(std::move(imbuement), first, second));
    }
    const std::vector<Imbuement> imbuements = getImbuementList(message);
    const std::vector<ItemPtr> needed = readNeededItems(*message);
    // slotCount goes along because activeSlots holds only the imbued slots and cannot show how
    // many there are in total.
    raiseGameEvent("onImbuementItem", itemId, tier, slotCount, activeSlots, imbuements, needed);
}

void ProtocolGame::parseCloseImbuementWindow(const InputMessagePtr&)
{
    raiseGameEvent("onCloseImbuementWindow");
}

// Container windows, the equipment slots, the totals of everything the
// player owns, and the NPC shop and the player trade.
#include "client/protocol/ProtocolGame.h"

#include "client/assets/ThingCategory.h"
#include "client/assets/ThingTypeManager.h"
#include "client/world/LocalPlayer.h"
#include "client/game/Game.h"
#include "client/game/GameEvents.h"
#include "client/world/Item.h"
#include "framework/core/Logger.h"
#include "framework/net/InputMessage.h"

#include <algorithm>
#include <limits>
#include <map>

namespace {

constexpr uint16_t ExtendedMessagesVersion = 1281;
constexpr uint16_t NpcOfferCountU16Version = 900;
constexpr uint16_t GoodsCountU16Version = 1334;
constexpr uint16_t ContainerTailVersion = 1340;
// Held against the protocol version, unlike the constants above, which atLeast holds against the
// client version.
constexpr uint16_t VariableAmountProtocol = 1500;

constexpr size_t MaxInventoryEntries = 10000;
constexpr uint32_t MaxTotal = std::numeric_limits<uint32_t>::max();
// The server's way of saying "not for sale".
constexpr uint32_t NoPrice = std::numeric_limits<uint32_t>::max();

bool atLeast(uint16_t version)
{
    return g_game.getClientVersion() >= version;
}

// The remaining bytes of a message left unread.
void skipRest(const InputMessagePtr& message)
{
    // The unread size is clamped at zero before the cast, because a negative value cast to an
    // unsigned 16-bit number would become a large skip.
    message->skipBytes(static_cast<uint16_t>(std::max(message->getUnreadSize(), 0)));
}

}

// Fields are read in the order they have in the message, the optional ones only under the version
// or feature that adds them. One read too many or too few shifts every later field.
void ProtocolGame::parseOpenContainer(const InputMessagePtr& message)
{
    const uint8_t containerId = message->getU8();
    const ItemPtr containerItem = getItem(message);
    const std::string name = message->getString();
    const uint8_t capacity = message->getU8();
    const bool hasParent = message->getU8() != 0;
    if (atLeast(ExtendedMessagesVersion))
        message->getU8();

    // These values stand when the pages feature is off: an unlocked container without pages, with
    // size and first index 0.
    bool isUnlocked = true;
    bool hasPages = false;
    uint16_t containerSize = 0;
    uint16_t firstIndex = 0;
    if (g_game.getFeature(Zrc::GameFeatureContainerPages)) {
        isUnlocked = message->getU8() != 0;
        hasPages = message->getU8() != 0;
        containerSize = message->getU16();
        firstIndex = message->getU16();
    }

    const uint8_t itemCount = message->getU8();
    std::vector<ItemPtr> items;
    items.reserve(itemCount);
    for (int i = 0; i < itemCount; ++i)
        items.push_back(getItem(message));

    // Filter data is read only to get past it: one byte, then a count of entries with a byte and a
    // string each. Nothing of it reaches the game.
    if (g_game.getFeature(Zrc::GameFeatureContainerFilters)) {
        message->getU8();
        const uint8_t filters = message->getU8();
        for (int i = 0; i < filters; ++i) {
            message->getU8();
            message->getString();
        }
    }
    if (atLeast(ContainerTailVersion)) {
        message->getU8();
        message->getU8();
    }

    g_game.processOpenContainer(containerId, containerItem, name, capacity, hasParent, items, isUnlocked, hasPages,
                                containerSize, firstIndex);
}

void ProtocolGame::parseCloseContainer(const InputMessagePtr& message)
{
    g_game.processCloseContainer(message->getU8());
}

void ProtocolGame::parseContainerAddItem(const InputMessagePtr& message)
{
    const uint8_t containerId = message->getU8();
    // Without pages the message has no slot at all, so 0 is passed and no byte is taken.
    const uint16_t slot = g_game.getFeature(Zrc::GameFeatureContainerPages) ? message->getU16() : 0;
    const ItemPtr item = getItem(message);
    g_game.processContainerAddItem(containerId, item, slot);
}

void ProtocolGame::parseContainerUpdateItem(const InputMessagePtr& message)
{
    const uint8_t containerId = message->getU8();
    // Here the slot is present either way and only its width changes: two bytes with pages, one
    // without.
    const uint16_t slot = g_game.getFeature(Zrc::GameFeatureContainerPages) ? message->getU16() : message->getU8();
    const ItemPtr item = getItem(message);
    g_game.processContainerUpdateItem(containerId, slot, item);
}

void ProtocolGame::parseContainerRemoveItem(const InputMessagePtr& message)
{
    const uint8_t containerId = message->getU8();
    uint16_t slot = 0;
    ItemPtr nextItem;
    if (g_game.getFeature(Zrc::GameFeatureContainerPages)) {
        // Behind the slot comes the next item's id, read ahead of the item because 0 means there
        // is none. It is then passed to getItem, being already taken from the message.
        slot = message->getU16();
        // The item that moves up into the page's last place, if any.
        if (const uint16_t nextId = message->getU16(); nextId != 0)
            nextItem = getItem(message, nextId);
    } else {
        slot = message->getU8();
    }
    g_game.processContainerRemoveItem(containerId, slot, nextItem);
}

void ProtocolGame::parseAddInventoryItem(const InputMessagePtr& message)
{
    const uint8_t slot = message->getU8();
    const ItemPtr item = getItem(message);
    g_game.processInventoryChange(slot, item);
}

void ProtocolGame::parseRemoveInventoryItem(const InputMessagePtr& message)
{
    // A null item is how the shared inventory path is told that the slot is now empty.
    g_game.processInventoryChange(message->getU8(), nullptr);
}

// The first byte selects the length: below 0x40 it is the amount itself, 0 to 63; from 0x40 to
// 0x7F its low six bits are the high part of a 14-bit amount; from 0x80 on, three more bytes
// follow.
uint32_t ProtocolGame::getVariableAmount(const InputMessagePtr& message)
{
    const uint8_t first = message->getU8();
    if (first < 0x40)
        return first;
    // Bytes 0x41 0x2C give 1 << 8 | 0x2C, which is 300; the largest amount in this form is 0x3FFF,
    // or 16383.
    if (first < 0x80)
        return static_cast<uint32_t>(first - 0x40) << 8 | message->getU8();
    // The first byte adds nothing to the value here. The next three are taken high byte first, so
    // 0x80 0x01 0x00 0x00 gives 65536.
    uint32_t amount = 0;
    for (int i = 0; i < 3; ++i)
        amount = amount << 8 | message->getU8();
    return amount;
}

void ProtocolGame::parsePlayerInventory(const InputMessagePtr& message)
{
    const uint16_t count = message->getU16();
    if (count > MaxInventoryEntries) {
        g_logger.warning("[game_actionBar][parsePlayerInventory]: inventory size {} exceeds maximum allowed {}", count,
                         MaxInventoryEntries);
        // What follows are entries, not opcodes.
        skipRest(message);
        return;
    }

    const bool variableAmounts = g_game.getProtocolVersion() >= VariableAmountProtocol;
    // Keyed by id and tier, so the same item in two tiers keeps two totals, while repeated entries
    // of one pair add up.
    std::map<std::pair<uint16_t, uint8_t>, uint32_t> totals;
    for (int i = 0; i < count; ++i) {
        const uint16_t itemId = message->getU16();
        // The tier byte is present for each entry and must be read even when it is set to 0
        // further down.
        uint8_t tier = message->getU8();
        const uint32_t amount = variableAmounts ? getVariableAmount(message) : message->getU16();
        // Only items the upgrade classification covers come in tiers.
        const ThingTypePtr& type = g_things.getThingType(itemId, ThingCategoryItem);
        if (!type || type->getClassification() == 0)
            tier = 0;
        uint32_t& total = totals[{itemId, tier}];
        // The sum is made in 64 bits and then capped: 4294967290 plus 10 becomes 4294967295, where
        // 32-bit addition would wrap to 4.
        total = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{total} + amount, MaxTotal));
    }

    // The counts are stored before the event is raised, as the event carries no data and its
    // listeners have to find the new counts in place. Without a local player the totals are
    // dropped.
    if (const LocalPlayerPtr& player = g_game.getLocalPlayer()) {
        player->setInventoryItemCounts(totals);
        raiseGameEvent("updateInventoryItems");
    }
}

void ProtocolGame::parseOpenNpcTrade(const InputMessagePtr& message)
{
    if (g_game.getFeature(Zrc::GameFeatureNpcTradeName))
        message->getString();
    if (atLeast(ExtendedMessagesVersion)) {
        message->getU16();
        message->getString();
    }

    const uint16_t count = atLeast(NpcOfferCountU16Version) ? message->getU16() : message->getU8();
    std::vector<Game::NpcOffer> offers;
    offers.reserve(count);
    for (int i = 0; i < count; ++i) {
        const ItemPtr item = Item::create(message->getU16());
        item->setCount(message->getU8());
        std::string name = message->getString();
        const uint32_t weight = message->getU32();
        const uint32_t buyPrice = message->getU32();
        const uint32_t sellPrice = message->getU32();
        // A price marked as not for sale is turned into 0, so the game sees no difference between
        // that and a price sent as 0.
        offers.emplace_back(item, std::move(name), weight, buyPrice == NoPrice ? 0 : buyPrice,
                            sellPrice == NoPrice ? 0 : sellPrice);
    }
    g_game.processOpenNpcTrade(offers);
}

void ProtocolGame::parsePlayerGoods(const InputMessagePtr& message)
{
    // Stays 0 if the money has to come from the local player and there is none.
    uint64_t money = 0;
    if (atLeast(ExtendedMessagesVersion)) {
        // The server no longer sends it: the bank and the carried money.
        if (const LocalPlayerPtr& player = g_game.getLocalPlayer())
            money = player->getTotalMoney();
    } else {
        money = g_game.getFeature(Zrc::GameFeatureMoneyU64) ? message->getU64() : message->getU32();
    }

    const uint16_t count = atLeast(GoodsCountU16Version) ? message->getU16() : message->getU8();
    const bool amountU16 = g_game.getFeature(Zrc::GameFeatureWideAmounts);
    std::vector<Game::PlayerGood> goods;
    goods.reserve(count);
    for (int i = 0; i < count; ++i) {
        const ItemPtr item = Item::create(message->getU16());
        const uint16_t amount = amountU16 ? message->getU16() : message->getU8();
        goods.emplace_back(item, amount);
    }
    g_game.processPlayerGoods(money, goods);
}

void ProtocolGame::parseCloseNpcTrade(const InputMessagePtr&)
{
    g_game.processCloseNpcTrade();
}

std::vector<ItemPtr> ProtocolGame::getTradeItems(const InputMessagePtr& message)
{
    const uint8_t count = message->getU8();
    std::vector<ItemPtr> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i)
        items.push_back(getItem(message));
    return items;
}

void ProtocolGame::parseOwnTrade(const InputMessagePtr& message)
{
    // The name is read in a statement of its own because it precedes the items in the message, and
    // C++ does not fix the order in which call arguments are evaluated.
    const std::string name = g_game.capitalizeCreatureName(message->getStringView());
    g_game.processOwnTrade(name, getTradeItems(message));
}

void ProtocolGame::parseCounterTrade(const InputMessagePtr& message)
{
    const std::string name = g_game.capitalizeCreatureName(message->getStringView());
    g_game.processCounterTrade(name, getTradeItems(message));
}

void ProtocolGame::parseCloseTrade(const InputMessagePtr&)
{
    g_game.processCloseTrade();
}

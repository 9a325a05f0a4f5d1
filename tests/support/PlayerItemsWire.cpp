/*
 * Builds the server messages for containers, equipment, carried totals, NPC shops and player
 * trades as byte strings. A message function appends its opcode and fields to a local buffer and
 * returns the contents, so calls are independent of one another. Where a layout varies, the
 * profile decides through its client version, protocol version or features, and messages that
 * carry full items take that profile from the item writer. Field order is the format itself:
 * moving a line changes what a reader gets.
 */
#include "support/PlayerItemsWire.h"

#include <stdexcept>

namespace worldwire {

namespace {

// Feature numbers to ask the profile for. Some add fields and others only widen one, as the uses
// below show.
constexpr uint8_t ContainerPages = 40;
constexpr uint8_t ContainerFilters = 113;
constexpr uint8_t NpcName = 5;
constexpr uint8_t GoodsAmountU16 = 39;
constexpr uint8_t MoneyU64 = 98;

void item(Bytes& out, const ThingWriter& writer, const ServerItem& record)
{
    writer.item(out, record);
}

}

std::string openContainer(const ThingWriter& writer, const ServerContainer& container)
{
    const Profile& profile = writer.profile();
    Bytes out;
    out.u8(0x6E).u8(container.id);
    item(out, writer, container.item);
    out.str(container.name).u8(container.capacity).u8(container.hasParent ? 1 : 0);
    if (profile.client >= 1281)
        out.u8(0);
    // The size and first index describe the whole container, while the count below covers just the
    // items sent. A page can thus say size 50 and first index 20 and carry fewer items.
    if (profile.has(ContainerPages))
        out.u8(container.unlocked ? 1 : 0).u8(container.hasPages ? 1 : 0).u16(container.size).u16(container.firstIndex);
    out.u8(container.items.size());
    for (const ServerItem& record : container.items)
        item(out, writer, record);
    // The byte 1 comes before the count, and both are written even when the filter list is empty.
    if (profile.has(ContainerFilters)) {
        out.u8(1).u8(container.filters.size());
        for (const auto& [id, name] : container.filters)
            out.u8(id).str(name);
    }
    if (profile.client >= 1340)
        out.u8(0).u8(0);
    return out.str();
}

std::string closeContainer(uint8_t id)
{
    return Bytes().u8(0x6F).u8(id).str();
}

// Without the feature the slot argument is dropped and the item follows the container id directly.
std::string containerAddItem(const ThingWriter& writer, uint8_t id, uint16_t slot, const ServerItem& record)
{
    Bytes out;
    out.u8(0x70).u8(id);
    if (writer.profile().has(ContainerPages))
        out.u16(slot);
    item(out, writer, record);
    return out.str();
}

// Unlike in the add message, the slot is present in both layouts; the feature only widens it from
// one byte to two.
std::string containerUpdateItem(const ThingWriter& writer, uint8_t id, uint16_t slot, const ServerItem& record)
{
    Bytes out;
    out.u8(0x71).u8(id);
    if (writer.profile().has(ContainerPages))
        out.u16(slot);
    else
        out.u8(slot);
    item(out, writer, record);
    return out.str();
}

std::string containerRemoveItem(const ThingWriter& writer, uint8_t id, uint16_t slot,
                                const std::optional<ServerItem>& next)
{
    Bytes out;
    out.u8(0x72).u8(id);
    // In the older layout the message ends with the slot, so a given next item is ignored.
    if (!writer.profile().has(ContainerPages))
        return out.u8(slot).str();
    out.u16(slot);
    if (next)
        item(out, writer, *next);
    else
        out.u16(0);
    return out.str();
}

std::string setInventorySlot(const ThingWriter& writer, uint8_t slot, const ServerItem& record)
{
    Bytes out;
    out.u8(0x78).u8(slot);
    item(out, writer, record);
    return out.str();
}

std::string clearInventorySlot(uint8_t slot)
{
    return Bytes().u8(0x79).u8(slot).str();
}

// The top two bits of the first byte tell the forms apart. An amount of 300 is 0x012C and becomes
// 41 2C; 16384 is the first to need the long form, 80 00 40 00.
std::string variableAmount(uint32_t amount)
{
    Bytes out;
    if (amount < 0x40)
        return out.u8(amount).str();
    if (amount < 0x4000)
        return out.u8(0x40 | (amount >> 8)).u8(amount & 0xFF).str();
    if (amount > 0xFFFFFF)
        throw std::out_of_range("a variable amount has at most three bytes of value");
    return out.u8(0x80).u8((amount >> 16) & 0xFF).u8((amount >> 8) & 0xFF).u8(amount & 0xFF).str();
}

// The override changes only the announced number; the entries written stay the same, so a test can
// make the two disagree. The amount's form depends on the protocol version, not the client
// version.
std::string inventoryTotals(const Profile& profile, const std::vector<InventoryEntry>& entries,
                            std::optional<uint16_t> count)
{
    Bytes out;
    out.u8(0xF5).u16(count.value_or(static_cast<uint16_t>(entries.size())));
    for (const InventoryEntry& entry : entries) {
        out.u16(entry.id).u8(entry.tier);
        if (profile.protocol >= 1500)
            out.raw(variableAmount(entry.amount));
        else
            out.u16(entry.amount);
    }
    return out.str();
}

// The NPC name is ignored unless its feature is on. The currency fields and the width of the offer
// count each follow their own client version, so check both limits when adding a profile.
std::string npcOffers(const Profile& profile, const std::vector<NpcOfferEntry>& offers, const std::string& npc)
{
    Bytes out;
    out.u8(0x7A);
    if (profile.has(NpcName))
        out.str(npc);
    if (profile.client >= 1281)
        out.u16(0).str("gold coin");
    if (profile.client >= 900)
        out.u16(offers.size());
    else
        out.u8(offers.size());
    for (const NpcOfferEntry& offer : offers)
        out.u16(offer.id).u8(offer.count).str(offer.name).u32(offer.weight).u32(offer.buyPrice).u32(offer.sellPrice);
    return out.str();
}

std::string playerGoods(const Profile& profile, uint64_t money, const std::vector<std::pair<uint16_t, uint16_t>>& goods)
{
    Bytes out;
    out.u8(0x7B);
    if (profile.client < 1281) {
        // The 64-bit amount goes out low half first: 5000000000 becomes 705032704, then 1.
        if (profile.has(MoneyU64))
            out.u32(money & 0xFFFFFFFF).u32(money >> 32);
        else
            out.u32(money);
    }
    // The width of the count follows the client version, while the width of each amount follows a
    // feature, so the two can change separately.
    if (profile.client >= 1334)
        out.u16(goods.size());
    else
        out.u8(goods.size());
    for (const auto& [id, amount] : goods) {
        out.u16(id);
        if (profile.has(GoodsAmountU16))
            out.u16(amount);
        else
            out.u8(amount);
    }
    return out.str();
}

std::string closeNpcTrade()
{
    return Bytes().u8(0x7C).str();
}

// The item count is a single byte, so a list must not exceed 255 items.
std::string tradeOffer(const ThingWriter& writer, bool counter, const std::string& name,
                       const std::vector<ServerItem>& items)
{
    Bytes out;
    out.u8(counter ? 0x7E : 0x7D).str(name).u8(items.size());
    for (const ServerItem& record : items)
        item(out, writer, record);
    return out.str();
}

std::string closeTrade()
{
    return Bytes().u8(0x7F).str();
}

}

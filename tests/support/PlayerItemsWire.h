#pragma once

#include "support/WorldWire.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The server's messages of the player's belongings, from their formats:
// container windows, equipment slots, the totals of everything carried, and
// the NPC shop and player trade. Each message starts with its opcode.
namespace worldwire {

struct ServerContainer
{
    uint8_t id = 0;
    ServerItem item{.id = ItemTable::Container};
    std::string name{};
    uint8_t capacity = 8;
    bool hasParent = false;
    std::vector<ServerItem> items{};
    // With feature 40.
    bool unlocked = true;
    bool hasPages = false;
    uint16_t size = 0;
    uint16_t firstIndex = 0;
    // With feature 113: a byte and the (byte, name) list of the window's
    // sorting filters, which the client does not use.
    std::vector<std::pair<uint8_t, std::string>> filters{};
};

std::string openContainer(const ThingWriter& writer, const ServerContainer& container);
std::string closeContainer(uint8_t id);
// The slot is written only with feature 40.
std::string containerAddItem(const ThingWriter& writer, uint8_t id, uint16_t slot, const ServerItem& item);
std::string containerUpdateItem(const ThingWriter& writer, uint8_t id, uint16_t slot, const ServerItem& item);
// With feature 40 the item that moves up into the page (id 0 for none).
std::string containerRemoveItem(const ThingWriter& writer, uint8_t id, uint16_t slot,
                                const std::optional<ServerItem>& next = std::nullopt);
std::string setInventorySlot(const ThingWriter& writer, uint8_t slot, const ServerItem& item);
std::string clearInventorySlot(uint8_t slot);

struct InventoryEntry
{
    uint16_t id = 0;
    uint8_t tier = 0;
    uint32_t amount = 0;
};
// From protocol 1500 amounts take one to four bytes; count overrides the
// number of entries announced.
std::string inventoryTotals(const Profile& profile, const std::vector<InventoryEntry>& entries,
                            std::optional<uint16_t> count = std::nullopt);
// The shortest form: below 64 one byte, below 16384 two (0x40 + high byte),
// else 0x80 and three bytes; a larger amount has no form and throws.
std::string variableAmount(uint32_t amount);

struct NpcOfferEntry
{
    uint16_t id = ItemTable::Plain;
    uint8_t count = 1;
    std::string name{};
    uint32_t weight = 0;
    uint32_t buyPrice = 0;
    uint32_t sellPrice = 0;
};
std::string npcOffers(const Profile& profile, const std::vector<NpcOfferEntry>& offers, const std::string& npc = "");
// (item id, amount); the money is not sent from client 1281.
std::string playerGoods(const Profile& profile, uint64_t money, const std::vector<std::pair<uint16_t, uint16_t>>& goods);
std::string closeNpcTrade();
// 0x7D the player's own offer, 0x7E the partner's.
std::string tradeOffer(const ThingWriter& writer, bool counter, const std::string& name,
                       const std::vector<ServerItem>& items);
std::string closeTrade();

}

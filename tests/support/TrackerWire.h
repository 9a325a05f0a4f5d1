#pragma once

#include "support/WorldWire.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The server's tracker, analyser and window messages, from the message
// formats, and those the client only reads past. Each message starts with its
// opcode.
namespace worldwire {

std::string lootStats(const ThingWriter& writer, const ServerItem& item, const std::string& name);
std::string supplyTracker(uint16_t id);
// Kind 1 writes the extra byte, kind 2 the byte and the text.
std::string impactTracker(uint8_t kind, uint32_t value, uint8_t extra = 0, const std::string& text = {});
std::string restingAreaState(uint8_t first, uint8_t second, const std::string& text);

struct ServerBless
{
    uint16_t bits = 0;
    uint8_t count = 0, store = 0;
};
struct ServerBlessLog
{
    uint32_t timestamp = 0;
    uint8_t color = 0;
    std::string text{};
};
struct ServerBlessDialog
{
    std::vector<ServerBless> blesses{};
    // premium, promotion, pvpMin, pvpMax, pve, equipPvp, equipPve, skull, aol.
    uint8_t values[9]{};
    std::vector<ServerBlessLog> logs{};
};
std::string blessDialog(const ServerBlessDialog& dialog);

// Kind 0 writes two u32 and a flag, kind 1 two bytes, others nothing.
std::string passiveData(uint8_t kind, uint32_t first = 0, uint32_t second = 0, uint8_t flag = 0);

struct ServerTrackerSlot
{
    bool active = false;
    std::string name{};
    uint16_t icon = 0;
    uint32_t duration = 0;
    uint8_t state = 0;
};
struct ServerTrackedItem
{
    uint8_t slot = 0;
    ServerItem item{};
    std::vector<ServerTrackerSlot> slots{};
};
std::string imbuementTracker(const ThingWriter& writer, const std::vector<ServerTrackedItem>& items);

struct ServerPartyMember
{
    uint32_t id = 0;
    uint8_t highlight = 0;
    uint64_t loot = 0, supply = 0, damage = 0, healing = 0;
};
struct ServerPartyAnalyzer
{
    uint32_t first = 0, second = 0;
    uint8_t byte = 0;
    std::vector<ServerPartyMember> members{};
    bool withNames = false;
    std::vector<std::pair<uint32_t, std::string>> names{};
};
std::string partyAnalyzer(const ServerPartyAnalyzer& analyzer);

// Below protocol 1410 the list closes with an ignored u16.
std::string supplyStash(const Profile& profile, const std::vector<std::pair<uint16_t, uint32_t>>& entries);
// From protocol 1220 on a second, ignored byte.
std::string supplyStashAvailable(const Profile& profile, uint8_t available);
// Subtype 0 and 1 write one byte, 2 a u8 count and its u16 values.
std::string harmony(uint8_t subtype, uint8_t value = 0, const std::vector<uint16_t>& virtues = {});

struct ServerQuickLoot
{
    uint8_t category = 0;
    uint16_t itemId = 0, secondId = 0;
};
// The second id from client 1332 on.
std::string quickLootContainers(const Profile& profile, uint8_t flag, const std::vector<ServerQuickLoot>& entries);
// With feature 134 the race ids; without, the older two lists (empty here).
std::string soulseals(const Profile& profile, const std::vector<uint16_t>& raceIds);
std::string soulsealsOld(const std::vector<std::pair<uint16_t, uint8_t>>& first, uint8_t secondCount);

struct ServerCyclopediaEntry
{
    uint16_t a = 0;
    uint32_t b = 0;
    uint16_t c = 0, d = 0, e = 0;
    uint8_t f = 0;
};
// From client 1320 the leading byte.
std::string cyclopediaTracker(const Profile& profile, uint8_t byte, const std::vector<ServerCyclopediaEntry>& entries);
std::string storeOfferDescription(uint32_t offerId, const std::string& text);

// Messages read past. Each returns the whole message.
std::string skippedD9(uint16_t value);
// Below client 1281 each id has a u32; from 1281 a byte for classified items, then a u64.
std::string itemPrices(const Profile& profile, const std::vector<std::pair<uint16_t, bool>>& items);
std::string skipped9A();
std::string skipped98(uint32_t value, uint8_t byte);
std::string byteList(const std::vector<uint8_t>& bytes);
std::string byteListClaiming(uint32_t count, const std::vector<uint8_t>& bytes);
std::string skippedC6(const std::vector<uint32_t>& values);
std::string skippedC3(uint8_t kind);
std::string twoSignedLongs(int64_t first, int64_t second);
// Subtypes 0 to 6 with their fields (lists of two entries for 2 and 3).
std::string skippedBB(const Profile& profile, uint8_t subtype);
// One entry of each kind given.
std::string skippedC7(const std::vector<uint8_t>& kinds);

}

#pragma once

#include "support/WorldWire.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The character-window messages a game server writes, from their formats:
// quests and trackers, the kill tracker, VIPs and their groups, tutorial
// hints, automap flags, the outfit window, exiva options and item
// information. Each message starts with its opcode; which fields are on the
// wire follows the profile's client version and features.
namespace characterwire {

using worldwire::Bytes;
using worldwire::Profile;

// A u64 as two u32 halves, low first.
void u64(Bytes& out, uint64_t value);

struct Quest
{
    uint16_t id = 0;
    std::string name{};
    uint8_t completed = 0;
};
std::string questLog(const std::vector<Quest>& quests);

struct Mission
{
    // On the wire from client 1200.
    uint16_t id = 0;
    std::string name{}, description{};
};
std::string questLine(const Profile& profile, uint16_t questId, const std::vector<Mission>& missions);

struct TrackedQuest
{
    // a first; b from client 1410.
    uint16_t a = 0, b = 0;
    std::string name{}, mission{}, description{};
};
std::string questTrackerList(const Profile& profile, uint8_t value, const std::vector<TrackedQuest>& entries);
// b and s go on the wire from client 1410.
std::string questTrackerUpdate(const Profile& profile, uint16_t b, uint16_t a, const std::string& s,
                               const std::string& first, const std::string& second);
// Any other kind: the kind byte alone.
std::string questTrackerKind(uint8_t kind);

// The outfit without mount and outfit extras.
std::string killTracker(const Profile& profile, const std::string& name, const worldwire::ServerOutfit& outfit,
                        const std::vector<worldwire::ServerItem>& items);

struct Vip
{
    uint32_t id = 0;
    std::string name{};
    // Feature 52.
    std::string description{};
    uint32_t icon = 0;
    uint8_t notify = 0;
    uint8_t status = 0;
    // Feature 96.
    std::vector<uint8_t> groups{};
};
std::string addVip(const Profile& profile, const Vip& vip);
// The status byte goes with feature 35.
std::string vipState(const Profile& profile, uint32_t id, uint8_t status);

struct VipGroupEntry
{
    uint8_t id = 0;
    std::string name{};
    uint8_t editable = 0;
};
// Feature 96: the groups and a trailing value.
std::string vipGroups(const std::vector<VipGroupEntry>& groups, uint8_t value);
// Without feature 96 the same opcode carries an id going offline.
std::string vipOffline(uint32_t id);

std::string tutorialHint(uint8_t id);

struct AutomapFlag
{
    // From client 1200.
    uint8_t subtype = 0;
    int x = 0, y = 0, z = 0;
    uint8_t type = 0;
    std::string text{};
    // Feature 38.
    uint8_t remove = 0;
};
std::string automapFlag(const Profile& profile, const AutomapFlag& flag);

struct WindowOutfit
{
    uint16_t lookType = 0;
    std::string name{};
    uint8_t addons = 0;
    // From client 1281; type 1 carries a u32 more.
    uint8_t type = 0;
};

struct WindowMount
{
    uint16_t id = 0;
    std::string name{};
    uint8_t type = 0;
};

struct Appearance
{
    uint16_t id = 0;
    std::string name{};
};

struct Familiar
{
    uint16_t id = 0;
    std::string name{};
    uint8_t type = 0;
};

struct OutfitWindow
{
    worldwire::ServerOutfit current{};
    // Feature 49.
    std::vector<WindowOutfit> outfits{};
    // Without feature 49: the range of look types.
    uint16_t first = 0, last = 0;
    // Feature 12.
    std::vector<WindowMount> mounts{};
    // Feature 123.
    std::vector<Familiar> familiars{};
    // Feature 118.
    std::vector<Appearance> wings{}, auras{}, effects{}, shaders{};
};
std::string outfitWindow(const Profile& profile, const OutfitWindow& window);

std::string exivaOptions(const std::array<uint8_t, 6>& flags, const std::array<std::vector<std::string>, 4>& lists);

struct ItemInfoEntry
{
    uint16_t id = 0;
    // A u16 with feature 104, else a u8.
    uint16_t count = 0;
    std::string text{};
};
std::string itemInfo(const Profile& profile, const std::vector<ItemInfoEntry>& entries);

}

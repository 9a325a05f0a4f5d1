#pragma once

#include "support/WorldItemTable.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

// The world as a game server writes it, from the message formats: things
// (items and creatures with their outfits), areas of the map floor by floor
// with runs of empty squares, and the map, creature and effect messages. The
// Every value is written little-endian; a string is a u16 length and bytes.
namespace worldwire {

// The gates both ends agree on: the client version, the protocol version and
// the features switched on.
struct Profile
{
    std::string name{};
    uint16_t client = 0;
    uint16_t protocol = 0;
    std::vector<uint8_t> features{};

    bool has(uint8_t feature) const { return std::find(features.begin(), features.end(), feature) != features.end(); }
};

// Bytes of one or more messages.
class Bytes
{
public:
    Bytes& u8(uint64_t value);
    Bytes& u16(uint64_t value);
    Bytes& u32(uint64_t value);
    Bytes& str(const std::string& text);
    Bytes& position(int x, int y, int z) { return u16(static_cast<uint16_t>(x)).u16(static_cast<uint16_t>(y)).u8(z); }
    Bytes& raw(const std::string& bytes);
    const std::string& str() const { return m_bytes; }
    size_t size() const { return m_bytes.size(); }

private:
    std::string m_bytes;
};

struct ServerOutfit
{
    uint16_t lookType = 0;
    uint8_t head = 0, body = 0, legs = 0, feet = 0, addons = 0;
    uint16_t lookItem = 0;
    uint16_t mount = 0;
    uint8_t mountHead = 0, mountBody = 0, mountLegs = 0, mountFeet = 0;
    uint16_t wings = 0, auras = 0, effects = 0;
    std::string shader{};
};

struct ServerPaperdoll
{
    uint16_t id = 0;
    uint8_t priority = 255;
    uint8_t color = 0, head = 0, body = 0, legs = 0, feet = 0;
    std::string shader{};
};

struct ServerIcon
{
    uint8_t icon = 0, kind = 0;
    uint16_t value = 0;
};

struct ServerItem
{
    uint16_t id = ItemTable::Plain;
    uint16_t count = 1;
    uint8_t animationPhase = 0;
    // With feature 106: the kind and its u32 values (as many as the kind
    // takes at the profile's version). Without: the two flagged values.
    uint8_t containerKind = 0;
    std::vector<uint32_t> containerValues{};
    std::optional<uint32_t> quickLoot{};
    std::optional<uint32_t> quiver{};
    // A podium's outfit and mount.
    uint16_t podiumLook = 0;
    uint16_t podiumLookItem = 0;
    uint16_t podiumMount = 0;
    uint8_t tier = 0;
    uint32_t duration = 0;
    uint32_t charges = 0;
    uint16_t decoKitValue = 0;
    std::string shader{};
    std::string tooltip{};
};

struct ServerCreature
{
    // 0x61 unknown, 0x62 known, 0x63 turn.
    uint16_t marker = 0x61;
    uint32_t removeId = 0;
    uint32_t id = 0;
    // The type byte (client 910 and above) and, for an own summon above
    // client 1280, its master.
    uint8_t type = 1;
    uint32_t masterId = 0;
    std::string name{};
    uint8_t health = 100;
    uint8_t direction = 2;
    ServerOutfit outfit{};
    uint8_t lightIntensity = 0, lightColor = 0;
    uint16_t speed = 220;
    std::vector<ServerIcon> icons{};
    uint8_t skull = 0, shield = 0, emblem = 0;
    uint8_t bodyType = 0;
    uint32_t bodyMasterId = 0;
    uint8_t vocation = 0;
    uint8_t icon = 0;
    uint8_t squareMark = 255;
    bool unpassable = true;
    std::vector<ServerPaperdoll> paperdolls{};
    std::string shader{};
    std::vector<uint16_t> attachedEffects{};
};

using ServerThing = std::variant<ServerItem, ServerCreature>;

// The record writers under one profile's gates.
class ThingWriter
{
public:
    explicit ThingWriter(Profile profile) : m_profile(std::move(profile)) {}

    void item(Bytes& out, const ServerItem& item) const;
    void creature(Bytes& out, const ServerCreature& creature) const;
    void thing(Bytes& out, const ServerThing& thing) const;
    void outfit(Bytes& out, const ServerOutfit& outfit) const;
    void paperdoll(Bytes& out, const ServerPaperdoll& paperdoll) const;
    void icons(Bytes& out, const std::vector<ServerIcon>& icons) const;
    const Profile& profile() const { return m_profile; }

private:
    Profile m_profile;
};

// The floors the server shows around a centre, and their numbering.
struct Floors
{
    uint8_t seaFloor = 7;
    uint8_t undergroundFloor = 8;
    uint8_t range = 2;
    uint8_t maxZ = 15;
};

struct Aware
{
    uint8_t left = 8, top = 6, right = 9, bottom = 7;
    int width() const { return left + right + 1; }
    int height() const { return top + bottom + 1; }
};

// A server-side world: stacks of things on squares; squares not put are empty.
class ServerWorld
{
public:
    ServerWorld& put(int x, int y, int z, std::vector<ServerThing> things);
    const std::vector<ServerThing>* at(int x, int y, int z) const;

private:
    std::map<std::tuple<int, int, int>, std::vector<ServerThing>> m_squares;
};

// Writes areas of a server world the way a server walks them: floor by floor,
// each floor column by column (x outer, y inner), a tile's things followed by
// the end marker 0xFF00 + n, where n (at most 255) empty squares that follow
// are covered by the marker. The run goes on from floor to floor.
class AreaWriter
{
public:
    AreaWriter(const ThingWriter& things, const ServerWorld& world, Floors floors = {}, Aware aware = {})
        : m_things(things), m_world(world), m_floors(floors), m_aware(aware)
    {}

    // One tile: [feature 13, tile not empty] an environment u16, its things,
    // and no marker.
    void tileThings(Bytes& out, int x, int y, int z) const;
    // The floors in order, each square at (x + nx + offset, y + ny + offset).
    // A marker still open at the end is closed.
    struct Floor
    {
        int z;
        int offset;
    };
    void area(Bytes& out, int x, int y, int width, int height, const std::vector<Floor>& floors) const;
    // The floors a description at camera floor z shows, in the client's order.
    std::vector<Floor> viewFloors(int z) const;

    std::string mapDescription(int x, int y, int z) const;
    std::string floorDescription(int x, int y, int z, int floor) const;
    // 0x65 north, 0x66 east, 0x67 south, 0x68 west; the centre before the
    // step (and written first with feature 31).
    std::string mapSlice(uint8_t opcode, int x, int y, int z) const;
    std::string floorChangeUp(int x, int y, int z) const;
    std::string floorChangeDown(int x, int y, int z) const;
    std::string updateTile(int x, int y, int z) const;

private:
    const ThingWriter& m_things;
    const ServerWorld& m_world;
    Floors m_floors;
    Aware m_aware;
};

// The small messages of the world family, opcode first.
std::string addThing(const ThingWriter& writer, int x, int y, int z, std::optional<uint8_t> stackPos,
                     const ServerThing& thing);
std::string mappedAt(int x, int y, int z, uint8_t stackPos);
std::string mappedCreature(uint32_t id);
std::string transformThing(const ThingWriter& writer, const std::string& mapped, const ServerThing& thing);
std::string removeThing(const std::string& mapped);
std::string creatureMove(const std::string& mapped, int x, int y, int z);
std::string awareRange(uint8_t width, uint8_t height);
std::string cancelWalk(uint8_t direction);
std::string walkWait(uint16_t millis);
std::string death(const Profile& profile, uint8_t deathType, uint8_t penalty);

// A message addressed to a creature: the opcode, the u32 id, then the fields.
std::string creatureMessage(uint8_t opcode, uint32_t id, const Bytes& fields);
// 0x87: the count, then the ids.
std::string trappers(const std::vector<uint32_t>& ids, std::optional<uint8_t> count = std::nullopt);
std::string mapShader(const std::string& name);

// A sub-record of the magic-effect list (protocol 1203 and above).
struct EffectEntry
{
    uint8_t kind = 3;
    uint16_t id = 0;
    int8_t dx = 0, dy = 0;
    uint8_t alphaSlot = 0;
    // Kinds 1 and 2: their byte; 6: s; 7: s1.
    uint8_t first = 0;
    // 7: s2.
    uint8_t second = 0;
    uint16_t soundId = 0;
};

std::string worldLight(uint8_t intensity, uint8_t color);
// Below protocol 1203: one effect id.
std::string magicEffect(const Profile& profile, int x, int y, int z, uint16_t id);
// From protocol 1203: the list, ended by kind 0.
std::string magicEffectList(const Profile& profile, int x, int y, int z, const std::vector<EffectEntry>& entries);
std::string removeMagicEffect(const Profile& profile, int x, int y, int z, uint16_t id);
std::string animatedText(int x, int y, int z, uint8_t color, const std::string& text);
std::string distanceMissile(const Profile& profile, std::tuple<int, int, int> from, std::tuple<int, int, int> to,
                            uint16_t id);

}

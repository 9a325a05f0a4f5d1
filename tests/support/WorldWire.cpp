/*
 * Builds the byte strings a game server would send, so that a client can be fed known messages.
 * Bytes appends fields, ThingWriter turns items and creatures into records under one Profile's
 * gates, and AreaWriter walks a ServerWorld square by square, handing each stack to its
 * ThingWriter. The free functions at the end frame single records or plain fields behind an
 * opcode. Field order is the whole contract: records carry no tags, so one field gated differently
 * from the reader shifts everything after it. AreaWriter keeps references, so its ThingWriter and
 * ServerWorld must outlive it.
 */
#include "support/WorldWire.h"

#include <algorithm>
#include <stdexcept>

namespace worldwire {

namespace {

// The low byte is left zero so that a count up to MaxSkip can be ORed in: 3 covered squares give
// 0xFF03, and 255 give 0xFFFF. A larger count would spill into the high byte, which is why area()
// splits longer runs.
constexpr uint16_t SkipMarker = 0xFF00;
constexpr uint8_t MaxSkip = 255;

bool has(const Profile& profile, uint8_t feature)
{
    return profile.has(feature);
}

// How many u32 values a container kind carries (feature 106).
size_t containerValueCount(uint8_t kind, uint16_t client)
{
    // Kind 11, for example, takes 3 values at client 1332 and 2 at 1331. Kinds not listed carry
    // none, so just the kind byte goes out for them.
    switch (kind) {
        case 1:
        case 2:
        case 8: return 1;
        case 3: return 2;
        case 9: return client >= 1332 ? 2 : 1;
        case 11: return client >= 1332 ? 3 : 2;
        default: return 0;
    }
}

}

Bytes& Bytes::u8(uint64_t value)
{
    // Keeps the low byte and drops the rest without an error, so callers must stay within 255
    // where the value matters. The wider writers rely on this masking when they pass a whole value
    // down.
    m_bytes.push_back(static_cast<char>(value & 0xFF));
    return *this;
}

Bytes& Bytes::u16(uint64_t value)
{
    // Low byte first: 0x1234 becomes 34 12. Bits above the sixteenth are cut off by the mask in
    // u8().
    return u8(value).u8(value >> 8);
}

Bytes& Bytes::u32(uint64_t value)
{
    return u16(value & 0xFFFF).u16((value >> 16) & 0xFFFF);
}

Bytes& Bytes::str(const std::string& text)
{
    // The length field holds at most 65535, while the text is appended whole, so longer text would
    // no longer match its prefix.
    u16(text.size());
    m_bytes += text;
    return *this;
}

Bytes& Bytes::raw(const std::string& bytes)
{
    // Appends without a length prefix, for pieces that are already encoded, such as the result of
    // mappedAt() or mappedCreature().
    m_bytes += bytes;
    return *this;
}

// ---- Records ----

void ThingWriter::outfit(Bytes& out, const ServerOutfit& outfit) const
{
    if (has(m_profile, 42))
        out.u16(outfit.lookType);
    else
        out.u8(outfit.lookType);
    // The look decides which layout follows: a non-zero look brings its colours, a zero look
    // brings an item id instead. The test uses the full 16-bit look, so without feature 42 a look
    // must fit in one byte for the reader to take the same branch.
    if (outfit.lookType != 0) {
        out.u8(outfit.head).u8(outfit.body).u8(outfit.legs).u8(outfit.feet);
        if (has(m_profile, 44))
            out.u8(outfit.addons);
    } else {
        out.u16(outfit.lookItem);
    }
    if (has(m_profile, 12)) {
        out.u16(outfit.mount);
        // The mount colours need both the newer client and a mount; with mount 0 the record goes
        // straight on to the next field.
        if (m_profile.client > 1280 && outfit.mount != 0)
            out.u8(outfit.mountHead).u8(outfit.mountBody).u8(outfit.mountLegs).u8(outfit.mountFeet);
    }
    if (has(m_profile, 118))
        out.u16(outfit.wings).u16(outfit.auras).u16(outfit.effects).str(outfit.shader);
}

void ThingWriter::paperdoll(Bytes& out, const ServerPaperdoll& paperdoll) const
{
    out.u16(paperdoll.id).u8(paperdoll.priority).u8(paperdoll.color);
    out.u8(paperdoll.head).u8(paperdoll.body).u8(paperdoll.legs).u8(paperdoll.feet).str(paperdoll.shader);
}

void ThingWriter::icons(Bytes& out, const std::vector<ServerIcon>& icons) const
{
    // The count is one byte, so a list may hold at most 255 icons.
    out.u8(icons.size());
    for (const ServerIcon& icon : icons)
        out.u8(icon.icon).u8(icon.kind).u16(icon.value);
}

void ThingWriter::item(Bytes& out, const ServerItem& item) const
{
    // An id outside the table throws std::out_of_range here, before a byte of the record is
    // written. The optional fields below depend on this kind as well as on the profile, so the
    // client must have loaded the same table to find the record's end.
    const ItemKind& kind = ItemTable::kind(item.id);
    const uint16_t client = m_profile.client;
    out.u16(item.id);
    if (client <= 1280 && has(m_profile, 41))
        out.u8(0xFF);
    // One count field serves all four properties; an item with several of them still gets it once.
    // Without feature 104 the low byte of the count is sent, so 300 would go out as 44.
    if (kind.stackable || kind.fluid || kind.splash || kind.chargeable) {
        if (has(m_profile, 104))
            out.u16(item.count);
        else
            out.u8(item.count);
    }
    // An item with a single phase has no phase byte even when the feature is on.
    if (has(m_profile, 15) && kind.phases > 1)
        out.u8(item.animationPhase);
    if (kind.container) {
        if (has(m_profile, 106)) {
            out.u8(item.containerKind);
            const size_t count = containerValueCount(item.containerKind, client);
            // The number of values follows from the kind, not from the vector: missing ones are
            // filled with 0 and surplus ones are dropped. Kind 3 with the single value 7 writes 7
            // and then 0, which keeps the record at the length the reader expects.
            for (size_t i = 0; i < count; ++i)
                out.u32(i < item.containerValues.size() ? item.containerValues[i] : 0);
        } else {
            if (has(m_profile, 83)) {
                // The flag tells presence, not a non-zero value: an optional holding 0 writes 1
                // and then a u32 of 0, while an empty one writes a lone 0.
                out.u8(item.quickLoot ? 1 : 0);
                if (item.quickLoot)
                    out.u32(*item.quickLoot);
            }
            if (has(m_profile, 84)) {
                out.u8(item.quiver ? 1 : 0);
                if (item.quiver)
                    out.u32(*item.quiver);
            }
        }
    }
    if (has(m_profile, 85) && kind.podium) {
        out.u16(item.podiumLook);
        // The bytes after the look and after the mount are constants, not taken from ServerItem,
        // so a test that reads them back has to expect exactly these numbers. The two blocks
        // vanish independently when the look or the mount is 0.
        if (item.podiumLook != 0)
            out.u8(1).u8(2).u8(3).u8(4).u8(0);
        else if (has(m_profile, 89))
            out.u16(item.podiumLookItem);
        out.u16(item.podiumMount);
        if (item.podiumMount != 0)
            out.u8(5).u8(6).u8(7).u8(8);
        out.u8(2).u8(1);
    }
    if (has(m_profile, 86) && kind.classified)
        out.u8(item.tier);
    if (has(m_profile, 88) && kind.expire)
        out.u32(item.duration).u8(0);
    if (has(m_profile, 87) && kind.wearOut)
        out.u32(item.charges).u8(0);
    if (has(m_profile, 112) && kind.decoKit)
        out.u16(item.decoKitValue);
    if (has(m_profile, 101))
        out.str(item.shader);
    if (has(m_profile, 117))
        out.str(item.tooltip);
}

void ThingWriter::creature(Bytes& out, const ServerCreature& creature) const
{
    const uint16_t client = m_profile.client;
    out.u16(creature.marker);
    // A turn record is complete after these few fields and returns early; outfit, health and the
    // rest belong to the other markers.
    if (creature.marker == 0x63) {
        out.u32(creature.id).u8(creature.direction);
        // The threshold differs from the full record's, which has this byte from client 854 on.
        // For clients 854 to 952 a full record therefore carries it and a turn does not.
        if (client >= 953)
            out.u8(creature.unpassable ? 1 : 0);
        return;
    }
    // The unknown form introduces the creature with its name and the id it replaces. Any marker
    // other than 0x61 and 0x63 takes the short form with the id alone.
    if (creature.marker == 0x61) {
        out.u32(creature.removeId).u32(creature.id);
        if (client >= 910)
            out.u8(creature.type);
        // This tests type, not bodyType; the body's own master id comes later in the record and is
        // a separate field.
        if (client > 1280 && creature.type == 3)
            out.u32(creature.masterId);
        out.str(creature.name);
    } else {
        out.u32(creature.id);
    }
    out.u8(creature.health).u8(creature.direction);
    outfit(out, creature.outfit);
    out.u8(creature.lightIntensity).u8(creature.lightColor).u16(creature.speed);
    if (client > 1280)
        icons(out, creature.icons);
    out.u8(creature.skull).u8(creature.shield);
    // Sent with the introduction only; a known creature's record leaves the emblem out.
    if (has(m_profile, 14) && creature.marker == 0x61)
        out.u8(creature.emblem);
    if (has(m_profile, 41))
        out.u8(creature.bodyType);
    if (client > 1280) {
        // Without feature 41 no body type was sent, so the reader cannot know a non-zero one.
        // Taking it as 0 makes the vocation byte go out whatever creature.bodyType holds. Types
        // other than 0 and 3 add nothing here.
        const uint8_t bodyType = has(m_profile, 41) ? creature.bodyType : 0;
        if (bodyType == 3)
            out.u32(creature.bodyMasterId);
        else if (bodyType == 0)
            out.u8(creature.vocation);
    }
    if (has(m_profile, 54))
        out.u8(creature.icon);
    if (has(m_profile, 41)) {
        out.u8(creature.squareMark);
        if (client < 1281)
            out.u16(0);
    }
    if (client > 1280)
        out.u8(0);
    if (client > 853)
        out.u8(creature.unpassable ? 1 : 0);
    if (has(m_profile, 128)) {
        // One count byte, so at most 255 paperdolls; the same limit holds for the attached effects
        // below.
        out.u8(creature.paperdolls.size());
        for (const ServerPaperdoll& each : creature.paperdolls)
            paperdoll(out, each);
    }
    if (has(m_profile, 102))
        out.str(creature.shader);
    if (has(m_profile, 103)) {
        out.u8(creature.attachedEffects.size());
        for (const uint16_t id : creature.attachedEffects)
            out.u16(id);
    }
}

void ThingWriter::thing(Bytes& out, const ServerThing& thing) const
{
    // The local pointer hides the member function of the same name, hence the explicit this-> in
    // the call.
    if (const auto* item = std::get_if<ServerItem>(&thing))
        this->item(out, *item);
    else
        creature(out, std::get<ServerCreature>(thing));
}

// ---- Areas ----

ServerWorld& ServerWorld::put(int x, int y, int z, std::vector<ServerThing> things)
{
    // Replaces the whole stack of a square that was put before; it does not add to it.
    m_squares[{x, y, z}] = std::move(things);
    return *this;
}

const std::vector<ServerThing>* ServerWorld::at(int x, int y, int z) const
{
    const auto it = m_squares.find({x, y, z});
    // A square put with an empty list counts the same as one never put, so callers have a single
    // test for emptiness. The pointer refers into the world's own storage and shows later changes
    // to that square.
    return it == m_squares.end() || it->second.empty() ? nullptr : &it->second;
}

void AreaWriter::tileThings(Bytes& out, int x, int y, int z) const
{
    // An empty square returns before the environment field, so it contributes no bytes at all.
    const std::vector<ServerThing>* things = m_world.at(x, y, z);
    if (!things)
        return;
    if (has(m_things.profile(), 13))
        out.u16(0);
    for (const ServerThing& thing : *things)
        m_things.thing(out, thing);
}

void AreaWriter::area(Bytes& out, int x, int y, int width, int height, const std::vector<Floor>& floors) const
{
    // Whether a tile was written whose end marker is still to come, and how
    // many empty squares after it the marker covers so far.
    bool open = false;
    int covered = 0;
    // The state is kept outside the floor loop so that a run can cross floors. An empty first
    // square has no tile before it to cover it, so it opens one with no things. One empty floor of
    // 18 by 14 squares is 252: the first opens, 251 are covered, and the result is the single
    // marker 0xFFFB. With no floors nothing is written.
    for (const Floor& floor : floors) {
        for (int nx = 0; nx < width; ++nx) {
            for (int ny = 0; ny < height; ++ny) {
                const int sx = x + nx + floor.offset;
                const int sy = y + ny + floor.offset;
                const bool empty = m_world.at(sx, sy, floor.z) == nullptr;
                // Once 255 squares are covered, the next empty one falls through: the full marker
                // is written and that square opens a new run as a tile without things. Two empty
                // floors, 504 squares, give 0xFFFF for the first 256 and 0xFFF7 for the other 248.
                if (open && empty && covered < MaxSkip) {
                    ++covered;
                    continue;
                }
                if (open)
                    out.u16(SkipMarker | covered);
                tileThings(out, sx, sy, floor.z);
                open = true;
                covered = 0;
            }
        }
    }
    if (open)
        out.u16(SkipMarker | covered);
}

std::vector<AreaWriter::Floor> AreaWriter::viewFloors(int z) const
{
    std::vector<Floor> floors;
    // Below the sea floor the view is a band around the camera, clamped to the existing floors and
    // going downwards; otherwise it runs from the sea floor up to 0. With the default Floors, z 8
    // gives floors 6 to 10 with offsets 2 to -2, and z 5 gives floors 7 to 0 with offsets -2 to 5.
    if (z > m_floors.seaFloor) {
        for (int nz = std::max(z - m_floors.range, 0); nz <= std::min(z + m_floors.range, int{m_floors.maxZ}); ++nz)
            floors.push_back({nz, z - nz});
    } else {
        for (int nz = m_floors.seaFloor; nz >= 0; --nz)
            floors.push_back({nz, z - nz});
    }
    return floors;
}

std::string AreaWriter::mapDescription(int x, int y, int z) const
{
    Bytes out;
    out.u8(0x64).position(x, y, z);
    // The area starts at the corner, not at the centre sent in the header. With the default Aware,
    // centre (100, 100) on floor 7 starts at (92, 94), and floor 6 starts one square further on
    // both axes at (93, 95).
    area(out, x - m_aware.left, y - m_aware.top, m_aware.width(), m_aware.height(), viewFloors(z));
    return out.str();
}

std::string AreaWriter::floorDescription(int x, int y, int z, int floor) const
{
    Bytes out;
    out.u8(0x4B).position(x, y, z).u8(floor);
    // The offset follows the same rule as viewFloors(), camera floor minus shown floor, so the
    // squares line up with those of a full description.
    area(out, x - m_aware.left, y - m_aware.top, m_aware.width(), m_aware.height(), {{floor, z - floor}});
    return out.str();
}

std::string AreaWriter::mapSlice(uint8_t opcode, int x, int y, int z) const
{
    Bytes out;
    out.u8(opcode);
    if (has(m_things.profile(), 31))
        out.position(x, y, z);
    // Each case writes the one row or column that the step brings into view, just outside the old
    // area. Going east from x 100 with the default Aware, that is the column at x 110, since the
    // old area ended at 109.
    switch (opcode) {
        case 0x65: area(out, x - m_aware.left, y - 1 - m_aware.top, m_aware.width(), 1, viewFloors(z)); break;
        case 0x66: area(out, x + 1 + m_aware.right, y - m_aware.top, 1, m_aware.height(), viewFloors(z)); break;
        case 0x67: area(out, x - m_aware.left, y + 1 + m_aware.bottom, m_aware.width(), 1, viewFloors(z)); break;
        case 0x68: area(out, x - 1 - m_aware.left, y - m_aware.top, 1, m_aware.height(), viewFloors(z)); break;
        default: throw std::invalid_argument("not a map slice opcode");
    }
    return out.str();
}

std::string AreaWriter::floorChangeUp(int x, int y, int z) const
{
    Bytes out;
    out.u8(0xBE);
    if (has(m_things.profile(), 31))
        out.position(x, y, z);
    const int newZ = z - 1;
    std::vector<Floor> floors;
    // Arriving at the sea floor from below reveals several floors at once. By default the view
    // from z 8 already reached up to floor 6, so floors 5 to 0 are sent, with offsets 3 to 8. The
    // 8 is the old camera floor.
    if (newZ == m_floors.seaFloor) {
        for (int nz = m_floors.seaFloor - m_floors.range; nz >= 0; --nz)
            floors.push_back({nz, 8 - nz});
    } else if (newZ > m_floors.seaFloor) {
        // Still underground, the band moves up by one and a single floor enters at its top. The
        // offset 3 is the old z minus that floor, which holds for a range of 2: from z 10, newZ is
        // 9 and the floor is 7.
        floors.push_back({newZ - m_floors.range, 3});
    }
    // When newZ is above the sea floor the list is empty, and the message ends after its header
    // because nothing new comes into view.
    area(out, x - m_aware.left, y - m_aware.top, m_aware.width(), m_aware.height(), floors);
    return out.str();
}

std::string AreaWriter::floorChangeDown(int x, int y, int z) const
{
    Bytes out;
    out.u8(0xBF);
    if (has(m_things.profile(), 31))
        out.position(x, y, z);
    const int newZ = z + 1;
    std::vector<Floor> floors;
    // Entering the underground sends the new camera floor and those below it within range: by
    // default floors 8, 9 and 10 with offsets -1, -2 and -3, measured from the old z of 7.
    if (newZ == m_floors.undergroundFloor) {
        int offset = -1;
        for (int nz = newZ; nz <= newZ + m_floors.range; ++nz, --offset)
            floors.push_back({nz, offset});
    } else if (newZ > m_floors.undergroundFloor && newZ < m_floors.maxZ - 1) {
        floors.push_back({newZ + m_floors.range, -3});
    }
    area(out, x - m_aware.left, y - m_aware.top, m_aware.width(), m_aware.height(), floors);
    return out.str();
}

std::string AreaWriter::updateTile(int x, int y, int z) const
{
    Bytes out;
    out.u8(0x69).position(x, y, z);
    tileThings(out, x, y, z);
    // tileThings() leaves the tile open, so the marker is added here with a count of 0. For an
    // empty square the marker is all that follows the position.
    out.u16(SkipMarker);
    return out.str();
}

// ---- Small messages ----

std::string addThing(const ThingWriter& writer, int x, int y, int z, std::optional<uint8_t> stackPos,
                     const ServerThing& thing)
{
    Bytes out;
    out.u8(0x6A).position(x, y, z);
    // The position byte exists only with feature 124; there, 255 stands in when the caller gives
    // none.
    if (has(writer.profile(), 124))
        out.u8(stackPos.value_or(255));
    writer.thing(out, thing);
    return out.str();
}

std::string mappedAt(int x, int y, int z, uint8_t stackPos)
{
    return Bytes().position(x, y, z).u8(stackPos).str();
}

std::string mappedCreature(uint32_t id)
{
    // 0xFFFF takes the place of x and marks the creature form, so mappedAt() must not be given
    // that x. Both forms are 6 bytes long and fit wherever a function takes a mapped argument.
    return Bytes().u16(0xFFFF).u32(id).str();
}

std::string transformThing(const ThingWriter& writer, const std::string& mapped, const ServerThing& thing)
{
    Bytes out;
    out.u8(0x6B).raw(mapped);
    writer.thing(out, thing);
    return out.str();
}

std::string removeThing(const std::string& mapped)
{
    return Bytes().u8(0x6C).raw(mapped).str();
}

std::string creatureMove(const std::string& mapped, int x, int y, int z)
{
    return Bytes().u8(0x6D).raw(mapped).position(x, y, z).str();
}

std::string awareRange(uint8_t width, uint8_t height)
{
    return Bytes().u8(0x33).u8(width).u8(height).str();
}

std::string cancelWalk(uint8_t direction)
{
    return Bytes().u8(0xB5).u8(direction).str();
}

std::string walkWait(uint16_t millis)
{
    return Bytes().u8(0xB6).u16(millis).str();
}

std::string death(const Profile& profile, uint8_t deathType, uint8_t penalty)
{
    Bytes out;
    out.u8(0x28);
    if (has(profile, 70))
        out.u8(deathType);
    // With feature 70 the penalty is sent for death type 0 alone; without it no type was sent, and
    // feature 4 by itself decides.
    if (has(profile, 4) && (!has(profile, 70) || deathType == 0))
        out.u8(penalty);
    if (profile.client > 1280)
        out.u8(0);
    return out.str();
}

std::string creatureMessage(uint8_t opcode, uint32_t id, const Bytes& fields)
{
    return Bytes().u8(opcode).u32(id).raw(fields.str()).str();
}

std::string trappers(const std::vector<uint32_t>& ids, std::optional<uint8_t> count)
{
    Bytes out;
    // A given count overrides the real one, but every id is still written, so a test can build a
    // message whose count disagrees with its list.
    out.u8(0x87).u8(count.value_or(static_cast<uint8_t>(ids.size())));
    for (const uint32_t id : ids)
        out.u32(id);
    return out.str();
}

std::string mapShader(const std::string& name)
{
    return Bytes().u8(0x37).str(name).str();
}

std::string worldLight(uint8_t intensity, uint8_t color)
{
    return Bytes().u8(0x82).u8(intensity).u8(color).str();
}

std::string magicEffect(const Profile& profile, int x, int y, int z, uint16_t id)
{
    Bytes out;
    out.u8(0x83).position(x, y, z);
    if (has(profile, 16))
        out.u16(id);
    else
        out.u8(id);
    return out.str();
}

std::string magicEffectList(const Profile& profile, int x, int y, int z, const std::vector<EffectEntry>& entries)
{
    Bytes out;
    out.u8(0x83).position(x, y, z);
    // Captures the output and profile so that kinds 3, 4 and 5 share one rule for the id's width.
    const auto id = [&](uint16_t value) {
        if (has(profile, 105))
            out.u16(value);
        else
            out.u8(value);
    };
    for (const EffectEntry& entry : entries) {
        out.u8(entry.kind);
        switch (entry.kind) {
            case 1:
            case 2: out.u8(entry.first); break;
            case 3:
                id(entry.id);
                if (has(profile, 132))
                    out.u8(entry.alphaSlot);
                break;
            case 4:
            case 5:
                id(entry.id);
                // The offsets are signed and go out as two's complement bytes: -1 becomes 0xFF.
                out.u8(static_cast<uint8_t>(entry.dx)).u8(static_cast<uint8_t>(entry.dy));
                if (has(profile, 132))
                    out.u8(entry.alphaSlot);
                break;
            case 6: out.u8(entry.first).u16(entry.soundId); break;
            case 7: out.u8(entry.first).u8(entry.second).u16(entry.soundId); break;
            // Other kinds write their kind byte and no fields. An entry of kind 0 would thus read
            // as the end of the list.
            default: break;
        }
    }
    out.u8(0);
    return out.str();
}

std::string removeMagicEffect(const Profile& profile, int x, int y, int z, uint16_t id)
{
    Bytes out;
    // animatedText() uses the same opcode with another layout, and nothing in the bytes tells the
    // two apart.
    out.u8(0x84).position(x, y, z);
    if (has(profile, 105))
        out.u16(id);
    else
        out.u8(id);
    return out.str();
}

std::string animatedText(int x, int y, int z, uint8_t color, const std::string& text)
{
    return Bytes().u8(0x84).position(x, y, z).u8(color).str(text).str();
}

std::string distanceMissile(const Profile& profile, std::tuple<int, int, int> from, std::tuple<int, int, int> to,
                            uint16_t id)
{
    Bytes out;
    out.u8(0x85);
    out.position(std::get<0>(from), std::get<1>(from), std::get<2>(from));
    out.position(std::get<0>(to), std::get<1>(to), std::get<2>(to));
    // The width gate is feature 77, separate from those of the effects, so a profile may mix wide
    // effect ids with narrow missile ids.
    if (has(profile, 77))
        out.u16(id);
    else
        out.u8(id);
    return out.str();
}

}

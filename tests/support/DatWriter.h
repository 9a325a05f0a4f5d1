#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Writes thing-type .dat files byte by byte from the format's description, so
// that test files never come from the reader they check. Numbers are
// little-endian; a string is a 16-bit byte count and the bytes.
//
// A file is the header (signature, then the highest item, creature, effect
// and missile ids) followed by one record per type: items from 100, the other
// categories from 1, in id order. A record is an attribute list (code bytes,
// each followed by its payload, ended by 255) and the frame groups. Which
// optional fields a frame group has depends on the client version and game
// features the reader is set to; DatFormat names them.
struct DatFormat
{
    // Pattern z is written (client version 755 and above).
    bool patternZ = true;
    // Sprite ids take four bytes, not two (feature 18).
    bool wideSpriteIds = false;
    // A group with more than one phase carries its animation block (feature 59).
    bool animationBlocks = false;
    // Creature records start with a group count and each group with its type
    // (feature 71). Only creatureFrames() writes them.
    bool creatureFrameGroups = false;
};

// The timing block of an animated frame group.
struct DatAnimation
{
    // 0 asynchronous, anything else synchronised.
    uint8_t mode = 0;
    // Below 0 ping-pong, 0 endless, n rounds.
    int32_t loopCount = 0;
    // Below 0 a random start.
    int8_t startPhase = 0;
    // Minimum and maximum milliseconds of each phase.
    std::vector<std::pair<uint32_t, uint32_t>> durations;
};

// One frame group. The sprite ids are written as given: a test that wants a
// consistent file gives width x height x layers x patterns x phases of them.
struct DatFrameGroup
{
    // 0 idle, 1 moving; written only in creature records with frame groups.
    uint8_t type = 0;
    uint8_t width = 1;
    uint8_t height = 1;
    // Written when width or height is above 1.
    uint8_t exactSize = 32;
    uint8_t layers = 1;
    uint8_t patternX = 1;
    uint8_t patternY = 1;
    uint8_t patternZ = 1;
    uint8_t phases = 1;
    // Written when the format has animation blocks and phases is above 1.
    std::optional<DatAnimation> animation;
    std::vector<uint32_t> sprites;

    // The number of sprite ids the group's counts call for.
    uint64_t spriteCount() const { return uint64_t{width} * height * layers * patternX * patternY * patternZ * phases; }
    // A 1 x 1 group of one phase drawn by one sprite.
    static DatFrameGroup single(uint32_t sprite)
    {
        DatFrameGroup group;
        group.sprites = {sprite};
        return group;
    }
    // The group with as many consecutive ids from first as its counts call for.
    DatFrameGroup& numberSprites(uint32_t first = 1)
    {
        sprites.clear();
        for (uint64_t i = 0; i < spriteCount(); ++i)
            sprites.push_back(first + static_cast<uint32_t>(i));
        return *this;
    }
};

class DatWriter
{
public:
    explicit DatWriter(DatFormat format = {}) : m_format(format) {}

    DatWriter& header(uint32_t signature, uint16_t items, uint16_t creatures, uint16_t effects, uint16_t missiles)
    {
        return u32(signature).u16(items).u16(creatures).u16(effects).u16(missiles);
    }

    // Raw values, for attribute codes and payloads or for malformed files.
    DatWriter& u8(uint8_t value)
    {
        m_bytes.push_back(static_cast<char>(value));
        return *this;
    }
    DatWriter& u16(uint16_t value) { return u8(static_cast<uint8_t>(value)).u8(static_cast<uint8_t>(value >> 8)); }
    DatWriter& u32(uint32_t value) { return u16(static_cast<uint16_t>(value)).u16(static_cast<uint16_t>(value >> 16)); }
    DatWriter& i16(int16_t value) { return u16(static_cast<uint16_t>(value)); }
    DatWriter& i32(int32_t value) { return u32(static_cast<uint32_t>(value)); }
    DatWriter& string(std::string_view text)
    {
        u16(static_cast<uint16_t>(text.size()));
        m_bytes += text;
        return *this;
    }

    // An attribute code without payload, and the list's end.
    DatWriter& attr(uint8_t code) { return u8(code); }
    // A code with one or two 16-bit payload values.
    DatWriter& attr(uint8_t code, uint16_t value) { return u8(code).u16(value); }
    DatWriter& attr(uint8_t code, uint16_t first, uint16_t second) { return u8(code).u16(first).u16(second); }
    DatWriter& endAttributes() { return u8(255); }
    // The market payload: category, trade-as id, show-as id, name, vocations,
    // required level.
    DatWriter& market(uint8_t code, uint16_t category, uint16_t tradeAs, uint16_t showAs, std::string_view name,
                      uint16_t restrictVocation, uint16_t requiredLevel)
    {
        return u8(code).u16(category).u16(tradeAs).u16(showAs).string(name).u16(restrictVocation).u16(requiredLevel);
    }

    // The single frame group of an item, effect or missile, or of a creature
    // when the format has no frame groups.
    DatWriter& frames(const DatFrameGroup& group) { return frameGroup(group, false); }
    // A creature's groups: the count byte, then each group with its type byte.
    DatWriter& creatureFrames(const std::vector<DatFrameGroup>& groups)
    {
        u8(static_cast<uint8_t>(groups.size()));
        for (const DatFrameGroup& group : groups)
            frameGroup(group, true);
        return *this;
    }
    // A whole record: no attributes, one group of one sprite.
    DatWriter& plainType(uint32_t sprite) { return endAttributes().frames(DatFrameGroup::single(sprite)); }

    const std::string& str() const { return m_bytes; }
    size_t size() const { return m_bytes.size(); }

private:
    DatWriter& frameGroup(const DatFrameGroup& group, bool withType)
    {
        if (withType)
            u8(group.type);
        u8(group.width).u8(group.height);
        if (group.width > 1 || group.height > 1)
            u8(group.exactSize);
        u8(group.layers).u8(group.patternX).u8(group.patternY);
        if (m_format.patternZ)
            u8(group.patternZ);
        u8(group.phases);
        if (m_format.animationBlocks && group.phases > 1) {
            const DatAnimation animation = group.animation.value_or(DatAnimation{});
            u8(animation.mode).i32(animation.loopCount).u8(static_cast<uint8_t>(animation.startPhase));
            for (uint8_t phase = 0; phase < group.phases; ++phase) {
                const auto duration = phase < animation.durations.size() ? animation.durations[phase]
                                                                         : std::pair<uint32_t, uint32_t>{100, 100};
                u32(duration.first).u32(duration.second);
            }
        }
        for (uint32_t sprite : group.sprites) {
            if (m_format.wideSpriteIds)
                u32(sprite);
            else
                u16(static_cast<uint16_t>(sprite));
        }
        return *this;
    }

    DatFormat m_format;
    std::string m_bytes;
};

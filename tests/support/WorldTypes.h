#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/DatWriter.h"

// Attribute codes of a .dat file of client versions 860 to 999, the band
// whose codes need no renumbering, with the payloads the format gives them.
namespace dat_code {
constexpr uint8_t Ground = 0; // u16 ground speed
constexpr uint8_t GroundBorder = 1;
constexpr uint8_t OnBottom = 2;
constexpr uint8_t OnTop = 3;
constexpr uint8_t Container = 4;
constexpr uint8_t Stackable = 5;
constexpr uint8_t ForceUse = 6;
constexpr uint8_t MultiUse = 7;
constexpr uint8_t FluidContainer = 10;
constexpr uint8_t Splash = 11;
constexpr uint8_t NotWalkable = 12;
constexpr uint8_t NotMoveable = 13;
constexpr uint8_t BlockProjectile = 14;
constexpr uint8_t NotPathable = 15;
constexpr uint8_t Pickupable = 16;
constexpr uint8_t Hangable = 17;
constexpr uint8_t HookSouth = 18;
constexpr uint8_t HookEast = 19;
constexpr uint8_t Light = 21; // u16 intensity, u16 colour
constexpr uint8_t DontHide = 22;
constexpr uint8_t Translucent = 23;
constexpr uint8_t Displacement = 24; // u16 x, u16 y
constexpr uint8_t Elevation = 25;    // u16
constexpr uint8_t LyingCorpse = 26;
constexpr uint8_t AnimateAlways = 27;
constexpr uint8_t MinimapColor = 28; // u16
constexpr uint8_t FullGround = 30;
constexpr uint8_t IgnoreLook = 31;
constexpr uint8_t Usable = 34;
constexpr uint8_t TopEffect = 37;
constexpr uint8_t FloorChange = 252;
} // namespace dat_code

// One attribute of a type: its code and the 16-bit values of its payload.
struct DatAttribute
{
    uint8_t code;
    std::vector<uint16_t> payload;

    DatAttribute(uint8_t code, std::vector<uint16_t> payload = {}) : code(code), payload(std::move(payload)) {}
};

// The thing types of a test world by category and id, written as one .dat
// file (client version 860 numbering, two-byte sprite ids, pattern z). Ids
// the test does not name are plain types of one sprite; a test loads the
// file with the client version set to 860 and may switch the version after.
class WorldTypes
{
public:
    static constexpr uint32_t Signature = 0x4A10;
    static constexpr uint16_t DatVersion = 860;

    WorldTypes& item(uint16_t id, std::vector<DatAttribute> attributes = {},
                     DatFrameGroup frames = DatFrameGroup::single(1))
    {
        m_items[id] = {std::move(attributes), std::move(frames)};
        return *this;
    }
    WorldTypes& creature(uint16_t id, DatFrameGroup frames = DatFrameGroup::single(1),
                         std::vector<DatAttribute> attributes = {})
    {
        m_creatures[id] = {std::move(attributes), std::move(frames)};
        return *this;
    }
    WorldTypes& effect(uint16_t id, DatFrameGroup frames = DatFrameGroup::single(1),
                       std::vector<DatAttribute> attributes = {})
    {
        m_effects[id] = {std::move(attributes), std::move(frames)};
        return *this;
    }
    WorldTypes& missile(uint16_t id, DatFrameGroup frames = DatFrameGroup::single(1))
    {
        m_missiles[id] = {{}, std::move(frames)};
        return *this;
    }

    // A group of one sprite and the given counts; sprites numbered from 1.
    static DatFrameGroup patterns(uint8_t x, uint8_t y, uint8_t z = 1, uint8_t phases = 1)
    {
        DatFrameGroup group;
        group.patternX = x;
        group.patternY = y;
        group.patternZ = z;
        group.phases = phases;
        group.numberSprites();
        return group;
    }

    std::string datFile() const
    {
        DatWriter dat;
        dat.header(Signature, highest(m_items, 99), highest(m_creatures, 0), highest(m_effects, 0),
                   highest(m_missiles, 0));
        writeRange(dat, m_items, 100);
        writeRange(dat, m_creatures, 1);
        writeRange(dat, m_effects, 1);
        writeRange(dat, m_missiles, 1);
        return dat.str();
    }

private:
    struct Type
    {
        std::vector<DatAttribute> attributes;
        DatFrameGroup frames;
    };
    using Types = std::map<uint16_t, Type>;

    static uint16_t highest(const Types& types, uint16_t none) { return types.empty() ? none : types.rbegin()->first; }

    static void writeRange(DatWriter& dat, const Types& types, uint16_t first)
    {
        if (types.empty())
            return;
        for (uint32_t id = first; id <= types.rbegin()->first; ++id) {
            const auto it = types.find(static_cast<uint16_t>(id));
            if (it == types.end()) {
                dat.plainType(1);
                continue;
            }
            for (const DatAttribute& attribute : it->second.attributes) {
                dat.u8(attribute.code);
                for (const uint16_t value : attribute.payload)
                    dat.u16(value);
            }
            dat.endAttributes().frames(it->second.frames);
        }
    }

    Types m_items;
    Types m_creatures;
    Types m_effects;
    Types m_missiles;
};

#pragma once

#include "support/WireMessage.h"
#include "support/WorldTypes.h"

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace worldwire {

// What the server knows of an item type: the properties that add fields to
// an item's record.
struct ItemKind
{
    bool stackable = false;
    bool fluid = false;
    bool splash = false;
    bool chargeable = false;
    uint8_t phases = 1;
    bool container = false;
    bool podium = false;
    bool classified = false;
    bool expire = false;
    bool wearOut = false;
    bool decoKit = false;
    // A ground of this speed; 0 for none.
    uint16_t groundSpeed = 0;
};

// The synthetic item table both ends use: the server writes records by it,
// and a test loads it into the client as a .dat file (client version 860
// numbering) and, for the upgrade classification, which no .dat file holds,
// as the flags of a hybrid appearances file.
class ItemTable
{
public:
    static constexpr uint16_t Ground = 100;
    static constexpr uint16_t Plain = 101;
    static constexpr uint16_t Stackable = 102;
    static constexpr uint16_t Fluid = 103;
    static constexpr uint16_t Splash = 104;
    static constexpr uint16_t Chargeable = 105;
    static constexpr uint16_t Animated = 106;
    static constexpr uint16_t Container = 107;
    static constexpr uint16_t Podium = 108;
    static constexpr uint16_t Classified = 109;
    static constexpr uint16_t Expiring = 110;
    static constexpr uint16_t WearingOut = 111;
    static constexpr uint16_t DecoKit = 112;
    static constexpr uint16_t Wall = 113;
    static constexpr uint16_t Last = 113;

    static const ItemKind& kind(uint16_t id)
    {
        const auto it = kinds().find(id);
        if (it == kinds().end())
            throw std::out_of_range("no such item in the test table");
        return it->second;
    }
    // The items into the world's .dat types.
    static void describe(WorldTypes& world)
    {
        // Version 860 codes beyond those WorldTypes names.
        constexpr uint8_t DatWearOut = 39;
        constexpr uint8_t DatExpire = 41;
        constexpr uint8_t DatPodium = 43;
        constexpr uint8_t DatDecoKit = 44;
        constexpr uint8_t DatChargeable = 254;
        for (const auto& [id, item] : kinds()) {
            std::vector<DatAttribute> attributes;
            if (item.groundSpeed != 0)
                attributes.push_back({dat_code::Ground, {item.groundSpeed}});
            if (id == Wall)
                attributes.push_back({dat_code::NotWalkable});
            if (item.stackable)
                attributes.push_back({dat_code::Stackable});
            if (item.fluid)
                attributes.push_back({dat_code::FluidContainer});
            if (item.splash)
                attributes.push_back({dat_code::Splash});
            if (item.chargeable)
                attributes.push_back({DatChargeable});
            if (item.container)
                attributes.push_back({dat_code::Container});
            if (item.podium)
                attributes.push_back({DatPodium});
            if (item.expire)
                attributes.push_back({DatExpire});
            if (item.wearOut)
                attributes.push_back({DatWearOut});
            if (item.decoKit)
                attributes.push_back({DatDecoKit});
            world.item(id, attributes, WorldTypes::patterns(1, 1, 1, item.phases));
        }
    }
    // Appearances (protocol-buffer wire format) whose object list gives the
    // classified item an upgrade classification of 1.
    static std::string classificationAppearances()
    {
        WireMessage classification;
        classification.varint(1, 1);
        WireMessage flags;
        flags.message(48, classification);
        WireMessage appearance;
        appearance.varint(1, Classified).message(3, flags);
        WireMessage lists;
        lists.message(1, appearance);
        return lists.str();
    }

private:
    static const std::map<uint16_t, ItemKind>& kinds()
    {
        static const std::map<uint16_t, ItemKind> table = {
            {Ground, {.groundSpeed = 150}},
            {Plain, {}},
            {Stackable, {.stackable = true}},
            {Fluid, {.fluid = true}},
            {Splash, {.splash = true}},
            {Chargeable, {.chargeable = true}},
            {Animated, {.phases = 3}},
            {Container, {.container = true}},
            {Podium, {.podium = true}},
            {Classified, {.classified = true}},
            {Expiring, {.expire = true}},
            {WearingOut, {.wearOut = true}},
            {DecoKit, {.decoKit = true}},
            {Wall, {}},
        };
        return table;
    }
};

}

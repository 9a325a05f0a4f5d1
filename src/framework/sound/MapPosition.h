#pragma once

#include <cstdint>
#include <utility>

// A square of the game map as the sound logic sees it: x grows eastwards, y
// southwards, z is the floor. The game's own position type lives in the
// client, above this layer; the client converts its positions when it calls
// in. The default position is the invalid one, which marks "no position".
struct MapPosition
{
    static constexpr int32_t InvalidCoordinate = 65535;
    static constexpr uint8_t InvalidFloor = 255;

    // False only for the invalid position.
    bool isDefined() const { return x != InvalidCoordinate || y != InvalidCoordinate || z != InvalidFloor; }
    // Where the map can hold a square: below 65535 on both axes and not deeper
    // than the deepest floor.
    bool isWithinMapBounds(uint8_t maxZ) const
    {
        return x >= 0 && x < InvalidCoordinate && y >= 0 && y < InvalidCoordinate && z <= maxZ;
    }
    // Straight-line distance on the plane; floors are ignored.
    double distance(const MapPosition& other) const;

    bool operator==(const MapPosition& other) const = default;

    // One word to mix: the floor overlaps only x's bits beyond the map's.
    template<typename H>
    friend H AbslHashValue(H hash, const MapPosition& position)
    {
        const uint64_t word = (uint64_t{static_cast<uint32_t>(position.x)} << 32 | static_cast<uint32_t>(position.y)) ^
                              uint64_t{position.z} << 56;
        return H::combine(std::move(hash), word);
    }

    int32_t x = InvalidCoordinate;
    int32_t y = InvalidCoordinate;
    uint8_t z = InvalidFloor;
};

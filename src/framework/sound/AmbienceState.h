#pragma once

#include "framework/sound/MapPosition.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/container/inlined_vector.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

class SoundSource;
using SoundSourcePtr = std::shared_ptr<SoundSource>;

// What one tile holds for the ambience streams, counted around the centre.
struct AmbienceTileTally
{
    static constexpr uint32_t NoDistance = std::numeric_limits<uint32_t>::max();

    // Stream id to the items on the tile it counts within its reach, none
    // of them 0. A tile meets few streams: a short list serves as the map.
    absl::InlinedVector<std::pair<uint32_t, int>, 2> counts;
    // Some item belongs to a stream, even one out of that stream's reach.
    bool hasCountedItems = false;
    // The smallest and largest reach among the tile's streams: a move that
    // keeps the tile within all of them, or beyond all of them, keeps its tally.
    uint32_t smallestDistance = NoDistance;
    uint32_t largestDistance = 0;

    // Empty again, keeping its memory.
    void reset()
    {
        counts.clear();
        hasCountedItems = false;
        smallestDistance = NoDistance;
        largestDistance = 0;
    }
    int countOf(uint32_t streamId) const
    {
        for (const auto& [id, count] : counts)
            if (id == streamId)
                return count;
        return 0;
    }
    void addItemOf(uint32_t streamId)
    {
        for (auto& [id, count] : counts) {
            if (id == streamId) {
                ++count;
                return;
            }
        }
        counts.emplace_back(streamId, 1);
    }
};

// One stream with counted items around the centre.
struct AmbienceStreamState
{
    static constexpr double UnknownDistance = std::numeric_limits<double>::max();

    int count = 0;
    double nearestDistance = UnknownDistance;
    MapPosition nearestPosition;
    bool touched = false;
};

// The loop a stream plays.
struct AmbientSound
{
    int loopingSoundId = 0;
    SoundSourcePtr source;
};

// The ambience around the local player: the tallies of the counted tiles, each
// stream's tiles and total, the loops, and the tiles to recount.
struct AmbienceState
{
    MapPosition center;
    bool centerValid = false;
    absl::flat_hash_map<MapPosition, AmbienceTileTally> tileTallies;
    // Stream id to its tiles with their counts, none of them 0.
    absl::flat_hash_map<uint32_t, absl::flat_hash_map<MapPosition, int>> streamTiles;
    // Only streams whose count is not 0.
    absl::flat_hash_map<uint32_t, AmbienceStreamState> streamStates;
    absl::flat_hash_map<uint32_t, AmbientSound> ambientSounds;
    absl::flat_hash_set<MapPosition> dirtyTiles;
};

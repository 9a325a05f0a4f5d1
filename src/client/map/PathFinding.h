#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/map/Direction.h"
#include "client/map/Position.h"

namespace Zrc {

enum PathFindResult : uint8_t
{
    PathFindResultOk = 0,
    PathFindResultSamePosition = 1,
    PathFindResultOtherFloor = 2,
    PathFindResultTooComplex = 3,
    PathFindResultNoWay = 4,
};

// The options of Map::findPath, a bit set.
enum PathFindFlag : uint32_t
{
    PathFindAllowNotSeenTiles = 1,
    PathFindAllowCreatures = 2,
    PathFindAllowNonPathable = 4,
    PathFindAllowNonWalkable = 8,
    PathFindIgnoreCreatures = 16,
};

}

// What the path searches read of a square, as its tile last said: the map
// keeps these beside its tiles, so that a search reads one small array
// instead of tiles allocated apart.
struct SquareWalkFacts
{
    enum : uint8_t {
        HasTile = 1,
        // Something on it blocks, or it has no ground.
        NotWalkable = 2,
        NotPathable = 4,
        HasCreature = 8,
    };
    uint16_t groundSpeed = 100;
    uint8_t bits = 0;

    bool has(uint8_t bit) const { return (bits & bit) != 0; }
    bool operator==(const SquareWalkFacts&) const = default;
};

// The answer of the local player's search, made on a worker and read on the
// logic thread.
struct PathFindResult
{
    Zrc::PathFindResult status = Zrc::PathFindResultNoWay;
    std::vector<Zrc::Direction> path;
    // Iterations of the search loop used.
    int32_t complexity = 0;
    Position start;
    Position destination;
};
using PathFindResultPtr = std::shared_ptr<PathFindResult>;

// What the logic thread copies of the start floor for the worker: the stored
// tiles with their ground speed and whether they may be entered, and the facts
// of the destination, so that the worker never reads the live map.
struct PathFindSnapshot
{
    struct Square
    {
        Position position;
        uint16_t speed = 0;
        bool blocked = false;
    };
    std::vector<Square> squares;
    bool destinationAware = false;
    bool destinationHasTile = false;
    bool destinationWalkable = false;
};
using PathFindSnapshotPtr = std::shared_ptr<const PathFindSnapshot>;

/*
 * Finds ways across one floor with three searches, which share leased storage: a node list, a
 * table from square to node index and an open queue. findPath runs at once on live tiles and the
 * minimap, guided by the straight distance left. findPathAsync copies the floor's tiles first,
 * lets a worker search the copy and returns the result through the dispatcher. findEveryPath
 * floods outward from the start and reports the squares it reaches. Nodes name each other by index
 * because the list may move as it grows, and an improved node is queued again while its old entry
 * is told by its outdated total.
 */
#include "client/core/GameConfig.h"
#include "client/map/Map.h"
#include "client/map/Minimap.h"
#include "client/map/PathSearchStorage.h"
#include "client/map/Tile.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/WorkerPool.h"
#include "framework/core/stdext/StringUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <tuple>

namespace {

using pathsearch::AccumulatingNode;
using pathsearch::Blocked;
using pathsearch::DirectNode;
using pathsearch::PathSearchLease;
using pathsearch::QueueEntry;

// The total of a node no step has reached yet: above the totals of real ways, so that the first
// offer to relax wins.
constexpr float Unreached = 10'000'000.0f;
// Counts entries taken from the queue, outdated ones included, not squares.
constexpr int AsyncBudget = 50'000;
// In the asynchronous search a node whose run of unseen squares is past this takes no further
// improvement.
constexpr int MaxUnseenRun = 50;
// Squares from 65,535 on do not exist for the flood search.
constexpr int32_t FirstMissingCoordinate = Position::InvalidCoordinate;

// The direction of the step (dx, dy), indexed [dx + 1][dy + 1].
constexpr Zrc::Direction StepDirections[3][3] = {
    {Zrc::NorthWest, Zrc::West, Zrc::SouthWest},
    {Zrc::North, Zrc::InvalidDirection, Zrc::South},
    {Zrc::NorthEast, Zrc::East, Zrc::SouthEast},
};

// The squares must be neighbours: a difference outside -1..1 would index past the table. From
// (100, 100) to (101, 99) the indices are [2][0], which is NorthEast, as y grows to the south.
Zrc::Direction stepDirection(const Position& from, const Position& to)
{
    return StepDirections[to.x - from.x + 1][to.y - from.y + 1];
}

// The straight distance on the plane, in single precision.
float distanceF(const Position& a, const Position& b)
{
    const auto dx = static_cast<float>(b.x - a.x);
    const auto dy = static_cast<float>(b.y - a.y);
    return std::sqrt(dx * dx + dy * dy);
}

// The neighbour (dx, dy) on the same floor.
Position neighbourOf(const Position& position, int dx, int dy)
{
    // The result may hold -1 at the edge of the map, so the searches test for negative coordinates
    // before they use it.
    return {position.x + dx, position.y + dy, position.z};
}

// What a square is for a search.
struct SquareFacts
{
    bool seen = false;
    bool creature = false;
    bool notWalkable = false;
    bool notPathable = false;
    // The ground speed serves as the price of entering the square: a higher value makes a dearer
    // step. In findPath 100 gives a straight step the cost 1.
    uint16_t speed = 100;
    uint8_t color = 0;
};

// Judges a square by the minimap alone, for squares outside the aware area or missing from the
// snapshot. Creatures are unknown there, so that fact stays false.
SquareFacts minimapFacts(const MinimapTile& tile)
{
    SquareFacts facts;
    facts.notPathable = tile.hasFlag(MinimapTileNotPathable);
    facts.notWalkable = tile.hasFlag(MinimapTileNotWalkable);
    // A square known to block was seen, whatever its flag says.
    facts.seen = tile.hasFlag(MinimapTileSeen) || facts.notPathable || facts.notWalkable;
    facts.speed = static_cast<uint16_t>(tile.getSpeed());
    facts.color = tile.color;
    return facts;
}

// Improves node from current when the step is cheaper; true when it was.
bool relax(std::vector<AccumulatingNode>& nodes, int32_t nodeIndex, int32_t currentIndex, float step, float slack)
{
    // Both references stay valid because nothing is added to the list in here.
    AccumulatingNode& node = nodes[nodeIndex];
    const AccumulatingNode& current = nodes[currentIndex];
    // The slack asks for a gain of more than that amount, which spares the queue many tiny
    // improvements. With a total of 1000 and a slack of 50, an offer of 960 is refused (1010) and
    // one of 940 is taken (990).
    if (!(node.total > current.total + step + slack))
        return false;
    node.total = current.total + step;
    node.previous = currentIndex;
    // Zero marks a seen square and stays zero. An unseen one continues the run of the square
    // before it, so the first unseen square after a seen one gets 1.
    if (node.unseenRun != 0)
        node.unseenRun = current.unseenRun + 1;
    node.steps = current.steps + 1;
    return true;
}

// Reads "a,b,c..." as exactly count integers; nothing when the text has
// another number of parts or a part is no integer.
template<size_t Count>
std::optional<std::array<int32_t, Count>> readIntegers(const std::string& text)
{
    const std::vector<std::string> parts = stdext::split(text, ",");
    if (parts.size() != Count)
        return std::nullopt;
    std::array<int32_t, Count> values{};
    for (size_t i = 0; i < Count; ++i) {
        const std::string& part = parts[i];
        const char* end = part.data() + part.size();
        // from_chars skips no leading white space and reports a number too large for 32 bits as an
        // error. It stops at the first foreign character, so "12x" is refused by the comparison of
        // stop with end.
        const auto [stop, error] = std::from_chars(part.data(), end, values[i]);
        if (error != std::errc() || stop != end)
            return std::nullopt;
    }
    return values;
}

bool isOn(const Map::PathFindOptions& options, const char* key)
{
    // A missing key, an empty text and "0" mean off. Other texts mean on, "false" included.
    const auto it = options.find(key);
    return it != options.end() && !it->second.empty() && it->second != "0";
}

}

// Searches from the start by lowest cost so far plus straight distance to the destination. The
// path comes back as directions from the start, and it is empty unless the status is Ok.
// maxComplexity limits the number of nodes made, and the options are bits that say which squares
// may be entered.
std::pair<std::vector<Zrc::Direction>, Zrc::PathFindResult> Map::findPath(const Position& start,
                                                                          const Position& destination,
                                                                          int maxComplexity, int options)
{
    std::pair<std::vector<Zrc::Direction>, Zrc::PathFindResult> result{{}, Zrc::PathFindResultNoWay};
    if (start == destination) {
        result.second = Zrc::PathFindResultSamePosition;
        return result;
    }
    if (start.z != destination.z) {
        result.second = Zrc::PathFindResultOtherFloor;
        return result;
    }
    const bool ignoreCreatures = (options & Zrc::PathFindIgnoreCreatures) != 0;
    // A destination known to be closed ends the call here, before the allow flags are looked at.
    // Otherwise the search would flood its surroundings up to maxComplexity only to fail. Outside
    // the aware area the minimap has to answer instead of the tile.
    if (isAwareOfPosition(destination)) {
        const TilePtr& tile = getTile(destination);
        if (!tile || !tile->isWalkable(ignoreCreatures))
            return result;
    } else if (g_minimap.getTile(destination).hasFlag(MinimapTileNotWalkable)) {
        return result;
    }

    // The sector of the last square asked: neighbours mostly share one, and
    // the search changes no sector. Its facts array answers for the squares;
    // only a square with a creature sends the search to its tile.
    Floor* const floor = findFloor(start.z);
    // UINT32_MAX stands for no sector remembered. A sector that was looked up and is missing is
    // remembered too, as a null pointer under its real key.
    uint32_t lastKey = UINT32_MAX;
    const MapSector* lastSector = nullptr;
    const auto factsOf = [&](const Position& position) {
        if (!isAwareOfPosition(position))
            return minimapFacts(g_minimap.getTile(position));
        SquareFacts facts;
        facts.seen = true;
        if (floor && position.isWithinMapBounds()) {
            if (const uint32_t key = getSectorKey(position); key != lastKey) {
                const auto it = floor->sectors.find(key);
                lastSector = it == floor->sectors.end() ? nullptr : &it->second;
                lastKey = key;
            }
        } else {
            // A square off the map must not be answered from the sector of the square before it.
            lastSector = nullptr;
            lastKey = UINT32_MAX;
        }
        const int index = MapSector::getTileIndex(position);
        const SquareWalkFacts square = lastSector ? lastSector->getWalkFacts()[index] : SquareWalkFacts{};
        // Within the aware area a missing tile is knowledge, not ignorance: the square counts as
        // seen and blocked, not as unseen.
        if (!square.has(SquareWalkFacts::HasTile)) {
            facts.notWalkable = facts.notPathable = true;
            return facts;
        }
        // With ignoreCreatures set the creature is dropped here, and with it the question to the
        // tile below.
        facts.creature = !ignoreCreatures && square.has(SquareWalkFacts::HasCreature);
        // The flag in the facts array is not enough for a square with a creature, so the tile is
        // asked whether it can be walked with its creatures counted.
        facts.notWalkable = square.has(SquareWalkFacts::NotWalkable) ||
            (facts.creature && !lastSector->getTiles()[index]->isWalkable(false));
        facts.notPathable = square.has(SquareWalkFacts::NotPathable);
        facts.speed = square.groundSpeed;
        return facts;
    };
    // Whether the search may enter a square; its facts never change during
    // the search, so a refused square is remembered as blocked.
    const auto admits = [&](const Position& position, const SquareFacts& facts) {
        // Nothing is known to test on an unseen square, so the one flag decides, for the
        // destination as well.
        if (!facts.seen)
            return (options & Zrc::PathFindAllowNotSeenTiles) != 0;
        // The destination may hold a creature or be not pathable, since the way ends there and
        // does not lead across. Being not walkable still closes it unless the flag allows that.
        if (position == destination)
            return !facts.notWalkable || (options & Zrc::PathFindAllowNonWalkable) != 0;
        return !(facts.creature && !(options & Zrc::PathFindAllowCreatures)) &&
            !(facts.notPathable && !(options & Zrc::PathFindAllowNonPathable)) &&
            !(facts.notWalkable && !(options & Zrc::PathFindAllowNonWalkable));
    };

    const PathSearchLease storage;
    std::vector<DirectNode>& nodes = storage->directNodes;
    pathsearch::NodeTable& table = storage->table;
    pathsearch::OpenQueue& queue = storage->queue;
    // The start must become node 0, because the table entry and the loop's first index both name
    // it so. This relies on the leased list being empty.
    nodes.push_back({start, 0.0f, 0.0f, 0.0f, -1, Zrc::InvalidDirection});
    table.assign(start, 0);

    int32_t found = -1;
    bool stale = false;
    for (int32_t currentIndex = 0; currentIndex >= 0;) {
        // Tested before each expansion, so the list can pass the limit by up to eight nodes before
        // the search gives up.
        if (static_cast<int64_t>(nodes.size()) > maxComplexity) {
            result.second = Zrc::PathFindResultTooComplex;
            break;
        }
        // A copy, because the push_back below may move the list while the neighbours are still
        // being read against it.
        const DirectNode current = nodes[currentIndex];
        if (current.position == destination && (found < 0 || nodes[found].cost > current.cost))
            found = currentIndex;
        // The total of the destination is its plain cost, as no distance is left. Reaching it
        // therefore satisfies this test in the same round and ends the search.
        if (found >= 0 && current.total >= nodes[found].cost)
            break;

        // An entry left behind by an improvement: the node was expanded with
        // this cost already, so its neighbours cannot improve.
        if (!stale) {
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dy = -1; dy <= 1; ++dy) {
                    if (dx == 0 && dy == 0)
                        continue;
                    const Position neighbour = neighbourOf(current.position, dx, dy);
                    if (neighbour.x < 0 || neighbour.y < 0)
                        continue;
                    // The table is asked before the facts, so a square is judged once however many
                    // neighbours lead to it. A refused square leaves its entry without a node
                    // index.
                    auto [slot, inserted] = table.tryEmplace(neighbour);
                    if (inserted) {
                        const SquareFacts facts = factsOf(neighbour);
                        if (!admits(neighbour, facts))
                            continue;
                        slot = static_cast<int32_t>(nodes.size());
                        nodes.push_back({neighbour, 0.0f, Unreached, static_cast<float>(facts.speed), -1,
                                         Zrc::InvalidDirection});
                    } else if (slot == Blocked) {
                        continue;
                    }
                    // Taken after the push_back, which could have left an earlier reference
                    // dangling.
                    DirectNode& node = nodes[slot];
                    const Zrc::Direction direction = StepDirections[dx + 1][dy + 1];
                    // A diagonal costs three times a straight step, so on even ground two straight
                    // steps are preferred to it. On ground of speed 150 they cost 1.5 each, 3.0
                    // together, against 4.5 for the diagonal.
                    const float factor = Position::isDiagonalDirection(direction) ? 3.0f : 1.0f;
                    const float cost = current.cost + node.speed * factor / 100.0f;
                    // A node made in this round takes the first cost unseen, since the values it
                    // was made with are not those of a real way.
                    if (!inserted && !(cost < node.cost))
                        continue;
                    node.previous = currentIndex;
                    node.cost = cost;
                    node.total = cost + distanceF(neighbour, destination);
                    node.direction = direction;
                    // The queue has no way here to change an entry, so the better total is added
                    // beside the old one.
                    queue.push(node.total, slot);
                }
            }
        }
        // Nothing is left to expand and the destination was not reached: the status stays NoWay.
        if (queue.empty())
            break;
        const QueueEntry next = queue.pop();
        currentIndex = next.node;
        // The node holds its newest total, so an entry with another one was overtaken by a cheaper
        // way.
        stale = next.total != nodes[next.node].total;
    }

    if (found >= 0) {
        // Follows the links back to the start, whose previous is -1. The start adds no direction,
        // so the path has as many entries as steps, collected last step first and then turned
        // round.
        for (int32_t index = found; nodes[index].previous >= 0; index = nodes[index].previous)
            result.first.push_back(nodes[index].direction);
        std::reverse(result.first.begin(), result.first.end());
        result.second = Zrc::PathFindResultOk;
    }
    return result;
}

// Copies what the worker needs from the tiles of the start's floor, so that the worker reads no
// tile while the map changes. Squares without a tile are left out, and the search asks the minimap
// for those.
PathFindSnapshotPtr Map::takePathFindSnapshot(const Position& start, const Position& destination)
{
    auto snapshot = std::make_shared<PathFindSnapshot>();
    if (const Floor* floor = findFloor(start.z)) {
        for (const auto& [key, sector] : floor->sectors) {
            for (const TilePtr& tile : sector.getTiles()) {
                // The search makes its own node for the start. The player's own square may also
                // count as not walkable with a creature on it, and must not be entered as blocked.
                if (!tile || tile->getPosition() == start)
                    continue;
                const Position& position = tile->getPosition();
                // The destination is never marked as blocked here. Whether it can be walked is
                // recorded apart and tested before the search starts.
                const bool blocked = (!tile->isWalkable(false) || !tile->isPathable()) && position != destination;
                snapshot->squares.push_back({position, tile->getGroundSpeed(), blocked});
            }
        }
    }
    snapshot->destinationAware = isAwareOfPosition(destination);
    if (const TilePtr& tile = getTile(destination)) {
        snapshot->destinationHasTile = true;
        snapshot->destinationWalkable = tile->isWalkable(false);
    }
    return snapshot;
}

// The callback receives its result as a dispatcher event, also when no way was found or the two
// squares are equal.
void Map::findPathAsync(const Position& start, const Position& destination,
                        std::function<void(const PathFindResultPtr&)> callback)
{
    // Taken before the task is detached, while the tiles can still be read on the calling thread.
    PathFindSnapshotPtr snapshot = takePathFindSnapshot(start, destination);
    g_threadPool->detach([start, destination, snapshot = std::move(snapshot), callback = std::move(callback)]() mutable {
        PathFindResultPtr result = findPathInternal(start, destination, snapshot);
        // The callback (and whatever it holds) leaves with the event, so it
        // is released on the logic thread.
        g_dispatcher.addEvent(
            [callback = std::move(callback), result = std::move(result)] { callback(result); });
    });
}

// Runs on a worker thread and therefore reads the snapshot, and the minimap through its locked
// reader. Unlike findPath it may cross unseen squares, and it keeps no separate estimate: the pull
// towards the destination is part of the price of the steps.
PathFindResultPtr Map::findPathInternal(const Position& start, const Position& destination,
                                        const PathFindSnapshotPtr& snapshot)
{
    auto result = std::make_shared<PathFindResult>();
    result->start = start;
    result->destination = destination;
    if (start == destination) {
        result->status = Zrc::PathFindResultSamePosition;
        return result;
    }
    // This return and those below keep the status the result was constructed with.
    if (start.z != destination.z)
        return result;
    if (snapshot->destinationAware) {
        if (!snapshot->destinationHasTile || !snapshot->destinationWalkable)
            return result;
    } else if (g_minimap.readTileLocked(destination).hasFlag(MinimapTileNotWalkable)) {
        return result;
    }

    const PathSearchLease storage;
    std::vector<AccumulatingNode>& nodes = storage->accumulatingNodes;
    pathsearch::NodeTable& table = storage->table;
    pathsearch::OpenQueue& queue = storage->queue;
    // Room for the snapshot's squares and some found later, so that the list is rarely moved. The
    // code still keeps indices, because the search can go beyond the reserve.
    nodes.reserve(snapshot->squares.size() + 1024);
    for (const PathFindSnapshot::Square& square : snapshot->squares) {
        if (square.blocked) {
            // Entered as blocked so that the search does not take the square for an unknown one
            // and ask the minimap about it.
            table.assign(square.position, Blocked);
            continue;
        }
        table.assign(square.position, static_cast<int32_t>(nodes.size()));
        nodes.push_back({square.position, static_cast<float>(square.speed), Unreached, -1, 0, 0});
    }
    const auto startIndex = static_cast<int32_t>(nodes.size());
    // Added after the squares, so its index is the number of open squares in the snapshot. Its
    // total of 0 makes it the first entry taken.
    nodes.push_back({start, 1.0f, 0.0f, -1, 0, 0});
    table.assign(start, startIndex);
    queue.push(0.0f, startIndex);

    const float diagonalFactor = static_cast<float>(g_gameConfig.getPlayerDiagonalWalkSpeed());
    const float base = distanceF(start, destination);
    int budget = AsyncBudget;
    int32_t found = -1;
    while (!queue.empty()) {
        // The budget falls before the test, so 49,999 entries are handled at most. Running out
        // leaves found at -1, as if there were no way.
        if (--budget == 0)
            break;
        const QueueEntry entry = queue.pop();
        const int32_t currentIndex = entry.node;
        // The node was improved after this entry was queued, and the better entry stands for it.
        if (entry.total != nodes[currentIndex].total)
            continue;
        const Position position = nodes[currentIndex].position;
        if (position == destination) {
            found = currentIndex;
            break;
        }
        // Keeps the search from wandering off without end across unseen squares: a square more
        // than 10,000 farther from the destination than the start is not expanded.
        if (distanceF(position, destination) > base + 10'000.0f)
            continue;
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                if (dx == 0 && dy == 0)
                    continue;
                const Position neighbour = neighbourOf(position, dx, dy);
                if (neighbour.x < 0 || neighbour.y < 0)
                    continue;
                auto [slot, inserted] = table.tryEmplace(neighbour);
                if (inserted) {
                    const SquareFacts facts = minimapFacts(g_minimap.readTileLocked(neighbour));
                    // The destination is let in even when it is not pathable. One known as not
                    // walkable was turned away before the search.
                    if ((facts.notWalkable || facts.notPathable) && neighbour != destination)
                        continue;
                    slot = static_cast<int32_t>(nodes.size());
                    // An unseen square is open but dear. At 20 squares from the destination a
                    // straight step costs 2000 + 1000 = 3000, against 100 + 1000 = 1100 on seen
                    // ground of speed 100.
                    nodes.push_back({neighbour, facts.seen ? static_cast<float>(facts.speed) : 2000.0f, Unreached,
                                     currentIndex, 0, facts.seen ? 0 : 1});
                }
                const int32_t nodeIndex = slot;
                if (nodeIndex == Blocked || nodes[nodeIndex].unseenRun > MaxUnseenRun)
                    continue;
                const float factor = dx != 0 && dy != 0 ? diagonalFactor : 1.0f;
                // The remaining distance is charged on each step and stays in the total, which
                // favours ways that come near the destination early. Ground of speed 100 at
                // distance 10 costs 100 + 500 = 600. Distances below 5 count as 5, so the charge
                // does not sink below 250 for a straight step.
                const float step = nodes[nodeIndex].cost * factor +
                    factor * 50.0f * std::max(distanceF(neighbour, destination), 5.0f);
                if (relax(nodes, nodeIndex, currentIndex, step, 50.0f))
                    queue.push(nodes[nodeIndex].total, nodeIndex);
            }
        }
    }

    if (found >= 0) {
        for (int32_t index = found; nodes[index].previous >= 0; index = nodes[index].previous) {
            // The path stops before the first square nobody has seen.
            if (nodes[index].unseenRun != 0)
                result->path.clear();
            else
                result->path.push_back(stepDirection(nodes[nodes[index].previous].position, nodes[index].position));
        }
        std::reverse(result->path.begin(), result->path.end());
        result->status = Zrc::PathFindResultOk;
    }
    // The number of entries taken from the queue, whether the search succeeded or not.
    result->complexity = AsyncBudget - budget;
    return result;
}

// Floods from the start up to maxDistance steps, cheapest squares first. Each entry of the result
// names the cost, the steps, the direction of the last step and the text of the square before, so
// a caller can follow the way back from a reached square by its keys.
Map::PathFindEveryPath Map::findEveryPath(const Position& start, int maxDistance, const PathFindOptions& options)
{
    const bool ignoreLastCreature = isOn(options, "ignoreLastCreature");
    const bool ignoreCreatures = isOn(options, "ignoreCreatures");
    const bool ignoreNonPathable = isOn(options, "ignoreNonPathable");
    const bool ignoreNonWalkable = isOn(options, "ignoreNonWalkable");
    const bool ignoreStairs = isOn(options, "ignoreStairs");
    const bool ignoreCost = isOn(options, "ignoreCost");
    const bool allowUnseen = isOn(options, "allowUnseen");
    const bool allowOnlyVisibleTiles = isOn(options, "allowOnlyVisibleTiles");
    // The mere presence of a margin key turns the mode on, whatever its text.
    const bool marginMode = options.contains("marginMin") || options.contains("marginMax");

    // Without a readable "destination" this keeps its default value, and the flood is ended by
    // maxDistance.
    Position destination;
    if (const auto it = options.find("destination"); it != options.end())
        if (const auto values = readIntegers<3>(it->second))
            destination = Position((*values)[0], (*values)[1], static_cast<uint8_t>((*values)[2]));
    Position farCentre;
    int32_t farLimit = 0;
    if (const auto it = options.find("maxDistanceFrom"); it != options.end())
        if (const auto values = readIntegers<4>(it->second)) {
            farCentre = Position((*values)[0], (*values)[1], static_cast<uint8_t>((*values)[2]));
            farLimit = (*values)[3];
        }
    // A limit of 0 or an undefined centre means no limit.
    const bool limitDistance = farLimit != 0 && farCentre.isDefined();
    const float diagonalFactor = static_cast<float>(g_gameConfig.getPlayerDiagonalWalkSpeed());

    PathFindEveryPath result;
    const PathSearchLease storage;
    std::vector<AccumulatingNode>& nodes = storage->accumulatingNodes;
    pathsearch::NodeTable& table = storage->table;
    pathsearch::OpenQueue& queue = storage->queue;
    nodes.push_back({start, 1.0f, 0.0f, -1, 0, 0});
    table.assign(start, 0);
    queue.push(0.0f, 0);

    while (!queue.empty()) {
        const QueueEntry entry = queue.pop();
        const int32_t currentIndex = entry.node;
        const AccumulatingNode current = nodes[currentIndex];
        // Steps have no negative cost, so the first current entry of a node is final and its
        // result is written once.
        if (entry.total != current.total)
            continue;
        const std::string currentText = current.position.toString();
        if (current.previous >= 0) {
            const Position& previous = nodes[current.previous].position;
            result[currentText] = {static_cast<int>(current.total), current.steps,
                                   stepDirection(previous, current.position), previous.toString()};
        } else {
            // The start has no step leading to it: direction -1 and an empty text end the chain.
            result[currentText] = {static_cast<int>(current.total), current.steps, -1, std::string()};
        }
        if (current.position == destination) {
            if (!marginMode)
                break;
            // With a margin the flood goes on for up to four steps past the destination, to report
            // the squares around it too. Reached after 7 steps with a maxDistance of 20, it lowers
            // the limit to 11.
            maxDistance = std::min(current.steps + 4, maxDistance);
        }
        // The square itself is in the result already, only its neighbours are not looked at.
        if (current.steps >= maxDistance)
            continue;

        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                if (dx == 0 && dy == 0)
                    continue;
                const Position neighbour = neighbourOf(current.position, dx, dy);
                if (neighbour.x < 0 || neighbour.y < 0 || neighbour.x >= FirstMissingCoordinate ||
                    neighbour.y >= FirstMissingCoordinate)
                    continue;
                auto [slot, inserted] = table.tryEmplace(neighbour);
                if (inserted) {
                    SquareFacts facts;
                    // The answer for a square nothing is known of: unseen and blocked, at a speed
                    // of 1000. It holds for an aware square without a tile, and for one out of
                    // sight when allowOnlyVisibleTiles is set.
                    facts.notWalkable = facts.notPathable = true;
                    facts.speed = 1000;
                    if (isAwareOfPosition(neighbour)) {
                        if (const TilePtr& tile = getTile(neighbour)) {
                            facts.seen = true;
                            facts.creature = tile->hasObstructingCreature();
                            facts.notWalkable = !tile->isWalkable(true);
                            facts.notPathable = !tile->isPathable();
                            facts.color = tile->getMinimapColor();
                            facts.speed = tile->getGroundSpeed();
                        }
                    } else if (!allowOnlyVisibleTiles) {
                        facts = minimapFacts(g_minimap.getTile(neighbour));
                    }
                    const bool isDestination = neighbour == destination;
                    // Recognised by minimap colour together with being not pathable. ignoreStairs
                    // lifts only this test, so the square still needs ignoreNonPathable.
                    const bool stairs = facts.notPathable && facts.color >= 210 && facts.color <= 213;
                    const bool tooFar = limitDistance && farCentre.distance(neighbour) > farLimit;
                    // The destination is excused from the stairs and pathable tests, but not from
                    // being walkable, seen or within the distance limit.
                    if ((!facts.seen && !allowUnseen) || (stairs && !ignoreStairs && !isDestination) ||
                        (facts.notPathable && !ignoreNonPathable && !isDestination) ||
                        (facts.notWalkable && !ignoreNonWalkable) || tooFar)
                        continue;
                    if (facts.creature && !ignoreCreatures) {
                        // The creature's square is reported as a last step but gets no node, so no
                        // way leads across it. The table entry made above prevents a second
                        // report, and as squares are expanded by rising total, the first is from
                        // the cheapest neighbour.
                        if (ignoreLastCreature)
                            result[neighbour.toString()] = {static_cast<int>(current.total + 100.0f),
                                                            current.steps + 1,
                                                            StepDirections[dx + 1][dy + 1], currentText};
                        continue;
                    }
                    slot = static_cast<int32_t>(nodes.size());
                    nodes.push_back({neighbour, static_cast<float>(facts.speed), Unreached, currentIndex,
                                     current.steps + 1, facts.seen ? 0 : 1});
                }
                const int32_t nodeIndex = slot;
                if (nodeIndex == Blocked)
                    continue;
                const float factor = dx != 0 && dy != 0 ? diagonalFactor : 1.0f;
                // With ignoreCost each step costs 1, diagonals too, so the total equals the number
                // of steps.
                const float step = ignoreCost ? 1.0f : nodes[nodeIndex].cost * factor;
                if (relax(nodes, nodeIndex, currentIndex, step, 0.0f))
                    queue.push(nodes[nodeIndex].total, nodeIndex);
            }
        }
    }
    return result;
}

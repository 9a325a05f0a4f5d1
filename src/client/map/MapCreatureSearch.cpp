/*
 * Finds the creatures standing around a square, either in a box of ranges or in a shape drawn as
 * text. The box searches all end in getSpectatorsInRangeEx, which walks floors, rows and sectors,
 * while the pattern search parses its shape first and then looks up the marked squares. Both pass
 * each tile to collectSpectators with one result list and one set of ids per search, so a creature
 * found on two tiles is returned once, in the order of first discovery.
 */
#include "client/core/GameConfig.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "client/world/Creature.h"
#include "framework/core/Logger.h"

#include <algorithm>

namespace {

// Squares that can hold a tile on each axis.
constexpr int64_t LastCoordinate = Position::InvalidCoordinate - 1;

// Separator covers any character that is not a cell, including spaces, commas and line breaks.
enum class Cell : uint8_t { Off, On, Separator };

// A letter cell is on only when the search faces that way, so one pattern can hold the shapes of
// four directions. Any other direction value turns the letters off but keeps their place in the
// row.
Cell readCell(char c, Zrc::Direction direction)
{
    switch (c) {
    case '0':
    case '-':
        return Cell::Off;
    case '1':
    case '+':
        return Cell::On;
    case 'N':
    case 'n':
        return direction == Zrc::North ? Cell::On : Cell::Off;
    case 'E':
    case 'e':
        return direction == Zrc::East ? Cell::On : Cell::Off;
    case 'S':
    case 's':
        return direction == Zrc::South ? Cell::On : Cell::Off;
    case 'W':
    case 'w':
        return direction == Zrc::West ? Cell::On : Cell::Off;
    default:
        return Cell::Separator;
    }
}

}

void Map::collectSpectators(const TilePtr& tile, std::vector<CreaturePtr>& creatures,
                            absl::flat_hash_set<uint32_t>& ids)
{
    if (!tile || !tile->hasCreatures())
        return;
    const size_t first = creatures.size();
    tile->appendCreatures(creatures);
    // A creature whose step crosses two tiles is reported once.
    size_t kept = first;
    // Packs the new entries in place behind the earlier ones. With three creatures already found
    // and A, null, A appended, A stays in slot 3, the rest is skipped and the list is cut to four.
    for (size_t i = first; i < creatures.size(); ++i)
        if (creatures[i] && ids.insert(creatures[i]->getId()).second)
            creatures[kept++] = std::move(creatures[i]);
    creatures.resize(kept);
}

std::vector<CreaturePtr> Map::getSpectators(const Position& centre, bool multiFloor)
{
    // The ranges go in as left, right, top, bottom, which is not the order in which the area
    // stores them.
    return getSpectatorsInRangeEx(centre, multiFloor, m_awareArea.left, m_awareArea.right, m_awareArea.top,
                                  m_awareArea.bottom);
}

std::vector<CreaturePtr> Map::getSpectatorsInRange(const Position& centre, bool multiFloor, int32_t xRange,
                                                   int32_t yRange)
{
    return getSpectatorsInRangeEx(centre, multiFloor, xRange, xRange, yRange, yRange);
}

// Ranges are distances from the centre and may be negative: a left range of -2 with a right range
// of 5 covers the squares from 2 to 5 to the right. A box whose start passes its end finds
// nothing.
std::vector<CreaturePtr> Map::getSpectatorsInRangeEx(const Position& centre, bool multiFloor, int32_t minXRange,
                                                     int32_t maxXRange, int32_t minYRange, int32_t maxYRange)
{
    std::vector<CreaturePtr> creatures;
    creatures.reserve(m_knownCreatures.size());
    absl::flat_hash_set<uint32_t> ids;

    int firstFloor = centre.z;
    int lastFloor = centre.z;
    if (multiFloor) {
        // The band of aware floors around a centre inside it; any other centre
        // gets the wrapped band cut to the floors that exist.
        firstFloor = centre.z - static_cast<uint8_t>(centre.z - getFirstAwareFloor());
        // For a centre on 3 and aware floors 6 to 10, the wrapped differences are 253 and 7,
        // giving -250 to 10, which the cut below turns into 0 to 10.
        lastFloor = centre.z + static_cast<uint8_t>(getLastAwareFloor() - centre.z);
    }
    // A single floor deeper than the map leaves the first floor past the last, so the loop does
    // not run.
    firstFloor = std::max(firstFloor, 0);
    lastFloor = std::min(lastFloor, static_cast<int>(g_gameConfig.getMapMaxZ()));

    // No tile lies outside the map, so the box is cut to it (which also keeps
    // the arithmetic of huge ranges from overflowing).
    const int64_t left = std::max<int64_t>(int64_t{centre.x} - minXRange, 0);
    const int64_t right = std::min<int64_t>(int64_t{centre.x} + maxXRange, LastCoordinate);
    const int64_t top = std::max<int64_t>(int64_t{centre.y} - minYRange, 0);
    const int64_t bottom = std::min<int64_t>(int64_t{centre.y} + maxYRange, LastCoordinate);

    for (int z = firstFloor; z <= lastFloor; ++z) {
        const Floor* floor = findFloor(static_cast<uint8_t>(z));
        if (!floor || floor->sectors.empty())
            continue;
        for (int64_t y = top; y <= bottom; ++y) {
            // One sector look-up for each run of squares it holds.
            for (int64_t x = left; x <= right;) {
                const Position first(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<uint8_t>(z));
                // The run ends at the sector's last column or the box's right edge. With a Side of
                // 32, x = 40 gives 40 - 8 + 31 = 63.
                const int64_t runEnd = std::min<int64_t>(right, x - x % MapSector::Side + MapSector::Side - 1);
                const auto it = floor->sectors.find(getSectorKey(first));
                if (it != floor->sectors.end()) {
                    for (int64_t runX = x; runX <= runEnd; ++runX) {
                        const Position position(static_cast<int32_t>(runX), first.y, first.z);
                        collectSpectators(it->second.getTiles()[MapSector::getTileIndex(position)], creatures, ids);
                    }
                }
                // Also skips the whole run when the sector does not exist, which keeps wide boxes
                // over empty map cheap.
                x = runEnd + 1;
            }
        }
    }
    return creatures;
}

std::vector<CreaturePtr> Map::getSpectatorsByPattern(const Position& centre, const std::string& pattern,
                                                     Zrc::Direction direction)
{
    std::vector<bool> cells;
    cells.reserve(pattern.size());
    size_t width = 0;
    size_t height = 0;
    size_t rowCells = 0;
    // Cells since the last separator.
    size_t runCells = 0;
    // The first finished row sets the width, and later rows must match it. Zero can mean "not set
    // yet" because a row is ended only once it has cells.
    const auto endRow = [&] {
        if (width == 0)
            width = rowCells;
        if (rowCells != width)
            return false;
        ++height;
        rowCells = 0;
        return true;
    };
    for (const char c : pattern) {
        const Cell cell = readCell(c, direction);
        if (cell != Cell::Separator) {
            cells.push_back(cell == Cell::On);
            ++rowCells;
            ++runCells;
            continue;
        }
        // A separator after fewer than two cells does not end the row.
        const bool ends = runCells >= 2;
        // Single cells with separators between them therefore share a row: "0 1 0" is one row of
        // three, while "010,111,010" is three rows.
        runCells = 0;
        if (ends && !endRow()) {
            g_logger.error("Invalid pattern for getSpectatorsByPattern: {}", pattern);
            return {};
        }
    }
    // The last row needs no separator after it, and here even a single cell is enough, so "1" is a
    // valid pattern.
    if (rowCells >= 1 && !endRow()) {
        g_logger.error("Invalid pattern for getSpectatorsByPattern: {}", pattern);
        return {};
    }
    // Odd sizes give the shape a middle square to lay on the centre. An empty pattern has width 0
    // and is rejected here too.
    if (width % 2 == 0 || height % 2 == 0) {
        g_logger.error("Invalid pattern for getSpectatorsByPattern, width and height should be odd (height: {} width: {})",
                       height, width);
        return {};
    }

    std::vector<CreaturePtr> creatures;
    creatures.reserve(m_knownCreatures.size());
    absl::flat_hash_set<uint32_t> ids;
    const int64_t halfWidth = static_cast<int64_t>(width / 2);
    const int64_t halfHeight = static_cast<int64_t>(height / 2);
    size_t index = 0;
    for (int64_t dy = -halfHeight; dy <= halfHeight; ++dy) {
        // Cells were stored row by row, so the index advances with each square, skipped ones
        // included. In a 3 by 3 pattern index 4 is the centre.
        for (int64_t dx = -halfWidth; dx <= halfWidth; ++dx, ++index) {
            const int64_t x = centre.x + dx;
            const int64_t y = centre.y + dy;
            if (!cells[index] || x < 0 || y < 0 || x > LastCoordinate || y > LastCoordinate)
                continue;
            collectSpectators(getTile({static_cast<int32_t>(x), static_cast<int32_t>(y), centre.z}), creatures, ids);
        }
    }
    return creatures;
}

/*
 * Answers questions of sight and cover by reading tiles, without changing the map. Sight follows a
 * line of squares on the upper floor and then drops down to the lower one. Cover climbs from a
 * square to the first visible floor and looks for tiles that hide it. The cover tests clear the
 * caller's keep flag when a texture is still loading, as their answer may then change.
 */
#include "client/map/Map.h"
#include "client/map/Tile.h"

#include <cstdlib>

namespace {

int sign(int64_t value)
{
    return (value > 0) - (value < 0);
}

}

// A square without a tile answers false here, while isSightClear lets the view pass over it.
bool Map::isLookPossible(const Position& position)
{
    const TilePtr& tile = getTile(position);
    return tile && tile->isLookPossible();
}

bool Map::isSightClear(const Position& from, const Position& to)
{
    if (from == to)
        return true;
    // The start is the end with the smaller z, the upper one, so the result does not depend on the
    // order for squares on different floors.
    const Position& start = from.z <= to.z ? from : to;
    const Position& end = from.z <= to.z ? to : from;
    const int stepX = sign(int64_t{end.x} - start.x);
    const int stepY = sign(int64_t{end.y} - start.y);
    // In 64 bits: the products of coordinates near 65,535 pass 32.
    const int64_t a = int64_t{end.y} - start.y;
    const int64_t b = int64_t{start.x} - end.x;
    const int64_t c = -(a * end.x + b * end.y);

    int64_t x = start.x;
    int64_t y = start.y;
    while (x != end.x || y != end.y) {
        // How far off the line a step along x (h), along y (v) or along both (d) would lead. From
        // (0, 0) to (2, 1) the first round gives 1, 2 and 1 and moves x alone. The second gives 2,
        // 1 and 0 and moves both, so (1, 0) and (2, 1) are tested.
        const int64_t h = std::abs(a * (x + stepX) + b * y + c);
        const int64_t v = std::abs(a * x + b * (y + stepY) + c);
        const int64_t d = std::abs(a * (x + stepX) + b * (y + stepY) + c);
        if (y != end.y && (x == end.x || h > v || h > d))
            y += stepY;
        if (x != end.x && (y == end.y || v > h || v > d))
            x += stepX;
        const TilePtr& tile = getTile({static_cast<int32_t>(x), static_cast<int32_t>(y), start.z});
        if (tile && !tile->isLookPossible())
            return false;
    }
    // Goes down the column above the end square. Here a tile with anything on it blocks, not just
    // one that stops the look. On a single floor the loop does not run.
    for (int z = start.z; z < end.z; ++z) {
        const TilePtr& tile = getTile({end.x, end.y, static_cast<uint8_t>(z)});
        if (tile && tile->getThingCount() > 0)
            return false;
    }
    return true;
}

// One covering tile on a floor above is enough. keep is only ever set to false, so the caller has
// to set it to true first.
bool Map::isCovered(const Position& position, uint8_t firstFloor, bool* keep)
{
    Position above = position;
    while (above.shiftFloor(1) && above.z >= firstFloor) {
        if (const TilePtr& tile = getTile(above)) {
            if (tile->hasThingWithLoadingTexture()) {
                *keep = false;
                return false;
            }
            if (tile->isFullyOpaque())
                return true;
        }
        // A large ground one square further in x and y is taken to reach over this one.
        const TilePtr& diagonal = getTile(above.offsetBy(1, 1, 0));
        if (diagonal && diagonal->hasLargeGround(false))
            return true;
    }
    return false;
}

// Asks for more than isCovered: on one floor above, either four large grounds or opaque tiles must
// hide the whole square.
bool Map::isCompletelyCovered(const Position& position, uint8_t firstFloor, bool* keep)
{
    const TilePtr own = getTile(position);
    Position above = position;
    while (above.shiftFloor(1) && above.z >= firstFloor) {
        bool covered = true;
        for (int i = 0; i <= 1 && covered; ++i)
            for (int j = 0; j <= 1 && covered; ++j) {
                // The first way to be covered: the squares at offsets 0 and 1 in x and y all carry
                // large ground.
                const TilePtr& tile = getTile(above.offsetBy(i, j, 0));
                covered = tile && tile->hasLargeGround(false);
            }
        if (covered)
            return true;

        covered = true;
        bool done = false;
        for (int k = 0; k <= 1 && covered && !done; ++k)
            for (int l = 0; l <= 1 && covered && !done; ++l) {
                const TilePtr& tile = getTile(above.offsetBy(-k, -l, 0));
                // Tested before the opacity, which cannot be relied on until the texture is there.
                if (tile && tile->hasThingWithLoadingTexture()) {
                    *keep = false;
                    return false;
                }
                // The second way: the square above and those at -1 in x, in y and in both are
                // fully opaque, as a picture may reach that way out of its own square.
                covered = tile && tile->isFullyOpaque();
                // Only the square straight above matters for a tile confined to its square.
                if (covered && k == 0 && l == 0 && (!own || own->isConfinedToSquare()))
                    done = true;
            }
        if (covered)
            return true;
    }
    return false;
}

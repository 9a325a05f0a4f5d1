/*
 * Records the colour, walkability and speed of map squares and draws them as scaled block
 * textures. updateTile reduces a tile to a MinimapTile and recordTile writes it into its block,
 * which turns dirty when a colour changes. prepareDraw later rebuilds the dirty blocks in view,
 * and draw paints them over the background. init has to run first, since without floors nothing
 * can be stored. The geometry methods share calcMapRect and screenOffset, so that points,
 * positions and blocks agree on where a square lies.
 */
#include "client/map/Minimap.h"

#include "client/core/GameConfig.h"
#include "client/map/Tile.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Texture.h"

#include <cmath>
#include <cstring>

Minimap g_minimap;

namespace {

const MinimapTile DefaultTile;

}

void MinimapBlock::setTile(int x, int y, const MinimapTile& tile)
{
    MinimapTile& stored = getTile(x, y);
    if (stored.color != tile.color)
        m_dirty = true;
    stored = tile;
}

std::span<const uint8_t> MinimapBlock::getBytes() const
{
    return {reinterpret_cast<const uint8_t*>(m_tiles.data()), ByteSize};
}

// Shorter input replaces only the first tiles and longer input is cut off. The dirty flag is not
// touched, so a texture already built does not follow until the block is marked dirty.
void MinimapBlock::setBytes(std::span<const uint8_t> bytes)
{
    std::memcpy(m_tiles.data(), bytes.data(), std::min(bytes.size(), ByteSize));
}

void MinimapBlock::rebuildTexture()
{
    auto image = std::make_shared<Image>(Size(Side, Side));
    bool coloured = false;
    for (int y = 0; y < Side; ++y) {
        for (int x = 0; x < Side; ++x) {
            const uint8_t color = getTile(x, y).color;
            if (color == 255) {
                image->setPixel(x, y, Color(0, 0, 0, 255));
            } else {
                coloured = true;
                image->setPixel(x, y, Color::fromCubeIndex(color, 1.0f));
            }
        }
    }
    m_image = image;
    // A block without any colour gets no texture, and prepareDraw then leaves the background
    // showing there.
    m_texture = coloured ? std::make_shared<Texture>(image, true, false) : nullptr;
    m_dirty = false;
}

void Minimap::init()
{
    // One more than the highest z: a maximum of 15 gives 16 floors, 0 to 15.
    m_floors.assign(g_gameConfig.getMapMaxZ() + 1u, {});
}

void Minimap::clean()
{
    SpinLock::Guard guard(m_lock);
    for (BlockMap& floor : m_floors)
        floor.clear();
}

void Minimap::updateTile(const Position& position, const TilePtr& tile)
{
    MinimapTile value;
    if (tile) {
        value.color = tile->getMinimapColor();
        value.flags = MinimapTileSeen;
        if (!tile->isWalkable(true))
            value.flags |= MinimapTileNotWalkable;
        if (!tile->isPathable())
            value.flags |= MinimapTileNotPathable;
        // A ground speed of 155 is stored as 16 and read back as 160; from 2550 up the byte stays
        // at 255.
        value.speed = static_cast<uint8_t>(std::min(std::ceil(tile->getGroundSpeed() / 10.0), 255.0));
    } else {
        // These flags make the value differ from the default tile, so recordTile does store it,
        // over whatever was known of the square.
        value.flags = MinimapTileNotWalkable | MinimapTileNotPathable;
    }
    recordTile(position, value);
}

void Minimap::recordTile(const Position& position, const MinimapTile& value)
{
    // Returning before getBlock keeps default values from creating blocks. It also means that a
    // default value never erases a stored one.
    if (value == DefaultTile)
        return;
    // Where the map cannot hold a square, there is nothing to remember.
    const MinimapBlockPtr block = getBlock(position);
    if (!block)
        return;
    // Under the lock: the asynchronous path finder reads squares on a worker.
    SpinLock::Guard guard(m_lock);
    block->setTile(position.x, position.y, value);
    block->markSeen();
}

const MinimapTile& Minimap::getTile(const Position& position)
{
    // The check keeps a mere read from creating a block, as getBlock would. The reference returned
    // below points into the block and lasts no longer than it.
    if (!hasBlock(position))
        return DefaultTile;
    return getBlock(position)->getTile(position.x, position.y);
}

std::shared_ptr<const MinimapTile> Minimap::getTileShared(const Position& position)
{
    SpinLock::Guard guard(m_lock);
    const BlockMap* floor = findFloor(position.z);
    if (floor && position.x >= 0 && position.y >= 0) {
        const auto it = floor->find(getBlockIndex(position));
        // The result points at the tile but shares ownership of the whole block, so it outlives a
        // clean. It is no snapshot: a later recordTile shows through it, while readTileLocked
        // returns a copy.
        if (it != floor->end())
            return {it->second, &it->second->getTile(position.x, position.y)};
    }
    return {std::shared_ptr<const MinimapTile>(), &DefaultTile};
}

MinimapTile Minimap::readTileLocked(const Position& position)
{
    SpinLock::Guard guard(m_lock);
    const BlockMap* floor = findFloor(position.z);
    if (floor && position.x >= 0 && position.y >= 0) {
        const auto it = floor->find(getBlockIndex(position));
        if (it != floor->end())
            return it->second->getTile(position.x, position.y);
    }
    return DefaultTile;
}

MinimapBlockPtr Minimap::getBlock(const Position& position)
{
    if (position.z >= m_floors.size() || position.x < 0 || position.y < 0)
        return nullptr;
    SpinLock::Guard guard(m_lock);
    // For (1000, 2000) the index is 31 * 1024 + 15 = 31759. The reference holds only under the
    // lock, as another insertion may move the map's entries; callers get a shared pointer of their
    // own.
    MinimapBlockPtr& block = m_floors[position.z][getBlockIndex(position)];
    if (!block)
        block = std::make_shared<MinimapBlock>();
    return block;
}

bool Minimap::hasBlock(const Position& position) const
{
    const BlockMap* floor = findFloor(position.z);
    return floor && position.x >= 0 && position.y >= 0 && floor->contains(getBlockIndex(position));
}

size_t Minimap::getBlockCount(uint8_t floor) const
{
    const BlockMap* blocks = findFloor(floor);
    return blocks ? blocks->size() : 0;
}

// The width is rounded down and the height up: 110 x 110 pixels at scale 4 give 27 x 28 squares.
// The scale must be above zero, as both sides are divided by it.
Rect Minimap::calcMapRect(const Rect& screen, const Position& centre, float scale) const
{
    const int width = static_cast<int>(static_cast<float>(screen.getWidth()) / scale);
    const int height = static_cast<int>(std::ceil(static_cast<float>(screen.getHeight()) / scale));
    Rect mapRect(0, 0, width, height);
    mapRect.moveCenter({centre.x, centre.y});
    return mapRect;
}

Point Minimap::screenOffset(const Rect& screen, const Rect& mapRect, float scale)
{
    const Point scaled(static_cast<int>(static_cast<float>(mapRect.getWidth()) * scale),
                       static_cast<int>(static_cast<float>(mapRect.getHeight()) * scale));
    // Those 27 x 28 squares cover 108 x 112 pixels, 2 fewer and 2 more than the screen, so the
    // offset is (-1, 1): the picture starts 1 pixel right of the screen's corner and 1 above it.
    return (scaled - Point(screen.getWidth(), screen.getHeight())) / 2.0f;
}

Point Minimap::getTilePoint(const Position& position, const Rect& screen, const Position& centre, float scale) const
{
    if (screen.isEmpty() || position.z != centre.z)
        return {-1, -1};
    return getTilePoint(position, getTileGeometry(screen, centre, scale));
}

MinimapTileGeometry Minimap::getTileGeometry(const Rect& screen, const Position& centre, float scale) const
{
    MinimapTileGeometry geometry;
    geometry.screen = screen;
    geometry.centre = centre;
    geometry.scale = scale;
    if (screen.isEmpty())
        return geometry;
    const Rect mapRect = calcMapRect(screen, centre, scale);
    geometry.mapTopLeft = mapRect.getTopLeft();
    // The last term is half a square, which puts each point in the middle of its square. In the
    // example above, with the screen at (0, 0), the shift is (1 + 2, -1 + 2) = (3, 1), and a
    // square 10 right of and 10 below mapTopLeft lands on (43, 41).
    geometry.shift = screen.getTopLeft() - screenOffset(screen, mapRect, scale) + Point(1, 1) * scale / 2.0f;
    return geometry;
}

Point Minimap::getTilePoint(const Position& position, const MinimapTileGeometry& geometry)
{
    if (geometry.screen.isEmpty() || position.z != geometry.centre.z)
        return {-1, -1};
    return (Point(position.x, position.y) - geometry.mapTopLeft) * geometry.scale + geometry.shift;
}

Position Minimap::getTilePosition(const Point& point, const Rect& screen, const Position& centre, float scale) const
{
    if (screen.isEmpty())
        return {};
    const Rect mapRect = calcMapRect(screen, centre, scale);
    const Point off = screenOffset(screen, mapRect, scale);
    // The way back from getTilePoint, without the half square: in the same example, pixel 41
    // across gives (41 - 1) / 4 = 10 squares from the left edge. The result is not checked against
    // the map's bounds.
    const Point p = (point - screen.getTopLeft() + off) / scale + mapRect.getTopLeft();
    return {p.x, p.y, centre.z};
}

Rect Minimap::getTileRect(const Position& position, const Rect& screen, const Position& centre, float scale) const
{
    if (screen.isEmpty() || position.z != centre.z)
        return {0, 0, -1, -1};
    return getTileRect(position, getTileGeometry(screen, centre, scale));
}

Rect Minimap::getTileRect(const Position& position, const MinimapTileGeometry& geometry)
{
    if (geometry.screen.isEmpty() || position.z != geometry.centre.z)
        return {0, 0, -1, -1};
    // The side comes from the sprite size, not from the square's own pixels: 32 at scale 0.5 is 16
    // pixels, laid around the square's middle.
    const int side = static_cast<int>(static_cast<float>(g_gameConfig.getSpriteSize()) * geometry.scale);
    Rect rect(0, 0, side, side);
    rect.moveCenter(getTilePoint(position, geometry));
    return rect;
}

std::vector<MinimapBlockDraw> Minimap::prepareDraw(const Rect& screen, const Position& centre, float scale)
{
    std::vector<MinimapBlockDraw> draws;
    // A block smaller than a pixel, or a scale of 0 or less, shows only the background.
    if (screen.isEmpty() || !(MinimapBlock::Side * scale > 1.0f) || !centre.isWithinMapBounds())
        return draws;
    const BlockMap* floor = findFloor(centre.z);
    if (!floor)
        return draws;

    const Rect mapRect = calcMapRect(screen, centre, scale);
    // A view corner at (130, 200) lies in the block that begins at (128, 192), so drawing starts 2
    // squares left of the corner and 8 above it.
    const Point blockOffset = getBlockOffset(mapRect.getTopLeft());
    const Point start =
        screen.getTopLeft() - (mapRect.getTopLeft() - blockOffset) * scale - screenOffset(screen, mapRect, scale);
    const float blockPixels = MinimapBlock::Side * scale;
    const int size = static_cast<int>(blockPixels);

    int y = blockOffset.y;
    // blockPixels is above 1 here, so the row moves on by at least a pixel each time and the loop
    // ends. Screen and map coordinates advance together, also past rows skipped as off the map.
    for (int ys = start.y; ys < screen.getBottom();
         ys = static_cast<int>(static_cast<float>(ys) + blockPixels), y += MinimapBlock::Side) {
        if (y < 0 || y > 65535)
            continue;
        int x = blockOffset.x;
        for (int xs = start.x; xs < screen.getRight();
             xs = static_cast<int>(static_cast<float>(xs) + blockPixels), x += MinimapBlock::Side) {
            if (x < 0 || x > 65535)
                continue;
            MinimapBlockPtr block;
            {
                // The lock covers only the lookup; the copied pointer keeps the block alive
                // through the rebuild. Unlike getBlock, find creates nothing for squares never
                // recorded.
                SpinLock::Guard guard(m_lock);
                const auto it = floor->find(getBlockIndex({x, y, centre.z}));
                if (it != floor->end())
                    block = it->second;
            }
            if (!block)
                continue;
            if (block->isDirty())
                block->rebuildTexture();
            if (block->getTexture())
                draws.push_back({Rect(xs, ys, size, size), block->getTexture()});
        }
    }
    return draws;
}

void Minimap::draw(const Rect& screen, const Position& centre, float scale, const Color& background)
{
    if (screen.isEmpty())
        return;
    const Rect clip = g_drawPool.getClipRect();
    g_drawPool.setClipRect(screen);
    g_drawPool.addFilledRect(screen, background);
    for (const MinimapBlockDraw& block : prepareDraw(screen, centre, scale))
        g_drawPool.addTexturedRect(block.dest, block.texture, Rect(0, 0, MinimapBlock::Side, MinimapBlock::Side));
    // The caller's clip comes back, so that later drawing is not cut to the minimap.
    g_drawPool.setClipRect(clip);
}

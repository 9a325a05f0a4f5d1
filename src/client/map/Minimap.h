#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "client/map/Position.h"
#include "framework/core/Color.h"
#include "framework/core/Rect.h"
#include "framework/core/SpinLock.h"

class Image;
class Texture;
class Tile;
using ImagePtr = std::shared_ptr<Image>;
using TexturePtr = std::shared_ptr<Texture>;
using TilePtr = std::shared_ptr<Tile>;

enum MinimapTileFlag : uint8_t {
    MinimapTileSeen = 1,
    MinimapTileNotPathable = 2,
    MinimapTileNotWalkable = 4,
};

// What the minimap remembers of one square; three bytes, the order of the
// ZRMM file.
struct MinimapTile
{
    uint8_t flags = 0;
    // An index of the 216-colour cube; 255 is no colour.
    uint8_t color = 255;
    // The ground speed divided by 10, rounded up.
    uint8_t speed = 10;

    bool hasFlag(int flag) const { return (flags & flag) != 0; }
    int getSpeed() const { return speed * 10; }
    bool operator==(const MinimapTile&) const = default;
};
static_assert(sizeof(MinimapTile) == 3);

// 64 x 64 squares of one floor with the texture drawn for them.
class MinimapBlock
{
public:
    static constexpr int Side = 64;
    static constexpr int TileCount = Side * Side;
    static constexpr size_t ByteSize = TileCount * sizeof(MinimapTile);

    MinimapTile& getTile(int x, int y) { return m_tiles[index(x, y)]; }
    const MinimapTile& getTile(int x, int y) const { return m_tiles[index(x, y)]; }
    void setTile(int x, int y, const MinimapTile& tile);
    static int index(int x, int y) { return (y % Side) * Side + (x % Side); }

    // The tiles as the file stores them.
    std::span<const uint8_t> getBytes() const;
    void setBytes(std::span<const uint8_t> bytes);

    void markDirty() { m_dirty = true; }
    bool isDirty() const { return m_dirty; }
    void markSeen() { m_seen = true; }
    bool wasSeen() const { return m_seen; }

    void rebuildTexture();
    const TexturePtr& getTexture() const { return m_texture; }
    const ImagePtr& getImage() const { return m_image; }

private:
    TexturePtr m_texture;
    ImagePtr m_image;
    std::array<MinimapTile, TileCount> m_tiles{};
    bool m_dirty = true;
    bool m_seen = false;
};

using MinimapBlockPtr = std::shared_ptr<MinimapBlock>;

// One block texture the minimap widget draws, where on the screen.
struct MinimapBlockDraw
{
    Rect dest;
    TexturePtr texture;
};

// Where the squares of one minimap view fall on the screen, worked out once
// for a screen rectangle, a centre and a scale, then used for many positions.
struct MinimapTileGeometry
{
    Rect screen;
    Position centre;
    float scale = 0;
    // The map square drawn at the screen's top left corner.
    Point mapTopLeft;
    // What every square's point adds to its scaled distance from mapTopLeft.
    Point shift;
};

// Every square the player has seen, per floor in blocks of 64 x 64, for the
// minimap widget and for path finding beyond the view. Blocks are created,
// found and cleared under the lock; the asynchronous path finder reads through
// getTileShared, which keeps the block alive.
class Minimap
{
public:
    void init();
    void terminate() { clean(); }
    void clean();

    // What the map knows of a square; no tile is a square known empty.
    void updateTile(const Position& position, const TilePtr& tile);
    // Stores the value unless it is the default tile.
    void recordTile(const Position& position, const MinimapTile& value);

    // The shared default tile for a floor off the map or a missing block.
    const MinimapTile& getTile(const Position& position);
    std::shared_ptr<const MinimapTile> getTileShared(const Position& position);
    // A copy of the square taken under the lock, which also guards the writes
    // of updateTile: what a worker reads while the logic thread records.
    MinimapTile readTileLocked(const Position& position);

    // Created when missing; floors off the map have none.
    MinimapBlockPtr getBlock(const Position& position);
    bool hasBlock(const Position& position) const;
    size_t getBlockCount(uint8_t floor) const;

    static uint32_t getBlockIndex(const Position& position)
    {
        return static_cast<uint32_t>(position.y / MinimapBlock::Side) * 1024 +
            static_cast<uint32_t>(position.x / MinimapBlock::Side);
    }
    static Position getIndexPosition(uint32_t index, uint8_t z)
    {
        return {static_cast<int32_t>(index % 1024) * MinimapBlock::Side,
                static_cast<int32_t>(index / 1024) * MinimapBlock::Side, z};
    }
    static Point getBlockOffset(const Point& point)
    {
        return {point.x - point.x % MinimapBlock::Side, point.y - point.y % MinimapBlock::Side};
    }

    // Screen geometry of the minimap widget; scale is pixels per square.
    Rect calcMapRect(const Rect& screen, const Position& centre, float scale) const;
    Point getTilePoint(const Position& position, const Rect& screen, const Position& centre, float scale) const;
    Position getTilePosition(const Point& point, const Rect& screen, const Position& centre, float scale) const;
    Rect getTileRect(const Position& position, const Rect& screen, const Position& centre, float scale) const;
    // The same answers from geometry worked out beforehand.
    MinimapTileGeometry getTileGeometry(const Rect& screen, const Position& centre, float scale) const;
    static Point getTilePoint(const Position& position, const MinimapTileGeometry& geometry);
    static Rect getTileRect(const Position& position, const MinimapTileGeometry& geometry);
    // The block textures a draw of the screen rectangle shows, in drawing
    // order; dirty blocks are rebuilt here.
    std::vector<MinimapBlockDraw> prepareDraw(const Rect& screen, const Position& centre, float scale);
    // Into the current draw pool, clipped to the screen rectangle: the
    // background, then the blocks over it.
    void draw(const Rect& screen, const Position& centre, float scale, const Color& background);

    // ZRMM files (MinimapFile.cpp).
    bool loadZrmm(const std::string& fileName);
    void saveZrmm(const std::string& fileName);
    // Merges ZRMM bytes; throws stdext::exception on a refused file.
    void readZrmm(std::span<const uint8_t> bytes);
    std::vector<uint8_t> writeZrmm() const;
    // Seeds squares not seen yet from a picture of the world.
    bool loadImage(const std::string& fileName, const Position& topLeft, float colorFactor);
    void seedFromImage(const Image& image, const Position& topLeft, float colorFactor);
    void saveImage(const std::string&, const Rect&) {}

private:
    using BlockMap = absl::flat_hash_map<uint32_t, MinimapBlockPtr>;

    // The shift of the whole-square view in the screen rectangle.
    static Point screenOffset(const Rect& screen, const Rect& mapRect, float scale);
    const BlockMap* findFloor(uint8_t z) const { return z < m_floors.size() ? &m_floors[z] : nullptr; }

    std::vector<BlockMap> m_floors;
    mutable SpinLock m_lock;
};

extern Minimap g_minimap;

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/map/Position.h"
#include "framework/core/Color.h"
#include "framework/core/Rect.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Texture.h"

struct SatelliteChunkKey
{
    int32_t lod = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    bool operator==(const SatelliteChunkKey&) const = default;

    struct Hasher
    {
        size_t operator()(const SatelliteChunkKey& key) const
        {
            uint64_t h = static_cast<uint64_t>(static_cast<int64_t>(key.lod));
            for (const int32_t value : {key.x, key.y, key.z})
                h ^= static_cast<uint64_t>(static_cast<int64_t>(value)) + 0x9E3779B9 + (h << 6) + (h >> 2);
            return static_cast<size_t>(h);
        }
    };
};

// One chunk file: its picture is decoded the first time the chunk comes into
// view; a chunk that failed once is never read again.
struct SatelliteChunk
{
    std::string filePath;
    // Keeps the decoded image until the main thread uploads it.
    TexturePtr texture;
    bool failed = false;
};

struct SatelliteScanEntry
{
    SatelliteChunkKey key;
    std::string filePath;
    bool satellite = false;
};

// One chunk picture to draw: where on the screen and how opaque.
struct SatelliteChunkDraw
{
    Rect dest;
    TexturePtr texture;
    float opacity = 1.0f;
};

// Pre-rendered pictures of the world for the minimap widget: chunk files of
// 512 x 512 pixels, each of one area of one floor at one level of detail, in
// two families, "satellite" (drawn with the floors below showing through) and
// "minimap" (the viewer's floor alone).
class SatelliteMap
{
public:
    static constexpr int ChunkSide = 512;
    static constexpr int MaxBmpSide = 4096;
    static constexpr uint64_t DecoderMemoryLimit = 64u << 20;
    static constexpr size_t MaxDecodedBytes = (64u << 20) + 2048;

    // Clears, then indexes floors 0 to 15; the number of chunks indexed.
    int loadDirectory(const std::string& directory);
    // Indexes the chunks of floors first..last not indexed yet; another
    // directory than the last one forgets the chunks of that one first.
    int loadFloors(const std::string& directory, int firstFloor, int lastFloor);
    void clear();

    bool hasChunksForFloor(int floor) const { return hasChunks(m_satelliteIndex, floor); }
    bool hasMinimapChunksForFloor(int floor) const { return hasChunks(m_minimapIndex, floor); }
    // Satellite chunks of this floor or of any floor down to the sea floor;
    // never below the sea floor.
    bool hasChunksForView(int floor) const;

    // The chunk pictures a draw of the screen rectangle shows, in drawing
    // order: the floors from the sea floor up to the centre's, each with the
    // coarser level under the chosen one. Chunks are decoded here the first
    // time they are in view.
    std::vector<SatelliteChunkDraw> prepareDraw(const Rect& screen, const Position& centre, float scale,
                                                float floorOpacity);
    std::vector<SatelliteChunkDraw> prepareMinimapDraw(const Rect& screen, const Position& centre, float scale);
    // Into the selected draw pool, clipped to the screen rectangle: the
    // background, then the prepared pictures, each floor below the centre's
    // at the floor opacity. The colour's alpha dims the background.
    void draw(const Rect& screen, const Position& centre, float scale, const Color& color, float floorOpacity);
    void drawMinimap(const Rect& screen, const Position& centre, float scale, const Color& color);

    // The level of detail for a scale in screen pixels per square: 16, 32 or 64.
    static int lodForScale(float scale);
    static int underLod(int lod) { return lod == 16 ? 32 : 64; }
    // The chunk key and family of a file name, or none when it names no chunk.
    static std::optional<SatelliteScanEntry> parseChunkName(std::string_view name);

    // The BMP image of a chunk file (a 32-byte prefix, then an LZMA-alone
    // stream), or none after a warning; the name is the file's, for the log.
    static std::optional<std::vector<uint8_t>> decodeLzmaAlone(std::span<const uint8_t> file,
                                                               std::string_view name = "chunk");
    static ImagePtr decodeBmp(std::span<const uint8_t> bmp);
    static int maskShift(uint32_t mask);

    size_t getScanEntryCount() const { return m_scanEntries.size(); }
    const SatelliteChunk* findChunk(const SatelliteChunkKey& key, bool satellite) const;

private:
    using ChunkMap = std::unordered_map<SatelliteChunkKey, SatelliteChunk, SatelliteChunkKey::Hasher>;
    using ChunkIndex = std::unordered_map<int, std::vector<SatelliteChunkKey>>;

    static bool hasChunks(const ChunkIndex& index, int floor);
    void scanDirectory(const std::string& directory);
    void addFloorDraws(std::vector<SatelliteChunkDraw>& draws, ChunkMap& chunks, const ChunkIndex& index,
                       const Rect& screen, const Position& centre, float scale, int floor, float opacity,
                       const char* failure);
    TexturePtr loadChunkTexture(const SatelliteChunk& chunk);
    static void addDraws(const Rect& screen, const Position& centre, const Color& color,
                         const std::vector<SatelliteChunkDraw>& draws);

    ChunkMap m_satelliteChunks;
    ChunkIndex m_satelliteIndex;
    ChunkMap m_minimapChunks;
    ChunkIndex m_minimapIndex;
    std::vector<SatelliteScanEntry> m_scanEntries;
    std::string m_scannedDirectory;
};

extern SatelliteMap g_satelliteMap;

/*
 * Draws a map view from prepared image chunks kept as LZMA-packed BMP files. A directory scan
 * turns file names into entries, and loadFloors files the entries of the wanted floors into a
 * satellite or a minimap set, each with an index by floor and level of detail. Drawing picks the
 * levels that suit the scale, walks their index and loads a chunk's texture when it first comes
 * into view. Textures and failures are remembered in the chunk, so drawing changes the sets.
 * Chunks must be indexed before a draw shows anything.
 */
#include "client/map/SatelliteMap.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include <lzma.h>

#include "client/core/GameConfig.h"
#include "framework/core/ByteReader.h"
#include "framework/core/Logger.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/resources/ResourceManager.h"

SatelliteMap g_satelliteMap;

namespace {

constexpr std::string_view ChunkExtension = ".bmp.lzma";
constexpr size_t ChunkPrefix = 32;
// Of these bytes the first five hold the LZMA properties and dictionary size, and the last eight
// the uncompressed size.
constexpr size_t LzmaAloneHeader = 13;

// Floor 7 at level 32 gives 732. Keys cannot collide while levels stay below 100, and the largest
// accepted one is 64.
int indexKey(int floor, int lod)
{
    return floor * 100 + lod;
}

bool acceptedLod(int lod)
{
    return lod == 16 || lod == 32 || lod == 64;
}

// A decimal number of the name at the cursor, which then stands after it.
std::optional<int32_t> takeNumber(std::string_view& rest)
{
    int32_t value = 0;
    // from_chars takes a leading minus, so negative coordinates parse once their separating dash
    // is gone. A number too large for 32 bits is an error, and rest then stays as it was.
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc())
        return std::nullopt;
    rest.remove_prefix(static_cast<size_t>(end - rest.data()));
    return value;
}

bool takeDash(std::string_view& rest)
{
    if (rest.empty() || rest.front() != '-')
        return false;
    rest.remove_prefix(1);
    return true;
}

class LzmaStream
{
public:
    // Frees the decoder on every way out of decodeLzmaAlone; a stream that was only initialised
    // with LZMA_STREAM_INIT may be ended as well.
    ~LzmaStream() { lzma_end(&stream); }
    lzma_stream stream = LZMA_STREAM_INIT;
};

}

int SatelliteMap::loadDirectory(const std::string& directory)
{
    clear();
    return loadFloors(directory, 0, g_gameConfig.getMapMaxZ());
}

// Adds to what is already indexed when the directory is the same, so floors can be loaded in
// several calls; another directory drops the old chunks first. Returns how many chunks this call
// added, which is 0 when all were present.
int SatelliteMap::loadFloors(const std::string& directory, int firstFloor, int lastFloor)
{
    if (directory != m_scannedDirectory) {
        m_satelliteChunks.clear();
        m_satelliteIndex.clear();
        m_minimapChunks.clear();
        m_minimapIndex.clear();
    }
    scanDirectory(directory);

    int count = 0;
    for (const SatelliteScanEntry& entry : m_scanEntries) {
        if (entry.key.z < firstFloor || entry.key.z > lastFloor)
            continue;
        ChunkMap& chunks = entry.satellite ? m_satelliteChunks : m_minimapChunks;
        ChunkIndex& index = entry.satellite ? m_satelliteIndex : m_minimapIndex;
        // A key already present keeps its chunk, with its texture or failure mark, and is not put
        // into the index twice. This keeps each index in step with its chunk map.
        if (!chunks.try_emplace(entry.key, SatelliteChunk{entry.filePath, nullptr, false}).second)
            continue;
        index[indexKey(entry.key.z, entry.key.lod)].push_back(entry.key);
        ++count;
    }
    if (count > 0)
        g_logger.debug("SatelliteMap: indexed {} chunks (floors {}-{}) from '{}'", count, firstFloor, lastFloor,
                       directory);
    return count;
}

// Forgetting the scanned directory along with its entries makes the next loadFloors list the files
// again.
void SatelliteMap::clear()
{
    m_satelliteChunks.clear();
    m_satelliteIndex.clear();
    m_minimapChunks.clear();
    m_minimapIndex.clear();
    m_scanEntries.clear();
    m_scannedDirectory.clear();
}

bool SatelliteMap::hasChunks(const ChunkIndex& index, int floor)
{
    // These are the levels acceptedLod lets through; a level added there must be added here as
    // well.
    for (const int lod : {16, 32, 64}) {
        const auto it = index.find(indexKey(floor, lod));
        if (it != index.end() && !it->second.empty())
            return true;
    }
    return false;
}

// Covers the floors prepareDraw would visit, from the given one down to the sea floor. Floors
// below the sea floor have no such view.
bool SatelliteMap::hasChunksForView(int floor) const
{
    const int seaFloor = g_gameConfig.getMapSeaFloor();
    if (floor > seaFloor)
        return false;
    for (int z = floor; z <= seaFloor; ++z) {
        if (hasChunksForFloor(z))
            return true;
    }
    return false;
}

// The pointer leads into the chunk map, so it must not be kept across clear() or a load from
// another directory.
const SatelliteChunk* SatelliteMap::findChunk(const SatelliteChunkKey& key, bool satellite) const
{
    const ChunkMap& chunks = satellite ? m_satelliteChunks : m_minimapChunks;
    const auto it = chunks.find(key);
    return it == chunks.end() ? nullptr : &it->second;
}

// For example, "satellite-16-10--3-7.bmp.lzma" gives the fields 16, 10, -3 and 7: the first of two
// dashes separates and the second is the sign. The extension may stand anywhere in the name, and
// the text after the fourth number is not looked at.
std::optional<SatelliteScanEntry> SatelliteMap::parseChunkName(std::string_view name)
{
    if (name.find(ChunkExtension) == std::string_view::npos)
        return std::nullopt;
    // family-lod-x-y-z, then anything.
    size_t letters = 0;
    while (letters < name.size() && name[letters] >= 'a' && name[letters] <= 'z')
        ++letters;
    if (letters == 0 || letters > 15)
        return std::nullopt;
    const std::string_view family = name.substr(0, letters);
    std::string_view rest = name.substr(letters);

    int32_t fields[4];
    for (size_t i = 0; i < 4; ++i) {
        if (!takeDash(rest))
            return std::nullopt;
        const std::optional<int32_t> number = takeNumber(rest);
        if (!number)
            return std::nullopt;
        fields[i] = *number;
    }
    const bool satellite = family == "satellite";
    if (!satellite && family != "minimap")
        return std::nullopt;
    const SatelliteChunkKey key{fields[0], fields[1], fields[2], fields[3]};
    if (!acceptedLod(key.lod) || key.z < 0 || key.z > g_gameConfig.getMapMaxZ())
        return std::nullopt;
    // The path stays empty here because only scanDirectory knows the directory.
    return SatelliteScanEntry{key, {}, satellite};
}

void SatelliteMap::scanDirectory(const std::string& directory)
{
    // One listing serves every later load from this directory, so files added to it meanwhile are
    // not noticed until clear() or a scan of another directory.
    if (directory == m_scannedDirectory)
        return;
    m_scanEntries.clear();
    m_scannedDirectory = directory;
    for (const std::string& name : g_resources.listDirectoryFiles(directory, false, false, false)) {
        std::optional<SatelliteScanEntry> entry = parseChunkName(name);
        if (!entry)
            continue;
        entry->filePath = directory + "/" + name;
        m_scanEntries.push_back(std::move(*entry));
    }
    g_logger.debug("SatelliteMap: scanned {} chunk files from '{}'", m_scanEntries.size(), directory);
}

int SatelliteMap::lodForScale(float scale)
{
    // Picks the level whose 512-pixel chunks come out nearest their own size: scale 2 gives q =
    // 0.5 and level 16, scale 1 gives level 32, and scale 0.5 gives q = 2 and level 64.
    const float q = 1.0f / scale;
    if (q <= 0.5f)
        return 16;
    if (q <= 1.0f)
        return 32;
    return 64;
}

std::vector<SatelliteChunkDraw> SatelliteMap::prepareDraw(const Rect& screen, const Position& centre, float scale,
                                                          float floorOpacity)
{
    std::vector<SatelliteChunkDraw> draws;
    if (screen.isEmpty() || m_satelliteChunks.empty())
        return draws;
    // Goes from the sea floor up to the viewed floor, so that higher floors are painted over
    // deeper ones. A centre below the sea floor gets no draws.
    for (int z = g_gameConfig.getMapSeaFloor(); z >= centre.z; --z) {
        float opacity = 1.0f;
        if (z != centre.z) {
            // Only the floors beneath the viewed one fade; at zero opacity they are skipped, which
            // also spares loading their textures.
            if (floorOpacity <= 0.0f)
                continue;
            opacity = std::min(floorOpacity, 1.0f);
        }
        addFloorDraws(draws, m_satelliteChunks, m_satelliteIndex, screen, centre, scale, z, opacity,
                      "SatelliteMap: failed to load chunk '{}'");
    }
    return draws;
}

std::vector<SatelliteChunkDraw> SatelliteMap::prepareMinimapDraw(const Rect& screen, const Position& centre,
                                                                 float scale)
{
    std::vector<SatelliteChunkDraw> draws;
    if (screen.isEmpty() || m_minimapChunks.empty())
        return draws;
    addFloorDraws(draws, m_minimapChunks, m_minimapIndex, screen, centre, scale, centre.z, 1.0f,
                  "SatelliteMap: failed to load minimap chunk '{}'");
    return draws;
}

void SatelliteMap::draw(const Rect& screen, const Position& centre, float scale, const Color& color,
                        float floorOpacity)
{
    // Without any satellite chunks not even the background is painted. With chunks loaded but none
    // in view, the background still is.
    if (screen.isEmpty() || m_satelliteChunks.empty())
        return;
    addDraws(screen, centre, color, prepareDraw(screen, centre, scale, floorOpacity));
}

void SatelliteMap::drawMinimap(const Rect& screen, const Position& centre, float scale, const Color& color)
{
    if (screen.isEmpty() || m_minimapChunks.empty())
        return;
    addDraws(screen, centre, color, prepareMinimapDraw(screen, centre, scale));
}

void SatelliteMap::addDraws(const Rect& screen, const Position& centre, const Color& color,
                            const std::vector<SatelliteChunkDraw>& draws)
{
    // Chunks overhang the edges of the screen rectangle, so drawing is clipped to it and the
    // caller's clip is put back at the end.
    const Rect savedClip = g_drawPool.getClipRect();
    g_drawPool.setClipRect(screen);
    Color background = centre.z == g_gameConfig.getMapSeaFloor() ? Color(39, 76, 165, 255) : Color::black;
    background.setAlphaF(background.getAlphaF() * color.getAlphaF());
    g_drawPool.addFilledRect(screen, background);

    // The draws come floor by floor, and one floor shares one opacity.
    float opacity = 1.0f;
    for (const SatelliteChunkDraw& chunk : draws) {
        // Opacity is pool state, touched only where it changes: floors at 0.5 followed by the
        // viewed floor at 1 need one set and one reset.
        if (chunk.opacity != opacity) {
            if (opacity < 1.0f)
                g_drawPool.resetOpacity();
            if (chunk.opacity < 1.0f)
                g_drawPool.setOpacity(chunk.opacity);
            opacity = chunk.opacity;
        }
        g_drawPool.addTexturedRect(chunk.dest, chunk.texture, Rect(0, 0, ChunkSide, ChunkSide));
    }
    // Needed when the last chunk drawn was a faded one, as when the viewed floor has none in view;
    // later drawing would otherwise be faded too.
    if (opacity < 1.0f)
        g_drawPool.resetOpacity();
    g_drawPool.setClipRect(savedClip);
}

void SatelliteMap::addFloorDraws(std::vector<SatelliteChunkDraw>& draws, ChunkMap& chunks, const ChunkIndex& index,
                                 const Rect& screen, const Position& centre, float scale, int floor, float opacity,
                                 const char* failure)
{
    const Point c = screen.getCenter();
    const int lod = lodForScale(scale);
    const int under = underLod(lod);
    // The level from underLod is added first, so the level that suits the scale covers it, and the
    // lower one shows through where a chunk is absent.
    for (const int level : {under, lod}) {
        const auto found = index.find(indexKey(floor, level));
        if (found == index.end())
            continue;
        // Level 64 at scale 0.25 gives 64 / 32 * 512 * 0.25 = 128 * 2 = 256 pixels. Rounding the
        // side up while positions round down leaves no gap between neighbouring chunks.
        const double side = std::ceil(double(level) / 32.0 * ChunkSide * scale);
        for (const SatelliteChunkKey& key : found->second) {
            // In doubles: chunk coordinates come from file names.
            const double left = std::floor(c.x + (double(key.x) * 32.0 - centre.x) * scale);
            const double top = std::floor(c.y + (double(key.y) * 32.0 - centre.y) * scale);
            // Comes before the texture load, so only chunks in view are read from disk, and before
            // the casts to int, so far-off positions never reach them.
            if (left > screen.getRight() || top > screen.getBottom() || left + side - 1 < screen.getLeft() ||
                top + side - 1 < screen.getTop())
                continue;
            // at() relies on every indexed key having its chunk, which loadFloors ensures by
            // adding both together.
            SatelliteChunk& chunk = chunks.at(key);
            if (!chunk.texture) {
                if (chunk.failed)
                    continue;
                chunk.texture = loadChunkTexture(chunk);
                if (!chunk.texture) {
                    // Without this mark a broken file would be read and logged again on each draw.
                    // The mark lasts until the chunk itself is dropped.
                    chunk.failed = true;
                    g_logger.warning(fmt::runtime(failure), chunk.filePath);
                    continue;
                }
            }
            draws.push_back(
                {Rect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(side), static_cast<int>(side)),
                 chunk.texture, opacity});
        }
        // When underLod returns the same level, this stops the second pass from adding every chunk
        // twice.
        if (level == lod)
            break;
    }
}

// Runs the whole chain from file to texture: read, unpack, decode, check the size. Null at any
// step means the chunk is unusable, and addFloorDraws records that.
TexturePtr SatelliteMap::loadChunkTexture(const SatelliteChunk& chunk)
{
    std::string file;
    try {
        file = g_resources.readFileContents(chunk.filePath);
    } catch (const std::exception& e) {
        g_logger.warning("SatelliteMap: cannot read '{}': {}", chunk.filePath, e.what());
        return nullptr;
    }
    const std::optional<std::vector<uint8_t>> bmp =
        decodeLzmaAlone(std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()), chunk.filePath);
    if (!bmp)
        return nullptr;
    ImagePtr image = decodeBmp(*bmp);
    if (!image)
        return nullptr;
    // addDraws takes a source rectangle of ChunkSide by ChunkSide from each texture, so another
    // size would be drawn wrongly.
    if (image->getWidth() != ChunkSide || image->getHeight() != ChunkSide) {
        g_logger.error("SatelliteMap: chunk '{}' has unexpected size {}x{} (expected 512x512), skipping",
                       chunk.filePath, image->getWidth(), image->getHeight());
        return nullptr;
    }
    return std::make_shared<Texture>(image);
}

std::optional<std::vector<uint8_t>> SatelliteMap::decodeLzmaAlone(std::span<const uint8_t> file, std::string_view name)
{
    // 32 + 13 = 45 bytes must be exceeded, so the body below has at least one byte.
    if (file.size() <= ChunkPrefix + LzmaAloneHeader)
        return std::nullopt;
    // The stored size is read as unknown: the stream must end with its marker
    // or its data. Only the header is copied to change it.
    uint8_t header[LzmaAloneHeader];
    std::memcpy(header, file.data() + ChunkPrefix, LzmaAloneHeader);
    std::memset(header + 5, 0xFF, 8);
    const std::span<const uint8_t> body = file.subspan(ChunkPrefix + LzmaAloneHeader);

    LzmaStream decoder;
    lzma_ret result = lzma_alone_decoder(&decoder.stream, DecoderMemoryLimit);
    if (result != LZMA_OK) {
        if (result == LZMA_MEMLIMIT_ERROR)
            g_logger.warning("SatelliteMap: LZMA decoder init failed: memory limit exceeded");
        else
            g_logger.warning("SatelliteMap: failed to init LZMA decoder");
        return std::nullopt;
    }

    std::vector<uint8_t> output;
    output.reserve(1'050'624);
    constexpr size_t Step = 65'536;
    decoder.stream.next_in = header;
    decoder.stream.avail_in = sizeof header;
    bool bodyGiven = false;
    while (true) {
        // The decoder gets its input in two pieces, the altered header copy and then the body
        // straight from the file, so the body is not copied.
        if (decoder.stream.avail_in == 0 && !bodyGiven) {
            decoder.stream.next_in = body.data();
            decoder.stream.avail_in = body.size();
            bodyGiven = true;
        }
        const size_t before = output.size();
        output.resize(before + Step);
        // Set anew each round, because resize may have moved the buffer.
        decoder.stream.next_out = output.data() + before;
        decoder.stream.avail_out = Step;
        // LZMA_FINISH tells the decoder that no input will follow, so it may be used only once the
        // body has been handed over and consumed.
        const lzma_action action = bodyGiven && decoder.stream.avail_in == 0 ? LZMA_FINISH : LZMA_RUN;
        result = lzma_code(&decoder.stream, action);
        const size_t produced = Step - decoder.stream.avail_out;
        output.resize(before + produced);
        // Checked after each step, so a small file that unpacks to a huge size is stopped at most
        // 65,536 bytes past the limit.
        if (output.size() > MaxDecodedBytes) {
            g_logger.warning("SatelliteMap: decompressed size exceeds limit, aborting '{}'", name);
            return std::nullopt;
        }
        if (result == LZMA_STREAM_END)
            return output;
        if (result == LZMA_MEMLIMIT_ERROR) {
            g_logger.warning("SatelliteMap: LZMA decoder init failed: memory limit exceeded");
            return std::nullopt;
        }
        if (result != LZMA_OK)
            break;
        // Input all given and nothing more produced: the stream ends early.
        if (bodyGiven && decoder.stream.avail_in == 0 && produced == 0 && action == LZMA_FINISH)
            break;
    }
    g_logger.warning("SatelliteMap: LZMA decompression error ({})", static_cast<int>(result));
    return std::nullopt;
}

int SatelliteMap::maskShift(uint32_t mask)
{
    // The mask 0x00FF0000 gives 16. An empty mask would count 32 zero bits, and shifting a 32-bit
    // value that far is undefined.
    return mask == 0 ? 0 : std::countr_zero(mask);
}

// Turns an uncompressed 24 or 32 bit BMP into an image of four bytes per pixel, red first and top
// row first. Anything else gives null.
ImagePtr SatelliteMap::decodeBmp(std::span<const uint8_t> bmp)
{
    // 54 bytes are the 14-byte file header and the 40-byte info header, which hold every field
    // read before the masks.
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M')
        return nullptr;
    stdext::ByteReader reader(bmp);
    reader.seek(10);
    const uint32_t pixelOffset = reader.readU32();
    reader.seek(18);
    const int32_t width = reader.readI32();
    const int32_t height = reader.readI32();
    reader.seek(28);
    const uint16_t bitsPerPixel = reader.readU16();
    const uint32_t compression = reader.readU32();
    // Widened before abs, since the smallest int32 has no positive counterpart. A negative height
    // marks rows stored from the top down.
    const int64_t rows = std::abs(int64_t{height});
    if (width < 1 || width > MaxBmpSide || rows < 1 || rows > MaxBmpSide)
        return nullptr;
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        return nullptr;
    if (compression != 0 && compression != 3) {
        g_logger.warning("SatelliteMap: unsupported BMP compression {}", compression);
        return nullptr;
    }
    const bool bitfields = compression == 3;
    if (bitfields && bitsPerPixel != 32) {
        g_logger.warning("SatelliteMap: BI_BITFIELDS only supported for 32-bpp");
        return nullptr;
    }

    uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    if (bitfields) {
        // The three colour masks take 12 bytes after the headers: 54 + 12 = 66.
        if (bmp.size() < 66)
            return nullptr;
        reader.seek(54);
        masks[0] = reader.readU32();
        masks[1] = reader.readU32();
        masks[2] = reader.readU32();
        // Alpha is taken to be whatever bits the colours leave over; with the usual three masks
        // that is 0xFF000000. If none are left, pixels become opaque.
        masks[3] = ~(masks[0] | masks[1] | masks[2]);
    }

    const int64_t bytesPerPixel = bitsPerPixel / 8;
    // BMP rows are padded to four bytes: 5 pixels of 3 bytes are 15, and (15 + 3) / 4 * 4 gives
    // 16.
    const int64_t stride = (bytesPerPixel * width + 3) / 4 * 4;
    // The pixel loop reads without further checks, so all rows must be shown to lie inside the
    // data here. The 64-bit sum cannot wrap with sides limited to MaxBmpSide.
    if (pixelOffset >= bmp.size() || pixelOffset + stride * rows > static_cast<int64_t>(bmp.size()))
        return nullptr;

    auto image = std::make_shared<Image>(Size(width, static_cast<int>(rows)));
    uint8_t* target = image->getPixelData();
    int shifts[4];
    for (int i = 0; i < 4; ++i)
        shifts[i] = maskShift(masks[i]);
    for (int64_t row = 0; row < rows; ++row) {
        // Rows normally start from the bottom: with a height of 3, output row 0 comes from stored
        // row 2.
        const int64_t stored = height < 0 ? row : rows - 1 - row;
        const uint8_t* source = bmp.data() + pixelOffset + stored * stride;
        for (int32_t x = 0; x < width; ++x, target += 4) {
            const uint8_t* pixel = source + x * bytesPerPixel;
            if (bitfields) {
                const uint32_t v = stdext::ByteReader(std::span(pixel, 4)).readU32();
                for (int c = 0; c < 3; ++c)
                    target[c] = static_cast<uint8_t>((v & masks[c]) >> shifts[c]);
                target[3] = masks[3] == 0 ? 0xFF : static_cast<uint8_t>((v & masks[3]) >> shifts[3]);
            } else {
                // BMP keeps blue first, so red and blue change places.
                target[0] = pixel[2];
                target[1] = pixel[1];
                target[2] = pixel[0];
                target[3] = bitsPerPixel == 32 ? pixel[3] : 0xFF;
            }
        }
    }
    return image;
}

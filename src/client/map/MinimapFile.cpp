#include "client/core/GameConfig.h"
#include "client/map/Minimap.h"
#include "framework/core/ByteReader.h"
#include "framework/core/ByteWriter.h"
#include "framework/core/Logger.h"
#include "framework/core/stdext/Exception.h"
#include "framework/graphics/Image.h"
#include "framework/resources/ResourceManager.h"

#include <algorithm>

#include <zlib.h>

namespace {

// "ZRMM" as the little-endian u32 the reader compares.
constexpr uint32_t ZrmmMagic = 'Z' | 'R' << 8 | 'M' << 16 | 'M' << 24;
constexpr uint16_t ZrmmVersion = 1;
constexpr int ZrmmCompressionLevel = 3;
constexpr uint16_t TerminatorCoordinate = 0xFFFF;
constexpr uint8_t TerminatorFloor = 0xFF;

uLong maxCompressedBlock()
{
    return compressBound(MinimapBlock::ByteSize);
}

// One deflate stream for every block of a file, reset between blocks: a reset
// stream writes the same bytes as a new one, without allocating and clearing
// its quarter megabyte of state per block.
class BlockDeflater
{
public:
    BlockDeflater()
    {
        if (deflateInit(&m_stream, ZrmmCompressionLevel) != Z_OK)
            throw stdext::exception("unable to compress a minimap block");
    }
    ~BlockDeflater() { deflateEnd(&m_stream); }
    BlockDeflater(const BlockDeflater&) = delete;
    BlockDeflater& operator=(const BlockDeflater&) = delete;

    // The compressed length; out holds at least maxCompressedBlock() bytes.
    size_t compress(std::span<const uint8_t> tiles, uint8_t* out)
    {
        if (deflateReset(&m_stream) != Z_OK)
            throw stdext::exception("unable to compress a minimap block");
        m_stream.next_in = const_cast<Bytef*>(tiles.data());
        m_stream.avail_in = static_cast<uInt>(tiles.size());
        m_stream.next_out = out;
        m_stream.avail_out = static_cast<uInt>(maxCompressedBlock());
        if (deflate(&m_stream, Z_FINISH) != Z_STREAM_END)
            throw stdext::exception("unable to compress a minimap block");
        return m_stream.total_out;
    }

private:
    z_stream m_stream{};
};

// The reading side: one inflate stream reset between blocks.
class BlockInflater
{
public:
    BlockInflater()
    {
        if (inflateInit(&m_stream) != Z_OK)
            throw stdext::exception("unable to inflate a minimap block");
    }
    ~BlockInflater() { inflateEnd(&m_stream); }
    BlockInflater(const BlockInflater&) = delete;
    BlockInflater& operator=(const BlockInflater&) = delete;

    // True when the bytes are one whole stream inflating to exactly out.size()
    // bytes; bytes after the stream's end are ignored.
    bool inflateExactly(std::span<const uint8_t> compressed, std::span<uint8_t> out)
    {
        if (inflateReset(&m_stream) != Z_OK)
            return false;
        m_stream.next_in = const_cast<Bytef*>(compressed.data());
        m_stream.avail_in = static_cast<uInt>(compressed.size());
        m_stream.next_out = out.data();
        m_stream.avail_out = static_cast<uInt>(out.size());
        // All input and all room are given at once: finishing in one call
        // spares the stream its window.
        return inflate(&m_stream, Z_FINISH) == Z_STREAM_END && m_stream.avail_out == 0;
    }

private:
    z_stream m_stream{};
};

}

void Minimap::readZrmm(std::span<const uint8_t> bytes)
{
    stdext::ByteReader in(bytes);
    if (in.readU32() != ZrmmMagic)
        throw stdext::exception("invalid ZRMM file");
    const uint16_t dataOffset = in.readU16();
    if (in.readU16() != ZrmmVersion)
        throw stdext::exception("ZRMM version not supported");
    in.readU32();
    in.readString();
    in.seek(dataOffset);

    std::array<uint8_t, MinimapBlock::ByteSize> tiles;
    BlockInflater inflater;
    while (true) {
        const uint16_t x = in.readU16();
        const uint16_t y = in.readU16();
        const uint8_t z = in.readU8();
        if ((x == TerminatorCoordinate && y == TerminatorCoordinate && z == TerminatorFloor) || z >= m_floors.size())
            break;
        const uint16_t length = in.readU16();
        // A block compressed past zlib's bound or inflating to another size
        // is a damaged file, not an end of data.
        if (length > maxCompressedBlock())
            throw stdext::exception("ZRMM block at {},{},{} has {} compressed bytes, more than {}", x, y, z, length,
                                    maxCompressedBlock());
        const std::span<const uint8_t> compressed = in.readBytes(length);
        if (!inflater.inflateExactly(compressed, tiles))
            throw stdext::exception("ZRMM block at {},{},{} does not inflate to {} bytes", x, y, z, tiles.size());
        const MinimapBlockPtr block = getBlock({x, y, z});
        block->setBytes(tiles);
        block->markDirty();
        block->markSeen();
    }
}

bool Minimap::loadZrmm(const std::string& fileName)
{
    try {
        const std::string contents = g_resources.readFileContents(fileName);
        if (contents.empty())
            throw stdext::exception("unable to open file");
        readZrmm({reinterpret_cast<const uint8_t*>(contents.data()), contents.size()});
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load ZRMM minimap: {}", e.what());
        return false;
    }
}

std::vector<uint8_t> Minimap::writeZrmm() const
{
    // Room for every block at its worst size, up to a limit: the pages the
    // blocks never reach are never touched, and the file is not copied to
    // ever larger buffers as it grows.
    size_t seenBlocks = 0;
    for (const BlockMap& floor : m_floors)
        for (const auto& entry : floor)
            seenBlocks += entry.second->wasSeen() ? 1 : 0;
    constexpr size_t BlockHeaderSize = 7;
    constexpr size_t MaxReserved = size_t{256} << 20;
    std::vector<uint8_t> bytes;
    bytes.reserve(std::min(MaxReserved, 64 + seenBlocks * (BlockHeaderSize + maxCompressedBlock())));
    stdext::ByteWriter out(bytes);
    out.writeU32(ZrmmMagic);
    out.writeU16(0);
    out.writeU16(ZrmmVersion);
    out.writeU32(0);
    out.writeString("ZRMM 1.0");
    const size_t dataOffset = out.position();
    out.seek(4);
    out.writeU16(static_cast<uint16_t>(dataOffset));
    out.seek(dataOffset);

    std::vector<uint8_t> compressed(maxCompressedBlock());
    BlockDeflater deflater;
    for (size_t z = 0; z < m_floors.size(); ++z) {
        for (const auto& [index, block] : m_floors[z]) {
            if (!block->wasSeen())
                continue;
            const Position origin = getIndexPosition(index, static_cast<uint8_t>(z));
            const std::span<const uint8_t> tiles = block->getBytes();
            const size_t length = deflater.compress(tiles, compressed.data());
            out.writeU16(static_cast<uint16_t>(origin.x));
            out.writeU16(static_cast<uint16_t>(origin.y));
            out.writeU8(static_cast<uint8_t>(z));
            out.writeU16(static_cast<uint16_t>(length));
            out.write(compressed.data(), length);
        }
    }
    out.writeU16(TerminatorCoordinate);
    out.writeU16(TerminatorCoordinate);
    out.writeU8(TerminatorFloor);
    return bytes;
}

void Minimap::saveZrmm(const std::string& fileName)
{
    try {
        // Written beside the old file and renamed over it once complete, so a
        // failed save leaves the previous minimap whole.
        const std::vector<uint8_t> bytes = writeZrmm();
        if (!g_resources.writeFileBytes(fileName, bytes.data(), bytes.size(), false))
            throw stdext::exception("unable to write file '{}'", fileName);
    } catch (const std::exception& e) {
        g_logger.error("Failed to save ZRMM minimap: {}", e.what());
    }
}

bool Minimap::loadImage(const std::string& fileName, const Position& topLeft, float colorFactor)
{
    const ImagePtr image = Image::load(fileName);
    if (!image)
        return false;
    try {
        seedFromImage(*image, topLeft, colorFactor);
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load ZRMM minimap: {}", e.what());
        return false;
    }
}

void Minimap::seedFromImage(const Image& image, const Position& topLeft, float colorFactor)
{
    if (colorFactor <= 0.01f)
        colorFactor = 1.0f;
    const uint8_t water = Color("#3300cc").toCubeIndex();
    const uint8_t* pixels = image.getPixelData();
    const int bpp = image.getBpp();
    for (int row = 0; row < image.getHeight(); ++row) {
        for (int column = 0; column < image.getWidth(); ++column) {
            const uint8_t* pixel = pixels + (static_cast<size_t>(row) * image.getWidth() + column) * bpp;
            const uint8_t alpha = bpp == 4 ? pixel[3] : 255;
            const Color color(pixel[0], pixel[1], pixel[2], alpha);
            const uint8_t index = (color * colorFactor).toCubeIndex();
            if (index == water || alpha == 0)
                continue;
            const Position position(topLeft.x + column, topLeft.y + row, topLeft.z);
            if (!position.isWithinMapBounds())
                continue;
            const MinimapBlockPtr block = getBlock(position);
            MinimapTile& tile = block->getTile(position.x, position.y);
            if (tile.hasFlag(MinimapTileSeen))
                continue;
            tile.color = index;
            tile.flags = 0;
            block->markDirty();
        }
    }
}

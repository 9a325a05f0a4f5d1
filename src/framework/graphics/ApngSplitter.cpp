/*
 * Walks a PNG file chunk by chunk into a layout of spans, then rebuilds one frame of it as a still
 * PNG. splitApng copies no pixel data, so the bytes handed to it must outlive the layout and each
 * later buildFramePng call. Checksums are verified during the walk, and those of the image data
 * are prepared there too, so rebuilding hashes only the new header and the end chunk. An error
 * leaves by PngError, without a partial layout.
 */
#include "framework/graphics/ApngSplitter.h"

#include "framework/core/ByteReader.h"
#include "framework/core/ByteWriter.h"
#include "framework/graphics/PngCodec.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <string_view>

namespace {

constexpr std::array<uint8_t, 8> Signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Also the upper bound for the frame and play counts of acTL.
constexpr uint32_t MaxChunkLength = 0x7FFFFFFF;
constexpr size_t HeaderLength = 13;
// Sequence number 4, four 32-bit fields 16, two 16-bit delays 4, dispose and blend 2: 26 bytes.
constexpr size_t FrameControlLength = 26;
constexpr size_t SequenceNumberLength = 4;

struct Chunk
{
    std::string_view type;
    std::span<const uint8_t> data;
    uint32_t crc = 0;
    // The whole chunk: length, type, data and CRC.
    std::span<const uint8_t> bytes;
};

// zlib restarts the CRC when handed a null pointer, as an empty span may hold.
uint32_t crcOf(uint32_t crc, const void* bytes, size_t length)
{
    if (length == 0)
        return crc;
    return static_cast<uint32_t>(crc32(crc, static_cast<const Bytef*>(bytes), static_cast<uInt>(length)));
}

// Gives the CRC of two adjoining byte runs from their separate CRCs. Only the second run's length
// is needed, and neither run is read again.
uint32_t crcCombine(uint32_t first, uint32_t second, size_t secondLength)
{
    return static_cast<uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(secondLength)));
}

Chunk readChunk(stdext::ByteReader& reader)
{
    const size_t start = reader.position();
    if (!reader.canRead(8))
        throw PngError("truncated chunk header");
    const uint32_t length = reader.readU32BE();
    Chunk chunk;
    chunk.type = reader.readView(4);
    // The limit is tested first so that adding the 4 CRC bytes cannot wrap even where size_t has
    // 32 bits. Once this passes, the two reads below stay inside the data.
    if (length > MaxChunkLength || !reader.canRead(size_t{length} + 4))
        throw PngError("chunk length past the end of the data");
    chunk.data = reader.readBytes(length);
    chunk.crc = reader.readU32BE();
    // Covers 12 bytes more than the data: a 13-byte header chunk gives a 25-byte span.
    chunk.bytes = reader.data().subspan(start, reader.position() - start);
    return chunk;
}

void checkCrc(const Chunk& chunk)
{
    // The CRC runs over type and data but not over the length field, so the two are hashed in
    // sequence.
    if (crcOf(crcOf(0, chunk.type.data(), 4), chunk.data.data(), chunk.data.size()) != chunk.crc)
        throw PngError("bad chunk CRC");
}

ApngFrameControl readFrameControl(const Chunk& chunk)
{
    if (chunk.data.size() != FrameControlLength)
        throw PngError("invalid frame control");
    // Reading begins after the sequence number, which a still frame has no use for.
    stdext::ByteReader reader(chunk.data, SequenceNumberLength);
    ApngFrameControl control;
    control.width = reader.readU32BE();
    control.height = reader.readU32BE();
    control.x = reader.readU32BE();
    control.y = reader.readU32BE();
    control.delayNumerator = reader.readU16BE();
    control.delayDenominator = reader.readU16BE();
    control.dispose = reader.readU8();
    control.blend = reader.readU8();
    return control;
}

// An fdAT payload past its sequence number, checked against the chunk's CRC;
// the CRC of the same bytes as an IDAT chunk comes from the same pass.
ApngDataChunk frameDataOf(const Chunk& chunk)
{
    // A shorter payload would make the subspan below start past its end. Exactly 4 bytes is
    // accepted and gives an empty piece.
    if (chunk.data.size() < SequenceNumberLength)
        throw PngError("invalid frame data");
    ApngDataChunk piece;
    piece.data = chunk.data.subspan(SequenceNumberLength);
    const uint32_t dataCrc = crcOf(0, piece.data.data(), piece.data.size());
    // The head is the type and the sequence number, 8 bytes. Joined with the payload's CRC it must
    // equal the stored one; the same payload CRC joined with that of "IDAT" serves the rebuilt
    // chunk.
    const uint32_t headCrc = crcOf(crcOf(0, chunk.type.data(), 4), chunk.data.data(), SequenceNumberLength);
    if (crcCombine(headCrc, dataCrc, piece.data.size()) != chunk.crc)
        throw PngError("bad chunk CRC");
    piece.idatCrc = crcCombine(crcOf(0, "IDAT", 4), dataCrc, piece.data.size());
    return piece;
}

bool isSharedChunk(std::string_view type)
{
    // These affect how pixels are decoded or coloured. Chunks of other types, such as text, are
    // not carried into the frames.
    for (std::string_view shared : {"PLTE", "tRNS", "gAMA", "cHRM", "sRGB", "iCCP", "sBIT"}) {
        if (type == shared)
            return true;
    }
    return false;
}

// The CRC is written as given, so the caller must supply one that covers this type and this data.
void writeChunk(stdext::ByteWriter& writer, std::string_view type, std::span<const uint8_t> data, uint32_t crc)
{
    writer.writeU32BE(static_cast<uint32_t>(data.size()));
    writer.write(type.data(), 4);
    writer.write(data);
    writer.writeU32BE(crc);
}

}

ApngLayout splitApng(std::span<const uint8_t> file)
{
    stdext::ByteReader reader(file);
    if (!reader.canRead(Signature.size()) || std::memcmp(reader.readBytes(Signature.size()).data(), Signature.data(), Signature.size()) != 0)
        throw PngError("not a PNG file");

    ApngLayout layout;
    const Chunk header = readChunk(reader);
    checkCrc(header);
    if (header.type != "IHDR" || header.data.size() != HeaderLength)
        throw PngError("missing image header");
    layout.header = header.data;
    stdext::ByteReader headerReader(header.data);
    layout.width = headerReader.readU32BE();
    layout.height = headerReader.readU32BE();

    // Kept aside until the first IDAT, because a frame control in front of it may still turn the
    // default image into the first animation frame.
    ApngFrameSource defaultImage;
    bool acTLSeen = false;
    bool inImageData = false;
    bool imageDataSeen = false;
    // Leaves only by a return or an exception: data that runs out before IEND makes readChunk
    // throw.
    while (true) {
        const Chunk chunk = readChunk(reader);
        if (chunk.type == "IDAT") {
            // A still file's image data is libpng's to check.
            if (!layout.animated)
                return layout;
            checkCrc(chunk);
            // Any other chunk clears inImageData, so an IDAT that follows one after image data has
            // begun is refused.
            if (imageDataSeen && !inImageData)
                throw PngError("image data chunks are not consecutive");
            if (!imageDataSeen) {
                // Without a frame control of its own, the default image is not part of the
                // animation.
                layout.firstFrameHidden = !defaultImage.hasControl;
                layout.frames.push_back(std::move(defaultImage));
            }
            // The chunk keeps its type, so its stored CRC, just checked, can be reused.
            layout.frames.front().data.push_back({chunk.data, chunk.crc});
            inImageData = imageDataSeen = true;
            continue;
        }
        inImageData = false;

        if (chunk.type == "fdAT") {
            // Entry 0 is the default image, whose data comes from IDAT. Frame data needs a second
            // entry, which a frame control after the image data creates.
            if (!imageDataSeen || layout.frames.size() < 2)
                throw PngError("frame data before its frame control");
            layout.frames.back().data.push_back(frameDataOf(chunk));
            continue;
        }
        // Placed after the fdAT branch because frameDataOf has already checked that chunk in its
        // single pass.
        checkCrc(chunk);
        if (chunk.type == "IEND")
            return layout;
        if (chunk.type == "acTL") {
            // Only the first one before the image data counts; one that cannot
            // be read leaves the file still.
            if (acTLSeen || chunk.data.size() != 8)
                continue;
            // Set before the values are tested, so one with a frame count of zero also stops a
            // later one from making the file animated.
            acTLSeen = true;
            stdext::ByteReader values(chunk.data);
            const uint32_t numFrames = values.readU32BE();
            const uint32_t numPlays = values.readU32BE();
            if (numFrames == 0 || numFrames > MaxChunkLength || numPlays > MaxChunkLength)
                continue;
            layout.animated = true;
            layout.numFrames = numFrames;
            layout.numPlays = numPlays;
        } else if (chunk.type == "fcTL") {
            if (!layout.animated)
                continue;
            ApngFrameSource frame;
            frame.hasControl = true;
            frame.control = readFrameControl(chunk);
            // Before the image data a control belongs to the default image; after it, each control
            // opens a new frame that collects the fdAT chunks behind it.
            if (!imageDataSeen) {
                if (defaultImage.hasControl)
                    throw PngError("two frame controls before the image data");
                defaultImage = std::move(frame);
            } else {
                layout.frames.push_back(std::move(frame));
            }
        } else if (!imageDataSeen && isSharedChunk(chunk.type)) {
            // Kept whole, with length and CRC, so that it can be copied out unchanged.
            layout.sharedChunks.push_back(chunk.bytes);
        }
    }
}

void buildFramePng(const ApngLayout& layout, size_t index, std::vector<uint8_t>& out)
{
    // An index past the last frame throws std::out_of_range before out is touched.
    const ApngFrameSource& frame = layout.frames.at(index);
    out.clear();
    stdext::ByteWriter writer(out);
    writer.write(Signature.data(), Signature.size());

    std::array<uint8_t, HeaderLength> header{};
    // All 13 bytes are copied, then the first 8 are overwritten with the frame's size. Bit depth,
    // colour type and the rest stay as in the file; the CRC has to be computed anew.
    std::memcpy(header.data(), layout.header.data(), std::min(header.size(), layout.header.size()));
    stdext::ByteWriter headerWriter(header);
    headerWriter.writeU32BE(frame.hasControl ? frame.control.width : layout.width);
    headerWriter.writeU32BE(frame.hasControl ? frame.control.height : layout.height);
    writeChunk(writer, "IHDR", header, crcOf(crcOf(0, "IHDR", 4), header.data(), header.size()));

    // These go before the image data, since a decoder needs the palette and transparency by then.
    for (const auto& chunk : layout.sharedChunks)
        writer.write(chunk);
    for (const ApngDataChunk& piece : frame.data)
        writeChunk(writer, "IDAT", piece.data, piece.idatCrc);
    writeChunk(writer, "IEND", {}, crcOf(0, "IEND", 4));
}

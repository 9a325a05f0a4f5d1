/*
 * Decodes sprite sheet files into RGBA pixels and cuts single sprites out of them. cutSprite asks
 * findSheet for the sheet that holds an id; on first use findSheet has decodeSheetFile read the
 * file, and decodeSpriteSheet unpacks the LZMA stream into a per-thread buffer and converts the
 * bitmap inside it. Threads meet at each sheet's atomic loadState, and the pixels may be read only
 * after it says Loaded. The sheet list and the path have no lock, so they must be set before other
 * threads look up sprites and stay unchanged while they do.
 */
#include "client/assets/SpriteAppearances.h"

#include <cstring>

#include <lzma.h>

#include "framework/core/ByteReader.h"
#include "framework/core/Logger.h"
#include "framework/core/stdext/Exception.h"
#include "framework/resources/ResourceManager.h"

SpriteAppearances g_spriteAppearances;

namespace {

// An LZMA properties byte encodes lc + 9 x (lp + 5 x pb), pb at most 4.
constexpr uint8_t MaxLzmaProperties = 224;

// Ties the liblzma state to a scope, so that lzma_end also runs when decoding throws. A copy would
// free the same internal state twice, hence no copying.
class LzmaStream
{
public:
    LzmaStream() = default;
    ~LzmaStream() { lzma_end(&stream); }
    LzmaStream(const LzmaStream&) = delete;
    LzmaStream& operator=(const LzmaStream&) = delete;

    // The initializer makes lzma_end valid even if no decoder was ever started on the stream.
    lzma_stream stream = LZMA_STREAM_INIT;
};

// The decompression buffer of the calling thread, allocated on its first sheet.
uint8_t* decodeBuffer()
{
    // One buffer per thread lets different sheets be decoded at the same time. It lives until the
    // thread ends and is not cleared between sheets.
    thread_local std::unique_ptr<uint8_t[]> buffer;
    if (!buffer)
        buffer = std::make_unique_for_overwrite<uint8_t[]>(SpriteAppearances::DecodeBufferSize);
    return buffer.get();
}

// BMP rows run bottom-up in B, G, R, A; the sheet's rows run top-down in R, G,
// B, A, and the key colour magenta is transparent.
void convertPixels(const uint8_t* bitmap, uint8_t* pixels)
{
    constexpr size_t RowBytes = size_t{SpriteSheet::Side} * 4;
    for (int row = 0; row < SpriteSheet::Side; ++row) {
        // The flip: target row 0 reads bitmap row 383, which starts 383 x 1536 = 588288 bytes in.
        const uint8_t* source = bitmap + static_cast<size_t>(SpriteSheet::Side - 1 - row) * RowBytes;
        uint8_t* target = pixels + static_cast<size_t>(row) * RowBytes;
        for (int x = 0; x < SpriteSheet::Side; ++x) {
            uint32_t bgra;
            // Copied rather than read through a uint32_t pointer, because the pixel data starts at
            // an offset taken from the file and need not be aligned.
            std::memcpy(&bgra, source + x * 4, 4);
            const uint8_t b = static_cast<uint8_t>(bgra);
            const uint8_t g = static_cast<uint8_t>(bgra >> 8);
            const uint8_t r = static_cast<uint8_t>(bgra >> 16);
            const uint8_t a = static_cast<uint8_t>(bgra >> 24);
            // Alpha plays no part in the match. The colour bytes of a match are cleared together
            // with its alpha.
            const bool magenta = r == 0xFF && g == 0 && b == 0xFF;
            uint8_t* out = target + x * 4;
            out[0] = magenta ? 0 : r;
            out[1] = magenta ? 0 : g;
            out[2] = magenta ? 0 : b;
            out[3] = magenta ? 0 : a;
        }
    }
}

}

void decodeSpriteSheet(std::span<const uint8_t> file, uint8_t* pixels)
{
    stdext::ByteReader reader(file);
    // Skips the leading zero bytes and also consumes the first byte that is not zero.
    while (reader.readU8() == 0) {}
    reader.skip(4);
    // Skips a number of variable length: bytes with the top bit set are followed by another, and
    // the first one without it is the last.
    while ((reader.readU8() & 0x80) != 0) {}
    const uint8_t properties = reader.readU8();
    const uint32_t dictionarySize = reader.readU32();
    reader.skip(8);
    if (properties > MaxLzmaProperties)
        throw stdext::exception("invalid LZMA properties {}", properties);
    // Checked before the decoder starts, since the decoder allocates its dictionary by this size.
    if (dictionarySize > SpriteAppearances::MaxDictionarySize)
        throw stdext::exception("LZMA dictionary size {} exceeds the limit", dictionarySize);

    lzma_options_lzma options{};
    options.dict_size = dictionarySize;
    // Undoes the packing of the properties byte: 93 gives lc 3, lp 0 and pb 2, as 3 + 9 x (0 + 5 x
    // 2) = 93.
    options.lc = properties % 9;
    options.lp = (properties / 9) % 5;
    options.pb = properties / 45;
    // liblzma finds the end of the filter chain by the LZMA_VLI_UNKNOWN entry.
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    LzmaStream decoder;
    const lzma_ret started = lzma_raw_decoder(&decoder.stream, filters);
    if (started != LZMA_OK)
        throw stdext::exception("failed to initialize lzma raw decoder result: {}", static_cast<int>(started));

    uint8_t* bitmap = decodeBuffer();
    const std::span<const uint8_t> compressed = reader.rest();
    decoder.stream.next_in = compressed.data();
    decoder.stream.avail_in = compressed.size();
    decoder.stream.next_out = bitmap;
    decoder.stream.avail_out = SpriteAppearances::DecodeBufferSize;
    // All input and the whole output buffer are given at once, so the stream has to end within
    // this one call. A cut stream, or one with more output than the buffer holds, does not and is
    // refused.
    if (lzma_code(&decoder.stream, LZMA_FINISH) != LZMA_STREAM_END)
        throw stdext::exception("LZMA decompression failed");
    const size_t produced = decoder.stream.total_out;

    // The pixel offset is a four-byte field at byte 10, so 14 bytes must exist before it can be
    // read.
    if (produced < 14)
        throw stdext::exception("sprite sheet image is too short");
    const uint32_t offset = stdext::ByteReader(std::span<const uint8_t>(bitmap, produced), 10).readU32();
    // Keeps offset plus pixels inside the buffer: at the limit of 122 the last pixel ends exactly
    // at DecodeBufferSize, 589946 bytes.
    if (offset > SpriteAppearances::MaxPixelOffset)
        throw stdext::exception("sprite sheet image offset out of bounds");
    // Bytes the stream did not write would be the last sheet's pixels.
    if (produced < offset + SpriteSheet::PixelBytes)
        throw stdext::exception("sprite sheet image is too short");
    convertPixels(bitmap + offset, pixels);
}

// The path stays set. A sheet that a caller still holds through its shared pointer outlives the
// clearing.
void SpriteAppearances::unload()
{
    m_spritesCount = 0;
    m_sheets.clear();
}

SpriteSheetPtr SpriteAppearances::findSheet(int32_t id, bool& busy, bool load)
{
    if (id == 0)
        return nullptr;
    for (const SpriteSheetPtr& sheet : m_sheets) {
        if (id < sheet->firstId || id > sheet->lastId)
            continue;
        // Without load the sheet is returned in whatever state it is, so its pixels may be absent.
        if (!load || decodeSheetFile(*sheet))
            return sheet;
        // Tells why there are no pixels: Loading means another thread has the sheet, while a
        // failed attempt of this thread has put the state back to NotLoaded. busy is written only
        // here, so callers start it at false.
        busy = sheet->loadState.load(std::memory_order_acquire) == SpriteSheet::Loading;
        return nullptr;
    }
    return nullptr;
}

bool SpriteAppearances::decodeSheetFile(SpriteSheet& sheet)
{
    // Only the state is read before it says the pixels are there.
    const int state = sheet.loadState.load(std::memory_order_acquire);
    if (state == SpriteSheet::Loading)
        return false;
    if (state == SpriteSheet::Loaded)
        return true;
    // Exactly one thread takes the sheet from not loaded to loading; one that
    // loses learns whether the winner is still at it or already done.
    int expected = SpriteSheet::NotLoaded;
    if (!sheet.loadState.compare_exchange_strong(expected, SpriteSheet::Loading, std::memory_order_acq_rel))
        return expected == SpriteSheet::Loaded;

    // Once the state is Loading, each way out of here has to set it again, or the sheet would stay
    // busy for good. A failure goes back to NotLoaded, so a later request tries the file again.
    try {
        const std::string path = m_path + sheet.file;
        if (!g_resources.fileExists(path)) {
            sheet.loadState.store(SpriteSheet::NotLoaded, std::memory_order_release);
            return false;
        }
        const std::string file = g_resources.readFileContents(path);
        // Decoding goes into a separate buffer, so a failure halfway leaves no partial pixels in
        // the sheet.
        auto pixels = std::make_unique_for_overwrite<uint8_t[]>(SpriteSheet::PixelBytes);
        decodeSpriteSheet(std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()), pixels.get());
        sheet.pixels = std::move(pixels);
        // Stored after the pixels: the release pairs with the acquire load of the state, so a
        // thread that sees Loaded also sees the pointer and its bytes.
        sheet.loadState.store(SpriteSheet::Loaded, std::memory_order_release);
        return true;
    } catch (const std::exception& e) {
        sheet.loadState.store(SpriteSheet::NotLoaded, std::memory_order_release);
        g_logger.error("Failed to load single sprite sheet '{}': {}", sheet.file, e.what());
        return false;
    }
}

ImagePtr SpriteAppearances::cutSprite(int32_t id, bool& busy)
{
    const SpriteSheetPtr sheet = findSheet(id, busy, true);
    if (!sheet)
        return nullptr;
    try {
        const Size size = sheet->getSpriteSize();
        const int64_t index = int64_t{id} - sheet->firstId;
        const int capacity = sheet->getCapacity();
        // The id range comes from the catalog and the capacity from the sprite type, so a range
        // can be longer than the grid. A 64 x 64 sheet holds 6 x 6 = 36 sprites, index 0 to 35.
        if (index < 0 || index >= capacity) {
            g_logger.error("Sprite id {} is out of bounds for sheet {} (offset {}, max {})", id, sheet->file, index,
                           capacity);
            return nullptr;
        }
        auto image = std::make_shared<Image>(size);
        const int perRow = sheet->getSpritesPerRow();
        const int column = static_cast<int>(index % perRow);
        const int row = static_cast<int>(index / perRow);
        const size_t rowBytes = static_cast<size_t>(size.width()) * 4;
        // For 64 x 64 sprites index 8 is column 2 of row 1, so the source starts (1 x 64 x 384 + 2
        // x 64) x 4 = 98816 bytes in.
        const uint8_t* source = sheet->pixels.get() +
            (static_cast<size_t>(row) * size.height() * SpriteSheet::Side +
             static_cast<size_t>(column) * size.width()) *
                4;
        uint8_t* target = image->getPixelData();
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(target + y * rowBytes, source + static_cast<size_t>(y) * SpriteSheet::Side * 4, rowBytes);

        // Counted without an early exit: the loop vectorises, and an opaque
        // sprite, the common case, is scanned whole either way.
        size_t clear = 0;
        const size_t bytes = rowBytes * size.height();
        for (size_t alpha = 3; alpha < bytes; alpha += 4)
            clear += target[alpha] == 0;
        // Up to four fully clear pixels do not count as transparency. Partly transparent pixels
        // are not counted at all.
        if (clear > 4)
            image->setTransparency(true);
        return image;
    } catch (const stdext::exception& e) {
        g_logger.error("Failed to get sprite id {}: {}", id, e.what());
        return nullptr;
    }
}

void SpriteAppearances::saveSpriteToFile(int32_t id, const std::string& file)
{
    if (const ImagePtr image = getSpriteImage(id))
        image->savePNG(file);
}

void SpriteAppearances::saveSheetToFileBySprite(int32_t id, const std::string& file)
{
    // Loading is asked for because the pixels are needed below. While another thread decodes the
    // sheet there is none to return, and no file is written.
    const SpriteSheetPtr sheet = getSheetBySpriteId(id, true);
    if (!sheet)
        return;
    Image(Size(SpriteSheet::Side, SpriteSheet::Side), 4, sheet->pixels.get()).savePNG(file);
}

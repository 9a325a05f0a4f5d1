/*
 * Decodes PNG and animated PNG bytes into RGBA pixels and encodes raw pixels as PNG, through
 * libpng. loadPNG() splits the file first: a still image goes whole to one PngRgbaReader, while
 * each frame of an animation is rebuilt as a PNG of its own, read the same way and laid over a
 * running canvas. Errors travel as exceptions, and small owner structs free libpng's state as the
 * stack unwinds. At the outer edge loadPNG() turns them into -1 and an emptied image, savePNG()
 * into a stdext::exception.
 */
#include "framework/graphics/PngCodec.h"

#include "framework/core/ByteReader.h"
#include "framework/core/stdext/Exception.h"
#include "framework/graphics/ApngSplitter.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// libpng reports errors through this callback and must not get control back:
// the exception unwinds through libpng to the codec's own frame, where the
// structures are released.
[[noreturn]] void throwPngError(png_structp, png_const_charp message)
{
    throw PngError(message && *message ? message : "libpng error");
}

void ignoreWarning(png_structp, png_const_charp) {}

void writeToStream(png_structp png, png_bytep data, png_size_t length)
{
    auto* stream = static_cast<std::ostream*>(png_get_io_ptr(png));
    // The stream takes a signed count, so a length beyond its range is refused before the cast.
    // png_error() does not return here: it ends in throwPngError().
    if (!stream || length > static_cast<png_size_t>(std::numeric_limits<std::streamsize>::max()))
        png_error(png, "png writer failure");
    stream->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
    if (!*stream)
        png_error(png, "png writer failure");
}

void flushStream(png_structp png)
{
    if (auto* stream = static_cast<std::ostream*>(png_get_io_ptr(png)))
        stream->flush();
}

// Releases the writer's libpng structures on every path out of savePNG.
struct PngWriter
{
    png_structp png = nullptr;
    png_infop info = nullptr;

    PngWriter() = default;
    // Copying is deleted because two owners would free the same structures.
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
    // libpng accepts a null png here, which is what a failed creation leaves behind.
    ~PngWriter() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

// No texture is wider or taller; libpng refuses larger headers before it
// allocates anything for them.
constexpr uint32_t MaxPngSide = 65535;
constexpr uint8_t RgbaChannels = 4;

void readFromMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto* input = static_cast<stdext::ByteReader*>(png_get_io_ptr(png));
    // Checked before reading, so that a file cut short ends in an error instead of a partly filled
    // buffer.
    if (!input || !input->canRead(length))
        png_error(png, "png reader failure");
    input->read(data, length);
}

// Releases a reader's libpng structures on every path out.
struct PngReadStructs
{
    png_structp png = nullptr;
    png_infop info = nullptr;

    PngReadStructs() = default;
    PngReadStructs(const PngReadStructs&) = delete;
    PngReadStructs& operator=(const PngReadStructs&) = delete;
    ~PngReadStructs() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// One still PNG file held in memory, read as 8-bit RGBA whatever it stores.
class PngRgbaReader
{
public:
    // Reads up to the image data, so width() and height() are known before the caller allocates
    // the buffer for read(). If a step throws, this class's destructor does not run, but the
    // finished member m_structs is still destroyed and frees libpng's state.
    explicit PngRgbaReader(std::span<const uint8_t> file) : m_input(file)
    {
        m_structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, throwPngError, ignoreWarning);
        if (!m_structs.png)
            throw PngError("failed to create png reader");
        m_structs.info = png_create_info_struct(m_structs.png);
        if (!m_structs.info)
            throw PngError("failed to create png info");
        // libpng keeps the address of m_input, so the reader must stay where it was built. The
        // deleted copy in PngReadStructs makes sure of that.
        png_set_read_fn(m_structs.png, &m_input, readFromMemory);
        png_set_user_limits(m_structs.png, MaxPngSide, MaxPngSide);
        // A damaged ancillary chunk fails the file as a damaged critical one does.
        png_set_crc_action(m_structs.png, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);
        png_read_info(m_structs.png, m_structs.info);
        expandToRgba();
    }

    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }

    // Every row, through every interlace pass, into pixels (rows width x 4
    // bytes apart), then the rest of the file.
    void read(uint8_t* pixels)
    {
        const size_t rowBytes = size_t{m_width} * RgbaChannels;
        m_rows.resize(m_height);
        // Interlaced files visit the rows several times, so libpng needs a pointer to every row at
        // once.
        for (uint32_t row = 0; row < m_height; ++row)
            m_rows[row] = pixels + row * rowBytes;
        png_read_image(m_structs.png, m_rows.data());
        // Reading on to the end chunk lets damage after the pixels fail the file too.
        png_read_end(m_structs.png, nullptr);
    }

private:
    // Requests the conversions that bring any stored format to four 8-bit channels; they must be
    // set between png_read_info() and png_read_update_info(). A white pixel of a 1-bit grey file
    // goes from 1 to 255, gains alpha 255 and is then spread over red, green and blue.
    void expandToRgba()
    {
        png_structp png = m_structs.png;
        png_infop info = m_structs.info;
        const int colorType = png_get_color_type(png, info);
        const int bitDepth = png_get_bit_depth(png, info);
        if (bitDepth == 16)
            png_set_strip_16(png);
        if (colorType == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(png);
        if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        // Transparency from a tRNS chunk becomes real alpha. Failing that, a file without an alpha
        // channel is made opaque with 255 after the colour bytes.
        if (png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(png);
        else if (!(colorType & PNG_COLOR_MASK_ALPHA))
            png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        png_set_interlace_handling(png);
        // Puts the requests into effect, so the channel count and row size checked below describe
        // the converted rows, not the stored ones.
        png_read_update_info(png, info);

        m_width = png_get_image_width(png, info);
        m_height = png_get_image_height(png, info);
        // The row size is checked too: rows are written into our buffers.
        if (png_get_channels(png, info) != RgbaChannels || png_get_rowbytes(png, info) != size_t{m_width} * RgbaChannels)
            throw PngError("unexpected channel count");
        if (m_width == 0 || m_height == 0)
            throw PngError("invalid image dimensions");
    }

    PngReadStructs m_structs;
    stdext::ByteReader m_input;
    std::vector<png_bytep> m_rows;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
};

// Bytes of count frames of width x height RGBA pixels, within the cap.
size_t decodedBytes(uint32_t width, uint32_t height, uint64_t count)
{
    if (width == 0 || height == 0)
        throw PngError("invalid image dimensions");
    const uint64_t frameBytes = uint64_t{width} * height * RgbaChannels;
    // Dividing the cap avoids an overflow in frameBytes * count. A 1024 x 1024 frame takes 4 MiB
    // of the 256 MiB, so 64 such frames pass and 65 are refused.
    if (frameBytes > MaxPngDecodedBytes || count > MaxPngDecodedBytes / frameBytes)
        throw PngError("image too large");
    return static_cast<size_t>(frameBytes * count);
}

template<typename T>
MallocBuffer<T> allocate(size_t count)
{
    // MallocBuffer releases with std::free(), so the block has to come from malloc(). Its contents
    // are uninitialised.
    MallocBuffer<T> buffer(static_cast<T*>(std::malloc(count * sizeof(T))));
    if (!buffer)
        throw std::bad_alloc();
    return buffer;
}

void decodeStill(std::span<const uint8_t> file, PngImage& out)
{
    PngRgbaReader reader(file);
    MallocBuffer<uint8_t> pixels = allocate<uint8_t>(decodedBytes(reader.width(), reader.height(), 1));
    reader.read(pixels.get());

    // Filled only after the read has succeeded; an earlier throw leaves out untouched.
    out.pixels = std::move(pixels);
    out.width = reader.width();
    out.height = reader.height();
    out.frameCount = 1;
    out.numFrames = 1;
}

// Turns a delay given as a fraction of a second into whole milliseconds, rounded down: 1/25 gives
// 40. A zero denominator means 100, as APNG defines it, so 5/0 gives 50. Long delays stop at
// 65535, the most the result can hold: 100/1 would be 100000.
uint16_t frameDelay(const ApngFrameControl& control)
{
    if (control.delayNumerator == 0)
        return 0;
    const uint32_t denominator = control.delayDenominator == 0 ? 100 : control.delayDenominator;
    return static_cast<uint16_t>(std::min<uint32_t>(uint32_t{control.delayNumerator} * 1000 / denominator, 65535));
}

// Lays a decoded region over a canvas-sized frame.
void composite(uint8_t* frame, uint32_t canvasWidth, const uint8_t* region, const ApngFrameControl& control,
               ApngBlend blend)
{
    const size_t regionRow = size_t{control.width} * RgbaChannels;
    for (uint32_t row = 0; row < control.height; ++row) {
        // On a canvas 10 pixels wide, a region at x 2, y 3 starts at pixel 3 * 10 + 2 = 32, byte
        // 128. The region must lie inside the canvas, which checkedControl() has established.
        uint8_t* dest = frame + ((size_t{control.y} + row) * canvasWidth + control.x) * RgbaChannels;
        const uint8_t* src = region + row * regionRow;
        // Source replaces the pixels with their alpha, so a transparent region pixel also erases
        // what was there.
        if (blend == ApngBlend::Source) {
            std::memcpy(dest, src, regionRow);
            continue;
        }
        for (uint32_t i = 0; i < control.width; ++i, dest += RgbaChannels, src += RgbaChannels) {
            const uint32_t alpha = src[3];
            if (alpha == 0)
                continue;
            if (alpha == 255) {
                std::memcpy(dest, src, 3);
                dest[3] = 255;
                continue;
            }
            // Colour 200 with alpha 128 over 100 gives (200 * 128 + 100 * 127) / 255 = 150.
            for (int c = 0; c < 3; ++c)
                dest[c] = static_cast<uint8_t>((src[c] * alpha + dest[c] * (255 - alpha)) / 255);
            dest[3] = static_cast<uint8_t>(std::min<uint32_t>(255, dest[3] * (255 - alpha) / 255 + alpha));
        }
    }
}

// Sets the frame's rectangle to transparent black, the state APNG asks for after background
// disposal.
void clearRegion(uint8_t* canvas, uint32_t canvasWidth, const ApngFrameControl& control)
{
    for (uint32_t row = 0; row < control.height; ++row)
        std::memset(canvas + ((size_t{control.y} + row) * canvasWidth + control.x) * RgbaChannels, 0,
                    size_t{control.width} * RgbaChannels);
}

// Returns the frame's control only once its rectangle is known to fit the canvas; composite() and
// clearRegion() rely on this and check nothing themselves.
ApngFrameControl checkedControl(const ApngLayout& layout, size_t index)
{
    const ApngFrameSource& source = layout.frames[index];
    // A frame without a control of its own stands for the whole canvas.
    if (!source.hasControl)
        return {layout.width, layout.height, 0, 0, 0, 100, 0, 0};
    const ApngFrameControl& control = source.control;
    // The sums are made in 64 bits: in 32 bits, x 4294967295 plus width 1 would wrap to 0 and pass
    // as inside.
    const bool inside = control.width != 0 && control.height != 0 &&
                        uint64_t{control.x} + control.width <= layout.width &&
                        uint64_t{control.y} + control.height <= layout.height;
    // The default image's data is coded at the header's size.
    const bool wholeCanvas = control.x == 0 && control.y == 0 && control.width == layout.width &&
                             control.height == layout.height;
    if (!inside || (index == 0 && !wholeCanvas))
        throw PngError("invalid frame dimensions");
    return control;
}

// Gives every stored frame a full-size slot in pixels, while canvas holds what the next frame is
// drawn over. Each round decodes the frame's rectangle into region, copies the canvas to the slot,
// composites the region there and then prepares the canvas as the frame's disposal asks.
void decodeAnimation(const ApngLayout& layout, PngImage& out)
{
    // Three animation frames behind a hidden default image make four stored frames. The hidden one
    // is index 0, so j == hidden marks the first animation frame with or without it.
    const uint32_t hidden = layout.firstFrameHidden ? 1 : 0;
    const uint64_t storedFrames = uint64_t{layout.numFrames} + hidden;
    // Before anything is allocated for them, every announced frame must have
    // its frame control in the file.
    if (layout.frames.size() < storedFrames)
        throw PngError("missing frame controls");
    const size_t frameBytes = decodedBytes(layout.width, layout.height, 1);
    MallocBuffer<uint8_t> pixels = allocate<uint8_t>(decodedBytes(layout.width, layout.height, storedFrames));
    std::vector<uint8_t> canvas(frameBytes, 0);
    std::vector<uint8_t> region;
    std::vector<uint8_t> framePng;
    std::vector<uint16_t> delays;
    delays.reserve(layout.numFrames);

    for (size_t j = 0; j < storedFrames; ++j) {
        ApngFrameControl control = checkedControl(layout, j);
        buildFramePng(layout, j, framePng);
        PngRgbaReader reader(framePng);
        // region is sized from the control, but read() writes by the reader's own size. A mismatch
        // would run past the buffer.
        if (reader.width() != control.width || reader.height() != control.height)
            throw PngError("invalid frame dimensions");
        region.resize(size_t{control.width} * control.height * RgbaChannels);
        reader.read(region.data());

        uint8_t* frame = pixels.get() + j * frameBytes;
        // A hidden default image is kept but takes no part in the animation:
        // the canvas stays as it was for the first frame.
        if (j < hidden) {
            // Index 0 passes checkedControl() only at full canvas size, so region holds exactly
            // frameBytes.
            std::memcpy(frame, region.data(), frameBytes);
            continue;
        }
        auto dispose = static_cast<ApngDispose>(control.dispose);
        // Any blend value other than Over is treated as Source.
        auto blend = control.blend == static_cast<uint8_t>(ApngBlend::Over) ? ApngBlend::Over : ApngBlend::Source;
        // Nothing lies beneath the first animation frame, so blending has no use. APNG also
        // defines Previous on this frame as Background.
        if (j == hidden) {
            blend = ApngBlend::Source;
            if (dispose == ApngDispose::Previous)
                dispose = ApngDispose::Background;
        }
        // Pixels outside the region show what earlier frames left.
        std::memcpy(frame, canvas.data(), frameBytes);
        composite(frame, layout.width, region.data(), control, blend);
        if (delays.size() < layout.numFrames)
            delays.push_back(frameDelay(control));

        // Background carries the frame over with its rectangle blanked. Previous leaves the canvas
        // alone, so the next frame is drawn as if this one had never been there. Any other value,
        // unknown ones included, carries the whole frame over.
        if (dispose == ApngDispose::Background) {
            std::memcpy(canvas.data(), frame, frameBytes);
            clearRegion(canvas.data(), layout.width, control);
        } else if (dispose != ApngDispose::Previous) {
            std::memcpy(canvas.data(), frame, frameBytes);
        }
    }

    MallocBuffer<uint16_t> delayList = allocate<uint16_t>(layout.numFrames);
    // The block comes uninitialised from malloc(), so it is zeroed before the collected delays are
    // copied in.
    std::fill_n(delayList.get(), layout.numFrames, uint16_t{0});
    std::copy(delays.begin(), delays.end(), delayList.get());

    out.pixels = std::move(pixels);
    out.width = layout.width;
    out.height = layout.height;
    out.firstFrameHidden = hidden;
    out.frameCount = static_cast<uint32_t>(storedFrames);
    out.numFrames = layout.numFrames;
    out.numPlays = layout.numPlays;
    out.delays = std::move(delayList);
}

int colorTypeFor(int channels)
{
    switch (channels) {
        case 1: return PNG_COLOR_TYPE_GRAY;
        case 2: return PNG_COLOR_TYPE_GRAY_ALPHA;
        case 3: return PNG_COLOR_TYPE_RGB;
        case 4: return PNG_COLOR_TYPE_RGBA;
        default: throw PngError("unsupported channel count");
    }
}

void encode(std::ostream& stream, uint32_t width, uint32_t height, int channels, const uint8_t* pixels)
{
    if (width == 0 || height == 0 || !pixels)
        throw PngError("invalid image");

    PngWriter writer;
    // The error callbacks go in at creation: a failure while creating must
    // not fall back to libpng's default handler, which ends the process.
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, throwPngError, ignoreWarning);
    if (!writer.png)
        throw PngError("failed to create png writer");
    writer.info = png_create_info_struct(writer.png);
    if (!writer.info)
        throw PngError("failed to create png info");
    png_set_error_fn(writer.png, nullptr, throwPngError, ignoreWarning);
    png_set_write_fn(writer.png, &stream, writeToStream, flushStream);

    // A bad channel count throws here, before a byte has reached the stream.
    const int colorType = colorTypeFor(channels);
    png_set_IHDR(writer.png, writer.info, width, height, 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
    std::vector<png_bytep> rows(height);
    // Rows must be packed without padding: three RGB pixels take 9 bytes. The const_cast is there
    // because libpng's row type is not const, though writing only reads the pixels.
    for (uint32_t row = 0; row < height; ++row)
        rows[row] = const_cast<png_bytep>(pixels + static_cast<size_t>(row) * rowBytes);

    // Output starts here. If a later step fails, the bytes already written stay in the stream.
    png_write_info(writer.png, writer.info);
    png_write_image(writer.png, rows.data());
    png_write_end(writer.png, nullptr);
}

}

void savePNG(std::ostream& stream, uint32_t width, uint32_t height, int channels, const uint8_t* pixels)
{
    try {
        encode(stream, width, height, channels, pixels);
    } catch (const std::exception& e) {
        throw stdext::exception("failed to save PNG: {}", e.what());
    }
}

int loadPNG(std::span<const uint8_t> bytes, PngImage& out) noexcept
{
    // Frees any pixels out held before, so bytes must not point into them.
    out = PngImage{};
    try {
        const ApngLayout layout = splitApng(bytes);
        if (layout.animated)
            decodeAnimation(layout, out);
        else
            decodeStill(bytes, out);
        out.channels = RgbaChannels;
        out.colorType = PNG_COLOR_TYPE_RGBA;
        return 0;
    } catch (...) {
        // The function is noexcept, so an exception that got out would end the process. Everything
        // is caught, a failed allocation included.
        out = PngImage{};
        return -1;
    }
}

int loadPNG(std::istream& stream, PngImage& out) noexcept
{
    out = PngImage{};
    try {
        // A fail bit left by earlier reading would make the seek fail. The stream is then read
        // from its beginning, wherever it stood.
        stream.clear();
        stream.seekg(0, std::ios::end);
        const std::streamoff size = stream.tellg();
        // tellg() gives -1 on failure, so this test covers both an unseekable stream and an empty
        // one.
        if (!stream || size <= 0)
            return -1;
        stream.seekg(0, std::ios::beg);
        if (!stream)
            return -1;
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        stream.read(reinterpret_cast<char*>(bytes.data()), size);
        // A short read counts as failure, so the decoder never sees a half-filled buffer.
        if (stream.gcount() != size)
            return -1;
        return loadPNG(bytes, out);
    } catch (...) {
        out = PngImage{};
        return -1;
    }
}

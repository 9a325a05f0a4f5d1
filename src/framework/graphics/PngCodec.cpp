#include "framework/graphics/PngCodec.h"

#include "framework/core/stdext/Exception.h"

#include <png.h>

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
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
    ~PngWriter() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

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

    const int colorType = colorTypeFor(channels);
    png_set_IHDR(writer.png, writer.info, width, height, 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
    std::vector<png_bytep> rows(height);
    for (uint32_t row = 0; row < height; ++row)
        rows[row] = const_cast<png_bytep>(pixels + static_cast<size_t>(row) * rowBytes);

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

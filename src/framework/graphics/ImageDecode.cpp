// Image files into images: the choice of codec, its limits and the QR code
// maker.
#include "framework/graphics/Image.h"

#include "framework/core/Logger.h"
#include "framework/graphics/GifScanner.h"
#include "framework/graphics/JpegScanner.h"
#include "framework/graphics/PngCodec.h"
#include "framework/resources/ResourceManager.h"

#include <qrcodegen/qrcodegen.hpp>
#include <stb/stb_image.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <span>
#include <stdexcept>

namespace {

struct StbFree
{
    void operator()(void* block) const { stbi_image_free(block); }
};
using StbPixels = std::unique_ptr<stbi_uc, StbFree>;
using StbDelays = std::unique_ptr<int, StbFree>;

// stb_image takes an int length; its size probe must give a picture within
// the pixel limit before anything is decoded.
bool probeStbImage(const uint8_t* data, size_t length, int& width, int& height)
{
    if (length > static_cast<size_t>(INT_MAX))
        return false;
    int channels = 0;
    return stbi_info_from_memory(data, static_cast<int>(length), &width, &height, &channels) && width > 0 &&
           height > 0 && int64_t{width} * height <= Image::MaxDecodedPixels;
}

// The first picture of the data through stb_image as RGBA, when it has the
// size the probe gave.
ImagePtr decodeStbStill(const uint8_t* data, size_t length, int width, int height)
{
    int x = 0;
    int y = 0;
    int channels = 0;
    const StbPixels pixels(stbi_load_from_memory(data, static_cast<int>(length), &x, &y, &channels, 4));
    if (!pixels || x != width || y != height)
        return nullptr;
    return std::make_shared<Image>(Size(x, y), 4, pixels.get());
}

ImagePtr decodePng(const uint8_t* data, size_t length)
{
    PngImage png;
    if (!data || loadPNG(std::span(data, length), png) != 0)
        return nullptr;
    const Size size(static_cast<int>(png.width), static_cast<int>(png.height));
    const uint32_t start = png.firstShownFrame();
    const uint32_t count = png.shownFrameCount();

    auto image = std::make_shared<Image>(size, 4, png.framePixels(start));
    if (count > 1 && png.delays) {
        for (uint32_t i = 0; i < count; ++i)
            image->addFrame(std::make_shared<Image>(size, 4, png.framePixels(start + i)), png.delays[i]);
    }
    // The file's play count is not carried: animated PNGs loop for ever.
    return image;
}

bool startsWith(const uint8_t* data, size_t length, std::string_view prefix)
{
    return length >= prefix.size() && std::memcmp(data, prefix.data(), prefix.size()) == 0;
}

}

ImagePtr Image::load(const std::string& fileName)
{
    const std::string path = g_resources.guessFilePath(fileName, "png");
    try {
        const std::string bytes = g_resources.readFileContents(path);
        return decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    } catch (const std::exception& e) {
        g_logger.error("Unable to load image '{}': {}", path, e.what());
        return nullptr;
    }
}

ImagePtr Image::decode(const uint8_t* data, size_t length)
{
    ImagePtr image = decodePng(data, length);
    if (!image)
        image = decodeJpeg(data, length);
    if (!image)
        image = decodeGif(data, length);
    if (!image)
        return nullptr;

    int zeros = 0;
    for (const uint8_t byte : image->m_pixels) {
        if (byte == 0 && ++zeros == 4) {
            image->m_transparent = true;
            break;
        }
    }
    return image;
}

ImagePtr Image::decodeJpeg(const uint8_t* data, size_t length)
{
    if (!data || length <= 2 || !startsWith(data, length, "\xFF\xD8\xFF"))
        return nullptr;
    // Refused here: stb_image would read or write outside its Huffman tables,
    // in its size probe already.
    if (!jpegHuffmanTablesUsable(std::span(data, length)))
        return nullptr;
    int width = 0;
    int height = 0;
    if (!probeStbImage(data, length, width, height))
        return nullptr;
    return decodeStbStill(data, length, width, height);
}

ImagePtr Image::decodeGif(const uint8_t* data, size_t length)
{
    if (!data || (!startsWith(data, length, "GIF87a") && !startsWith(data, length, "GIF89a")))
        return nullptr;
    int width = 0;
    int height = 0;
    if (!probeStbImage(data, length, width, height))
        return nullptr;
    const auto scan = scanGifAnimation(std::span(data, length));
    if (!scan || scan->frameCount == 0)
        return nullptr;

    if (scan->frameCount > MaxGifFrames || int64_t{scan->frameCount} * width * height > MaxDecodedPixels) {
        g_logger.warning("GIF animation too large ({}x{}, {} frames); only the first frame is shown.", width, height,
                         scan->frameCount);
        return decodeStbStill(data, length, width, height);
    }

    int* delayList = nullptr;
    int x = 0;
    int y = 0;
    int frames = 0;
    int channels = 0;
    const StbPixels pixels(stbi_load_gif_from_memory(data, static_cast<int>(length), &delayList, &x, &y, &frames,
                                                     &channels, 4));
    const StbDelays delays(delayList);
    // What stb_image decoded must be what the scan allowed: a frame beyond the
    // scanned count would pass the limits unchecked.
    if (!pixels || x != width || y != height || frames < 1 || frames > scan->frameCount)
        return nullptr;

    const Size size(x, y);
    const size_t frameBytes = static_cast<size_t>(x) * static_cast<size_t>(y) * 4;
    auto image = std::make_shared<Image>(size, 4, pixels.get());
    if (frames > 1) {
        for (int d = 0; d < frames; ++d) {
            int delay = delays ? delays.get()[d] : 0;
            // GIF viewers commonly show such short delays as a tenth of a second.
            if (delay <= 10)
                delay = 100;
            image->addFrame(std::make_shared<Image>(size, 4, pixels.get() + static_cast<size_t>(d) * frameBytes),
                            std::min(delay, 65535));
        }
        image->setLoopCount(scan->loopCount);
    }
    return image;
}

ImagePtr Image::fromQRCode(const std::string& text, unsigned border)
{
    try {
        const auto code = qrcodegen::QrCode::encodeText(text.c_str(), qrcodegen::QrCode::Ecc::MEDIUM);
        const int64_t side = int64_t{code.getSize()} + 2 * int64_t{border};
        // Scripts choose the border: the picture stays within the decoders'
        // pixel limit (4,096 squared).
        if (side > 4096)
            throw std::length_error("image too large");
        const int n = static_cast<int>(side);
        const int offset = static_cast<int>(border);
        auto image = std::make_shared<Image>(Size(n, n), 4);
        uint8_t* pixel = image->getPixelData();
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x, pixel += 4) {
                const uint8_t level = code.getModule(x - offset, y - offset) ? 0 : 255;
                pixel[0] = pixel[1] = pixel[2] = level;
                pixel[3] = 255;
            }
        }
        return image;
    } catch (const std::exception& e) {
        g_logger.error("Failed to encode qr-code: '{}': {}", text, e.what());
        return nullptr;
    }
}

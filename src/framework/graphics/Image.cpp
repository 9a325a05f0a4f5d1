/*
 * Keeps a picture as tightly packed rows of one to four bytes per pixel in main memory, and edits,
 * shrinks and saves it there without any GL call. Most edits work on four-byte RGBA: blit,
 * overwriteMask and nextMipmap leave other formats untouched. Pixels read back from GL enter
 * through saveReadPixels, which hands a worker the whole job of building the image, turning it the
 * right way up, making it opaque and writing it as PNG.
 */
#include "framework/graphics/Image.h"

#include "framework/core/Logger.h"
#include "framework/core/WorkerPool.h"
#include "framework/core/stdext/Exception.h"
#include "framework/graphics/PngCodec.h"
#include "framework/resources/ResourceManager.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <sstream>

namespace {

// A colour as pixel bytes: R, G, B, A, each channel x 255 truncated.
std::array<uint8_t, 4> bytesOf(const Color& color)
{
    // The packed value has red in its lowest byte and alpha in its highest.
    const uint32_t rgba = color.getRgba();
    return {static_cast<uint8_t>(rgba), static_cast<uint8_t>(rgba >> 8), static_cast<uint8_t>(rgba >> 16),
            static_cast<uint8_t>(rgba >> 24)};
}

// One pixel of the next mipmap level from count source pixels: colours average
// over the sources that are not almost transparent (alpha of 16 or more), and
// the alpha is their alpha summed over all count sources, so a half-covered
// pixel comes out half as opaque with the colour of its opaque half.
void averageTexels(const uint8_t* const* sources, int count, uint8_t* dest)
{
    std::array<uint32_t, 4> sums{};
    uint32_t counted = 0;
    for (int i = 0; i < count; ++i) {
        if (sources[i][3] < 16)
            continue;
        ++counted;
        for (int c = 0; c < 4; ++c)
            sums[c] += sources[i][c];
    }
    for (int c = 0; c < 3; ++c)
        dest[c] = static_cast<uint8_t>(counted ? sums[c] / counted : 0);
    // Divided by count, not by counted: two opaque and two fully transparent sources give 510 / 4
    // = 127, while the colour is that of the opaque two.
    dest[3] = static_cast<uint8_t>(sums[3] / static_cast<uint32_t>(count));
}

}

// Negative sides become 0, which gives an empty image. The bytes at pixels are copied and must
// number width x height x bpp; a null pointer gives an image of zeros.
Image::Image(const Size& size, int bpp, const uint8_t* pixels)
    : m_size(std::max(size.width(), 0), std::max(size.height(), 0)), m_bpp(bpp)
{
    if (bpp < 1 || bpp > 4)
        throw stdext::exception("invalid bytes per pixel: {}", bpp);
    const size_t bytes = static_cast<size_t>(m_size.width()) * static_cast<size_t>(m_size.height()) * static_cast<size_t>(bpp);
    if (pixels)
        m_pixels.assign(pixels, pixels + bytes);
    else
        m_pixels.assign(bytes, 0);
}

void Image::savePNG(const std::string& fileName) const
{
    std::ostringstream data;
    ::savePNG(data, static_cast<uint32_t>(m_size.width()), static_cast<uint32_t>(m_size.height()), m_bpp, m_pixels.data());
    // Written beside the old file and renamed over it once complete: a failed
    // save (a full disk) leaves the previous picture whole.
    g_resources.saveFile(fileName, data.view());
}

void Image::flipVertically()
{
    const size_t rowBytes = static_cast<size_t>(m_size.width()) * static_cast<size_t>(m_bpp);
    const int height = m_size.height();
    // Each row of the upper half changes places with its mirror row; with an odd height the middle
    // row stays.
    for (int i = 0; i < height / 2; ++i) {
        auto top = m_pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(i) * rowBytes);
        auto bottom = m_pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(height - 1 - i) * rowBytes);
        std::swap_ranges(top, top + static_cast<std::ptrdiff_t>(rowBytes), bottom);
    }
}

void Image::setAlpha(uint8_t value)
{
    // The stride of four assumes an RGBA image; with fewer bytes per pixel it would hit colour
    // bytes.
    for (size_t i = 3; i < m_pixels.size(); i += 4)
        m_pixels[i] = value;
}

void Image::blit(const Point& dest, const ImagePtr& source)
{
    if (!source || source->m_bpp != 4 || m_bpp != 4)
        return;
    // Only the part of the source that lands inside this image is walked.
    const int64_t width = m_size.width();
    const int64_t sourceWidth = source->getWidth();
    // These bounds are in the source's own columns and rows. A source 10 wide placed at x = -3 on
    // an image 5 wide gives columns 3 up to 8, exclusive, which land on 0 to 4. Without an overlap
    // the end is not above the start and the loops do nothing.
    const int64_t firstColumn = std::max<int64_t>(0, -int64_t{dest.x});
    const int64_t endColumn = std::min<int64_t>(sourceWidth, width - dest.x);
    const int64_t firstRow = std::max<int64_t>(0, -int64_t{dest.y});
    const int64_t endRow = std::min<int64_t>(source->getHeight(), m_size.height() - int64_t{dest.y});
    for (int64_t y = firstRow; y < endRow; ++y) {
        const uint8_t* from = source->m_pixels.data() + static_cast<size_t>((y * sourceWidth + firstColumn) * 4);
        uint8_t* to = m_pixels.data() + static_cast<size_t>(((y + dest.y) * width + firstColumn + dest.x) * 4);
        for (int64_t x = firstColumn; x < endColumn; ++x, from += 4, to += 4) {
            // Pixels are replaced, not blended: a half-transparent one overwrites the target with
            // its alpha, and only an alpha of 0 lets the target show.
            if (from[3] != 0)
                std::memcpy(to, from, 4);
        }
    }
}

void Image::overwriteMask(const Color& mask, const Color& inside, const Color& outside)
{
    if (m_bpp != 4)
        return;
    const uint32_t maskRgba = mask.getRgba();
    const std::array<uint8_t, 4> insideBytes = bytesOf(inside);
    const std::array<uint8_t, 4> outsideBytes = bytesOf(outside);
    for (size_t i = 0; i + 4 <= m_pixels.size(); i += 4) {
        uint8_t* p = m_pixels.data() + i;
        // All four channels must match, alpha included.
        const bool masked = Color(p[0], p[1], p[2], p[3]).getRgba() == maskRgba;
        std::memcpy(p, masked ? insideBytes.data() : outsideBytes.data(), 4);
    }
}

bool Image::nextMipmap()
{
    const int width = m_size.width();
    const int height = m_size.height();
    if ((width == 1 && height == 1) || m_pixels.empty() || m_bpp != 4)
        return false;

    // Halves round down but stay at 1 or more, so 8x2 goes to 4x1, 2x1 and 1x1, after which the
    // method returns false. With an odd side above 1 the last row or column is not sampled.
    const int nextWidth = width < 2 ? 1 : width / 2;
    const int nextHeight = height < 2 ? 1 : height / 2;
    std::vector<uint8_t> next(static_cast<size_t>(nextWidth) * static_cast<size_t>(nextHeight) * 4);
    const auto pixelAt = [&](int x, int y) { return m_pixels.data() + (static_cast<size_t>(y) * width + x) * 4; };
    // A side of 1 has no second row or column: the two neighbours along the
    // other side are averaged instead.
    const int dx = width > 1 ? 1 : 0;
    const int dy = height > 1 ? 1 : 0;
    for (int y = 0; y < nextHeight; ++y) {
        for (int x = 0; x < nextWidth; ++x) {
            const int sx = x * 2 * dx;
            const int sy = y * 2 * dy;
            uint8_t* dest = next.data() + (static_cast<size_t>(y) * nextWidth + x) * 4;
            if (dx && dy) {
                const uint8_t* sources[] = {pixelAt(sx, sy), pixelAt(sx + 1, sy), pixelAt(sx, sy + 1), pixelAt(sx + 1, sy + 1)};
                averageTexels(sources, 4, dest);
            } else {
                // One of dx and dy is 0 here, so the second source is the neighbour along the
                // longer side.
                const uint8_t* sources[] = {pixelAt(sx, sy), pixelAt(sx + dx, sy + dy)};
                averageTexels(sources, 2, dest);
            }
        }
    }
    // Replaced only now, because pixelAt reads the old level until the loops end.
    m_pixels = std::move(next);
    m_size = Size(nextWidth, nextHeight);
    return true;
}

void Image::setPixel(int x, int y, const uint8_t* pixel)
{
    // Worked out in 64 bits, so that large coordinates can't overflow before the range check. A
    // null pixel or an offset outside the buffer is ignored.
    const int64_t offset = (int64_t{x} + int64_t{y} * m_size.width()) * m_bpp;
    if (!pixel || offset < 0 || offset + m_bpp > static_cast<int64_t>(m_pixels.size()))
        return;
    std::memcpy(m_pixels.data() + offset, pixel, static_cast<size_t>(m_bpp));
}

void Image::setPixel(int x, int y, const Color& color)
{
    // bytesOf gives four bytes, enough for any allowed bpp; a three-byte image takes R, G and B.
    setPixel(x, y, bytesOf(color).data());
}

void Image::saveReadPixels(const Size& size, std::shared_ptr<const std::vector<uint8_t>> pixels, std::string fileName,
                           std::string failureText)
{
    // The task shares ownership of the pixels, so the caller may let go of them at once.
    g_threadPool->detach([size, pixels = std::move(pixels), fileName = std::move(fileName), failureText = std::move(failureText)] {
        try {
            Image image(size, 4, pixels->data());
            // GL rows start at the bottom.
            image.flipVertically();
            // The alpha left by rendering would make parts of the picture see-through.
            image.setAlpha(255);
            image.savePNG(fileName);
        } catch (const std::exception& e) {
            // The caller has long moved on, so a failure can only be logged, with its text in
            // front.
            g_logger.error("{}{}", failureText, e.what());
        }
    });
}

#include "framework/graphics/Image.h"

#include "framework/core/stdext/Exception.h"
#include "framework/graphics/PngCodec.h"
#include "framework/resources/FileStream.h"
#include "framework/resources/ResourceManager.h"

#include <algorithm>
#include <limits>
#include <sstream>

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
    const FileStreamPtr file = g_resources.openForWriting(fileName);
    if (!file)
        throw stdext::exception("failed to open file '{}' for write", fileName);

    file->loadIntoMemory();
    std::ostringstream data;
    ::savePNG(data, static_cast<uint32_t>(m_size.width()), static_cast<uint32_t>(m_size.height()), m_bpp, m_pixels.data());
    const std::string bytes = data.str();
    if (bytes.size() > std::numeric_limits<uint32_t>::max())
        throw stdext::exception("failed to save PNG: image too large");
    file->write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    file->flush();
    file->close();
}

void Image::flipVertically()
{
    const size_t rowBytes = static_cast<size_t>(m_size.width()) * static_cast<size_t>(m_bpp);
    const int height = m_size.height();
    for (int i = 0; i < height / 2; ++i) {
        auto top = m_pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(i) * rowBytes);
        auto bottom = m_pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(height - 1 - i) * rowBytes);
        std::swap_ranges(top, top + static_cast<std::ptrdiff_t>(rowBytes), bottom);
    }
}

void Image::setAlpha(uint8_t value)
{
    for (size_t i = 3; i < m_pixels.size(); i += 4)
        m_pixels[i] = value;
}

#pragma once

#include "framework/core/Size.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// An in-memory picture: width x height pixels of bytes-per-pixel bytes each,
// rows top to bottom, channels R, G, B, A.
class Image
{
public:
    // Zeroed pixels, or a copy of width x height x bpp bytes from pixels. A
    // negative side counts as 0.
    explicit Image(const Size& size, int bpp = 4, const uint8_t* pixels = nullptr);

    // Writes the image as a PNG file in the virtual file system's write
    // directory; failures are thrown.
    void savePNG(const std::string& fileName) const;

    void flipVertically();
    // The alpha byte of every pixel (every fourth byte).
    void setAlpha(uint8_t value);

    const std::vector<uint8_t>& getPixels() const { return m_pixels; }
    const uint8_t* getPixelData() const { return m_pixels.data(); }
    uint8_t* getPixelData() { return m_pixels.data(); }
    const Size& getSize() const { return m_size; }
    int getWidth() const { return m_size.width(); }
    int getHeight() const { return m_size.height(); }
    int getBpp() const { return m_bpp; }
    int getPixelCount() const { return m_size.getArea(); }

private:
    std::vector<uint8_t> m_pixels;
    Size m_size;
    int m_bpp;
};

using ImagePtr = std::shared_ptr<Image>;

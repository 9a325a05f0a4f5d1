#pragma once

#include "framework/core/Color.h"
#include "framework/core/Point.h"
#include "framework/core/Size.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Image;
using ImagePtr = std::shared_ptr<Image>;

// One frame of an animated image and how long it shows, in milliseconds.
struct ImageFrame
{
    ImagePtr image;
    int delay = 0;
};

// An in-memory picture: width x height pixels of bytes-per-pixel bytes each,
// rows top to bottom, channels R, G, B, A. An animated picture also holds its
// frames (the first displayed one included) and its loop count; its own pixels
// are those of the first frame.
class Image
{
public:
    // The pixel limit of a JPEG or GIF picture, and of all the frames of a GIF
    // animation together.
    static constexpr int64_t MaxDecodedPixels = 16'777'216;
    static constexpr int MaxGifFrames = 1024;

    // Zeroed pixels, or a copy of width x height x bpp bytes from pixels. A
    // negative side counts as 0.
    explicit Image(const Size& size, int bpp = 4, const uint8_t* pixels = nullptr);

    // Reads and decodes an image file; a name not ending in ".png" gets it
    // appended. Null when the file cannot be read (logged) or decoded.
    static ImagePtr load(const std::string& fileName);
    // PNG (animated too), then JPEG, then GIF; null when none decodes.
    static ImagePtr decode(const uint8_t* data, size_t length);
    static ImagePtr decodeJpeg(const uint8_t* data, size_t length);
    static ImagePtr decodeGif(const uint8_t* data, size_t length);
    // One opaque pixel per module, black on white, with border light modules
    // around the symbol. Null (logged) when the text does not fit a QR code.
    static ImagePtr fromQRCode(const std::string& text, unsigned border);

    // Writes the image as a PNG file in the virtual file system's write
    // directory, through a file beside it; failures are thrown.
    void savePNG(const std::string& fileName) const;
    // On a worker: RGBA pixels read back from GL (rows bottom to top) saved
    // opaque as a PNG file; a failure is logged as failureText and the reason.
    static void saveReadPixels(const Size& size, std::shared_ptr<const std::vector<uint8_t>> pixels,
                               std::string fileName, std::string failureText);

    void flipVertically();
    // The alpha byte of every pixel (every fourth byte).
    void setAlpha(uint8_t value);
    // Copies the source's pixels whose alpha is not 0 with their top-left
    // corner at dest; pixels falling outside this image are dropped.
    void blit(const Point& dest, const ImagePtr& source);
    // Pixels equal to mask become inside, all others outside.
    void overwriteMask(const Color& mask, const Color& inside, const Color& outside);
    // Halves the image (a side of 1 stays 1); false, changing nothing, at 1 x 1.
    bool nextMipmap();
    // Writes bytes-per-pixel bytes at pixel (x, y); an offset past the pixels
    // is ignored.
    void setPixel(int x, int y, const uint8_t* pixel);
    void setPixel(int x, int y, const Color& color);

    const std::vector<uint8_t>& getPixels() const { return m_pixels; }
    const uint8_t* getPixelData() const { return m_pixels.data(); }
    uint8_t* getPixelData() { return m_pixels.data(); }
    const Size& getSize() const { return m_size; }
    int getWidth() const { return m_size.width(); }
    int getHeight() const { return m_size.height(); }
    int getBpp() const { return m_bpp; }
    int getPixelCount() const { return m_size.getArea(); }

    bool hasTransparency() const { return m_transparent; }
    void setTransparency(bool transparent) { m_transparent = transparent; }

    const std::vector<ImageFrame>& getFrames() const { return m_frames; }
    void addFrame(const ImagePtr& image, int delay) { m_frames.push_back({image, delay}); }
    bool isAnimated() const { return !m_frames.empty(); }
    uint16_t getLoopCount() const { return m_loopCount; }
    void setLoopCount(uint16_t loopCount) { m_loopCount = loopCount; }

private:
    std::vector<uint8_t> m_pixels;
    Size m_size;
    int m_bpp;
    bool m_transparent = false;
    std::vector<ImageFrame> m_frames;
    uint16_t m_loopCount = 0;
};

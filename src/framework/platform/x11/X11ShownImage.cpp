#include "framework/platform/x11/X11Window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>

// What the server shows of the window, for the frame check: the picture a
// person sees, which a frame the program reads back from GL would not show.

namespace {

// A channel of the pixel under its mask, scaled to 8 bits.
uint8_t channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const unsigned long value = (pixel & mask) >> shift;
    return static_cast<uint8_t>(bits >= 8 ? value >> (bits - 8) : value * 255 / ((1ul << bits) - 1));
}

}

std::optional<WindowImage> X11Window::readShownImage()
{
    if (!m_display || !m_window || m_displayLost || !m_mapped || !m_unobscured || !m_size.isValid())
        return std::nullopt;
    // What was drawn so far has reached the server.
    XSync(m_display, False);
    XImage* image = XGetImage(m_display, m_window, 0, 0, static_cast<unsigned>(m_size.width()),
                              static_cast<unsigned>(m_size.height()), AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    WindowImage shown{m_size, 3, {}, 0};
    shown.pixels.resize(static_cast<size_t>(m_size.width()) * static_cast<size_t>(m_size.height()) * 3);
    uint8_t* out = shown.pixels.data();
    // The server's usual format, read straight from its bytes.
    if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000 &&
        image->green_mask == 0xff00 && image->blue_mask == 0xff) {
        for (int y = 0; y < m_size.height(); ++y) {
            const auto* row =
                reinterpret_cast<const uint8_t*>(image->data + static_cast<ptrdiff_t>(y) * image->bytes_per_line);
            for (int x = 0; x < m_size.width(); ++x, row += 4) {
                *out++ = row[2];
                *out++ = row[1];
                *out++ = row[0];
            }
        }
        XDestroyImage(image);
        return shown;
    }
    for (int y = 0; y < m_size.height(); ++y) {
        for (int x = 0; x < m_size.width(); ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            *out++ = channel(pixel, image->red_mask);
            *out++ = channel(pixel, image->green_mask);
            *out++ = channel(pixel, image->blue_mask);
        }
    }
    XDestroyImage(image);
    return shown;
}

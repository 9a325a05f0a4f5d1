/*
 * Finds out whether the pictures the pools kept still match a frame drawn from scratch, and
 * reports each mismatch as a line of text. A run first captures the window and every pool as they
 * stand, then forces a repaint and a new frame, captures both again and compares the pairs. Pools
 * are drawn one by one into a shared off-screen buffer, and the captures live in members whose
 * storage is reused by the next run.
 */
#include "framework/app/FrameCheck.h"

#include "framework/app/GraphicalApplication.h"
#include "framework/graphics/DrawPool.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/FrameBuffer.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Painter.h"
#include "framework/platform/PlatformWindow.h"

#include <GL/glew.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* PoolNames[LAST] = {"map", "creature information", "light", "foreground map", "interface"};

}

FrameCheck::FrameCheck(Report report) : m_report(std::move(report))
{}

FrameCheck::~FrameCheck() = default;

void FrameCheck::readBound(const Size& size, int channels, Picture& picture)
{
    // GL's rows come bottom up.
    const size_t rowBytes = static_cast<size_t>(size.width()) * static_cast<size_t>(channels);
    m_bottomUp.resize(rowBytes * static_cast<size_t>(size.height()));
    // GL pads rows to four bytes by default: a row of 5 RGB pixels takes 15 bytes here but would
    // be written as 16, past the end of the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.width(), size.height(), channels == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE,
                 m_bottomUp.data());
    picture.size = size;
    picture.channels = channels;
    picture.pixels.resize(m_bottomUp.size());
    // Reverses the rows, so that row 0 is the top one: at height 600 it comes from GL's row 599.
    for (int row = 0; row < size.height(); ++row)
        std::memcpy(picture.pixels.data() + static_cast<size_t>(row) * rowBytes,
                    m_bottomUp.data() + static_cast<size_t>(size.height() - 1 - row) * rowBytes, rowBytes);
}

void FrameCheck::drawPools(const Size& viewport, std::array<Picture, LAST>& pictures)
{
    // In bands of one frame buffer, read back at once: every read waits for
    // the renderer to finish.
    if (!m_scratch) {
        m_scratch = std::make_shared<FrameBuffer>();
        m_scratch->setAutoResetState(true);
    }
    const Size all(viewport.width(), viewport.height() * LAST);
    m_scratch->resize(all);
    m_scratch->prepare(Rect(), Rect(), Color(128, 128, 128, 255));
    m_scratch->bind();
    const auto width = static_cast<float>(all.width());
    const auto height = static_cast<float>(all.height());
    for (uint8_t type = 0; type < LAST; ++type) {
        // The screen's pixels moved down by the bands above (see
        // Painter::computeProjectionMatrix).
        const float bandTop = 2.0f * static_cast<float>(type) / static_cast<float>(LAST);
        // With five pools and a viewport of 800x600 the buffer is 800x3000. For type 1 bandTop is
        // 0.4, so the screen's y = 0 lands at 0.6 in clip space, which is 600 rows below the top.
        g_painter->setProjectionMatrix(
            {2.0f / width, 0.0f, 0.0f, 0.0f, -2.0f / height, 0.0f, -1.0f, 1.0f - bandTop, 1.0f});
        g_drawPool.drawPoolAlone(static_cast<DrawPoolType>(type));
    }
    // Read while the buffer is still bound, since glReadPixels takes the current framebuffer.
    readBound(all, 4, m_bands);
    m_scratch->release();
    const size_t bandBytes = static_cast<size_t>(viewport.width()) * static_cast<size_t>(viewport.height()) * 4;
    for (uint8_t type = 0; type < LAST; ++type) {
        Picture& picture = pictures[type];
        const DrawPool* pool = g_drawPool.get(static_cast<DrawPoolType>(type));
        picture.size = viewport;
        picture.channels = 4;
        // Pixels stay empty for a pool that is missing or disabled. Empty in both passes counts as
        // equal; empty in only one is reported.
        if (!pool || !pool->isEnabled()) {
            picture.pixels.clear();
            continue;
        }
        const uint8_t* band = m_bands.pixels.data() + bandBytes * type;
        picture.pixels.assign(band, band + bandBytes);
    }
}

void FrameCheck::run(GraphicalApplication& app)
{
    const Size viewport = g_graphics.getViewportSize();
    if (viewport.width() <= 0 || viewport.height() <= 0)
        return;
    // What the display shows, and what each pool kept, before anything is drawn anew.
    const std::optional<WindowImage> shown = g_window.readShownImage();
    // Has to come before the repaint below, which replaces what the pools hold.
    drawPools(viewport, m_kept);

    // Stays on until the new frame has been prepared, drawn and read; the early return lies above,
    // so it cannot leave this switched on.
    KeptPictures::setFromScratch(true);
    for (uint8_t type = 0; type < LAST; ++type) {
        if (DrawPool* pool = g_drawPool.get(static_cast<DrawPoolType>(type)))
            pool->repaint();
    }
    app.prepareFrame();
    // Into the back buffer, which is not shown: the next frame draws it whole.
    g_drawPool.draw();
    readBound(viewport, 3, m_full);
    KeptPictures::setFromScratch(false);

    drawPools(viewport, m_drawn);
    for (uint8_t type = 0; type < LAST; ++type) {
        const std::string difference = compare(fmt::format("pool {}", PoolNames[type]), m_kept[type], m_drawn[type]);
        if (!difference.empty())
            m_report(difference);
    }
    // Without a shown image, or after a change of size, only the pools are compared.
    if (shown && shown->size == viewport) {
        const std::string difference =
            compare("window", Picture{shown->size, shown->bytesPerPixel, shown->pixels}, m_full);
        if (!difference.empty())
            m_report(difference);
    }
}

std::string FrameCheck::compare(const std::string& what, const Picture& kept, const Picture& full)
{
    if (kept.size != full.size || kept.channels != full.channels || kept.pixels.size() != full.pixels.size())
        return fmt::format("{}: kept a picture of {}x{}, drawn from scratch {}x{}", what, kept.size.width(),
                           kept.size.height(), full.size.width(), full.size.height());
    if (kept.pixels.empty() || std::memcmp(kept.pixels.data(), full.pixels.data(), kept.pixels.size()) == 0)
        return {};
    const auto channels = static_cast<size_t>(kept.channels);
    size_t differing = 0;
    size_t first = 0;
    // Counts every differing pixel but remembers only the first. Its index becomes a position by
    // the width: 1605 at width 800 is (5, 2).
    for (size_t pixel = 0; pixel * channels < kept.pixels.size(); ++pixel) {
        if (std::memcmp(kept.pixels.data() + pixel * channels, full.pixels.data() + pixel * channels, channels) != 0 &&
            differing++ == 0)
            first = pixel;
    }
    const auto colour = [channels](const Picture& picture, size_t pixel) {
        const uint8_t* p = picture.pixels.data() + pixel * channels;
        return channels == 4 ? fmt::format("({}, {}, {}, {})", p[0], p[1], p[2], p[3])
                             : fmt::format("({}, {}, {})", p[0], p[1], p[2]);
    };
    const auto width = static_cast<size_t>(kept.size.width());
    return fmt::format("{}: first differing pixel ({}, {}): kept {}, from scratch {}; {} pixels differ", what,
                       first % width, first / width, colour(kept, first), colour(full, first), differing);
}

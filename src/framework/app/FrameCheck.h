#pragma once

#include "framework/core/Size.h"
#include "framework/graphics/DrawPoolType.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class FrameBuffer;
class GraphicalApplication;

// The kept frame's check, a test switch: after a frame, the screen is drawn
// again from scratch (every pool prepared anew with every kept picture off,
// KeptPictures in DrawPool.h, and published) and compared, pixel for pixel, with
// what each pool kept and with what the display shows of the window. It runs
// the logic loop's share of a frame itself, so both loops must be stepped on
// the main thread.
class FrameCheck
{
public:
    // Told one line per difference: the pool or the window, the first
    // differing pixel with both colours, and how many pixels differ.
    using Report = std::function<void(const std::string&)>;

    explicit FrameCheck(Report report);
    ~FrameCheck();
    FrameCheck(const FrameCheck&) = delete;
    FrameCheck& operator=(const FrameCheck&) = delete;

    // Main thread, after the frame was drawn or left as it was.
    void run(GraphicalApplication& app);

    // A picture: rows top to bottom, RGBA or RGB; empty for none.
    struct Picture
    {
        Size size;
        int channels = 4;
        std::vector<uint8_t> pixels;
    };
    // The first difference of two pictures in a line, "" for none.
    static std::string compare(const std::string& what, const Picture& kept, const Picture& full);

private:
    // Each pool's picture alone over opaque grey (so that a multiplying light
    // map shows too), as the screen would show it; none for a pool that is off.
    void drawPools(const Size& viewport, std::array<Picture, LAST>& pictures);
    // The bound target's pixels, read back once.
    void readBound(const Size& size, int channels, Picture& picture);

    Report m_report;
    std::shared_ptr<FrameBuffer> m_scratch;
    // Kept from frame to frame: a check reads several pictures of the screen's size.
    std::vector<uint8_t> m_bottomUp;
    Picture m_bands;
    std::array<Picture, LAST> m_kept;
    std::array<Picture, LAST> m_drawn;
    Picture m_full;
};

// fuzz-target: png
// fuzz-max-len: 65536
// Runs the PNG reader over arbitrary bytes: it must fail with a zeroed result
// or give a result whose buffers hold every byte it announces. Each input runs
// twice, the second time with every chunk's CRC made right, so that mutations
// reach past the CRC checks into the decoding and the frame composition.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "PngCrcRepair.h"
#include "framework/graphics/PngCodec.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void check(std::span<const uint8_t> file)
{
    PngImage png;
    if (loadPNG(file, png) != 0) {
        if (png.pixels || png.delays || png.width || png.height || png.frameCount || png.numFrames)
            fail("a failed decode left a result behind");
        return;
    }
    if (png.channels != 4 || png.colorType != 6 || png.width == 0 || png.height == 0 || png.frameCount == 0)
        fail("a decoded image is not RGBA with pixels");
    const size_t bytes = size_t{png.frameCount} * png.width * png.height * 4;
    if (bytes > MaxPngDecodedBytes)
        fail("a decoded image passes the size cap");
    if (png.firstFrameHidden > 1 || png.frameCount < png.numFrames + png.firstFrameHidden)
        fail("fewer frames stored than announced");
    // The sanitizer sees a buffer shorter than announced.
    volatile uint8_t last = png.pixels[bytes - 1];
    (void)last;
    if (png.numFrames > 1 || png.delays) {
        volatile uint16_t lastDelay = png.delays[png.numFrames - 1];
        (void)lastDelay;
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkAsGivenAndRepaired(data, size, check);
    return 0;
}

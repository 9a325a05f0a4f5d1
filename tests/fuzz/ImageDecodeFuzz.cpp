// fuzz-target: images
// fuzz-max-len: 65536
// fuzz-seeds: tests/fuzz/corpus/png tests/fuzz/corpus/images tests/data/images
// Runs the image decoders (PNG, JPEG, GIF in that order) over arbitrary
// bytes: an image that comes out has exactly the pixels its size announces,
// and so has every frame.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "framework/core/Logger.h"
#include "framework/graphics/Image.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void checkSize(const Image& image)
{
    if (image.getWidth() <= 0 || image.getHeight() <= 0 || image.getBpp() != 4 ||
        image.getPixels().size() != size_t(image.getWidth()) * size_t(image.getHeight()) * 4)
        fail("decoded image whose pixels do not match its size");
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Over-large GIF animations are logged: keep the run quiet and fast.
    g_logger.setLevel(Fw::LogFatal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ImagePtr image = Image::decode(data, size);
    if (!image)
        return 0;
    checkSize(*image);
    if (image->getFrames().size() == 1)
        fail("an animation of one frame");
    for (const ImageFrame& frame : image->getFrames()) {
        checkSize(*frame.image);
        if (frame.image->getSize() != image->getSize() || frame.delay < 0 || frame.delay > 65535)
            fail("a frame unlike its image");
    }
    while (image->nextMipmap())
        checkSize(*image);
    return 0;
}

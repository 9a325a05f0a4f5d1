// fuzz-target: sheet
// fuzz-libs: zrc_client
// fuzz-max-len: 16384
// Decodes arbitrary bytes as a sprite-sheet file: the decoder fills the whole
// sheet or throws, and never writes past it or its buffer.
#include <cstdint>
#include <memory>

#include "client/assets/SpriteAppearances.h"
#include "framework/core/stdext/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto pixels = std::make_unique<uint8_t[]>(SpriteSheet::PixelBytes);
    try {
        decodeSpriteSheet(std::span(data, size), pixels.get());
    } catch (const stdext::exception&) {}
    return 0;
}

// fuzz-target: chunk
// fuzz-libs: zrc_client
// fuzz-max-len: 16384
// Decodes arbitrary bytes as a satellite chunk file (prefix, LZMA-alone
// stream, BMP) or, when the first byte is odd, as a BMP alone: each step
// gives its result or none, and a picture is never larger than its limits.
#include <cstdint>
#include <cstdlib>

#include "client/map/SatelliteMap.h"
#include "framework/core/Logger.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::span<const uint8_t> input(data + 1, size - 1);
    ImagePtr image;
    if ((data[0] & 1) != 0) {
        image = SatelliteMap::decodeBmp(input);
    } else if (const auto bmp = SatelliteMap::decodeLzmaAlone(input)) {
        if (bmp->size() > SatelliteMap::MaxDecodedBytes)
            std::abort();
        image = SatelliteMap::decodeBmp(*bmp);
    }
    if (image && (image->getWidth() > SatelliteMap::MaxBmpSide || image->getHeight() > SatelliteMap::MaxBmpSide))
        std::abort();
    return 0;
}

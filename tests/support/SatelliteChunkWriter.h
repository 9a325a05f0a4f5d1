#pragma once

#include <string>

#include "support/LzmaFixture.h"

// A satellite-map chunk file from the format's description: 32 bytes of
// prefix, then an LZMA-alone stream of a BMP file.
inline std::string satelliteChunkFile(const std::string& bmp)
{
    return std::string(32, '\x5A') + lzma_fixture::alone(bmp);
}

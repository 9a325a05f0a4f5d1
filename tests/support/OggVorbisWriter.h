#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Ogg Vorbis test files made with libvorbisenc, and byte tools that take
// such files apart along the Ogg page layout (capture pattern "OggS",
// version, header type, 64-bit granule position, serial number, page
// sequence, CRC-32 over the page with the CRC field zero, segment count and
// lacing values, then the body).
namespace ogg_fixture {

// A sine tone of the given frequency on every channel, amplitude as a
// fraction of full scale; frames = samples per channel.
std::string encodeSine(int channels, int rate, int64_t frames, double frequency = 440.0, double amplitude = 0.5);

struct Page
{
    size_t offset;
    size_t size;
    int64_t granulePosition;
};
// The pages of a well-formed stream, in order.
std::vector<Page> pages(const std::string& bytes);

// The Ogg CRC: polynomial 0x04C11DB7, initial value 0, no reflection, no final xor.
uint32_t crc(const uint8_t* bytes, size_t size);
// A copy whose last page claims this granule position, its CRC made right again.
std::string withLastGranule(std::string bytes, int64_t granulePosition);
// "OggS" followed by pseudo-random bytes, size bytes in all.
std::string oggsAndNoise(size_t size, uint32_t seed = 1);

}

#pragma once

#include <cstdint>
#include <string>
#include <vector>

// RIFF WAVE files of 16-bit PCM: "RIFF", size, "WAVE", then chunks of a
// four-letter id and a 32-bit little-endian size (padded to even), among them
// "fmt " (format tag 1, or 0xFFFE with a PCM sub-format; channels; rate; byte
// rate; block align; bits per sample) and "data".
namespace wav_fixture {

struct Pcm
{
    int channels = 0;
    int rate = 0;
    std::vector<int16_t> samples; // interleaved
};

std::string write(const Pcm& pcm);
// Throws std::runtime_error for anything but 16-bit PCM. A data size left at
// its placeholder (a writer that never finished) reads to the end of the file.
Pcm read(const std::string& bytes);

}

// fuzz-target: apng
// fuzz-max-len: 65536
// fuzz-seeds: tests/fuzz/corpus/png
// Runs the animated-PNG chunk splitter over arbitrary bytes: it must refuse
// the bytes with an exception or give a layout whose every rebuilt frame is a
// well-formed PNG file (signature, then chunks with lengths inside the file
// and matching CRCs, ending with IEND).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include <zlib.h>

#include "PngCrcRepair.h"
#include "framework/graphics/ApngSplitter.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

uint32_t bigEndian(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Checked here from the PNG format, not with the splitter's own walk.
void checkWellFormed(const std::vector<uint8_t>& file)
{
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0)
        fail("rebuilt frame without signature");
    size_t at = 8;
    while (true) {
        if (file.size() - at < 12)
            fail("rebuilt frame cut inside a chunk");
        const uint32_t length = bigEndian(&file[at]);
        if (file.size() - at - 12 < length)
            fail("rebuilt chunk runs past the frame");
        uLong crc = crc32(0, &file[at + 4], 4);
        if (length > 0)
            crc = crc32(crc, &file[at + 8], length);
        if (crc != bigEndian(&file[at + 8 + length]))
            fail("rebuilt chunk with a wrong CRC");
        const bool end = std::memcmp(&file[at + 4], "IEND", 4) == 0;
        at += 12 + size_t{length};
        if (end)
            break;
    }
    if (at != file.size())
        fail("bytes after the rebuilt IEND");
}

void check(std::span<const uint8_t> bytes)
{
    ApngLayout layout;
    try {
        layout = splitApng(bytes);
    } catch (const std::exception&) {
        return;
    }
    std::vector<uint8_t> frame;
    for (size_t i = 0; i < layout.frames.size(); ++i) {
        buildFramePng(layout, i, frame);
        checkWellFormed(frame);
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkAsGivenAndRepaired(data, size, check);
    return 0;
}

/*
 * Turns 16-bit samples into the bytes of a WAVE file and back. Writing puts out a fixed header and
 * then the samples, while reading walks the chunks, takes channels and rate from the format chunk
 * and returns at the first data chunk. The format chunk therefore has to come first.
 */
#include "support/WavFile.h"

#include "framework/core/ByteReader.h"
#include "framework/core/ByteWriter.h"

#include <algorithm>
#include <stdexcept>

namespace wav_fixture {

std::string write(const Pcm& pcm)
{
    const uint32_t dataSize = static_cast<uint32_t>(pcm.samples.size() * 2);
    std::vector<uint8_t> bytes;
    stdext::ByteWriter out(bytes);
    out.write("RIFF", 4);
    // Counts what follows this field: 4 for the form name, 24 for the format chunk, 8 for the data
    // chunk's header. Three samples give 36 + 6 = 42.
    out.writeU32(36 + dataSize);
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    out.writeU32(16);
    out.writeU16(1);
    out.writeU16(static_cast<uint16_t>(pcm.channels));
    out.writeU32(static_cast<uint32_t>(pcm.rate));
    out.writeU32(static_cast<uint32_t>(pcm.rate * pcm.channels * 2));
    out.writeU16(static_cast<uint16_t>(pcm.channels * 2));
    out.writeU16(16);
    out.write("data", 4);
    out.writeU32(dataSize);
    for (int16_t sample : pcm.samples)
        out.writeI16(sample);
    return std::string(bytes.begin(), bytes.end());
}

Pcm read(const std::string& bytes)
{
    stdext::ByteReader in(bytes);
    if (in.readView(4) != "RIFF")
        throw std::runtime_error("no RIFF header");
    in.readU32();
    if (in.readView(4) != "WAVE")
        throw std::runtime_error("no WAVE form");

    Pcm pcm;
    bool haveFormat = false;
    while (in.canRead(8)) {
        const std::string_view id = in.readView(4);
        const uint32_t size = in.readU32();
        if (id == "fmt ") {
            // A reader of its own lets extra format bytes go unread, since the outer one has
            // already passed the chunk.
            stdext::ByteReader format(in.readBytes(size));
            uint16_t tag = format.readU16();
            pcm.channels = format.readU16();
            pcm.rate = static_cast<int>(format.readU32());
            format.readU32();
            format.readU16();
            const uint16_t bits = format.readU16();
            if (tag == 0xFFFE) {
                format.readU16();       // extension size
                format.readU16();       // valid bits
                format.readU32();       // channel mask
                tag = format.readU16(); // first two bytes of the sub-format GUID
            }
            if (tag != 1 || bits != 16)
                throw std::runtime_error("not 16-bit PCM");
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat)
                throw std::runtime_error("data before format");
            // Rounds down to whole samples: 7 bytes left give 6, so three samples.
            const size_t available = std::min<size_t>(size, in.remaining()) & ~size_t{1};
            stdext::ByteReader data(in.readBytes(available));
            pcm.samples.reserve(available / 2);
            while (!data.atEnd())
                pcm.samples.push_back(data.readI16());
            return pcm;
        } else {
            // Odd chunks carry a pad byte, so a size of 5 skips 6, or less at the file's end.
            in.skip(std::min<size_t>(size + (size & 1), in.remaining()));
        }
    }
    throw std::runtime_error("no data chunk");
}

}

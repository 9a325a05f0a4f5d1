/*
 * Encodes a sine tone to an Ogg Vorbis stream in memory and patches the bytes of finished streams.
 * In the encoder, samples become blocks, blocks become packets and packets become pages, and the
 * pages are appended to one string. The page walker finds the page boundaries in such a string
 * again, and the granule editor builds on it, on the little-endian helpers and on the checksum to
 * rewrite the last page. No state outlives a call.
 */
#include "support/OggVorbisWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <stdexcept>

namespace ogg_fixture {

namespace {

void appendPage(std::string& out, const ogg_page& page)
{
    out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}

// Builds the value from the lowest byte up, so the bytes 34 12 with width 2 give 0x1234. Reading
// past the end throws through at().
uint64_t readLe(const std::string& bytes, size_t offset, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes.at(offset + i))) << (8 * i);
    return value;
}

// Overwrites bytes in place and never lengthens the string; a field that passes the end throws.
void writeLe(std::string& bytes, size_t offset, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes.at(offset + i) = static_cast<char>((value >> (8 * i)) & 0xff);
}

}

std::string encodeSine(int channels, int rate, int64_t frames, double frequency, double amplitude)
{
    vorbis_info info;
    vorbis_info_init(&info);
    // On refusal only the info has been set up, so it alone is cleared before the throw.
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.1f) != 0) {
        vorbis_info_clear(&info);
        throw std::runtime_error("vorbis_encode_init_vbr refused the format");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x5a52);

    std::string out;
    ogg_packet identification, commentHeader, setup;
    // A Vorbis stream must open with these three packets in this order, ahead of the audio.
    vorbis_analysis_headerout(&dsp, &comment, &identification, &commentHeader, &setup);
    ogg_stream_packetin(&stream, &identification);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &setup);
    ogg_page page;
    // The headers end on a page of their own; audio starts on a fresh page.
    while (ogg_stream_flush(&stream, &page) != 0)
        appendPage(out, page);

    // Empties the encoder of each block it has ready. The analysis gets no packet of its own
    // because the bitrate engine takes the block and hands out the finished packets.
    auto drain = [&] {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                // Small pages, so that a test can cut a file between many of them.
                while (ogg_stream_pageout_fill(&stream, &page, 1024) != 0)
                    appendPage(out, page);
            }
        }
    };

    constexpr int64_t Chunk = 4096;
    const double step = 2.0 * std::numbers::pi * frequency / rate;
    // The phase comes from the absolute frame number, so the tone runs on without a jump between
    // chunks: 10000 frames go in as 4096, 4096 and 1808.
    for (int64_t done = 0; done < frames;) {
        const int count = static_cast<int>(std::min(Chunk, frames - done));
        float** buffer = vorbis_analysis_buffer(&dsp, count);
        for (int i = 0; i < count; ++i) {
            const float value = static_cast<float>(amplitude * std::sin(step * static_cast<double>(done + i)));
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = value;
        }
        vorbis_analysis_wrote(&dsp, count);
        done += count;
        drain();
    }
    // Zero samples tell the encoder that the input has ended. The drain after it fetches the
    // blocks still held back, and the flush writes out packets that have not filled a page.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0)
        appendPage(out, page);

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// A page is 27 fixed bytes, the lacing table and the body, whose length is the sum of the lacing
// values: two segments of 255 and 10 make 27 + 2 + 265 = 294 bytes. A tail shorter than 27 bytes
// ends the walk, and an empty string gives no pages.
std::vector<Page> pages(const std::string& bytes)
{
    std::vector<Page> result;
    size_t offset = 0;
    while (offset + 27 <= bytes.size()) {
        if (bytes.compare(offset, 4, "OggS") != 0)
            throw std::runtime_error("no page at offset " + std::to_string(offset));
        const size_t segments = static_cast<uint8_t>(bytes.at(offset + 26));
        size_t size = 27 + segments;
        for (size_t i = 0; i < segments; ++i)
            size += static_cast<uint8_t>(bytes.at(offset + 27 + i));
        result.push_back({offset, size, static_cast<int64_t>(readLe(bytes, offset + 6, 8))});
        offset += size;
    }
    return result;
}

// Works bit by bit with the highest bit first, each byte entering at the top. The single byte 0x01
// moves up to the top bit in seven shifts, and the eighth leaves 0x04C11DB7.
uint32_t crc(const uint8_t* bytes, size_t size)
{
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        value ^= static_cast<uint32_t>(bytes[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x80000000u) ? (value << 1) ^ 0x04C11DB7u : value << 1;
    }
    return value;
}

// Works on its own copy, so the caller's string stays as it was. The stream must hold at least one
// page.
std::string withLastGranule(std::string bytes, int64_t granulePosition)
{
    const Page last = pages(bytes).back();
    writeLe(bytes, last.offset + 6, static_cast<uint64_t>(granulePosition), 8);
    // The checksum counts its own field as zero, so the old value is wiped before the sum is
    // taken.
    writeLe(bytes, last.offset + 22, 0, 4);
    const uint32_t sum = crc(reinterpret_cast<const uint8_t*>(bytes.data()) + last.offset, last.size);
    writeLe(bytes, last.offset + 22, sum, 4);
    return bytes;
}

// The same seed gives the same bytes. A size below four cuts the pattern itself short, so size 2
// gives "Og".
std::string oggsAndNoise(size_t size, uint32_t seed)
{
    std::string bytes = "OggS";
    std::mt19937 random(seed);
    while (bytes.size() < size)
        bytes.push_back(static_cast<char>(random() & 0xff));
    bytes.resize(size);
    return bytes;
}

}

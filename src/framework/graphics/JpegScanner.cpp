#include "framework/graphics/JpegScanner.h"

#include "framework/core/ByteReader.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint8_t MarkerPrefix = 0xFF;
constexpr uint8_t StartOfImage = 0xD8;
constexpr uint8_t EndOfImage = 0xD9;
constexpr uint8_t HuffmanTables = 0xC4;
constexpr uint8_t StartOfScan = 0xDA;
constexpr uint8_t FirstFrameHeader = 0xC0;
constexpr uint8_t ProgressiveFrameHeader = 0xC2;
constexpr int MaxTableCodes = 256;

uint8_t byteOrZero(stdext::ByteReader& reader)
{
    return reader.atEnd() ? 0 : reader.readU8();
}

// Markers that stand alone: stuffing inside entropy-coded data, restarts,
// start of image and the temporary marker.
bool hasNoSegment(uint8_t marker)
{
    return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= StartOfImage);
}

class HuffmanWalk
{
public:
    explicit HuffmanWalk(std::span<const uint8_t> file) : m_reader(file) {}

    bool run()
    {
        while (!m_reader.atEnd()) {
            if (m_reader.readU8() != MarkerPrefix)
                continue;
            // Fill bytes before a marker.
            uint8_t marker = MarkerPrefix;
            while (marker == MarkerPrefix && !m_reader.atEnd())
                marker = m_reader.readU8();
            if (marker == EndOfImage || marker == MarkerPrefix)
                return true;
            if (hasNoSegment(marker))
                continue;
            const int high = byteOrZero(m_reader);
            const int length = high << 8 | byteOrZero(m_reader);
            if (marker == HuffmanTables) {
                if (!readTables(length - 2))
                    return false;
                continue;
            }
            if (length < 2)
                return true;
            const size_t segmentEnd = m_reader.position() + std::min<size_t>(length - 2, m_reader.remaining());
            if (marker == StartOfScan && !scanTablesDefined())
                return false;
            if (!m_frameSeen && marker >= FirstFrameHeader && marker <= ProgressiveFrameHeader) {
                m_frameSeen = true;
                m_progressive = marker == ProgressiveFrameHeader;
            }
            m_reader.seek(std::max(segmentEnd, m_reader.position()));
        }
        return true;
    }

private:
    // A DHT segment, table by table while its length lasts, as stb_image reads
    // it (a table may run past the length; stb_image then refuses the segment
    // after building it).
    bool readTables(int remaining)
    {
        while (remaining > 0) {
            const uint8_t table = byteOrZero(m_reader);
            const int tableClass = table >> 4;
            const int index = table & 15;
            // stb_image refuses the segment before building this table.
            if (tableClass > 1 || index > 3)
                return true;
            int codes = 0;
            for (int i = 0; i < 16; ++i)
                codes += byteOrZero(m_reader);
            if (codes > MaxTableCodes)
                return false;
            m_defined[tableClass][index] = true;
            m_reader.skip(std::min<size_t>(static_cast<size_t>(codes), m_reader.remaining()));
            remaining -= 17 + codes;
        }
        return true;
    }

    // The tables a scan decodes with: a sequential scan uses both of every
    // component's tables; a progressive one its DC tables when it starts at
    // coefficient 0, else its AC tables.
    bool scanTablesDefined()
    {
        const int components = std::min<int>(byteOrZero(m_reader), 4);
        std::array<uint8_t, 4> selectors{};
        for (int i = 0; i < components; ++i) {
            byteOrZero(m_reader);
            selectors[i] = byteOrZero(m_reader);
        }
        const uint8_t spectralStart = byteOrZero(m_reader);
        const bool usesDc = !m_progressive || spectralStart == 0;
        const bool usesAc = !m_progressive || spectralStart != 0;
        for (int i = 0; i < components; ++i) {
            const int dc = selectors[i] >> 4;
            const int ac = selectors[i] & 15;
            // stb_image refuses selectors past 3 itself.
            if (dc > 3 || ac > 3)
                return true;
            if ((usesDc && !m_defined[0][dc]) || (usesAc && !m_defined[1][ac]))
                return false;
        }
        return true;
    }

    stdext::ByteReader m_reader;
    std::array<std::array<bool, 4>, 2> m_defined{};
    bool m_frameSeen = false;
    bool m_progressive = false;
};

}

bool jpegHuffmanTablesUsable(std::span<const uint8_t> file)
{
    return HuffmanWalk(file).run();
}

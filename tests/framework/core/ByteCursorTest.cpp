/*
 * Checks a cursor that decodes integers, doubles and strings from bytes, and the matching cursor
 * that encodes them. Reader tests feed literal bytes and compare the decoded values with the
 * cursor position; writer tests compare the bytes produced or hand them back to a reader. Two
 * kinds of output are covered: a vector that grows with each write, and a fixed array that refuses
 * what does not fit. A refused access must throw stdext::exception and leave the cursor or the
 * bytes as they were.
 */
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/ByteReader.h"
#include "framework/core/ByteWriter.h"
#include "framework/core/stdext/Exception.h"

namespace {

using stdext::ByteReader;
using stdext::ByteWriter;

TEST(ByteReaderTest, ReadsLittleEndianIntegersOfEveryWidth)
{
    // 1 + 2 + 4 + 8 = 15 bytes, so the end is reached exactly only if each read advances by its
    // own width. The low byte comes first: 0x34, 0x12 reads as 0x1234.
    const std::array<uint8_t, 15> bytes{0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12,
                                        0xef, 0xcd, 0xab, 0x89, 0x67, 0x45, 0x23, 0x01};
    ByteReader reader(bytes);
    EXPECT_EQ(reader.readU8(), 0x01);
    EXPECT_EQ(reader.readU16(), 0x1234);
    EXPECT_EQ(reader.readU32(), 0x12345678u);
    EXPECT_EQ(reader.readU64(), 0x0123456789abcdefull);
    EXPECT_TRUE(reader.atEnd());
}

TEST(ByteReaderTest, BigEndianReadsTakeTheMostSignificantByteFirst)
{
    const std::array<uint8_t, 7> bytes{0x12, 0x34, 0x89, 0xab, 0xcd, 0xef, 0x01};
    ByteReader reader(bytes);
    EXPECT_EQ(reader.readU16BE(), 0x1234);
    EXPECT_EQ(reader.readU32BE(), 0x89abcdefu);
    // Two and four bytes are consumed, so one is left for a two-byte read. The refusal must not
    // take that byte, hence position 6.
    EXPECT_THROW(reader.readU16BE(), stdext::exception);
    EXPECT_EQ(reader.position(), 6u);

    std::vector<uint8_t> out;
    // The writer is a temporary; its bytes stay because it appends to the caller's vector.
    ByteWriter(out).writeU32BE(0x89abcdefu);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x89, 0xab, 0xcd, 0xef}));
}

TEST(ByteReaderTest, SignedReadsAreTwosComplement)
{
    const std::array<uint8_t, 7> bytes{0xff, 0xfe, 0xff, 0x00, 0x00, 0x00, 0x80};
    ByteReader reader(bytes);
    EXPECT_EQ(reader.readI8(), -1);
    EXPECT_EQ(reader.readI16(), -2);
    EXPECT_EQ(reader.readI32(), INT32_MIN);
}

// Values are read and written at every offset of a buffer: nothing may depend
// on the alignment of the bytes.
TEST(ByteReaderTest, ReadsAtAnyAlignment)
{
    // The low half has its top bit set and the high half is 1. Sign-extending the low half before
    // joining would spoil 0x180000000. From two bytes in, the reads see 00 80 01 00, which is
    // 0x8000 or 0x00018000 (98304).
    const std::array<uint8_t, 8> bytes{0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00};
    for (size_t offset = 0; offset < 8; ++offset) {
        std::array<uint8_t, 16> buffer{};
        std::copy(bytes.begin(), bytes.end(), buffer.begin() + static_cast<std::ptrdiff_t>(offset));
        ByteReader reader(buffer, offset + 2);
        EXPECT_EQ(reader.readU16(), 0x8000u);
        reader.seek(offset + 2);
        EXPECT_EQ(reader.readU32(), 0x00018000u);
        reader.seek(offset + 2);
        EXPECT_EQ(reader.readI32(), 98304);
        reader.seek(offset);
        EXPECT_EQ(reader.readU64(), 0x0000000180000000ull);
        reader.seek(offset);
        EXPECT_EQ(reader.readI64(), 6442450944LL);
    }

    // Both halves have only their top bit set, so a sign-extended low half would show up as
    // 0xffffffff80000000.
    const std::array<uint8_t, 8> minimum{0, 0, 0, 0x80, 0, 0, 0, 0x80};
    ByteReader reader(minimum);
    EXPECT_EQ(reader.readI32(), INT32_MIN);
    reader.seek(0);
    EXPECT_EQ(reader.readI64(), static_cast<int64_t>(0x8000000080000000ull));
}

TEST(ByteWriterTest, WritesAtAnyAlignmentAndNothingBesideTheValue)
{
    for (size_t offset = 0; offset < 8; ++offset) {
        // The largest offset, 7, plus 12 written bytes ends at 19, so the byte checked after the
        // value is still inside the array.
        std::array<uint8_t, 24> buffer{};
        ByteWriter writer(buffer, offset);
        writer.writeU32(0x12345678);
        writer.writeU64(0x0102030405060708ull);
        const uint8_t* p = buffer.data() + offset;
        EXPECT_EQ((std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]}), (std::array<uint8_t, 4>{0x78, 0x56, 0x34, 0x12}));
        EXPECT_EQ(p[4], 0x08);
        EXPECT_EQ(p[11], 0x01);
        // At offset 0 there is no earlier byte, and the conditional keeps offset - 1 from wrapping
        // around.
        EXPECT_EQ(offset == 0 ? 0 : buffer[offset - 1], 0); // nothing written before the first value
        EXPECT_EQ(buffer[offset + 12], 0);                  // nor after the last
        EXPECT_EQ(ByteReader(buffer, offset + 4).readU64(), 0x0102030405060708ull);
    }
}

// Every width refused one byte short, with the offset in the message and the
// cursor left in place so a caller can report or retry.
TEST(ByteReaderTest, ReadPastTheEndThrowsWithOffsetAndKeepsCursor)
{
    const std::array<uint8_t, 8> bytes{};
    // Each start leaves one byte too few: from 5, three bytes remain for a four-byte read.
    struct Case { size_t start; std::function<void(ByteReader&)> read; };
    const Case cases[] = {
        {8, [](ByteReader& r) { r.readU8(); }},
        {7, [](ByteReader& r) { r.readU16(); }},
        {5, [](ByteReader& r) { r.readU32(); }},
        {1, [](ByteReader& r) { r.readU64(); }},
        {3, [](ByteReader& r) { r.readBytes(6); }},
        {3, [](ByteReader& r) { r.skip(6); }},
    };
    for (const auto& c : cases) {
        ByteReader reader(bytes, c.start);
        try {
            c.read(reader);
            ADD_FAILURE() << "no error at offset " << c.start;
        } catch (const stdext::exception& e) {
            EXPECT_NE(std::string(e.what()).find("offset " + std::to_string(c.start)), std::string::npos) << e.what();
        }
        EXPECT_EQ(reader.position(), c.start);
    }
}

TEST(ByteReaderTest, StringsCarryA16BitLength)
{
    // The length is 3 and the text holds a zero byte, so the expected string needs an explicit
    // length; built from the literal alone it would stop after 'a'.
    const std::array<uint8_t, 6> bytes{0x03, 0x00, 'a', 0x00, 'c', 0xff};
    ByteReader reader(bytes);
    EXPECT_EQ(reader.readString(), std::string("a\0c", 3));
    EXPECT_EQ(reader.remaining(), 1u);

    // A length beyond the buffer is refused without consuming the length.
    const std::array<uint8_t, 4> cut{0xff, 0xff, 'x', 'y'};
    ByteReader truncated(cut);
    EXPECT_THROW(truncated.readString(), stdext::exception);
    EXPECT_EQ(truncated.position(), 0u);
}

TEST(ByteReaderTest, SeekBeyondTheEndIsRefused)
{
    const std::array<uint8_t, 4> bytes{};
    // A position equal to the size is the valid end position; one more is refused, by the
    // constructor as well as by seek.
    EXPECT_THROW(ByteReader(bytes, 5), stdext::exception);
    ByteReader reader(bytes);
    EXPECT_NO_THROW(reader.seek(4));
    EXPECT_THROW(reader.seek(5), stdext::exception);
    EXPECT_THROW(reader.peekU8(), stdext::exception);
}

TEST(ByteWriterTest, RoundTripsThroughTheReader)
{
    std::vector<uint8_t> out;
    ByteWriter writer(out);
    writer.writeU8(7);
    writer.writeI16(-300);
    writer.writeU32(0xdeadbeef);
    writer.writeI64(-5);
    writer.writeDouble(2.5);
    writer.writeString("hello");

    // Reads must repeat the order and widths of the writes, since nothing in the bytes tells one
    // type from another.
    ByteReader reader(out);
    EXPECT_EQ(reader.readU8(), 7);
    EXPECT_EQ(reader.readI16(), -300);
    EXPECT_EQ(reader.readU32(), 0xdeadbeefu);
    EXPECT_EQ(reader.readI64(), -5);
    EXPECT_EQ(reader.readDouble(), 2.5);
    EXPECT_EQ(reader.readString(), "hello");
    EXPECT_TRUE(reader.atEnd());
}

TEST(ByteWriterTest, FixedSpanRefusesWritesThatDoNotFitAndKeepsBytes)
{
    std::array<uint8_t, 5> bytes{1, 2, 3, 4, 5};
    ByteWriter writer(bytes, 2);
    EXPECT_THROW(writer.writeU32(0), stdext::exception);
    EXPECT_EQ(writer.position(), 2u);
    EXPECT_THROW(writer.writeString("ab"), stdext::exception); // 2 + 2 bytes > 3 left
    // Comparing the whole array shows that the two-byte length was not stored before the text was
    // found too long.
    EXPECT_EQ(bytes, (std::array<uint8_t, 5>{1, 2, 3, 4, 5}));
    writer.writeU16(0xaabb);
    writer.writeU8(0xcc);
    EXPECT_EQ(bytes, (std::array<uint8_t, 5>{1, 2, 0xbb, 0xaa, 0xcc}));
}

TEST(ByteWriterTest, OverlongStringIsRefused)
{
    std::vector<uint8_t> out;
    ByteWriter writer(out);
    // A 16-bit length ends at 65535, so this is one character too many. The empty vector shows
    // that no length was appended first.
    EXPECT_THROW(writer.writeString(std::string(65536, 'x')), stdext::exception);
    EXPECT_TRUE(out.empty());
}

}

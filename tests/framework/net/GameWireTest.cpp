// The loopback server's own framing, checked against published and
// hand-computed values, since the client's tests trust it.
#include "support/GameWire.h"

#include <gtest/gtest.h>

using namespace std::string_literals;
using gamewire::WireFormat;

namespace {

struct XteaVector
{
    gamewire::XteaKey key;
    uint32_t plain[2];
    uint32_t cipher[2];
};

// The published XTEA test vectors (words as their hexadecimal digits read).
const XteaVector XteaVectors[] = {
    {{0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F}, {0x41424344, 0x45464748}, {0x497DF3D0, 0x72612CB5}},
    {{0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F}, {0x41414141, 0x41414141}, {0xE78F2D13, 0x744341D8}},
    {{0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F}, {0x5A5B6E27, 0x8948D77F}, {0x41414141, 0x41414141}},
    {{0, 0, 0, 0}, {0x41424344, 0x45464748}, {0xA0390589, 0xF8B8EFA5}},
    {{0, 0, 0, 0}, {0x41414141, 0x41414141}, {0xED23375A, 0x821A8C2D}},
    {{0, 0, 0, 0}, {0x70E1225D, 0x6E4E7655}, {0x41414141, 0x41414141}},
};

// The block is worked on in place, so the decipher step starts from what the encipher step left. A
// fault in the first shows up in both halves of the check.
TEST(GameWireXtea, MatchesThePublishedVectorsBothWays)
{
    for (const XteaVector& v : XteaVectors) {
        uint32_t block[2] = {v.plain[0], v.plain[1]};
        gamewire::xteaEncipher(block, v.key);
        EXPECT_EQ(block[0], v.cipher[0]);
        EXPECT_EQ(block[1], v.cipher[1]);
        gamewire::xteaDecipher(block, v.key);
        EXPECT_EQ(block[0], v.plain[0]);
        EXPECT_EQ(block[1], v.plain[1]);
    }
}

TEST(GameWireXtea, TakesEachBlockAsTwoLittleEndianWords)
{
    const XteaVector& v = XteaVectors[0];
    // The words 0x41424344 and 0x45464748 lie in memory lowest byte first, as 44 43 42 41 and 48
    // 47 46 45. The same block is given twice, so equal halves afterwards show that each is
    // enciphered on its own.
    std::string bytes = "\x44\x43\x42\x41\x48\x47\x46\x45"s + "\x44\x43\x42\x41\x48\x47\x46\x45"s;
    gamewire::xteaEncrypt(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), v.key);
    EXPECT_EQ(bytes.substr(0, 8), gamewire::u32(v.cipher[0]) + gamewire::u32(v.cipher[1]));
    EXPECT_EQ(bytes.substr(8), bytes.substr(0, 8)) << "no chaining";
}

TEST(GameWireChecksum, IsAdler32)
{
    EXPECT_EQ(gamewire::adler32(""), 1u);
    EXPECT_EQ(gamewire::adler32("Wikipedia"), 0x11E60398u);
}

struct FrameCase
{
    const char* name;
    WireFormat format;
    std::string frame;
};

// Names just the two members that matter here and leaves the rest of the format at its defaults.
WireFormat blockCount()
{
    WireFormat format;
    format.layout = WireFormat::Layout::BlockCount;
    format.integrity = WireFormat::Integrity::Sequence;
    return format;
}

// The byte count covers the integrity field: 4 + 3 = 7. For "abc" the Adler sums are 1 + 97 + 98 +
// 99 = 0x127 and 98 + 196 + 295 = 0x24D, giving 27 01 4D 02. In the block layout the count byte 4,
// the text and 4 zeros make 8 bytes, one block, and the sequence number is not counted.
const FrameCase FrameCases[] = {
    {"ByteCount",
     {},
     "\x03\x00"
     "abc"s},
    {"ByteCountChecksum",
     {WireFormat::Layout::ByteCount, WireFormat::Integrity::Checksum, {}},
     "\x07\x00"
     "\x27\x01\x4D\x02"
     "abc"s},
    {"ByteCountSequence",
     {WireFormat::Layout::ByteCount, WireFormat::Integrity::Sequence, {}},
     "\x07\x00"
     "\x00\x00\x00\x00"
     "abc"s},
    {"BlockCountSequence", blockCount(),
     "\x01\x00"
     "\x00\x00\x00\x00"
     "\x04"
     "abc"
     "\x00\x00\x00\x00"s},
};

class GameWireFrame : public testing::TestWithParam<FrameCase>
{};

TEST_P(GameWireFrame, IsLaidOutAsDescribedAndReadsBack)
{
    // A new writer for each case, since the expected frames carry sequence number 0.
    gamewire::FrameWriter writer;
    EXPECT_EQ(writer.frame(GetParam().format, "abc"), GetParam().frame);
    const gamewire::DecodedFrame decoded = gamewire::decodeFrame(GetParam().format, GetParam().frame);
    EXPECT_EQ(decoded.problem, "");
    EXPECT_EQ(decoded.body, "abc");
    EXPECT_TRUE(decoded.checksumValid);
}

INSTANTIATE_TEST_SUITE_P(Layouts, GameWireFrame, testing::ValuesIn(FrameCases),
                         [](const testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

}

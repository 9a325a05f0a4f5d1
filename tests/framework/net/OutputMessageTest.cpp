/*
 * Checks how an outgoing message is built: appends write the body behind the header room, then
 * prepends put padding, counts, checksum or sequence number in front of it, working back towards
 * position 0. Header position, write position and size are kept apart, and the tests compare them
 * together with the bytes as one State to show that a refused call changed nothing. The header
 * room is taken from the session's client version at construction and reset, 8 bytes at the
 * fixture's version 0. The RSA tests encrypt the block that ends at the write position, using the
 * public key set in the global g_crypt.
 */
#include "MessageTestSupport.h"

#include "framework/net/Crypt.h"
#include "framework/net/OutputMessage.h"
#include "support/AllocationCounter.h"
#include "support/TestRsaKey.h"

#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

using namespace std::string_literals;

namespace {

constexpr const char* BufferFull = "OutputMessage max buffer size reached";

// Calls zlib directly, so the expected value does not come from the message code under test.
uint32_t adler(std::string_view bytes)
{
    return static_cast<uint32_t>(
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string littleEndian32(uint32_t value)
{
    return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
            static_cast<char>(value >> 24)};
}

class OutputMessageTest : public testing::Test
{
protected:
    // Positions and size, compared whole.
    struct State
    {
        uint16_t headerPos;
        uint32_t writePos;
        uint32_t size;
        std::string bytes;
        bool operator==(const State&) const = default;
    };
    // The bytes are copied into a string of their own, so a state taken before a call does not
    // change along with the buffer.
    State state() const
    {
        return {message.getHeaderPos(), message.getWritePos(), message.getMessageSize(),
                std::string(message.getBuffer())};
    }

    // Must stay declared before message, which looks up the version while it is constructed.
    SessionVersion version;
    OutputMessage message;
};

TEST_F(OutputMessageTest, WritingStartsBehindTheHeaderRoomOfTheVersion)
{
    for (const HeaderRoomCase c : HeaderRoomCases) {
        version.set(c.version);
        OutputMessage fresh;
        EXPECT_EQ(fresh.getWritePos(), c.room) << c.version;
        EXPECT_EQ(fresh.getMessageSize(), 0u);
        // Gives the reset something to clear, so that size 0 afterwards means more than an
        // untouched message.
        message.addU32(1);
        message.reset();
        EXPECT_EQ(message.getWritePos(), c.room) << c.version;
        EXPECT_EQ(message.getMessageSize(), 0u);
    }
}

struct AppendCase
{
    const char* name;
    std::function<void(OutputMessage&)> append;
    std::string bytes;
};

// Each case pairs an append with the exact bytes it adds. 258 = 0x0102 becomes 02 01, and a string
// is preceded by its two-byte length, with a zero inside the text counted like any other byte.
// Padding of zero or fewer bytes adds nothing.
const AppendCase AppendCases[] = {
    {"U8", [](OutputMessage& m) { m.addU8(0xAB); }, "\xAB"s},
    {"U16", [](OutputMessage& m) { m.addU16(258); }, "\x02\x01"s},
    {"U32", [](OutputMessage& m) { m.addU32(0x04030201); }, "\x01\x02\x03\x04"s},
    {"U64", [](OutputMessage& m) { m.addU64(0x0807060504030201); }, "\x01\x02\x03\x04\x05\x06\x07\x08"s},
    {"String", [](OutputMessage& m) { m.addString("hi\0"s); }, "\x03\x00hi\x00"s},
    {"EmptyString", [](OutputMessage& m) { m.addString(""); }, "\x00\x00"s},
    {"Bytes", [](OutputMessage& m) { m.addBytes("\x00\xFFz"s); }, "\x00\xFFz"s},
    {"Padding", [](OutputMessage& m) { m.addPaddingBytes(3, 0x2A); }, "***"},
    {"NegativePadding", [](OutputMessage& m) { m.addPaddingBytes(-3, 0x2A); }, ""},
    {"NoPadding", [](OutputMessage& m) { m.addPaddingBytes(0, 0x2A); }, ""},
};

void PrintTo(const AppendCase& c, std::ostream* out)
{
    *out << c.name;
}

class OutputMessageAppend : public OutputMessageTest, public testing::WithParamInterface<AppendCase>
{
};

TEST_P(OutputMessageAppend, WritesItsBytesAtTheWritePosition)
{
    message.addU8(0x11);
    GetParam().append(message);
    EXPECT_EQ(message.getBuffer(), "\x11" + GetParam().bytes);
    // 8 bytes of header room and the one byte written first.
    EXPECT_EQ(message.getWritePos(), 8 + 1 + GetParam().bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Kinds, OutputMessageAppend, testing::ValuesIn(AppendCases),
                         [](const testing::TestParamInfo<AppendCase>& info) { return info.param.name; });

// The appends that write at least one byte.
std::vector<AppendCase> growingAppends()
{
    // The overflow tests take the size less one as the room to leave. An empty case would wrap
    // that to a huge number, and it could not overflow anyway.
    std::vector<AppendCase> cases;
    for (const AppendCase& c : AppendCases)
        if (!c.bytes.empty())
            cases.push_back(c);
    return cases;
}

// A suite of its own, so that it can be instantiated with the filtered cases instead of the full
// table.
class OutputMessageOverflow : public OutputMessageAppend
{
};

TEST_P(OutputMessageOverflow, ChangesNothingWhenItDoesNotFit)
{
    // One byte less than the append needs. For the string case that leaves 4 of 5 bytes, so its
    // length field would fit, yet it must not be written before the text is known to fit.
    const size_t room = GetParam().bytes.size() - 1;
    message.addPaddingBytes(static_cast<int32_t>(65536 - 8 - room), 0);
    const State before = state();
    EXPECT_THAT([&] { GetParam().append(message); }, throwsText(BufferFull));
    EXPECT_EQ(state(), before);
}

// The write position is back at the body start with the whole buffer ahead of it, but the size is
// already full. The append must be refused all the same, because each one adds to the size even
// where it overwrites.
TEST_P(OutputMessageOverflow, StopsAtTheMessageEndLeftBehindTheWritePosition)
{
    message.addPaddingBytes(65536 - 8, 0);
    message.setWritePos(8);
    const State before = state();
    EXPECT_THAT([&] { GetParam().append(message); }, throwsText(BufferFull));
    EXPECT_EQ(state(), before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OutputMessageOverflow, testing::ValuesIn(growingAppends()),
                         [](const testing::TestParamInfo<AppendCase>& info) { return info.param.name; });

TEST_F(OutputMessageTest, TheBodyHoldsTheBufferLessTheHeaderRoom)
{
    for (const uint16_t v : {uint16_t{1404}, uint16_t{1405}}) {
        version.set(v);
        message.reset();
        // 65528 bytes at version 1404 and 65529 at 1405, where the header room is one byte
        // smaller.
        const size_t body = 65536 - message.getMaxHeaderSize();
        message.addBytes(std::string(body - 1, 'x'));
        message.addU8(1);
        EXPECT_EQ(message.getMessageSize(), body);
        EXPECT_THAT([&] { message.addU8(1); }, throwsText(BufferFull));
        EXPECT_EQ(message.getMessageSize(), body);
    }
}

// Two limits apply in turn. 65537 bytes fail the length check, while 65536 pass it and then fail
// for lack of room. Neither may leave a length field behind.
TEST_F(OutputMessageTest, AStringPastSixtyFourKibibytesIsRefusedByLength)
{
    EXPECT_THAT([&] { message.addString(std::string(65537, 'x')); }, throwsText("string length > 65536"));
    EXPECT_THAT([&] { message.addString(std::string(65536, 'x')); }, throwsText(BufferFull));
    EXPECT_EQ(message.getMessageSize(), 0u);
}

TEST_F(OutputMessageTest, SetBufferStartsOver)
{
    message.addU32(7);
    message.setBuffer("abc");
    EXPECT_EQ(message.getBuffer(), "abc");
    EXPECT_EQ(message.getWritePos(), 11u);
    // One byte too many. The old contents are gone by then, because the reset comes before the
    // refused append.
    EXPECT_THAT([&] { message.setBuffer(std::string(65536 - 7, 'x')); }, throwsText(BufferFull));
    EXPECT_EQ(message.getMessageSize(), 0u);
}

// Position 12 is body offset 4, so the four bytes replace existing ones and the size still grows
// from 100 to 104. Cutting the size to 3 in turn leaves the write position at 12 + 4 = 16. Code
// that moves one has to set the other itself.
TEST_F(OutputMessageTest, WritePositionAndSizeAreStoredApart)
{
    message.addBytes(std::string(100, 'a'));
    message.setWritePos(12);
    message.addU32(0x44434241);
    EXPECT_EQ(message.getMessageSize(), 104u);
    EXPECT_EQ(message.getBuffer().substr(0, 8), "aaaaABCD");
    message.setMessageSize(3);
    EXPECT_EQ(message.getBuffer(), "aaa");
    EXPECT_EQ(message.getWritePos(), 16u);
}

TEST_F(OutputMessageTest, TheSizeCannotReachPastTheBuffer)
{
    message.setMessageSize(65536 - 8);
    EXPECT_EQ(message.getBuffer().size(), 65536u - 8);
    EXPECT_THAT([&] { message.setMessageSize(65536 - 7); }, throwsText(BufferFull));
    EXPECT_EQ(message.getMessageSize(), 65536u - 8);
}

// Count byte, body and padding together must fill whole blocks of 8. A body of 7 makes 1 + 7 = 8
// and needs none, a body of 8 makes 9 and needs 7, and an empty one still becomes a full block.
TEST_F(OutputMessageTest, PaddingCompletesEightByteBlocksBehindItsCountByte)
{
    struct Case
    {
        size_t body;
        uint8_t padding;
    };
    for (const Case c : {Case{7, 0}, Case{8, 7}, Case{0, 7}, Case{14, 1}}) {
        message.reset();
        message.addBytes(std::string(c.body, 'b'));
        message.prependPadding();
        EXPECT_EQ(message.getBuffer(), static_cast<char>(c.padding) + std::string(c.body, 'b') +
                                           std::string(c.padding, '\0'))
            << c.body;
        EXPECT_EQ(message.getMessageSize() % 8, 0u);
    }
}

// The order matters: the checksum covers the length field, so the length has to be in place first.
// The header position goes from 8 to 6 to 2, while the write position stays at 8 + 4 = 12.
TEST_F(OutputMessageTest, LengthThenChecksumFrameTheBody)
{
    message.addBytes("body");
    message.prependLength();
    message.prependChecksum();
    const std::string lengthAndBody = "\x04\x00"s + "body";
    EXPECT_EQ(message.getBuffer(), littleEndian32(adler(lengthAndBody)) + lengthAndBody);
    EXPECT_EQ(message.getHeaderPos(), 2);
    EXPECT_EQ(message.getWritePos(), 12u);
}

TEST_F(OutputMessageTest, PrependsWriteLittleEndianFieldsInFront)
{
    // What is prepended last stands first, so the 16-bit field 02 03 comes before 01.
    message.addU8(0xEE);
    message.prependU8(0x01);
    message.prependU16(0x0302);
    EXPECT_EQ(message.getBuffer(), "\x02\x03\x01\xEE"s);
    message.reset();
    message.prependSequence(0x80000001);
    EXPECT_EQ(message.getBuffer(), "\x01\x00\x00\x80"s);
}

// The count is (size - 4) / 8 rounded down: 27 gives 23 / 8 = 2. Sizes below 4 must give 0 and not
// wrap below zero.
TEST_F(OutputMessageTest, TheBlockCountLeavesOutTheFirstFourBytes)
{
    struct Case
    {
        size_t size;
        uint16_t blocks;
    };
    for (const Case c : {Case{0, 0}, Case{3, 0}, Case{4, 0}, Case{12, 1}, Case{20, 2}, Case{27, 2}}) {
        message.reset();
        message.addBytes(std::string(c.size, 'x'));
        message.prependBlockCount();
        EXPECT_EQ(message.getBuffer().substr(0, 2), std::string({static_cast<char>(c.blocks), '\0'})) << c.size;
    }
}

TEST_F(OutputMessageTest, PrependsStopAtTheHeaderRoomOfTheReset)
{
    version.set(1405);
    message.reset();
    message.addU8(1);
    // The session moves to the old layout before the framing prepends its 8 bytes.
    version.set(1404);
    // The message keeps the 7 bytes of room from its reset, although the version now stands for 8.
    // These two prepends move the header position from 7 to 5 to 1, so another 16-bit field must
    // be refused while a single byte still fits.
    message.prependU16(1);
    message.prependChecksum();
    State before = state();
    EXPECT_THROW(message.prependU16(1), stdext::exception);
    EXPECT_EQ(state(), before);
    message.prependU8(2);
    EXPECT_EQ(message.getHeaderPos(), 0);
    before = state();
    EXPECT_THROW(message.prependU8(3), stdext::exception);
    // Its zero bytes would fit, its count byte would not.
    EXPECT_THROW(message.prependPadding(), stdext::exception);
    EXPECT_EQ(state(), before);
}

// In the old layout the region starts at the length field, 8 - 2 = 6, and stays there when more is
// prepended. In the block layout it follows the header position: 7 - 1 = 6 after the padding's
// count byte, then 4 after two more bytes.
TEST_F(OutputMessageTest, TheXteaRegionDependsOnTheLayout)
{
    message.addU32(1);
    message.prependLength();
    message.prependU16(9);
    EXPECT_EQ(message.getXteaRegion(), 6);
    version.set(1405);
    message.reset();
    message.addU32(1);
    message.prependPadding();
    EXPECT_EQ(message.getXteaRegion(), 6);
    message.prependU16(1);
    EXPECT_EQ(message.getXteaRegion(), 4);
}

TEST_F(OutputMessageTest, FixedWidthAppendsAllocateNothing)
{
    const size_t before = allocationCount();
    message.addU8(1);
    message.addU16(2);
    message.addU32(3);
    message.addU64(4);
    message.addPaddingBytes(5, 6);
    message.prependLength();
    message.prependChecksum();
    EXPECT_EQ(allocationCount(), before);
    // The appends write 1 + 2 + 4 + 8 + 5 = 20 bytes and the prepends 2 + 4.
    EXPECT_EQ(message.getMessageSize(), 26u);
}

class OutputMessageRsa : public OutputMessageTest
{
protected:
    void SetUp() override { g_crypt.rsaSetPublicKey(key->n, key->e); }

    // A block of the key's size with a leading zero, the form that decryptRsa accepts on the
    // reading side.
    std::vector<uint8_t> plainBlock() const
    {
        std::vector<uint8_t> block(key->size, 0x5C);
        block[0] = 0;
        return block;
    }

    const TestRsaKey* key = &sharedTestRsaKey();
};

// The block is found by counting the key's size back from the write position, so whatever was
// written earlier, here "head", must stay readable.
TEST_F(OutputMessageRsa, EncryptsTheBlockInFrontOfTheWritePosition)
{
    const std::vector<uint8_t> block = plainBlock();
    message.addBytes("head");
    message.addBytes(std::string(block.begin(), block.end()));
    message.encryptRsa();
    const std::vector<uint8_t> expected = key->power(block, key->e);
    EXPECT_EQ(message.getBuffer(), "head" + std::string(expected.begin(), expected.end()));
}

TEST_F(OutputMessageRsa, AMessageShorterThanTheBlockIsRefused)
{
    message.addBytes(std::string(key->size - 1, '\0'));
    const State before = state();
    EXPECT_THAT([&] { message.encryptRsa(); }, throwsText("insufficient bytes in buffer to encrypt"));
    EXPECT_EQ(state(), before);
}

// Having enough bytes in the message is not sufficient. With the write position at key->size - 1
// into the body the block would begin one byte inside the header room, and at key->size + 5 it
// would end one byte past the message.
TEST_F(OutputMessageRsa, TheBlockMustLieInsideTheMessage)
{
    message.addBytes(std::string(key->size + 4, '\0'));
    message.setWritePos(static_cast<uint16_t>(8 + key->size - 1));
    State before = state();
    EXPECT_THAT([&] { message.encryptRsa(); }, throwsText("insufficient bytes in buffer to encrypt"));
    EXPECT_EQ(state(), before);

    message.setWritePos(static_cast<uint16_t>(8 + key->size + 5));
    before = state();
    EXPECT_THAT([&] { message.encryptRsa(); }, throwsText("insufficient bytes in buffer to encrypt"));
    EXPECT_EQ(state(), before);
}

// A block of FF bytes is a number above the modulus, which RSA cannot encrypt. The error is thrown
// with the plain bytes still in place, so a caller that catches it holds an unencrypted message.
TEST_F(OutputMessageRsa, AFailedEncryptionIsReported)
{
    message.addBytes(std::string(key->size, '\xFF'));
    const State before = state();
    EXPECT_THAT([&] { message.encryptRsa(); }, throwsText("rsa encryption failed"));
    EXPECT_EQ(state(), before);
}

}

/*
 * Checks how an incoming message is read: fixed-width values, strings, decimals, skips, peeks, the
 * checksum and the RSA block. The fixture's receive resets one message and appends raw bytes, and
 * the tests then read from the body start and compare the value, the read size and the error text.
 * A recurring rule is that a refused read leaves the read position where it was. The sizes follow
 * from a 65536-byte buffer with 8 bytes of header room at the fixture's version 0, which leaves
 * 65528 for a body. The RSA tests also load keys into the global g_crypt.
 */
#include "MessageTestSupport.h"

#include "framework/net/Crypt.h"
#include "framework/net/InputMessage.h"
#include "support/AllocationCounter.h"
#include "support/TestRsaKey.h"

#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

using namespace std::string_literals;
using testing::ElementsAre;

namespace {

constexpr const char* Eof = "InputMessage eof reached";
constexpr const char* BufferFull = "InputMessage max buffer size reached";

class InputMessageTest : public testing::Test
{
protected:
    // A message whose unread bytes are these, as the framing leaves it.
    void receive(std::string_view bytes)
    {
        // The reset comes first, so a test can receive several times and each time starts reading
        // at the new bytes. Appending does not move the read position.
        message.resetForRead();
        message.appendBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }

    // Must stay declared before message: members are constructed in this order, and the message
    // asks for the client version while it is being constructed. It is also destroyed after the
    // message.
    SessionVersion version;
    InputMessage message;
};

TEST_F(InputMessageTest, AFreshMessageIsAtItsEnd)
{
    EXPECT_TRUE(message.eof());
    EXPECT_EQ(message.getUnreadSize(), 0);
    EXPECT_EQ(message.getReadSize(), 0);
    EXPECT_EQ(message.getMessageSize(), 0u);
    EXPECT_THAT([&] { message.getU8(); }, throwsText(Eof));
}

// One fixed-width read: the value is widened to 64 bits so that one function type serves each
// width, and width is how many bytes the read position must move.
struct ReadCase
{
    const char* name;
    std::function<uint64_t(InputMessage&)> read;
    uint64_t value;
    int width;
};

// Every fixed-width read takes its value lowest byte first.
const ReadCase ReadCases[] = {
    {"getU8", [](InputMessage& m) { return m.getU8(); }, 0x01, 1},
    {"getU16", [](InputMessage& m) { return m.getU16(); }, 0x0201, 2},
    {"getU32", [](InputMessage& m) { return m.getU32(); }, 0x04030201, 4},
    {"getU64", [](InputMessage& m) { return m.getU64(); }, 0x0807060504030201, 8},
    {"getI64", [](InputMessage& m) { return static_cast<uint64_t>(m.getI64()); }, 0x0807060504030201, 8},
};

void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.name;
}

class InputMessageRead : public InputMessageTest, public testing::WithParamInterface<ReadCase>
{
};

TEST_P(InputMessageRead, TakesLittleEndianValuesAndAdvances)
{
    // Nine bytes, one more than the widest read takes, so something is left unread in each case.
    // getU32, for example, gives 0x04030201 and leaves 9 - 4 = 5.
    receive("\x01\x02\x03\x04\x05\x06\x07\x08\x09"s);
    EXPECT_EQ(GetParam().read(message), GetParam().value);
    EXPECT_EQ(message.getReadSize(), GetParam().width);
    EXPECT_EQ(message.getUnreadSize(), 9 - GetParam().width);
}

// The first half leaves the read one byte short: width bytes with one already taken. The failed
// read must not consume the part that is there, so the read size stays 1. The second half gives
// exactly width bytes, which must be enough once and not twice.
TEST_P(InputMessageRead, ReadsExactlyTheRestThenFailsWithoutMoving)
{
    const int width = GetParam().width;
    receive(std::string(static_cast<size_t>(width), '\xAB'));
    message.getU8();
    ASSERT_THAT([&] { GetParam().read(message); }, throwsText(Eof));
    EXPECT_EQ(message.getReadSize(), 1);

    receive(std::string(static_cast<size_t>(width), '\x01'));
    GetParam().read(message);
    EXPECT_TRUE(message.eof());
    EXPECT_THAT([&] { GetParam().read(message); }, throwsText(Eof));
    EXPECT_EQ(message.getReadSize(), width);
}

INSTANTIATE_TEST_SUITE_P(Widths, InputMessageRead, testing::ValuesIn(ReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// After getU16 six bytes are left. That is enough for peekU32, which gives 0x12345678 from 78 56
// 34 12, but not for peekU64, which must throw although the buffer itself is far larger than the
// message.
TEST_F(InputMessageTest, PeeksLeaveThePositionForTheNextGet)
{
    receive("\x34\x12\x78\x56\x34\x12\xEF\xCD"s);
    EXPECT_EQ(message.peekU16(), 0x1234);
    EXPECT_EQ(message.peekU16(), 0x1234);
    EXPECT_EQ(message.getU16(), 0x1234);
    EXPECT_EQ(message.getReadSize(), 2);
    EXPECT_EQ(message.peekU8(), 0x78);
    EXPECT_EQ(message.peekU32(), 0x12345678u);
    EXPECT_EQ(message.getReadSize(), 2);
    EXPECT_THAT([&] { message.peekU64(); }, throwsText(Eof));
    EXPECT_EQ(message.getReadSize(), 2);
}

TEST_F(InputMessageTest, StringsAreALengthAndThatManyBytes)
{
    // The literals are split because a, b and c are hexadecimal digits and would otherwise be
    // taken into the escape before them. The s suffix keeps the zero bytes, which would end a
    // plain C string.
    receive("\x00\x00\x03\x00" "abc" "\x02\x00\x00\xFF"s);
    EXPECT_EQ(message.getString(), "");
    EXPECT_EQ(message.getString(), "abc");
    EXPECT_EQ(message.getString(), "\x00\xFF"s);
    EXPECT_TRUE(message.eof());

    // A skipped string moves past exactly its length and bytes.
    receive("\x03\x00" "abc" "\x02\x00" "de" "\x00\x00\x01"s);
    message.skipString();
    EXPECT_EQ(message.getString(), "de");
    message.skipString();
    EXPECT_EQ(message.getU8(), 1);
    EXPECT_TRUE(message.eof());
}

// The length is read before the shortage is known, so a failing read has to give those two bytes
// back. The lead byte 07 puts the start at 1, which tells a restored position from one merely
// reset to 0.
TEST_F(InputMessageTest, AStringLongerThanTheRestLeavesThePositionBeforeItsLength)
{
    const std::function<void()> reads[] = {[&] { message.getString(); }, [&] { message.skipString(); },
                                           [&] { message.getStringView(); }};
    for (const std::function<void()>& read : reads) {
        // In order: a length of 5 with three bytes behind it, half a length field, the largest
        // length with nothing behind it, and no bytes at all.
        for (const std::string& bytes : {"\x05\x00" "abc"s, "\x01"s, "\xFF\xFF"s, ""s}) {
            receive("\x07" + bytes);
            message.getU8();
            EXPECT_THAT(read, throwsText(Eof)) << bytes.size();
            EXPECT_EQ(message.getReadSize(), 1);
        }
    }
}

// Skipping and viewing end exactly where getString ends, a text longer than
// a short string's room included, and make no string; a view shows the text
// getString returns.
TEST_F(InputMessageTest, SkippedAndViewedStringsEndWhereAReadOneEndsAndAllocateNothing)
{
    const std::string longText(300, 'x');
    // The length of the long text is 300 = 0x012C, written as 2C 01. Behind the lead byte the four
    // strings end at read sizes 3, 8, 310 and 314, and the closing 09 proves that nothing past
    // them was taken.
    const std::string bytes = "\x07" "\x00\x00" "\x03\x00" "abc" "\x2C\x01"s + longText + "\x02\x00" "\x00\xFF"s + "\x09";
    std::vector<int32_t> readEnds;
    std::vector<std::string> texts;
    receive(bytes);
    message.getU8();
    for (int i = 0; i < 4; ++i) {
        texts.push_back(message.getString());
        readEnds.push_back(message.getReadSize());
    }
    for (const bool view : {false, true}) {
        receive(bytes);
        message.getU8();
        std::vector<std::string_view> viewed;
        viewed.reserve(texts.size());
        // Counted from here, after the reserve, so that storing the views adds no allocation of
        // its own. The strings made from the views for the comparison come after the count has
        // been checked.
        const size_t allocations = allocationCountOnThisThread();
        for (const int32_t end : readEnds) {
            if (view)
                viewed.push_back(message.getStringView());
            else
                message.skipString();
            EXPECT_EQ(message.getReadSize(), end) << view;
        }
        EXPECT_EQ(allocationCountOnThisThread(), allocations) << view;
        EXPECT_EQ(message.getU8(), 0x09);
        EXPECT_TRUE(message.eof());
        if (view)
            EXPECT_EQ(std::vector<std::string>(viewed.begin(), viewed.end()), texts);
    }
}

// The first byte is the number of decimal places and the next four are the raw value, offset by
// 0x7FFFFFFF. A raw value of offset + 12345 with 2 places gives 12345 / 100 = 123.45. Five zero
// bytes give (0 - 2147483647) / 1.
TEST_F(InputMessageTest, DecimalsAreAnOffsetRawValueOverAPowerOfTen)
{
    const uint32_t raw = 0x7FFFFFFFu + 12345;
    // Copies the number as it lies in memory, which matches the message's byte order on a
    // little-endian host.
    receive("\x02"s + std::string(reinterpret_cast<const char*>(&raw), 4) + "\x00\x00\x00\x00\x00"s);
    EXPECT_DOUBLE_EQ(message.getDecimal(), 123.45);
    EXPECT_DOUBLE_EQ(message.getDecimal(), -2147483647.0);
}

TEST_F(InputMessageTest, ADecimalCutShortReadsNothing)
{
    // Four bytes remain: the count of places and three of the four raw bytes. The count alone
    // could be read, yet the read size must go back to 0.
    receive("\x02\x01\x02\x03\x04"s.substr(0, 4));
    EXPECT_THAT([&] { message.getDecimal(); }, throwsText(Eof));
    EXPECT_EQ(message.getReadSize(), 0);
}

// setBuffer cannot stand in for receive in these tests: it leaves the position at the end, so a
// read straight after it meets the eof error.
TEST_F(InputMessageTest, SetBufferLeavesTheReadPositionBehindTheBytes)
{
    message.setBuffer("0123456789");
    EXPECT_EQ(message.getReadSize(), 10);
    EXPECT_EQ(message.getMessageSize(), 10u);
    EXPECT_TRUE(message.eof());
    EXPECT_EQ(message.getBuffer(), "0123456789");
    EXPECT_THAT([&] { message.getU8(); }, throwsText(Eof));
}

TEST_F(InputMessageTest, SetBufferFillsTheBufferBehindTheHeaderRoomAndNoMore)
{
    // 65536 - 8 = 65528 bytes is the largest body at version 0, and one more is refused.
    const std::string full(65536 - 8, 'x');
    message.setBuffer(full);
    EXPECT_EQ(message.getMessageSize(), full.size());
    EXPECT_THAT([&] { message.setBuffer(full + "y"); }, throwsText(BufferFull));
    // The reset came before the refusal.
    EXPECT_EQ(message.getMessageSize(), 0u);
}

TEST_F(InputMessageTest, HeaderRoomFollowsTheClientVersionAtEveryReset)
{
    for (const HeaderRoomCase c : HeaderRoomCases) {
        version.set(c.version);
        message.resetForRead();
        EXPECT_EQ(message.getMaxHeaderSize(), c.room) << c.version;
        EXPECT_EQ(message.getReadPos(), c.room) << c.version;
        // A message built now must agree with one that was reset, since both construction and
        // reset look up the version.
        InputMessage fresh;
        EXPECT_EQ(fresh.getReadPos(), c.room) << c.version;
    }
}

// Reserving 2 bytes moves the start back from position 8 to 6. The size field then fills 6 and 7,
// and reading it brings the position to 8, where the body begins. A header of 9 bytes exceeds the
// room of 8 and throws.
TEST_F(InputMessageTest, AReservedHeaderEndsAtTheBodyPosition)
{
    message.reserveHeader(2);
    const uint8_t size[] = {0x05, 0x00};
    message.appendBytes(size, 2);
    EXPECT_EQ(message.getU16(), 5);
    EXPECT_EQ(message.getReadPos(), message.getMaxHeaderSize());
    EXPECT_EQ(message.getHeaderSize(), 2);
    message.appendBytes(reinterpret_cast<const uint8_t*>("hello"), 5);
    EXPECT_EQ(message.getBuffer(), "\x05\x00hello"s);
    EXPECT_EQ(message.getUnreadSize(), 5);
    EXPECT_THROW(message.reserveHeader(9), stdext::exception);
}

// skipBytes may pass the end of the message: 3 + 1 + 100 gives a read size of 104 and an unread
// size of 4 - 104 = -100. Callers must therefore expect a negative unread size, and eof has to
// hold for it too.
TEST_F(InputMessageTest, SkipsAreUncheckedUntilTheNextRead)
{
    receive("abcd");
    message.skipBytes(3);
    EXPECT_EQ(message.getU8(), 'd');
    message.skipBytes(100);
    EXPECT_EQ(message.getReadSize(), 104);
    EXPECT_EQ(message.getUnreadSize(), -100);
    EXPECT_TRUE(message.eof());
    EXPECT_THAT([&] { message.getU8(); }, throwsText(Eof));
}

// Of six bytes, two are skipped, and a skip of 5 is refused with 4 left. The position has not
// moved, so the next read is 'c'. At the very end a skip of 0 still succeeds.
TEST_F(InputMessageTest, ATrySkipStepsOnlyOverBytesTheMessageHolds)
{
    receive("abcdef");
    EXPECT_TRUE(message.trySkip(2));
    EXPECT_FALSE(message.trySkip(5));
    EXPECT_EQ(message.getU8(), 'c');
    EXPECT_TRUE(message.trySkip(3));
    EXPECT_TRUE(message.eof());
    EXPECT_TRUE(message.trySkip(0));
    EXPECT_FALSE(message.trySkip(1));
    EXPECT_EQ(message.getReadSize(), 6);
    // Past an unchecked skip beyond the end nothing more is held.
    message.skipBytes(4);
    EXPECT_FALSE(message.trySkip(1));
    EXPECT_EQ(message.getReadSize(), 10);
}

// Unchecked against the message, a skip is still bounded by the buffer. From position 8 + 65000 =
// 65008 a further 600 would reach 65608, so it throws and moves nothing. The 527 bytes that remain
// lead to 65535, the furthest a skip goes here.
TEST_F(InputMessageTest, ASkipNeverWrapsBackIntoTheHeaderRoom)
{
    receive("abcd");
    message.skipBytes(65000);
    EXPECT_THAT([&] { message.skipBytes(600); }, throwsText(Eof));
    EXPECT_EQ(message.getReadSize(), 65000);
    message.skipBytes(65535 - 8 - 65000);
    EXPECT_EQ(message.getReadPos(), 65535u);
    EXPECT_THAT([&] { message.skipBytes(1); }, throwsText(Eof));
}

TEST_F(InputMessageTest, AMessageFillingTheBufferIsReadToItsLastByte)
{
    // With the whole header room reserved the message starts at position 0, so all 65536 bytes can
    // belong to it. The final getU32 ends at a read size of 65536, which no longer fits in 16
    // bits.
    message.reserveHeader(message.getMaxHeaderSize());
    const std::vector<uint8_t> bytes(65536, 0x5A);
    message.appendBytes(bytes.data(), bytes.size());
    EXPECT_EQ(message.getMessageSize(), 65536u);
    message.skipBytes(65532);
    EXPECT_EQ(message.getU32(), 0x5A5A5A5Au);
    EXPECT_TRUE(message.eof());
    EXPECT_EQ(message.getReadSize(), 65536);
    EXPECT_THAT([&] { message.getU8(); }, throwsText(Eof));
    EXPECT_THAT([&] { message.appendBytes(bytes.data(), 1); }, throwsText(BufferFull));
}

TEST_F(InputMessageTest, AppendsAndSizesStayInsideTheBuffer)
{
    const std::vector<uint8_t> bytes(65536, 1);
    // 65536 - 7 is one byte more than fits behind the header room. The refused append must leave
    // the size at 0 and not keep a part of the bytes.
    EXPECT_THAT([&] { message.appendBytes(bytes.data(), 65536 - 7); }, throwsText(BufferFull));
    EXPECT_EQ(message.getMessageSize(), 0u);
    EXPECT_THAT([&] { message.setMessageSize(65536 - 7); }, throwsText(BufferFull));
    // Sets the size without writing bytes, so only the size of the buffer view is checked.
    message.setMessageSize(65536 - 8);
    EXPECT_EQ(message.getBuffer().size(), 65536u - 8);
}

// The trailer is the four bytes 00 00 FF FF that end a zlib sync flush. Just a complete one counts
// as present: a message ending in 00 FF FF gets all four bytes added, not the one it lacks.
TEST_F(InputMessageTest, TheSyncFlushTrailerIsAddedOnlyWhenMissing)
{
    struct Case
    {
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"\x01\x00\x00\xFF\xFF"s, "\x01\x00\x00\xFF\xFF"s},
        {"\x00\x00\xFF\xFF"s, "\x00\x00\xFF\xFF"s},
        {"\x00\xFF\xFF"s, "\x00\xFF\xFF\x00\x00\xFF\xFF"s},
        {"\x01\x00\x00\xFF\xFE"s, "\x01\x00\x00\xFF\xFE\x00\x00\xFF\xFF"s},
        {"", "\x00\x00\xFF\xFF"s},
    };
    for (const Case& c : cases) {
        receive(c.bytes);
        message.appendSyncFlushTrailer();
        EXPECT_EQ(message.getBuffer(), c.expected) << testing::PrintToString(c.bytes);
    }

    // Room for two more bytes, half a trailer. The append must be refused as a whole, with the
    // size still 65526.
    receive(std::string(65536 - 8 - 2, '\x01'));
    EXPECT_THAT([&] { message.appendSyncFlushTrailer(); }, throwsText(BufferFull));
    EXPECT_EQ(message.getMessageSize(), 65536u - 8 - 2);
}

TEST_F(InputMessageTest, TheChecksumCoversTheBytesBehindIt)
{
    const std::string body = "some body";
    // The inner call returns Adler-32's starting value, 1, which the outer call carries on from.
    const auto checksum = static_cast<uint32_t>(adler32(adler32(0, nullptr, 0),
                                                        reinterpret_cast<const Bytef*>(body.data()), body.size()));
    const std::string field(reinterpret_cast<const char*>(&checksum), 4);
    receive(field + body);
    EXPECT_TRUE(message.verifyChecksum());
    EXPECT_EQ(message.getReadSize(), 4);
    receive(field + "some bodY");
    EXPECT_FALSE(message.verifyChecksum());
    // With nothing behind the field the checksum is the starting value 1, so the field 01 00 00 00
    // is valid on its own. Three bytes are too few for the field, which is an eof error and not a
    // false result.
    receive("\x01\x00\x00\x00"s);
    EXPECT_TRUE(message.verifyChecksum());
    receive("\x01\x00\x00"s);
    EXPECT_THAT([&] { message.verifyChecksum(); }, throwsText(Eof));
}

// One of six bytes is read, so a request for 100 gives 5. Zero, negative counts and a position
// beyond the end give an empty result instead of an error.
TEST_F(InputMessageTest, PeekBytesGivesAtMostTheUnreadBytes)
{
    receive("abcdef");
    message.getU8();
    EXPECT_THAT(message.peekBytes(3), ElementsAre('b', 'c', 'd'));
    EXPECT_EQ(message.peekBytes(100).size(), 5u);
    EXPECT_TRUE(message.peekBytes(0).empty());
    EXPECT_TRUE(message.peekBytes(-1).empty());
    EXPECT_EQ(message.getReadSize(), 1);
    message.skipBytes(20);
    EXPECT_TRUE(message.peekBytes(4).empty());
}

TEST_F(InputMessageTest, FixedWidthReadsAllocateNothing)
{
    receive(std::string(64, '\x01'));
    const size_t before = allocationCount();
    // The results go into a sum that is checked at the end, so the reads are not left without a
    // use. Together they take 25 of the 64 bytes, so none of them runs into the eof error.
    uint64_t sum = message.getU8() + message.getU16() + message.getU32() + message.getU64() + message.peekU32();
    message.skipBytes(2);
    sum += static_cast<uint64_t>(message.getI64());
    EXPECT_EQ(allocationCount(), before);
    EXPECT_NE(sum, 0u);
}

class InputMessageRsa : public InputMessageTest
{
protected:
    void SetUp() override
    {
        // g_crypt is global and is not restored afterwards, so each test sets both keys anew here.
        // The zero in plain[0] is the byte decryptRsa looks for after decrypting.
        g_crypt.rsaSetPublicKey(key->n, key->e);
        g_crypt.rsaSetPrivateKey(key->p, key->q, key->d);
        plain.assign(key->size, 0x42);
        plain[0] = 0;
    }

    // An encrypted block behind a leading byte.
    void receiveBlock(const std::vector<uint8_t>& block)
    {
        // The lead byte puts the block at offset 1, so a failed decryption shows as read size 1
        // and a finished one as 2. The tail means the block's end is not the message's end.
        receive("\x09"s + std::string(block.begin(), block.end()) + "tail");
        message.getU8();
    }

    const TestRsaKey* key = &sharedTestRsaKey();
    std::vector<uint8_t> plain;
};

TEST_F(InputMessageRsa, DecryptsTheBlockInPlaceAndReadsItsLeadingZero)
{
    receiveBlock(key->power(plain, key->e));
    EXPECT_TRUE(message.decryptRsa(static_cast<int32_t>(key->size)));
    EXPECT_EQ(message.getReadSize(), 2);
    EXPECT_EQ(message.getBuffer().substr(1, key->size), std::string(plain.begin(), plain.end()));
}

// The decryption itself succeeds here, so the first byte has been read and the read size is 2. A
// false result alone does not tell whether the position moved.
TEST_F(InputMessageRsa, ABlockThatDoesNotStartWithZeroIsFalse)
{
    plain[0] = 1;
    receiveBlock(key->power(plain, key->e));
    EXPECT_FALSE(message.decryptRsa(static_cast<int32_t>(key->size)));
    EXPECT_EQ(message.getReadSize(), 2);
}

TEST_F(InputMessageRsa, AFailedDecryptionIsFalseAndReadsNothing)
{
    const std::vector<uint8_t> encrypted = key->power(plain, key->e);
    // Sizes that do not match the key: the block must stay encrypted in the buffer, byte for byte,
    // and the position stay in front of it.
    for (const int32_t size : {static_cast<int32_t>(key->size) - 1, 0}) {
        receiveBlock(encrypted);
        EXPECT_FALSE(message.decryptRsa(size)) << size;
        EXPECT_EQ(message.getReadSize(), 1);
        EXPECT_EQ(message.getBuffer().substr(1, key->size), std::string(encrypted.begin(), encrypted.end()));
    }
    // A number above the modulus.
    receiveBlock(std::vector<uint8_t>(key->size, 0xFF));
    EXPECT_FALSE(message.decryptRsa(static_cast<int32_t>(key->size)));
    EXPECT_EQ(message.getReadSize(), 1);
}

TEST_F(InputMessageRsa, ABlockLongerThanTheRestIsEof)
{
    // Ten bytes short, with the four of the tail behind it, leaves key->size - 6 unread. A size of
    // -1 must end in the same error and not pass as a small number.
    receiveBlock(std::vector<uint8_t>(key->size - 10, 0));
    for (const int32_t size : {static_cast<int32_t>(key->size), -1})
        EXPECT_THAT([&] { message.decryptRsa(size); }, throwsText(Eof)) << size;
    EXPECT_EQ(message.getReadSize(), 1);
}

}

/*
 * Checks typed, string and raw access through a stream that works either directly on a file or,
 * after loadIntoMemory, on a copy in memory. The fixture points a ResourceManager at a temporary
 * directory, so tests can prepare input and inspect output there behind the stream's back. Shared
 * behaviour runs once per mode through BothModes; the tests after it pin down what is particular
 * to one mode, to writing or to opening. Failures surface as exceptions, which errorOf turns into
 * text to compare.
 */
#include "framework/resources/FileStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/core/stdext/Exception.h"
#include "framework/resources/ResourceManager.h"
#include "support/TemporaryDirectory.h"

using ::testing::StartsWith;

namespace {

// Takes ints so that values such as 0xFF need no cast at the call, and keeps zero bytes, at which
// a plain string literal would be cut off.
std::string bytes(std::initializer_list<int> values)
{
    std::string text;
    for (int value : values)
        text.push_back(static_cast<char>(value));
    return text;
}

// The message of the exception that call throws, or "" when it throws none.
template<typename Call>
std::string errorOf(Call&& call)
{
    try {
        call();
    } catch (const stdext::exception& e) {
        return e.what();
    }
    // Empty when nothing was thrown, so a missing exception fails the comparison with the expected
    // message. Other exception types pass through and fail the test.
    return {};
}

class FileStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resources.init("test_resources");
        ASSERT_TRUE(resources.setWriteDir(dir.path().string()));
    }
    void TearDown() override { resources.terminate(); }

    // Rewrites the same f.bin on each call, so a test that opens twice gets fresh contents and a
    // cursor at the start.
    FileStreamPtr openWith(std::string_view contents, bool cached)
    {
        dir.write("f.bin", contents);
        FileStreamPtr stream = resources.openForReading("/f.bin");
        if (cached)
            stream->loadIntoMemory();
        return stream;
    }

    // Declared before resources and so destroyed after it: the directory outlives the manager that
    // uses it.
    TemporaryDirectory dir{"zrc-filestream"};
    ResourceManager resources;
};

// Each behaviour that both modes share runs on the file and on the copy in memory.
class BothModes : public FileStreamTest, public ::testing::WithParamInterface<bool>
{};

TEST_P(BothModes, TypedReadsAreLittleEndian)
{
    // Split as 01 | 02 01 | 04 03 02 01 | FF | FE FF | FC FF FF FF, which is 1+2+4+1+2+4 = 14
    // bytes, so one more read has to fail.
    auto s = openWith(bytes({0x01, 0x02, 0x01, 0x04, 0x03, 0x02, 0x01, 0xFF, 0xFE, 0xFF, 0xFC, 0xFF, 0xFF, 0xFF}),
                      GetParam());
    EXPECT_EQ(s->getU8(), 0x01);
    EXPECT_EQ(s->getU16(), 0x0102);
    EXPECT_EQ(s->getU32(), 0x01020304u);
    EXPECT_EQ(s->get8(), -1);
    EXPECT_EQ(s->get16(), -2);
    EXPECT_EQ(s->get32(), -4);
    EXPECT_EQ(s->tell(), 14);
    EXPECT_EQ(s->size(), 14);
    EXPECT_THAT(errorOf([&] { s->getU8(); }), StartsWith("in file '/f.bin': read failed"));
}

TEST_P(BothModes, StringsCarryA16BitLength)
{
    // Length 3 with "abc", then length 0, then 00 20, which is 0x2000 = 8192. That length is
    // refused for its size, before the absence of any text matters.
    auto s = openWith(bytes({0x03, 0x00, 'a', 'b', 'c', 0x00, 0x00, 0x00, 0x20}), GetParam());
    EXPECT_EQ(s->getString(), "abc");
    EXPECT_EQ(s->tell(), 5);
    EXPECT_EQ(s->getString(), "");
    EXPECT_EQ(errorOf([&] { s->getString(); }),
              "in file '/f.bin': [FileStream::getString] - Read failed because string is too big");
}

TEST_P(BothModes, TheLongestReadableStringHas8191Bytes)
{
    // FF 1F is 0x1FFF = 8191, one below the length refused in the test above.
    std::string contents = bytes({0xFF, 0x1F}) + std::string(8191, 'q');
    auto s = openWith(contents, GetParam());
    EXPECT_EQ(s->getString(), std::string(8191, 'q'));
}

TEST_P(BothModes, AStringCutShortByTheEndIsAnError)
{
    auto s = openWith(bytes({0x05, 0x00, 'a', 'b'}), GetParam());
    const std::string error = errorOf([&] { s->getString(); });
    // The length promises five bytes and two follow. The copy in memory reports this from
    // getString itself, the file from the failing read beneath it.
    if (GetParam())
        EXPECT_EQ(error, "in file '/f.bin': [FileStream::getString] - Read failed");
    else
        EXPECT_THAT(error, StartsWith("in file '/f.bin': read failed"));
}

TEST_P(BothModes, SeekAndSkipStayInsideTheFile)
{
    auto s = openWith("0123456789", GetParam());
    // Each read also advances by one: 4 to 5, skip to 7, read to 8, back to 5, read to 6. Skipping
    // -100 from there would land before the start.
    s->seek(4);
    EXPECT_EQ(s->getU8(), '4');
    s->skip(2);
    EXPECT_EQ(s->getU8(), '7');
    s->skip(-3);
    EXPECT_EQ(s->getU8(), '5');
    EXPECT_THAT(errorOf([&] { s->skip(-100); }), StartsWith("in file '/f.bin': seek failed"));
}

TEST_P(BothModes, FlushOnAReadStreamIsRefused)
{
    auto s = openWith("x", GetParam());
    EXPECT_EQ(errorOf([&] { s->flush(); }), "in file '/f.bin': filestream is not writeable");
}

INSTANTIATE_TEST_SUITE_P(FileAndMemory, BothModes, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Cached" : "File"; });

TEST_F(FileStreamTest, CachedReadsCheckTheRemainingLengthAndKeepTheCursor)
{
    auto s = openWith(bytes({0x01, 0x02, 0x03}), true);
    EXPECT_EQ(s->getU16(), 0x0201);
    // One byte is left and two are needed. The failed read must not consume it, or the getU8 below
    // would fail too.
    EXPECT_EQ(errorOf([&] { s->getU16(); }), "in file '/f.bin': read failed");
    EXPECT_EQ(s->tell(), 2);
    EXPECT_EQ(s->getU8(), 0x03);
}

TEST_F(FileStreamTest, CachedSeekReachesTheEndButNotBeyond)
{
    auto s = openWith("abcd", true);
    // Position 4 equals the size and is allowed, as the place where the data ends; 5 is refused
    // and leaves the cursor where it was.
    EXPECT_NO_THROW(s->seek(4));
    EXPECT_EQ(errorOf([&] { s->seek(5); }), "in file '/f.bin': seek failed");
    EXPECT_EQ(s->tell(), 4);
}

TEST_F(FileStreamTest, RecordReadsCountWholeRecordsInMemoryAndBytesFromTheFile)
{
    char buffer[12] = {};
    auto cached = openWith("0123456789", true);
    // Ten bytes hold two whole records of four, so 2 is returned and the last two bytes stay
    // unread. The same call on the file below returns 10, a byte count, so a caller must know the
    // mode to interpret the result.
    EXPECT_EQ(cached->read(buffer, 4, 3), 2u);
    EXPECT_EQ(std::string(buffer, 8), "01234567");
    EXPECT_EQ(cached->tell(), 8);

    auto file = openWith("0123456789", false);
    EXPECT_EQ(file->read(buffer, 4, 3), 10u);
}

TEST_F(FileStreamTest, LoadingIntoMemoryKeepsThePosition)
{
    auto s = openWith("0123456789", false);
    char buffer[6];
    ASSERT_EQ(s->read(buffer, 6), 6u);
    s->loadIntoMemory();
    EXPECT_TRUE(s->isCached());
    EXPECT_EQ(s->tell(), 6);
    EXPECT_EQ(s->getU8(), '6');
}

TEST_F(FileStreamTest, FileWritesAreLittleEndian)
{
    {
        FileStreamPtr s = resources.openForWriting("out.bin");
        s->addU8(0xAB);
        s->addU16(0x0102);
        s->addU32(0x01020304);
        // Writes the length 02 00 before the text, while write below adds its bytes with no
        // length.
        s->addString("hi");
        s->write("xyz", 3);
        s->flush();
        s->close();
    }
    EXPECT_EQ(dir.read("out.bin"), bytes({0xAB, 0x02, 0x01, 0x04, 0x03, 0x02, 0x01, 0x02, 0x00, 'h', 'i', 'x', 'y', 'z'}));
}

TEST_F(FileStreamTest, CachedWritesCanPatchEarlierBytesAndReachTheFileOnFlush)
{
    FileStreamPtr s = resources.openForWriting("patched.bin");
    s->loadIntoMemory();
    s->addU32(1);
    s->addU16(2);
    // The memory holds 01 00 00 00 02 00; going back to 0 and adding FF FF overwrites the first
    // two bytes and inserts nothing. The file stays empty until flush.
    s->seek(0);
    s->addU16(0xFFFF);
    EXPECT_TRUE(dir.read("patched.bin").empty());
    s->flush();
    s->close();
    EXPECT_EQ(dir.read("patched.bin"), bytes({0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00}));
    EXPECT_NO_THROW(s->close());
}

TEST_F(FileStreamTest, AStringTooLongForItsLengthFieldIsRefused)
{
    FileStreamPtr s = resources.openForWriting("long.bin");
    s->loadIntoMemory();
    EXPECT_EQ(errorOf([&] { s->addString(std::string(65536, 'x')); }),
              "in file 'long.bin': string is too long to be written");
    // The refusal comes before anything is written, not even the length. 65535 is the most 16 bits
    // can hold, and with its two length bytes it makes 65537. getString accepts far less, 8191.
    EXPECT_EQ(s->size(), 0);
    s->addString(std::string(65535, 'x'));
    EXPECT_EQ(s->size(), 65537);
}

TEST_F(FileStreamTest, OpeningFailuresNameTheFile)
{
    EXPECT_EQ(errorOf([&] { resources.openForReading("/none.bin"); }), "unable to open file '/none.bin': not found");
    // Missing directories are not created on the way. Only the start is compared, as a reason
    // follows the colon.
    EXPECT_THAT(errorOf([&] { resources.openForWriting("no/such/dir.bin"); }),
                StartsWith("failed to create file 'no/such/dir.bin': "));
}

} // namespace

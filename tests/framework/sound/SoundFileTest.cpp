/*
 * Checks how sound files are recognised, decoded and copied into OpenAL buffers. Most tests build
 * Ogg or WAV bytes in memory, store them with put and open them by path through loadSoundFile,
 * which either throws, returns null with an error line, or gives a file. That file is then read
 * directly or handed to SoundBuffer, whose contents are queried back from OpenAL. FakeFile skips
 * the decoding step where a test needs a format, length or read result that is easier to state
 * than to encode.
 */
#include "SoundTestSupport.h"

#include "framework/core/stdext/Exception.h"
#include "framework/sound/SoundBuffer.h"
#include "support/OggVorbisWriter.h"
#include "support/WavFile.h"

#include <gmock/gmock.h>

#include <limits>
#include <vector>

namespace {

// Every byte a file yields from its read position, in reads of an odd size.
std::string readAll(SoundFile& file)
{
    // Stops at zero or a negative result and leaves the file at its end, so a second pass needs
    // reset first. The chunk of 3001 bytes is no multiple of a 2-byte sample or a 4-byte stereo
    // frame, so the requests do not line up with frames.
    std::string all;
    char chunk[3001];
    for (int got; (got = file.read(chunk, sizeof chunk)) > 0;)
        all.append(chunk, static_cast<size_t>(got));
    return all;
}

// A file whose format a test sets and whose reads a function answers.
struct FakeFile : SoundFile
{
    FakeFile(int channels, int bits, int64_t size = UnknownSize, std::function<int(void*, int)> reader = {})
        : SoundFile(nullptr), reader(std::move(reader))
    {
        // Sets the base class fields that a decoder would otherwise fill in. The file has no name,
        // which is why the error lines expected for it show ''.
        m_channels = channels;
        m_bitsPerSample = bits;
        m_rate = 8000;
        m_size = size;
    }
    // Without a reader each read returns 0, like a file already at its end.
    int read(void* buffer, int count) override { return reader ? reader(buffer, count) : 0; }

    std::function<int(void*, int)> reader;
};

// Throws means an exception, Empty a null result with one matching error line, and Loaded a file
// with no error lines at all.
enum class Outcome { Throws, Empty, Loaded };

struct LoadCase
{
    const char* name;
    // A function rather than a string, so the bytes are built only when the case runs. A null
    // function means no file, which differs from one that returns an empty string and so stores a
    // file of zero bytes.
    std::function<std::string()> bytes; // null: no file at all
    Outcome outcome;
    const char* message; // in the exception or an error line
};

class SoundFileLoad : public SoundTest, public testing::WithParamInterface<LoadCase>
{};

TEST_P(SoundFileLoad, GivesItsResultAndReport)
{
    const LoadCase& c = GetParam();
    const std::string path = c.bytes ? put("sound.ogg", c.bytes()) : "/sound.ogg";
    switch (c.outcome) {
        case Outcome::Throws:
            try {
                SoundFile::loadSoundFile(path);
                FAIL() << "no exception";
            } catch (const stdext::exception& e) {
                EXPECT_THAT(e.what(), testing::HasSubstr(c.message));
            }
            break;
        case Outcome::Empty:
            EXPECT_EQ(SoundFile::loadSoundFile(path), nullptr);
            EXPECT_EQ(log.count(Fw::LogError, c.message), 1);
            break;
        case Outcome::Loaded:
            EXPECT_NE(SoundFile::loadSoundFile(path), nullptr);
            EXPECT_EQ(log.count(Fw::LogError), 0);
            break;
    }
}

// The contents decide, not the .ogg name: a WAV under that name is an unknown format. Three bytes
// are too short for the OggS mark and throw, while the four bytes OggS alone pass that check and
// fail later in the decoder, giving null. Three channels load here, and only a buffer refuses
// them.
const LoadCase LoadCases[] = {
    {"missing", nullptr, Outcome::Throws, "unable to open file '/sound.ogg'"},
    {"threeBytes", [] { return std::string("Ogg"); }, Outcome::Throws, "unknown sound file format /sound.ogg"},
    {"empty", [] { return std::string(); }, Outcome::Throws, "unknown sound file format /sound.ogg"},
    {"wavWhole", [] { return wav(4800); }, Outcome::Throws, "unknown sound file format /sound.ogg"},
    {"wavCut", [] { return wav(4800).substr(0, 30); }, Outcome::Throws, "unknown sound file format /sound.ogg"},
    {"oggsAndNoise", [] { return ogg_fixture::oggsAndNoise(5000); }, Outcome::Empty,
     "Ogg file not supported: /sound.ogg"},
    {"oggsAlone", [] { return std::string("OggS"); }, Outcome::Empty, "Ogg file not supported: /sound.ogg"},
    {"cutInTheHeaders", [] { return cutInTheHeaders(tone()); }, Outcome::Empty, "Ogg file not supported: /sound.ogg"},
    {"cutInTheAudio", [] { return cutInTheAudio(tone(1, 4 * 48000)); }, Outcome::Loaded, ""},
    {"lastGranuleTwoToTheSixtySecond", [] { return ogg_fixture::withLastGranule(tone(2), int64_t{1} << 62); },
     Outcome::Loaded, ""},
    {"threeChannels", [] { return tone(3); }, Outcome::Loaded, ""},
};

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Files, SoundFileLoad, testing::ValuesIn(LoadCases),
                         [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

using SoundFileTest = SoundTest;
using SoundBufferTest = SoundTest;

TEST_F(SoundFileTest, MonoFileOfFortyEightThousandSamplesIsNinetySixThousandBytes)
{
    const SoundFilePtr file = SoundFile::loadSoundFile(put("mono.ogg", tone(1, 48000)));
    ASSERT_TRUE(file);
    // 48000 samples of one channel at 2 bytes each.
    EXPECT_EQ(file->getSize(), 96000);
    EXPECT_EQ(file->getSampleFormat(), AL_FORMAT_MONO16);
    EXPECT_EQ(file->getRate(), 48000);
    EXPECT_EQ(file->getChannels(), 1);
    EXPECT_EQ(file->getName(), "/mono.ogg");
    EXPECT_EQ(readAll(*file).size(), 96000u);
}

TEST_F(SoundFileTest, StereoFormatAndSize)
{
    const SoundFilePtr file = SoundFile::loadSoundFile(put("stereo.ogg", tone(2, 22050, 22050)));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getSampleFormat(), AL_FORMAT_STEREO16);
    // Four bytes a frame, two channels of 16 bits, so 88200 in all.
    EXPECT_EQ(file->getSize(), 22050 * 4);
    EXPECT_EQ(file->getRate(), 22050);
}

TEST_F(SoundFileTest, ReadPastTheEndGivesNothingAndResetReplaysTheSameBytes)
{
    const SoundFilePtr file = SoundFile::loadSoundFile(put("tone.ogg", tone(2, 30000)));
    ASSERT_TRUE(file);
    const std::string first = readAll(*file);
    // 30000 stereo frames of 4 bytes. The single-byte read afterwards must give 0, not an error.
    EXPECT_EQ(first.size(), 120000u);
    char byte = 0;
    EXPECT_EQ(file->read(&byte, 1), 0);
    file->reset();
    EXPECT_EQ(readAll(*file), first);
}

TEST_F(SoundFileTest, FileCutInTheAudioPlaysWhatItHasThenEnds)
{
    const SoundFilePtr file = SoundFile::loadSoundFile(put("cut.ogg", cutInTheAudio(tone(1, 4 * 48000))));
    ASSERT_TRUE(file);
    const std::string decoded = readAll(*file);
    // The whole tone would decode to 4 x 96000 = 384000 bytes. The cut file must give more than
    // one second of that but less than all of it.
    EXPECT_GT(decoded.size(), 96000u);
    EXPECT_LT(decoded.size(), 4u * 96000);
    char byte = 0;
    EXPECT_EQ(file->read(&byte, 1), 0);
}

TEST_F(SoundFileTest, HugeLastGranuleClaimsNoHugeLength)
{
    // The last granule states the length in frames. At 4 bytes a frame, 2^62 comes to 2^64 bytes,
    // more than 64 bits can hold, while the real audio is 4800 x 4 = 19200 bytes, well under the
    // limit checked below.
    for (const int64_t granule : {int64_t{1} << 40, int64_t{1} << 62, std::numeric_limits<int64_t>::max()}) {
        SCOPED_TRACE(granule);
        const SoundFilePtr file =
            SoundFile::loadSoundFile(put("huge.ogg", ogg_fixture::withLastGranule(tone(2, 4800), granule)));
        ASSERT_TRUE(file);
        EXPECT_GE(file->getSize(), 0);
        EXPECT_LT(file->getSize(), 100000);
        const std::string decoded = readAll(*file);
        EXPECT_GT(decoded.size(), 0u);
        // readAll has used the file up, so it goes back to the start before the buffer is filled
        // from it.
        file->reset();
        SoundBuffer buffer;
        EXPECT_TRUE(buffer.fillBuffer(file));
    }
}

TEST_F(SoundBufferTest, RefusesAFileOfUnknownLength)
{
    SoundBuffer buffer;
    // The reader fails the test if it is called at all, so the refusal has to come from the length
    // alone, before any decoding.
    EXPECT_FALSE(buffer.fillBuffer(std::make_shared<FakeFile>(2, 16, SoundFile::UnknownSize, [](void*, int) {
        ADD_FAILURE() << "read for a buffer of unknown length";
        return 0;
    })));
    EXPECT_EQ(log.count(Fw::LogError, "Unable to fill audio buffer data for ''"), 1);
}

TEST_F(SoundFileTest, PlainSoundFileProducesNothing)
{
    SoundFile plain(nullptr);
    char byte = 0;
    // The base class answers -1, unlike the 0 of a decoder at its end.
    EXPECT_EQ(plain.read(&byte, 1), -1);
    EXPECT_EQ(plain.getName(), "");
    EXPECT_EQ(plain.getSampleFormat(), AL_UNDETERMINED);
}

TEST(SoundFileFormat, ChannelsAndBitsPickTheOpenALFormat)
{
    const struct
    {
        int channels, bits;
        ALenum format;
    } cases[] = {
        {1, 8, AL_FORMAT_MONO8},  {1, 16, AL_FORMAT_MONO16}, {2, 8, AL_FORMAT_STEREO8}, {2, 16, AL_FORMAT_STEREO16},
        {3, 16, AL_UNDETERMINED}, {0, 16, AL_UNDETERMINED},  {1, 24, AL_UNDETERMINED},  {6, 16, AL_UNDETERMINED},
    };
    // Only one or two channels with 8 or 16 bits have a format; each other pair must give
    // AL_UNDETERMINED. No device is needed, so this is a plain TEST.
    for (const auto& c : cases)
        EXPECT_EQ(FakeFile(c.channels, c.bits).getSampleFormat(), c.format) << c.channels << " x " << c.bits;
}

// Buffers: the whole decoded file, or a refusal naming the file.

TEST_F(SoundBufferTest, HoldsTheWholeDecodedFile)
{
    const SoundFilePtr file = SoundFile::loadSoundFile(put("mono.ogg", tone(1, 48000)));
    ASSERT_TRUE(file);
    SoundBuffer buffer;
    ASSERT_NE(buffer.getBufferId(), 0u);
    ASSERT_TRUE(buffer.fillBuffer(file));
    ALint size = 0, frequency = 0, channels = 0, bits = 0;
    // The values come from OpenAL itself, so they show what was uploaded and not what the file
    // claims.
    alGetBufferi(buffer.getBufferId(), AL_SIZE, &size);
    alGetBufferi(buffer.getBufferId(), AL_FREQUENCY, &frequency);
    alGetBufferi(buffer.getBufferId(), AL_CHANNELS, &channels);
    alGetBufferi(buffer.getBufferId(), AL_BITS, &bits);
    EXPECT_EQ(size, 96000);
    EXPECT_EQ(frequency, 48000);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(bits, 16);
}

TEST_F(SoundBufferTest, RefusesWhatItCannotHold)
{
    const SoundFilePtr threeChannels = SoundFile::loadSoundFile(put("three.ogg", tone(3, 4800)));
    ASSERT_TRUE(threeChannels);
    SoundBuffer buffer;
    // The decoder accepted this file, so the refusal comes from the missing three-channel format.
    EXPECT_FALSE(buffer.fillBuffer(threeChannels));
    EXPECT_EQ(log.count(Fw::LogError, "Unable to determine sample format for '/three.ogg'"), 1);

    // Decoding produced nothing.
    EXPECT_FALSE(buffer.fillBuffer(std::make_shared<FakeFile>(1, 16, 100)));
    EXPECT_EQ(log.count(Fw::LogError, "Unable to fill audio buffer data for ''"), 1);

    // OpenAL rejects half a frame.
    const char bytes[3] = {};
    // A mono 16-bit frame takes 2 bytes, so 3 bytes are one and a half. This overload has no file
    // to name, hence the different message.
    EXPECT_FALSE(buffer.fillBuffer(AL_FORMAT_MONO16, bytes, 3, 8000));
    EXPECT_EQ(log.count(Fw::LogError, "Unable to fill audio buffer data: "), 1);
}

TEST_F(SoundBufferTest, ShortDecodeLoadsTheWholeLengthWithSilenceAfter)
{
    SoundBuffer buffer;
    // Each read yields 2 bytes, one sample, however many were asked for, against an announced
    // length of 1000. The size OpenAL reports must be that announced length.
    ASSERT_TRUE(buffer.fillBuffer(std::make_shared<FakeFile>(1, 16, 1000, [](void* out, int) {
        static_cast<char*>(out)[0] = 1;
        return 2;
    })));
    ALint size = 0;
    alGetBufferi(buffer.getBufferId(), AL_SIZE, &size);
    EXPECT_EQ(size, 1000);
}

}

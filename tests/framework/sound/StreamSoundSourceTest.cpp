/*
 * Checks how a streamed source fills, refills and drains its queue of OpenAL buffers. A fake sound
 * file with a known byte pattern records each read and rewind, so a test can tell which bytes went
 * into which piece, while the queue length and state are asked of OpenAL itself. Nothing refills
 * the stream in the background: the tests call update() themselves, mostly in a polling loop, and
 * real playback time passes between the calls. The log shows that an error is reported once and
 * not on each update.
 */
#include "SoundTestSupport.h"

#include "framework/sound/StreamSoundSource.h"
#include "support/AllocationCounter.h"
#include "support/OggVorbisWriter.h"

#include <vector>

namespace {

// A sound file of `length` bytes counting 0, 1, ..., 250, 0, 1, ... (251 is
// prime, so no piece boundary lines up with the pattern). It says 16-bit mono
// at a high rate, so that each piece of a stream lasts about 50 ms.
class CountingFile : public SoundFile
{
public:
    // One call of read(): where the bytes went, the file position before the call, and the bytes
    // asked for and delivered.
    struct Read
    {
        const uint8_t* destination;
        size_t position;
        int asked;
        int produced;
    };

    // The base gets no file handle; the format fields are filled in here instead. 1,024,000
    // samples of 2 bytes a second are 2,048,000 bytes, so a mono piece of 102,400 bytes lasts 50
    // ms.
    explicit CountingFile(size_t length, int channels = 1) : SoundFile(nullptr), m_length(length)
    {
        m_channels = channels;
        m_bitsPerSample = 16;
        m_rate = 1024000;
        m_size = static_cast<int64_t>(length);
    }

    static uint8_t byteAt(size_t position) { return static_cast<uint8_t>(position % 251); }

    int read(void* buffer, int count) override
    {
        // At the end of the file this is 0, and an empty file gives 0 from the first call.
        const int produced = static_cast<int>(std::min<size_t>(static_cast<size_t>(count), m_length - m_position));
        auto* out = static_cast<uint8_t*>(buffer);
        for (int i = 0; i < produced; ++i)
            out[i] = byteAt(m_position + static_cast<size_t>(i));
        // Recorded even when nothing was produced, so the number of reads is the number of calls.
        reads.push_back({out, m_position, count, produced});
        m_position += static_cast<size_t>(produced);
        return produced;
    }
    void reset() override
    {
        ++resets;
        m_position = 0;
    }

    std::vector<Read> reads;
    int resets = 0;

private:
    size_t m_length;
    size_t m_position = 0;
};

using Stream = Probe<StreamSoundSource>;

class StreamSoundSourceTest : public SoundTest
{
protected:
    // A member of the derived fixture, so it is made after the device of SoundTest and gone before
    // it; its OpenAL source needs that context.
    std::shared_ptr<Stream> stream = std::make_shared<Stream>();

    // OpenAL counts played buffers too until they are unqueued, so this drops only when the stream
    // takes them back.
    int queued() { return stream->geti(AL_BUFFERS_QUEUED); }
    // Updates the stream, as the manager's poll does, until it stops.
    bool updateUntilStopped(std::chrono::milliseconds limit = std::chrono::seconds(3))
    {
        return waitUntil(
            [&] {
                stream->update();
                return !stream->isPlaying();
            },
            limit);
    }
};

TEST_F(StreamSoundSourceTest, PlayBeforeTheFileStartsWhenItArrives)
{
    stream->play();
    EXPECT_TRUE(stream->isPlaying());
    // With no file yet an update has nothing to queue, but the source still counts as playing.
    stream->update();
    EXPECT_EQ(queued(), 0);

    auto file = std::make_shared<CountingFile>(1000000);
    stream->setSoundFile(file);
    // 1,000,000 bytes are more than nine pieces, so all four buffers are filled at once.
    EXPECT_EQ(queued(), 4);
    EXPECT_EQ(stream->geti(AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(stream->geti(AL_LOOPING), AL_FALSE);
}

TEST_F(StreamSoundSourceTest, StopBetweenPlayAndTheFileKeepsItSilent)
{
    stream->play();
    stream->stop();
    EXPECT_FALSE(stream->isPlaying());
    auto file = std::make_shared<CountingFile>(1000000);
    // The stop has withdrawn the waiting play, so the file is taken without a single read.
    stream->setSoundFile(file);
    EXPECT_EQ(queued(), 0);
    EXPECT_TRUE(file->reads.empty());
    EXPECT_FALSE(stream->isPlaying());
}

TEST_F(StreamSoundSourceTest, FileShorterThanAPieceStopsAfterItsBuffer)
{
    // Less than a fifth of a piece, about 10 ms of sound, so one buffer holds it all.
    auto file = std::make_shared<CountingFile>(20000);
    stream->setSoundFile(file);
    stream->play();
    EXPECT_EQ(queued(), 1);
    ASSERT_TRUE(updateUntilStopped());
    EXPECT_EQ(queued(), 0);
    EXPECT_EQ(log.count("audio buffer underrun"), 0);

    // Played again after its end, it starts over from the beginning.
    file->reads.clear();
    stream->play();
    // The first play read up to 20,000 and did not rewind; the one reset belongs to the second
    // play, whose first read is at 0 again.
    EXPECT_EQ(file->resets, 1);
    ASSERT_FALSE(file->reads.empty());
    EXPECT_EQ(file->reads.front().position, 0u);
    EXPECT_TRUE(stream->isPlaying());
}

TEST_F(StreamSoundSourceTest, LoopWrapsInsideAPieceTailThenHead)
{
    // Three whole pieces, then the fourth holds the last 42,800 bytes and the
    // first 59,600.
    constexpr size_t Length = 350000;
    auto file = std::make_shared<CountingFile>(Length);
    stream->setLooping(true);
    EXPECT_EQ(stream->geti(AL_LOOPING), AL_FALSE) << "the stream loops itself";
    stream->setSoundFile(file);
    stream->play();
    ASSERT_EQ(queued(), 4);
    // Four pieces need 409,600 bytes and the file has 350,000: the fourth piece takes one read for
    // the tail, a reset, and one more read for the missing 59,600.
    ASSERT_EQ(file->reads.size(), 5u);
    EXPECT_EQ(file->resets, 1);

    const CountingFile::Read& tail = file->reads[3];
    const CountingFile::Read& head = file->reads[4];
    EXPECT_EQ(tail.position, 307200u);
    EXPECT_EQ(tail.produced, 42800);
    EXPECT_EQ(head.position, 0u);
    EXPECT_EQ(head.asked, 59600);
    EXPECT_EQ(head.destination, tail.destination + 42800) << "the head follows the tail in the same piece";

    // The piece as it went to OpenAL.
    const uint8_t* piece = tail.destination;
    // The mismatches are counted, so a wrong piece fails once and not up to 102,400 times. No read
    // came after the head, so the memory still holds the fourth piece.
    size_t wrong = 0;
    for (size_t i = 0; i < StreamSoundSource::PieceSize; ++i) {
        // Byte 42,799 of the piece is the file's last, 349,999; byte 42,800 is the file's first.
        const size_t position = i < 42800 ? 307200 + i : i - 42800;
        wrong += piece[i] != CountingFile::byteAt(position);
    }
    EXPECT_EQ(wrong, 0u);
}

TEST_F(StreamSoundSourceTest, LongStreamHoldsAtMostFourPiecesAndRefills)
{
    // 50 pieces last about 2.5 s, so the end of the file stays out of reach of the few refills
    // waited for.
    auto file = std::make_shared<CountingFile>(50 * StreamSoundSource::PieceSize);
    stream->setSoundFile(file);
    stream->play();
    int mostQueued = queued();
    // Each piece lasts about 50 ms: wait for a few refills.
    ASSERT_TRUE(waitUntil([&] {
        stream->update();
        mostQueued = std::max(mostQueued, queued());
        // Four reads fill the queue, so seven mean three refills.
        return file->reads.size() >= 7;
    }));
    EXPECT_EQ(mostQueued, 4);
    EXPECT_TRUE(stream->isPlaying());
    // Each read starts one whole piece after the one before: nothing is skipped or read twice.
    for (size_t i = 1; i < file->reads.size(); ++i)
        EXPECT_EQ(file->reads[i].position, file->reads[i - 1].position + StreamSoundSource::PieceSize);
    stream->stop();
    EXPECT_EQ(queued(), 0);
    EXPECT_FALSE(stream->isPlaying());
}

TEST_F(StreamSoundSourceTest, StarvedStreamPlaysOnFromWhereItWas)
{
    auto file = std::make_shared<CountingFile>(50 * StreamSoundSource::PieceSize);
    stream->setSoundFile(file);
    stream->play();
    // No update while all four pieces play out.
    ASSERT_TRUE(waitUntil([&] { return stream->geti(AL_SOURCE_STATE) == AL_STOPPED; }));
    // One update has to do both: refill all four buffers and start the source that OpenAL stopped
    // when it ran dry.
    stream->update();
    EXPECT_EQ(stream->geti(AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(queued(), 4);
    // Four reads from the start and four from the refill; the last begins at 7 * 102,400 =
    // 716,800.
    ASSERT_EQ(file->reads.size(), 8u);
    EXPECT_EQ(file->reads.back().position, 7u * StreamSoundSource::PieceSize) << "no piece skipped";
}

TEST_F(StreamSoundSourceTest, RefillsAllocateNothing)
{
    auto file = std::make_shared<CountingFile>(50 * StreamSoundSource::PieceSize);
    // Room for the records up front, or the test's own push_back would allocate during the count.
    file->reads.reserve(64);
    stream->setSoundFile(file);
    stream->play();
    // Taken after play(), so the first four pieces are not counted. The condition becomes a
    // std::function inside the counted span, so its captures have to stay small.
    const size_t before = allocationCount();
    const bool refilled = waitUntil([&] {
        stream->update();
        return file->reads.size() >= 7;
    });
    // Read before the assertions, whose own allocations would otherwise be counted.
    const size_t allocations = allocationCount() - before;
    ASSERT_TRUE(refilled);
    EXPECT_EQ(allocations, 0u);
}

TEST_F(StreamSoundSourceTest, EmptyLoopingFileEndsWithOneErrorLine)
{
    // A looping stream rewinds when a read gives nothing. Here the rewind gives nothing either, so
    // it has to give up rather than rewind for ever.
    auto file = std::make_shared<CountingFile>(0);
    stream->setLooping(true);
    stream->setSoundFile(file);
    stream->play();
    ASSERT_TRUE(updateUntilStopped(std::chrono::milliseconds(500)));
    // Updates after the end must neither log again nor rewind again.
    for (int i = 0; i < 5; ++i)
        stream->update();
    EXPECT_EQ(log.count(Fw::LogError), 1);
    EXPECT_EQ(log.count(Fw::LogError, "Unable to loop"), 1);
    EXPECT_EQ(file->resets, 1);
}

TEST_F(StreamSoundSourceTest, FileOfMoreThanTwoChannelsLogsOnceAndStops)
{
    auto file = std::make_shared<CountingFile>(1000000, 3);
    stream->setSoundFile(file);
    stream->play();
    // The format is refused within play() itself, with no update needed.
    EXPECT_FALSE(stream->isPlaying());
    for (int i = 0; i < 5; ++i)
        stream->update();
    EXPECT_EQ(log.count(Fw::LogError), 1);
    EXPECT_EQ(log.count(Fw::LogError, "Unable to determine sample format for ''"), 1);
    EXPECT_EQ(queued(), 0);
}

TEST_F(StreamSoundSourceTest, FadeOutStopsTheStream)
{
    ManualClock clock;
    // The clock's value is static and outlives each test, so it is set before the fade takes its
    // start from it.
    clock.setSeconds(0);
    stream->setSoundFile(std::make_shared<CountingFile>(1000000));
    stream->play();
    stream->setFading(SoundSource::FadeOut, 1);
    // The fade of 1 s began at 0, so at 1 s it is complete and the next update stops the stream.
    clock.setSeconds(1);
    stream->update();
    EXPECT_FALSE(stream->isPlaying());
    EXPECT_EQ(queued(), 0);
}

TEST_F(StreamSoundSourceTest, StreamOfAnOggFileEndsAfterItsLastPiece)
{
    // 27,000 stereo frames: 108,000 bytes, one whole piece and a part.
    const std::string path = put("tone.ogg", ogg_fixture::encodeSine(2, 48000, 27000));
    const SoundFilePtr file = SoundFile::loadSoundFile(path);
    ASSERT_TRUE(file);
    stream->setSoundFile(file);
    stream->play();
    // 102,400 bytes in the first buffer and the remaining 5,600 in the second.
    EXPECT_EQ(queued(), 2);
    ASSERT_TRUE(updateUntilStopped());
    EXPECT_EQ(log.count(Fw::LogError), 0);
}

}

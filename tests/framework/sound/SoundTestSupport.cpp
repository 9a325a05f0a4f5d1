/*
 * Makes the sound data the tests play: PCM tones in buffers, whole Ogg Vorbis and WAV files as
 * byte strings, and Ogg files that break off early.
 */
#include "SoundTestSupport.h"

#include "framework/sound/SoundBuffer.h"
#include "support/OggVorbisWriter.h"
#include "support/WavFile.h"

#include <cmath>
#include <numbers>
#include <vector>

std::shared_ptr<SoundBuffer> toneBuffer(int milliseconds, double amplitude)
{
    // 48 samples to the millisecond at 48 kHz: 250 ms give 12,000 samples.
    std::vector<int16_t> samples(static_cast<size_t>(48 * milliseconds));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(
            std::lround(amplitude * 32767 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / 48000)));
    auto buffer = std::make_shared<SoundBuffer>();
    // The size is in bytes, two for each 16-bit sample.
    EXPECT_TRUE(buffer->fillBuffer(AL_FORMAT_MONO16, samples.data(), static_cast<int>(samples.size() * 2), 48000));
    return buffer;
}

std::string tone(int channels, int64_t frames, int rate)
{
    return ogg_fixture::encodeSine(channels, rate, frames);
}

std::string wav(size_t frames)
{
    wav_fixture::Pcm pcm{1, 48000, std::vector<int16_t>(frames, 1000)};
    return wav_fixture::write(pcm);
}

namespace {

std::string cutInPage(const std::string& bytes, size_t pageIndex)
{
    const ogg_fixture::Page page = ogg_fixture::pages(bytes).at(pageIndex);
    return bytes.substr(0, page.offset + page.size / 2);
}

}

std::string cutInTheHeaders(const std::string& bytes)
{
    return cutInPage(bytes, 1);
}

std::string cutInTheAudio(const std::string& bytes)
{
    const size_t count = ogg_fixture::pages(bytes).size();
    EXPECT_GE(count, 6u) << "too short to cut in the audio";
    // Pages 0 and 1 hold the headers, so this is the middle of the rest: with 6 pages, page (2 +
    // 6) / 2 = 4.
    return cutInPage(bytes, (2 + count) / 2);
}

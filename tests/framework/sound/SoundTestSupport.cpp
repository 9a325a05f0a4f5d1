#include "SoundTestSupport.h"

#include "framework/sound/SoundBuffer.h"

#include <cmath>
#include <numbers>
#include <vector>

std::shared_ptr<SoundBuffer> toneBuffer(int milliseconds, double amplitude)
{
    std::vector<int16_t> samples(static_cast<size_t>(48 * milliseconds));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(
            std::lround(amplitude * 32767 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / 48000)));
    auto buffer = std::make_shared<SoundBuffer>();
    EXPECT_TRUE(buffer->fillBuffer(AL_FORMAT_MONO16, samples.data(), static_cast<int>(samples.size() * 2), 48000));
    return buffer;
}

#pragma once

#include <AL/al.h>

#include <cstdint>
#include <memory>

class SoundFile;
using SoundFilePtr = std::shared_ptr<SoundFile>;

// One OpenAL buffer: a whole decoded file shared by plain sources, or one
// refillable piece of a stream.
class SoundBuffer
{
public:
    SoundBuffer();
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    // Decodes the whole file into the buffer.
    bool fillBuffer(const SoundFilePtr& file);
    // Loads the given PCM.
    bool fillBuffer(ALenum format, const void* data, int size, int rate);

    // 0 when none could be made or its device has gone.
    ALuint getBufferId() const;

private:
    ALuint m_bufferId = 0;
    uint32_t m_generation;
};

using SoundBufferPtr = std::shared_ptr<SoundBuffer>;

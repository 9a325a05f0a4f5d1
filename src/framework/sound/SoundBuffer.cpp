/*
 * Wraps one OpenAL buffer name and ties it to the device generation it was made under. The
 * destructor, getBufferId and the PCM fill compare generations first, because a name from a device
 * that has gone could belong to another buffer on its successor. The file overload decodes into
 * memory and hands the samples to the PCM overload, which does the upload.
 */
#include "framework/sound/SoundBuffer.h"

#include "framework/core/Logger.h"
#include "framework/sound/AlError.h"
#include "framework/sound/DeviceGeneration.h"
#include "framework/sound/SoundFile.h"

#include <limits>
#include <vector>

SoundBuffer::SoundBuffer() : m_generation(sound::deviceGeneration())
{
    // alGetError returns the stored error and clears it, so this call keeps an older failure from
    // being blamed on alGenBuffers. If that fails, the id stays 0.
    alGetError();
    ALuint id = 0;
    alGenBuffers(1, &id);
    if (alGetError() == AL_NO_ERROR)
        m_bufferId = id;
}

SoundBuffer::~SoundBuffer()
{
    if (m_bufferId != 0 && sound::isCurrentGeneration(m_generation))
        alDeleteBuffers(1, &m_bufferId);
}

ALuint SoundBuffer::getBufferId() const
{
    return sound::isCurrentGeneration(m_generation) ? m_bufferId : 0;
}

bool SoundBuffer::fillBuffer(const SoundFilePtr& file)
{
    const ALenum format = file->getSampleFormat();
    if (format == AL_UNDETERMINED) {
        g_logger.error("Unable to determine sample format for '{}'", file->getName());
        return false;
    }
    // An unknown length, or one OpenAL cannot take at once, is never allocated.
    const int64_t size = file->getSize();
    if (size <= 0 || size > std::numeric_limits<int>::max()) {
        g_logger.error("Unable to fill audio buffer data for '{}'", file->getName());
        return false;
    }
    // The vector starts as zeros, so a short read leaves defined bytes in the tail.
    std::vector<uint8_t> samples(static_cast<size_t>(size));
    if (file->read(samples.data(), static_cast<int>(size)) <= 0) {
        g_logger.error("Unable to fill audio buffer data for '{}'", file->getName());
        return false;
    }
    // All of it, even when the file gave less: the rest stays silent.
    return fillBuffer(format, samples.data(), static_cast<int>(size), file->getRate());
}

bool SoundBuffer::fillBuffer(ALenum format, const void* data, int size, int rate)
{
    if (!sound::isCurrentGeneration(m_generation))
        return false;
    alGetError();
    alBufferData(m_bufferId, format, data, size, rate);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        g_logger.error("Unable to fill audio buffer data: {}", sound::alErrorText(error));
        return false;
    }
    return true;
}

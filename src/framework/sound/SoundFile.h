#pragma once

#include <AL/al.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class FileStream;
using FileStreamPtr = std::shared_ptr<FileStream>;

class SoundFile;
using SoundFilePtr = std::shared_ptr<SoundFile>;

// A sound file of the virtual file system, held whole in memory, that yields
// 16-bit PCM on demand. Sound files are outside input: a bad one gives an
// error or an empty result and never stops another sound.
class SoundFile : public std::enable_shared_from_this<SoundFile>
{
public:
    // The decoded length is unknown: the file can only be streamed.
    static constexpr int64_t UnknownSize = -1;

    explicit SoundFile(FileStreamPtr file);
    virtual ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    // Opens the file, keeps it in memory and picks the decoder by its first
    // four bytes. Throws stdext::exception for a file that cannot be opened or
    // has an unknown format; empty when the decoder refuses it.
    static SoundFilePtr loadSoundFile(std::string_view path);

    // Decodes up to count bytes at the read position; the bytes produced, fewer
    // at the end of the data (a plain file produces nothing: -1).
    virtual int read(void* buffer, int count);
    // Back to the first sample.
    virtual void reset() {}

    // AL_FORMAT_MONO16 and the other three for one or two channels of 8 or 16
    // bits, AL_UNDETERMINED for anything else.
    ALenum getSampleFormat() const;
    std::string getName() const;
    int getChannels() const { return m_channels; }
    int getRate() const { return m_rate; }
    // Bytes of the whole decoded PCM, or UnknownSize.
    int64_t getSize() const { return m_size; }

protected:
    FileStreamPtr m_file;
    int m_channels = 0;
    int m_rate = 0;
    int m_bitsPerSample = 0;
    int64_t m_size = UnknownSize;
};

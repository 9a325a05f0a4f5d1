#include "framework/sound/OggSoundFile.h"

#include "framework/core/Logger.h"
#include "framework/resources/FileStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

namespace {

// libvorbisfile is C: nothing may unwind through it. Each callback answers a
// failure the way stdio would.

size_t readCallback(void* buffer, size_t size, size_t count, void* source)
{
    try {
        constexpr size_t Max = std::numeric_limits<uint32_t>::max();
        if (size == 0 || size > Max)
            return 0;
        auto* file = static_cast<FileStream*>(source);
        const uint32_t records =
            file->read(buffer, static_cast<uint32_t>(size), static_cast<uint32_t>(std::min(count, Max)));
        // The decoder takes a short read with errno set for a failed one.
        errno = 0;
        return records;
    } catch (...) {
        errno = EIO;
        return 0;
    }
}

int seekCallback(void* source, ogg_int64_t offset, int origin)
{
    try {
        auto* file = static_cast<FileStream*>(source);
        const int64_t size = file->size();
        int64_t base = 0;
        switch (origin) {
            case SEEK_SET: break;
            case SEEK_CUR: base = file->tell(); break;
            case SEEK_END: base = size; break;
            default: return -1;
        }
        int64_t target = 0;
        if (base < 0 || __builtin_add_overflow(base, offset, &target) || target < 0 || target > size)
            return -1;
        file->seek(static_cast<uint32_t>(target));
        return 0;
    } catch (...) {
        return -1;
    }
}

int closeCallback(void* source)
{
    try {
        static_cast<FileStream*>(source)->close();
        return 0;
    } catch (...) {
        return EOF;
    }
}

long tellCallback(void* source)
{
    try {
        return static_cast<long>(static_cast<FileStream*>(source)->tell());
    } catch (...) {
        return -1;
    }
}

constexpr ov_callbacks Callbacks{readCallback, seekCallback, closeCallback, tellCallback};

}

OggSoundFile::OggSoundFile(FileStreamPtr file) : SoundFile(std::move(file))
{}

OggSoundFile::~OggSoundFile()
{
    // Clearing the decoder closes the file through the close callback.
    if (m_opened)
        ov_clear(&m_vorbisFile);
}

bool OggSoundFile::prepareOgg()
{
    if (m_opened) {
        ov_clear(&m_vorbisFile);
        m_opened = false;
    }
    // On failure the decoder cleans up after itself without closing the file.
    m_opened = m_file && ov_open_callbacks(m_file.get(), &m_vorbisFile, nullptr, 0, Callbacks) == 0;
    const vorbis_info* info = m_opened ? ov_info(&m_vorbisFile, -1) : nullptr;
    // A rate OpenAL cannot be given is no playable stream either.
    if (!info || info->rate <= 0 || info->rate > std::numeric_limits<int>::max()) {
        g_logger.error("Ogg file not supported: {}", getName());
        return false;
    }

    m_channels = info->channels;
    m_rate = static_cast<int>(info->rate);
    m_bitsPerSample = 16;
    // The total comes from the file's last granule position: an unknown,
    // negative or overflowing one leaves the length unknown.
    const ogg_int64_t samples = ov_pcm_total(&m_vorbisFile, -1);
    int64_t size = 0;
    if (samples < 0 || m_channels < 0 ||
        __builtin_mul_overflow(static_cast<int64_t>(samples), static_cast<int64_t>(m_channels) * (m_bitsPerSample / 8),
                               &size))
        m_size = UnknownSize;
    else
        m_size = size;
    return true;
}

int OggSoundFile::read(void* buffer, int count)
{
    if (!m_opened)
        return 0;
    auto* out = static_cast<char*>(buffer);
    int produced = 0;
    while (count > 0) {
        int section = 0;
        const long got = ov_read(&m_vorbisFile, out, count, 0, 2, 1, &section);
        // The end of the stream, or a decoder error: what came so far stands.
        if (got <= 0)
            break;
        out += got;
        count -= static_cast<int>(got);
        produced += static_cast<int>(got);
    }
    return produced;
}

void OggSoundFile::reset()
{
    if (m_opened)
        ov_pcm_seek(&m_vorbisFile, 0);
}

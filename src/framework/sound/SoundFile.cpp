/*
 * Opens a sound file, accepts it by its leading bytes and hands it to the Ogg decoder; the base
 * class adds the format and name queries and a read that yields nothing.
 */
#include "framework/sound/SoundFile.h"

#include "framework/core/stdext/Exception.h"
#include "framework/resources/FileStream.h"
#include "framework/resources/ResourceManager.h"
#include "framework/sound/OggSoundFile.h"

#include <cstring>

SoundFile::SoundFile(FileStreamPtr file) : m_file(std::move(file))
{}

SoundFile::~SoundFile() = default;

SoundFilePtr SoundFile::loadSoundFile(std::string_view path)
{
    const FileStreamPtr file = g_resources.openForReading(path);
    if (!file)
        throw stdext::exception("unable to open {}", path);
    file->loadIntoMemory();

    // A file shorter than four bytes leaves the magic zero.
    char magic[4] = {};
    file->read(magic, 4, 1);
    // The decoder needs the stream from its start, magic included.
    file->seek(0);
    if (std::memcmp(magic, "OggS", 4) != 0)
        throw stdext::exception("unknown sound file format {}", path);

    auto ogg = std::make_shared<OggSoundFile>(file);
    // A refused file gives null where the checks above throw, so callers must handle both.
    if (!ogg->prepareOgg())
        return nullptr;
    return ogg;
}

int SoundFile::read(void*, int)
{
    return -1;
}

ALenum SoundFile::getSampleFormat() const
{
    // Two channels of 16 bits give AL_FORMAT_STEREO16; six channels, or the initial 0, fall
    // through to AL_UNDETERMINED.
    if (m_channels == 1) {
        if (m_bitsPerSample == 8)
            return AL_FORMAT_MONO8;
        if (m_bitsPerSample == 16)
            return AL_FORMAT_MONO16;
    } else if (m_channels == 2) {
        if (m_bitsPerSample == 8)
            return AL_FORMAT_STEREO8;
        if (m_bitsPerSample == 16)
            return AL_FORMAT_STEREO16;
    }
    return AL_UNDETERMINED;
}

std::string SoundFile::getName() const
{
    return m_file ? m_file->getName() : std::string();
}

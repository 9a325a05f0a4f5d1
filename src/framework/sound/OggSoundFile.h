#pragma once

#include "framework/sound/SoundFile.h"

// The library's stdio callbacks are not used.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

// Ogg Vorbis through libvorbisfile, decoding from the in-memory copy of the
// file as 16-bit signed little-endian PCM.
class OggSoundFile : public SoundFile
{
public:
    explicit OggSoundFile(FileStreamPtr file);
    ~OggSoundFile() override;

    // Opens the decoder and reads the format; false (with an error line) for a
    // file that is no readable Vorbis stream.
    bool prepareOgg();

    int read(void* buffer, int count) override;
    void reset() override;

private:
    OggVorbis_File m_vorbisFile{};
    bool m_opened = false;
};

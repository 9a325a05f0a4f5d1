#pragma once

#include "framework/sound/SoundSource.h"

#include <array>

class SoundFile;
using SoundFilePtr = std::shared_ptr<SoundFile>;

// Plays a sound file piece by piece through four queued buffers, refilling
// each as OpenAL finishes it, so a stream holds at most four pieces whatever
// the file's length. The file may arrive after play was asked.
class StreamSoundSource : public SoundSource
{
public:
    static constexpr int PieceSize = 102400;
    static constexpr int PieceCount = 4;

    StreamSoundSource();
    ~StreamSoundSource() override;

    void play() override;
    void stop() override;
    // Playback was asked last (and the device is still the one it was made on).
    bool isPlaying() override;
    // The stream loops itself: OpenAL's looping stays off.
    void setLooping(bool looping) override;
    void update() override;

    void setSoundFile(const SoundFilePtr& file);

private:
    void queueBuffers();
    void unqueueBuffers();
    // Fills a free piece from the file and queues it; false when no more
    // data follows.
    bool fillBufferAndQueue(size_t piece);
    // The piece whose buffer OpenAL handed back, or PieceCount.
    size_t unqueueOne();

    SoundFilePtr m_soundFile;
    std::array<SoundBufferPtr, PieceCount> m_streamBuffers;
    std::array<bool, PieceCount> m_queued{};
    bool m_streamLooping = false;
    bool m_playing = false;
    bool m_endOfFile = false;
    bool m_waitingFile = false;
};

using StreamSoundSourcePtr = std::shared_ptr<StreamSoundSource>;

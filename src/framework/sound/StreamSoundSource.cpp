#include "framework/sound/StreamSoundSource.h"

#include "framework/core/Logger.h"
#include "framework/sound/AlError.h"
#include "framework/sound/SoundBuffer.h"
#include "framework/sound/SoundFile.h"

#include <algorithm>
#include <memory>

namespace {

// One piece of PCM shared by every stream: fills run on the logic thread only,
// and none allocates.
uint8_t* scratchPiece()
{
    static const std::unique_ptr<uint8_t[]> piece(new uint8_t[StreamSoundSource::PieceSize]);
    return piece.get();
}

}

StreamSoundSource::StreamSoundSource() : SoundSource(StreamKind)
{
    for (SoundBufferPtr& buffer : m_streamBuffers)
        buffer = std::make_shared<SoundBuffer>();
}

StreamSoundSource::~StreamSoundSource()
{
    StreamSoundSource::stop();
}

void StreamSoundSource::setSoundFile(const SoundFilePtr& file)
{
    m_soundFile = file;
    if (m_waitingFile) {
        m_waitingFile = false;
        if (m_playing)
            play();
    }
}

void StreamSoundSource::play()
{
    m_playing = true;
    if (!m_soundFile) {
        // The manager's poll delivers the file and the playback starts then.
        m_waitingFile = true;
        return;
    }
    // Nothing of such a file can be queued: restarting it would only run dry again.
    if (m_soundFile->getSampleFormat() == AL_UNDETERMINED) {
        g_logger.error("Unable to determine sample format for '{}'", m_soundFile->getName());
        stop();
        return;
    }
    if (m_endOfFile) {
        m_soundFile->reset();
        m_endOfFile = false;
    }
    queueBuffers();
    SoundSource::play();
}

void StreamSoundSource::stop()
{
    m_playing = false;
    if (m_waitingFile)
        return;
    SoundSource::stop();
    unqueueBuffers();
}

bool StreamSoundSource::isPlaying()
{
    return m_playing && hasSource();
}

void StreamSoundSource::setLooping(bool looping)
{
    SoundSource::setLooping(looping);
    if (hasSource())
        alSourcei(sourceId(), AL_LOOPING, AL_FALSE);
    m_streamLooping = looping;
}

void StreamSoundSource::queueBuffers()
{
    if (!hasSource())
        return;
    for (size_t piece = 0; piece < PieceCount; ++piece)
        if (!m_queued[piece] && !fillBufferAndQueue(piece))
            break;
}

void StreamSoundSource::unqueueBuffers()
{
    if (hasSource()) {
        ALint queued = 0;
        alGetSourcei(sourceId(), AL_BUFFERS_QUEUED, &queued);
        for (ALint i = 0; i < queued; ++i)
            unqueueOne();
    } else {
        m_queued.fill(false);
    }
}

size_t StreamSoundSource::unqueueOne()
{
    alGetError();
    ALuint bufferId = 0;
    alSourceUnqueueBuffers(sourceId(), 1, &bufferId);
    if (alGetError() != AL_NO_ERROR)
        return PieceCount;
    for (size_t piece = 0; piece < PieceCount; ++piece) {
        if (m_streamBuffers[piece]->getBufferId() == bufferId) {
            m_queued[piece] = false;
            return piece;
        }
    }
    return PieceCount;
}

bool StreamSoundSource::fillBufferAndQueue(size_t piece)
{
    if (m_waitingFile || !m_soundFile)
        return false;

    const ALenum format = m_soundFile->getSampleFormat();
    uint8_t* const data = scratchPiece();
    int filled = 0;
    bool rewound = false; // the next read starts from a reset
    while (filled < PieceSize) {
        const int asked = PieceSize - filled;
        const int got = std::clamp(m_soundFile->read(data + filled, asked), 0, asked);
        filled += got;
        if (got == asked)
            break;
        if (!m_streamLooping) {
            m_endOfFile = true;
            break;
        }
        if (got == 0 && rewound) {
            g_logger.error("Unable to loop '{}': the file yields no data", m_soundFile->getName());
            m_endOfFile = true;
            break;
        }
        // The loop goes on from the start within the same piece, without a gap.
        m_soundFile->reset();
        rewound = true;
    }

    if (filled > 0) {
        const ALuint bufferId = m_streamBuffers[piece]->getBufferId();
        alGetError();
        alBufferData(bufferId, format, data, filled, m_soundFile->getRate());
        if (const ALenum error = alGetError(); error != AL_NO_ERROR)
            g_logger.error("Unable to refill audio buffer for '{}': {}", m_soundFile->getName(),
                           sound::alErrorText(error));
        alSourceQueueBuffers(sourceId(), 1, &bufferId);
        if (const ALenum error = alGetError(); error != AL_NO_ERROR)
            g_logger.error("Unable to queue audio buffer for '{}': {}", m_soundFile->getName(),
                           sound::alErrorText(error));
        else
            m_queued[piece] = true;
    }
    return filled == PieceSize && !m_endOfFile;
}

void StreamSoundSource::update()
{
    if (m_waitingFile)
        return;
    SoundSource::update();
    if (!hasSource())
        return;

    ALint processed = 0;
    alGetSourcei(sourceId(), AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        const size_t piece = unqueueOne();
        if (piece == PieceCount || !fillBufferAndQueue(piece))
            break;
    }

    if (isSourceActive() || !m_playing)
        return;
    // Over: the file ran out, or a looping file has nothing to loop.
    if (m_endOfFile) {
        stop();
        return;
    }
    if (processed == 0)
        g_logger.traceError("audio buffer underrun");
    // The source ran dry before its end. A stopped source counts every
    // queued buffer as processed, so waiting for an update that finds none
    // would refill and drop the rest of the file unheard: play on at once.
    play();
}

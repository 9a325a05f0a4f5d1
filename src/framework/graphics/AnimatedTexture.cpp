#include "framework/graphics/AnimatedTexture.h"

#include "framework/core/EventDispatcher.h"
#include "framework/graphics/DrawPoolManager.h"

AnimatedTexture::AnimatedTexture(const Size& size, const std::vector<ImagePtr>& frames,
                                 const std::vector<uint16_t>& framesDelay, uint16_t loopCount, bool buildMipmaps,
                                 bool compress)
{
    if (!setupSize(size))
        return;
    m_frames.reserve(frames.size());
    for (const ImagePtr& image : frames)
        m_frames.push_back(std::make_shared<Texture>(image, buildMipmaps, compress));
    setFlag(HasMipmaps, buildMipmaps);
    m_framesDelay = framesDelay;
    // Every frame has a delay, however the caller counted.
    m_framesDelay.resize(m_frames.size(), 0);
    m_loopCount = loopCount;
    m_animTimer.restart();
}

AnimatedTexture::~AnimatedTexture()
{
    // The GL name is the current frame's, which that frame deletes itself.
    m_id.store(0, std::memory_order_relaxed);
}

void AnimatedTexture::upload()
{
    const TexturePtr current = getCurrentFrame();
    if (!current || current->getId() != 0)
        return;
    for (const TexturePtr& frame : m_frames)
        frame->upload();
}

void AnimatedTexture::buildHardwareMipmaps()
{
    if (hasFlag(HasMipmaps))
        return;
    setFlag(HasMipmaps, true);
    g_mainDispatcher.addEventEx("AnimatedTextureMipmaps", [frames = m_frames] {
        for (const TexturePtr& frame : frames)
            frame->buildHardwareMipmaps();
    });
}

void AnimatedTexture::setSmooth(bool smooth)
{
    setFlag(Smooth, smooth);
    g_mainDispatcher.addEventEx("AnimatedTextureSmooth", [frames = m_frames, smooth] {
        for (const TexturePtr& frame : frames)
            frame->setSmooth(smooth);
    });
}

void AnimatedTexture::setRepeat(bool repeat)
{
    setFlag(Repeat, repeat);
    g_mainDispatcher.addEventEx("AnimatedTextureRepeat", [frames = m_frames, repeat] {
        for (const TexturePtr& frame : frames)
            frame->setRepeat(repeat);
    });
}

void AnimatedTexture::allowAtlasCache()
{
    for (const TexturePtr& frame : m_frames)
        frame->allowAtlasCache();
}

TexturePtr AnimatedTexture::getCurrentFrame() const
{
    SpinLock::Guard guard(m_animationLock);
    return m_frames.empty() ? nullptr : m_frames[m_currentFrame];
}

uint32_t AnimatedTexture::getCurrentFrameIndex() const
{
    SpinLock::Guard guard(m_animationLock);
    return m_currentFrame;
}

TexturePtr AnimatedTexture::getFrameAt(uint32_t& frameIndex, Timer& timer) const
{
    if (m_frames.empty())
        return nullptr;
    // An index from a texture with more frames starts over.
    if (frameIndex >= m_frames.size())
        frameIndex = 0;
    if (timer.elapsedTicks() >= m_framesDelay[frameIndex]) {
        timer.restart();
        frameIndex = (frameIndex + 1) % static_cast<uint32_t>(m_frames.size());
    }
    return m_frames[frameIndex];
}

// Once the texture carries a GL name, the current frame is advanced when its
// delay has passed; past the last frame the animation starts over, and after
// the last of a limited number of loops it rests on frame 0. The texture then
// takes the current frame's GL name: the first call, or one while frames are
// still being uploaded, only copies the name.
void AnimatedTexture::restart()
{
    SpinLock::Guard guard(m_animationLock);
    m_animTimer.restart();
    m_currentFrame = 0;
    m_loopsDone = 0;
    if (!m_frames.empty())
        m_id.store(m_frames[0]->getId(), std::memory_order_relaxed);
}

void AnimatedTexture::updateAnimation()
{
    {
        SpinLock::Guard guard(m_animationLock);
        if (!m_animTimer.running() || m_frames.empty())
            return;
        if (getId() != 0) {
            if (m_animTimer.elapsedTicks() < m_framesDelay[m_currentFrame])
                return;
            m_animTimer.restart();
            if (++m_currentFrame >= m_frames.size()) {
                m_currentFrame = 0;
                if (m_loopCount != 0 && ++m_loopsDone >= m_loopCount)
                    m_animTimer.stop();
            }
        }
        m_id.store(m_frames[m_currentFrame]->getId(), std::memory_order_relaxed);
    }
    g_drawPool.repaint(FOREGROUND_UI);
}

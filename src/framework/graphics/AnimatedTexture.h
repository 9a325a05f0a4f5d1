#pragma once

#include "framework/core/SpinLock.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Texture.h"

#include <cstdint>
#include <memory>
#include <vector>

class AnimatedTexture;
using AnimatedTexturePtr = std::shared_ptr<AnimatedTexture>;

// The texture of an animated image: one plain texture per frame, each shown
// for its own time, looping a number of times or for ever. Its GL name is
// always that of its current frame, which the texture manager advances on the
// main thread and particle updates on the logic thread; a widget or effect
// that wants its own animation keeps its own frame index and timer and asks
// getFrameAt.
class AnimatedTexture : public Texture
{
public:
    // A size above the graphics card's maximum leaves the texture without
    // frames; every operation copes with that. A loop count of 0 loops for ever.
    AnimatedTexture(const Size& size, const std::vector<ImagePtr>& frames, const std::vector<uint16_t>& framesDelay,
                    uint16_t loopCount, bool buildMipmaps = false, bool compress = false);
    ~AnimatedTexture() override;

    // Main thread: uploads every frame while the current one has no GL name.
    void upload() override;
    // These may be called from any thread: the flag changes at once, the GL
    // work on the frames is posted to the main thread.
    void buildHardwareMipmaps() override;
    void setSmooth(bool smooth) override;
    void setRepeat(bool repeat) override;
    bool isAnimated() const override { return true; }
    void allowAtlasCache() override;

    // Null without frames.
    TexturePtr getCurrentFrame() const;
    // A caller's own animation: once its timer has run the delay of the frame
    // at its index, the timer restarts and the index moves on (wrapping, never
    // stopping). Returns the frame at the index; null without frames.
    TexturePtr getFrameAt(uint32_t& frameIndex, Timer& timer) const;
    // The texture's own animation, one step: see the source.
    void updateAnimation();
    // The own animation from its first frame again, loops counted anew.
    void restart();

    size_t getFrameCount() const { return m_frames.size(); }
    const std::vector<uint16_t>& getFramesDelay() const { return m_framesDelay; }
    uint32_t getCurrentFrameIndex() const;

private:
    // Fixed at construction.
    std::vector<TexturePtr> m_frames;
    std::vector<uint16_t> m_framesDelay;
    uint32_t m_loopCount = 0;

    // The animation state, advanced on the main and the logic thread.
    mutable SpinLock m_animationLock;
    uint32_t m_currentFrame = 0;
    uint32_t m_loopsDone = 0;
    Timer m_animTimer;
};

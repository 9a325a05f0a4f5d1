// Animated textures: their own animation, callers' own cursors, and the
// per-frame work their setters post to the main thread.
#include "TextureTestSupport.h"

#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/Graphics.h"
#include "support/FrameClock.h"
#include "support/LogCapture.h"

#include <thread>

namespace {

using namespace texture_test;

// A colour's position is its frame number: animation() paints by it and shownFrame() looks it up.
// Colours repeat after three frames, so longer animations could not be told apart frame by frame.
const std::vector<Rgba> FrameColours = {Red, Green, Blue};

// Makes one solid frame for each delay, so the two lists have equal length. Delays are in
// milliseconds, and a loopCount of 0 repeats without end.
std::shared_ptr<AnimatedTexture> animation(const std::vector<uint16_t>& delays, uint16_t loopCount,
                                           const Size& size = {2, 2})
{
    std::vector<ImagePtr> frames;
    for (size_t i = 0; i < delays.size(); ++i)
        frames.push_back(solidImage(size, FrameColours[i % FrameColours.size()]));
    return std::make_shared<AnimatedTexture>(size, frames, delays, loopCount);
}

class AnimatedTextureTest : public GraphicsTest
{
protected:
    // g_stats is global, so recording switched on by a test must not leak into the next one. A
    // skipped test leaves it alone, but the base class is torn down either way, and last.
    void TearDown() override
    {
        if (!IsSkipped()) {
            g_stats.pause();
            g_stats.clearAll();
        }
        GraphicsTest::TearDown();
    }

    // The frame the texture's own GL name shows, told by its colour.
    static int shownFrame(const AnimatedTexture& texture)
    {
        // Without a GL name there is nothing to read. The -1 matches no frame number, and an
        // unknown colour gives it too.
        if (texture.getId() == 0)
            return -1;
        // One pixel is enough, since each frame has a single colour.
        const Rgba shown = readTexture(texture.getId()).at(0);
        const auto it = std::find(FrameColours.begin(), FrameColours.end(), shown);
        return it == FrameColours.end() ? -1 : static_cast<int>(it - FrameColours.begin());
    }
};

TEST_F(AnimatedTextureTest, FramesAlternateByTheirOwnDelaysForEver)
{
    g_clock.update();
    // The moments below are offsets from this reading, so the clock is brought up to date first.
    const int64_t start = g_clock.millis();
    const auto texture = animation({100, 200}, 0);
    texture->upload();
    texture->updateAnimation();
    // The first update only takes frame 0's GL name.
    EXPECT_EQ(shownFrame(*texture), 0);

    struct Moment
    {
        int64_t millis;
        int shown;
    };
    // One pass takes 100 + 200 = 300 ms. A frame changes exactly when its delay is reached, not
    // after it: 99 still shows frame 0 and 100 shows frame 1. The second pass begins at 300, so
    // frame 1 returns at 400.
    const Moment moments[] = {
        {99, 0}, {100, 1}, {299, 1}, {300, 0}, {399, 0}, {400, 1}, {599, 1}, {600, 0}, {700, 1},
    };
    for (const Moment& moment : moments) {
        advanceFrameClockTo(start + moment.millis);
        texture->updateAnimation();
        EXPECT_EQ(shownFrame(*texture), moment.shown) << moment.millis << " ms";
    }
}

TEST_F(AnimatedTextureTest, ZeroDelaysAdvanceEveryUpdateAndLimitedLoopsRestOnFrameZero)
{
    struct Case
    {
        uint16_t loopCount;
        std::vector<int> shownAfterEachUpdate;
    };
    // With a delay of 0 each update moves on one frame, and each return to frame 0 ends a pass. A
    // count of 1 therefore allows 1, 2, 0 and then rests, while a count of 0 never rests.
    const Case cases[] = {
        // Two passes over three frames: six changes, then frame 0 for good.
        {2, {1, 2, 0, 1, 2, 0, 0, 0, 0}},
        {1, {1, 2, 0, 0, 0}},
        {0, {1, 2, 0, 1, 2, 0, 1, 2, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loopCount);
        const auto texture = animation({0, 0, 0}, c.loopCount);
        texture->upload();
        // This update just takes up frame 0, so it is kept out of the recorded sequence.
        texture->updateAnimation();
        std::vector<int> shown;
        for (size_t i = 0; i < c.shownAfterEachUpdate.size(); ++i) {
            texture->updateAnimation();
            shown.push_back(shownFrame(*texture));
        }
        EXPECT_EQ(shown, c.shownAfterEachUpdate);
    }
}

TEST_F(AnimatedTextureTest, BeforeItsFramesAreUploadedAnUpdateOnlyFollowsTheCurrentFrame)
{
    const auto texture = animation({0, 0}, 0);
    // Zero delays would be due at every update, yet without uploaded frames the animation neither
    // moves on nor gets a name.
    texture->updateAnimation();
    texture->updateAnimation();
    EXPECT_EQ(texture->getId(), 0u);
    EXPECT_EQ(texture->getCurrentFrameIndex(), 0u);
    // The upload gives every frame its GL object.
    texture->upload();
    uint32_t cursor = 1;
    Timer timer;
    EXPECT_NE(texture->getFrameAt(cursor, timer)->getId(), 0u);
    // The updates before the upload do not count as a start: this one takes up frame 0's name and
    // does not move on despite the zero delay, so the pixel is red.
    texture->updateAnimation();
    EXPECT_EQ(texture->getId(), texture->getCurrentFrame()->getId());
    EXPECT_EQ(readTexture(texture->getId()).at(0), Red);
}

TEST_F(AnimatedTextureTest, CallersCursorsAnimateIndependentlyOfEachOtherAndOfTheTexture)
{
    // A loop count of 1 makes the difference visible: the texture would rest after one pass, while
    // a caller's cursor must go on.
    const auto texture = animation({100, 100, 100}, 1);
    texture->upload();
    texture->updateAnimation();

    struct Cursor
    {
        uint32_t index = 0;
        Timer timer;
    };
    Cursor widget;
    Cursor effect;
    struct Step
    {
        Cursor* cursor;
        int64_t agedBy;
        uint32_t indexAfter;
    };
    // The effect cursor shows that a call which does not advance leaves the timer running: 99 ms
    // keep frame 0, and 1 ms more makes the 100 that are due. The last step shows that advancing
    // restarts the timer, as a call with no added age stays on frame 1.
    const Step steps[] = {
        {&widget, 100, 1},
        {&effect, 99, 0},
        {&effect, 1, 1},
        {&widget, 100, 2},
        // Past the last frame a cursor wraps: the texture's loop count is not its.
        {&widget, 100, 0},
        {&widget, 100, 1},
        {&widget, 0, 1},
    };
    for (const Step& step : steps) {
        // Shifting the timer by a negative amount makes it look older, so the test need not wait.
        step.cursor->timer.adjust(-step.agedBy);
        const TexturePtr frame = texture->getFrameAt(step.cursor->index, step.cursor->timer);
        EXPECT_EQ(step.cursor->index, step.indexAfter) << (step.cursor == &widget ? "widget" : "effect");
        EXPECT_EQ(readTexture(frame->getId()).at(0), FrameColours[step.indexAfter]);
    }
    EXPECT_EQ(effect.index, 1u);
    // The cursor calls have not touched the texture's own position or the frame it shows.
    EXPECT_EQ(texture->getCurrentFrameIndex(), 0u);
    EXPECT_EQ(shownFrame(*texture), 0);
}

TEST_F(AnimatedTextureTest, SettersFromAnotherThreadPostTheirFrameWorkOnce)
{
    const auto texture = animation({10, 10}, 0);
    texture->upload();
    g_stats.resume();
    // The thread is joined before the checks, so the flags can be read without a race while the
    // frame work is still queued.
    std::thread([&texture] {
        texture->buildHardwareMipmaps();
        texture->buildHardwareMipmaps();
        texture->setSmooth(true);
        texture->setRepeat(true);
    }).join();
    // The animation's own flags changed at once; the frames wait for the main thread.
    EXPECT_TRUE(texture->hasFlag(Texture::HasMipmaps));
    EXPECT_TRUE(texture->isSmooth());
    EXPECT_TRUE(texture->hasFlag(Texture::Repeat));
    EXPECT_FALSE(texture->getCurrentFrame()->isSmooth());

    g_mainDispatcher.poll();
    // The second request finds the first still waiting and adds no run of its own.
    EXPECT_EQ(eventRuns("AnimatedTextureMipmaps"), 1);
    for (uint32_t index = 0; index < 2; ++index) {
        uint32_t cursor = index;
        // A fresh timer is below the delay of 10 ms, so getFrameAt returns the frame at the given
        // index without moving the cursor.
        Timer timer;
        const TexturePtr frame = texture->getFrameAt(cursor, timer);
        EXPECT_TRUE(frame->hasFlag(Texture::HasMipmaps));
        // A 2x2 frame has a 1x1 level below it, which shows that the levels were really built and
        // not just flagged. The minifying filter then proves both requests at once, smooth and
        // mipmapped.
        EXPECT_EQ(levelSize(frame->getId(), 1), Size(1, 1));
        EXPECT_EQ(textureParameter(frame->getId(), GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
        EXPECT_EQ(textureParameter(frame->getId(), GL_TEXTURE_WRAP_S), GL_REPEAT);
    }
}

TEST_F(AnimatedTextureTest, AllowingTheAtlasReachesEveryFrame)
{
    const auto texture = animation({10, 10}, 0);
    // No upload comes first: the permission has to reach the frames even before they have GL
    // objects.
    texture->allowAtlasCache();
    for (uint32_t index = 0; index < 2; ++index) {
        uint32_t cursor = index;
        Timer timer;
        EXPECT_TRUE(texture->getFrameAt(cursor, timer)->canCacheInAtlas());
    }
}

TEST_F(AnimatedTextureTest, AnAnimationTooLargeForTheGraphicsCardHasNoFramesAndStaysHarmless)
{
    g_graphics.terminate();
    // The query is exchanged between terminate and init so that init works with the limit of 8,
    // which the width of 9 exceeds.
    g_graphics.setCapabilityQuery([] { return GraphicsCapabilities{true, true, 8}; });
    g_graphics.init();
    // Capturing starts before the texture is made, because the constructor is what logs the
    // failure. One message is expected although two frames were passed in.
    LogCapture log;
    const auto texture = animation({10, 10}, 0, {9, 2});
    EXPECT_EQ(log.count(Fw::LogError, "Loading texture with size 9x2 failed"), 1);
    EXPECT_TRUE(texture->isAnimated());
    EXPECT_EQ(texture->getFrameCount(), 0u);
    EXPECT_EQ(texture->getCurrentFrame(), nullptr);
    // Index 3 lies outside any frame list and the timer is far past the 10 ms delay, so the call
    // has every reason to advance. With no frames it must return null and not wrap by a count of
    // zero.
    uint32_t cursor = 3;
    Timer timer;
    timer.adjust(-1000);
    EXPECT_EQ(texture->getFrameAt(cursor, timer), nullptr);
    // From here each call has to cope with the empty frame list; that none of them crashes is as
    // much a part of the test as the name staying 0.
    texture->upload();
    texture->updateAnimation();
    texture->buildHardwareMipmaps();
    texture->setSmooth(true);
    texture->setRepeat(true);
    texture->allowAtlasCache();
    EXPECT_EQ(texture->getId(), 0u);
}

}

// The texture manager: loading by path through the cache, downloads, animated
// images, the animation poll, live reload and the cache sweep.
#include "TextureTestSupport.h"

#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/stdext/Time.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"
#include "framework/resources/ResourceManager.h"
#include "support/FrameClock.h"
#include "support/GifFixture.h"
#include "support/LogCapture.h"
#include "support/PngFixture.h"
#include "support/TemporaryDirectory.h"

#include <map>
#include <mutex>
#include <sstream>

namespace {

using namespace texture_test;

// Writes small PNG and GIF files into a temporary search path, or offers them as downloads, and
// checks what the manager returns for their names. The pictures are made of single-colour frames,
// so one pixel read back tells which picture or frame was loaded. Equal pointers from two requests
// show a cache hit, different ones a fresh load. Time is moved by hand through the frame clock and
// the timers, so neither the polls nor the sweep need waiting. The fixture sets up the global
// resource manager and takes its download lookup away again afterwards.
std::string solidPng(const Rgba& colour, uint32_t width = 2, uint32_t height = 2)
{
    return png_fixture::rgbaFile(width, height, solidBytes(colour, static_cast<int>(width * height)));
}

// An animation of 2 x 2 frames of the colours, each shown for delay
// hundredths of a second, after a hidden default image when one is given.
std::string animatedPng(const std::vector<Rgba>& colours, uint16_t delay, uint32_t plays,
                        const Rgba* hiddenDefault = nullptr)
{
    std::vector<png_fixture::AnimationFrame> frames;
    for (const Rgba& colour : colours) {
        png_fixture::FrameControl control;
        control.width = 2;
        control.height = 2;
        // The delay is a fraction of a second, delay / 100: a value of 5 is 50 ms.
        control.delayNumerator = delay;
        control.delayDenominator = 100;
        frames.push_back({control, solidBytes(colour, 4)});
    }
    // Only the address of this string is passed on, so it has to live until the writer returns. A
    // null pointer, not an empty string, says that there is no hidden image.
    const std::string hidden = hiddenDefault ? solidBytes(*hiddenDefault, 4) : std::string();
    return png_fixture::rgbaAnimation(2, 2, frames, plays, hiddenDefault ? &hidden : nullptr);
}

std::string gif(const std::vector<gif_fixture::Rgb>& frameColours, std::optional<uint16_t> repeats)
{
    gif_fixture::File file;
    file.width = 2;
    file.height = 1;
    file.repeats = repeats;
    // The frame colours double as the palette, and frame i fills both of its pixels with index i.
    // The index is cut to one byte, so no more than 256 colours stay distinct. The fixed delay of
    // 25 hundredths is 250 ms.
    file.palette = frameColours;
    for (size_t i = 0; i < frameColours.size(); ++i)
        file.frames.push_back({0, 0, 2, 1, {static_cast<uint8_t>(i), static_cast<uint8_t>(i)}, uint16_t{25}});
    return gif_fixture::write(file);
}

Rgba colourOf(const TexturePtr& texture)
{
    // The GL name is 0 until the upload, so the upload has to come before the read. The first
    // pixel speaks for the whole picture only because the pictures here have one colour.
    texture->upload();
    return readTexture(texture->getId()).at(0);
}

// Each test has its own directory as search path and its own set of downloads. Downloads are
// stored under the bare name: "portrait.png" answers a request for "/downloads/portrait.png".
class TextureManagerTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // The base class may have skipped the test; the resources then stay uninitialised, and
        // TearDown() makes the same check before it ends them.
        if (IsSkipped())
            return;
        g_resources.init("test_texture_manager");
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
        // The body is copied while the lock is held, so a later change to the map does not reach
        // the caller. The lambda captures this, which is why TearDown() has to replace it before
        // the fixture is destroyed.
        g_resources.setDownloadLookup([this](std::string_view name) -> std::optional<std::string> {
            std::lock_guard lock(mutex);
            const auto it = downloads.find(std::string(name));
            return it == downloads.end() ? std::nullopt : std::optional(it->second);
        });
    }

    void TearDown() override
    {
        if (!IsSkipped()) {
            g_resources.setDownloadLookup({});
            g_resources.terminate();
            // The live reload test switches the statistics on; pausing and clearing them here
            // keeps its counts out of the tests that follow.
            g_stats.pause();
            g_stats.clearAll();
        }
        GraphicsTest::TearDown();
    }

    // An existing entry is overwritten, which lets a test swap a good body for a broken one under
    // the same name.
    void addDownload(const std::string& name, std::string body)
    {
        std::lock_guard lock(mutex);
        downloads[name] = std::move(body);
    }

    void removeDownload(const std::string& name)
    {
        std::lock_guard lock(mutex);
        downloads.erase(name);
    }

    TemporaryDirectory dir{"zrc-textures"};
    // Guards downloads: the lookup and both methods that change the map take it.
    std::mutex mutex;
    std::map<std::string, std::string> downloads;
};

TEST_F(TextureManagerTest, ANameWithoutExtensionLoadsThePngAndIsCachedUnderTheNameAsGiven)
{
    dir.write("images/tile.png", solidPng(Red));
    // The load time must fall between two clock readings taken around the request, so no exact
    // value is needed.
    const int64_t before = stdext::time();
    const TexturePtr texture = g_textures.getTexture("images/tile", false);
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(texture->isAnimated());
    EXPECT_TRUE(texture->canCacheInAtlas());
    EXPECT_GE(texture->getTime(), before);
    EXPECT_LE(texture->getTime(), stdext::time());
    EXPECT_EQ(colourOf(texture), Red);

    // The same resolved path, other smoothing: the same texture, now smooth.
    const TexturePtr again = g_textures.getTexture("/images/tile", true);
    // Smoothing belongs to the shared texture, so a second request changes it for the first holder
    // as well.
    EXPECT_EQ(again, texture);
    EXPECT_TRUE(texture->isSmooth());
    EXPECT_EQ(g_textures.getTexture("images//tile", true), texture);
}

TEST_F(TextureManagerTest, ADownloadIsDecodedAfreshEachTimeAndNeverCached)
{
    addDownload("portrait.png", solidPng(Green));
    const TexturePtr first = g_textures.getTexture("/downloads/portrait.png");
    const TexturePtr second = g_textures.getTexture("/downloads/portrait.png");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // Time 0 marks a texture that did not come from a file; one read from disk gets the time of
    // its load.
    EXPECT_EQ(first->getTime(), 0);
    EXPECT_FALSE(first->canCacheInAtlas());
    EXPECT_EQ(colourOf(second), Green);

    // Without such a download the path is an ordinary file, cached.
    dir.write("downloads/banner.png", solidPng(Blue));
    const TexturePtr file = g_textures.getTexture("/downloads/banner.png");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(g_textures.getTexture("/downloads/banner.png"), file);
    EXPECT_EQ(colourOf(file), Blue);
    // A download of that name now takes the cached file's place, uncached.
    addDownload("banner.png", solidPng(Red));
    // The download wins over the cached file but does not replace its cache entry: the same file
    // texture comes back below, once the download no longer decodes.
    const TexturePtr downloaded = g_textures.getTexture("/downloads/banner.png");
    EXPECT_NE(downloaded, file);
    EXPECT_EQ(colourOf(downloaded), Red);

    // A download that does not decode leaves a cache hit in place.
    addDownload("banner.png", "not a picture");
    EXPECT_EQ(g_textures.getTexture("/downloads/banner.png"), file);
    // Without one, the file road reads the same download: an error, and
    // nothing cached, so the file on disk loads once the download is gone.
    dir.write("downloads/poster.png", solidPng(Green));
    // Just the eight bytes of the PNG signature, with no picture behind them.
    addDownload("poster.png", "\x89PNG\r\n\x1a\n");
    {
        LogCapture log;
        EXPECT_EQ(g_textures.getTexture("/downloads/poster.png"), nullptr);
        // The body fails twice, first as a download and then as a file, but only the second
        // failure is logged.
        EXPECT_EQ(log.count(Fw::LogError), 1);
    }
    removeDownload("poster.png");
    const TexturePtr poster = g_textures.getTexture("/downloads/poster.png");
    ASSERT_NE(poster, nullptr);
    EXPECT_NE(poster->getTime(), 0);
    EXPECT_EQ(colourOf(poster), Green);
}

TEST_F(TextureManagerTest, AFileThatDoesNotLoadIsLoggedWithTheNameAsGivenAndTriedAgainLater)
{
    struct Case
    {
        const char* name;
        const char* contents; // null: no file
        const char* reason;
    };
    // The reason for the missing file names the resolved path, with leading slash and extension,
    // while the start of the log line keeps the name as the caller wrote it.
    const Case cases[] = {
        {"images/missing", nullptr, "unable to open file '/images/missing.png'"},
        {"images/garbage.png", "not an image at all", "not a PNG, JPEG or GIF image"},
        {"images/cut", "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", "not a PNG, JPEG or GIF image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = std::string(c.name);
        if (!path.ends_with(".png"))
            path += ".png";
        // The missing case writes nothing here but gets its good file further down like the
        // others, so it also shows that a failure is not remembered.
        if (c.contents)
            dir.write(path, c.contents);
        // A new capture for each case keeps the errors of earlier cases out of the count.
        LogCapture log;
        EXPECT_EQ(g_textures.getTexture(c.name), nullptr);
        ASSERT_EQ(log.count(Fw::LogError), 1);
        const std::string line = log.lines().at(0).text;
        EXPECT_TRUE(line.starts_with("Unable to load texture '" + std::string(c.name) + "': ")) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;

        // Nothing was cached: once the file is good, it loads.
        dir.write(path, solidPng(Green));
        const TexturePtr texture = g_textures.getTexture(c.name);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(colourOf(texture), Green);
    }
}

TEST_F(TextureManagerTest, AnAnimatedPngBecomesAnAnimatedTextureOfItsShownFrames)
{
    // Delays in hundredths; the play count travels along.
    dir.write("anim/hidden.png", animatedPng({Red, Green, Blue}, 5, 3, &Clear));
    dir.write("anim/shown.png", animatedPng({Green, Blue}, 12, 0));
    dir.write("anim/single.png", animatedPng({Blue}, 12, 0));

    const auto hidden = std::dynamic_pointer_cast<AnimatedTexture>(g_textures.getTexture("anim/hidden"));
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(hidden->isAnimated());
    // The file holds four images, but the hidden default is no part of the animation, which leaves
    // 3 frames.
    ASSERT_EQ(hidden->getFrameCount(), 3u);
    EXPECT_EQ(hidden->getFramesDelay(), (std::vector<uint16_t>{50, 50, 50}));
    hidden->upload();
    uint32_t index = 0;
    Timer timer;
    std::vector<Rgba> colours;
    for (int i = 0; i < 3; ++i) {
        // Setting the timer back by one full delay of 50 ms makes the next frame due at once. The
        // cursor and the timer belong to the caller: index goes from 0 to 1, then 2, then round to
        // 0.
        timer.adjust(-50);
        colours.push_back(colourOf(hidden->getFrameAt(index, timer)));
    }
    // The cursor moved on before each read: frames 2, 3 and then 1 again.
    EXPECT_EQ(colours, (std::vector<Rgba>{Green, Blue, Red}));

    const auto shown = std::dynamic_pointer_cast<AnimatedTexture>(g_textures.getTexture("anim/shown"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getFramesDelay(), (std::vector<uint16_t>{120, 120}));
    // No poll has run yet, so the texture's own current frame is still the first.
    EXPECT_EQ(colourOf(shown->getCurrentFrame()), Green);

    // One animation frame is a still picture.
    const TexturePtr single = g_textures.getTexture("anim/single");
    ASSERT_NE(single, nullptr);
    EXPECT_FALSE(single->isAnimated());
    EXPECT_EQ(colourOf(single), Blue);
}

TEST_F(TextureManagerTest, GifsWithOneFrameArePlainAndWithMoreAnimated)
{
    // Files are told apart by their contents; a name gets ".png" whatever it holds.
    dir.write("gif/one.png", gif({{200, 10, 10}}, std::nullopt));
    dir.write("gif/three.png", gif({{200, 10, 10}, {10, 200, 10}, {10, 10, 200}}, uint16_t{2}));
    const TexturePtr one = g_textures.getTexture("gif/one");
    ASSERT_NE(one, nullptr);
    EXPECT_FALSE(one->isAnimated());
    EXPECT_EQ(colourOf(one), (Rgba{200, 10, 10, 255}));

    const auto three = std::dynamic_pointer_cast<AnimatedTexture>(g_textures.getTexture("gif/three"));
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->getFramesDelay(), (std::vector<uint16_t>{250, 250, 250}));
    EXPECT_EQ(colourOf(three->getCurrentFrame()), (Rgba{200, 10, 10, 255}));
}

TEST_F(TextureManagerTest, LoadTextureDecodesAStreamWithoutCaching)
{
    // Unequal sides would reveal a swap of width and height.
    std::istringstream png(solidPng(Blue, 3, 1));
    const TexturePtr texture = g_textures.loadTexture(png);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getSize(), Size(3, 1));
    EXPECT_EQ(texture->getTime(), 0);
    EXPECT_FALSE(texture->canCacheInAtlas());
    // The text begins with a real GIF signature, so the type is recognisable and the missing rest
    // is what makes the load end in null.
    std::istringstream garbage("GIF89a but nothing more");
    EXPECT_EQ(g_textures.loadTexture(garbage), nullptr);
}

TEST_F(TextureManagerTest, ThePollAdvancesAnimationsAtMostOnceIn16Milliseconds)
{
    dir.write("anim/fast.png", animatedPng({Red, Green, Blue}, 0, 0));
    const auto texture = std::dynamic_pointer_cast<AnimatedTexture>(g_textures.getTexture("anim/fast"));
    ASSERT_NE(texture, nullptr);
    texture->upload();
    // The first poll after start-up runs: it takes frame 0's GL name. With a
    // delay of 0, every later run shows the next frame.
    g_clock.update();
    // The times in the table below count from this moment, when the first poll runs.
    const int64_t start = g_clock.millis();
    g_textures.poll();
    // An animated texture reports the GL name of its current frame as its own, and the poll is
    // what refreshes it.
    EXPECT_EQ(texture->getId(), texture->getCurrentFrame()->getId());

    struct Poll
    {
        int64_t millis;
        uint32_t frame;
    };
    // A run needs 16 ms since the last one: 15 is too early, 16 moves to frame 1, 31 is only 15 ms
    // later, and 32 moves to frame 2. At 100 ms, 68 ms have passed, yet the animation takes a
    // single step, from frame 2 round to frame 0.
    const Poll polls[] = {
        {0, 0}, {15, 0}, {16, 1}, {16, 1}, {31, 1}, {32, 2}, {47, 2}, {100, 0},
    };
    for (const Poll& poll : polls) {
        advanceFrameClockTo(start + poll.millis);
        g_textures.poll();
        EXPECT_EQ(texture->getCurrentFrameIndex(), poll.frame) << poll.millis << " ms";
    }
    EXPECT_EQ(texture->getId(), texture->getCurrentFrame()->getId());
}

TEST_F(TextureManagerTest, LiveReloadWatchesOnceAndUploadsFilesThatChanged)
{
    dir.write("live/changed.png", solidPng(Red));
    dir.write("live/broken.png", solidPng(Red));
    dir.write("live/pending.png", solidPng(Red));
    const TexturePtr changedTexture = g_textures.getTexture("live/changed");
    const TexturePtr brokenTexture = g_textures.getTexture("live/broken");
    const TexturePtr pendingTexture = g_textures.getTexture("live/pending");
    changedTexture->upload();
    brokenTexture->upload();
    const int64_t brokenTime = brokenTexture->getTime();

    // The statistics are resumed before the watcher starts, so that its run can be counted below.
    g_stats.resume();
    // The second call must not add a second watcher: two would both fall due after the interval,
    // and the count of runs would be 2.
    g_textures.liveReload();
    g_textures.liveReload();
    // Each file rewritten, dated a few seconds on.
    const auto later = std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5);
    dir.write("live/changed.png", solidPng(Blue, 4, 2));
    dir.write("live/broken.png", "no longer a picture");
    dir.write("live/pending.png", solidPng(Blue));
    // The rewrite follows the load within moments, so the files are dated ahead to make them
    // clearly newer without a wait.
    for (const char* file : {"live/changed.png", "live/broken.png", "live/pending.png"})
        std::filesystem::last_write_time(dir / file, later);

    // Moving the clock by one whole interval makes the event due, and the dispatcher then runs it.
    advanceFrameClockTo(g_clock.millis() + TextureManager::LiveReloadIntervalMillis);
    g_mainDispatcher.poll();
    EXPECT_EQ(eventRuns("TextureLiveReload"), 1);

    EXPECT_EQ(changedTexture->getSize(), Size(4, 2));
    // The new picture has 4 * 2 = 8 pixels. They arrive in the texture object the test already
    // holds, so its holders need not ask for it again.
    EXPECT_EQ(readTexture(changedTexture->getId()), std::vector<Rgba>(8, Blue));
    // The slack of 1 allows for the clock moving on between the reload and this check.
    EXPECT_GE(changedTexture->getTime(), stdext::time() - 1);
    // A file that does not load leaves the texture as it was, for the next run.
    EXPECT_EQ(colourOf(brokenTexture), Red);
    // With its old time kept, the texture still counts as older than the file, so the next run
    // tries again.
    EXPECT_EQ(brokenTexture->getTime(), brokenTime);
    // Not uploaded yet: it uploads its file as it is when first drawn.
    EXPECT_EQ(pendingTexture->getId(), 0u);
}

TEST_F(TextureManagerTest, TheSweepDropsOldTexturesOnlyTheManagerHolds)
{
    struct Case
    {
        const char* name;
        bool animated;
        int64_t unusedMillis;
        bool heldElsewhere;
        bool askedAgain;
        bool kept;
    };
    // A texture may go once it has been unused for more than 1,500,000 ms, or 25 minutes: exactly
    // that long is still kept, 1 ms more is not. Another holder or a new request saves even one
    // aged by 10,000,000 ms. Animated textures follow the same limit.
    const Case cases[] = {
        {"old", false, 1'500'001, false, false, false},
        {"just-young-enough", false, 1'500'000, false, false, true},
        {"held", false, 10'000'000, true, false, true},
        {"asked-again", false, 10'000'000, false, true, true},
        {"old-animated", true, 1'500'001, false, false, false},
        {"held-animated", true, 1'500'001, true, false, true},
    };
    std::vector<TexturePtr> held;
    std::vector<std::weak_ptr<Texture>> watched;
    for (const Case& c : cases) {
        dir.write(std::string("sweep/") + c.name + ".png", c.animated ? animatedPng({Red, Green}, 10, 0) : solidPng(Red));
        TexturePtr texture = g_textures.getTexture(std::string("sweep/") + c.name);
        ASSERT_NE(texture, nullptr) << c.name;
        ASSERT_EQ(texture->isAnimated(), c.animated);
        texture->upload();
        // The ageing has to come after the request, because getTexture() renews the last use.
        texture->getLastUseTimer().adjust(-c.unusedMillis);
        // A weak pointer watches the texture without counting as a holder, which would keep it
        // from being swept.
        watched.push_back(texture);
        // Where nothing is moved into held, the local pointer ends with this pass and leaves the
        // manager as the only holder.
        if (c.heldElsewhere)
            held.push_back(std::move(texture));
    }
    // The result is dropped at once: the request itself renews the last use, and no holder is left
    // behind.
    for (const Case& c : cases) {
        if (c.askedAgain)
            g_textures.getTexture(std::string("sweep/") + c.name);
    }

    g_textures.cleanTextureCache();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(!watched[i].expired(), c.kept) << c.name;
        // A kept texture must still be the cached one, not merely alive. This request also renews
        // its last use, so it has to be aged again before the second sweep.
        if (c.kept) {
            EXPECT_EQ(g_textures.getTexture(std::string("sweep/") + c.name), watched[i].lock()) << c.name;
        }
    }

    // Once the widget lets go, the next sweep takes the held ones too.
    held.clear();
    // The locked pointer lives only inside the if, so by the time of the sweep it no longer counts
    // as a holder.
    for (std::weak_ptr<Texture>& texture : watched) {
        if (const TexturePtr alive = texture.lock())
            alive->getLastUseTimer().adjust(-1'500'001);
    }
    g_textures.cleanTextureCache();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_TRUE(watched[i].expired()) << cases[i].name;
}

TEST_F(TextureManagerTest, ClearingTheCacheLetsHeldTexturesLiveOn)
{
    dir.write("kept.png", solidPng(Red));
    const TexturePtr texture = g_textures.getTexture("kept");
    g_textures.clearCache();
    EXPECT_EQ(colourOf(texture), Red);
    // The old texture is still held here, so the new one cannot share its address and the
    // comparison below is reliable.
    const TexturePtr reloaded = g_textures.getTexture("kept");
    ASSERT_NE(reloaded, nullptr);
    EXPECT_NE(reloaded, texture);
}

}

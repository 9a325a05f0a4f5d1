// Thing types composing one texture per animation phase from their sprites:
// the grid, where each sprite lands, the mask layers of outfits, the visible
// sizes, building on the worker pool and unloading what is not used.
#include "AssetTestSupport.h"

#include "client/assets/SpriteAppearances.h"
#include "client/assets/SpriteManager.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/app/PeriodicMaintenance.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/WorkerPool.h"
#include "framework/core/stdext/Time.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Texture.h"
#include "client/map/LightView.h"
#include "protobuf/appearances.pb.h"
#include "support/DrawRecorder.h"
#include "support/FrameClock.h"
#include "support/FrameTaskOrder.h"
#include "support/HeldWorkers.h"
#include "support/PngFixture.h"
#include "support/SpriteFileWriter.h"
#include "support/SpriteSheetWriter.h"

#include <array>
#include <atomic>
#include <map>
#include <thread>

namespace {

using Rgba = std::array<uint8_t, 4>;
using Pixels = std::vector<uint8_t>;

constexpr Rgba Red{200, 0, 0, 255};
constexpr Rgba Green{0, 200, 0, 255};
constexpr Rgba Blue{0, 0, 200, 255};
constexpr Rgba Gray{90, 90, 90, 255};
constexpr Rgba White{255, 255, 255, 255};
constexpr Rgba Clear{0, 0, 0, 0};

// A 32 x 32 sprite of one colour, or clear with the given pixels set.
Pixels sprite(Rgba fill, std::initializer_list<std::tuple<int, int, Rgba>> pixels = {})
{
    Pixels out(32 * 32 * 4);
    for (size_t i = 0; i < out.size(); i += 4)
        std::copy(fill.begin(), fill.end(), out.begin() + static_cast<long>(i));
    for (const auto& [x, y, rgba] : pixels)
        std::copy(rgba.begin(), rgba.end(), out.begin() + (y * 32 + x) * 4);
    return out;
}

// Visible from (4, 10) to the bottom-right corner.
Pixels offsetSprite()
{
    Pixels out = sprite(Clear);
    for (int y = 10; y < 32; ++y)
        for (int x = 4; x < 32; ++x)
            std::copy(Green.begin(), Green.end(), out.begin() + (y * 32 + x) * 4);
    return out;
}

Rgba pixelAt(const Image& image, int x, int y)
{
    const uint8_t* p = image.getPixelData() + (static_cast<size_t>(y) * image.getWidth() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// The types, drawn from sprites 1 to 9:
//  item 100: 2 x 2 tiles, cells (0,0) red, (1,0) green, (0,1) blue, (1,1) gray;
//  item 101: 1 x 1, pattern 4 x 1 x 1 (sprites red, green, blue, gray);
//  item 102: 1 x 1, 3 phases of the sprite visible from (4, 10);
//  item 103: 1 x 1, 255 x 5 patterns: more frames than a texture holds;
//  creature 1: 2 x 2, 2 layers (gray base, mask), pattern 4 x 1 x 1; the mask
//  sprite has (255, 0, 0) at (0, 0) and (254, 0, 0) at (1, 0).
class ThingTextures : public AssetFiles
{
protected:
    void SetUp() override
    {
        AssetFiles::SetUp();
        setGame(1100, {Zrc::GameFeatureAlphaSprites});
        g_sprites.init();
        const std::vector<Pixels> sprites = {
            sprite(Red), sprite(Green), sprite(Blue), sprite(Gray), offsetSprite(),
            sprite(Clear, {{0, 0, Rgba{255, 0, 0, 255}}, {1, 0, Rgba{254, 0, 0, 255}}}),
        };
        std::vector<std::optional<std::string>> records;
        for (const Pixels& pixels : sprites)
            records.emplace_back(sprite_file::runsOf(pixels, true));
        dir.write("sprites.spr", sprite_file::sprFile(1, records, false));
        ASSERT_TRUE(g_sprites.loadSpr("/sprites", profile));

        DatFrameGroup square;
        square.width = square.height = 2;
        square.exactSize = 64;
        square.sprites = {1, 2, 3, 4};
        DatFrameGroup patterns;
        patterns.patternX = 4;
        patterns.sprites = {1, 2, 3, 4};
        DatFrameGroup phases;
        phases.phases = 3;
        phases.sprites = {5, 5, 5};
        DatFrameGroup crowded;
        crowded.patternX = 255;
        crowded.patternY = 5;
        crowded.numberSprites(1);
        DatFrameGroup outfit;
        outfit.width = outfit.height = 2;
        outfit.exactSize = 64;
        outfit.layers = 2;
        outfit.patternX = 4;
        // Four cells per layer: the base, then the mask.
        for (uint64_t i = 0; i < outfit.spriteCount(); ++i)
            outfit.sprites.push_back(i / 4 % 2 == 0 ? 4 : 6);
        DatWriter dat;
        dat.header(1, 103, 1, 0, 0);
        for (const DatFrameGroup* group : {&square, &patterns, &phases, &crowded, &outfit})
            dat.endAttributes().frames(*group);
        ASSERT_TRUE(loadDat(dat.str()));
    }
    void TearDown() override
    {
        g_app.setLoadingAsyncTexture(false);
        g_sprites.terminate();
        AssetFiles::TearDown();
    }

    static ThingType& item(uint16_t id) { return *g_things.getThingType(id, ThingCategoryItem); }
    static ThingType& creature() { return *g_things.getThingType(1, ThingCategoryCreature); }

    // The image a composed phase keeps for its upload.
    static const Image& imageOf(ThingType& type, int phase = 0)
    {
        const TexturePtr texture = type.getTexture(phase);
        EXPECT_NE(texture, nullptr);
        static Image none{Size(1, 1)};
        return texture && texture->getImage() ? *texture->getImage() : none;
    }
    static const ThingTextureFrame& frame(ThingType& type, size_t index, int phase = 0)
    {
        return type.getTextureFrames(phase)->at(index);
    }
};

TEST(ThingTextureGrid, TheSmallestPowerOfTwoGridThatHoldsTheFrames)
{
    struct Case
    {
        int w, h, frames;
        Size grid;
    };
    const Case cases[] = {
        {1, 1, 1, Size(1, 1)},
        // 1 x 4 has the same area and a larger sum.
        {1, 1, 4, Size(2, 2)},
        // Equal areas and sums: the narrower comes first.
        {1, 1, 5, Size(2, 4)},
        {2, 2, 20, Size(8, 16)},
        {3, 1, 2, Size(4, 2)},
        {1, 1, 1024, Size(32, 32)},
        // Nothing fits 32 x 32 cells.
        {1, 1, 1025, Size(0, 0)},
        {64, 1, 1, Size(0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThingType::getBestTextureDimension(c.w, c.h, c.frames), c.grid) << c.w << "x" << c.h << " " << c.frames;
}

TEST_F(ThingTextures, SpritesFillTheirFrameFromTheBottomRight)
{
    const Image& square = imageOf(item(100));
    EXPECT_EQ(square.getSize(), Size(64, 64));
    // Sprite (0, 0) fills the bottom-right tile, (1, 1) the top-left one.
    EXPECT_EQ(pixelAt(square, 40, 40), Red);
    EXPECT_EQ(pixelAt(square, 0, 40), Green);
    EXPECT_EQ(pixelAt(square, 40, 0), Blue);
    EXPECT_EQ(pixelAt(square, 0, 0), Gray);
    EXPECT_EQ(frame(item(100), 0).frameRect, Rect(0, 0, 64, 64));

    // Four 1 x 1 frames on 2 x 2 cells, row by row.
    const Image& grid = imageOf(item(101));
    EXPECT_EQ(grid.getSize(), Size(64, 64));
    const Point origins[] = {{0, 0}, {32, 0}, {0, 32}, {32, 32}};
    const Rgba colours[] = {Red, Green, Blue, Gray};
    for (size_t f = 0; f < 4; ++f) {
        EXPECT_EQ(frame(item(101), f).frameRect, Rect(origins[f], 32, 32)) << f;
        EXPECT_EQ(pixelAt(grid, origins[f].x + 5, origins[f].y + 5), colours[f]) << f;
    }
}

TEST_F(ThingTextures, OutfitMasksKeepExactlyTheirColourAsOpaqueWhite)
{
    ThingType& outfit = creature();
    const Image& image = imageOf(outfit);
    // 2 x 2 tiles, 5 texture layers x 4 patterns: 8 x 16 cells, four frames a row.
    EXPECT_EQ(image.getSize(), Size(256, 512));
    ASSERT_EQ(outfit.getTextureFrames(0)->size(), 20u);
    EXPECT_EQ(outfit.getTextureIndex(3, 1, 0, 0), 13);
    EXPECT_EQ(frame(outfit, 13).frameRect, Rect(64, 192, 64, 64));

    // Pattern x 1 of each layer; the mask pixels sit at the bottom-right tile's
    // first two pixels.
    for (int layer = 0; layer < 5; ++layer) {
        SCOPED_TRACE(layer);
        const Point origin = frame(outfit, static_cast<size_t>(outfit.getTextureIndex(layer, 1, 0, 0))).frameRect.getTopLeft();
        const Rgba red = pixelAt(image, origin.x + 32, origin.y + 32);
        const Rgba almostRed = pixelAt(image, origin.x + 33, origin.y + 32);
        if (layer == 0) {
            EXPECT_EQ(red, Gray);
            EXPECT_EQ(almostRed, Gray);
        } else {
            EXPECT_EQ(red, layer == 1 ? White : Clear);
            EXPECT_EQ(almostRed, Clear);
        }
    }
}

TEST_F(ThingTextures, VisibleSizesAndPhasesBeyondTheLast)
{
    ThingType& type = item(102);
    EXPECT_EQ(type.getExactSize(), 28);
    EXPECT_EQ(type.getExactHeight(), 22);
    const ThingTextureFrame& visible = frame(type, 0);
    EXPECT_EQ(visible.opaqueBounds, Rect(Point(4, 10), Point(31, 31)));
    EXPECT_EQ(visible.offset, Point(4, 10));
    // Phase 7 of 3 is phase 1.
    EXPECT_EQ(type.getTexture(7), type.getTexture(1));
    EXPECT_NE(type.getTexture(1), type.getTexture(0));
    EXPECT_TRUE(type.hasTexture());
    EXPECT_TRUE(type.isOpaque() == false) << "transparent pixels";
}

TEST_F(ThingTextures, SheetSpritesMeetTheFramesBottomRightCorner)
{
    // A sheet of 32 x 32 sprites (ids 1 to 144) and one of 64 x 64 (145 to
    // 180), each one colour.
    const auto sheet = [](Rgba colour) {
        std::vector<uint8_t> pixels(384 * 384 * 4);
        for (size_t i = 0; i < pixels.size(); i += 4)
            std::copy(colour.begin(), colour.end(), pixels.begin() + static_cast<long>(i));
        return sheet_file::file(sheet_file::bitmap(pixels));
    };
    dir.write("sheets/small.bin", sheet(Red));
    dir.write("sheets/large.bin", sheet(Blue));
    g_spriteAppearances.init();
    g_spriteAppearances.setPath("/sheets/");
    g_spriteAppearances.addSpriteSheet(std::make_shared<SpriteSheet>(1, 144, 0, "small.bin"));
    g_spriteAppearances.addSpriteSheet(std::make_shared<SpriteSheet>(145, 180, 3, "large.bin"));
    DatFrameGroup square;
    square.width = square.height = 2;
    square.exactSize = 64;
    DatWriter dat;
    dat.header(1, 102, 0, 0, 0);
    for (uint32_t first : {1u, 145u, 500u}) {
        square.sprites = {first, first, first, first};
        dat.endAttributes().frames(square);
    }
    ASSERT_TRUE(loadDat(dat.str(), "sheets.dat"));
    profile.protocolVersion = 1281;
    ASSERT_TRUE(profile.isUsingProtobuf());

    const Image& small = imageOf(item(100));
    EXPECT_EQ(pixelAt(small, 40, 40), Red);
    EXPECT_EQ(pixelAt(small, 10, 10), Clear);
    EXPECT_EQ(frame(item(100), 0).opaqueBounds, Rect(32, 32, 32, 32));
    const Image& large = imageOf(item(101));
    EXPECT_EQ(pixelAt(large, 10, 10), Blue);
    EXPECT_EQ(frame(item(101), 0).opaqueBounds, Rect(0, 0, 64, 64));

    // A sprite no sheet has: no texture at any attempt, and one line for the
    // type, not one per frame.
    EXPECT_EQ(item(102).getTexture(0), nullptr);
    EXPECT_EQ(item(102).getTexture(0), nullptr);
    EXPECT_EQ(log.count(Fw::LogError, "Failed to fetch sprite id 500 for thing  (102, item), layer 0, pattern 0x0x0, frame 0"),
              1);
    g_spriteAppearances.terminate();
}

TEST_F(ThingTextures, AFrameWithoutVisiblePixelsHasInvertedBounds)
{
    // A sprite id the file does not have leaves its cell clear, silently.
    DatFrameGroup blank;
    blank.sprites = {99};
    DatWriter dat;
    dat.header(1, 100, 0, 0, 0).endAttributes().frames(blank);
    ASSERT_TRUE(loadDat(dat.str(), "blank.dat"));
    takeErrors();
    ASSERT_NE(item(100).getTexture(0), nullptr);
    EXPECT_EQ(frame(item(100), 0).opaqueBounds, Rect(Point(31, 31), Point(0, 0)));
    EXPECT_EQ(item(100).getExactSize(), 1);
    EXPECT_EQ(log.count(Fw::LogError, "Failed to fetch"), 0);
}

TEST_F(ThingTextures, ATypeWhoseFramesDoNotFitGetsNoTextureAndOneErrorLine)
{
    EXPECT_EQ(item(103).getTexture(0), nullptr);
    EXPECT_EQ(item(103).getTexture(0), nullptr);
    EXPECT_EQ(item(103).getExactSize(), 0);
    EXPECT_EQ(log.count(Fw::LogError, "has no texture layout"), 1);
}

TEST_F(ThingTextures, ACustomImageReplacesTheSprites)
{
    std::string pixels;
    for (int i = 0; i < 32 * 32; ++i)
        pixels += std::string("\x10\x20\x30\xff", 4);
    dir.write("images/stone.png", png_fixture::rgbaFile(32, 32, pixels));
    item(102).setCustomImage("/images/stone");
    EXPECT_EQ(pixelAt(imageOf(item(102)), 3, 3), (Rgba{0x10, 0x20, 0x30, 0xff}));
    item(101).setCustomImage("/images/missing");
    EXPECT_EQ(item(101).getTexture(0), nullptr);
}

// A pass that drew nothing in its place is prepared again at the loop's
// next turn, not at its refresh delay.
TEST_F(ThingTextures, ABusySpriteSourceIsAskedAgainLater)
{
    SpriteStreamSlot* slot = g_sprites.getStreamSlot(0);
    ASSERT_NE(slot, nullptr);
    slot->state.store(1);
    EXPECT_EQ(item(100).getTexture(0), nullptr);
    EXPECT_EQ(log.count(Fw::LogError), 0) << "busy is no fault";

    DrawRecorder recorder;
    DrawPool& ui = *g_drawPool.get(FOREGROUND_UI);
    ui.setFPS(0);
    const auto drawInterface = [] {
        g_drawPool.preDraw(FOREGROUND_UI, [] { item(100).draw(Point(32, 32), 0, 0, 0, 0, 0, Color::white); });
    };
    drawInterface();
    EXPECT_TRUE(recorder.draws(FOREGROUND_UI).empty());
    ui.takePublished();
    EXPECT_TRUE(ui.canRepaint()) << "asked for again";
    slot->state.store(0);
    drawInterface();
    ASSERT_EQ(recorder.draws(FOREGROUND_UI).size(), 1u);
    EXPECT_EQ(recorder.draws(FOREGROUND_UI)[0].texture, item(100).getTexture(0).get());
}

// The passes that prepare a frame side by side may ask for one type's
// texture at once. One that builds at once and finds another composing the
// same phase waits for it rather than draw nothing, but never for work queued
// behind it, which on two workers (the logic loop on one, the frame task on
// the other) no worker would take: the interface asking while the map's build
// sits queued composes its phase itself, and so does a pass asking for
// another phase than the one being composed. Every pass that drew nothing
// gets a frame with the thing.
TEST_F(ThingTextures, TwoPassesAskingAtOnceBothGetTheTextureBuiltAtOnce)
{
    using namespace frame_tasks;
    {
        SCOPED_TRACE("the same phase, side by side");
        g_app.setLoadingAsyncTexture(false);
        ThingType& type = item(100);
        int missing = 0;
        for (int round = 0; round < 50; ++round) {
            type.unloadTextures();
            std::atomic<int> arrived{0};
            std::array<TexturePtr, 2> got;
            const auto ask = [&](size_t pass) {
                arrived.fetch_add(1);
                while (arrived.load() < 2) {}
                got[pass] = type.getTexture(0);
            };
            std::thread light(ask, 1);
            ask(0);
            light.join();
            missing += (got[0] == nullptr) + (got[1] == nullptr);
        }
        EXPECT_EQ(missing, 0);
    }

    // Item 100 draws phase 0 from the sprite sheet first.bin and its other
    // phases from second.bin. The first pass asks; its build then sits queued
    // (left to the pool) or runs held in the read of first.bin (built at once)
    // while the second asks.
    struct Order
    {
        const char* what;
        // As the client loads sheet sprites: the map leaves the build to the
        // pool, the interface builds at once. Otherwise every pass builds at once.
        bool mapLeavesItToThePool;
        bool mapFirst;
        int mapPhase;
        int interfacePhase;
    };
    const Order orders[] = {
        {"the map's build sits queued while the interface asks", true, true, 0, 0},
        {"the interface's build runs held while the map asks", true, false, 0, 0},
        {"built at once: the map builds phase 0 held while the interface asks for phase 1", false, true, 0, 1},
    };
    const auto sheet = [](Rgba colour) {
        std::vector<uint8_t> pixels(384 * 384 * 4);
        for (size_t i = 0; i < pixels.size(); i += 4)
            std::copy(colour.begin(), colour.end(), pixels.begin() + static_cast<long>(i));
        return sheet_file::file(sheet_file::bitmap(pixels));
    };
    const std::map<std::string, std::string, std::less<>> sheets = {{"first.bin", sheet(Red)},
                                                                     {"second.bin", sheet(Blue)}};
    DatFrameGroup phases;
    phases.phases = 3;
    phases.sprites = {1, 145, 145};
    DatWriter dat;
    dat.header(1, 100, 0, 0, 0).endAttributes().frames(phases);
    ASSERT_TRUE(loadDat(dat.str(), "phases.dat"));
    profile.protocolVersion = 1281;
    ASSERT_TRUE(profile.isUsingProtobuf());
    TwoWorkers workers;
    for (const Order& order : orders) {
        SCOPED_TRACE(order.what);
        ThingType& type = item(100);
        type.unloadTextures();
        const bool firstBuildsAtOnce = !(order.mapFirst && order.mapLeavesItToThePool);
        Signal firstAsked;
        HeldDownloads downloads(sheets, firstBuildsAtOnce ? "first.bin" : "", firstAsked);
        g_spriteAppearances.init();
        g_spriteAppearances.setPath("/downloads/");
        g_spriteAppearances.addSpriteSheet(std::make_shared<SpriteSheet>(1, 144, 0, "first.bin"));
        g_spriteAppearances.addSpriteSheet(std::make_shared<SpriteSheet>(145, 288, 0, "second.bin"));
        g_app.setLoadingAsyncTexture(order.mapLeavesItToThePool);

        DrawRecorder recorder;
        PoolDraws draws;
        DrawPool& ui = *g_drawPool.get(FOREGROUND_UI);
        ui.setFPS(0);
        std::atomic<bool> orderKept{true};
        const auto pass = [&](bool first, int phase) {
            if (!first && !firstAsked.wait())
                orderKept = false;
            type.draw(Point(64, 64), 0, 0, 0, 0, phase, Color::white);
            if (first)
                firstAsked.set();
            else
                downloads.letGo();
        };
        const auto drawMap = [&] { pass(order.mapFirst, order.mapPhase); };
        const auto drawInterface = [&] { pass(!order.mapFirst, order.interfacePhase); };

        EXPECT_TRUE(prepareFrame(drawMap, drawInterface)) << "the logic loop waited on a frame task for ever";
        EXPECT_TRUE(orderKept);
        EXPECT_FALSE(downloads.timedOut()) << "the second pass waited for the first one's build";
        EXPECT_TRUE(draws.shows(FOREGROUND_UI, type.getTexture(order.interfacePhase)))
            << "built at once, in its first frame";

        // The next frame: the map is drawn at every turn, the interface when
        // something asked for it again once the main thread took it.
        ui.takePublished();
        draws.restart(MAP);
        g_drawPool.preDraw(MAP, [&] { type.draw(Point(64, 64), 0, 0, 0, 0, order.mapPhase, Color::white); });
        if (ui.canRepaint()) {
            draws.restart(FOREGROUND_UI);
            g_drawPool.preDraw(FOREGROUND_UI,
                               [&] { type.draw(Point(64, 64), 0, 0, 0, 0, order.interfacePhase, Color::white); });
        }
        g_threadPool->waitForTasks();
        EXPECT_TRUE(draws.shows(MAP, type.getTexture(order.mapPhase)));
        EXPECT_TRUE(draws.shows(FOREGROUND_UI, type.getTexture(order.interfacePhase)));
        g_threadPool->waitForTasks();
        g_spriteAppearances.terminate();
    }
    profile.protocolVersion = 0;
}

TEST_F(ThingTextures, OnTheWorkerPoolOneTaskBuildsEveryPhase)
{
    ASSERT_NE(g_threadPool, nullptr);
    g_app.setLoadingAsyncTexture(true);
    g_sprites.reopenStreams();
    // Every worker waits, so the build stays queued while we ask again.
    HeldWorkers workers;

    ThingType& type = item(102);
    EXPECT_FALSE(type.isLoading());
    EXPECT_EQ(type.getTexture(0), nullptr);
    EXPECT_TRUE(type.isLoading());
    EXPECT_EQ(type.getTexture(2), nullptr);
    EXPECT_EQ(type.getExactSize(), 0) << "nothing to measure yet";
    EXPECT_EQ(g_threadPool->queuedTasks(), 1u) << "one task for the type";
    // The interface, prepared and taken just before, is not prepared again
    // without a repaint or a recheck (no refresh delay stands in).
    DrawRecorder recorder;
    DrawPool& ui = *g_drawPool.get(FOREGROUND_UI);
    ui.setFPS(0);
    g_drawPool.preDraw(FOREGROUND_UI, [] {});
    ui.takePublished();
    ASSERT_FALSE(ui.canRepaint());
    NextPoll& logicLoop = g_dispatcher.nextPoll();
    logicLoop.sleep(0, stdext::steadyMicros()); // forgets earlier wake-ups
    workers.release();
    g_threadPool->waitForTasks();
    EXPECT_FALSE(type.isLoading());
    // The landing wakes the logic loop, which draws the frame it missed.
    const int64_t asleep = stdext::steadyMicros();
    constexpr int64_t Generous = 30'000'000;
    logicLoop.sleep(0, asleep + Generous);
    EXPECT_LT(stdext::steadyMicros() - asleep, Generous) << "the logic loop slept on";
    EXPECT_TRUE(ui.canRepaint()) << "the interface that missed it waits for no delay";
    for (int phase = 0; phase < 3; ++phase) {
        ASSERT_NE(type.getTextureFrames(phase), nullptr) << phase;
        EXPECT_EQ(type.getTextureFrames(phase)->at(0).offset, Point(4, 10)) << phase;
    }
    EXPECT_NE(type.getTexture(2), nullptr);
}

TEST_F(ThingTextures, TexturesUnusedForMoreThanAMinuteAreUnloaded)
{
    advanceFrameClockTo(g_clock.millis() + 1000);
    ThingType& type = item(100);
    ASSERT_NE(type.getTexture(0), nullptr);
    // The frame clock may have been sampled meanwhile: count from the use.
    const int64_t now = g_clock.millis() - type.getTextureUseTimer().elapsedTicks();
    ThingTextureSweep sweep;
    // Items are the first category; the three others follow before it comes back.
    const auto sweepItems = [&] {
        for (int step = 0; step < ThingTextureSweep::CategoryCount; ++step)
            sweep.step();
    };
    advanceFrameClockTo(now + 59000);
    sweepItems();
    EXPECT_TRUE(type.hasTexture());
    advanceFrameClockTo(now + 61000);
    sweepItems();
    EXPECT_FALSE(type.hasTexture());
    // The frames stay; the texture comes back on the next request.
    EXPECT_NE(type.getTexture(0), nullptr);
}

// Drawing records one textured rectangle per frame, from the phase texture.
class ThingDraws : public ThingTextures
{
protected:
    // Draws in the MAP pool at scale 1 unless given.
    void drawIn(const std::function<void()>& draws, float scale = 1.0f)
    {
        g_drawPool.preDraw(MAP, [&] {
            g_drawPool.setScaleFactor(scale);
            draws();
        });
    }

    DrawRecorder recorder;
};

TEST_F(ThingDraws, AFrameIsOneTexturedRectangleWithItsBottomRightTileAtThePoint)
{
    drawIn([] {
        item(100).draw(Point(100, 100), 0, 0, 0, 0, 0, Color::white);
        // Phase 7 of 3 is phase 1; the visible part starts 4 right, 10 down.
        item(102).draw(Point(10, 20), 0, 0, 0, 0, 7, Color::white);
    });
    const auto draws = recorder.draws(MAP);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].dest, Rect(68, 68, 64, 64));
    EXPECT_EQ(draws[0].src, Rect(0, 0, 64, 64));
    EXPECT_EQ(draws[0].texture, item(100).getTexture(0).get());
    EXPECT_EQ(draws[1].dest, Rect(14, 30, 28, 22));
    EXPECT_EQ(draws[1].src, Rect(4, 10, 28, 22));
    EXPECT_EQ(draws[1].texture, item(102).getTexture(1).get());

    recorder.clear();
    drawIn([] { item(102).draw(Point(10, 20), 0, 0, 0, 0, 0, Color::white); }, 2.0f);
    ASSERT_EQ(recorder.draws(MAP).size(), 1u);
    EXPECT_EQ(recorder.draws(MAP)[0].dest, Rect(18, 40, 56, 44)) << "offsets and size scale with the pool";
}

TEST_F(ThingDraws, OpacityBelowOneReplacesTheColoursAlpha)
{
    item(101).setOpacity(0.5f);
    Color faint = Color::red;
    faint.setAlphaF(0.2f);
    drawIn([&] {
        item(101).draw(Point(0, 0), 0, 2, 0, 0, 0, faint);
        item(100).draw(Point(0, 0), 0, 0, 0, 0, 0, faint);
    });
    const auto draws = recorder.draws(MAP);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_NEAR(draws[0].color.getAlphaF(), 0.5f, 1e-3);
    EXPECT_EQ(draws[0].color.getRed(), 255);
    EXPECT_EQ(draws[0].src, Rect(0, 32, 32, 32)) << "pattern x 2";
    EXPECT_NEAR(draws[1].color.getAlphaF(), 0.2f, 1e-3);
}

TEST_F(ThingDraws, WhatCannotBeDrawnDrawsNothingAndEndsTheOneShotState)
{
    drawIn([] {
        g_drawPool.setOpacity(0.3f, true);
        // Pattern x 4 of a type with 4 patterns is past its frames.
        item(101).draw(Point(0, 0), 0, 4, 0, 0, 0, Color::white);
        g_drawPool.setOpacity(0.4f, true);
        item(101).draw(Point(0, 0), 0, 0, 0, 0, 0, Color::white, false);
        item(103).draw(Point(0, 0), 0, 0, 0, 0, 0, Color::white);
        item(101).draw(Point(0, 0), 0, 1, 0, 0, 0, Color::white);
    });
    const auto draws = recorder.draws(MAP);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0].opacity, 1.0f);
}

// A draw counts as a use of the texture, which the sweep then keeps; once
// the sweep unloaded it, a draw builds it again and draws the new one.
TEST_F(ThingDraws, DrawsKeepTheTextureAndAfterTheSweepDrawTheRebuiltOne)
{
    advanceFrameClockTo(g_clock.millis() + 1000);
    ThingType& type = item(100);
    const auto draw = [&] {
        recorder.clear();
        drawIn([&] { type.draw(Point(100, 100), 0, 0, 0, 0, 0, Color::white); });
        const auto draws = recorder.draws(MAP);
        return draws.size() == 1 ? draws[0].texture : nullptr;
    };
    // Held, so that the rebuilt texture cannot take its address.
    const TexturePtr first = type.getTexture(0);
    ASSERT_NE(first, nullptr);
    ThingTextureSweep sweep;
    const auto sweepItems = [&] {
        for (int step = 0; step < ThingTextureSweep::CategoryCount; ++step)
            sweep.step();
    };
    const int64_t now = g_clock.millis() - type.getTextureUseTimer().elapsedTicks();
    advanceFrameClockTo(now + 30000);
    EXPECT_EQ(draw(), first.get());
    advanceFrameClockTo(now + 61000);
    sweepItems();
    EXPECT_TRUE(type.hasTexture()) << "drawn 31 s ago";

    advanceFrameClockTo(now + 92000);
    sweepItems();
    ASSERT_FALSE(type.hasTexture());
    const Texture* rebuilt = draw();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, first.get());
    EXPECT_EQ(rebuilt, type.getTexture(0).get());
}

TEST_F(ThingDraws, WhileTheWorkerPoolBuildsNothingIsDrawn)
{
    g_app.setLoadingAsyncTexture(true);
    // As the client does when the setting changes: a sprite stream per worker.
    g_sprites.reopenStreams();
    drawIn([] { item(100).draw(Point(100, 100), 0, 0, 0, 0, 0, Color::white); });
    EXPECT_TRUE(recorder.draws(MAP).empty());
    g_threadPool->waitForTasks();
    drawIn([] { item(100).draw(Point(100, 100), 0, 0, 0, 0, 0, Color::white); });
    EXPECT_EQ(recorder.draws(MAP).size(), 1u);
}

// The phases of an outfit's frame groups are numbered one after the other:
// the walking phases come after the idle ones, and a draw of any of them
// shows that phase's frame.
TEST_F(ThingDraws, WalkingPhasesFollowTheIdleOnesInTheDrawnFrames)
{
    const auto drawnPhases = [this](ThingType& outfit, int phases) {
        recorder.clear();
        drawIn([&] {
            for (int phase = 0; phase < phases; ++phase)
                outfit.draw(Point(0, 0), 0, 0, 0, 0, phase, Color::white);
        });
        std::vector<int> shown;
        for (const RecordedDraw& draw : recorder.draws(MAP)) {
            int phase = 0;
            while (phase < phases && outfit.getTexture(phase).get() != draw.texture)
                ++phase;
            shown.push_back(phase);
        }
        return shown;
    };

    {
        SCOPED_TRACE(".dat outfit");
        // Two idle phases and three walking ones, each group animated.
        profile.features.set(Zrc::GameFeatureAnimationBlocks);
        profile.features.set(Zrc::GameFeatureIdleAnimations);
        DatFrameGroup idle;
        idle.phases = 2;
        idle.sprites = {1, 2};
        DatFrameGroup moving;
        moving.type = 1;
        moving.phases = 3;
        moving.sprites = {3, 4, 5};
        DatWriter dat({.animationBlocks = true, .creatureFrameGroups = true});
        dat.header(1, 99, 1, 0, 0).endAttributes().creatureFrames({idle, moving});
        ASSERT_TRUE(loadDat(dat.str(), "walker.dat"));
        ThingType& outfit = creature();
        ASSERT_NE(outfit.getIdleAnimator(), nullptr);
        ASSERT_NE(outfit.getMovingAnimator(), nullptr);
        EXPECT_EQ(outfit.getAnimationPhases(), 3);
        EXPECT_EQ(drawnPhases(outfit, 5), (std::vector<int>{0, 1, 2, 3, 4}));
    }
    {
        SCOPED_TRACE("appearance outfit");
        // One idle phase, three animated walking ones, from one sheet.
        std::vector<uint8_t> pixels(384 * 384 * 4, 0xff);
        dir.write("sheets/outfit.bin", sheet_file::file(sheet_file::bitmap(pixels)));
        g_spriteAppearances.init();
        g_spriteAppearances.setPath("/sheets/");
        g_spriteAppearances.addSpriteSheet(std::make_shared<SpriteSheet>(1, 144, 0, "outfit.bin"));
        namespace appearances = talvuren::protobuf::appearances;
        appearances::Appearance appearance;
        const auto group = [&](appearances::FIXED_FRAME_GROUP fixed, std::initializer_list<uint32_t> sprites) {
            appearances::FrameGroup* frameGroup = appearance.add_frame_group();
            frameGroup->set_fixed_frame_group(fixed);
            appearances::SpriteInfo* info = frameGroup->mutable_sprite_info();
            info->set_pattern_width(1);
            info->set_pattern_height(1);
            info->set_pattern_depth(1);
            info->set_layers(1);
            for (const uint32_t sprite : sprites)
                info->add_sprite_id(sprite);
            if (sprites.size() > 1) {
                for (size_t i = 0; i < sprites.size(); ++i) {
                    appearances::SpritePhase* phase = info->mutable_animation()->add_sprite_phase();
                    phase->set_duration_min(100);
                    phase->set_duration_max(100);
                }
            }
        };
        group(appearances::FIXED_FRAME_GROUP_OUTFIT_IDLE, {1});
        group(appearances::FIXED_FRAME_GROUP_OUTFIT_MOVING, {2, 3, 4});
        profile.protocolVersion = 1281;
        ASSERT_TRUE(profile.isUsingProtobuf());
        const auto outfit = std::make_shared<ThingType>();
        outfit->readAppearance(1, ThingCategoryCreature, appearance, profile);
        ASSERT_NE(outfit->getMovingAnimator(), nullptr);
        EXPECT_EQ(outfit->getAnimationPhases(), 3);
        EXPECT_EQ(drawnPhases(*outfit, 4), (std::vector<int>{0, 1, 2, 3}));
        profile.protocolVersion = 0;
        g_spriteAppearances.terminate();
    }
}

TEST_F(ThingDraws, ALitTypeAddsItsLightAtTheCentreOfWhatItDraws)
{
    DatWriter dat;
    DatFrameGroup lamp;
    lamp.sprites = {1};
    // From version 1000 on, the file's codes above 16 are one higher.
    dat.header(1, 100, 0, 0, 0).attr(ThingAttrLight + 1, 3, 215).endAttributes().frames(lamp);
    ASSERT_TRUE(loadDat(dat.str(), "lamp.dat"));
    const auto view = std::make_shared<LightView>(Size(4, 4));
    view->setGlobalLight(Light(0, 215));
    g_drawPool.preDraw(LIGHT, [&] {
        item(100).draw(Point(40, 40), 0, 0, 0, 0, 0, Color::white, false, view.get());
    });
    ASSERT_EQ(view->getLights().size(), 1u);
    EXPECT_EQ(view->getLights()[0].pos, Point(55, 55));
    EXPECT_EQ(view->getLights()[0].intensity, 3);
    EXPECT_TRUE(recorder.draws(LIGHT).empty()) << "lights only";
}

}

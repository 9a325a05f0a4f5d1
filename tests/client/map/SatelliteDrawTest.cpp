// The satellite map drawn into the draw pools: the pictures a draw shows and
// the chunks it decodes, what it records into the selected pool (background,
// clip, floors dimmed below the centre's), and the frame it gives on screen.
// Chunk pictures become textures, which need the GL context: this runs on a
// display and skips without one.
#include "SatelliteTestSupport.h"

#include "framework/graphics/DrawPoolManager.h"
#include "support/BmpWriter.h"
#include "support/DrawRecorder.h"
#include "support/FrameClock.h"
#include "support/SatelliteChunkWriter.h"

// Last: it brings in Xlib, whose macros (None) would break the headers above.
#include "support/GraphicsTest.h"

#include <gmock/gmock.h>

#include <map>

namespace {

using namespace satellite_test;

Pixels solid(uint8_t r, uint8_t g, uint8_t b)
{
    Pixels pixels;
    pixels.reserve(512 * 512 * 4);
    for (int i = 0; i < 512 * 512; ++i)
        pixels.insert(pixels.end(), {r, g, b, 255});
    return pixels;
}

std::string solidChunk(uint8_t r, uint8_t g, uint8_t b)
{
    return satelliteChunkFile(bmpFile({.width = 512, .height = 512}, solid(r, g, b)));
}

// A chunk drawn: the name of its picture and its opacity.
struct Drawn
{
    std::string texture;
    float opacity;
    bool operator==(const Drawn&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Drawn& drawn)
{
    return out << drawn.texture << " at " << drawn.opacity;
}

class SatelliteDraws : public GraphicsTest, protected ChunkFiles
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (!IsSkipped())
            mount();
    }
    void TearDown() override
    {
        if (!IsSkipped())
            unmount();
        GraphicsTest::TearDown();
    }

    // The name of a drawn chunk's texture, from its key.
    std::string nameOf(const Texture* texture) const
    {
        for (const auto& [name, key] : m_named) {
            const SatelliteChunk* chunk = g_satelliteMap.findChunk(key.first, key.second);
            if (chunk && chunk->texture.get() == texture)
                return name;
        }
        return texture ? "unknown" : "none";
    }
    void name(const std::string& name, const SatelliteChunkKey& key, bool satellite)
    {
        m_named[name] = {key, satellite};
    }

private:
    std::map<std::string, std::pair<SatelliteChunkKey, bool>> m_named;
};

TEST_F(SatelliteDraws, DrawsDecodeChunksInViewOnceAndNeverRetryAFailure)
{
    const Pixels picture = gradient(512, 512);
    touch("satellite-32-0-0-7-.bmp.lzma", satelliteChunkFile(bmpFile({.width = 512, .height = -512}, picture)));
    touch("satellite-64-0-0-7-.bmp.lzma", "broken");
    touch("satellite-32-16-0-7-.bmp.lzma",
          satelliteChunkFile(bmpFile({.width = 256, .height = 256}, gradient(256, 256))));
    touch("satellite-32-0-0-6-.bmp.lzma", satelliteChunkFile(bmpFile({.width = 512, .height = 512}, picture)));
    touch("satellite-32-500-500-7-.bmp.lzma", "far away");
    ASSERT_EQ(g_satelliteMap.loadDirectory("/chunks"), 5);

    // Scale 1: level 32 over 64; the screen's centre pixel (511, 511) shows square (512, 512).
    const Rect screen(0, 0, 1024, 1024);
    const Position centre(512, 512, 6);
    std::vector<SatelliteChunkDraw> draws = g_satelliteMap.prepareDraw(screen, centre, 1.0f, 0.5f);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].dest, Rect(-1, -1, 512, 512));
    EXPECT_EQ(draws[0].opacity, 0.5f);
    ASSERT_NE(draws[0].texture->getPendingImage(), nullptr);
    EXPECT_EQ(draws[0].texture->getPendingImage()->getPixels(), picture);
    EXPECT_EQ(draws[1].opacity, 1.0f);
    EXPECT_THAT(warnings(),
                testing::UnorderedElementsAre(
                    "SatelliteMap: failed to load chunk '/chunks/satellite-64-0-0-7-.bmp.lzma'",
                    "SatelliteMap: chunk '/chunks/satellite-32-16-0-7-.bmp.lzma' has unexpected size 256x256 "
                    "(expected 512x512), skipping",
                    "SatelliteMap: failed to load chunk '/chunks/satellite-32-16-0-7-.bmp.lzma'"));

    // Decoded once: the same picture again; failures are not tried again.
    const TexturePtr first = draws[0].texture;
    draws = g_satelliteMap.prepareDraw(screen, centre, 1.0f, 0.5f);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].texture, first);
    EXPECT_EQ(warnings().size(), 3u);
    EXPECT_TRUE(g_satelliteMap.findChunk({64, 0, 0, 7}, true)->failed);

    // No opacity for the floors below: the centre's floor alone.
    draws = g_satelliteMap.prepareDraw(screen, centre, 1.0f, 0.0f);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].opacity, 1.0f);
    // Underground, nothing.
    EXPECT_TRUE(g_satelliteMap.prepareDraw(screen, Position(512, 512, 8), 1.0f, 1.0f).empty());
    EXPECT_TRUE(g_satelliteMap.prepareDraw(Rect(), centre, 1.0f, 1.0f).empty());
    // Scaled by 2 the chunk covers 1024 pixels from the screen's centre less 1024.
    draws = g_satelliteMap.prepareDraw(screen, Position(512, 512, 7), 2.0f, 1.0f);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].dest, Rect(-513, -513, 1024, 1024));
    EXPECT_TRUE(g_satelliteMap.prepareMinimapDraw(screen, centre, 1.0f).empty());
}


TEST_F(SatelliteDraws, TheBackgroundAndEachFloorGoIntoThePoolClippedToTheScreen)
{
    touch("satellite-64-0-0-7-.bmp.lzma", solidChunk(255, 0, 0));
    touch("satellite-32-0-0-7-.bmp.lzma", solidChunk(0, 255, 0));
    touch("satellite-32-0-0-6-.bmp.lzma", solidChunk(0, 0, 255));
    touch("minimap-32-0-0-6-.bmp.lzma", solidChunk(255, 255, 0));
    touch("minimap-32--16-0-6-.bmp.lzma", "broken");
    ASSERT_EQ(g_satelliteMap.loadDirectory("/chunks"), 5);
    name("red", {64, 0, 0, 7}, true);
    name("green", {32, 0, 0, 7}, true);
    name("blue", {32, 0, 0, 6}, true);
    name("yellow", {32, 0, 0, 6}, false);

    // The screen's centre pixel (59, 49) shows square (16, 16): chunk (0, 0)
    // starts 16 pixels up and left of it.
    const Rect screen(10, 10, 100, 80);
    const Color halfSeen(255, 255, 255, 128);
    const Rect outerClip(0, 0, 300, 300);
    const auto record = [&](const std::function<void()>& draw) {
        DrawRecorder recorder;
        g_drawPool.preDraw(FOREGROUND_UI, [&] {
            g_drawPool.setClipRect(outerClip);
            draw();
            EXPECT_EQ(g_drawPool.getClipRect(), outerClip) << "the clip is given back";
            EXPECT_FLOAT_EQ(g_drawPool.getOpacity(), 1.0f) << "the opacity is given back";
        });
        return recorder.draws(FOREGROUND_UI);
    };

    struct Case
    {
        int floor;
        float floorOpacity;
        Color background;
        std::vector<Drawn> chunks;
    };
    const Color dimBlack(0, 0, 0, 128);
    const Case cases[] = {
        {6, 0.5f, dimBlack, {{"red", 0.5f}, {"green", 0.5f}, {"blue", 1.0f}}},
        {6, 1.0f, dimBlack, {{"red", 1.0f}, {"green", 1.0f}, {"blue", 1.0f}}},
        {6, 0.0f, dimBlack, {{"blue", 1.0f}}},
        {6, -1.0f, dimBlack, {{"blue", 1.0f}}},
        {7, 0.5f, Color(39, 76, 165, 128), {{"red", 1.0f}, {"green", 1.0f}}},
        {8, 1.0f, dimBlack, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "floor " << c.floor << " at opacity " << c.floorOpacity);
        const std::vector<RecordedDraw> draws =
            record([&] { g_satelliteMap.draw(screen, Position(16, 16, c.floor), 1.0f, halfSeen, c.floorOpacity); });
        ASSERT_EQ(draws.size(), 1 + c.chunks.size());
        EXPECT_EQ(draws[0].texture, nullptr);
        EXPECT_EQ(draws[0].dest, screen);
        EXPECT_EQ(draws[0].color, c.background);
        std::vector<Drawn> chunks;
        for (size_t i = 1; i < draws.size(); ++i) {
            chunks.push_back({nameOf(draws[i].texture), draws[i].opacity});
            EXPECT_EQ(draws[i].src, Rect(0, 0, 512, 512));
            EXPECT_EQ(draws[i].color, Color::white);
            const int side = chunks.back().texture == "red" ? 1024 : 512;
            EXPECT_EQ(draws[i].dest, Rect(43, 33, side, side)) << chunks.back().texture;
        }
        EXPECT_EQ(chunks, c.chunks);
        for (const RecordedDraw& draw : draws)
            EXPECT_EQ(draw.clipRect, screen);
    }
    EXPECT_TRUE(warnings().empty());

    // The minimap family: the centre's floor alone, at full opacity.
    std::vector<RecordedDraw> draws =
        record([&] { g_satelliteMap.drawMinimap(screen, Position(16, 16, 6), 1.0f, Color::white); });
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].color, Color::black);
    EXPECT_EQ(nameOf(draws[1].texture), "yellow");
    EXPECT_FLOAT_EQ(draws[1].opacity, 1.0f);
    EXPECT_THAT(warnings(), testing::ElementsAre(
                                "SatelliteMap: failed to load minimap chunk '/chunks/minimap-32--16-0-6-.bmp.lzma'"));

    // Nothing at all for an empty screen, nor without chunks of the family.
    EXPECT_TRUE(record([&] { g_satelliteMap.draw(Rect(), Position(16, 16, 6), 1.0f, halfSeen, 1.0f); }).empty());
    g_satelliteMap.clear();
    dir.write("other/minimap-32-0-0-6-.bmp.lzma", solidChunk(255, 255, 0));
    ASSERT_EQ(g_satelliteMap.loadDirectory("/other"), 1);
    EXPECT_TRUE(record([&] { g_satelliteMap.draw(screen, Position(16, 16, 6), 1.0f, halfSeen, 1.0f); }).empty());
    g_satelliteMap.clear();
    EXPECT_TRUE(record([&] { g_satelliteMap.drawMinimap(screen, Position(16, 16, 6), 1.0f, halfSeen); }).empty());
}

TEST_F(SatelliteDraws, AFloorBelowShowsDimmedBesideTheCentreFloorInsideTheScreen)
{
    // At 1/32 pixel per square a level-64 chunk is 32 pixels wide. The screen
    // (4, 4) to (27, 27) centred on square (1024, 512): floor 7's chunk ends at
    // x 14, floor 6's starts at x 15, both run from y -1 to 30.
    touch("satellite-64-0-0-7-.bmp.lzma", solidChunk(255, 0, 0));
    touch("satellite-64-32-0-6-.bmp.lzma", solidChunk(0, 0, 255));
    ASSERT_EQ(g_satelliteMap.loadDirectory("/chunks"), 2);

    g_drawPool.init(0, -1, -1);
    g_drawPool.get(FOREGROUND_UI)->resize(DefaultViewport);
    advanceFrameClockTo(g_clock.millis() + 1000);
    g_drawPool.preDraw(
        FOREGROUND_UI,
        [] { g_satelliteMap.draw(Rect(4, 4, 24, 24), Position(1024, 512, 6), 1.0f / 32.0f, Color::white, 0.5f); },
        nullptr, Rect(0, 0, DefaultViewport), Rect(), Color::alpha);
    const Rgba outside{0, 255, 0, 255};
    clear(outside);
    g_drawPool.draw();
    EXPECT_TRUE(pixelsMatch({{{8, 10}, {128, 0, 0, 255}},
                             {{20, 10}, {0, 0, 255, 255}},
                             {{2, 2}, outside},
                             {{29, 10}, outside},
                             {{20, 29}, outside}},
                            2));
    EXPECT_TRUE(warnings().empty());
    g_drawPool.terminate();
}

}

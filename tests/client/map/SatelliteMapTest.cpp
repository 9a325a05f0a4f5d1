/*
 * Checks the parts of the satellite map that need no drawing: parsing chunk names, indexing
 * floors, choosing levels by scale, and decoding BMP and LZMA data. Parsing, level choice and
 * decoding are static calls fed directly with names, numbers or bytes. The indexing tests instead
 * write files into a temporary directory and load them through the shared g_satelliteMap, which
 * the fixture empties around each test. Failures are judged by the result and by the captured log,
 * which keeps growing within a test.
 */
#include "SatelliteTestSupport.h"

#include "client/core/GameConfig.h"
#include "support/BmpWriter.h"
#include "support/SatelliteChunkWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;

namespace {

using namespace satellite_test;

class Satellite : public testing::Test, protected ChunkFiles
{
protected:
    void SetUp() override { mount(); }
    void TearDown() override { unmount(); }
};

TEST_F(Satellite, ChunkNamesGiveFamilyLevelSquareAndFloor)
{
    const auto entry = SatelliteMap::parseChunkName("satellite-32-1008-1008-7-a.bmp.lzma");
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->satellite);
    EXPECT_EQ(entry->key, (SatelliteChunkKey{32, 1008, 1008, 7}));
    // The first dash after 16 separates and the second is a minus sign, so "16--3-4-0" reads as
    // level 16, x -3, y 4, floor 0.
    const auto minimap = SatelliteMap::parseChunkName("minimap-16--3-4-0.bmp.lzma");
    ASSERT_TRUE(minimap);
    EXPECT_FALSE(minimap->satellite);
    EXPECT_EQ(minimap->key, (SatelliteChunkKey{16, -3, 4, 0}));
    // Nothing needs to follow the floor.
    EXPECT_TRUE(SatelliteMap::parseChunkName("satellite-64-0-0-15.bmp.lzma"));

    // Each name breaks the form in its own way: family, level 8, floors 16 and -1, a missing
    // ending, a missing field, letter case, a letter for a number, a number too large for 32 bits,
    // or an empty part.
    for (const char* name :
         {"terrain-32-1-1-7-.bmp.lzma", "satellite-8-1-1-7-.bmp.lzma", "satellite-32-1-1-16-.bmp.lzma",
          "satellite-32-1-1--1-.bmp.lzma", "satellite-32-1-1-7-.bmp", "satellite-32-1-1.bmp.lzma",
          "Satellite-32-1-1-7-.bmp.lzma", "satellite-32-x-1-7-.bmp.lzma", "satellite-32-99999999999-1-7-.bmp.lzma",
          "abcdefghijklmnopq-32-1-1-7-.bmp.lzma", "-32-1-1-7-.bmp.lzma", ""}) {
        EXPECT_FALSE(SatelliteMap::parseChunkName(name)) << name;
    }
}

TEST_F(Satellite, FloorsAreIndexedOnceAndAnotherDirectoryStartsAgain)
{
    for (const char* name :
         {"satellite-32-0-0-7-.bmp.lzma", "satellite-64-0-0-6-.bmp.lzma", "satellite-16-0-0-3-.bmp.lzma",
          "minimap-32-0-0-7-.bmp.lzma", "minimap-32-0-0-0-.bmp.lzma", "notes.txt", "satellite-32-0-0-9-.bmp.lzma"})
        touch(name);
    dir.write("other/satellite-32-5-5-2-.bmp.lzma", "x");

    // Three chunks lie on floors 6 and 7, two satellite and one minimap. The scan count is 6
    // because it takes in every chunk name in the directory, whatever its floor, and leaves out
    // notes.txt.
    EXPECT_EQ(g_satelliteMap.loadFloors("/chunks", 6, 7), 3);
    EXPECT_EQ(g_satelliteMap.getScanEntryCount(), 6u);
    EXPECT_TRUE(g_satelliteMap.hasChunksForFloor(7));
    EXPECT_TRUE(g_satelliteMap.hasMinimapChunksForFloor(7));
    EXPECT_FALSE(g_satelliteMap.hasChunksForFloor(3));
    ASSERT_NE(g_satelliteMap.findChunk({32, 0, 0, 7}, true), nullptr);
    EXPECT_EQ(g_satelliteMap.findChunk({32, 0, 0, 7}, true)->filePath, "/chunks/satellite-32-0-0-7-.bmp.lzma");

    // Floors already indexed are not counted again.
    EXPECT_EQ(g_satelliteMap.loadFloors("/chunks", 0, 7), 2);
    EXPECT_TRUE(g_satelliteMap.hasChunksForFloor(3));
    EXPECT_TRUE(g_satelliteMap.hasMinimapChunksForFloor(0));
    // Only the floor 9 chunk is still new here; the two before it were floor 3 and the minimap's
    // floor 0.
    EXPECT_EQ(g_satelliteMap.loadFloors("/chunks", 0, 15), 1);

    // Loading from another directory drops the former index, so floor 7 is gone although the range
    // asked for includes it.
    EXPECT_EQ(g_satelliteMap.loadFloors("/other", 0, 15), 1);
    EXPECT_FALSE(g_satelliteMap.hasChunksForFloor(7));
    EXPECT_TRUE(g_satelliteMap.hasChunksForFloor(2));

    EXPECT_EQ(g_satelliteMap.loadDirectory("/chunks"), 6);
    g_satelliteMap.clear();
    EXPECT_FALSE(g_satelliteMap.hasChunksForFloor(7));
    EXPECT_EQ(g_satelliteMap.getScanEntryCount(), 0u);
}

TEST_F(Satellite, ViewsBelowTheSeaFloorHaveNoChunks)
{
    touch("satellite-32-0-0-7-.bmp.lzma");
    touch("satellite-32-0-0-8-.bmp.lzma");
    g_satelliteMap.loadDirectory("/chunks");
    EXPECT_TRUE(g_satelliteMap.hasChunksForView(5));
    EXPECT_TRUE(g_satelliteMap.hasChunksForView(7));
    // A view from floor 5 counts the chunk on floor 7 beneath it, but a view from floor 8 has none
    // even though a floor 8 chunk is indexed, as the last check shows.
    EXPECT_FALSE(g_satelliteMap.hasChunksForView(8));
    EXPECT_TRUE(g_satelliteMap.hasChunksForFloor(8));
}

TEST_F(Satellite, TheScaleChoosesTheLevelAndTheOneUnderIt)
{
    struct Case
    {
        float scale;
        int lod;
        int under;
    };
    // A larger scale picks a finer level, and the level under it is the next coarser one: 1.5
    // gives 32 over 64. Level 64 is the coarsest, so it is its own under level.
    for (const Case& c : {Case{4.0f, 16, 32}, Case{2.0f, 16, 32}, Case{1.5f, 32, 64}, Case{1.0f, 32, 64},
                          Case{0.5f, 64, 64}, Case{0.1f, 64, 64}}) {
        EXPECT_EQ(SatelliteMap::lodForScale(c.scale), c.lod) << c.scale;
        EXPECT_EQ(SatelliteMap::underLod(c.lod), c.under) << c.scale;
    }
}

TEST_F(Satellite, BitmapsOfEachLayoutDecodeTopRowFirst)
{
    // Five pixels make a 24-bit row of 15 bytes, which BMP pads to 16, so a decoder that ignored
    // the padding would shift the later rows.
    const Pixels picture = gradient(5, 3);
    // Layouts that carry no alpha must decode as fully opaque.
    Pixels opaque = picture;
    for (size_t i = 3; i < opaque.size(); i += 4)
        opaque[i] = 0xFF;
    struct Case
    {
        const char* name;
        BmpLayout layout;
        const Pixels& expected;
    };
    // The masks without alpha give the channels 12, 10 and 10 bits, using up all 32, so wider
    // channels must also come back as the same 8-bit values. Offset 80 leaves 26 bytes between the
    // 54 bytes of headers and the pixels.
    const Case cases[] = {
        {"32 bits bottom-up", {.width = 5, .height = 3, .bitsPerPixel = 32}, picture},
        {"32 bits top-down", {.width = 5, .height = -3, .bitsPerPixel = 32}, picture},
        {"24 bits with padded rows", {.width = 5, .height = 3, .bitsPerPixel = 24}, opaque},
        {"24 bits top-down", {.width = 5, .height = -3, .bitsPerPixel = 24}, opaque},
        {"bit fields with alpha above", {.width = 5, .height = 3, .bitsPerPixel = 32, .compression = 3}, picture},
        {"bit fields in another order",
         {.width = 5, .height = 3, .bitsPerPixel = 32, .compression = 3, .masks = {0x000000FF, 0x0000FF00, 0x00FF0000}},
         picture},
        {"bit fields without alpha",
         {.width = 5, .height = 3, .bitsPerPixel = 32, .compression = 3, .masks = {0xFFF00000, 0x000FFC00, 0x000003FF}},
         opaque},
        {"pixels after a gap", {.width = 5, .height = 3, .bitsPerPixel = 32, .pixelOffset = 80}, picture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImagePtr image = SatelliteMap::decodeBmp(bytesOf(bmpFile(c.layout, picture)));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getSize(), Size(5, 3));
        EXPECT_EQ(image->getPixels(), c.expected);
    }
}

TEST_F(Satellite, UnsupportedBitmapsAreRefused)
{
    const Pixels picture = gradient(4, 4);
    const std::string good = bmpFile({.width = 4, .height = 4}, picture);
    // Overwrites bytes of a copy in place, keeping the file's length. Values with zero bytes need
    // the explicit string length, or they would end at the first zero.
    const auto edited = [&](size_t at, std::string bytes) {
        std::string file = good;
        file.replace(at, bytes.size(), bytes);
        return file;
    };
    struct Case
    {
        const char* name;
        std::string file;
        const char* warning;
    };
    // Edits are little-endian header fields: 01 10 00 00 is width 4097. The smallest int cannot be
    // negated as a top-down height would be. The last file stops at 60 bytes, 6 past the headers,
    // where three masks need 12. Cases with a null warning must be refused silently.
    const Case cases[] = {
        {"16 bits per pixel", edited(28, std::string("\x10\x00", 2)), nullptr},
        {"no BM", edited(0, "BX"), nullptr},
        {"RLE compression", edited(30, std::string("\x01\x00\x00\x00", 4)),
         "SatelliteMap: unsupported BMP compression 1"},
        {"bit fields at 24 bits", bmpFile({.width = 4, .height = 4, .bitsPerPixel = 24, .compression = 3}, picture),
         "SatelliteMap: BI_BITFIELDS only supported for 32-bpp"},
        {"width 0", edited(18, std::string(4, '\0')), nullptr},
        {"width 4097", edited(18, std::string("\x01\x10\x00\x00", 4)), nullptr},
        {"height of the smallest int", edited(22, std::string("\x00\x00\x00\x80", 4)), nullptr},
        {"pixels past the end", good.substr(0, good.size() - 1), nullptr},
        {"a pixel offset past the end", edited(10, std::string("\xFF\xFF\xFF\x7F", 4)), nullptr},
        {"headers only", good.substr(0, 53), nullptr},
        {"bit fields without their masks",
         bmpFile({.width = 1, .height = 1, .compression = 3}, gradient(1, 1)).substr(0, 60), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is not reset between cases, so only lines added after this count belong to the
        // current one.
        const size_t before = warnings().size();
        EXPECT_EQ(SatelliteMap::decodeBmp(bytesOf(c.file)), nullptr);
        const std::vector<std::string> lines = warnings();
        if (c.warning)
            EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()),
                      std::vector<std::string>{c.warning});
        else
            EXPECT_EQ(lines.size(), before);
    }
}

TEST_F(Satellite, ChunkStreamsDecodeOrFailWithAWarning)
{
    const std::string bmp = bmpFile({.width = 4, .height = 4}, gradient(4, 4));
    const std::string file = satelliteChunkFile(bmp);
    const auto decoded = SatelliteMap::decodeLzmaAlone(bytesOf(file));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), bmp);

    // The first 45 bytes end with the 13-byte LZMA header that starts at 32, leaving no stream;
    // this is refused without a warning, unlike the stream cut short below.
    EXPECT_FALSE(SatelliteMap::decodeLzmaAlone(bytesOf(file.substr(0, 45))));
    EXPECT_TRUE(warnings().empty());
    EXPECT_FALSE(SatelliteMap::decodeLzmaAlone(bytesOf(file.substr(0, file.size() - 6))));
    EXPECT_THAT(warnings(), testing::ElementsAre(HasSubstr("SatelliteMap: LZMA decompression error")));

    // Output past 64 MiB and 2 KiB stops the decoder, naming the file.
    const std::string flood = satelliteChunkFile(std::string(SatelliteMap::MaxDecodedBytes + 1, '\0'));
    EXPECT_FALSE(SatelliteMap::decodeLzmaAlone(bytesOf(flood), "/chunks/flood.bmp.lzma"));
    EXPECT_EQ(warnings().back(), "SatelliteMap: decompressed size exceeds limit, aborting '/chunks/flood.bmp.lzma'");

    // A dictionary larger than the decoder may keep.
    std::string huge = file;
    // The dictionary size follows the property byte at 32; these little-endian bytes make it
    // 0x20000000, or 512 MiB.
    huge.replace(33, 4, std::string("\x00\x00\x00\x20", 4));
    EXPECT_FALSE(SatelliteMap::decodeLzmaAlone(bytesOf(huge)));
    EXPECT_EQ(warnings().back(), "SatelliteMap: LZMA decoder init failed: memory limit exceeded");
}

}

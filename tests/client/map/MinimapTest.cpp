/*
 * Checks how the minimap keeps, saves, loads, seeds and draws its squares. Squares are recorded
 * into blocks of 64 by 64 on their floor; a block builds a texture from its colours, and saving
 * writes the seen blocks to a file that loading merges into what is already held. The fixture
 * gives each test its own Minimap and a temporary directory that is both write directory and
 * search path, so a file saved as "map.zrmm" loads back as "/map.zrmm". Failures are read from the
 * captured log, counted from a mark that a test can move.
 */
#include "client/map/Minimap.h"
#include "framework/graphics/Image.h"
#include "framework/resources/ResourceManager.h"
#include "support/DrawRecorder.h"
#include "support/LogCapture.h"
#include "support/TemporaryDirectory.h"
#include "support/ZrmmWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using testing::HasSubstr;

namespace {

// The span points into the string without owning it, so the string must live as long as the span
// is read. A temporary argument lasts to the end of the full expression, which is enough for a
// call that reads the bytes at once.
std::span<const uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

class MinimapTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The resource manager is initialised before it is given directories. A failed assertion
        // here ends SetUp, and googletest then skips the test body but still runs TearDown.
        g_resources.init("test_minimap");
        ASSERT_TRUE(g_resources.setWriteDir(dir.path().string()));
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
        minimap.init();
    }
    void TearDown() override { g_resources.terminate(); }

    // The error lines logged since the mark.
    std::vector<std::string> errors() const
    {
        // Starts at the mark, not at the first line, and keeps lines of the error level alone.
        std::vector<std::string> lines;
        const auto all = log.lines();
        for (size_t i = m_mark; i < all.size(); ++i)
            if (all[i].level == Fw::LogError)
                lines.push_back(all[i].text);
        return lines;
    }
    // What was logged so far falls before the mark, so a case in a loop is not charged with the
    // errors of the case before it.
    void markLog() { m_mark = log.lines().size(); }

    std::string fileBytes(const std::string& name) const
    {
        // Binary mode keeps the bytes as they are on platforms that translate line ends. A file
        // that cannot be opened reads as an empty string.
        std::ifstream in(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Declared first and so destroyed last: the directory outlives the log and the minimap.
    TemporaryDirectory dir{"zrc-minimap"};
    LogCapture log;
    Minimap minimap;
    size_t m_mark = 0;
};

// Flags, colour and speed of a square nobody recorded. Colour 255 means no colour, and the speed
// is stored in tens, so 10 stands for 100.
constexpr MinimapTile Default{0, 255, 10};

TEST(MinimapKeys, BlockKeyOriginAndTileIndex)
{
    const Position position(100, 130, 7);
    // Blocks are numbered row by row, 65536 / 64 = 1024 to a row: x 100 is in column 1 and y 130
    // in row 2, so 2 * 1024 + 1 = 2049. The way back gives the block's first square, (64, 128).
    EXPECT_EQ(Minimap::getBlockIndex(position), 2049u);
    EXPECT_EQ(Minimap::getIndexPosition(2049, 7), Position(64, 128, 7));
    EXPECT_EQ(Minimap::getBlockOffset({100, 130}), Point(64, 128));
    // Inside its block the square is at column 100 - 64 = 36 and row 130 - 128 = 2, so 2 * 64 + 36
    // = 164.
    EXPECT_EQ(MinimapBlock::index(100, 130), 164);
}

TEST_F(MinimapTest, RecordedSquaresLiveInBlocksAndDefaultsCostNothing)
{
    // A default square says nothing that a missing block does not say already, so recording one
    // creates no block.
    minimap.recordTile({100, 130, 7}, Default);
    EXPECT_FALSE(minimap.hasBlock({100, 130, 7}));

    const MinimapTile wall{MinimapTileSeen | MinimapTileNotWalkable, 86, 255};
    minimap.recordTile({100, 130, 7}, wall);
    EXPECT_EQ(minimap.getTile({100, 130, 7}), wall);
    // The first of these shares the wall's block; the others ask for a floor without blocks and
    // for a floor past 15. They all answer the default instead of failing.
    EXPECT_EQ(minimap.getTile({101, 130, 7}), Default);
    EXPECT_EQ(minimap.getTile({100, 130, 6}), Default);
    EXPECT_EQ(minimap.getTile({100, 130, 16}), Default);
    EXPECT_EQ(minimap.getBlockCount(7), 1u);
    EXPECT_TRUE(minimap.getBlock({64, 128, 7})->wasSeen());
    EXPECT_EQ(wall.getSpeed(), 2550);
    // One matching bit is enough: the wall has the first flag of the mask and lacks the second.
    EXPECT_TRUE(wall.hasFlag(MinimapTileNotWalkable | MinimapTileNotPathable));
    EXPECT_FALSE(wall.hasFlag(MinimapTileNotPathable));

    // Floors off the map hold nothing.
    minimap.recordTile({100, 130, 16}, wall);
    EXPECT_EQ(minimap.getBlock({100, 130, 16}), nullptr);
}

TEST_F(MinimapTest, SharedTileOutlivesTheClean)
{
    minimap.recordTile({5, 5, 0}, {MinimapTileSeen, 12, 15});
    // The shared tile must stay readable after its block is gone. A square without a block gives a
    // pointer to a default tile, not null, so callers can read it unchecked.
    const auto shared = minimap.getTileShared({5, 5, 0});
    const auto missing = minimap.getTileShared({500, 5, 0});
    minimap.clean();
    EXPECT_FALSE(minimap.hasBlock({5, 5, 0}));
    EXPECT_EQ(shared->color, 12);
    EXPECT_EQ(*missing, Default);
}

TEST_F(MinimapTest, OnlyAColourChangeDirtiesABlock)
{
    const MinimapBlockPtr block = minimap.getBlock({0, 0, 7});
    // The rebuild clears the dirty flag, so the checks below see the effect of setTile alone.
    block->rebuildTexture();
    // Flags and speed change here but the colour stays 255, and the texture depends on colours
    // only, so there is nothing to rebuild.
    block->setTile(3, 3, {MinimapTileSeen, 255, 20});
    EXPECT_FALSE(block->isDirty());
    block->setTile(3, 3, {MinimapTileSeen, 30, 20});
    EXPECT_TRUE(block->isDirty());
}

TEST_F(MinimapTest, TextureShowsColoursBlackForNoneAndNothingForAnEmptyBlock)
{
    const MinimapBlockPtr empty = minimap.getBlock({0, 0, 7});
    // A block without any colour gets no texture, yet it counts as rebuilt; otherwise it would be
    // tried again each time.
    empty->rebuildTexture();
    EXPECT_FALSE(empty->isDirty());
    EXPECT_EQ(empty->getTexture(), nullptr);

    const MinimapBlockPtr block = minimap.getBlock({64, 0, 7});
    // Colours 0 to 215 are red * 36 + green * 6 + blue with levels 0 to 5, each level worth 51. So
    // 215 is 5, 5, 5 or white, and 1, 2, 3 gives 51, 102, 153. Colour 0 and those from 216 up to
    // 254 are not drawn as such: 0 and 216 come out transparent here, while an untouched 255
    // becomes opaque black.
    block->setTile(0, 0, {0, 0, 10});
    block->setTile(1, 0, {0, 215, 10});
    block->setTile(2, 0, {0, 1 * 36 + 2 * 6 + 3, 10});
    block->setTile(3, 0, {0, 216, 10});
    block->rebuildTexture();
    ASSERT_NE(block->getTexture(), nullptr);
    const uint8_t* pixels = block->getImage()->getPixelData();
    const auto pixel = [&](int x, int y) {
        // Four bytes to a pixel and 64 pixels to a row.
        return std::vector<uint8_t>(pixels + (y * 64 + x) * 4, pixels + (y * 64 + x) * 4 + 4);
    };
    EXPECT_EQ(pixel(0, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(1, 0), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(pixel(2, 0), (std::vector<uint8_t>{51, 102, 153, 255}));
    EXPECT_EQ(pixel(3, 0)[3], 0);
    EXPECT_EQ(pixel(4, 0), (std::vector<uint8_t>{0, 0, 0, 255}));
}

TEST_F(MinimapTest, EmptyMinimapSavesHeaderAndTerminatorOnly)
{
    minimap.getBlock({0, 0, 7}); // never seen: not saved
    minimap.saveZrmm("empty.zrmm");
    const std::string file = fileBytes("empty.zrmm");
    // The lengths are given because the header holds zero bytes, at which a plain C string would
    // end. 14 header bytes, 8 of text and 5 of terminator make the 27 checked below.
    const std::string expected = std::string("ZRMM\x16\x00\x01\x00\x00\x00\x00\x00\x08\x00", 14) + "ZRMM 1.0" +
        std::string("\xFF\xFF\xFF\xFF\xFF", 5);
    EXPECT_EQ(file, expected);
    EXPECT_EQ(file.size(), 27u);
    // The save goes through a file with this suffix, which must not stay behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "empty.zrmm.saving"));
}

TEST_F(MinimapTest, SavedBlocksLoadBackAndLoadingMerges)
{
    const MinimapTile grass{MinimapTileSeen, 24, 15};
    const MinimapTile wall{MinimapTileSeen | MinimapTileNotWalkable | MinimapTileNotPathable, 86, 255};
    // Three blocks on three floors, the last one in the far corner of the map, where block 1023
    // starts at 65472.
    minimap.recordTile({100, 130, 7}, grass);
    minimap.recordTile({1000, 2000, 0}, wall);
    minimap.recordTile({65534, 65534, 15}, grass);
    minimap.saveZrmm("map.zrmm");

    minimap.clean();
    // Recorded after the clean and absent from the file: it survives the load because loading adds
    // to what is held instead of replacing it.
    minimap.recordTile({5000, 5000, 3}, wall);
    ASSERT_TRUE(minimap.loadZrmm("/map.zrmm"));
    EXPECT_EQ(minimap.getTile({100, 130, 7}), grass);
    EXPECT_EQ(minimap.getTile({1000, 2000, 0}), wall);
    EXPECT_EQ(minimap.getTile({65534, 65534, 15}), grass);
    EXPECT_EQ(minimap.getTile({5000, 5000, 3}), wall);
    EXPECT_EQ(minimap.getTile({101, 130, 7}), Default);
    const MinimapBlockPtr loaded = minimap.getBlock({100, 130, 7});
    EXPECT_TRUE(loaded->wasSeen());
    // Loaded colours have no texture yet, so the block must ask for a rebuild.
    EXPECT_TRUE(loaded->isDirty());
    EXPECT_TRUE(errors().empty());
}

TEST_F(MinimapTest, WriterFilesLoadAndFaultsAreRefused)
{
    const auto raw = ZrmmWriter::tiles(MinimapTileSeen, 7, 12);
    const auto compressed = ZrmmWriter::deflate(raw);
    // One byte too few and one too many: both compress into valid streams, so what refuses them is
    // the check of the inflated size.
    auto shortRaw = raw;
    shortRaw.pop_back();
    auto longRaw = raw;
    longRaw.push_back(0);
    struct Case
    {
        const char* name;
        std::string file;
        bool result;
        // Null when the load must log no error, otherwise a part of the one line it logs.
        const char* error;
        bool secondBlockLoaded;
    };
    const Case cases[] = {
        {"good", ZrmmWriter().block(0, 0, 7, raw).block(64, 64, 7, raw).finish(), true, nullptr, true},
        {"bad magic", ZrmmWriter(1, "ZRMX").block(0, 0, 7, raw).finish(), false, "invalid ZRMM file", false},
        {"version 2", ZrmmWriter(2).block(0, 0, 7, raw).finish(), false, "ZRMM version not supported", false},
        // A floor off the map ends the load; what came before stays.
        {"floor 16", ZrmmWriter().block(0, 0, 7, raw).block(0, 0, 16, raw).block(64, 64, 7, raw).finish(), true,
         nullptr, false},
        {"oversized length",
         ZrmmWriter().block(0, 0, 7, raw).recordWithLength(64, 64, 7, 60000, std::vector<uint8_t>(60000, 1)).finish(),
         false, "compressed bytes", false},
        {"short inflation", ZrmmWriter().block(0, 0, 7, raw).block(64, 64, 7, shortRaw).finish(), false,
         "does not inflate", false},
        {"long inflation", ZrmmWriter().block(0, 0, 7, raw).block(64, 64, 7, longRaw).finish(), false,
         "does not inflate", false},
        {"not zlib", ZrmmWriter().block(0, 0, 7, raw).record(64, 64, 7, {1, 2, 3}).finish(), false, "does not inflate",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loading merges, so without the clean the blocks of the case before would pass for loaded
        // ones.
        minimap.clean();
        markLog();
        dir.write("case.zrmm", c.file);
        EXPECT_EQ(minimap.loadZrmm("/case.zrmm"), c.result);
        const auto lines = errors();
        if (c.error) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_THAT(lines[0], HasSubstr("Failed to load ZRMM minimap: "));
            EXPECT_THAT(lines[0], HasSubstr(c.error));
        } else {
            EXPECT_TRUE(lines.empty());
        }
        // A refused header stops the load before any block is read. With each other fault the
        // first block comes before the damage and stays, even though the load reports failure.
        const bool headerRefused = std::string(c.name) == "bad magic" || std::string(c.name) == "version 2";
        EXPECT_EQ(minimap.hasBlock({0, 0, 7}), !headerRefused);
        EXPECT_EQ(minimap.hasBlock({64, 64, 7}), c.secondBlockLoaded);
        if (!headerRefused) {
            EXPECT_EQ(minimap.getTile({3, 3, 7}), (MinimapTile{MinimapTileSeen, 7, 12}));
        }
    }
}

TEST_F(MinimapTest, EveryTruncationIsAnErrorAndKeepsEarlierBlocks)
{
    const std::string file =
        ZrmmWriter().block(0, 0, 7, ZrmmWriter::tiles(1, 2, 3)).block(64, 0, 7, ZrmmWriter::tiles(1, 4, 3)).finish();
    for (size_t length = 0; length < file.size(); ++length) {
        SCOPED_TRACE(length);
        minimap.clean();
        markLog();
        // Cuts the file at each length from 0 to one byte short. The reader itself throws; turning
        // that into a logged line and a false result is left to loadZrmm, as the next step shows.
        EXPECT_THROW(minimap.readZrmm(bytesOf(file.substr(0, length))), std::exception);
    }
    // Just the last byte is missing, so both blocks are complete and kept, but an unfinished
    // terminator still makes the load fail.
    dir.write("cut.zrmm", file.substr(0, file.size() - 1));
    EXPECT_FALSE(minimap.loadZrmm("/cut.zrmm"));
    EXPECT_EQ(minimap.getTile({64, 0, 7}).color, 4);
    ASSERT_EQ(errors().size(), 1u);

    markLog();
    dir.write("empty.zrmm", "");
    EXPECT_FALSE(minimap.loadZrmm("/empty.zrmm"));
    EXPECT_FALSE(minimap.loadZrmm("/missing.zrmm"));
    const auto lines = errors();
    // One line for each of the two loads: an empty file is reported like one that cannot be
    // opened, and the missing file's message goes on to quote its name.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Failed to load ZRMM minimap: unable to open file");
    EXPECT_THAT(lines[1], HasSubstr("Failed to load ZRMM minimap: unable to open file '"));
}

TEST_F(MinimapTest, ImageSeedsOnlyUnseenSquaresOnTheMap)
{
    // Columns 0 to 4 land on x 65531 to 65535, the last off the map.
    Image image(Size(5, 2));
    image.setPixel(0, 0, Color(255, 0, 0, 255)); // onto a seen square: kept as it was
    image.setPixel(1, 0, Color(0, 255, 0, 255));
    image.setPixel(2, 0, Color(0, 255, 0, 0)); // transparent
    image.setPixel(3, 0, Color("#3300cc"));    // water
    image.setPixel(4, 0, Color(0, 0, 255, 255));
    image.setPixel(0, 1, Color(102, 102, 102, 255));
    image.setPixel(1, 1, Color(0, 0, 255, 255));

    const MinimapTile seen{MinimapTileSeen, 100, 20};
    minimap.recordTile({65531, 10, 7}, seen);
    const MinimapBlockPtr block = minimap.getBlock({65531, 11, 7});
    // Written straight into the block, with a flag, a speed and no seen flag, so that seeding may
    // change the square. The rebuild after it clears the dirty flag, which the seeding must then
    // set again.
    block->getTile(65531, 11) = {MinimapTileNotWalkable, 255, 30};
    block->rebuildTexture();

    // A factor of 0 stands for 1.
    minimap.seedFromImage(image, {65531, 10, 7}, 0.0f);
    EXPECT_EQ(minimap.getTile({65531, 10, 7}), seen);
    // Full green is level 5, so the colour is 5 * 6 = 30; the speed stays at its default.
    EXPECT_EQ(minimap.getTile({65532, 10, 7}), (MinimapTile{0, 5 * 6, 10}));
    EXPECT_EQ(minimap.getTile({65533, 10, 7}), Default);
    EXPECT_EQ(minimap.getTile({65534, 10, 7}), Default);
    EXPECT_EQ(minimap.getTile({65535, 10, 7}), Default);
    // 102 is level 2 in each channel, which gives 72 + 12 + 2 = 86. Seeding resets the flags to 0
    // but keeps the speed of 30.
    EXPECT_EQ(minimap.getTile({65531, 11, 7}), (MinimapTile{0, 2 * 36 + 2 * 6 + 2, 30}));
    EXPECT_EQ(minimap.getTile({65532, 11, 7}), (MinimapTile{0, 5, 10}));
    EXPECT_EQ(minimap.getTile({65533, 11, 7}), Default);
    EXPECT_TRUE(block->isDirty());

    // A factor darkens before the colour is chosen; seeding marks no block seen.
    minimap.clean();
    minimap.seedFromImage(image, {0, 0, 7}, 0.5f);
    // 255 halves to about 127, which falls to level 2 (102), so the colour is 12 instead of 30.
    EXPECT_EQ(minimap.getTile({1, 0, 7}).color, 2 * 6);
    EXPECT_FALSE(minimap.getBlock({0, 0, 7})->wasSeen());
    minimap.saveZrmm("seeded.zrmm");
    // The size of a file without blocks: seeded squares are not written, since their block was
    // never seen.
    EXPECT_EQ(fileBytes("seeded.zrmm").size(), 27u);

    EXPECT_FALSE(minimap.loadImage("/missing.png", {0, 0, 7}, 1.0f));
    ASSERT_FALSE(errors().empty());
    EXPECT_THAT(errors().back(), HasSubstr("Unable to load image"));
}

TEST_F(MinimapTest, ScreenGeometry)
{
    const Rect screen(10, 20, 100, 80);
    const Position centre(1000, 1000, 7);
    const Rect mapRect = minimap.calcMapRect(screen, centre, 2.0f);
    // The rectangle counts map squares: 100 pixels at 2 pixels a square are 50, and 80 are 40.
    EXPECT_EQ(mapRect.getWidth(), 50);
    EXPECT_EQ(mapRect.getHeight(), 40);

    const Point point = minimap.getTilePoint(centre, screen, centre, 2.0f);
    // Point and position are each other's inverse as long as both calls get the same screen,
    // centre and scale.
    EXPECT_EQ(minimap.getTilePosition(point, screen, centre, 2.0f), centre);
    EXPECT_EQ(minimap.getTilePoint({1001, 1000, 7}, screen, centre, 2.0f), point + Point(2, 0));
    // Another floor or an empty screen has no point; (-1, -1) stands for none, as an undefined
    // position does the other way round.
    EXPECT_EQ(minimap.getTilePoint({1000, 1000, 6}, screen, centre, 2.0f), Point(-1, -1));
    EXPECT_EQ(minimap.getTilePoint(centre, Rect(), centre, 2.0f), Point(-1, -1));
    EXPECT_FALSE(minimap.getTilePosition(point, Rect(), centre, 2.0f).isDefined());

    const Rect tile = minimap.getTileRect(centre, screen, centre, 2.0f);
    EXPECT_EQ(tile.getSize(), Size(64, 64));
    EXPECT_EQ(tile.getCenter(), point);
    EXPECT_EQ(minimap.getTileRect(centre, screen, {1000, 1000, 8}, 2.0f), Rect(0, 0, -1, -1));
}

TEST_F(MinimapTest, DrawShowsColouredBlocksOnlyAtAVisibleScale)
{
    minimap.recordTile({1000, 1000, 7}, {MinimapTileSeen, 24, 10});
    // The screen shows squares within 128 of the centre, so the block from 1024 on is in view and
    // is left out purely for its lack of colour.
    minimap.recordTile({1070, 1000, 7}, {MinimapTileSeen, 255, 10}); // a block without colour
    minimap.recordTile({1000, 1000, 6}, {MinimapTileSeen, 24, 10});
    const Rect screen(0, 0, 256, 256);
    const Position centre(1000, 1000, 7);

    const auto draws = minimap.prepareDraw(screen, centre, 1.0f);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].texture, minimap.getBlock({1000, 1000, 7})->getTexture());
    // The block starts at 960: 40 squares left of the centre square's point.
    const Point centrePoint = minimap.getTilePoint(centre, screen, centre, 1.0f);
    EXPECT_EQ(draws[0].dest.getTopLeft(), centrePoint - Point(40, 40));
    EXPECT_EQ(draws[0].dest.getSize(), Size(64, 64));
    EXPECT_EQ(minimap.prepareDraw(screen, centre, 3.0f).front().dest.getSize(), Size(192, 192));

    // At 1/64 a block shrinks to a single pixel, which already counts as too small to draw.
    for (const float scale : {1.0f / 64, 0.0f, -2.0f})
        EXPECT_TRUE(minimap.prepareDraw(screen, centre, scale).empty()) << scale;
    EXPECT_TRUE(minimap.prepareDraw(Rect(), centre, 1.0f).empty());
    EXPECT_TRUE(minimap.prepareDraw(screen, {1000, 1000, 16}, 1.0f).empty());
}

TEST_F(MinimapTest, DrawFillsTheBackgroundAndDrawsTheBlocksInsideTheScreenOnly)
{
    minimap.recordTile({1000, 1000, 7}, {MinimapTileSeen, 24, 10});
    const Rect screen(10, 20, 256, 256);
    const Position centre(1000, 1000, 7);
    const Rect outer(0, 0, 500, 500);
    DrawRecorder recorder;
    g_drawPool.preDraw(FOREGROUND_UI, [&] {
        g_drawPool.setClipRect(outer);
        minimap.draw(screen, centre, 1.0f, Color::blue);
        // Blocks of one pixel or less: the background alone.
        minimap.draw(screen, centre, 1.0f / 64, Color::red);
        // An empty screen adds nothing, not even the background.
        minimap.draw(Rect(), centre, 1.0f, Color::green);
        // A probe drawn after the minimap: the clip rectangle it carries shows whether the
        // caller's was restored.
        g_drawPool.addFilledRect(Rect(0, 0, 1, 1));
    });
    const auto draws = recorder.draws(FOREGROUND_UI);
    // The blue background and its block, the red background alone, and the probe.
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[0].kind, DrawMethodType::RECT);
    EXPECT_EQ(draws[0].texture, nullptr);
    EXPECT_EQ(draws[0].dest, screen);
    EXPECT_EQ(draws[0].color, Color::blue);
    EXPECT_EQ(draws[0].clipRect, screen);

    const auto blocks = minimap.prepareDraw(screen, centre, 1.0f);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(draws[1].texture, blocks[0].texture.get());
    EXPECT_EQ(draws[1].dest, blocks[0].dest);
    EXPECT_EQ(draws[1].src, Rect(0, 0, 64, 64));
    // White leaves the texture's own colours unchanged.
    EXPECT_EQ(draws[1].color, Color::white);
    EXPECT_EQ(draws[1].clipRect, screen);

    EXPECT_EQ(draws[2].color, Color::red);
    EXPECT_EQ(draws[2].texture, nullptr);
    EXPECT_EQ(draws[3].clipRect, outer) << "the clip rectangle is put back";
}

}

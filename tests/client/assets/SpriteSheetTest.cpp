/*
 * Checks how g_spriteAppearances decodes compressed 384 x 384 sheets and cuts single sprites from
 * them. Most tests write a sheet file, register its id range with addSheet and ask for sprites by
 * id. The first request decodes the whole sheet; loadState is Loading meanwhile, which other
 * threads see as busy, and a failure puts it back to NotLoaded. The test pictures carry their own
 * coordinates in their colours, so a cut sprite shows where it came from.
 */
#include "AssetTestSupport.h"

#include <gmock/gmock.h>

#include <random>
#include <thread>

#include "client/assets/SpriteAppearances.h"
#include "client/assets/SpriteManager.h"
#include "support/SpriteSheetWriter.h"

using testing::HasSubstr;

namespace {

using Pixels = std::vector<uint8_t>;
constexpr size_t SheetBytes = 384 * 384 * 4;

// Every pixel tells its own position: R and G the low bytes of x and y, B the
// high bits of both, alpha 255.
Pixels positionPicture()
{
    Pixels pixels(SheetBytes);
    for (int y = 0; y < 384; ++y) {
        for (int x = 0; x < 384; ++x) {
            uint8_t* p = pixels.data() + (static_cast<size_t>(y) * 384 + x) * 4;
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            // x and y end at 383, so one high bit each is enough: x = 352, y = 32 gives R 96, G 32
            // and B 1, and 96 + 256 is 352 again. B never goes above 0x11, so no pixel is magenta
            // by chance and the untouched picture has no clear pixels.
            p[2] = static_cast<uint8_t>((x >> 8) | (y >> 8) << 4);
            p[3] = 0xFF;
        }
    }
    return pixels;
}

void setPixel(Pixels& pixels, int x, int y, std::array<uint8_t, 4> value)
{
    // A row is 384 pixels of 4 bytes, so (5, 1) starts at byte (384 + 5) * 4 = 1556. Nothing
    // checks x and y, which must lie between 0 and 383.
    std::copy(value.begin(), value.end(), pixels.begin() + (static_cast<std::ptrdiff_t>(y) * 384 + x) * 4);
}

class SpriteSheets : public AssetFiles
{
protected:
    void SetUp() override
    {
        AssetFiles::SetUp();
        g_spriteAppearances.init();
        // Sheet file names are looked up under this path, so it must match the folder that
        // writeSheet writes to.
        g_spriteAppearances.setPath("/sheets/");
    }
    void TearDown() override
    {
        g_spriteAppearances.terminate();
        AssetFiles::TearDown();
    }

    // Registers a sheet whether or not its file exists. The returned pointer shares the registered
    // object, so a test can watch and set its loadState.
    SpriteSheetPtr addSheet(int32_t first, int32_t last, int32_t type, const std::string& file)
    {
        auto sheet = std::make_shared<SpriteSheet>(first, last, type, file);
        g_spriteAppearances.addSpriteSheet(sheet);
        return sheet;
    }
    void writeSheet(const std::string& file, const Pixels& picture, const SheetFileOptions& options = {})
    {
        dir.write("sheets/" + file, sheet_file::file(sheet_file::bitmap(picture), options));
    }
};

TEST_F(SpriteSheets, SpriteTypesGiveSizeRowLengthAndCapacity)
{
    struct Case
    {
        int32_t type;
        Size size;
        int perRow;
        int capacity;
    };
    // A row holds 384 / width sprites, and the capacity is that times 384 / height: type 12 gives
    // 384 / 96 = 4 and 4 * 12 = 48. Types 36 and -1 fall back to 32 x 32.
    const Case cases[] = {
        {0, {32, 32}, 12, 144}, {3, {64, 64}, 6, 36},    {7, {32, 384}, 12, 12},  {12, {96, 32}, 4, 48},
        {35, {384, 384}, 1, 1}, {36, {32, 32}, 12, 144}, {-1, {32, 32}, 12, 144}, {29, {192, 384}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const SpriteSheet sheet(1, 1, c.type, "x");
        EXPECT_EQ(sheet.getSpriteSize(), c.size);
        EXPECT_EQ(sheet.getSpritesPerRow(), c.perRow);
        EXPECT_EQ(sheet.getCapacity(), c.capacity);
    }
}

TEST_F(SpriteSheets, SheetsDecodeTopRowFirstWithMagentaClear)
{
    Pixels picture = positionPicture();
    // Magenta becomes clear whatever its alpha, 17 included, while a blue of 254 is an ordinary
    // colour. The pixel in the last row must keep its alpha of 4, and it would turn up in the
    // first row if the picture came out upside down.
    setPixel(picture, 5, 0, {255, 0, 255, 255});
    setPixel(picture, 6, 0, {255, 0, 255, 17});
    setPixel(picture, 7, 0, {255, 0, 254, 255});
    setPixel(picture, 0, 383, {1, 2, 3, 4});
    writeSheet("a.bin", picture);
    const SpriteSheetPtr sheet = addSheet(100, 243, 0, "a.bin");

    ASSERT_TRUE(g_spriteAppearances.decodeSheetFile(*sheet));
    EXPECT_TRUE(sheet->isLoaded());
    Pixels expected = picture;
    setPixel(expected, 5, 0, {0, 0, 0, 0});
    setPixel(expected, 6, 0, {0, 0, 0, 0});
    // Reads SheetBytes bytes from a raw buffer, so it may only run once the decode has been
    // asserted.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sheet->pixels.get()));
    EXPECT_TRUE(takeErrors().empty());
}

TEST_F(SpriteSheets, SpritesAreCutFromTheirGridCell)
{
    const Pixels picture = positionPicture();
    writeSheet("small.bin", picture);
    writeSheet("large.bin", picture);
    addSheet(1, 144, 0, "small.bin");
    addSheet(1000, 1035, 3, "large.bin");

    // Turns the colours of the first pixel back into sheet coordinates, the reverse of
    // positionPicture.
    const auto origin = [](const ImagePtr& image) {
        const uint8_t* p = image->getPixelData();
        return std::pair<int, int>(p[0] | (p[2] & 0x0F) << 8, p[1] | (p[2] >> 4) << 8);
    };
    struct Case
    {
        int32_t id;
        Size size;
        std::pair<int, int> topLeft;
    };
    // The cell follows from the id's offset in its sheet. Id 13 has offset 12, and with 12 per row
    // that is row 1, column 0, so (0, 32). Id 1007 has offset 7, and with 6 per row that is row 1,
    // column 1, so (64, 64).
    const Case cases[] = {
        {1, {32, 32}, {0, 0}},      {13, {32, 32}, {0, 32}},      {144, {32, 32}, {352, 352}},
        {1007, {64, 64}, {64, 64}}, {1035, {64, 64}, {320, 320}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        bool busy = false;
        const ImagePtr image = g_spriteAppearances.cutSprite(c.id, busy);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getSize(), c.size);
        EXPECT_EQ(origin(image), c.topLeft);
        // The last pixel of the last row: the block's far corner.
        const uint8_t* last = image->getPixelData() + image->getPixels().size() - 4;
        // Only the low bytes are compared: for id 144 the corner is at 352 + 31 = 383, stored as
        // 127.
        EXPECT_EQ(last[0], static_cast<uint8_t>(c.topLeft.first + c.size.width() - 1));
        EXPECT_EQ(last[1], static_cast<uint8_t>(c.topLeft.second + c.size.height() - 1));
        EXPECT_FALSE(image->hasTransparency());
    }
    bool busy = false;
    // Ids that no sheet covers give null, with neither an error nor busy.
    EXPECT_EQ(g_spriteAppearances.cutSprite(0, busy), nullptr);
    EXPECT_EQ(g_spriteAppearances.cutSprite(500, busy), nullptr);
    EXPECT_FALSE(busy);
    EXPECT_TRUE(takeErrors().empty());
}

TEST_F(SpriteSheets, TransparencyNeedsMoreThanFourClearPixels)
{
    Pixels picture = positionPicture();
    // Clear pixels are counted for each sprite, not for the sheet. Id 1 covers x 0 to 31 and gets
    // four, id 2 covers x 32 to 63 and gets five, one over the limit.
    for (int x = 0; x < 4; ++x)
        setPixel(picture, x, 0, {9, 9, 9, 0});
    for (int x = 32; x < 37; ++x)
        setPixel(picture, x, 5, {255, 0, 255, 255});
    writeSheet("a.bin", picture);
    addSheet(1, 144, 0, "a.bin");
    EXPECT_FALSE(g_spriteAppearances.getSpriteImage(1)->hasTransparency());
    EXPECT_TRUE(g_spriteAppearances.getSpriteImage(2)->hasTransparency());
}

TEST_F(SpriteSheets, AnIdPastTheCapacityOfItsSheetIsRefused)
{
    writeSheet("a.bin", positionPicture());
    // The catalog loader clamps ranges; a sheet added unclamped still cuts nothing past its grid.
    addSheet(1, 200, 3, "a.bin");
    // Type 3 holds 6 * 6 = 36 sprites, so id 36 at offset 35 is the last cell. Id 37 is inside the
    // registered range, so the sheet is found, but it has no cell.
    EXPECT_NE(g_spriteAppearances.getSpriteImage(36), nullptr);
    EXPECT_EQ(g_spriteAppearances.getSpriteImage(37), nullptr);
    EXPECT_EQ(takeErrors(),
              std::vector<std::string>{"Sprite id 37 is out of bounds for sheet a.bin (offset 36, max 36)"});
}

TEST_F(SpriteSheets, MalformedSheetsFailWithOneLineAndAreTriedAgain)
{
    const std::string bitmap = sheet_file::bitmap(positionPicture());
    std::string offset123 = bitmap;
    // Byte 10 is the low byte of the pixel offset in a BMP header.
    offset123[10] = 123;
    std::string offset122 = sheet_file::bitmap(positionPicture(), 122);
    struct Case
    {
        const char* name;
        std::string file;
        const char* error;
    };
    // LZMA packs three settings into one byte as (pb * 5 + lp) * 9 + lc, at most 224, so 225
    // cannot be valid. 8 means lc = 8 and gets past that check, but liblzma wants lc + lp to be 4
    // or less. A whole picture has 589824 bytes, so 300000 are too few. The literals with zero
    // bytes need their length given.
    const Case cases[] = {
        {"a pixel offset of 123", sheet_file::file(offset123), "sprite sheet image offset out of bounds"},
        {"no end marker", sheet_file::file(bitmap, {.endMarker = false}), "LZMA decompression failed"},
        {"a cut stream", sheet_file::file(bitmap).substr(0, 4000), "LZMA decompression failed"},
        {"too short a picture", sheet_file::file(bitmap.substr(0, 300'000)), "sprite sheet image is too short"},
        {"too long a picture", sheet_file::file(bitmap + std::string(200, 'x')), "LZMA decompression failed"},
        {"properties 225", sheet_file::file(bitmap, {.headerProperties = 225}), "invalid LZMA properties 225"},
        {"properties the decoder refuses", sheet_file::file(bitmap, {.headerProperties = 8}),
         "failed to initialize lzma raw decoder result: "},
        {"the largest dictionary", sheet_file::file(bitmap, {.headerDictionarySize = 0xFFFFFFFF}),
         "LZMA dictionary size 4294967295 exceeds the limit"},
        {"only padding", std::string(40, '\0'), "read"},
        {"a header cut in the size field", std::string("\0\x70\1\2\3\4\x80\x80", 8), "read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the sheet of the round before, since ids 1 to 144 are registered anew each time.
        g_spriteAppearances.unload();
        dir.write("sheets/bad.bin", c.file);
        const SpriteSheetPtr sheet = addSheet(1, 144, 0, "bad.bin");
        // The second attempt must go like the first. With the state back at NotLoaded the file is
        // tried and logged again, where a state left at Loading would answer busy for good.
        for (int attempt = 0; attempt < 2; ++attempt) {
            bool busy = false;
            EXPECT_EQ(g_spriteAppearances.cutSprite(1, busy), nullptr);
            EXPECT_FALSE(busy);
            EXPECT_EQ(sheet->loadState.load(), SpriteSheet::NotLoaded);
            const std::vector<std::string> errors = takeErrors();
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_THAT(errors[0], testing::StartsWith("Failed to load single sprite sheet 'bad.bin': "));
            EXPECT_THAT(errors[0], HasSubstr(c.error));
        }
    }
    // The largest offset a header may have.
    g_spriteAppearances.unload();
    dir.write("sheets/good.bin", sheet_file::file(offset122));
    addSheet(1, 144, 0, "good.bin");
    EXPECT_NE(g_spriteAppearances.getSpriteImage(1), nullptr);
}

TEST_F(SpriteSheets, AMissingSheetIsRetriedSilentlyAndNeverLeftLoading)
{
    const SpriteSheetPtr sheet = addSheet(1, 144, 0, "later.bin");
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool busy = false;
        EXPECT_EQ(g_spriteAppearances.cutSprite(5, busy), nullptr);
        EXPECT_FALSE(busy);
        EXPECT_EQ(sheet->loadState.load(), SpriteSheet::NotLoaded);
    }
    EXPECT_TRUE(takeErrors().empty());
    // With false the sheet is returned as registered, even though its picture could not be loaded.
    EXPECT_NE(g_spriteAppearances.getSheetBySpriteId(5, false), nullptr);

    // Once the file is there the next request loads it, with no new addSheet.
    writeSheet("later.bin", positionPicture());
    EXPECT_NE(g_spriteAppearances.getSpriteImage(5), nullptr);
    EXPECT_TRUE(sheet->isLoaded());
}

TEST_F(SpriteSheets, ASheetBeingLoadedAnswersBusyToOtherThreads)
{
    writeSheet("a.bin", positionPicture());
    const SpriteSheetPtr sheet = addSheet(1, 144, 0, "a.bin");
    // The test plays the loading thread by setting the state itself.
    sheet->loadState.store(SpriteSheet::Loading);
    bool busy = false;
    std::thread([&] { EXPECT_EQ(g_spriteAppearances.cutSprite(3, busy), nullptr); }).join();
    EXPECT_TRUE(busy);
    // With true the caller wants a loaded sheet, and there is none to give while the state is
    // Loading.
    EXPECT_EQ(g_spriteAppearances.getSheetBySpriteId(3, true), nullptr);
    // Without this reset no thread would start the decode, and every answer below would be busy.
    sheet->loadState.store(SpriteSheet::NotLoaded);

    // Two threads asking at once: one decodes, each answer is the sprite or busy.
    std::atomic<int> wrong{0};
    const auto ask = [&] {
        for (int i = 0; i < 50; ++i) {
            bool taken = false;
            const ImagePtr image = g_spriteAppearances.cutSprite(3, taken);
            // Null is right only with busy set, so a failed load counts as wrong too.
            if (image ? image->getSize() != Size(32, 32) : !taken)
                ++wrong;
        }
    };
    std::thread one(ask);
    std::thread two(ask);
    one.join();
    two.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(sheet->isLoaded());
    EXPECT_TRUE(takeErrors().empty());
}

TEST_F(SpriteSheets, TheSpriteManagerAnswersFromSheetsInProtobufMode)
{
    writeSheet("a.bin", positionPicture());
    addSheet(1, 144, 0, "a.bin");
    g_sprites.unload();
    bool busy = false;
    // The sheet covers id 2, but outside protobuf mode it is not asked, and no sprite file is
    // open.
    EXPECT_EQ(g_sprites.fetchSprite(2, busy), nullptr);
    // The new version counts from the next fetch on, without a reload.
    profile.protocolVersion = 1281;
    ASSERT_TRUE(profile.isUsingProtobuf());
    const ImagePtr image = g_sprites.fetchSprite(2, busy);
    ASSERT_NE(image, nullptr);
    // Id 2 is the second cell of the first row, so its first pixel has x = 32 in R.
    EXPECT_EQ(image->getPixelData()[0], 32);
}

TEST_F(SpriteSheets, SavedPicturesAreWrittenOnlyForCoveredIds)
{
    TemporaryDirectory writes("zrc-sheet-save");
    ASSERT_TRUE(g_resources.setWriteDir(writes.path().string()));
    // The directory is both written to and searched, so Image::load can read back what was saved.
    ASSERT_TRUE(g_resources.addSearchPath(writes.slashed()));
    writeSheet("a.bin", positionPicture());
    addSheet(1, 144, 0, "a.bin");

    g_spriteAppearances.saveSpriteToFile(2, "/sprite.png");
    g_spriteAppearances.saveSheetToFileBySprite(2, "/sheet.png");
    // 145 is the first id after the sheet's range, and neither call may leave a file behind.
    g_spriteAppearances.saveSpriteToFile(145, "/none.png");
    g_spriteAppearances.saveSheetToFileBySprite(145, "/nosheet.png");

    const ImagePtr sprite = Image::load("/sprite.png");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getSize(), Size(32, 32));
    EXPECT_EQ(sprite->getPixelData()[0], 32);
    const ImagePtr sheet = Image::load("/sheet.png");
    ASSERT_NE(sheet, nullptr);
    // PNG is lossless, so the whole sheet must come back byte for byte.
    EXPECT_EQ(sheet->getPixels(), positionPicture());
    EXPECT_FALSE(std::filesystem::exists(writes / "none.png"));
    EXPECT_FALSE(std::filesystem::exists(writes / "nosheet.png"));
}

}

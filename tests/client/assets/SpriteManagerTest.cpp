/*
 * Checks that g_sprites turns .spr and .cwm files into the right pictures and refuses broken ones.
 * Tests build a file with the sprite_file writers, store it through dir, open it with loadSpr and
 * compare what fetchSprite or getSpriteImage returns with the source pixels, and the log with the
 * lines from takeErrors. The stream mode comes from the loading flag in g_app: in memory only slot
 * 0 has a stream, else every slot has its own. That flag, the features in profile and the sprite
 * size are shared state, so they are set before the load that depends on them.
 */
#include "AssetTestSupport.h"

#include <gmock/gmock.h>

#include <atomic>
#include <random>
#include <thread>

#include "client/assets/SpriteManager.h"
#include "client/game/Client.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/core/WorkerPool.h"
#include "support/AllocationCounter.h"
#include "support/PngFixture.h"
#include "support/SpriteFileWriter.h"
#include "support/ZrmlOutline.h"

using testing::HasSubstr;

namespace {

using Pixels = std::vector<uint8_t>;

// A side x side picture of random colours with a transparent band; with
// alphaPixels some pixels are half transparent, else every other pixel is opaque.
Pixels randomPicture(int side, bool alphaPixels, unsigned seed)
{
    // The caller gives the seed, so a picture is the same in every run while pictures with
    // different seeds differ.
    std::mt19937 random(seed);
    Pixels pixels(static_cast<size_t>(side) * side * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const size_t pixel = i / 4;
        // Clear are the first three columns of each row and pixels 201 to 259, which at side 32
        // run from column 9 of row 6 to column 3 of row 8. All four bytes are then zero, as in a
        // pixel the decoder skips, so whole pictures can be compared.
        const bool clear = pixel % static_cast<size_t>(side) < 3 || (pixel > 200 && pixel < 260);
        for (size_t c = 0; c < 3; ++c)
            pixels[i + c] = clear ? 0 : static_cast<uint8_t>(random());
        // The | 1 keeps a random alpha between 1 and 255, so a coloured pixel never has the alpha
        // 0 of the clear band.
        pixels[i + 3] = clear ? 0 : alphaPixels ? static_cast<uint8_t>(random() | 1) : 0xFF;
    }
    return pixels;
}

// Opens and closes the sprite manager around each test and undoes the global settings a test may
// have changed, since g_app and g_gameConfig outlive the fixture object.
class SpriteFiles : public AssetFiles
{
protected:
    void SetUp() override
    {
        AssetFiles::SetUp();
        setGame(1100);
        g_sprites.init();
    }
    void TearDown() override
    {
        g_sprites.terminate();
        g_app.setLoadingAsyncTexture(false);
        // Comes before the base teardown because setSpriteSize still writes through dir. 32 is the
        // size that tests without a call to setSpriteSize count on.
        if (m_spriteSizeChanged)
            setSpriteSize(32);
        AssetFiles::TearDown();
    }

    // Goes through the setup file because loadConfig takes the size from there. ASSERT_EQ needs a
    // void function, and when it fails it leaves this function alone, not the calling test.
    void setSpriteSize(int size)
    {
        dir.write("data/setup.zrml", ZrmlOutline().open("game").entry("sprite-size", std::to_string(size)).str());
        g_gameConfig.loadConfig();
        ASSERT_EQ(g_gameConfig.getSpriteSize(), size);
        m_spriteSizeChanged = true;
    }

    // A missing image becomes an empty vector, so a comparison with a picture fails cleanly
    // instead of reading through a null pointer.
    static Pixels pixelsOf(const ImagePtr& image) { return image ? image->getPixels() : Pixels(); }

private:
    // Lets TearDown rewrite the setup file only after tests that changed the size.
    bool m_spriteSizeChanged = false;
};

TEST_F(SpriteFiles, SpritesDecodeToTheirSourcePicturesInBothStreamModes)
{
    struct Case
    {
        const char* name;
        bool alphaPixels;
        bool wideCount;
        bool async;
    };
    // Pixel size and count width change together, and each pair runs in both stream modes.
    const Case cases[] = {
        {"3-byte pixels, 16-bit count, in memory", false, false, false},
        {"4-byte pixels, 32-bit count, in memory", true, true, false},
        {"3-byte pixels, 16-bit count, one stream per worker", false, false, true},
        {"4-byte pixels, 32-bit count, one stream per worker", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The profile given to loadSpr must agree with the flags given to the writer below. With
        // another pixel size or count width the same bytes would be read at the wrong places.
        profile.features.set(Zrc::GameFeatureAlphaSprites, c.alphaPixels);
        profile.features.set(Zrc::GameFeatureExtendedSprites, c.wideCount);
        g_app.setLoadingAsyncTexture(c.async);

        const Pixels first = randomPicture(32, c.alphaPixels, 1);
        const Pixels third = randomPicture(32, c.alphaPixels, 3);
        // Each round overwrites the same file and loads it over the sprites of the round before,
        // with no unload between.
        dir.write("sprites.spr",
                  sprite_file::sprFile(0xCAFE0001,
                                       {sprite_file::runsOf(first, c.alphaPixels), std::nullopt,
                                        sprite_file::runsOf(third, c.alphaPixels)},
                                       c.wideCount));
        ASSERT_TRUE(g_sprites.loadSpr("/sprites", profile));
        EXPECT_TRUE(g_sprites.isLoaded());
        EXPECT_EQ(g_sprites.getSprSignature(), 0xCAFE0001u);
        // The empty second entry counts as well.
        EXPECT_EQ(g_sprites.getSpritesCount(), 3);
        EXPECT_EQ(g_sprites.getFilePath(), "/sprites.spr");
        // The number of slots follows the thread pool in both modes, even in memory, where the
        // slots after the first are null.
        EXPECT_EQ(g_sprites.getStreamSlotCount(), getThreadPoolSize());

        bool busy = false;
        const ImagePtr image = g_sprites.fetchSprite(1, busy);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getSize(), Size(32, 32));
        EXPECT_EQ(image->getPixels(), first);
        // The clear columns alone give 3 * 32 = 96 clear pixels, well over the limit of four, so
        // this holds for the rows with opaque colours too.
        EXPECT_TRUE(image->hasTransparency());
        EXPECT_EQ(pixelsOf(g_sprites.getSpriteImage(3)), third);
        // A zero table entry is an empty sprite, and no fault.
        EXPECT_EQ(g_sprites.fetchSprite(2, busy), nullptr);
        EXPECT_FALSE(busy);
        EXPECT_TRUE(takeErrors().empty());
    }
}

TEST_F(SpriteFiles, ADecodeAllocatesOnlyItsImage)
{
    const Pixels picture = randomPicture(32, false, 9);
    dir.write("sprites.spr", sprite_file::sprFile(1, {sprite_file::runsOf(picture, false)}, false));
    ASSERT_TRUE(g_sprites.loadSpr("/sprites", profile));
    // The first decode on a thread sizes its run buffer.
    ASSERT_NE(g_sprites.getSpriteImage(1), nullptr);
    // The counter is that of this thread, so the decode must run here. It is read again straight
    // after the call, because pixelsOf copies a vector and would add to it.
    const size_t before = allocationCountOnThisThread();
    const ImagePtr image = g_sprites.getSpriteImage(1);
    // The image with its control block, and its pixels.
    EXPECT_EQ(allocationCountOnThisThread() - before, 2u);
    EXPECT_EQ(pixelsOf(image), picture);
}

TEST_F(SpriteFiles, IdsOutsideTheTableGiveNoSpriteAndNoError)
{
    dir.write("sprites.spr", sprite_file::sprFile(7, {sprite_file::runsOf(randomPicture(32, false, 1), false)}, false));
    ASSERT_TRUE(g_sprites.loadSpr("/sprites.spr", profile));
    // With one sprite only id 1 is in the table, so 0 and 2 are its direct neighbours. The two
    // extremes cover arithmetic on the id: taking 1 from the smallest int32_t would overflow.
    for (const int32_t id : {0, -1, 2, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
        bool busy = false;
        EXPECT_EQ(g_sprites.fetchSprite(id, busy), nullptr) << id;
        EXPECT_FALSE(busy);
    }
    EXPECT_TRUE(takeErrors().empty());
}

TEST_F(SpriteFiles, TransparencyNeedsMoreThanFourClearPixelsOrOneTranslucentOne)
{
    // Builds 4-byte pixels that are opaque unless another alpha is passed. The braces make a
    // string of exactly four characters, whatever their values.
    const auto opaque = [](int count, uint8_t alpha = 0xFF) {
        std::string bytes;
        for (int i = 0; i < count; ++i)
            bytes += std::string{'\x10', '\x20', '\x30', static_cast<char>(alpha)};
        return bytes;
    };
    const auto rgb = [](int count) {
        std::string bytes;
        for (int i = 0; i < count; ++i)
            bytes += "\x10\x20\x30";
        return bytes;
    };
    struct Case
    {
        const char* name;
        bool alphaPixels;
        std::string runs;
        bool transparent;
    };
    // A sprite has 32 * 32 = 1024 pixels, and those that no run colours stay clear. 1020 coloured
    // pixels leave 4, which still counts as opaque, and 1019 leave 5, which does not. It makes no
    // difference whether the gap is at the start or the end. With 4-byte pixels a single alpha
    // below 255 is enough.
    const Case cases[] = {
        {"every pixel opaque", false, sprite_file::run(0, 1024, rgb(1024)), false},
        {"the last run four pixels short", false, sprite_file::run(0, 1020, rgb(1020)), false},
        {"the last run five pixels short", false, sprite_file::run(0, 1019, rgb(1019)), true},
        {"four clear pixels first", false, sprite_file::run(4, 1020, rgb(1020)), false},
        {"one pixel of alpha 254", true, sprite_file::run(0, 1024, opaque(1023) + opaque(1, 254)), true},
        {"4-byte pixels all of alpha 255", true, sprite_file::run(0, 1024, opaque(1024)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profile.features.set(Zrc::GameFeatureAlphaSprites, c.alphaPixels);
        dir.write("sprites.spr", sprite_file::sprFile(1, {c.runs}, false));
        ASSERT_TRUE(g_sprites.loadSpr("/sprites", profile));
        const ImagePtr image = g_sprites.getSpriteImage(1);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->hasTransparency(), c.transparent);
    }
}

TEST_F(SpriteFiles, RunsStayInsideTheirDataAndThePicture)
{
    // 128 * 128 = 16384 pixels leave room for the claimed 5000, so the cut at 4096 comes from the
    // limit on a run and not from the end of the picture, while a skip of 20000 does go past that
    // end.
    setSpriteSize(128);
    const auto colour = [](int count, char value) { return std::string(static_cast<size_t>(count) * 3, value); };
    // Copies the four bytes of one pixel, counted row by row from the top left. The image must not
    // be null, hence the ASSERT_NE before the checks on each sprite.
    const auto pixel = [](const ImagePtr& image, int index) {
        const uint8_t* p = image->getPixelData() + static_cast<size_t>(index) * 4;
        return std::vector<uint8_t>(p, p + 4);
    };
    const std::vector<uint8_t> red{0x40, 0x40, 0x40, 0xFF};
    const std::vector<uint8_t> blue{0x50, 0x50, 0x50, 0xFF};
    const std::vector<uint8_t> clear{0, 0, 0, 0};

    // A run claiming 5000 pixels takes 4096 of them; the next header follows them.
    const std::string longRun = sprite_file::run(0, 5000, colour(4096, 0x40)) + sprite_file::run(1, 1, colour(1, 0x50));
    // A transparent part past the picture ends the decode.
    const std::string pastTheEnd =
        sprite_file::run(2, 1, colour(1, 0x40)) + sprite_file::run(20000, 1, colour(1, 0x50));
    // Coloured pixels the data do not hold end it too.
    const std::string shortData = sprite_file::run(0, 1, colour(1, 0x40)) + sprite_file::run(0, 3, colour(2, 0x50));
    dir.write("sprites.spr", sprite_file::sprFile(1, {longRun, pastTheEnd, shortData}, false));
    ASSERT_TRUE(g_sprites.loadSpr("/sprites", profile));

    // Pixels 0 to 4095 are red, then the second run skips pixel 4096 and colours 4097. Had the
    // decoder moved on by the claimed 5000 pixels, it would not have met the second header at all.
    const ImagePtr cut = g_sprites.getSpriteImage(1);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(pixel(cut, 4095), red);
    EXPECT_EQ(pixel(cut, 4096), clear);
    EXPECT_EQ(pixel(cut, 4097), blue);
    EXPECT_EQ(pixel(cut, 4098), clear);

    const ImagePtr ended = g_sprites.getSpriteImage(2);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(pixel(ended, 2), red);
    // One red pixel holds three bytes of 0x40, so a count of 3 means nothing else was drawn in
    // that colour. No 0x50 means the run past the end left no trace.
    EXPECT_EQ(std::count(ended->getPixels().begin(), ended->getPixels().end(), 0x40), 3);
    EXPECT_EQ(std::count(ended->getPixels().begin(), ended->getPixels().end(), 0x50), 0);

    const ImagePtr shortened = g_sprites.getSpriteImage(3);
    ASSERT_NE(shortened, nullptr);
    EXPECT_EQ(pixel(shortened, 0), red);
    // The second run claims three pixels and has data for two. It is dropped whole, so pixel 1
    // stays clear and is not blue.
    EXPECT_EQ(pixel(shortened, 1), clear);
    EXPECT_TRUE(shortened->hasTransparency());
    // None of the three counts as a failure: such runs shorten the picture but log nothing.
    EXPECT_TRUE(takeErrors().empty());
}

TEST_F(SpriteFiles, RecordsPastTheFileEndFailWithTheirId)
{
    const std::string record = sprite_file::run(0, 2, "abcdef");
    std::string file = sprite_file::sprFile(1, {record, record, record}, false);
    // Records start after the 6-byte header and the 12-byte table, each 5
    // bytes before its runs. Sprite 2's byte count claims more than the file
    // holds; sprite 3's table entry points past the end.
    const size_t secondCount = 6 + 12 + (5 + record.size()) + 3;
    // The + 3 above steps over the bytes between the start of the second record and its count.
    // 0x7F in the low byte makes the count at least 127, more than the file has left.
    file[secondCount] = '\x7F';
    // The third entry sits at 6 + 2 * 4 = 14. Low byte first, the four bytes give the offset
    // 0xFFF0 = 65520. The explicit length keeps the zero bytes, at which a plain literal would
    // end.
    file.replace(6 + 2 * 4, 4, std::string("\xF0\xFF\x00\x00", 4));
    // Cuts off the third record, so the file ends with the second one.
    file.resize(file.size() - (5 + record.size()));
    dir.write("sprites.spr", file);
    // The load succeeds all the same: damaged records show only when their sprite is asked for,
    // and sprite 1 is not affected.
    ASSERT_TRUE(g_sprites.loadSpr("/sprites", profile));
    ASSERT_NE(g_sprites.getSpriteImage(1), nullptr);

    for (const int32_t id : {2, 3}) {
        EXPECT_EQ(g_sprites.getSpriteImage(id), nullptr);
        // Taking the lines inside the loop keeps the failure of one id out of the count for the
        // next.
        const std::vector<std::string> errors = takeErrors();
        ASSERT_EQ(errors.size(), 1u) << id;
        EXPECT_THAT(errors[0], testing::StartsWith(fmt::format("Failed to get sprite id {}: ", id)));
    }
    // The slot was given back after each failure.
    EXPECT_NE(g_sprites.getSpriteImage(1), nullptr);
}

TEST_F(SpriteFiles, CwmFilesComeFirstWithoutFallingBack)
{
    // Every byte is 0x7F, alpha included, which tells this picture from the sprite in both.spr
    // with its single coloured pixel.
    const std::string png = png_fixture::rgbaFile(64, 64, std::string(64 * 64 * 4, '\x7F'));
    dir.write("both.cwm", sprite_file::cwmFile(1, 1, {{"1", png}}));
    dir.write("both.spr", sprite_file::sprFile(1, {sprite_file::run(0, 1, "abc")}, false));
    dir.write("only.spr", sprite_file::sprFile(1, {sprite_file::run(0, 1, "abc")}, false));

    // At sprite size 32 the CWM file is refused and the .spr beside it not tried.
    EXPECT_FALSE(g_sprites.loadSpr("/both", profile));
    EXPECT_EQ(takeErrors(),
              std::vector<std::string>{"Change your sprite size to 64x64 or larger for CWM support '/both.cwm'"});
    EXPECT_FALSE(g_sprites.isLoaded());

    // A name with its extension: only.spr.cwm does not exist, only.spr opens.
    EXPECT_TRUE(g_sprites.loadSpr("/only.spr", profile));
    EXPECT_EQ(g_sprites.getFilePath(), "/only.spr");
    // A name that matches no file fails the load without a log line, unlike the refused CWM file
    // above.
    EXPECT_FALSE(g_sprites.loadSpr("/nothing", profile));
    EXPECT_TRUE(takeErrors().empty());

    setSpriteSize(64);
    ASSERT_TRUE(g_sprites.loadSpr("/both", profile));
    EXPECT_EQ(g_sprites.getFilePath(), "/both.cwm");
    // The .spr beside it was written with signature 1, so 0 also shows that nothing was taken from
    // that file.
    EXPECT_EQ(g_sprites.getSprSignature(), 0u);
    const ImagePtr image = g_sprites.getSpriteImage(1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getPixels(), Pixels(64 * 64 * 4, 0x7F));
}

TEST_F(SpriteFiles, CwmEntriesArePicturesKeyedByTheirIdText)
{
    setSpriteSize(64);
    const auto picture = [](uint32_t side, char value) {
        return png_fixture::rgbaFile(side, side, std::string(side * side * 4, value));
    };
    // Both modes: each slot's stream is its own or the one in memory.
    for (const bool async : {false, true}) {
        SCOPED_TRACE(async);
        g_app.setLoadingAsyncTexture(async);
        dir.write("sprites.cwm",
                  sprite_file::cwmFile(1, 3,
                                       {{"7", picture(16, '\x10')},
                                        {"12", picture(96, '\x20')},
                                        {"7", picture(8, '\x30')},
                                        {"-3", picture(4, '\x40')}}));
        ASSERT_TRUE(g_sprites.loadSpr("/sprites", profile));
        // The header says 3 while the table has four entries. Two of them share id 7, so 3 is also
        // the number of different ids.
        EXPECT_EQ(g_sprites.getSpritesCount(), 3);
        // The later of two entries with one id counts; sizes are the pictures' own.
        EXPECT_EQ(pixelsOf(g_sprites.getSpriteImage(7)), Pixels(8 * 8 * 4, 0x30));
        EXPECT_EQ(pixelsOf(g_sprites.getSpriteImage(12)), Pixels(96 * 96 * 4, 0x20));
        // Ids are keys here and not places in a table, so a negative one works, unlike in a .spr
        // file.
        EXPECT_EQ(pixelsOf(g_sprites.getSpriteImage(-3)), Pixels(4 * 4 * 4, 0x40));
        EXPECT_EQ(g_sprites.getSpriteImage(8), nullptr);
        EXPECT_TRUE(takeErrors().empty());
    }
}

TEST_F(SpriteFiles, MalformedCwmFilesFailTheLoadWithOneLine)
{
    setSpriteSize(64);
    const std::string png = png_fixture::rgbaFile(2, 2, std::string(16, '\x01'));
    struct Case
    {
        const char* name;
        std::string file;
        std::string error;
    };
    // The one entry fills the data area exactly, so an offset of 5 with the size unchanged already
    // ends 5 bytes past it. 99999999999 is above 2147483647, the largest int32_t. The last two
    // files are cut after 14 and 19 bytes, the first inside the entry table and the second inside
    // the id text.
    const Case cases[] = {
        {"version 2", sprite_file::cwmFile(2, 1, {{"1", png}}), "Invalid CWM file version - /bad.cwm"},
        {"no sprites", sprite_file::cwmFile(1, 0, {{"1", png}}), "Failed to load sprites from '/bad.cwm' - no sprites"},
        {"an id that is no number", sprite_file::cwmFile(1, 1, {{"one", png}}), "is not a number"},
        {"an id out of range", sprite_file::cwmFile(1, 1, {{"99999999999", png}}), "is out of range"},
        {"an offset past the data", sprite_file::cwmFile(1, 1, {{"1", png, 5}}), "lies outside the data area"},
        {"a size past the data", sprite_file::cwmFile(1, 1, {{"1", png, 0, 0xFFFFFFF0}}), "lies outside the data area"},
        {"a huge entry count", sprite_file::cwmFile(1, 1, {{"1", png}}, 0x7FFFFFFF), "do not fit in the file"},
        {"a cut entry table", sprite_file::cwmFile(1, 1, {{"1", png}}).substr(0, 14), "do not fit in the file"},
        {"a cut id", sprite_file::cwmFile(1, 1, {{"1234", ""}}).substr(0, 19), "Read failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("bad.cwm", c.file);
        EXPECT_FALSE(g_sprites.loadSpr("/bad", profile));
        EXPECT_FALSE(g_sprites.isLoaded());
        const std::vector<std::string> errors = takeErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], HasSubstr(c.error));
        // The first two expected texts contain the path themselves. The others give only the
        // reason, so for them the prefix that names the file is checked as well.
        if (c.error.find("/bad.cwm") == std::string::npos) {
            EXPECT_THAT(errors[0], testing::StartsWith("Failed to load sprites from '/bad.cwm': "));
        }
    }
}

TEST_F(SpriteFiles, AThreadMeetingATakenSlotIsToldItIsBusy)
{
    const Pixels picture = randomPicture(32, false, 5);
    dir.write("sprites.spr", sprite_file::sprFile(1, {sprite_file::runsOf(picture, false)}, false));
    ASSERT_TRUE(g_sprites.loadSpr("/sprites", profile));
    SpriteStreamSlot* slot = g_sprites.getStreamSlot(0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->state.load(), 0);

    // The test plays the thread that holds the slot by storing 1 itself. The join below makes the
    // other thread's write to busy visible before it is read.
    slot->state.store(1);
    bool busy = false;
    std::thread([&] { EXPECT_EQ(g_sprites.fetchSprite(1, busy), nullptr); }).join();
    EXPECT_TRUE(busy);
    // State 2 does not turn the caller away: the fetch gives the picture and the slot still reads
    // 2 afterwards. The two threads below start from that state.
    slot->state.store(2);
    busy = false;
    EXPECT_EQ(pixelsOf(g_sprites.fetchSprite(1, busy)), picture);
    EXPECT_FALSE(busy);
    EXPECT_EQ(slot->state.load(), 2);

    // Two threads through the one slot: each answer is the picture or busy.
    std::atomic<int> wrong{0};
    std::atomic<int> decoded{0};
    const auto ask = [&] {
        for (int i = 0; i < 300; ++i) {
            bool taken = false;
            const ImagePtr image = g_sprites.fetchSprite(1, taken);
            // An image must match byte for byte, and null is right only together with busy.
            if (image ? image->getPixels() != picture : !taken)
                ++wrong;
            if (image)
                ++decoded;
        }
    };
    std::thread one(ask);
    std::thread two(ask);
    one.join();
    two.join();
    EXPECT_EQ(wrong.load(), 0);
    // Without this check a manager that always answers busy would pass.
    EXPECT_GT(decoded.load(), 0);
}

TEST_F(SpriteFiles, UnloadClosesTheFileAndReopeningFollowsTheMode)
{
    dir.write("sprites.spr", sprite_file::sprFile(3, {sprite_file::run(0, 1, "abc")}, false));
    ASSERT_TRUE(g_sprites.loadSpr("/sprites", profile));
    EXPECT_TRUE(g_sprites.getStreamSlot(0)->file->isCached());
    // In memory one stream serves all threads, so no further slot is filled.
    EXPECT_EQ(g_sprites.getStreamSlot(1), nullptr);

    g_app.setLoadingAsyncTexture(true);
    // Opens the streams of the loaded file again under the new flag. The loop can then use each
    // slot without a null check, as every one has a stream in this mode.
    g_sprites.reopenStreams();
    for (size_t i = 0; i < g_sprites.getStreamSlotCount(); ++i)
        EXPECT_FALSE(g_sprites.getStreamSlot(i)->file->isCached()) << i;
    EXPECT_NE(g_sprites.getSpriteImage(1), nullptr);

    g_sprites.unload();
    EXPECT_FALSE(g_sprites.isLoaded());
    EXPECT_EQ(g_sprites.getSpritesCount(), 0);
    EXPECT_EQ(g_sprites.getSprSignature(), 0u);
    bool busy = false;
    // With nothing loaded the answer is a plain null and not busy, so a caller is not told to try
    // again for a sprite that cannot come.
    EXPECT_EQ(g_sprites.fetchSprite(1, busy), nullptr);
    EXPECT_FALSE(busy);
}

// The application tells the client's draw hooks when textures start or stop
// loading on the workers; the open sprite file follows with its streams.
TEST_F(SpriteFiles, TheClientsTextureHookReopensTheStreamsInTheNewMode)
{
    dir.write("sprites.spr", sprite_file::sprFile(3, {sprite_file::run(0, 1, "abc")}, false));
    ASSERT_TRUE(g_sprites.loadSpr("/sprites", profile));
    const std::shared_ptr<ApplicationDrawEvents> hooks = Client::drawEvents();
    // With a single worker both modes would fill just slot 0, and the checks on the number of
    // streams would tell nothing.
    ASSERT_GT(getThreadPoolSize(), 1u);

    // The flag is set before the hook is called, here and on the way back, since reopenStreams has
    // no parameter and takes the mode from g_app.
    g_app.setLoadingAsyncTexture(true);
    hooks->onAsyncTextureLoadingChanged(true);
    ASSERT_EQ(g_sprites.getStreamSlotCount(), getThreadPoolSize());
    for (size_t i = 0; i < g_sprites.getStreamSlotCount(); ++i) {
        ASSERT_NE(g_sprites.getStreamSlot(i), nullptr) << i;
        EXPECT_FALSE(g_sprites.getStreamSlot(i)->file->isCached()) << i;
    }

    g_app.setLoadingAsyncTexture(false);
    hooks->onAsyncTextureLoadingChanged(false);
    EXPECT_TRUE(g_sprites.getStreamSlot(0)->file->isCached());
    // Going back must also drop the streams of the other slots, not only put slot 0 in memory.
    EXPECT_EQ(g_sprites.getStreamSlot(1), nullptr);
    EXPECT_NE(g_sprites.getSpriteImage(1), nullptr);
}

}

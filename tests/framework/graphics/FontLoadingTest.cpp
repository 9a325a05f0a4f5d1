// Fonts loaded from files: zrfont glyph sheets, TrueType faces (Debian's
// DejaVu, copied into a temporary work directory) and the font manager's
// registry with its default slots; a text drawn from a TrueType atlas.
#include "TextureTestSupport.h"

#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"
#include "framework/resources/ResourceManager.h"
#include "support/GlyphSheet.h"
#include "support/LogCapture.h"
#include "support/TemporaryDirectory.h"
#include "support/TrueTypeWriter.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace texture_test;

// Tests that need these faces skip themselves when copyFace finds nothing to read here.
const std::filesystem::path DejaVuDir = "/usr/share/fonts/truetype/dejavu";

// Reads in binary mode so that the font's bytes arrive unchanged. A file that cannot be opened
// gives an empty string rather than an error, and copyFace relies on that.
std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FontLoadingTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        // A skip raised in the base class returns from the base method alone, so it has to be
        // checked again here before the resource manager is started. TearDown makes the same
        // check, which keeps the two in step.
        GraphicsTest::SetUp();
        if (IsSkipped())
            return;
        g_resources.init("test_fonts");
        // With the work directory as a search path, "/fonts/tiny" in a test means fonts/tiny below
        // that directory.
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
    }

    void TearDown() override
    {
        if (!IsSkipped()) {
            // The managers are globals that outlive a test, so whatever one test leaves in them
            // would reach the next. This drops the throwing loader that one test installs; the
            // TrueType tests depend on the built-in loading being back.
            g_fonts.setTrueTypeLoader(nullptr);
            g_fonts.clearFonts();
            g_textures.clearCache();
            g_resources.terminate();
        }
        GraphicsTest::TearDown();
    }

    // The sheet of 4 x 2 cells of 8 x 10: cell 1 inked 3 wide, cell 2 all
    // across, the others blank.
    void writeSheet(const std::string& name)
    {
        // Cells count from 0, left to right. With the first glyph at 32, cell 0 is the space, cell
        // 1 is '!' (3 wide) and cell 2 is the double quote (8 wide).
        glyph_sheet::Sheet sheet;
        sheet.inked = {{1, 3}, {2, 8}};
        dir.write("fonts/" + name + ".png", glyph_sheet::png(sheet));
    }

    // The file name carries its extension here, unlike the name given to writeSheet, which adds
    // ".png" itself.
    void writeFont(const std::string& file, std::map<std::string, std::string> keys)
    {
        dir.write("fonts/" + file, glyph_sheet::document(keys));
    }

    // The DejaVu face under another name in the work directory.
    bool copyFace(const std::string& face, const std::string& as)
    {
        const std::string bytes = readFile(DejaVuDir / face);
        // A missing face reads as empty. Returning false lets the caller skip the test instead of
        // failing on a machine without the fonts.
        if (bytes.empty())
            return false;
        dir.write(as, bytes);
        return true;
    }

    // Keeps the order of the registry's list, because the tests check where a replaced font ends
    // up as well as which names exist.
    std::vector<std::string> fontNames() const
    {
        std::vector<std::string> names;
        for (const BitmapFontPtr& font : g_fonts.getFonts())
            names.push_back(font->getName());
        return names;
    }

    // GoogleTest builds a new fixture object for each test, so files written by one test are not
    // seen by another. The member is destroyed after TearDown, when the resource manager has
    // already been terminated.
    TemporaryDirectory dir{"zrc-fonts"};
};

TEST_F(FontLoadingTest, ZrfontMeasuresGlyphWidthsFromTheSheet)
{
    writeSheet("tiny");
    // The height of 9 is less than the 10 of the cell, so the expected sizes below show that
    // glyphs take the declared height while the rows of the sheet still step by 10.
    writeFont("tiny.zrfont", {{"name", "tiny"}, {"texture", "tiny"}, {"glyph-size", "8 10"}, {"height", "9"},
                              {"space-width", "4"}});
    ASSERT_TRUE(g_fonts.importFont("/fonts/tiny"));
    const BitmapFontPtr font = g_fonts.getFont("tiny");
    // Stops the test here if the font or its texture is null, since the lines below dereference
    // both.
    ASSERT_TRUE(font && font->getTexture());
    EXPECT_NE(font->getTexture()->getId(), 0u); // uploaded on the main thread
    EXPECT_EQ(font->getGlyphHeight(), 9);
    EXPECT_EQ(font->getYOffset(), 0);
    EXPECT_EQ(font->getFirstGlyph(), 32);
    EXPECT_EQ(font->getGlyphSpacing(), Size(0, 0));

    struct GlyphCase
    {
        int code;
        Size size;
        Rect source;
        int advance;
    };
    // A source position follows from the cell index, code - 32, on a sheet 4 cells across: x =
    // index % 4 * 8 and y = index / 4 * 10. '%' is 37, index 5, so (8, 10). 'A' is index 33, so
    // (8, 80). 127 is index 95, so (24, 230). The rows run on past the 2 that the sheet has. The
    // newline has a size but no place on the sheet, and the tab keeps the invalid default size.
    const std::vector<GlyphCase> cases{
        {' ', {4, 9}, {0, 0, 4, 9}, 4},   // space-width wins over the blank cell
        {'!', {3, 9}, {8, 0, 3, 9}, 3},   // measured
        {'"', {8, 9}, {16, 0, 8, 9}, 8},  // inked to the cell's edge
        {'%', {8, 9}, {8, 10, 8, 9}, 8},  // blank: as wide as the cell
        {'A', {8, 9}, {8, 80, 8, 9}, 8},  // beyond the sheet: a blank cell
        {127, {1, 9}, {24, 230, 1, 9}, 1}, // the delete glyph is 1 wide
        {'\n', {1, 9}, {}, 0},
        {'\t', {-1, -1}, {}, 0},
    };
    for (const GlyphCase& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(font->getGlyphSizes()[c.code], c.size);
        EXPECT_EQ(font->getGlyphsTextureCoords()[c.code], c.source);
        EXPECT_EQ(font->getGlyphAdvances()[c.code], c.advance);
    }
}

TEST_F(FontLoadingTest, ZrfontTakesFixedWidthsAndItsOptionalKeys)
{
    writeSheet("tiny");
    // The texture is named with its extension here and without it in the other tests; both forms
    // load. A first glyph of 33 shifts the cells by one, so '!' is cell 0 and the double quote is
    // cell 1, at x = 8.
    writeFont("fixed.zrfont", {{"name", "fixed"}, {"texture", "tiny.png"}, {"glyph-size", "8 10"}, {"height", "10"},
                               {"fixed-glyph-width", "5"}, {"y-offset", "2"}, {"first-glyph", "33"},
                               {"spacing", "1 2"}});
    ASSERT_TRUE(g_fonts.importFont("/fonts/fixed.zrfont"));
    const BitmapFontPtr font = g_fonts.getFont("fixed");
    EXPECT_EQ(font->getYOffset(), 2);
    EXPECT_EQ(font->getFirstGlyph(), 33);
    EXPECT_EQ(font->getGlyphSpacing(), Size(1, 2));
    EXPECT_EQ(font->getGlyphSizes()['!'], Size(5, 10));
    EXPECT_EQ(font->getGlyphsTextureCoords()['"'], Rect(8, 0, 5, 10));
    // A fixed width replaces measuring altogether, so even code 255, far beyond the sheet's 8
    // cells, is 5 wide. Glyph 127 stays 1 wide regardless.
    EXPECT_EQ(font->getGlyphSizes()[255], Size(5, 10));
    EXPECT_EQ(font->getGlyphSizes()[127], Size(1, 10));
    // Below the first glyph: the cell-width space has no place and no advance.
    EXPECT_EQ(font->getGlyphSizes()[' '].width(), 8);
    EXPECT_EQ(font->getGlyphAdvances()[' '], 0);
    EXPECT_FALSE(font->getGlyphsTextureCoords()[' '].isValid());
    // "!!" is 5 + 1 + 5 wide and 10 + 2 high.
    EXPECT_EQ(font->calculateTextSize("!!"), Size(11, 12));
}

TEST_F(FontLoadingTest, ZrfontThatCannotBeCutIsNotRegistered)
{
    writeSheet("tiny");
    writeFont("good.zrfont", {{"name", "good"}, {"texture", "tiny"}, {"glyph-size", "8 10"}, {"height", "9"}});
    // A working font goes in first, so that the failures below have a registry and a default slot
    // they could disturb.
    ASSERT_TRUE(g_fonts.importFont("/fonts/good"));
    // Each document breaks one rule: a cell of no width, a cell of no height, a cell of 64 on a
    // sheet 32 wide, no height, no texture, a height that is not a number, a y-offset out of
    // range, and no name.
    const std::vector<std::map<std::string, std::string>> broken{
        {{"name", "bad"}, {"texture", "tiny"}, {"glyph-size", "0 10"}, {"height", "9"}},
        {{"name", "bad"}, {"texture", "tiny"}, {"glyph-size", "8 0"}, {"height", "9"}},
        {{"name", "bad"}, {"texture", "tiny"}, {"glyph-size", "64 10"}, {"height", "9"}},
        {{"name", "bad"}, {"texture", "tiny"}, {"glyph-size", "8 10"}},
        {{"name", "bad"}, {"glyph-size", "8 10"}, {"height", "9"}},
        {{"name", "bad"}, {"texture", "tiny"}, {"glyph-size", "8 10"}, {"height", "nine"}},
        {{"name", "bad"}, {"texture", "tiny"}, {"glyph-size", "8 10"}, {"height", "9"}, {"y-offset", "99999999"}},
        {{"texture", "tiny"}, {"glyph-size", "8 10"}, {"height", "9"}},
    };
    for (const auto& keys : broken) {
        SCOPED_TRACE(glyph_sheet::document(keys));
        writeFont("bad.zrfont", keys);
        // A new capture in each pass keeps the expected count at 1, whatever the earlier documents
        // logged.
        LogCapture log;
        EXPECT_FALSE(g_fonts.importFont("/fonts/bad"));
        EXPECT_EQ(log.count(Fw::LogError, "Unable to load font from file '/fonts/bad.zrfont': "), 1);
        // Absence is checked with fontExists because getFont answers an unknown name with the
        // default font, here "good".
        EXPECT_FALSE(g_fonts.fontExists("bad"));
    }
    EXPECT_EQ(fontNames(), std::vector<std::string>{"good"});
    EXPECT_EQ(g_fonts.getDefaultFont(), g_fonts.getFont("good"));
}

TEST_F(FontLoadingTest, ImportsFillTheDefaultSlotsAndReplaceByName)
{
    writeSheet("tiny");
    // Writes and imports a zrfont in one step. Inserting into a map leaves existing keys alone, so
    // an entry passed in extra wins over the common value given here.
    const auto zrfont = [&](const std::string& name, std::map<std::string, std::string> extra = {}) {
        extra.insert({{"name", name}, {"texture", "tiny"}, {"glyph-size", "8 10"}, {"height", "9"}});
        writeFont(name + ".zrfont", extra);
        return g_fonts.importFont("/fonts/" + name);
    };
    ASSERT_TRUE(zrfont("first"));
    ASSERT_TRUE(zrfont("second"));
    const BitmapFontPtr first = g_fonts.getFont("first");
    const BitmapFontPtr second = g_fonts.getFont("second");
    // The first import takes the default slot and the second takes the widget slot, though neither
    // document asks for one.
    EXPECT_EQ(g_fonts.getDefaultFont(), first);
    EXPECT_EQ(g_fonts.getDefaultWidgetFont(), second);

    // The same name again: the list holds the new font once, at the end; the
    // slots keep the old object unless the document says otherwise.
    ASSERT_TRUE(zrfont("first"));
    EXPECT_EQ(fontNames(), (std::vector<std::string>{"second", "first"}));
    EXPECT_NE(g_fonts.getFont("first"), first);
    EXPECT_EQ(g_fonts.getDefaultFont(), first);

    ASSERT_TRUE(zrfont("third", {{"widget-default", "true"}}));
    EXPECT_EQ(g_fonts.getDefaultWidgetFont(), g_fonts.getFont("third"));
    // With both keys set, only the default slot moves to the new font; the widget slot stays with
    // "third".
    ASSERT_TRUE(zrfont("fourth", {{"default", "true"}, {"widget-default", "true"}}));
    EXPECT_EQ(g_fonts.getDefaultFont(), g_fonts.getFont("fourth"));
    EXPECT_EQ(g_fonts.getDefaultWidgetFont(), g_fonts.getFont("third"));

    // Names holding ".ttf" and ".zrfont" are zrfont documents.
    writeFont("a.ttf.zrfont", {{"name", "a"}, {"texture", "tiny"}, {"glyph-size", "8 10"}, {"height", "9"}});
    EXPECT_TRUE(g_fonts.importFont("/fonts/a.ttf.zrfont"));
    EXPECT_TRUE(g_fonts.fontExists("a"));

    LogCapture log;
    // An unknown name gives the default font and a log line, not null, so a caller that must tell
    // the two apart has to ask fontExists.
    EXPECT_EQ(g_fonts.getFont("nothing"), g_fonts.getDefaultFont());
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Font 'nothing' not found"});

    // Clearing empties both slots along with the list; otherwise getFont would go on handing out a
    // font that is no longer registered.
    g_fonts.clearFonts();
    EXPECT_TRUE(g_fonts.getFonts().empty());
    EXPECT_FALSE(g_fonts.getDefaultFont());
    EXPECT_FALSE(g_fonts.getDefaultWidgetFont());
}

TEST_F(FontLoadingTest, TrueTypeFontsAreNamedFoundAndRegistered)
{
    // The three copies cover three ways to be found: by file name in the root, by bare name below
    // data/fonts/ttf, and with the suffix in capitals.
    if (!copyFace("DejaVuSans.ttf", "sans.ttf") || !copyFace("DejaVuSansMono.ttf", "data/fonts/ttf/mono.ttf") ||
        !copyFace("DejaVuSans.ttf", "upper.TTF"))
        GTEST_SKIP() << "fonts-dejavu-core is not installed";

    EXPECT_TRUE(g_fonts.importFont("sans.ttf"));
    // The registered name is the file's stem and the size. A stroke adds its width and its colour
    // as RRGGBBAA in hex, so black with stroke 1 ends in "_s1_000000ff", while stroke 0 leaves the
    // colour out. Fonts that differ in size or stroke can therefore be registered side by side.
    EXPECT_EQ(g_fonts.loadTTFFont("sans.ttf", 14, 0, Color::black), "sans_14");
    EXPECT_EQ(g_fonts.loadTTFFont("sans.ttf", 14, 1, Color::black), "sans_14_s1_000000ff");
    EXPECT_EQ(g_fonts.loadTTFFont("upper.TTF", 14, 2, Color(255, 0, 255, 255)), "upper_14_s2_ff00ffff");
    EXPECT_EQ(g_fonts.loadTTFFont("mono", 10, 0, Color::black), "mono_10");
    EXPECT_EQ(fontNames(), (std::vector<std::string>{"sans_12", "sans_14", "sans_14_s1_000000ff",
                                                     "upper_14_s2_ff00ffff", "mono_10"}));
    // The import without a size came first, was made at size 12 and took the default slot. Unlike
    // zrfont imports, the TrueType fonts that follow leave the widget slot empty.
    EXPECT_EQ(g_fonts.getDefaultFont(), g_fonts.getFont("sans_12"));
    EXPECT_FALSE(g_fonts.getDefaultWidgetFont());
    EXPECT_TRUE(g_fonts.fontExists("sans_14"));
    EXPECT_FALSE(g_fonts.fontExists("Sans_14"));

    // Loading a registered name again moves the new font to the end.
    const BitmapFontPtr old = g_fonts.getFont("sans_14");
    // The bare name finds the same file as "sans.ttf" and gives the same registered name, so this
    // replaces the earlier font instead of adding another.
    EXPECT_EQ(g_fonts.loadTTFFont("sans", 14, 0, Color::black), "sans_14");
    EXPECT_NE(g_fonts.getFont("sans_14"), old);
    EXPECT_EQ(fontNames().back(), "sans_14");

    // A name starting with "/" is looked up only as it is.
    LogCapture log;
    EXPECT_EQ(g_fonts.loadTTFFont("/mono", 10, 0, Color::black), "");
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "TTF font file not found: /mono (searched in /data/fonts/ and other locations)",
                               "Failed to load TTF font: /mono"}));
}

TEST_F(FontLoadingTest, TrueTypeGlyphTablesFollowTheFace)
{
    if (!copyFace("DejaVuSans.ttf", "sans.ttf"))
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    const BitmapFontPtr plain = g_fonts.getFont(g_fonts.loadTTFFont("sans", 14, 0, Color::black));
    const BitmapFontPtr stroked = g_fonts.getFont(g_fonts.loadTTFFont("sans", 14, 1, Color::black));
    // If a load failed, getFont would fall back to the default font, so comparing the two pointers
    // catches a stroked font that is really the plain one.
    ASSERT_TRUE(plain && stroked && plain != stroked);

    for (const BitmapFontPtr& font : {plain, stroked}) {
        SCOPED_TRACE(font->getName());
        EXPECT_EQ(font->getFirstGlyph(), 32);
        EXPECT_EQ(font->getGlyphSpacing(), Size(0, 0));
        EXPECT_GE(font->getGlyphHeight(), 14);
        // The space has no pixels to draw but still moves the pen, so its size is empty while its
        // advance is positive.
        EXPECT_EQ(font->getGlyphSizes()[' '], Size(0, 0));
        EXPECT_GT(font->getGlyphAdvances()[' '], 0);
        EXPECT_EQ(font->getGlyphSizes()[127].width(), 1);
        EXPECT_EQ(font->getGlyphAdvances()[127], 1);
        EXPECT_EQ(font->getGlyphSizes()['\n'], Size(1, font->getGlyphHeight()));
        for (int code = 0; code < 32; ++code)
            EXPECT_EQ(font->getGlyphAdvances()[code], 0) << code;
        // Glyphs start at the top-left corner of their cell in a 16 x 16 grid.
        const Rect a = font->getGlyphsTextureCoords()['A'];
        // 'A' is 65, column 1 of row 4, and 'B' is its right neighbour. Their tops are therefore
        // equal and their left edges lie one cell apart, a sixteenth of the atlas width. The
        // division is exact because the width is a multiple of 16, which is checked below.
        const Rect b = font->getGlyphsTextureCoords()['B'];
        EXPECT_EQ(a.getTop(), b.getTop());
        EXPECT_EQ(b.getLeft() - a.getLeft(), font->getTexture()->getWidth() / 16);
        EXPECT_EQ(font->getTexture()->getWidth() % 16, 0);
        EXPECT_TRUE(font->getTexture()->isSmooth());
    }
    // The casts make every element an int, without which the type of the braced list could not be
    // deduced. 0xE9 takes the check beyond ASCII.
    for (const int code : {int{'A'}, int{'g'}, int{'W'}, 0xE9}) {
        SCOPED_TRACE(code);
        // A stroke of 1 widens the advance by exactly 1 pixel, while the glyph's box is only
        // required to grow in both directions.
        EXPECT_EQ(stroked->getGlyphAdvances()[code], plain->getGlyphAdvances()[code] + 1);
        EXPECT_GT(stroked->getGlyphSizes()[code].width(), plain->getGlyphSizes()[code].width());
        EXPECT_GT(stroked->getGlyphSizes()[code].height(), plain->getGlyphSizes()[code].height());
    }

    // The atlas: white glyphs; the stroked one in white over black.
    const auto cellPixels = [](const BitmapFontPtr& font, int code) {
        // The texture has to be on the card before its id is of use to readTexture.
        font->getTexture()->upload();
        const std::vector<Rgba> pixels = readTexture(font->getTexture()->getId());
        const Rect cell = font->getGlyphsTextureCoords()[code];
        std::vector<Rgba> inside;
        // Right and bottom are the last pixels inside the rectangle, hence the <= in both loops.
        // The pixels are stored row by row, so the index is y * width + x.
        for (int y = cell.getTop(); y <= cell.getBottom(); ++y)
            for (int x = cell.getLeft(); x <= cell.getRight(); ++x)
                inside.push_back(pixels[static_cast<size_t>(y * font->getTexture()->getWidth() + x)]);
        return inside;
    };
    const auto has = [](const std::vector<Rgba>& pixels, const Rgba& colour) {
        return std::find(pixels.begin(), pixels.end(), colour) != pixels.end();
    };
    // The match is exact in all four channels, so half-covered edge pixels do not count. Opaque
    // black can then come only from the stroke, which is why the plain font must have none.
    EXPECT_TRUE(has(cellPixels(plain, 'H'), (Rgba{255, 255, 255, 255})));
    EXPECT_FALSE(has(cellPixels(plain, 'H'), (Rgba{0, 0, 0, 255})));
    EXPECT_TRUE(has(cellPixels(stroked, 'H'), (Rgba{255, 255, 255, 255})));
    EXPECT_TRUE(has(cellPixels(stroked, 'H'), (Rgba{0, 0, 0, 255})));
}

TEST_F(FontLoadingTest, TrueTypeAtlasCellsHoldEveryMeasuredGlyph)
{
    // 64 font units a pixel at size 16: 'A' is 4 x 8 pixels, the big glyph
    // 10 x 20. The space and glyph 127 are resized after measuring, but the
    // grid keeps the room they were measured with.
    const true_type::Box small{0, 0, 256, 512, 320};
    const true_type::Box big{0, 0, 640, 1280, 704};
    // The space and glyph 127 are the two codes whose sizes change after measuring; 'B' is an
    // ordinary glyph for comparison.
    for (const uint8_t code : {uint8_t{' '}, uint8_t{127}, uint8_t{'B'}}) {
        SCOPED_TRACE(int{code});
        dir.write("boxes.ttf", true_type::file(1024, {{'A', small}, {code, big}}));
        const std::string name = g_fonts.loadTTFFont("boxes", 16, 0, Color::black);
        const BitmapFontPtr font = g_fonts.getFont(name);
        ASSERT_TRUE(font && font->getName() == "boxes_16");
        // Each cell is the largest measured glyph plus 2 pixels both ways: 10 x 20 gives 12 x 22,
        // and 16 of them give 192 x 352. Were the grid sized after the space or glyph 127 had
        // shrunk, it would come out smaller than this.
        EXPECT_EQ(font->getTexture()->getSize(), Size(16 * 10 + 32, 16 * 20 + 32));
        // 'A' is 65, so column 1 and row 4 put it at (12, 88).
        EXPECT_EQ(font->getGlyphsTextureCoords()['A'], Rect(1 * 12, 4 * 22, 4, 8));
        EXPECT_EQ(font->getGlyphSizes()['A'], Size(4, 8));
        // The big glyph keeps its full 10 x 20 source rectangle in its own cell: the space at (0,
        // 44), glyph 127 at (180, 154) and 'B' at (24, 88).
        EXPECT_EQ(font->getGlyphsTextureCoords()[code], Rect((code % 16) * 12, (code / 16) * 22, 10, 20));
        // The next pass registers the same name, "boxes_16", so it starts from an empty registry.
        g_fonts.clearFonts();
    }
}

TEST_F(FontLoadingTest, TrueTypeFailuresLeaveTheRegistryAlone)
{
    if (!copyFace("DejaVuSans.ttf", "sans.ttf"))
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    ASSERT_EQ(g_fonts.loadTTFFont("sans", 14, 0, Color::black), "sans_14");
    const BitmapFontPtr before = g_fonts.getDefaultFont();
    // These two fail at different steps: this file can be read but holds no face, while the empty
    // one is already refused when it is read.
    dir.write("broken.ttf", "not a font at all");
    dir.write("empty.ttf", "");

    struct FailureCase
    {
        std::string file;
        int size;
        std::string firstLine;
    };
    // Only the start of the first line is compared, because the upper bound of the size depends on
    // the card's texture limit.
    const std::vector<FailureCase> cases{
        {"broken", 14, "Failed to load TTF font: broken"},
        {"empty", 14, "Failed to read TTF file: empty"},
        {"missing", 14, "TTF font file not found: missing (searched in /data/fonts/ and other locations)"},
        {"sans", 5000, "Failed to set font size: sans (size 5000 outside 1.."},
        {"sans", 0, "Failed to set font size: sans (size 0 outside 1.."},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.file);
        LogCapture log;
        EXPECT_EQ(g_fonts.loadTTFFont(c.file, c.size, 0, Color::black), "");
        const std::vector<std::string> lines = log.texts();
        // Stops before the two lines are indexed. A failure logs its reason first and then the
        // general line naming the file as it was passed in.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(lines[0].starts_with(c.firstLine)) << lines[0];
        EXPECT_EQ(lines[1], "Failed to load TTF font: " + c.file);
        EXPECT_EQ(fontNames(), std::vector<std::string>{"sans_14"});
        EXPECT_EQ(g_fonts.getDefaultFont(), before);
    }
    EXPECT_FALSE(g_fonts.importFontWithSize("broken.ttf", 12));
}

TEST_F(FontLoadingTest, ALoaderThatThrowsIsLoggedAndRegistersNothing)
{
    writeSheet("sheet");
    writeFont("first.zrfont", {{"name", "first"}, {"texture", "sheet"}, {"glyph-size", "8 10"}, {"height", "10"}});
    ASSERT_TRUE(g_fonts.importFont("/fonts/first"));
    // Stands in for the TrueType loader after the zrfont has been imported. No broken.ttf is
    // written: the loader is called regardless, so the exception is the sole cause of the failure.
    g_fonts.setTrueTypeLoader([](const std::string&, int, int, const Color&) -> BitmapFontPtr {
        throw std::runtime_error("the face's tables run past its end");
    });
    LogCapture log;
    // The exception must not escape. It becomes one log line carrying its text, and the caller
    // gets the same empty name as for other failures.
    EXPECT_EQ(g_fonts.loadTTFFont("broken.ttf", 14, 0, Color::black), "");
    EXPECT_EQ(
        log.count(Fw::LogError, "Unable to load TTF font from file 'broken.ttf': the face's tables run past its end"),
        1);
    EXPECT_FALSE(g_fonts.importFont("broken.ttf"));
    EXPECT_EQ(fontNames(), std::vector<std::string>{"first"});
    EXPECT_EQ(g_fonts.getDefaultFont()->getName(), "first");
}

TEST_F(FontLoadingTest, AnAtlasBeyondTheCardsLimitIsNotMade)
{
    if (!copyFace("DejaVuSans.ttf", "sans.ttf"))
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    // A card whose textures end at 256: size 16 passes the size rule, but its
    // widest glyphs need a wider atlas.
    g_graphics.terminate();
    // Keeps the driver's real answers and lowers just the texture limit. The query is put in place
    // between terminate and init so that init picks it up.
    g_graphics.setCapabilityQuery([] {
        GraphicsCapabilities capabilities = Graphics::queryDriverCapabilities();
        capabilities.maxTextureSize = 256;
        return capabilities;
    });
    g_graphics.init();
    // Opened after init, so that the lines logged while starting the graphics again are not
    // captured.
    LogCapture log;
    // The size rule allows the limit divided by the 16 columns, 256 / 16 = 16, so size 16 passes.
    // A cell wider than 16 pixels then makes the atlas wider than 256, and the font is refused
    // before a texture is made.
    EXPECT_EQ(g_fonts.loadTTFFont("sans", 16, 0, Color::black), "");
    EXPECT_EQ(log.count(Fw::LogError, "atlas exceeds the maximum texture size 256"), 1);
    EXPECT_EQ(log.count("Loading texture with size"), 0);
    // One more than the bound fails earlier, at the size rule, and the message names the range
    // 1..16.
    EXPECT_EQ(g_fonts.loadTTFFont("sans", 17, 0, Color::black), "");
    EXPECT_EQ(log.count(Fw::LogError, "Failed to set font size: sans (size 17 outside 1..16)"), 1);
}

TEST_F(FontLoadingTest, DrawsATextFromATrueTypeAtlas)
{
    if (!copyFace("DejaVuSans.ttf", "sans.ttf"))
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    const BitmapFontPtr font = g_fonts.getFont(g_fonts.loadTTFFont("sans", 12, 1, Color::black));
    setViewport({64, 24});
    // The background is neither white nor black, so both the glyphs and their outline stand out
    // against it.
    clear({40, 60, 120, 255});

    // Each quad drawn with fixed-function GL, standing in for the pools.
    const Rect box(2, 2, 60, 20);
    std::vector<Point> positions;
    Size textBox;
    // The positions and the text's size filled in here are inputs to getDrawTextCoords, so this
    // call has to come first.
    font->placeGlyphs("Ab?", Fw::AlignCenter, positions, &textBox);
    const auto quads = font->getDrawTextCoords("Ab?", textBox, Fw::AlignCenter, box, positions);
    ASSERT_EQ(quads.size(), 3u);
    const TexturePtr& texture = font->getTexture();
    texture->upload();
    // Whatever state the painter left: every channel written, texels as they are.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_BLEND);
    // Blending by alpha lets the background show through where a glyph's cell is transparent.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, texture->getId());
    const auto width = static_cast<float>(texture->getWidth());
    const auto height = static_cast<float>(texture->getHeight());
    glBegin(GL_QUADS);
    // Right and bottom name the last pixel, so 1 is added to reach the outer edge. A source 10
    // wide starting at 12 has its right at 21 and ends at 22. Without the 1, the quad would lose
    // its last column and row. Source edges are divided by the atlas size because GL expects
    // texture coordinates from 0 to 1.
    for (const auto& [dest, src] : quads) {
        const float u0 = static_cast<float>(src.getLeft()) / width;
        const float u1 = static_cast<float>(src.getRight() + 1) / width;
        const float v0 = static_cast<float>(src.getTop()) / height;
        const float v1 = static_cast<float>(src.getBottom() + 1) / height;
        const auto x0 = static_cast<float>(dest.getLeft());
        const auto x1 = static_cast<float>(dest.getRight() + 1);
        const auto y0 = static_cast<float>(dest.getTop());
        const auto y1 = static_cast<float>(dest.getBottom() + 1);
        // glVertex takes the texture coordinate current at that moment, so each one is set before
        // its vertex. The corners go round the quad from the top left, since a crossed order would
        // fold it.
        glTexCoord2f(u0, v0);
        glVertex2f(x0, y0);
        glTexCoord2f(u1, v0);
        glVertex2f(x1, y0);
        glTexCoord2f(u1, v1);
        glVertex2f(x1, y1);
        glTexCoord2f(u0, v1);
        glVertex2f(x0, y1);
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
    EXPECT_TRUE(frameMatches("font-outlined-text"));
}

}

// Text layout of a bitmap font: glyph placement and text boxes, glyph
// geometry with its clipping (as quads, coordinate buffers, a buffer a colour
// and pool draws), and line wrapping. The fonts are filled with small known
// tables; no GL is touched.
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/RenderedText.h"
#include "framework/graphics/Texture.h"
#include "support/AllocationCounter.h"
#include "support/CoordsQuads.h"
#include "support/DrawRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Glyphs 6 x 10 advancing 6, "i" 3 wide, the space 4 wide with no image;
// line height 10, y-offset 2, spacing 1 between glyphs and 3 between lines.
// Glyph c sits in the texture at ((c mod 16) x 8, (c div 16) x 12).
BitmapFontPtr layoutFont()
{
    BitmapFont::Glyphs glyphs;
    // Entries below 32 keep their defaults, as the font starts at the space and those bytes are
    // not drawn.
    for (int c = 32; c < BitmapFont::GlyphCount; ++c) {
        glyphs.sizes[c] = Size(6, 10);
        glyphs.advances[c] = 6;
        glyphs.textureCoords[c] = Rect((c % 16) * 8, (c / 16) * 12, 6, 10);
    }
    glyphs.sizes['i'] = Size(3, 10);
    glyphs.advances['i'] = 3;
    // Only the width changes: the glyph keeps its place in the texture and its height of 10, in
    // step with the size set above.
    glyphs.textureCoords['i'].setWidth(3);
    glyphs.sizes[' '] = Size(0, 0);
    glyphs.advances[' '] = 4;
    auto font = std::make_shared<BitmapFont>("layout");
    // The texture is an empty object. Layout needs a font to have one, and the draw tests compare
    // its address, but no pixel of it is read.
    font->fill(std::make_shared<Texture>(), 10, 32, 2, Size(1, 3), glyphs);
    return font;
}

// Every glyph 10 wide, no spacing: a line of maxWidth 50 holds five bytes, a
// two-byte character measures 20 and a three-byte one 30.
BitmapFontPtr wrapFont()
{
    BitmapFont::Glyphs glyphs;
    for (int c = 32; c < BitmapFont::GlyphCount; ++c) {
        // Texture coordinates stay at their defaults, since this font is used for measuring and
        // breaking lines and not for checking quads.
        glyphs.sizes[c] = Size(10, 10);
        glyphs.advances[c] = 10;
    }
    auto font = std::make_shared<BitmapFont>("wrap");
    font->fill(std::make_shared<Texture>(), 10, 32, 0, Size(0, 0), glyphs);
    return font;
}

// Marks entries that placeGlyphs must not write. The layouts tested here do not produce negative
// positions, so an entry still at -99 was left alone.
constexpr Point Unset{-99, -99};

struct PlacementCase
{
    // Positions are listed per byte of this text, so line feeds and other control bytes take up an
    // entry as well.
    std::string text;
    int align;
    Size box;
    std::vector<Point> positions; // Unset where the byte gets none
};

TEST(BitmapFontLayout, PlacesGlyphsAndMeasuresTheBox)
{
    const BitmapFontPtr font = layoutFont();
    // The height is 10 for the line plus the y-offset of 2, and each further line adds 10 + 3,
    // which makes 12 and 25. "ab" is 6 + 1 + 6 = 13 wide. Aligned right, "i" starts at 13 - 3 =
    // 10. In "a b" the pen moves by 6 + 1 to the space and by 4 + 1 to "b", at 12.
    const std::vector<PlacementCase> cases{
        {"", Fw::AlignTopLeft, {0, 12}, {}},
        {"\n", Fw::AlignTopLeft, {0, 25}, {Unset}},
        // No spacing after the last glyph of a line.
        {"ab", Fw::AlignTopLeft, {13, 12}, {{0, 0}, {7, 0}}},
        {"ab\ni", Fw::AlignTopLeft, {13, 25}, {{0, 0}, {7, 0}, Unset, {0, 13}}},
        {"ab\ni", Fw::AlignRight, {13, 25}, {{0, 0}, {7, 0}, Unset, {10, 13}}},
        // Right beats centre.
        {"ab\ni", Fw::AlignRight | Fw::AlignHorizontalCenter, {13, 25}, {{0, 0}, {7, 0}, Unset, {10, 13}}},
        // (6 - 3) / 2 is truncated to 1.
        {"a\ni", Fw::AlignHorizontalCenter, {6, 25}, {{0, 0}, Unset, {1, 13}}},
        // Bytes below 32 take no room and get no position, but a glyph
        // followed by one still gets its spacing.
        {"a\tb\r", Fw::AlignTopLeft, {14, 12}, {{0, 0}, Unset, {7, 0}, Unset}},
        {"a b", Fw::AlignTopLeft, {18, 12}, {{0, 0}, {7, 0}, {12, 0}}},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text) + " align " + std::to_string(c.align));
        // Filled in advance so that a byte without a position can be told from one placed at (0,
        // 0).
        std::vector<Point> positions(c.text.size(), Unset);
        Size box;
        font->placeGlyphs(c.text, c.align, positions, &box);
        EXPECT_EQ(box, c.box);
        EXPECT_EQ(positions, c.positions);
        // calculateTextSize takes no alignment, so it is compared once per text, in the top-left
        // cases.
        if (c.align == Fw::AlignTopLeft)
            EXPECT_EQ(font->calculateTextSize(c.text), c.box);
    }
}

TEST(BitmapFontLayout, GrowsACallersListAndKeepsItsLongerEntries)
{
    const BitmapFontPtr font = layoutFont();
    // An empty list has to be grown to one entry per byte by the call itself.
    std::vector<Point> positions;
    font->placeGlyphs("ab", Fw::AlignTopLeft, positions);
    EXPECT_EQ(positions, (std::vector<Point>{{0, 0}, {7, 0}}));
    // Now the list is longer than the text. Just the first entry is written and the list is not
    // shortened, so whoever reuses one must go by the length of the text and not by the size of
    // the list.
    positions.assign(4, Unset);
    font->placeGlyphs("i", Fw::AlignTopLeft, positions);
    EXPECT_EQ(positions, (std::vector<Point>{{0, 0}, Unset, Unset, Unset}));
}

TEST(BitmapFontLayout, MeasuresWithoutAllocatingOnceWarm)
{
    const BitmapFontPtr font = layoutFont();
    std::string text;
    // A line feed at each 50th byte gives twenty lines, so the storage kept per line is exercised
    // as well as the one kept per glyph.
    for (int i = 0; i < 1000; ++i)
        text += (i % 50 == 49) ? '\n' : static_cast<char>('a' + i % 26);
    const Size warm = font->calculateTextSize(text);
    std::vector<Point> positions;
    // The first calls may allocate: they bring the list of positions and any working storage up to
    // the size this text needs. An alignment other than left is used so that the line widths are
    // needed here too.
    font->placeGlyphs(text, Fw::AlignCenter, positions);

    // Everything from here to the last comparison must run without an allocation. The count
    // belongs to this thread, so the work of other threads does not disturb it.
    const size_t before = allocationCountOnThisThread();
    EXPECT_EQ(font->calculateTextSize(text), warm);
    font->placeGlyphs(text, Fw::AlignRight, positions);
    EXPECT_EQ(allocationCountOnThisThread(), before);
}

// A text laid out in the box "screen", and the quads that must come out of it: where each glyph
// goes and which part of the texture it shows.
struct GeometryCase
{
    std::string name;
    std::string text;
    int align;
    Rect screen;
    std::vector<GlyphQuad> quads;
};

TEST(BitmapFontLayout, MakesGlyphQuadsAlignedAndCutToTheBox)
{
    const BitmapFontPtr font = layoutFont();
    // Follows the formula of layoutFont: "a" is 97, so its image is at (97 mod 16 x 8, 97 div 16 x
    // 12) = (8, 72), and that of "b" at (16, 72).
    const Rect a('a' % 16 * 8, 'a' / 16 * 12, 6, 10);
    const Rect b('b' % 16 * 8, 'b' / 16 * 12, 6, 10);
    // The text box of "ab" is 13 x 12. Bottom right in 40 x 20 at (100, 50) it starts at x = 100 +
    // 40 - 13 = 127 and y = 50 + 20 - 12 = 58. In a box 10 wide, right alignment starts it at -3,
    // so "a" loses three columns and "b" lands at 7 - 3 = 4. In one 5 wide, "b" would start at 7
    // and is dropped.
    const std::vector<GeometryCase> cases{
        {"top left", "ab", Fw::AlignTopLeft, {100, 50, 40, 20}, {{{100, 50, 6, 10}, a}, {{107, 50, 6, 10}, b}}},
        // The space has no image: it moves the pen and draws nothing.
        {"space", "a b", Fw::AlignTopLeft, {100, 50, 40, 20}, {{{100, 50, 6, 10}, a}, {{112, 50, 6, 10}, b}}},
        {"bottom right", "ab", Fw::AlignBottomRight, {100, 50, 40, 20},
         {{{127, 58, 6, 10}, a}, {{134, 58, 6, 10}, b}}},
        // (40 - 13) / 2 and (21 - 12) / 2, truncated.
        {"centre", "ab", Fw::AlignCenter, {100, 50, 40, 21}, {{{113, 54, 6, 10}, a}, {{120, 54, 6, 10}, b}}},
        // A box narrower than the text: right alignment pushes the first glyph
        // out on the left, the source moves with the cut.
        {"cut left", "ab", Fw::AlignRight, {0, 0, 10, 12},
         {{{0, 0, 3, 10}, Rect(a.getLeft() + 3, a.getTop(), 3, 10)}, {{4, 0, 6, 10}, b}}},
        {"cut bottom", "a", Fw::AlignTopLeft, {0, 0, 10, 7}, {{{0, 0, 6, 7}, Rect(a.getTopLeft(), 6, 7)}}},
        {"dropped", "ab", Fw::AlignTopLeft, {0, 0, 5, 12}, {{{0, 0, 5, 10}, Rect(a.getTopLeft(), 5, 10)}}},
        {"invalid box", "ab", Fw::AlignTopLeft, Rect(), {}},
    };
    // A buffer gets the same rectangles, whatever it held before; with no
    // pool selected there is no atlas to move the sources into.
    CoordsBuffer coords;
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Point> positions;
        Size box;
        // Has to come first and with the same alignment: both functions below take its positions
        // and its box and do not lay out the text again.
        font->placeGlyphs(c.text, c.align, positions, &box);
        EXPECT_EQ(font->getDrawTextCoords(c.text, box, c.align, c.screen, positions), c.quads);
        // Leaves a stale rectangle in the buffer, so a fillTextCoords that added to the old
        // contents instead of replacing them would be noticed.
        coords.addRect(Rect(0, 0, 1, 1), Rect(0, 0, 1, 1));
        font->fillTextCoords(coords, c.text, box, c.align, c.screen, positions, nullptr);
        EXPECT_EQ(quadsOf(coords), c.quads);
    }

    std::vector<Point> positions;
    Size box;
    // This font was never filled and so has no texture. Nothing may be drawn from it, yet the
    // buffer must still lose its stale rectangle, or the old text would stay visible.
    auto textureless = std::make_shared<BitmapFont>("none");
    textureless->placeGlyphs("ab", Fw::AlignTopLeft, positions, &box);
    EXPECT_TRUE(textureless->getDrawTextCoords("ab", box, Fw::AlignTopLeft, {0, 0, 40, 20}, positions).empty());
    coords.addRect(Rect(0, 0, 1, 1), Rect(0, 0, 1, 1));
    textureless->fillTextCoords(coords, "ab", box, Fw::AlignTopLeft, {0, 0, 40, 20}, positions, nullptr);
    EXPECT_EQ(coords.size(), 0u);
}

TEST(BitmapFontLayout, ColourListsFillOneBufferAColour)
{
    struct ColourCase
    {
        std::string name;
        // Pairs of a byte position and the colour that holds from there until the next entry.
        TextColors colors;
        // Packed colour -> the bytes of "ab cd" in its buffer.
        std::map<uint32_t, std::vector<size_t>> glyphs;
    };
    const uint32_t red = Color::red.getRgba();
    const uint32_t green = Color::green.getRgba();
    const uint32_t blue = Color::blue.getRgba();
    // In "ab cd" byte 2 is the space, so the drawn bytes are 0, 1, 3 and 4. Take red at 0, green
    // at 1 and red at 4: green covers 1 and 3, and byte 4 goes back into the red buffer instead of
    // opening a second one.
    const std::vector<ColourCase> cases{
        {"no list: colour 0", {}, {{0u, {0, 1, 3, 4}}}},
        {"the first entry from byte 0", {{3, Color::red}}, {{red, {0, 1, 3, 4}}}},
        {"two runs", {{0, Color::red}, {3, Color::green}}, {{red, {0, 1}}, {green, {3, 4}}}},
        // The space draws nothing, whatever colour it changes to.
        {"a run on the space", {{0, Color::red}, {2, Color::green}, {3, Color::red}}, {{red, {0, 1, 3, 4}}}},
        {"one colour twice, one buffer",
         {{0, Color::red}, {1, Color::green}, {4, Color::red}},
         {{red, {0, 4}}, {green, {1, 3}}}},
        {"entries at one position: the last",
         {{0, Color::red}, {1, Color::green}, {1, Color::blue}},
         {{red, {0}}, {blue, {1, 3, 4}}}},
        {"a change past the end", {{0, Color::red}, {9, Color::green}}, {{red, {0, 1, 3, 4}}}},
    };
    const BitmapFontPtr font = layoutFont();
    const std::string text = "ab cd";
    const Rect screen(10, 20, 60, 12);
    std::vector<Point> positions;
    Size box;
    font->placeGlyphs(text, Fw::AlignTopLeft, positions, &box);
    const std::vector<GlyphQuad> all = font->getDrawTextCoords(text, box, Fw::AlignTopLeft, screen, positions);
    // The map below gives the four quads to bytes 0, 1, 3 and 4 by index, which is valid only if
    // the space produced none.
    ASSERT_EQ(all.size(), 4u);
    // The quad of each drawn byte.
    const std::map<size_t, GlyphQuad> quadOfByte{{0, all[0]}, {1, all[1]}, {3, all[2]}, {4, all[3]}};

    ColorCoordsBuffers buffers;
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a list with one white buffer. White is in none of the expected
        // results, so a leftover entry would show up.
        buffers.assign(1, {Color::white, std::make_shared<CoordsBuffer>()});
        font->fillTextColorCoords(buffers, text, c.colors, box, Fw::AlignTopLeft, screen, positions, nullptr);
        std::map<uint32_t, std::vector<GlyphQuad>> got;
        for (const auto& [color, coords] : buffers) {
            ASSERT_TRUE(coords);
            // emplace reports false when the colour is there already, which catches two buffers of
            // the same colour that the map would otherwise merge.
            EXPECT_TRUE(got.emplace(color.getRgba(), quadsOf(*coords)).second) << "one buffer a colour";
        }
        // The quads are gathered in the order of their bytes, so the comparison also checks that a
        // buffer keeps the order of the text.
        std::map<uint32_t, std::vector<GlyphQuad>> expected;
        for (const auto& [color, bytes] : c.glyphs)
            for (const size_t byte : bytes)
                expected[color].push_back(quadOfByte.at(byte));
        EXPECT_EQ(got, expected);
    }

    // The list still holds the buffers of the last case, and an invalid box must clear them away.
    font->fillTextColorCoords(buffers, text, {{0, Color::red}}, box, Fw::AlignTopLeft, Rect(), positions, nullptr);
    EXPECT_TRUE(buffers.empty()) << "an invalid box";
}

TEST(BitmapFontLayout, DrawTextAddsATexturedRectangleAGlyphToThePool)
{
    const BitmapFontPtr font = layoutFont();
    DrawRecorder recorder;
    // Draws the text while the recorder captures the pool, checks texture and colour of each draw,
    // and returns the rectangles as text, which keeps failures readable.
    const auto drawn = [&](const std::string& text, const Rect& screen, int align) {
        std::vector<std::string> rects;
        for (const RecordedDraw& draw : recorder.record(FOREGROUND_MAP, [&] {
                 EXPECT_EQ(font->getAtlasRegion(), nullptr) << "a pool without an atlas";
                 font->drawText(text, screen, Color::red, align);
             })) {
            EXPECT_EQ(draw.texture, font->getTexture().get());
            EXPECT_EQ(draw.color, Color::red);
            rects.push_back(fmt::format("{},{} {}x{} from {},{}", draw.dest.x1, draw.dest.y1, draw.dest.getWidth(),
                                        draw.dest.getHeight(), draw.src.x1, draw.src.y1));
        }
        return rects;
    };
    const Rect a('a' % 16 * 8, 'a' / 16 * 12, 6, 10);
    const Rect b('b' % 16 * 8, 'b' / 16 * 12, 6, 10);
    const auto from = [](const Rect& source) { return fmt::format("from {},{}", source.x1, source.y1); };
    // The second glyph is at 100 + 6 + 1 = 107. The two-line text further down is 13 x 25, so
    // bottom right in 40 x 30 it starts at (127, 55); its "b" moves right by 13 - 6 = 7 to 134 and
    // down by 13 to 68.
    EXPECT_EQ(drawn("ab", {100, 50, 40, 20}, Fw::AlignTopLeft),
              (std::vector<std::string>{"100,50 6x10 " + from(a), "107,50 6x10 " + from(b)}));
    // Laid out for the alignment: "b" right under "a"'s line, pushed right.
    EXPECT_EQ(drawn("aa\nb", {100, 50, 40, 30}, Fw::AlignBottomRight),
              (std::vector<std::string>{"127,55 6x10 " + from(a), "134,55 6x10 " + from(a), "134,68 6x10 " + from(b)}));
    EXPECT_TRUE(drawn("ab", Rect(), Fw::AlignTopLeft).empty());

    // Without a texture, the missing atlas region and the empty drawing must hold even while a
    // pool is selected.
    const auto textureless = std::make_shared<BitmapFont>("none");
    EXPECT_TRUE(recorder
                    .record(FOREGROUND_MAP,
                            [&] {
                                EXPECT_EQ(textureless->getAtlasRegion(), nullptr);
                                textureless->drawText("ab", {0, 0, 40, 20}, Color::red, Fw::AlignTopLeft);
                            })
                    .empty());
    // The recording has ended, so no pool is selected any more, and the question has to be
    // answered with null.
    EXPECT_EQ(font->getAtlasRegion(), nullptr) << "no pool selected";
}

TEST(BitmapFontLayout, ClipsGlyphsOnEachSide)
{
    // The glyph rectangle is relative to the box when it goes in and in screen coordinates when it
    // comes out. The two clipped rectangles count only if the glyph is kept.
    struct ClipCase
    {
        std::string side;
        Rect glyph;
        bool kept;
        Rect clippedGlyph;
        Rect clippedSource;
    };
    const Rect box(100, 200, 40, 40);
    const Rect source(50, 0, 6, 10);
    // Glyph and source are cut by the same amount on the same side. At x = -2 two columns go: the
    // width falls to 4 and the source starts at 50 + 2 = 52. A cut on the right or at the bottom
    // leaves the source origin alone. At x = 40 the glyph starts just past a box 40 wide and is
    // dropped.
    const std::vector<ClipCase> cases{
        {"inside", {1, 2, 6, 10}, true, {101, 202, 6, 10}, source},
        {"left", {-2, 0, 6, 10}, true, {100, 200, 4, 10}, {52, 0, 4, 10}},
        {"top", {0, -3, 6, 10}, true, {100, 200, 6, 7}, {50, 3, 6, 7}},
        {"right", {37, 0, 6, 10}, true, {137, 200, 3, 10}, {50, 0, 3, 10}},
        {"bottom", {0, 35, 6, 10}, true, {100, 235, 6, 5}, {50, 0, 6, 5}},
        {"wholly left", {-10, 0, 6, 10}, false, {}, {}},
        {"wholly above", {0, -12, 6, 10}, false, {}, {}},
        {"wholly right", {40, 0, 6, 10}, false, {}, {}},
        {"wholly below", {0, 40, 6, 10}, false, {}, {}},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.side);
        // clipGlyph changes both rectangles in place, so it gets copies and the shared source
        // stays whole for the next case.
        Rect glyph = c.glyph;
        Rect clippedSource = source;
        ASSERT_EQ(BitmapFont::clipGlyph(glyph, clippedSource, box), c.kept);
        if (c.kept) {
            EXPECT_EQ(glyph, c.clippedGlyph);
            EXPECT_EQ(clippedSource, c.clippedSource);
        }
    }
}

// The numbers are explained by the case names in WrapsLines: overflowWrap 0 is normal and 2
// anywhere, hyphens 0 is none and 2 auto, wordBreak 1 is break-all. Options not listed here, such
// as honorSoftHyphen, keep their defaults.
TextWrapOptions options(uint32_t overflowWrap, uint32_t hyphens, uint32_t wordBreak = 0, bool noCjkBreak = false)
{
    TextWrapOptions result;
    result.overflowWrap = overflowWrap;
    result.hyphens = hyphens;
    result.wordBreak = wordBreak;
    result.noCjkBreak = noCjkBreak;
    return result;
}

struct WrapCase
{
    std::string name;
    std::string text;
    // In pixels; with wrapFont each byte takes 10.
    int maxWidth;
    TextWrapOptions options;
    std::string wrapped;
};

TEST(BitmapFontLayout, WrapsLines)
{
    const BitmapFontPtr font = wrapFont();
    // Options as they are by default, which is also what a widget text is expected to wrap with.
    const TextWrapOptions widget;
    TextWrapOptions noSoftHyphen;
    noSoftHyphen.honorSoftHyphen = false;
    // One character of three bytes, so 30 wide: two of them need 60 and do not fit in 50.
    const std::string han = "\xE4\xB8\xAD";
    // The space before a break stays on its line: "abc " is 40 wide and "defg" would take it to
    // 80. An added hyphen gets no room of its own, as "abcde-" is 60 wide in a limit of 50. Soft
    // hyphens and zero-width spaces vanish from the result whether or not the line breaks there,
    // whereas a no-break space keeps both its bytes.
    const std::vector<WrapCase> cases{
        {"empty", "", 50, widget, ""},
        {"width below 1", "abc def", 0, widget, "abc def"},
        {"fits", "abcde", 50, widget, "abcde"},
        {"two words", "abc defg", 50, widget, "abc \ndefg"},
        {"long word, manual hyphens", "abcdefgh", 50, widget, "abcde\nfgh"},
        {"long word, auto hyphens", "abcdefgh", 50, options(1, 2), "abcde-\nfgh"},
        {"long word, normal overflow", "abcdefgh", 50, options(0, 2), "abcde\nfgh"},
        {"long word, break-all", "abcdefgh", 50, options(0, 2, 1), "abcde-\nfgh"},
        {"long word, anywhere", "abcdefgh", 50, options(2, 2), "abcde-\nfgh"},
        {"soft hyphen", "abc\xC2\xAD" "defg", 50, widget, "abc-\ndefg"},
        {"soft hyphen without hyphens", "abc\xC2\xAD" "defg", 50, options(1, 0), "abc\ndefg"},
        {"soft hyphen not honoured", "abc\xC2\xAD" "defg", 50, noSoftHyphen, "abc\xC2\xAD\ndefg"},
        {"unused soft hyphen", "ab\xC2\xAD" "c", 50, widget, "abc"},
        {"zero-width space", "abc\xE2\x80\x8B" "defg", 50, options(1, 2), "abc\ndefg"},
        {"no-break space", "abc\xC2\xA0" "defg", 50, widget, "abc\xC2\xA0\ndefg"},
        {"word joiner", "abc\xE2\x81\xA0" "defg", 70, widget, "abc\xE2\x81\xA0" "d\nefg"},
        {"tab", "ab\tcd", 100, widget, "ab cd"},
        {"space after an earlier break", "ab cd ef", 50, widget, "ab \ncd ef"},
        {"hyphen offers a break", "ab-cdef", 50, widget, "ab-\ncdef"},
        {"newline resets", "abcd\nabcde", 50, widget, "abcd\nabcde"},
        {"newline forgets the break", "a b\ncdefgh", 50, widget, "a b\ncdefg\nh"},
        {"CJK breaks", han + han + han, 50, options(0, 2), han + "-\n" + han + "-\n" + han},
        {"CJK kept", han + han + han, 50, options(0, 2, 0, true), han + "\n" + han + "\n" + han},
        {"stray continuation byte", "abcd\x80\x80", 50, options(0, 2), "abcd\x80\n\x80"},
        {"lead byte at the end", "abcd\xE4", 50, widget, "abcd\xE4"},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(font->wrapText(c.text, c.maxWidth, c.options), c.wrapped);
    }
}

TEST(BitmapFontLayout, WrappingMovesColourPositionsByTheInsertedBytes)
{
    const BitmapFontPtr font = wrapFont();
    // The colours are taken by value because wrapText moves their positions in place. An entry
    // right at the insertion point stays and later ones move: for a line feed at 4, position 4
    // remains 4 and 6 becomes 7.
    const auto positionsAfter = [&](const std::string& text, TextColors colors, const TextWrapOptions& opts) {
        font->wrapText(text, 50, opts, &colors);
        std::vector<int> positions;
        for (const auto& [position, color] : colors)
            positions.push_back(position);
        return positions;
    };
    // "abc \ndefg": the line feed goes in at 4.
    EXPECT_EQ(positionsAfter("abc defg", {{0, Color::red}, {4, Color::green}, {6, Color::blue}}, TextWrapOptions()),
              (std::vector<int>{0, 4, 7}));
    // "abcde-\nfgh": two bytes in at 5 and 6.
    EXPECT_EQ(positionsAfter("abcdefgh", {{0, Color::red}, {3, Color::green}, {6, Color::blue}}, options(1, 2)),
              (std::vector<int>{0, 3, 8}));
    // "ab-\ncdef" from a soft hyphen dropped at 2: only the inserted bytes count.
    EXPECT_EQ(positionsAfter("ab\xC2\xAD" "cdef", {{0, Color::red}, {4, Color::green}}, TextWrapOptions()),
              (std::vector<int>{0, 6}));
}

TEST(RenderedText, LaysOutOnChangeAndWrapsWithTheWidgetRules)
{
    const BitmapFontPtr font = wrapFont();
    RenderedText text;
    EXPECT_EQ(text.getAlign(), Fw::AlignCenter);
    text.setText("abc defg");
    // Without a font there is nothing to measure with, so the size stays at -1 x -1 and the text
    // just waits.
    EXPECT_EQ(text.getTextSize(), Size(-1, -1));

    // Setting the font is enough to lay out the text that was set before it: 8 bytes of 10 make
    // 80, on one line.
    text.setFont(font);
    EXPECT_EQ(text.getTextSize(), Size(80, 10));
    EXPECT_EQ(text.getGlyphsPositions().front(), Point(0, 0));

    // Replaces the stored text by the wrapped one, so getText returns the line feed too and
    // positions are counted in the new text.
    text.wrapText(50);
    EXPECT_EQ(text.getText(), "abc \ndefg");
    EXPECT_EQ(text.getTextSize(), Size(40, 20));
    // Centred: "defg" is as wide as "abc " and starts at 0 on the second line.
    EXPECT_EQ(text.getGlyphsPositions()[5], Point(0, 10));

    // Changing the alignment and the text must each bring the positions up to date without a
    // further call. "ab" is 20 wide, so "c", at byte 3, starts at 20 - 10 = 10 on the second line.
    text.setAlign(Fw::AlignRight);
    text.setText("ab\nc");
    EXPECT_EQ(text.getGlyphsPositions()[3], Point(10, 10));
    // No quads have been built, as nothing was drawn; an invalid box stands for that state.
    EXPECT_FALSE(text.getCachedBox().isValid());
}

TEST(RenderedText, BuildsItsQuadsOnlyForANewBoxOrANewLayout)
{
    const BitmapFontPtr font = layoutFont();
    DrawRecorder recorder;
    RenderedText text;
    text.setText("ab");
    // Each draw adds the text's buffer to the pool as one draw, when it holds any quad.
    const auto draws = [&](const Rect& box) {
        return recorder.record(FOREGROUND_MAP, [&] { text.draw(box, Color::red); }).size();
    };
    const Rect box(100, 50, 40, 20);
    // Drawing without a font must be harmless, and it must not count as a build.
    EXPECT_EQ(draws(box), 0u) << "no font";
    EXPECT_EQ(text.getQuadBuilds(), 0u);

    text.setFont(font);
    text.setAlign(Fw::AlignTopLeft);
    // One change followed by one draw. "builds" is the running total since the text was created,
    // "draws" the number added by this step alone.
    struct Step
    {
        std::string name;
        std::function<void()> change;
        Rect box;
        uint32_t builds;
        size_t draws;
    };
    // The steps depend on their order, as each goes on from the state left by the one before. The
    // draw in an invalid box leaves the total at 4 but must not show old quads either. The step
    // after it uses the box of the fourth build again and still has to build, because the text has
    // changed since.
    const std::vector<Step> steps{
        {"first draw", [] {}, box, 1, 1},
        {"the same box", [] {}, box, 1, 1},
        {"the same text set again", [&] { text.setText("ab"); }, box, 1, 1},
        {"a new box", [] {}, Rect(0, 0, 40, 20), 2, 1},
        {"a new text", [&] { text.setText("ba"); }, Rect(0, 0, 40, 20), 3, 1},
        {"a new alignment", [&] { text.setAlign(Fw::AlignRight); }, Rect(0, 0, 40, 20), 4, 1},
        // Laid out again and drawn in an invalid box: none of the old quads.
        {"an invalid box after a change", [&] { text.setText("abc"); }, Rect(), 4, 0},
        {"back in a box", [] {}, Rect(0, 0, 40, 20), 5, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(draws(step.box), step.draws);
        EXPECT_EQ(text.getQuadBuilds(), step.builds);
        // An invalid box builds nothing, so there are no fresh quads to compare in that step.
        if (step.box.isValid()) {
            EXPECT_EQ(text.getCachedBox(), step.box);
            // Compares with quads computed anew from the current text, so a cache that was kept
            // for too long would differ even if the build count were right.
            EXPECT_EQ(quadsOf(text.getCoords()),
                      font->getDrawTextCoords(text.getText(), text.getTextSize(), text.getAlign(), step.box,
                                              text.getGlyphsPositions()));
        }
    }
    // Draws once more in the box of the last step, to look at the draw itself: both texture and
    // colour belong to the single draw that carries the whole text.
    const std::vector<RecordedDraw> drawn =
        recorder.record(FOREGROUND_MAP, [&] { text.draw(steps.back().box, Color::red); });
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].texture, font->getTexture().get());
    EXPECT_EQ(drawn[0].color, Color::red);
}
}

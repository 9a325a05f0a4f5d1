// fuzz-target: text
// fuzz-max-len: 4096
// Wraps and lays out arbitrary bytes (texts come from servers and players)
// with a font of uneven glyphs: the first byte chooses the wrapping options,
// the second the line width and the alignment. Colour positions stay in
// order, and every glyph quad lies inside its box with a source no larger
// than the glyph.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/Texture.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

BitmapFontPtr makeFont()
{
    BitmapFont::Glyphs glyphs;
    for (int code = 32; code < BitmapFont::GlyphCount; ++code) {
        const int width = code % 7;
        glyphs.sizes[code] = Size(width, 9);
        glyphs.advances[code] = width;
        glyphs.offsets[code] = Point(code % 3 - 1, code % 5 - 2);
        glyphs.textureCoords[code] = Rect((code % 16) * 8, (code / 16) * 10, width, 9);
    }
    auto font = std::make_shared<BitmapFont>("fuzz");
    font->fill(std::make_shared<Texture>(), 9, 32, 1, Size(1, 2), glyphs);
    return font;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const BitmapFontPtr font = makeFont();
    if (size < 2)
        return 0;
    TextWrapOptions options;
    options.wordBreak = data[0] & 3;
    options.overflowWrap = (data[0] >> 2) & 3;
    options.hyphens = (data[0] >> 4) & 3;
    options.honorSoftHyphen = (data[0] & 64) != 0;
    options.noCjkBreak = (data[0] & 128) != 0;
    const int maxWidth = data[1] % 64 - 2;
    const int align = data[1] >> 2 & 63;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

    TextColors colors;
    for (size_t at = 0; at < text.size(); at += 7)
        colors.emplace_back(static_cast<int>(at), Color::white);
    const std::string wrapped = font->wrapText(text, maxWidth, options, &colors);
    for (size_t i = 1; i < colors.size(); ++i) {
        // Dropped characters do not move them, so they may point past the end.
        if (colors[i].first <= colors[i - 1].first)
            fail("colour positions out of order");
    }

    std::vector<Point> positions;
    Size box;
    font->placeGlyphs(wrapped, align, positions, &box);
    const Rect screen(3, 4, 50, 30);
    for (const auto& [glyph, source] : font->getDrawTextCoords(wrapped, box, align, screen, positions)) {
        if (!glyph.isValid() || glyph.getLeft() < screen.getLeft() || glyph.getTop() < screen.getTop() ||
            glyph.getRight() > screen.getRight() || glyph.getBottom() > screen.getBottom())
            fail("glyph outside its box");
        if (source.getWidth() > glyph.getWidth() || source.getHeight() > glyph.getHeight())
            fail("source larger than its glyph");
    }
    return 0;
}

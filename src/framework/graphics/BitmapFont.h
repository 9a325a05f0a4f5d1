#pragma once

#include "framework/core/Color.h"
#include "framework/core/Const.h"
#include "framework/core/Rect.h"
#include "framework/graphics/TextWrapOptions.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CoordsBuffer;
class Texture;
class ZRMLNode;
struct AtlasRegion;
using CoordsBufferPtr = std::shared_ptr<CoordsBuffer>;
using TexturePtr = std::shared_ptr<Texture>;
using ZRMLNodePtr = std::shared_ptr<ZRMLNode>;

class BitmapFont;
using BitmapFontPtr = std::shared_ptr<BitmapFont>;

// A text's colours: from each position up to the next entry's, ascending.
using TextColors = std::vector<std::pair<int, Color>>;
// One glyph to draw: where on screen, and where in the font's texture.
using GlyphQuad = std::pair<Rect, Rect>;
// The glyph quads of a text, one buffer a colour.
using ColorCoordsBuffers = std::vector<std::pair<Color, CoordsBufferPtr>>;

// The program's one font type: 256 glyphs, one per byte value, taken from a
// texture. It measures, wraps and lays out byte strings (codes below 32 are
// never drawn, "\n" ends a line) and turns them into glyph rectangles. A font
// is filled once, from a zrfont glyph sheet (load) or by the TrueType loader,
// and then only read, by any number of threads at once.
class BitmapFont
{
public:
    static constexpr int GlyphCount = 256;

    explicit BitmapFont(std::string name);

    // Fills the font from the "Font" node of a zrfont document. A missing
    // required key, a value that does not cast, or a cell the sheet cannot
    // hold throws ZRMLException. A sheet that does not load leaves the font
    // empty: it measures by its default tables and draws nothing.
    void load(const ZRMLNodePtr& fontNode);

    // The pen position of every glyph for an alignment (one entry a byte, kept
    // as they were for codes below 32) and, when asked, the text's box.
    void placeGlyphs(std::string_view text, int align, std::vector<Point>& glyphsPositions,
                     Size* textBoxSize = nullptr) const;
    // The box of the text aligned left and top.
    Size calculateTextSize(std::string_view text) const;
    // The glyphs of a text placed by placeGlyphs, aligned in screenCoords and
    // cut to it. Nothing for an invalid box or a font without texture.
    std::vector<GlyphQuad> getDrawTextCoords(std::string_view text, const Size& textBoxSize, int align,
                                             const Rect& screenCoords,
                                             const std::vector<Point>& glyphsPositions) const;
    // The same quads in a buffer (cleared first), their sources moved to the
    // font texture's place region in an atlas (getAtlasRegion, looked up once
    // and handed to DrawPoolManager::addTexturedCoordsBuffer with the quads);
    // left in the texture's pixels for none.
    void fillTextCoords(CoordsBuffer& coords, std::string_view text, const Size& textBoxSize, int align,
                        const Rect& screenCoords, const std::vector<Point>& glyphsPositions,
                        const AtlasRegion* region) const;
    // The same, one buffer for each colour of the list (cleared first). The
    // first entry colours the text from its start whatever its position; with
    // no entry at all every glyph goes to the buffer of colour 0.
    void fillTextColorCoords(ColorCoordsBuffers& colorCoords, std::string_view text, const TextColors& textColors,
                             const Size& textBoxSize, int align, const Rect& screenCoords,
                             const std::vector<Point>& glyphsPositions, const AtlasRegion* region) const;
    // Lays the text out and adds one textured rectangle a glyph to the calling
    // thread's pool, which places the sources in its atlas itself.
    void drawText(std::string_view text, const Rect& screenCoords, const Color& color, int align) const;
    // The font texture's place in the atlas of the calling thread's pool, once
    // its pixels are there; null otherwise, and without a pool or a texture.
    const AtlasRegion* getAtlasRegion() const;

    // The text with line breaks (and hyphens) put in so that every line fits
    // maxWidth; the colour positions move with the inserted bytes.
    std::string wrapText(std::string_view text, int maxWidth, const TextWrapOptions& options,
                         TextColors* textColors = nullptr) const;

    // Cuts a glyph placed relative to the box to the box and moves it there;
    // the source rectangle loses what the glyph loses. False when nothing is left.
    static bool clipGlyph(Rect& glyphScreenCoords, Rect& glyphTextureCoords, const Rect& screenCoords);

    const std::string& getName() const { return m_name; }
    int getGlyphHeight() const { return m_glyphHeight; }
    int getFirstGlyph() const { return m_firstGlyph; }
    int getYOffset() const { return m_yOffset; }
    const Size& getGlyphSpacing() const { return m_glyphSpacing; }
    const TexturePtr& getTexture() const { return m_texture; }
    const std::array<Rect, GlyphCount>& getGlyphsTextureCoords() const { return m_glyphsTextureCoords; }
    const std::array<Size, GlyphCount>& getGlyphSizes() const { return m_glyphsSize; }
    const std::array<Point, GlyphCount>& getGlyphOffsets() const { return m_glyphsOffset; }
    const std::array<int, GlyphCount>& getGlyphAdvances() const { return m_glyphsAdvance; }

    // The pieces the TrueType loader fills in place of load.
    struct Glyphs
    {
        std::array<Rect, GlyphCount> textureCoords;
        std::array<Size, GlyphCount> sizes;
        std::array<Point, GlyphCount> offsets;
        std::array<int, GlyphCount> advances{};
    };
    void fill(const TexturePtr& texture, int glyphHeight, int firstGlyph, int yOffset, const Size& glyphSpacing,
              const Glyphs& glyphs);

private:
    // The advance of a byte when wrapping: its own, or its width when it has
    // none, plus the spacing.
    int wrapAdvance(uint8_t code) const;
    // Calls emit(byte index, glyph rectangle, source rectangle) for every
    // glyph that is drawn; the one walk behind every form of the text's geometry.
    template<typename Emit>
    void forEachGlyphQuad(std::string_view text, const Size& textBoxSize, int align, const Rect& screenCoords,
                          const std::vector<Point>& glyphsPositions, Emit&& emit) const;
    void measureGlyphWidths(const std::string& file, const Size& cellSize);

    std::string m_name;
    int m_glyphHeight = 0;
    int m_firstGlyph = 0;
    int m_yOffset = 0;
    Size m_glyphSpacing;
    TexturePtr m_texture;
    std::array<Rect, GlyphCount> m_glyphsTextureCoords;
    std::array<Size, GlyphCount> m_glyphsSize;
    std::array<Point, GlyphCount> m_glyphsOffset;
    std::array<int, GlyphCount> m_glyphsAdvance{};
};

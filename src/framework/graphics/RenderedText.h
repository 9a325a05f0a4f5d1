#pragma once

#include "framework/core/Color.h"
#include "framework/core/Const.h"
#include "framework/core/Rect.h"
#include "framework/graphics/CoordsBuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class BitmapFont;
struct AtlasRegion;
using BitmapFontPtr = std::shared_ptr<BitmapFont>;

// A text drawn often and changed rarely (names and texts over the map). It
// keeps its glyph layout until the text, font or alignment changes, and its
// glyph quads until the box or the font texture's place in the atlas changes,
// so that an unchanged frame costs one copy of the quads into the pool.
// Setters run on the logic thread; draw on the thread preparing a pool.
class RenderedText
{
public:
    void setText(std::string_view text);
    void setFont(const BitmapFontPtr& font);
    void setAlign(Fw::AlignmentFlag align);
    // Breaks the text into lines of at most maxWidth with the widgets' rules;
    // nothing without a font.
    void wrapText(int maxWidth);

    const std::string& getText() const { return m_text; }
    const BitmapFontPtr& getFont() const { return m_font; }
    Fw::AlignmentFlag getAlign() const { return m_align; }
    // (-1, -1) until a font has laid the text out.
    const Size& getTextSize() const { return m_textSize; }
    const std::vector<Point>& getGlyphsPositions() const { return m_glyphsPositions; }
    // The box the quads were last built for; invalid after every layout.
    const Rect& getCachedBox() const { return m_cachedBox; }
    // The glyph quads of the cached box, their sources where the last draw's
    // pool draws the font texture from.
    const CoordsBuffer& getCoords() const { return m_coords; }
    // How often the quads were built: a frame drawing the text unchanged builds none.
    uint32_t getQuadBuilds() const { return m_quadBuilds; }

    // Adds the glyphs, aligned in the box and cut to it, to the calling
    // thread's pool as one buffer of quads.
    void draw(const Rect& box, const Color& color);

private:
    void layout();
    // The quads are built again at the next draw, whatever its box.
    void invalidateQuads();

    std::string m_text;
    std::vector<Point> m_glyphsPositions;
    Size m_textSize;
    Rect m_cachedBox;
    BitmapFontPtr m_font;
    Fw::AlignmentFlag m_align = Fw::AlignCenter;
    // Where the quads' sources were moved to; null for the font's own texture.
    const AtlasRegion* m_cachedAtlasRegion = nullptr;
    // The text's own: a copied text builds its own quads. Empty until the first draw.
    CoordsBuffer m_coords{0};
    uint32_t m_quadBuilds = 0;
};

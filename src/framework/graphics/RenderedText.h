#pragma once

#include "framework/core/Color.h"
#include "framework/core/Const.h"
#include "framework/core/Rect.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class BitmapFont;
struct AtlasRegion;
using BitmapFontPtr = std::shared_ptr<BitmapFont>;

// A text drawn often and changed rarely (names and texts over the map). It
// keeps its glyph layout until the text, font or alignment changes, and its
// glyph quads until the box or the font texture's atlas place changes.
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

    // Here, with the draw pools: draw(box, colour) rebuilds the quads into the
    // text's coordinate buffer when the box or the atlas region of the font's
    // texture changed, then hands the buffer to the current pool
    // (DrawPoolManager::addTexturedCoordsBuffer).

private:
    void layout();

    std::string m_text;
    std::vector<Point> m_glyphsPositions;
    Size m_textSize;
    Rect m_cachedBox;
    BitmapFontPtr m_font;
    Fw::AlignmentFlag m_align = Fw::AlignCenter;
    const AtlasRegion* m_cachedAtlasRegion = nullptr;
};

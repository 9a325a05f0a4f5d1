#pragma once

#include "framework/core/Color.h"
#include "framework/core/Const.h"
#include "framework/core/Rect.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class BitmapFont;
using BitmapFontPtr = std::shared_ptr<BitmapFont>;

// A text drawn often and changed rarely (names and texts over the map). It
// keeps its glyph layout until the text, font or alignment changes, and its
// glyph quads until the box changes.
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

    // Adds the glyphs, aligned in the box, to the calling thread's pool; each
    // goes as a textured rectangle, which the pool moves to the font
    // texture's place in its atlas.
    void draw(const Rect& box, const Color& color);

private:
    void layout();

    std::string m_text;
    std::vector<Point> m_glyphsPositions;
    Size m_textSize;
    Rect m_cachedBox;
    BitmapFontPtr m_font;
    Fw::AlignmentFlag m_align = Fw::AlignCenter;
    std::vector<std::pair<Rect, Rect>> m_quads;
};

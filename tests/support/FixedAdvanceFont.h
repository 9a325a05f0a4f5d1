#pragma once

// A font for laying text out without a glyph sheet or GL: every glyph from
// 32 on is 6 pixels wide and 10 high, advancing by its width, cut side by
// side from a texture that is never uploaded, or from the one given (at least
// 96 x 160 pixels) to see the glyphs on screen.

#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/Texture.h"

#include <memory>
#include <string>

inline BitmapFontPtr fixedAdvanceFont(const std::string& name = "mono", TexturePtr texture = nullptr)
{
    BitmapFont::Glyphs glyphs;
    for (int c = 32; c < BitmapFont::GlyphCount; ++c) {
        glyphs.sizes[c] = Size(6, 10);
        glyphs.textureCoords[c] = Rect(6 * (c % 16), 10 * (c / 16), 6, 10);
        glyphs.advances[c] = 6;
    }
    glyphs.sizes['\n'] = Size(1, 10);
    auto font = std::make_shared<BitmapFont>(name);
    font->fill(texture ? std::move(texture) : std::make_shared<Texture>(), 10, 32, 0, Size(0, 0), glyphs);
    return font;
}

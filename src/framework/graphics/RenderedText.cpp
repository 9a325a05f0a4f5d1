#include "framework/graphics/RenderedText.h"

#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/DrawPoolManager.h"

void RenderedText::setText(std::string_view text)
{
    if (text == m_text)
        return;
    m_text = text;
    layout();
}

void RenderedText::setFont(const BitmapFontPtr& font)
{
    if (font == m_font)
        return;
    m_font = font;
    layout();
}

void RenderedText::setAlign(Fw::AlignmentFlag align)
{
    if (align == m_align)
        return;
    m_align = align;
    layout();
}

void RenderedText::wrapText(int maxWidth)
{
    if (!m_font)
        return;
    // What every widget starts with, and no colours to move.
    m_text = m_font->wrapText(m_text, maxWidth, TextWrapOptions());
    layout();
}

void RenderedText::layout()
{
    if (m_font)
        m_font->placeGlyphs(m_text, m_align, m_glyphsPositions, &m_textSize);
    invalidateQuads();
}

void RenderedText::invalidateQuads()
{
    m_cachedBox = Rect();
    // An invalid box matches the cleared one: it must find no quads of before.
    m_coords.clear();
}

void RenderedText::draw(const Rect& box, const Color& color)
{
    if (!m_font)
        return;
    // Looked up once: the quads are built for the place the pool then draws
    // them from, even when the main thread's atlas takes the font in between.
    const AtlasRegion* region = m_font->getAtlasRegion();
    if (region != m_cachedAtlasRegion) {
        m_cachedAtlasRegion = region;
        invalidateQuads();
    }
    if (!KeptPictures::reuse(KeptPictures::RenderedTextQuads, box == m_cachedBox)) {
        m_cachedBox = box;
        m_font->fillTextCoords(m_coords, m_text, m_textSize, m_align, box, m_glyphsPositions, region);
        ++m_quadBuilds;
    }
    g_drawPool.addTexturedCoordsBuffer(m_font->getTexture(), region, m_coords, color);
}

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
    m_cachedBox = Rect();
}

void RenderedText::draw(const Rect& box, const Color& color)
{
    if (!m_font || m_text.empty())
        return;
    if (box != m_cachedBox) {
        m_quads = m_font->getDrawTextCoords(m_text, m_textSize, m_align, box, m_glyphsPositions);
        m_cachedBox = box;
    }
    for (const auto& [glyph, source] : m_quads)
        g_drawPool.addTexturedRect(glyph, m_font->getTexture(), source, color);
}

/*
 * Gives a widget its font, either by registered name or as a TrueType file loaded at a size with
 * an optional outline. Loading goes through the shared font manager under a name derived from
 * file, size and outline, so a combination already loaded is reused. The file and size are
 * remembered, which lets a later change of outline load the font again. Measuring the text uses
 * the current font, or the manager's default while there is none.
 */
#include "framework/ui/UIWidget.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "framework/core/Logger.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/FontManager.h"

namespace {

// The file's name without directory and extension.
std::string fontBaseName(const std::string& file)
{
    std::string base = file;
    if (const size_t dot = base.rfind('.'); dot != std::string::npos)
        base.erase(dot);
    if (const size_t slash = base.find_last_of("/\\"); slash != std::string::npos)
        base.erase(0, slash + 1);
    return base;
}

std::string ttfFontName(const std::string& base, int32_t size, int32_t strokeWidth, const Color& strokeColor)
{
    // Base "arial" at size 12 gives "arial_12"; an outline 2 wide adds "_s2_" and the colour as
    // eight hex digits. setStroke takes such names apart again, so both must keep the same format.
    std::string name = fmt::format("{}_{}", base, size);
    if (strokeWidth > 0)
        name += fmt::format("_s{}_{:08x}", strokeWidth, strokeColor.getRgba());
    return name;
}

}

void UIWidget::setFont(const std::string& name)
{
    m_font = g_fonts.getFont(name);
    // Forgetting the file keeps setStroke from loading the former TrueType font again.
    m_ttfFontFile.clear();
    m_ttfFontName.clear();
    m_ttfFontSize = 0;
    updateText();
    onFontChange(name);
}

void UIWidget::setTTFFont(const std::string& file, int32_t size, int32_t strokeWidth, const Color& strokeColor)
{
    const std::string base = fontBaseName(file);
    const std::string name = ttfFontName(base, size, strokeWidth, strokeColor);
    // A failed load returns before a field is touched, so the widget keeps its former font and
    // outline.
    if (!g_fonts.fontExists(name) && g_fonts.loadTTFFont(file, size, strokeWidth, strokeColor).empty()) {
        g_logger.error("Failed to load TTF font: {}", file);
        return;
    }
    m_strokeWidth = strokeWidth;
    m_strokeColor = strokeColor;
    m_ttfFontFile = file;
    m_ttfFontName = base;
    m_ttfFontSize = size;
    m_font = g_fonts.getFont(name);
    updateText();
    onFontChange(file);
}

void UIWidget::setStroke(int32_t width, const Color& color)
{
    if (m_font && !m_ttfFontFile.empty() && m_ttfFontSize > 0) {
        setTTFFont(m_ttfFontFile, m_ttfFontSize, width, color);
        return;
    }
    if (m_font) {
        // A name "base_size", maybe followed by an outline "_s...", tells a TrueType font.
        std::string name = m_font->getName();
        // "arial_12_s2_ff0000ff" is cut back to "arial_12", from which base "arial" and size 12
        // are read.
        if (const size_t stroke = name.find("_s"); stroke != std::string::npos)
            name.erase(stroke);
        const size_t underscore = name.rfind('_');
        if (underscore != std::string::npos && underscore + 1 < name.size() &&
            std::isdigit(static_cast<unsigned char>(name[underscore + 1]))) {
            int32_t size = 0;
            // Digits are taken while the size is below 100000, so it ends at 999999 at most and
            // cannot overflow.
            for (size_t i = underscore + 1; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])) &&
                                            size < 100000;
                 ++i)
                size = size * 10 + (name[i] - '0');
            setTTFFont(name.substr(0, underscore), size, width, color);
            return;
        }
    }
    // Without a font that can be loaded again, the outline is just stored.
    m_strokeWidth = width;
    m_strokeColor = color;
}

std::string UIWidget::getFont() const
{
    const BitmapFontPtr& font = m_font ? m_font : g_fonts.getDefaultWidgetFont();
    return font ? font->getName() : std::string();
}

Size UIWidget::getTextSize() const
{
    const BitmapFontPtr& font = m_font ? m_font : g_fonts.getDefaultWidgetFont();
    return font ? font->calculateTextSize(m_drawText) : Size();
}

void UIWidget::resizeToText()
{
    const Size textSize = getTextSize();
    // A scale below 1 counts as 1. Paddings and offset are scaled too: text 50 wide, paddings 5
    // and 5, offset 2 and scale 1.5 give 62 * 1.5 = 93.
    const float scale = std::max(m_fontScale, 1.0f);
    const int32_t width = textSize.width() + m_padding.left + m_padding.right + m_textOffset.x;
    const int32_t height = textSize.height() + m_padding.top + m_padding.bottom + m_textOffset.y;
    setSize(Size(static_cast<int32_t>(static_cast<float>(width) * scale),
                 static_cast<int32_t>(static_cast<float>(height) * scale)));
}

/*
 * Keeps the list of loaded fonts and chooses the default ones. An import picks the glyph sheet or
 * TrueType path by file name, builds the font, removes a namesake and appends the new one, so a
 * later import wins. Exceptions from loading are caught and logged here, and callers see only
 * false or an empty name.
 */
#include "framework/graphics/FontManager.h"

#include "framework/core/Logger.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/TTFLoader.h"
#include "framework/markup/ZRMLDocument.h"
#include "framework/resources/ResourceManager.h"

#include <algorithm>

FontManager g_fonts;

FontManager::FontManager() : m_trueTypeLoader(&TTFLoader::load) {}

void FontManager::setTrueTypeLoader(TrueTypeLoader loader)
{
    m_trueTypeLoader = loader ? loader : &TTFLoader::load;
}

void FontManager::init()
{
    TTFLoader::init();
}

void FontManager::terminate()
{
    clearFonts();
    TTFLoader::terminate();
}

void FontManager::clearFonts()
{
    m_fonts.clear();
    // The defaults hold their own references, so clearing the list alone would leave them in use.
    // Until another default is set, getFont returns null for unknown names.
    m_defaultFont.reset();
    m_defaultWidgetFont.reset();
}

void FontManager::removeFont(std::string_view name)
{
    const auto same = std::find_if(m_fonts.begin(), m_fonts.end(),
                                   [&](const BitmapFontPtr& font) { return font->getName() == name; });
    if (same != m_fonts.end())
        m_fonts.erase(same);
}

bool FontManager::importFontWithSize(const std::string& file, int size)
{
    // The extension is searched for anywhere in the name, so "a.ttf.zrfont" matches here and is
    // still read as a zrfont document by the next test.
    const bool trueType = file.find(".ttf") != std::string::npos || file.find(".otf") != std::string::npos;
    if (trueType && file.find(".zrfont") == std::string::npos)
        return !loadTTFFont(file, size, 0, Color::black).empty();

    const std::string path = g_resources.guessFilePath(file, "zrfont");
    try {
        const ZRMLDocumentPtr document = ZRMLDocument::parse(path, {});
        const ZRMLNodePtr fontNode = document->getChildByTag("Font");
        const std::string name = fontNode->valueAt<std::string>("name");

        // A font that then fails to load has still taken the old one's place.
        removeFont(name);
        auto font = std::make_shared<BitmapFont>(name);
        font->load(fontNode);
        // Appended only after load has returned, so a font that throws while loading never enters
        // the list.
        m_fonts.push_back(font);

        // One import fills at most one role. The first font becomes the default; a second,
        // unflagged one becomes the widget default; later ones need a flag. A second font flagged
        // "default" replaces the default and leaves the widget role open.
        if (!m_defaultFont)
            m_defaultFont = font;
        else if (fontNode->boolAt("default", false))
            m_defaultFont = font;
        else if (!m_defaultWidgetFont)
            m_defaultWidgetFont = font;
        else if (fontNode->boolAt("widget-default", false))
            m_defaultWidgetFont = font;
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Unable to load font from file '{}': {}", path, e.what());
        return false;
    }
}

std::string FontManager::loadTTFFont(const std::string& file, int size, int strokeWidth, const Color& strokeColor)
{
    try {
        const BitmapFontPtr font = m_trueTypeLoader(file, size, strokeWidth, strokeColor);
        // The loader may fail by returning null or by throwing; both end in an empty name.
        if (!font) {
            g_logger.error("Failed to load TTF font: {}", file);
            return {};
        }
        // The loader decides the font's name, so a namesake can only be looked for once the font
        // exists.
        removeFont(font->getName());
        m_fonts.push_back(font);
        if (!m_defaultFont)
            m_defaultFont = font;
        return font->getName();
    } catch (const std::exception& e) {
        g_logger.error("Unable to load TTF font from file '{}': {}", file, e.what());
        return {};
    }
}

bool FontManager::fontExists(std::string_view name) const
{
    return std::any_of(m_fonts.begin(), m_fonts.end(),
                       [&](const BitmapFontPtr& font) { return font->getName() == name; });
}

BitmapFontPtr FontManager::getFont(std::string_view name) const
{
    const auto found = std::find_if(m_fonts.begin(), m_fonts.end(),
                                    [&](const BitmapFontPtr& font) { return font->getName() == name; });
    if (found != m_fonts.end())
        return *found;
    g_logger.error("Font '{}' not found", name);
    // Null when no default has been set, so callers must be ready for that.
    return m_defaultFont;
}

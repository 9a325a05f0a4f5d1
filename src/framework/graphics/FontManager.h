#pragma once

#include "framework/core/Color.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class BitmapFont;
using BitmapFontPtr = std::shared_ptr<BitmapFont>;

// The loaded fonts by name (g_fonts), from zrfont glyph sheets and TrueType
// files, with the font given for unknown names and the one new widgets start
// with. Filled by the thread that runs scripts; names are unique in the list.
class FontManager
{
public:
    FontManager();

    // Graphics start-up and shutdown: the TrueType library.
    void init();
    void terminate();

    // Fonts still held elsewhere live on.
    void clearFonts();
    bool importFont(const std::string& file) { return importFontWithSize(file, 12); }
    // A name holding ".ttf" or ".otf" (and not ".zrfont") is a TrueType file
    // at that pixel size; anything else a zrfont document. False, logged,
    // when nothing was registered.
    bool importFontWithSize(const std::string& file, int size);
    // The registered name, or an empty one (logged) when the file does not load.
    std::string loadTTFFont(const std::string& file, int size, int strokeWidth, const Color& strokeColor);
    bool fontExists(std::string_view name) const;
    // The font of exactly that name; else, logged, the default font.
    BitmapFontPtr getFont(std::string_view name) const;

    // What loadTTFFont turns a file into: TTFLoader::load, or a stand-in a
    // test puts there. Null puts TTFLoader::load back.
    using TrueTypeLoader = BitmapFontPtr (*)(const std::string& file, int size, int strokeWidth,
                                             const Color& strokeColor);
    void setTrueTypeLoader(TrueTypeLoader loader);

    const BitmapFontPtr& getDefaultFont() const { return m_defaultFont; }
    // The font unknown names fall back to from now on.
    void setDefaultFont(const BitmapFontPtr& font) { m_defaultFont = font; }
    const BitmapFontPtr& getDefaultWidgetFont() const { return m_defaultWidgetFont; }
    void setDefaultWidgetFont(const BitmapFontPtr& font) { m_defaultWidgetFont = font; }
    const std::vector<BitmapFontPtr>& getFonts() const { return m_fonts; }

private:
    // Only the first: names are unique in the list.
    void removeFont(std::string_view name);

    std::vector<BitmapFontPtr> m_fonts;
    TrueTypeLoader m_trueTypeLoader;
    BitmapFontPtr m_defaultFont;
    BitmapFontPtr m_defaultWidgetFont;
};

extern FontManager g_fonts;

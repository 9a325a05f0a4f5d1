/*
 * Lets Lua scripts clear, import and look up fonts by forwarding calls on a g_fonts table to the
 * FontManager singleton.
 */
#include "framework/graphics/FontManager.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

void registerFonts()
{
    LuaSingletonTable table("g_fonts", g_fonts);
    table.bind("clearFonts", &FontManager::clearFonts);
    table.bind("importFont", &FontManager::importFont);
    table.bind("importFontWithSize", &FontManager::importFontWithSize);
    table.bind("fontExists", &FontManager::fontExists);
}

}

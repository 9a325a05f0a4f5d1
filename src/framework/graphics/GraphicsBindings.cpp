/*
 * Gives Lua scripts the tables g_graphics, g_atlas and g_textures, each bound to a global object
 * and a chosen few of its methods.
 */
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/TextureManager.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

void registerGraphics()
{
    LuaSingletonTable table("g_graphics", g_graphics);
    // Width and height come from one atomic value, so a script gets a pair that belongs together.
    // The three strings below are empty until Graphics::init has run.
    table.bind("getViewportSize", &Graphics::getViewportSize);
    table.bind("getVendor", &Graphics::getVendor);
    table.bind("getRenderer", &Graphics::getRenderer);
    table.bind("getVersion", &Graphics::getVersion);
}

// The table's name is not the class's: scripts see only the atlases' statistics.
void registerAtlas()
{
    LuaSingletonTable table("g_atlas", g_drawPool);
    table.bind("getStats", &DrawPoolManager::getStats);
}

void registerTextures()
{
    LuaSingletonTable table("g_textures", g_textures);
    table.bind("preload", &TextureManager::preload);
    table.bind("clearCache", &TextureManager::clearCache);
    table.bind("liveReload", &TextureManager::liveReload);
}

}

#include "framework/graphics/Graphics.h"
#include "framework/graphics/TextureManager.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

void registerGraphics()
{
    LuaSingletonTable table("g_graphics", g_graphics);
    table.bind("getViewportSize", &Graphics::getViewportSize);
    table.bind("getVendor", &Graphics::getVendor);
    table.bind("getRenderer", &Graphics::getRenderer);
    table.bind("getVersion", &Graphics::getVersion);
}

void registerTextures()
{
    LuaSingletonTable table("g_textures", g_textures);
    table.bind("preload", &TextureManager::preload);
    table.bind("clearCache", &TextureManager::clearCache);
    table.bind("liveReload", &TextureManager::liveReload);
}

}

/*
 * Exposes the two sprite sources to Lua as g_sprites and g_spriteAppearances. Scripts can load,
 * unload and query the classic sprite file, while the sheet source offers them just its PNG
 * exports.
 */
#include "client/assets/SpriteAppearances.h"
#include "client/assets/SpriteManager.h"
#include "client/core/ClientLuaFunctions.h"
#include "client/core/SessionProfile.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

void registerSpriteManager()
{
    LuaSingletonTable table("g_sprites", g_sprites);
    // Scripts load with the session's profile.
    table.bind("loadSpr", [](const std::string& file) { return g_sprites.loadSpr(file, Zrc::sessionProfile()); });
    // Member functions are bound directly; loadSpr needs the lambda to supply the profile argument
    // that scripts do not pass.
    table.bind("unload", &SpriteManager::unload);
    table.bind("isLoaded", &SpriteManager::isLoaded);
    table.bind("getSprSignature", &SpriteManager::getSprSignature);
    table.bind("getSpritesCount", &SpriteManager::getSpritesCount);
}

void registerSpriteAppearances()
{
    LuaSingletonTable table("g_spriteAppearances", g_spriteAppearances);
    table.bind("saveSpriteToFile", &SpriteAppearances::saveSpriteToFile);
    table.bind("saveSheetToFileBySprite", &SpriteAppearances::saveSheetToFileBySprite);
}

}

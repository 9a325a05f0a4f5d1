#include "client/assets/SpriteAppearances.h"
#include "client/assets/SpriteManager.h"
#include "client/game/ClientLuaFunctions.h"
#include "client/game/Game.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

void registerSpriteManager()
{
    LuaSingletonTable table("g_sprites", g_sprites);
    // Scripts load with the session's profile.
    table.bind("loadSpr", [](const std::string& file) { return g_sprites.loadSpr(file, g_game.getProfile()); });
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

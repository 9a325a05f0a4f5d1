#include "client/assets/SpriteAppearances.h"
#include "client/assets/SpriteManager.h"
#include "client/game/ClientLuaFunctions.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

void registerSpriteManager()
{
    LuaSingletonTable table("g_sprites", g_sprites);
    table.bind("loadSpr", &SpriteManager::loadSpr);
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

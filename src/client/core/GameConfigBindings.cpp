/*
 * Exposes the global game settings to scripts as g_gameConfig. The entries are getters apart from
 * loadFonts and setLastSupportedVersion, which change state.
 */
#include "client/core/ClientLuaFunctions.h"
#include "client/core/GameConfig.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

void registerGameConfig()
{
    LuaSingletonTable table("g_gameConfig", g_gameConfig);
    // Scripts may call this again while fonts are being drawn, which is why the handles behind it
    // are locked.
    table.bind("loadFonts", &GameConfig::loadFonts);
    table.bind("getSpriteSize", &GameConfig::getSpriteSize);
    table.bind("isDrawingInformationByWidget", &GameConfig::isDrawingInformationByWidget);
    table.bind("isAdjustCreatureInformationBasedCropSize", &GameConfig::isAdjustCreatureInformationBasedCropSize);
    table.bind("isUseCropSizeForUIDraw", &GameConfig::isUseCropSizeForUIDraw);
    table.bind("isExtendedViewUI", &GameConfig::isExtendedViewUI);
    table.bind("getShieldBlinkTicks", &GameConfig::getShieldBlinkTicks);
    // The four font name getters report the fonts held, so they give an empty string until
    // loadFonts has run.
    table.bind("getCreatureNameFontName", &GameConfig::getCreatureNameFontName);
    table.bind("getAnimatedTextFontName", &GameConfig::getAnimatedTextFontName);
    table.bind("getStaticTextFontName", &GameConfig::getStaticTextFontName);
    table.bind("getWidgetTextFontName", &GameConfig::getWidgetTextFontName);
    table.bind("setLastSupportedVersion", &GameConfig::setLastSupportedVersion);
}

}

/*
 * Binds three free helpers, one for outfit colours and two for map positions, as Lua globals that
 * scripts call without a table prefix.
 */
#include "client/core/ClientLuaFunctions.h"
#include "client/map/Position.h"
#include "client/map/PositionValueCasts.h"
#include "client/core/Outfit.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

void registerClientGlobalFunctions()
{
    g_lua.bindGlobalFunction("getOutfitColor", &getOutfitColor);
    g_lua.bindGlobalFunction("getAngleFromPos", &getAngleFromPos);
    g_lua.bindGlobalFunction("getDirectionFromPos", &getDirectionFromPos);
}

}

/*
 * Publishes five methods of the one Minimap object to Lua as g_minimap, so scripts can load and
 * save its ZRMM file or seed it from an image.
 */
#include "client/core/ClientLuaFunctions.h"
#include "client/map/Minimap.h"
#include "client/map/PositionValueCasts.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

void registerMinimap()
{
    LuaSingletonTable table("g_minimap", g_minimap);
    table.bind("clean", &Minimap::clean);
    table.bind("loadImage", &Minimap::loadImage);
    table.bind("saveImage", &Minimap::saveImage);
    table.bind("loadZrmm", &Minimap::loadZrmm);
    table.bind("saveZrmm", &Minimap::saveZrmm);
}

}

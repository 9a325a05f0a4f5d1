/*
 * Puts the one global satellite map before Lua scripts as a singleton table. Loading, clearing and
 * the floor queries are bound here; drawing, chunk decoding and the chunk look-up are not.
 */
#include "client/core/ClientLuaFunctions.h"
#include "client/map/SatelliteMap.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

void registerSatelliteMap()
{
    LuaSingletonTable table("g_satelliteMap", g_satelliteMap);
    table.bind("loadDirectory", &SatelliteMap::loadDirectory);
    table.bind("loadFloors", &SatelliteMap::loadFloors);
    table.bind("clear", &SatelliteMap::clear);
    table.bind("hasChunksForFloor", &SatelliteMap::hasChunksForFloor);
    table.bind("hasChunksForView", &SatelliteMap::hasChunksForView);
    table.bind("hasMinimapChunksForFloor", &SatelliteMap::hasMinimapChunksForFloor);
}

}

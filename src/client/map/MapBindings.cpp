/*
 * Publishes the map singleton to Lua scripts as the table g_map, binding each script name to the
 * Map method that serves it. The strings are what scripts call, so renaming one breaks its callers
 * even though the C++ still builds.
 */
#include "client/core/ClientLuaFunctions.h"
#include "client/core/ThingValueCasts.h"
#include "client/map/Map.h"
#include "client/map/PositionValueCasts.h"
#include "client/map/Tile.h"
#include "client/world/AnimatedText.h"
#include "client/world/Creature.h"
#include "client/world/Item.h"
#include "client/world/StaticText.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

void registerMap()
{
    // The table works on the one global map, so a script's changes are seen by the client at once.
    LuaSingletonTable table("g_map", g_map);
    table.bind("isLookPossible", &Map::isLookPossible);
    table.bind("addThing", &Map::addThing);
    table.bind("addStaticText", &Map::addStaticText);
    table.bind("addAnimatedText", &Map::addAnimatedText);
    table.bind("getThing", &Map::getThing);
    table.bind("removeThingByPos", &Map::removeThingByPos);
    table.bind("removeThing", &Map::removeThing);
    table.bind("removeThingColor", &Map::removeThingColor);
    table.bind("colorizeThing", &Map::colorizeThing);
    table.bind("clean", &Map::clean);
    table.bind("cleanTile", &Map::cleanTile);
    table.bind("cleanTexts", &Map::cleanTexts);
    table.bind("getTile", &Map::getTile);
    table.bind("getTiles", &Map::getTiles);
    // More than a setter: a new centre drops things out of range, queues the player check and
    // informs the map views.
    table.bind("setCentralPosition", &Map::setCentralPosition);
    table.bind("getCentralPosition", &Map::getCentralPosition);
    table.bind("getCreatureById", &Map::getCreatureById);
    table.bind("removeCreatureById", &Map::removeCreatureById);
    table.bind("getSpectators", &Map::getSpectators);
    table.bind("getSpectatorsInRange", &Map::getSpectatorsInRange);
    // The four ranges come in the order left, right, top, bottom, after the floor flag.
    table.bind("getSpectatorsInRangeEx", &Map::getSpectatorsInRangeEx);
    table.bind("findPath", &Map::findPath);
    table.bind("createTile", &Map::createTile);
    table.bind("setWidth", &Map::setWidth);
    table.bind("setHeight", &Map::setHeight);
    table.bind("getSize", &Map::getSize);
    table.bind("beginGhostMode", &Map::beginGhostMode);
    table.bind("endGhostMode", &Map::endGhostMode);
    table.bind("findItemsById", &Map::findItemsById);
    table.bind("setFloatingEffect", &Map::setFloatingEffect);
    table.bind("isDrawingFloatingEffects", &Map::isDrawingFloatingEffects);
    table.bind("getMinimapColor", &Map::getMinimapColor);
    table.bind("isSightClear", &Map::isSightClear);
    table.bind("findEveryPath", &Map::findEveryPath);
    // A malformed pattern is logged and returns an empty list, which a script cannot tell from
    // finding nobody.
    table.bind("getSpectatorsByPattern", &Map::getSpectatorsByPattern);
}

}

/*
 * Stores the map as floors of sectors of tiles, and carries out the changes to them. Sectors are
 * made on first use, and beside each tile slot they hold walk facts that the tile is attached to.
 * Adding or removing a thing goes to its tile first and then to the views, the minimap and the
 * ambience sounds. Missiles are kept apart from the tiles.
 */
#include "client/core/GameConfig.h"
#include "client/map/Map.h"
#include "client/map/MapView.h"
#include "client/map/Minimap.h"
#include "client/map/Tile.h"
#include "client/world/Creature.h"
#include "client/world/Item.h"
#include "client/world/Missile.h"
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/lua/LuaInterface.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/sound/SoundManager.h"
#include "framework/ui/UIWidget.h"

namespace {

// getTile returns a reference, so the answer for a missing tile needs an object that outlives the
// call.
const TilePtr NoTile;
// The window keeps its input listeners for good: one is enough.
bool inputListenerAdded = false;

MapPosition soundPosition(const Position& position)
{
    return {position.x, position.y, position.z};
}

}

// A tile may be held elsewhere and outlive the sector, so it must let go of the facts that are
// destroyed here.
MapSector::~MapSector()
{
    for (const TilePtr& tile : m_tiles)
        if (tile)
            tile->attachWalkFacts(nullptr);
}

void MapSector::place(int index, TilePtr tile)
{
    // The old tile is detached before the facts are reset, so that it cannot write into a square
    // that belongs to the new one.
    if (m_tiles[index])
        m_tiles[index]->attachWalkFacts(nullptr);
    // The order counts: the facts are emptied first and attached last, so the new tile starts from
    // a clean entry.
    m_tiles[index] = std::move(tile);
    (*m_walkFacts)[index] = {};
    if (m_tiles[index])
        m_tiles[index]->attachWalkFacts(&(*m_walkFacts)[index]);
}

// Hands the tile to the caller and leaves an empty slot with empty facts.
TilePtr MapSector::take(int index)
{
    TilePtr tile = std::move(m_tiles[index]);
    if (tile)
        tile->attachWalkFacts(nullptr);
    (*m_walkFacts)[index] = {};
    return tile;
}

void Map::init()
{
    if (!inputListenerAdded) {
        inputListenerAdded = true;
        // The window calls it on the main thread; the views belong to the logic thread.
        g_window.addInputListener([](const InputEvent& event) {
            g_dispatcher.addEvent([event] {
                // A copy, so that a view may be registered or removed while it handles the event.
                const std::vector<MapViewPtr> views = g_map.getViews();
                for (const MapViewPtr& view : views)
                    view->onInputEvent(event);
            });
        });
    }
    clearMissiles();
    // Emptied first, since a resize alone would keep the sectors of existing floors. The highest
    // floor number is itself a floor: a maximum of 15 gives 16 entries.
    m_floors.clear();
    m_floors.resize(g_gameConfig.getMapMaxZ() + 1u);
    ++m_sectorsVersion;
    resetAwareArea();
}

void Map::clean()
{
    cleanDynamicThings();
    g_sounds.resetAmbience();
}

// Empties the map between sessions. Views, creatures and widgets let go before the tiles are
// released, and the Lua collection comes last, when the map no longer holds the objects.
void Map::cleanDynamicThings()
{
    g_sounds.resetAmbience();
    // The views' timer and text tiles are the released ones: kept, the next
    // session would show them.
    for (const MapViewPtr& view : m_mapViews) {
        view->followCreature(nullptr);
        view->clearForegroundTiles();
    }
    // A copy, so that the loop survives a change to the table during a removal.
    const auto creatures = m_knownCreatures;
    for (const auto& [id, creature] : creatures) {
        creature->setWidgetInformation(nullptr);
        removeThing(creature);
    }
    m_knownCreatures.clear();
    // Destroying a widget detaches it from the table: collect them first.
    std::vector<UIWidgetPtr> widgets;
    for (const auto& [widget, owner] : m_attachedObjectWidgetMap)
        widgets.push_back(widget);
    // Destroying one widget may have destroyed another in the list, for instance its child.
    for (const UIWidgetPtr& widget : widgets)
        if (!widget->isDestroyed())
            widget->destroy();
    clearMissiles();
    for (Floor& floor : m_floors) {
        // The contents are released explicitly because a tile that is still referenced elsewhere
        // would otherwise keep them.
        for (const auto& [key, sector] : floor.sectors)
            for (const TilePtr& tile : sector.getTiles())
                if (tile)
                    tile->releaseContents();
        floor.sectors.clear();
    }
    ++m_sectorsVersion;
    cleanTexts();
    if (g_lua.hasState())
        g_lua.fullGarbageCollect();
}

// The reference points into the sector's slot. Code that goes on to change the map should hold a
// copy of the pointer, as removeThing does.
const TilePtr& Map::getTile(const Position& position)
{
    if (!position.isWithinMapBounds())
        return NoTile;
    Floor* floor = findFloor(position.z);
    if (!floor)
        return NoTile;
    const auto it = floor->sectors.find(getSectorKey(position));
    return it == floor->sectors.end() ? NoTile : it->second.slot(position);
}

// Returns the existing tile or makes one. Null means the position is off the map or its floor does
// not exist.
TilePtr Map::ensureTile(const Position& position)
{
    Floor* floor = position.isWithinMapBounds() ? findFloor(position.z) : nullptr;
    if (!floor)
        return nullptr;
    MapSector& sector = ensureSector(*floor, getSectorKey(position));
    if (const TilePtr& tile = sector.slot(position))
        return tile;
    auto tile = std::make_shared<Tile>(position);
    sector.place(MapSector::getTileIndex(position), tile);
    return tile;
}

// Replaces a tile that is already there, where ensureTile would return it.
TilePtr Map::createTile(const Position& position)
{
    Floor* floor = position.isWithinMapBounds() ? findFloor(position.z) : nullptr;
    if (!floor)
        return nullptr;
    auto tile = std::make_shared<Tile>(position);
    ensureSector(*floor, getSectorKey(position)).place(MapSector::getTileIndex(position), tile);
    return tile;
}

MapSector& Map::ensureSector(Floor& floor, uint32_t key)
{
    const auto [it, made] = floor.sectors.try_emplace(key);
    // The version rises only for a new sector, so a lookup of an existing one leaves it alone.
    if (made)
        ++m_sectorsVersion;
    return it->second;
}

// The pointer leads into the sector and is good only as long as that exists. getSquareWalkFacts
// returns a copy instead, with empty facts for a missing sector.
const SquareWalkFacts* Map::findSquareWalkFacts(const Position& position)
{
    Floor* floor = position.isWithinMapBounds() ? findFloor(position.z) : nullptr;
    if (!floor)
        return nullptr;
    const auto it = floor->sectors.find(getSectorKey(position));
    return it == floor->sectors.end() ? nullptr : &it->second.getWalkFacts()[MapSector::getTileIndex(position)];
}

SquareWalkFacts Map::getSquareWalkFacts(const Position& position)
{
    Floor* floor = position.isWithinMapBounds() ? findFloor(position.z) : nullptr;
    if (!floor)
        return {};
    const auto it = floor->sectors.find(getSectorKey(position));
    return it == floor->sectors.end() ? SquareWalkFacts{}
                                      : it->second.getWalkFacts()[MapSector::getTileIndex(position)];
}

void Map::cleanTile(const Position& position)
{
    Floor* floor = position.isWithinMapBounds() ? findFloor(position.z) : nullptr;
    if (!floor)
        return;
    if (const auto it = floor->sectors.find(getSectorKey(position)); it != floor->sectors.end()) {
        // The copy keeps the tile alive when take removes it from its slot.
        if (const TilePtr tile = it->second.slot(position)) {
            tile->clean();
            if (tile->canErase())
                it->second.take(MapSector::getTileIndex(position));
            // Operation 2 reports a cleaned tile, beside 0 for an added and 1 for a removed thing.
            // With no thing given, the broadcast reaches the views but not the minimap.
            broadcastTileChange(position, nullptr, 2);
        } else {
            g_minimap.updateTile(position, nullptr);
        }
    }
    // Trimmed at once: a task per cleaned square would pile up for as long
    // as no map is drawn, and a map description cleans thousands.
    cleanMapTexts([&](const Position& at) { return at == position; });
    g_sounds.invalidateAmbienceAt(soundPosition(position));
}

// A negative floor means all floors, and one past the last gives an empty list.
std::vector<TilePtr> Map::getTiles(int8_t floor)
{
    std::vector<TilePtr> tiles;
    if (floor >= static_cast<int>(m_floors.size()))
        return tiles;
    const size_t first = floor < 0 ? 0 : static_cast<size_t>(floor);
    const size_t last = floor < 0 ? m_floors.size() : first + 1;
    for (size_t z = first; z < last; ++z)
        for (const auto& [key, sector] : m_floors[z].sectors)
            for (const TilePtr& tile : sector.getTiles())
                if (tile)
                    tiles.push_back(tile);
    return tiles;
}

void Map::addThing(const ThingPtr& thing, const Position& position, int16_t stackPos)
{
    if (!thing || (thing->isItem() && thing->getId() == 0))
        return;
    if (thing->isMissile()) {
        addMissile(std::static_pointer_cast<Missile>(thing), position);
        return;
    }
    const TilePtr tile = ensureTile(position);
    if (!tile)
        return;
    // Without floating effects an effect needs ground to appear on. The tile made by ensureTile
    // stays even when the effect is refused.
    if (thing->isEffect() && !m_floatingEffects && !tile->getGround())
        return;
    tile->addThing(thing, stackPos);
    broadcastTileChange(position, thing, 0);
    if (thing->isItem())
        g_sounds.invalidateAmbienceAt(soundPosition(position));
}

bool Map::removeThing(const ThingPtr& given)
{
    // The caller may pass an element of the tile's own list, which the
    // removal erases: the thing is read after it.
    const ThingPtr thing = given;
    if (!thing)
        return false;
    if (thing->isMissile())
        return removeMissile(static_cast<const Missile&>(*thing), std::nullopt);
    // Held by value so that the tile lives through the removal. A thing that is on no tile gives
    // false.
    const TilePtr tile = thing->getTile();
    if (!tile || !tile->removeThing(thing))
        return false;
    broadcastTileChange(thing->getPosition(), thing, 1);
    if (thing->isItem())
        g_sounds.invalidateAmbienceAt(soundPosition(thing->getPosition()));
    return true;
}

ThingPtr Map::getThing(const Position& position, int16_t stackPos)
{
    const TilePtr& tile = getTile(position);
    return tile ? tile->getThing(stackPos) : nullptr;
}

bool Map::removeThingByPos(const Position& position, int16_t stackPos)
{
    return getTile(position) && removeThing(getThing(position, stackPos));
}

// Keeps the first match of a square but counts every match towards max. Two matching items on one
// square with a max of 2 end the search with a single entry.
absl::flat_hash_map<Position, ItemPtr> Map::findItemsById(uint16_t id, uint32_t max)
{
    absl::flat_hash_map<Position, ItemPtr> found;
    uint32_t count = 0;
    for (const Floor& floor : m_floors) {
        for (const auto& [key, sector] : floor.sectors) {
            for (const TilePtr& tile : sector.getTiles()) {
                if (!tile || tile->isEmpty())
                    continue;
                for (const ItemPtr& item : tile->getItems()) {
                    if (item->getId() != id)
                        continue;
                    found.try_emplace(tile->getPosition(), item);
                    if (++count >= max)
                        return found;
                }
            }
        }
    }
    return found;
}

// Colour 0 on the tile counts as no answer, and the minimap's colour is used.
int Map::getMinimapColor(const Position& position)
{
    if (const TilePtr& tile = getTile(position))
        if (const int color = tile->getMinimapColor(); color != 0)
            return color;
    return g_minimap.getTile(position).color;
}

void Map::colorizeThing(const ThingPtr& thing, const Color& color)
{
    if (!thing)
        return;
    if (thing->isItem()) {
        std::static_pointer_cast<Item>(thing)->setColor(color);
        return;
    }
    if (!thing->isCreature())
        return;
    const TilePtr tile = thing->getTile();
    if (!tile)
        return;
    // For a creature it is the top thing of its tile that gets coloured, provided that is an item.
    // The creature itself is left as it is.
    const ThingPtr top = tile->getTopThing();
    if (top && top->isItem())
        std::static_pointer_cast<Item>(top)->setColor(color);
}

// A creature with an id already known replaces the earlier entry.
void Map::addCreature(const CreaturePtr& creature)
{
    m_knownCreatures[creature->getId()] = creature;
}

CreaturePtr Map::getCreatureById(uint32_t id) const
{
    const auto it = m_knownCreatures.find(id);
    return it == m_knownCreatures.end() ? nullptr : it->second;
}

void Map::removeCreatureById(uint32_t id)
{
    if (id != 0)
        m_knownCreatures.erase(id);
}

void Map::broadcastTileChange(const Position& position, const ThingPtr& thing, int operation)
{
    if (!position.isWithinMapBounds())
        return;
    for (const MapViewPtr& view : m_mapViews)
        view->onTileUpdate(position, thing, operation);
    // The minimap is refreshed for items alone, after the tile has changed, so it reads the new
    // state.
    if (thing && thing->isItem())
        g_minimap.updateTile(position, getTile(position));
}

void Map::setAmbientLight(const Light& light)
{
    m_ambientLight = light;
    for (const MapViewPtr& view : m_mapViews)
        view->onGlobalLightChange(light);
}

void Map::registerView(const MapViewPtr& view)
{
    m_mapViews.push_back(view);
}

void Map::unregisterView(const MapViewPtr& view)
{
    const auto it = std::find(m_mapViews.begin(), m_mapViews.end(), view);
    if (it != m_mapViews.end())
        m_mapViews.erase(it);
}

void Map::notifyViewsOfCameraMove(const Point& offset)
{
    // Both layers depend on the camera, so they are marked for repainting even if no view is
    // registered.
    g_drawPool.repaint(FOREGROUND_MAP);
    g_drawPool.repaint(CREATURE_INFORMATION);
    for (const MapViewPtr& view : m_mapViews)
        view->onCameraMove(offset);
}

#pragma once

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/functional/function_ref.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "client/core/Light.h"
#include "client/map/PathFinding.h"
#include "client/map/Position.h"
#include "framework/core/Color.h"
#include "framework/core/Point.h"
#include "framework/core/Size.h"

class AnimatedText;
class AttachableObject;
class Creature;
class Event;
class Item;
class MapView;
class Missile;
class StaticText;
class Thing;
class Tile;
using AnimatedTextPtr = std::shared_ptr<AnimatedText>;
using AttachableObjectPtr = std::shared_ptr<AttachableObject>;
using CreaturePtr = std::shared_ptr<Creature>;
using ItemPtr = std::shared_ptr<Item>;
using MapViewPtr = std::shared_ptr<MapView>;
using MissilePtr = std::shared_ptr<Missile>;
using StaticTextPtr = std::shared_ptr<StaticText>;
using ThingPtr = std::shared_ptr<Thing>;
using TilePtr = std::shared_ptr<Tile>;
class UIWidget;
using UIWidgetPtr = std::shared_ptr<UIWidget>;

// The box of squares kept around the central position.
struct AwareArea
{
    uint8_t left = 0;
    uint8_t top = 0;
    uint8_t right = 0;
    uint8_t bottom = 0;

    bool operator==(const AwareArea&) const = default;
};

// 32 x 32 tiles of one floor, and what path searches read of each square,
// which its tile keeps up to date while it is placed here.
class MapSector
{
public:
    static constexpr int Side = 32;
    using WalkFacts = std::array<SquareWalkFacts, Side * Side>;

    MapSector() : m_walkFacts(std::make_unique<WalkFacts>()) {}
    // A moved sector keeps the facts where its tiles write them.
    MapSector(MapSector&&) noexcept = default;
    MapSector& operator=(MapSector&&) = delete;
    ~MapSector();

    static int getTileIndex(const Position& position) { return (position.y % Side) * Side + position.x % Side; }
    const TilePtr& slot(const Position& position) const { return m_tiles[getTileIndex(position)]; }
    const std::array<TilePtr, Side * Side>& getTiles() const { return m_tiles; }
    // Puts a tile in a square, or none; the tile it replaces no longer
    // writes the square's facts.
    void place(int index, TilePtr tile);
    TilePtr take(int index);
    const WalkFacts& getWalkFacts() const { return *m_walkFacts; }

private:
    std::array<TilePtr, Side * Side> m_tiles;
    std::unique_ptr<WalkFacts> m_walkFacts;
};

// The client's model of the part of the world the server revealed (g_map):
// tiles by floor in sectors, the missiles in flight per floor, the creatures
// it knows by id, and the central position with the aware area around it, to
// which it trims itself.
class Map
{
public:
    void init();
    void terminate() { clean(); }
    void clean();
    void cleanDynamicThings();

    // Tiles (MapTiles.cpp). Positions off the map hold none.
    const TilePtr& getTile(const Position& position);
    TilePtr ensureTile(const Position& position);
    TilePtr createTile(const Position& position);
    void cleanTile(const Position& position);
    // Every stored tile of a floor; a negative floor means every floor.
    std::vector<TilePtr> getTiles(int8_t floor);
    // What the square's tile says for path searches; no bits without a tile.
    SquareWalkFacts getSquareWalkFacts(const Position& position);
    // Where the square's sector keeps those facts, or null with no sector for
    // it. The address holds until the sectors version moves: a sector made or
    // dropped, the floors reset.
    const SquareWalkFacts* findSquareWalkFacts(const Position& position);
    uint32_t getSectorsVersion() const { return m_sectorsVersion; }
    static uint32_t getSectorKey(const Position& position)
    {
        return static_cast<uint32_t>(position.y / MapSector::Side) * 2048 +
            static_cast<uint32_t>(position.x / MapSector::Side);
    }

    void addThing(const ThingPtr& thing, const Position& position, int16_t stackPos = -1);
    bool removeThing(const ThingPtr& thing);
    ThingPtr getThing(const Position& position, int16_t stackPos);
    bool removeThingByPos(const Position& position, int16_t stackPos);
    // At most max matches (a max of 0 stops at the first), one per tile.
    absl::flat_hash_map<Position, ItemPtr> findItemsById(uint16_t id, uint32_t max);
    int getMinimapColor(const Position& position);
    void colorizeThing(const ThingPtr& thing, const Color& color);
    void removeThingColor(const ThingPtr& thing) { colorizeThing(thing, Color(0u)); }
    // The missiles in flight (MapMissiles.cpp). A missile is listed once per
    // add, and each entry leaves when the flight ends, at once for a flight
    // of no length. Its entries stay together on the floor of its position:
    // they go with it to another floor, and stay where they are while it
    // stands where the map has no floor, to be found there.
    const std::vector<MissilePtr>& getFloorMissiles(uint8_t z) const;
    // What a missile on the map tells of itself: a new position, and a new
    // path, whose flight every entry waits for.
    void onMissileMoved(const Missile& missile);
    void onMissileFlightStarted(Missile& missile);

    void addCreature(const CreaturePtr& creature);
    CreaturePtr getCreatureById(uint32_t id) const;
    void removeCreatureById(uint32_t id);

    // The centre and the aware area (MapAwareArea.cpp).
    void setCentralPosition(const Position& position);
    const Position& getCentralPosition() const { return m_centralPosition; }
    void setAwareArea(const AwareArea& area);
    void resetAwareArea();
    AwareArea getAwareArea() const { return m_awareArea; }
    bool isAwareOfPosition(const Position& position) const { return isAwareOfPosition(position, m_awareArea); }
    bool isAwareOfPosition(const Position& position, const AwareArea& area) const;
    uint8_t getFirstAwareFloor() const;
    uint8_t getLastAwareFloor() const;
    void removeUnawareThings();

    // The views of the map widgets, told of every change in registration order.
    void registerView(const MapViewPtr& view);
    void unregisterView(const MapViewPtr& view);
    const std::vector<MapViewPtr>& getViews() const { return m_mapViews; }
    // A walking or jumping creature moved the camera by the offset in pixels.
    void notifyViewsOfCameraMove(const Point& offset);

    // Tells the views and the minimap what changed on a square: 0 added,
    // 1 removed, 2 cleaned.
    void broadcastTileChange(const Position& position, const ThingPtr& thing, int operation);
    void setAmbientLight(const Light& light);
    Light getAmbientLight() const { return m_ambientLight; }
    // The painter's opacity for what is drawn next, and back to 1.
    void beginGhostMode(float opacity);
    void endGhostMode();
    void setFloatingEffect(bool enabled) { m_floatingEffects = enabled; }
    bool isDrawingFloatingEffects() const { return m_floatingEffects; }
    void setWidth(uint16_t width) { m_width = width; }
    void setHeight(uint16_t height) { m_height = height; }
    Size getSize() const { return {m_width, m_height}; }

    // Sight and cover (MapQueries.cpp).
    bool isSightClear(const Position& from, const Position& to);
    bool isLookPossible(const Position& position);
    // keep is cleared when a tile on the way cannot answer for good yet.
    bool isCovered(const Position& position, uint8_t firstFloor, bool* keep);
    bool isCompletelyCovered(const Position& position, uint8_t firstFloor, bool* keep);

    // The creatures standing on tiles, each once, in the order of the squares
    // (MapCreatureSearch.cpp). Multi-floor searches cover the aware floors.
    std::vector<CreaturePtr> getSpectators(const Position& centre, bool multiFloor);
    std::vector<CreaturePtr> getSpectatorsInRange(const Position& centre, bool multiFloor, int32_t xRange,
                                                  int32_t yRange);
    std::vector<CreaturePtr> getSpectatorsInRangeEx(const Position& centre, bool multiFloor, int32_t minXRange,
                                                    int32_t maxXRange, int32_t minYRange, int32_t maxYRange);
    // A malformed pattern logs an error and finds nobody.
    std::vector<CreaturePtr> getSpectatorsByPattern(const Position& centre, const std::string& pattern,
                                                    Zrc::Direction direction);

    // The texts over the map (MapTexts.cpp). The lists change in tasks of
    // g_textDispatcher and, on the logic thread outside the frame's
    // preparation, in cleanTexts, cleanTile and the trim to the aware area;
    // the foreground pass reads copies. An add waits in the text dispatcher,
    // and a clean drops the adds still waiting for the texts it clears.
    void addStaticText(const StaticTextPtr& text, const Position& position);
    void addAnimatedText(const AnimatedTextPtr& text, const Position& position);
    bool eraseStaticText(const StaticTextPtr& text);
    bool eraseAnimatedText(const AnimatedTextPtr& text);
    void cleanTexts();
    std::vector<StaticTextPtr> listStaticTexts() const { return m_staticTexts; }
    std::vector<AnimatedTextPtr> listAnimatedTexts() const { return m_animatedTexts; }

    // Path finding on one floor (MapPathFinding.cpp).
    using PathFindOptions = std::map<std::string, std::string>;
    // Per square reached, by its position text: (cost, steps, direction of
    // the last step or -1, the previous square's text or "").
    using PathFindEveryPath = std::map<std::string, std::tuple<int, int, int, std::string>>;
    std::pair<std::vector<Zrc::Direction>, Zrc::PathFindResult> findPath(const Position& start,
                                                                         const Position& destination,
                                                                         int maxComplexity, int options);
    // Searches on a worker over a snapshot of the start floor; the callback
    // runs later on the logic thread.
    void findPathAsync(const Position& start, const Position& destination,
                       std::function<void(const PathFindResultPtr&)> callback);
    // The worker's part: reads only the snapshot, the minimap and the
    // configuration.
    static PathFindResultPtr findPathInternal(const Position& start, const Position& destination,
                                              const PathFindSnapshotPtr& snapshot);
    PathFindSnapshotPtr takePathFindSnapshot(const Position& start, const Position& destination);
    PathFindEveryPath findEveryPath(const Position& start, int maxDistance, const PathFindOptions& options);

    // The widgets attached to map objects, with their owners, which the map
    // view places over the owners each frame.
    using AttachedWidgetMap = absl::flat_hash_map<UIWidgetPtr, AttachableObjectPtr>;
    // Keeps the owner alive while the widget is registered; a widget already
    // in the table keeps its first owner.
    void registerAttachedWidget(const UIWidgetPtr& widget, const AttachableObjectPtr& owner);
    // Destroys the widget (unless it already is) and forgets it; false when it
    // was not registered.
    bool unregisterAttachedWidget(const UIWidgetPtr& widget);
    bool isWidgetAttached(const UIWidgetPtr& widget) const { return m_attachedObjectWidgetMap.contains(widget); }
    const AttachedWidgetMap& getAttachedWidgets() const { return m_attachedObjectWidgetMap; }
    // Places the attached widgets over their owners as the view shows them
    // (MapAttachedWidgets.cpp); logic thread, with no pool selected.
    void updateAttachedWidgets(const MapView& view);

private:
    struct Floor
    {
        std::vector<MissilePtr> missiles;
        absl::flat_hash_map<uint32_t, MapSector> sectors;
    };

    // A text add waiting in g_textDispatcher: it lands only while its entry
    // is still here.
    struct QueuedText
    {
        uint64_t ticket;
        // Null for an animated text, which only cleanTexts drops.
        StaticTextPtr staticText;
        Position position;
    };

    // The entries of a missile on the map, all on one floor, and their
    // removals at the end of the flight, oldest first.
    struct MissileListing
    {
        struct Removal
        {
            uint64_t ticket;
            std::shared_ptr<Event> event;
        };
        uint8_t floor = 0;
        std::vector<Removal> removals;
    };

    Floor* findFloor(uint8_t z) { return z < m_floors.size() ? &m_floors[z] : nullptr; }
    void addMissile(const MissilePtr& missile, const Position& position);
    // Takes one entry of the missile off its floor with its removal: the
    // removal of the ticket, or with none the oldest; false when none is left.
    bool removeMissile(const Missile& missile, std::optional<uint64_t> ticket);
    std::shared_ptr<Event> scheduleMissileRemoval(Missile& missile, uint64_t ticket);
    void clearMissiles();
    uint64_t queueText(const StaticTextPtr& staticText, const Position& position);
    // Takes the ticket's entry out; false when a clean dropped it.
    bool takeQueuedText(uint64_t ticket);
    // The script-made texts (message mode 0) of the squares that match go at
    // once, with their adds still queued: the trim waits for no drawing,
    // which may never come while no map is shown.
    void cleanMapTexts(absl::FunctionRef<bool(const Position&)> where);
    // The sector of the key, made when missing.
    MapSector& ensureSector(Floor& floor, uint32_t key);
    void checkLocalPlayerPosition();

    // Appends the creatures of a tile that are not collected yet.
    static void collectSpectators(const TilePtr& tile, std::vector<CreaturePtr>& creatures,
                           absl::flat_hash_set<uint32_t>& ids);

    std::vector<Floor> m_floors;
    absl::flat_hash_map<const Missile*, MissileListing> m_missileListings;
    uint64_t m_nextMissileTicket = 0;
    uint32_t m_sectorsVersion = 1;
    std::vector<MapViewPtr> m_mapViews;
    std::vector<StaticTextPtr> m_staticTexts;
    std::vector<AnimatedTextPtr> m_animatedTexts;
    std::deque<QueuedText> m_queuedTexts;
    uint64_t m_nextTextTicket = 0;
    absl::flat_hash_map<uint32_t, CreaturePtr> m_knownCreatures;
    AttachedWidgetMap m_attachedObjectWidgetMap;
    uint16_t m_width = 0;
    uint16_t m_height = 0;
    Light m_ambientLight;
    Position m_centralPosition;
    AwareArea m_awareArea;
    bool m_floatingEffects = true;
};

extern Map g_map;

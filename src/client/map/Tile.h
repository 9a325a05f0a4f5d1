#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/map/PathFinding.h"
#include "client/map/Position.h"
#include "client/world/AttachableObject.h"
#include "framework/core/Color.h"
#include "framework/core/Point.h"
#include "framework/core/stdext/Prefetch.h"

class Creature;
class Effect;
class LightView;
class StaticText;
struct AwareArea;
struct MapDrawInfo;
class Item;
class Thing;
class ThingType;
class Tile;
struct TilePlainRecord;
class DrawPool;
using CreaturePtr = std::shared_ptr<Creature>;
using EffectPtr = std::shared_ptr<Effect>;
using ItemPtr = std::shared_ptr<Item>;
using ThingPtr = std::shared_ptr<Thing>;
using TilePtr = std::shared_ptr<Tile>;
using StaticTextPtr = std::shared_ptr<StaticText>;

// What the things of a tile make it: one bit each, kept up to date on every
// change so that walkability, sight and drawing questions are one bit test.
struct TileFlag
{
    enum : uint32_t {
        FullGround = 1u << 0,
        NotWalkable = 1u << 1,
        NotPathable = 1u << 2,
        Overhang = 1u << 3,
        BlocksProjectile = 1u << 4,
        Displacement = 1u << 5,
        HasLight = 1u << 9,
        Tall = 1u << 10,
        Wide = 1u << 11,
        VeryTall = 1u << 12,
        VeryWide = 1u << 13,
        LargeItem = 1u << 14,
        HookEast = 1u << 15,
        HookSouth = 1u << 16,
        HasCreature = 1u << 17,
        HasCommon = 1u << 18,
        HasTop = 1u << 19,
        HasBottom = 1u << 20,
        SmallBorder = 1u << 21,
        LargeBorder = 1u << 22,
        Raised = 1u << 23,
        IgnoreLook = 1u << 24,
        LyingCorpse = 1u << 25,
    };
};

enum class TileSelectType : uint8_t { None = 0, Plain = 1, Extended = 2 };

// One square of the map: the stack of what lies on it in stack order (ground
// first), the effects shown on it, the creatures whose step crosses it, and
// the flags derived from them.
class Tile : public AttachableObject
{
public:
    explicit Tile(const Position& position);
    ~Tile() override;

    LuaObjectPtr asLuaObject() override { return shared_from_this(); }
    bool isTile() override { return true; }

    // A negative position or 255 places the thing by its stack priority (-2
    // after things of equal priority); other positions are cut to the size.
    void addThing(const ThingPtr& thing, int stackPos);
    bool removeThing(const ThingPtr& thing);
    void clean();
    // Lets go of everything the tile holds, telling no one: the map drops the
    // tile whole, and whoever still holds it (a creature stepping over it, a
    // script) must not keep what lay on it alive through it.
    void releaseContents();

    ThingPtr getThing(int stackPos) const;
    const std::vector<ThingPtr>& getThings() const { return m_things; }
    // What draw reads, asked of the processor ahead of the draw in stages,
    // each needing the one before to have arrived: the tile, its thing
    // list, then its things (Thing::prefetchDrawFields).
    void prefetchSelf() const
    {
        for (size_t offset = 0; offset < sizeof(Tile); offset += 64)
            stdext::prefetchLine(reinterpret_cast<const char*>(this) + offset);
    }
    void prefetchThingList() const
    {
        const auto* first = reinterpret_cast<const char*>(m_things.data());
        const auto* last = reinterpret_cast<const char*>(std::to_address(m_things.cend()));
        for (const char* line = first; line < last; line += 64)
            stdext::prefetchLine(line);
    }
    // What the tile's last pass drew plainly, for a replay; null when nothing was recorded.
    const TilePlainRecord* getPlainRecord() const { return m_plainRecord.get(); }
    int getThingCount() const { return static_cast<int>(m_things.size()); }
    int getThingStackPos(const ThingPtr& thing) const;
    bool hasThing(const ThingPtr& thing) const { return getThingStackPos(thing) >= 0; }
    std::vector<ItemPtr> getItems() const;
    std::vector<CreaturePtr> getCreatures() const;
    // The creatures in reverse stack order, appended.
    void appendCreatures(std::vector<CreaturePtr>& creatures) const;
    ItemPtr getGround() const;
    const Position& getPosition() const { return m_position; }

    ThingPtr getTopThing() const;
    ThingPtr getTopLookThing() const;
    ThingPtr getTopUseThing() const;
    ThingPtr getTopMultiUseThing() const;
    ThingPtr getTopMoveThing() const;
    CreaturePtr getTopCreature(bool checkAround = false) const;

    const std::vector<EffectPtr>& getEffects() const { return m_effects; }
    EffectPtr findEffect(uint16_t id) const;
    bool hasEffects() const { return !m_effects.empty(); }

    void rememberWalkingCreature(const CreaturePtr& creature);
    void forgetWalkingCreature(const CreaturePtr& creature);
    bool hasWalkingCreatures() const { return !m_walkingCreatures.empty(); }
    // Whether any tile has a walking creature: the map's draw looks for one
    // on a tile's neighbour only then.
    static bool anyHasWalkingCreatures() { return s_tilesWithWalkers.load(std::memory_order_relaxed) != 0; }
    const std::vector<CreaturePtr>& getWalkingCreatures() const { return m_walkingCreatures; }

    uint32_t getFlags() const { return m_flags; }
    bool hasFlag(uint32_t flag) const { return (m_flags & flag) != 0; }
    bool isWalkable(bool ignoreCreatures = false) const;
    bool isPathable() const { return !hasFlag(TileFlag::NotPathable); }
    bool isFullGround() const { return hasFlag(TileFlag::FullGround); }
    bool isLookPossible() const { return !hasFlag(TileFlag::BlocksProjectile); }
    bool hasCreatures() const { return hasFlag(TileFlag::HasCreature); }
    bool hasElevation(int count = 1) const { return m_elevationCount >= count; }
    uint8_t getDrawElevation() const { return m_drawElevation; }
    bool hasFloorChange() const;
    bool isEmpty() const { return m_things.empty(); }
    bool isFullyOpaque() const;
    bool isClickable() const;
    bool canShoot(int distance) const;
    bool hasHookSouth() const { return hasFlag(TileFlag::HookSouth); }
    bool hasHookEast() const { return hasFlag(TileFlag::HookEast); }
    bool hasLargeGround(bool ignoreBorder = false) const;
    bool hasThingWithLoadingTexture() const;
    bool blocksFloorView(bool freeView) const;
    bool hasObstructingCreature() const;
    bool isConfinedToSquare() const { return !hasFlag(TileFlag::Overhang) && m_walkingCreatures.empty(); }
    bool hasDrawables() const;
    bool canErase() const { return !hasDrawables(); }
    // Kept from the ground at the bottom of the stack: walking creatures ask
    // for it at every step update, path searches for every square.
    uint16_t getGroundSpeed() const { return m_groundSpeed; }
    uint8_t getMinimapColor() const;
    SquareWalkFacts getWalkFacts() const;
    // Where a map sector keeps this tile's walk facts, written at every
    // change while it is set; none detaches the tile.
    void attachWalkFacts(SquareWalkFacts* square);

    // Whether the floors from firstFloor down to this one hide the tile, as
    // the map answers, remembered per first floor until reset.
    bool isCovered(int8_t firstFloor);
    bool isCompletelyCovered(uint8_t firstFloor, bool resetCache);

    // The highlighted thing of a selected tile.
    void select(TileSelectType type);
    void unselect();
    bool isSelected() const { return m_selection != TileSelectType::None; }
    bool updateMarkedThing(int mode);
    int getMarkedIndex() const { return m_markedIndex == NoMark ? -1 : m_markedIndex; }

    // Drawing (TileDraw.cpp). The flags are the map passes' draw flags.
    // Clears the bits of a tile at the view's edges that nothing of it can
    // use; false when none is left. The range is the view's {left, top,
    // right, bottom} in squares.
    bool filterDrawFlags(uint32_t& flags, const Position& camera, const AwareArea& range) const;
    void draw(const Point& dest, const MapDrawInfo& info, uint32_t flags, LightView* lightView = nullptr);
    void drawLight(const MapDrawInfo& info, const Point& dest, LightView* lightView);
    // A lying corpse wider or taller than its square links the up-left
    // neighbours it covers: they stop drawing their creatures and top things,
    // which the corpse's tile draws over itself.
    void refreshLinkedTiles();
    // Its two halves, for a collection that links only after every tile of
    // it is unlinked: a tile draws itself again and links nothing; a lying
    // corpse links its neighbours. Linking is always the second half, so the
    // order of the corpses does not matter.
    void unlinkTiles();
    void linkTiles();
    bool isLinkingTiles() const { return hasFlag(TileFlag::LyingCorpse); }
    bool isShading() const { return isFullyOpaque() || hasLargeGround(false) || isFullGround(); }
    bool isDrawingItself() const { return m_drawsItself; }
    // The countdown and the text over the square, in the foreground pass.
    void drawTexts(Point dest);
    const Point& getLastDrawPoint() const { return m_lastDrawPoint; }

    // What scripts put on the square: a text, a countdown and a fill colour.
    void setText(const std::string& text, const Color& color);
    std::string getText() const;
    const Color& getTextColor() const;
    // Refused above MaxTimer milliseconds, keeping the previous countdown.
    void setTimer(int milliseconds, const Color& color);
    // What is left of the countdown in milliseconds, never below 0.
    int getTimer() const;
    const Color& getTimerColor() const;
    // Transparent: no fill.
    void setFill(const Color& color) { m_fill = color; }
    const Color& getFill() const { return m_fill; }
    static constexpr int MaxTimer = 300000;

private:
    static constexpr uint8_t NoMark = 255;

    void applyThingFlags(const ThingPtr& thing);
    void publishWalkFacts();
    void refreshGround();
    void recomputeFlags();
    void recountCreatureRange();
    void shiftCreatureRange(int index, const ThingPtr& thing);
    void renumberStackPositions();
    void accumulateElevation(const ThingPtr& thing) { accumulateElevation(thing, m_drawElevation); }
    static void accumulateElevation(const ThingPtr& thing, uint8_t& elevation);
    static void accumulateElevation(const ThingType* type, uint8_t& elevation);
    void drawThing(const ThingPtr& thing, const Point& point, uint32_t flags, uint8_t& elevation,
                   LightView* lightView);
    // With the type that places the thing in the stack (null for a creature)
    // looked up by the caller.
    void drawStackedThing(const ThingPtr& thing, const ThingType* type, const Point& point, uint32_t flags,
                          uint8_t& elevation, LightView* lightView);
    void drawCreatures(const MapDrawInfo& info, const Point& point, uint32_t flags, bool forced, uint8_t elevation,
                       LightView* lightView);
    void drawWalkingCreature(const CreaturePtr& creature, const MapDrawInfo& info, const Point& point, uint32_t flags,
                             LightView* lightView);
    bool drawsWalkerBeforeBottom(const CreaturePtr& creature) const;
    void drawTopThings(const Point& point, uint32_t flags, bool forced);
    // The local player on this square while it is not among its things.
    void drawLocalPlayerAhead(const Point& point, uint32_t flags, uint8_t elevation, LightView* lightView);
    // The recorded plain draws of the stack, replayed; nothing is drawn while
    // the record does not hold (Stale), or holds but the pool has no open run
    // for its layer (NoRun).
    enum class PlainReplay : uint8_t { Replayed, Stale, NoRun };
    PlainReplay replayPlainDraws(DrawPool& pool, const Point& dest, int64_t now, uint8_t spriteSize,
                                 uint8_t& elevation);
    // The record to note this pass's plain draws in, emptied; null while a
    // failed record waits to retry, or for a stack that did not hold since
    // the pass before (its things are kept to compare with the next pass).
    TilePlainRecord* beginPlainRecord(const DrawPool& pool, uint8_t spriteSize);
    void finishPlainRecord(TilePlainRecord& record, uint8_t elevation);
    // Whether the stack holds the record's things, looking as they did.
    bool holdsRecordedThings(TilePlainRecord& record, uint64_t looks) const;
    // Joins or leaves the game map widget's foreground tiles one server beat later.
    void scheduleForeground(bool add);
    void setMarkedThingColor(const Color& color);
    void applyMark();
    bool markFirst(int index);
    void addEffect(const EffectPtr& effect);
    size_t insertionIndex(const ThingPtr& thing, int stackPos) const;

    // Two bits per first floor and cache: known, and the answer.
    enum CoverBits : uint8_t { CoveredKnown = 1, Covered = 2, CompleteKnown = 4, Complete = 8 };
    uint8_t& coverBits(uint8_t floor);

    // The tiles whose walking creature list is not empty.
    static inline std::atomic<uint32_t> s_tilesWithWalkers{0};

    std::vector<CreaturePtr> m_walkingCreatures;
    std::vector<ThingPtr> m_things;
    std::vector<EffectPtr> m_effects;
    std::vector<uint8_t> m_coverCache;
    SquareWalkFacts* m_walkFactsSquare = nullptr;
    uint32_t m_flags = 0;
    Position m_position;
    uint16_t m_groundSpeed = 100;
    bool m_hasGround = false;
    uint8_t m_drawElevation = 0;
    uint8_t m_elevationCount = 0;
    int16_t m_firstCreature = -1;
    int16_t m_lastCreature = -1;
    uint8_t m_markedIndex = NoMark;
    TileSelectType m_selection = TileSelectType::None;
    // Made on first use and kept for good.
    StaticTextPtr m_text;
    StaticTextPtr m_timerText;
    int64_t m_timerEnd = 0;
    Color m_fill = Color::alpha;
    std::unique_ptr<std::vector<TilePtr>> m_linkedTiles;
    std::unique_ptr<TilePlainRecord> m_plainRecord;
    Point m_lastDrawPoint;
    bool m_drawsItself = true;
};

/*
 * Keeps the stack of things on one map square and what is derived from it. Adding or removing a
 * stacked thing also updates the creature range, the flags, the walk facts, the stack positions
 * and the marked thing, and tells the thing and, if enabled, Lua. The queries for looking, using,
 * moving, walking and sight read the stack with those values as shortcuts, so a change that skips
 * an update leaves them stale. Effects and walking creatures live in lists of their own beside the
 * stack. Answers about cover come from the map and are cached for each floor.
 */
#include "client/map/Tile.h"

#include "client/core/GameConfig.h"
#include "client/core/SessionProfile.h"
#include "client/map/Map.h"
#include "client/map/MapSession.h"
#include "client/map/TilePlainRecord.h"
#include "client/world/WorldSession.h"
#include "client/world/LocalPlayer.h"
#include "client/world/Effect.h"
#include "client/world/Item.h"
#include "client/world/StaticText.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/core/EventDispatcher.h"
#include "framework/lua/LuaCallbacks.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint16_t FirstVersionWithCreaturesAfterEquals = 854;
constexpr int PriorityCommonLimit = 3;
constexpr int PriorityCreature = 4;
constexpr uint16_t GroundSpeedWithoutGround = 100;
// A creature at 0.74 of its step still answers for the square it left; at 0.75 it no longer does.
constexpr float StepStillOnOrigin = 0.75f;
const Color Marker(255, 255, 0, 255);

// Only these four layers are ruled out, so a creature can pass; getTopUseThing therefore tests for
// creatures as well.
bool isPlain(const Thing& thing)
{
    return !thing.isGround() && !thing.isGroundBorder() && !thing.isOnBottom() && !thing.isOnTop();
}

bool effectsOptimised()
{
    return g_app.needsOptimization() || g_app.isForcingEffectOptimization();
}

}

Tile::Tile(const Position& position) : m_position(position) {}

Tile::~Tile()
{
    // The counter holds tiles with walkers, not walkers, so a tile destroyed with three of them
    // takes off one. After releaseContents the list is empty and nothing is taken off twice.
    if (!m_walkingCreatures.empty())
        s_tilesWithWalkers.fetch_sub(1, std::memory_order_relaxed);
}

// A position from 0 to 254 is taken as given, limited to the end of the stack. 255 and negative
// values leave the place to the stack priority, and -2 also puts the thing behind its equals
// whatever its priority.
size_t Tile::insertionIndex(const ThingPtr& thing, int stackPos) const
{
    const size_t size = m_things.size();
    if (stackPos >= 0 && stackPos != 255)
        return std::min(static_cast<size_t>(stackPos), size);
    const int priority = thing->getStackPriority();
    // With priorities 0, 1, 4, 5 in the stack, a new 4 goes to index 3 from version 854 on and to
    // index 2 before it. A new 5 goes to index 3, in front of its equal, so the latest of them
    // comes first.
    const bool afterEquals = stackPos == -2 || priority <= PriorityCommonLimit ||
        (priority == PriorityCreature && Zrc::sessionProfile().clientVersion >= FirstVersionWithCreaturesAfterEquals);
    for (size_t i = 0; i < size; ++i) {
        const int other = m_things[i]->getStackPriority();
        if (afterEquals ? other > priority : other >= priority)
            return i;
    }
    return size;
}

// Weighs the new effect against each drawable one already here. Without optimisation only effects
// of the same id affect each other; with it, all of them do. The newcomer is dropped as soon as it
// has to wait for an earlier effect and waitFor refuses.
void Tile::addEffect(const EffectPtr& effect)
{
    const bool optimised = effectsOptimised();
    for (const EffectPtr& earlier : m_effects) {
        if (!earlier->isDrawable(Color::white))
            continue;
        const Size size = effect->getSize();
        const Size earlierSize = earlier->getSize();
        // Being larger in one dimension is enough: a 2 x 1 effect hides an earlier 1 x 2. The
        // earlier one is switched off rather than erased, which keeps the running loop over the
        // list valid.
        if (optimised && (size.width() > earlierSize.width() || size.height() > earlierSize.height())) {
            earlier->setDrawEnabled(false);
            continue;
        }
        if ((optimised || effect->getId() == earlier->getId()) && !effect->waitFor(earlier))
            return;
    }
    // Top effects gather at the back of the list, the others at the front with the newest first.
    if (effect->isTopEffect())
        m_effects.push_back(effect);
    else
        m_effects.insert(m_effects.begin(), effect);
    applyThingFlags(effect);
    publishWalkFacts();
    effect->setPosition(m_position);
    effect->setStackPos(0);
    effect->onAppear();
    // The map lets an effect go when its animation has played.
    if (effect->isExpiring())
        g_dispatcher.scheduleEvent([effect] { g_map.removeThing(effect); }, effect->getDuration());
}

// A null thing is ignored. An effect takes its own path and leaves the stack, the marked thing and
// the Lua callback alone.
void Tile::addThing(const ThingPtr& thing, int stackPos)
{
    if (!thing)
        return;
    if (thing->isEffect()) {
        addEffect(std::static_pointer_cast<Effect>(thing));
        return;
    }

    const auto before = static_cast<uint8_t>(m_things.size());
    const size_t index = insertionIndex(thing, stackPos);
    // The mark is an index, so its colour is taken off before the insertion can move another thing
    // to that index.
    setMarkedThingColor(Color::white);
    m_things.insert(m_things.begin() + static_cast<std::ptrdiff_t>(index), thing);
    shiftCreatureRange(static_cast<int>(index), thing);
    applyThingFlags(thing);
    // The ground is read from the front alone, so only an insertion there can change it. This has
    // to precede the publishing below, which copies the ground's presence and speed.
    if (index == 0)
        refreshGround();
    publishWalkFacts();
    // The bound is checked against the size before the insertion: a tile holds
    // one thing more than max-things.
    if (before > g_gameConfig.getTileMaxThings())
        removeThing(m_things[g_gameConfig.getTileMaxThings()]);
    // Needed before the mark is chosen: updateMarkedThing takes a creature's index from its stored
    // stack position.
    renumberStackPositions();
    thing->setPosition(m_position);
    thing->onAppear();
    accumulateElevation(thing);
    updateMarkedThing(1);
    if (WorldSession::installed().isTileThingLuaCallbackEnabled())
        callLuaField("onAddThing", thing);
}

// Answers false for null and for a thing that is not here. An effect just leaves its list, with no
// change to the stack, the flags or the mark.
bool Tile::removeThing(const ThingPtr& given)
{
    // The caller may pass an element of the stack itself, which the removal erases.
    const ThingPtr thing = given;
    if (!thing)
        return false;
    if (thing->isEffect()) {
        const auto it = std::find(m_effects.begin(), m_effects.end(), thing);
        if (it == m_effects.end())
            return false;
        m_effects.erase(it);
        return true;
    }
    const int index = getThingStackPos(thing);
    if (index < 0)
        return false;
    setMarkedThingColor(Color::white);
    m_things.erase(m_things.begin() + index);
    if (index == 0)
        refreshGround();
    m_markedIndex = NoMark;
    thing->setStackPos(-1);
    thing->setMarkedColor(Color::white);
    // applyThingFlags only sets flags, so a removal has to rebuild them from the things that
    // remain. The rebuild also publishes the walk facts, which is why the ground is refreshed
    // before it.
    recomputeFlags();
    renumberStackPositions();
    updateMarkedThing(1);
    if (thing->hasElevation()) {
        // The sum is capped, so the removed share cannot simply be subtracted. With a cap of 24,
        // two things of 16 add up to 24; taking 16 off would leave 8, while the remaining thing
        // gives 16.
        m_drawElevation = 0;
        for (const ThingPtr& other : m_things)
            accumulateElevation(other);
    }
    // By now the stack, flags, positions and mark describe the tile without the thing, so a
    // handler that queries the tile sees the new state.
    thing->onDisappear();
    if (WorldSession::installed().isTileThingLuaCallbackEnabled())
        callLuaField("onRemoveThing", thing);
    return true;
}

// Empties the stack through removeThing, so each thing gets its onDisappear and, where enabled,
// its Lua callback. The removals also refresh the ground, as each one takes the front.
void Tile::clean()
{
    if ((m_timerText || m_text) && getGameMapView())
        scheduleForeground(false);
    if (hasAttachedWidgets())
        clearAttachedWidgets(true);
    m_markedIndex = NoMark;
    while (!m_things.empty())
        removeThing(m_things.front());
    m_flags = 0;
    m_firstCreature = m_lastCreature = -1;
    publishWalkFacts();
}

// Drops the contents at once, with no onDisappear and no Lua callback. Things still held elsewhere
// keep the stack position they had.
void Tile::releaseContents()
{
    m_things.clear();
    // The counter has to be settled while the list is still filled; were the list cleared first,
    // the tile would stay counted.
    if (!m_walkingCreatures.empty())
        s_tilesWithWalkers.fetch_sub(1, std::memory_order_relaxed);
    m_walkingCreatures.clear();
    m_effects.clear();
    if (m_linkedTiles)
        m_linkedTiles->clear();
    m_flags = 0;
    m_firstCreature = m_lastCreature = -1;
    m_markedIndex = NoMark;
    publishWalkFacts();
}

ThingPtr Tile::getThing(int stackPos) const
{
    if (stackPos < 0 || stackPos >= static_cast<int>(m_things.size()))
        return nullptr;
    return m_things[stackPos];
}

// Compares pointers instead of trusting the position stored in the thing, so the answer also holds
// between a change of the stack and its renumbering.
int Tile::getThingStackPos(const ThingPtr& thing) const
{
    if (!thing)
        return -1;
    const auto it = std::find(m_things.begin(), m_things.end(), thing);
    return it == m_things.end() ? -1 : static_cast<int>(it - m_things.begin());
}

std::vector<ItemPtr> Tile::getItems() const
{
    std::vector<ItemPtr> items;
    for (const ThingPtr& thing : m_things)
        if (thing->isItem())
            items.push_back(std::static_pointer_cast<Item>(thing));
    return items;
}

std::vector<CreaturePtr> Tile::getCreatures() const
{
    std::vector<CreaturePtr> creatures;
    if (m_firstCreature < 0)
        return creatures;
    // The range runs from the first creature to the last and can enclose other things: with
    // creatures at 2 and 4, index 3 has to be passed over.
    for (int i = m_firstCreature; i <= m_lastCreature; ++i)
        if (m_things[i]->isCreature())
            creatures.push_back(std::static_pointer_cast<Creature>(m_things[i]));
    return creatures;
}

// Adds the creatures in the reverse order of getCreatures and keeps what the vector already holds.
// The range is tested besides the flag because a walking creature raises the flag without standing
// in the stack.
void Tile::appendCreatures(std::vector<CreaturePtr>& creatures) const
{
    if (!hasFlag(TileFlag::HasCreature) || m_lastCreature < 0)
        return;
    for (int i = m_lastCreature; i >= m_firstCreature; --i)
        if (m_things[i]->isCreature())
            creatures.push_back(std::static_pointer_cast<Creature>(m_things[i]));
}

ItemPtr Tile::getGround() const
{
    if (m_things.empty() || !m_things.front()->isGround())
        return nullptr;
    return std::static_pointer_cast<Item>(m_things.front());
}

// Top-thing queries

ThingPtr Tile::getTopThing() const
{
    if (m_things.empty())
        return nullptr;
    // The first common thing in stack order wins, not the last; the end of the stack counts only
    // when there is none.
    for (const ThingPtr& thing : m_things)
        if (thing->isCommon())
            return thing;
    return m_things.back();
}

ThingPtr Tile::getTopLookThing() const
{
    if (m_things.empty())
        return nullptr;
    for (const ThingPtr& thing : m_things)
        if (isPlain(*thing) && !thing->isIgnoreLook())
            return thing;
    // The fallback is the bottom thing, even if that one ignores looks.
    return m_things.front();
}

ThingPtr Tile::getTopUseThing() const
{
    if (m_things.empty())
        return nullptr;
    // One pass serves both tests, so stack order decides: a plain item at index 1 wins over a
    // force-use thing at index 2.
    for (const ThingPtr& thing : m_things)
        if (thing->isForceUse() || (isPlain(*thing) && !thing->isCreature() && !thing->isSplash()))
            return thing;
    // Index 0 is left out because the line after the loop returns it in any case, splash or not.
    // This also ends the unsigned countdown before it could wrap.
    for (size_t i = m_things.size() - 1; i > 0; --i)
        if (!m_things[i]->isSplash() && !m_things[i]->isCreature())
            return m_things[i];
    return m_things.front();
}

ThingPtr Tile::getTopMultiUseThing() const
{
    if (m_things.empty())
        return nullptr;
    // A creature comes before everything else here, and a force-use thing before any plain one,
    // wherever they stand in the stack.
    if (CreaturePtr creature = getTopCreature(false))
        return creature;
    for (const ThingPtr& thing : m_things)
        if (thing->isForceUse())
            return thing;
    for (size_t i = 0; i < m_things.size(); ++i) {
        if (!isPlain(*m_things[i]))
            continue;
        // A splash passes the use on to the thing beneath it: for a ground with a splash on it,
        // the ground is returned. A splash at index 0 has nothing beneath and is returned itself.
        if (i > 0 && m_things[i]->isSplash())
            return m_things[i - 1];
        return m_things[i];
    }
    for (const ThingPtr& thing : m_things)
        if (!thing->isGround() && !thing->isOnTop())
            return thing;
    return m_things.front();
}

ThingPtr Tile::getTopMoveThing() const
{
    if (m_things.empty())
        return nullptr;
    for (size_t i = 0; i < m_things.size(); ++i) {
        if (!m_things[i]->isCommon())
            continue;
        // A common thing that cannot be moved gives way to its neighbour below: with ground,
        // creature and fixed item in that order, the creature is returned. Later common things are
        // not looked at.
        if (i > 0 && m_things[i]->isNotMoveable())
            return m_things[i - 1];
        return m_things[i];
    }
    for (const ThingPtr& thing : m_things)
        if (thing->isCreature())
            return thing;
    return m_things.front();
}

// Prefers another creature in the stack, then the local player, then the walker remembered last,
// and only on request one stepping off to a neighbouring square. Without the HasCreature flag none
// of these is tried.
CreaturePtr Tile::getTopCreature(bool checkAround) const
{
    if (!hasFlag(TileFlag::HasCreature))
        return nullptr;
    CreaturePtr localPlayer;
    for (const ThingPtr& thing : m_things) {
        if (!thing->isCreature())
            continue;
        if (!thing->isLocalPlayer())
            return std::static_pointer_cast<Creature>(thing);
        // Held back rather than returned, so that another creature further up the same stack is
        // found first.
        localPlayer = std::static_pointer_cast<Creature>(thing);
    }
    if (localPlayer)
        return localPlayer;
    if (!m_walkingCreatures.empty())
        return m_walkingCreatures.back();
    if (!checkAround)
        return nullptr;
    // A creature that has just stepped off still answers a click here for
    // most of its step.
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (dx == 0 && dy == 0)
                continue;
            const TilePtr tile = g_map.getTile(m_position.offsetBy(dx, dy, 0));
            if (!tile)
                continue;
            for (const CreaturePtr& creature : tile->getCreatures())
                if (creature->isWalking() && creature->getWalkOrigin() == m_position &&
                    creature->getStepProgress() < StepStillOnOrigin)
                    return creature;
        }
    }
    return nullptr;
}

EffectPtr Tile::findEffect(uint16_t id) const
{
    for (const EffectPtr& effect : m_effects)
        if (effect->getId() == id)
            return effect;
    return nullptr;
}

// The counter rises only with the first walker of the tile. Applying the flags raises HasCreature
// even with no creature in the stack, which lets getTopCreature get as far as the list of walkers.
void Tile::rememberWalkingCreature(const CreaturePtr& creature)
{
    if (m_walkingCreatures.empty())
        s_tilesWithWalkers.fetch_add(1, std::memory_order_relaxed);
    m_walkingCreatures.push_back(creature);
    applyThingFlags(creature);
    publishWalkFacts();
}

// A creature that is not in the list changes nothing, which keeps the shared counter balanced when
// this is called twice.
void Tile::forgetWalkingCreature(const CreaturePtr& creature)
{
    const auto it = std::find(m_walkingCreatures.begin(), m_walkingCreatures.end(), creature);
    if (it == m_walkingCreatures.end())
        return;
    m_walkingCreatures.erase(it);
    if (m_walkingCreatures.empty())
        s_tilesWithWalkers.fetch_sub(1, std::memory_order_relaxed);
    recomputeFlags();
}

// Walkability and sight

bool Tile::isWalkable(bool ignoreCreatures) const
{
    // The ground is the one kept at the last change of the stack's bottom:
    // path searches ask this of every square they touch.
    if (hasFlag(TileFlag::NotWalkable) || !m_hasGround)
        return false;
    if (ignoreCreatures || !hasFlag(TileFlag::HasCreature))
        return true;
    for (const ThingPtr& thing : m_things) {
        if (!thing->isCreature())
            continue;
        // A creature that cannot be seen does not block, so the answer can be true with one
        // standing here.
        const auto& creature = static_cast<const Creature&>(*thing);
        if (!creature.isPassable() && creature.canBeSeen())
            return false;
    }
    return true;
}

// Unlike isWalkable, this counts creatures that cannot be seen, but it leaves out the local
// player.
bool Tile::hasObstructingCreature() const
{
    for (const ThingPtr& thing : m_things)
        if (thing->isCreature() && !thing->isLocalPlayer() && !static_cast<const Creature&>(*thing).isPassable())
            return true;
    return false;
}

bool Tile::canShoot(int distance) const
{
    const LocalPlayerPtr& player = WorldSession::installed().getLocalPlayer();
    if (!player)
        return false;
    const Position from = player->getPosition();
    // The longer of the two axis distances counts: from (10, 10) to (13, 14) it is 4, within a
    // distance of 4 but not of 3. Zero or a negative distance sets no limit.
    if (distance > 0 && std::max(std::abs(from.x - m_position.x), std::abs(from.y - m_position.y)) > distance)
        return false;
    return g_map.isSightClear(from, m_position);
}

// The scan ends with true at the first ground or bottom thing, so an ignore-look thing matters
// only if it is that thing or comes before it. After such a thing the answer can only be false.
bool Tile::isClickable() const
{
    bool ground = false;
    bool bottom = false;
    bool ignore = false;
    for (const ThingPtr& thing : m_things) {
        if (thing->isGround())
            ground = true;
        else if (thing->isOnBottom())
            bottom = true;
        if (thing->isIgnoreLook())
            ignore = true;
        if ((ground || bottom) && !ignore)
            return true;
    }
    return false;
}

// Only the things before the first common one are judged. With a free view any bottom thing hides
// the floor, otherwise only one that blocks projectiles; the ground does so in both cases, and
// things marked as not hiding are skipped.
bool Tile::blocksFloorView(bool freeView) const
{
    for (const ThingPtr& thing : m_things) {
        if (thing->isCommon())
            break;
        if (thing->isDontHide())
            continue;
        if (thing->isGround())
            return true;
        if (thing->isOnBottom() && (freeView || thing->blockProjectile()))
            return true;
    }
    return false;
}

bool Tile::hasFloorChange() const
{
    return std::any_of(m_things.begin(), m_things.end(), [](const ThingPtr& t) { return t->hasFloorChange(); });
}

bool Tile::isFullyOpaque() const
{
    if (isFullGround())
        return true;
    return std::any_of(m_things.begin(), m_things.end(), [](const ThingPtr& thing) {
        const ThingType* type = thing->getThingType();
        return type && type->isOpaque();
    });
}

bool Tile::hasThingWithLoadingTexture() const
{
    return std::any_of(m_things.begin(), m_things.end(),
                       [](const ThingPtr& thing) { return thing->isLoadingTexture(); });
}

bool Tile::hasDrawables() const
{
    return !m_things.empty() || !m_walkingCreatures.empty() || !m_effects.empty() || hasAttachedEffects();
}

// Stores what isWalkable and getWalkFacts read, so it has to run whenever the bottom of the stack
// changes. Without a ground the speed becomes 100.
void Tile::refreshGround()
{
    const ItemPtr ground = getGround();
    m_hasGround = ground != nullptr;
    m_groundSpeed = ground ? static_cast<uint16_t>(ground->getGroundSpeed()) : GroundSpeedWithoutGround;
}

SquareWalkFacts Tile::getWalkFacts() const
{
    SquareWalkFacts facts;
    facts.groundSpeed = m_groundSpeed;
    facts.bits = SquareWalkFacts::HasTile;
    // Missing ground is reported as not walkable too. A creature gets a bit of its own instead, so
    // the reader decides whether it blocks.
    if (hasFlag(TileFlag::NotWalkable) || !m_hasGround)
        facts.bits |= SquareWalkFacts::NotWalkable;
    if (hasFlag(TileFlag::NotPathable))
        facts.bits |= SquareWalkFacts::NotPathable;
    if (hasFlag(TileFlag::HasCreature))
        facts.bits |= SquareWalkFacts::HasCreature;
    return facts;
}

// The square is written through this raw pointer at each publishing, so it has to outlive the
// attachment; passing null ends it. Publishing at once fills a new square without waiting for the
// next change.
void Tile::attachWalkFacts(SquareWalkFacts* square)
{
    m_walkFactsSquare = square;
    publishWalkFacts();
}

void Tile::publishWalkFacts()
{
    if (m_walkFactsSquare)
        *m_walkFactsSquare = getWalkFacts();
}

uint8_t Tile::getMinimapColor() const
{
    // Searched from the end of the stack down, so the uppermost fixed thing with a colour decides.
    // 0 means the thing has no colour of its own, and 255 is the answer when none has one.
    for (auto it = m_things.rbegin(); it != m_things.rend(); ++it) {
        if ((*it)->isCreature() || (*it)->isCommon())
            continue;
        if (const int color = (*it)->getMinimapColor(); color != 0)
            return static_cast<uint8_t>(color);
    }
    return 255;
}

bool Tile::hasLargeGround(bool ignoreBorder) const
{
    const ItemPtr ground = getGround();
    if (ground && ground->isTwoByTwoGround())
        return true;
    return !ignoreBorder && hasFlag(TileFlag::LargeBorder);
}

// Cover tests

uint8_t& Tile::coverBits(uint8_t floor)
{
    // The first call makes room for all floors up to the map's highest, so a reference handed out
    // stays valid while other floors in that range are asked for.
    if (m_coverCache.size() <= floor)
        m_coverCache.resize(std::max<size_t>(floor + 1u, g_gameConfig.getMapMaxZ() + 1u), 0);
    return m_coverCache[floor];
}

bool Tile::isCovered(int8_t firstFloor)
{
    if (m_position.z == 0 || firstFloor < 0 || m_position.z == firstFloor)
        return false;
    uint8_t& bits = coverBits(static_cast<uint8_t>(firstFloor));
    if (!(bits & CoveredKnown)) {
        bits |= CoveredKnown;
        bool keep = true;
        if (g_map.isCovered(m_position, static_cast<uint8_t>(firstFloor), &keep))
            bits |= Covered;
        // The map's answer is not to be kept: both bits are cleared, so the next call asks the map
        // again.
        if (!keep) {
            bits &= ~(CoveredKnown | Covered);
            return false;
        }
    }
    return (bits & Covered) != 0;
}

bool Tile::isCompletelyCovered(uint8_t firstFloor, bool resetCache)
{
    if (m_position.z == 0 || m_position.z == firstFloor)
        return false;
    // Done before the test for creatures and light, so the caches are cleared even when that test
    // already settles the answer.
    if (resetCache)
        std::fill(m_coverCache.begin(), m_coverCache.end(), 0);
    // Tested on each call and not cached, since creatures come and go while the cached bits stay.
    if (hasFlag(TileFlag::HasCreature) || !m_walkingCreatures.empty() || hasFlag(TileFlag::HasLight))
        return false;
    uint8_t& bits = coverBits(firstFloor);
    if (!(bits & CompleteKnown)) {
        bits |= CompleteKnown;
        bool keep = true;
        // Complete cover implies plain cover, so both answers are stored and a later isCovered for
        // this floor need not ask the map.
        if (g_map.isCompletelyCovered(m_position, firstFloor, &keep))
            bits |= Complete | CoveredKnown | Covered;
        if (!keep) {
            // Known, so the tile answers false until the caches are reset.
            bits &= ~(Complete | CoveredKnown | Covered);
            return false;
        }
    }
    return (bits & Complete) != 0;
}

// Derived flags

void Tile::applyThingFlags(const ThingPtr& thing)
{
    // Flags are only set here, not cleared, and each elevated item raises the elevation count. A
    // thing must therefore be applied once for its insertion or once in a rebuild, or it is
    // counted twice.
    if (thing->hasLight())
        m_flags |= TileFlag::HasLight;
    if (thing->hasDisplacement())
        m_flags |= TileFlag::Displacement;
    // An effect adds light and displacement alone; its size does not make the tile tall, wide or
    // overhanging.
    if (thing->isEffect())
        return;

    if (thing->isCommon())
        m_flags |= TileFlag::HasCommon;
    if (thing->isOnTop())
        m_flags |= TileFlag::HasTop;
    if (thing->isCreature())
        m_flags |= TileFlag::HasCreature;
    if (thing->isOneTileGroundBorder())
        m_flags |= TileFlag::SmallBorder;
    if (thing->isTwoByTwoGroundBorder())
        m_flags |= TileFlag::LargeBorder;
    if (thing->isLyingCorpse() && !Zrc::sessionProfile().has(Zrc::GameFeatureLyingCorpsesUnlinked))
        m_flags |= TileFlag::LyingCorpse;
    if (thing->isOnBottom()) {
        m_flags |= TileFlag::HasBottom;
        if (thing->isHookSouth())
            m_flags |= TileFlag::HookSouth;
        if (thing->isHookEast())
            m_flags |= TileFlag::HookEast;
    }
    if (m_elevationCount >= 1)
        m_flags |= TileFlag::Raised;
    if (thing->isIgnoreLook())
        m_flags |= TileFlag::IgnoreLook;

    const Size size = thing->getSize();
    // Anything but a plain single square counts: a 1 x 2 thing has an area of 2, and a 1 x 1 thing
    // still qualifies through its elevation or displacement.
    if (size.width() * size.height() != 1 || thing->hasElevation() || thing->hasDisplacement())
        m_flags |= TileFlag::Overhang;
    const int width = thing->getWidth();
    const int height = thing->getHeight();
    if (height > 1)
        m_flags |= TileFlag::Tall;
    if (height > 2)
        m_flags |= TileFlag::VeryTall;
    if (width > 1)
        m_flags |= TileFlag::Wide;
    if (width > 2)
        m_flags |= TileFlag::VeryWide;
    // What follows concerns items alone. A creature never makes the tile NotWalkable by flag,
    // which is why isWalkable examines creatures separately.
    if (!thing->isItem())
        return;

    if (width > 1 && height > 1)
        m_flags |= TileFlag::LargeItem;
    if (thing->isNotWalkable())
        m_flags |= TileFlag::NotWalkable;
    if (thing->isNotPathable())
        m_flags |= TileFlag::NotPathable;
    if (thing->blockProjectile())
        m_flags |= TileFlag::BlocksProjectile;
    if (thing->isFullGround())
        m_flags |= TileFlag::FullGround;
    if (thing->hasElevation())
        ++m_elevationCount;
}

// Both the flags and the elevation count start from zero, because applyThingFlags adds to what it
// finds.
void Tile::recomputeFlags()
{
    m_flags = 0;
    m_elevationCount = 0;
    recountCreatureRange();
    for (const ThingPtr& thing : m_things)
        applyThingFlags(thing);
    publishWalkFacts();
}

void Tile::recountCreatureRange()
{
    m_firstCreature = m_lastCreature = -1;
    for (size_t i = 0; i < m_things.size(); ++i) {
        if (!m_things[i]->isCreature())
            continue;
        if (m_firstCreature == -1)
            m_firstCreature = static_cast<int16_t>(i);
        m_lastCreature = static_cast<int16_t>(i);
    }
}

// Keeps the range right without a new scan. With creatures at 2 to 3, an item inserted at 1 moves
// the range to 3 to 4; a creature inserted at 2 first moves it the same way, then pulls the start
// back to 2.
void Tile::shiftCreatureRange(int index, const ThingPtr& thing)
{
    if (m_firstCreature != -1 && m_firstCreature >= index)
        ++m_firstCreature;
    if (m_lastCreature != -1 && m_lastCreature >= index)
        ++m_lastCreature;
    if (!thing->isCreature())
        return;
    // In an empty range both ends are -1, so the first creature sets both to its own index.
    if (m_firstCreature == -1 || m_firstCreature > index)
        m_firstCreature = static_cast<int16_t>(index);
    if (m_lastCreature < index)
        m_lastCreature = static_cast<int16_t>(index);
}

void Tile::renumberStackPositions()
{
    for (size_t i = 0; i < m_things.size(); ++i)
        m_things[i]->setStackPos(static_cast<int8_t>(i));
}

void Tile::accumulateElevation(const ThingPtr& thing, uint8_t& elevation)
{
    accumulateElevation(thing->getThingType(), elevation);
}

void Tile::accumulateElevation(const ThingType* type, uint8_t& elevation)
{
    // One look-up of the type for both values.
    if (!type || !type->hasElevation())
        return;
    // Added up as int and limited before narrowing: 200 + 100 gives 300 and then the maximum,
    // where eight bits would wrap to 44.
    const int sum = elevation + type->getElevation();
    elevation = static_cast<uint8_t>(std::min<int>(sum, g_gameConfig.getTileMaxElevation()));
}

// The marked thing

void Tile::setMarkedThingColor(const Color& color)
{
    // An index past the end is passed over like NoMark, so this can be called on an empty stack.
    if (m_markedIndex != NoMark && m_markedIndex < m_things.size())
        m_things[m_markedIndex]->setMarkedColor(color);
}

// The marked index is maintained on unselected tiles too; only the colour depends on the
// selection. That lets select colour the right thing straight away.
void Tile::applyMark()
{
    if (m_selection != TileSelectType::None)
        setMarkedThingColor(Marker);
}

bool Tile::markFirst(int index)
{
    m_markedIndex = static_cast<uint8_t>(index);
    applyMark();
    return true;
}

// Picks the thing to highlight: a creature, then a common, a bottom and a top thing. Mode 2 turns
// the filters off and falls back to the last thing of the stack; other modes may end with no mark
// and false.
bool Tile::updateMarkedThing(int mode)
{
    const bool filtered = mode != 2;
    m_markedIndex = NoMark;
    if (const CreaturePtr creature = getTopCreature(false))
        return markFirst(creature->getStackPos());
    if (hasFlag(TileFlag::HasCommon)) {
        for (size_t i = 0; i < m_things.size(); ++i) {
            const Thing& thing = *m_things[i];
            if (!thing.isCommon() || !thing.isDrawable(Color::white))
                continue;
            if (filtered && thing.isIgnoreLook() && !thing.isUsable() && !thing.hasLight())
                continue;
            return markFirst(static_cast<int>(i));
        }
    }
    if (hasFlag(TileFlag::HasBottom)) {
        // Runs from the end down, so the uppermost bottom thing is marked, whereas among common
        // things the first in stack order is.
        for (int i = static_cast<int>(m_things.size()) - 1; i >= 0; --i) {
            const Thing& thing = *m_things[i];
            if (!thing.isOnBottom() || !thing.isDrawable(Color::white))
                continue;
            if (filtered && (thing.isIgnoreLook() || thing.isFluidContainer()))
                continue;
            return markFirst(i);
        }
    }
    if (hasFlag(TileFlag::HasTop)) {
        for (int i = static_cast<int>(m_things.size()) - 1; i >= 0; --i) {
            const Thing& thing = *m_things[i];
            // Only an unbroken run of top things at the end of the stack is considered; the first
            // thing of another kind ends the search.
            if (!thing.isOnTop())
                break;
            if (!thing.isDrawable(Color::white))
                continue;
            if (filtered && (thing.isIgnoreLook() || !thing.hasLensHelp()))
                continue;
            return markFirst(i);
        }
    }
    if (filtered)
        return false;
    return markFirst(static_cast<int>(static_cast<uint8_t>(m_things.size() - 1)));
}

void Tile::select(TileSelectType type)
{
    m_selection = type;
    // The unfiltered choice needs a stack that is not empty, since its fallback index is the size
    // minus one.
    if (type == TileSelectType::Extended && !m_things.empty())
        updateMarkedThing(2);
    setMarkedThingColor(Marker);
}

void Tile::unselect()
{
    const TileSelectType before = m_selection;
    // Reset before the mark is chosen again: applyMark then adds no colour, and only the index
    // returns to the filtered choice.
    m_selection = TileSelectType::None;
    setMarkedThingColor(Color::white);
    if (before == TileSelectType::Extended)
        updateMarkedThing(1);
}

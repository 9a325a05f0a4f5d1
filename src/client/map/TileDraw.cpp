// A tile drawn by the map passes: its layers in a fixed order in the map
// pass, the lights of its things in the light pass, and the culling of tiles
// at the view's edges. Everything here only records draws; what a tile's
// stack drew plainly is kept and drawn again while the stack is unchanged.
#include "client/map/Tile.h"

#include "client/world/LocalPlayer.h"
#include "client/core/GameConfig.h"
#include "client/map/Map.h"
#include "client/map/MapDrawInfo.h"
#include "client/map/TilePlainRecord.h"
#include "client/world/WorldSession.h"
#include "client/world/Creature.h"
#include "client/world/Effect.h"
#include "client/world/Item.h"
#include "client/world/StaticText.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/core/Clock.h"
#include "framework/graphics/DrawPool.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/TextureAtlas.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t DrawThings = Creature::DrawThings;
constexpr uint32_t LightPass = Creature::DrawLights;
constexpr uint32_t CreatureInformation = Creature::DrawBars | Creature::DrawNames | Creature::DrawManaBar;

// Draw orders inside a floor: single-square grounds under single-square
// borders under everything else, effects on top when asked.
constexpr DrawOrder GroundOrder = 0;
constexpr DrawOrder BorderOrder = 1;
constexpr DrawOrder ThingOrder = 2;
constexpr DrawOrder EffectOnTopOrder = 3;

// The type whose flags place a thing in the stack; creatures have none of them.
// An item's is looked up without the virtual call.
const ThingType* stackType(const Thing& thing)
{
    if (thing.isItem())
        return static_cast<const Item&>(thing).Item::getThingType();
    return thing.isCreature() ? nullptr : thing.getThingType();
}

Point lifted(const Point& point, uint8_t elevation, float scale)
{
    const auto lift = static_cast<int>(elevation * scale);
    return point - Point(lift, lift);
}

// What the tile's loops draw items plainly with, looked up once for a run of
// them: the pool, when things are drawn into it unscaled and without a shader
// in its state (null otherwise), the sprite size and the frame clock. On a
// tile whose things are not drawn (culled at the view's edge) the pool is
// kept while no only-once value waits for a draw: a plain item then only
// keeps its texture in use, which is all its draw would do.
struct PlainPass
{
    DrawPool* pool;
    int64_t now;
    uint8_t spriteSize;
    bool drawing;
};

PlainPass plainPass(uint32_t flags)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    const bool drawing = (flags & DrawThings) != 0;
    if (pool &&
        (drawing ? pool->getScaleFactor() != 1.0f || std::as_const(*pool).getCurrentState().shaderProgram
                 : flags == LightPass || pool->hasOnlyOnceValues()))
        pool = nullptr;
    return {pool, g_clock.millis(), g_gameConfig.getSpriteSize(), drawing};
}

// The draw order of a thing of that type in the stack.
DrawOrder stackOrder(const ThingType& type)
{
    if (type.isSingleGround())
        return GroundOrder;
    return type.isSingleGroundBorder() ? BorderOrder : ThingOrder;
}

// Most things on the map are items drawn plainly, straight into the pool's run
// from the tile's loop, at the point already raised by the elevation below:
// false, with nothing drawn, for any other thing, which takes
// drawStackedThing. The caller has set the draw order (the type's
// stackOrder) and resets it after the loop.
[[gnu::always_inline]] inline bool drawPlainItem(const PlainPass& pass, const Thing& thing, const ThingType* type,
                                                 const Point& at, PlainDrawNote* note)
{
    if (!pass.pool || !type || !thing.isItem())
        return false;
    if (!pass.drawing)
        return static_cast<const Item&>(thing).keepPlainlyInUse(*type, pass.now);
    return static_cast<const Item&>(thing).drawPlainly(*pass.pool, *type, at, pass.spriteSize, pass.now, note);
}

// Notes a plain draw for the tile's record (lift: where it landed relative to
// the tile's point): false when it cannot be replayed, or draws from another
// atlas layer than the draws noted before it.
[[gnu::noinline]] bool notePlain(TilePlainRecord& record, const PlainDrawNote& note, const ThingType& type,
                                 const Point& lift, DrawOrder order)
{
    if (!note.layer || (record.layer && note.layer != record.layer))
        return false;
    Rect placed = note.placed;
    placed.translate(lift);
    const Rect& src = note.src;
    // Kept in 16 bits each: whatever does not fit is not recorded.
    const auto fits = [](int value, int low, int high) { return value >= low && value <= high; };
    for (const int value : {placed.x1, placed.y1, placed.x2, placed.y2})
        if (!fits(value, INT16_MIN, INT16_MAX))
            return false;
    for (const int value : {src.x1, src.y1, src.x2, src.y2})
        if (!fits(value, 0, UINT16_MAX))
            return false;
    record.layer = note.layer;
    TilePlainRecord::Draw& draw = record.draws.emplace_back();
    draw.share = DrawPool::recordedShare(src, order);
    draw.placed = {static_cast<int16_t>(placed.x1), static_cast<int16_t>(placed.y1), static_cast<int16_t>(placed.x2),
                   static_cast<int16_t>(placed.y2)};
    draw.src = {static_cast<uint16_t>(src.x1), static_cast<uint16_t>(src.y1), static_cast<uint16_t>(src.x2),
                static_cast<uint16_t>(src.y2)};
    draw.order = order;
    if (std::find(record.types.begin(), record.types.end(), &type) == record.types.end())
        record.types.push_back(&type);
    record.orders = static_cast<uint8_t>(record.orders | 1u << order);
    return true;
}

}

bool Tile::filterDrawFlags(uint32_t& flags, const Position& camera, const AwareArea& range) const
{
    const auto dz = static_cast<int8_t>(m_position.z - camera.z);
    // The square as seen from the camera floor.
    const int64_t dx = int64_t{m_position.x} + dz - camera.x;
    const int64_t dy = int64_t{m_position.y} + dz - camera.y;
    const bool elevated = hasElevation(1) && hasFlag(TileFlag::Raised);
    const bool walking = !m_walkingCreatures.empty();
    const bool wide = hasFlag(TileFlag::Wide);
    const bool displaced = hasFlag(TileFlag::Displacement);

    const bool culled = -dx >= range.left || (dx == range.right && !wide && !displaced && !elevated && !walking) ||
        -dy >= range.top ||
        (dy == range.bottom && !hasFlag(TileFlag::Tall) && !hasFlag(TileFlag::VeryWide) && !displaced && !elevated &&
         !walking) ||
        (((dx > range.right && !(wide && displaced && elevated)) || dy > range.bottom) &&
         !hasFlag(TileFlag::VeryTall));
    if (culled) {
        flags &= ~DrawThings;
        if (!hasFlag(TileFlag::HasLight))
            flags &= ~LightPass;
        if (!hasFlag(TileFlag::HasCreature))
            flags &= ~CreatureInformation;
    }
    return flags != 0;
}

void Tile::draw(const Point& dest, const MapDrawInfo& info, uint32_t flags, LightView* lightView)
{
    m_lastDrawPoint = dest;
    if (m_fill.getAlphaF() > 0.0f) {
        const int sprite = g_gameConfig.getSpriteSize();
        g_drawPool.addFilledRect(Rect(dest, sprite, sprite), m_fill);
        return;
    }

    uint8_t elevation = 0;
    PlainPass pass = plainPass(flags);
    // Walkers and the tile's own effects draw between the loops: a tile
    // without them may replay what the loops drew last time.
    const bool recordable = pass.pool && pass.drawing && m_walkingCreatures.empty() && !hasAttachedEffects() &&
        KeptPictures::reuse(KeptPictures::SquareReplay, true);
    const PlainReplay replay = recordable && m_plainRecord
        ? replayPlainDraws(*pass.pool, dest, pass.now, pass.spriteSize, elevation)
        : PlainReplay::Stale;
    if (replay != PlainReplay::Replayed) {
        // Noting each plain draw while all of them are, unless the record
        // holds and only the pool's runs were missing.
        TilePlainRecord* record =
            recordable && replay == PlainReplay::Stale ? beginPlainRecord(*pass.pool, pass.spriteSize) : nullptr;
        const auto giveUpRecord = [&](uint8_t retryIn) {
            record->retryIn = retryIn;
            record = nullptr;
        };
        // Where a plain item lands: dest raised by the elevation so far.
        Point at = dest;
        // What a plain draw tells the record.
        PlainDrawNote note;
        size_t index = 0;
        // An item drawn plainly, its elevation added; the pass is looked up
        // again after any other draw, which may change the pool's state and
        // resets its draw order. In the loop over common things the order is
        // known (no ground, no border) and set once, and again after such a
        // draw. Inline in each loop: called, it would cost about a tenth of
        // the draw.
        const auto drawStacked = [&](const ThingPtr& thing, const ThingType* type,
                                     bool common) __attribute__((always_inline)) {
            if (!common && pass.pool)
                pass.pool->setDrawOrder(type ? stackOrder(*type) : ThingOrder);
            if (drawPlainItem(pass, *thing, type, at, record ? &note : nullptr)) {
                if (record && !notePlain(*record, note, *type, at - dest, common ? ThingOrder : stackOrder(*type)))
                    giveUpRecord(TilePlainRecord::RetrySoon);
                if (type->hasElevation()) {
                    accumulateElevation(type, elevation);
                    at = lifted(dest, elevation, 1.0f);
                }
                return;
            }
            if (record)
                giveUpRecord(TilePlainRecord::RetryAfter);
            drawStackedThing(thing, type, dest, flags, elevation, nullptr);
            at = lifted(dest, elevation, 1.0f);
            pass = plainPass(flags);
            if (common && pass.pool)
                pass.pool->setDrawOrder(ThingOrder);
        };
        for (; index < m_things.size(); ++index) {
            const ThingPtr& thing = m_things[index];
            const ThingType* type = stackType(*thing);
            if (!type || (!type->isGround() && !type->isGroundBorder()))
                break;
            drawStacked(thing, type, false);
        }
        if (pass.pool)
            pass.pool->resetDrawOrder();

        if (!m_walkingCreatures.empty()) {
            g_drawPool.setDrawOrder(ThingOrder);
            for (const CreaturePtr& creature : m_walkingCreatures)
                if (drawsWalkerBeforeBottom(creature))
                    drawWalkingCreature(creature, info, dest, flags, nullptr);
            g_drawPool.resetDrawOrder();
            pass = plainPass(flags);
        }

        for (; index < m_things.size(); ++index) {
            const ThingPtr& thing = m_things[index];
            const ThingType* type = stackType(*thing);
            if (!type || !type->isOnBottom())
                break;
            drawStacked(thing, type, false);
        }
        if (pass.pool)
            pass.pool->resetDrawOrder();

        if (hasAttachedEffects()) {
            drawAttachedEffect(dest, dest, lightView, false);
            pass = plainPass(flags);
        }

        if (hasFlag(TileFlag::HasCommon)) {
            // The type is looked up once for the test and the draw. The
            // things the loops above drew are grounds, borders and bottom
            // items, which this loop leaves out anyway: it stops where they
            // end.
            const auto end = m_things.rend() - static_cast<std::ptrdiff_t>(std::min(index, m_things.size()));
            if (pass.pool)
                pass.pool->setDrawOrder(ThingOrder);
            for (auto it = m_things.rbegin(); it != end; ++it) {
                const Thing& thing = **it;
                if (thing.isCreature())
                    continue;
                const ThingType* type = stackType(thing);
                if (!type || !type->isStackedApart())
                    drawStacked(*it, type, true);
            }
            if (pass.pool)
                pass.pool->resetDrawOrder();
        }
        if (record)
            finishPlainRecord(*record, elevation);
    }

    if (m_linkedTiles) {
        for (const TilePtr& linked : *m_linkedTiles) {
            linked->drawCreatures(info, linked->m_lastDrawPoint, flags, true, elevation, nullptr);
            linked->drawTopThings(linked->m_lastDrawPoint, flags, true);
        }
    }

    // Most tiles hold no creature: only the local player may show on one,
    // walking ahead of the server.
    if (hasFlag(TileFlag::HasCreature) || !m_walkingCreatures.empty())
        drawCreatures(info, dest, flags, false, elevation, nullptr);
    else if (m_drawsItself)
        drawLocalPlayerAhead(dest, flags, elevation, nullptr);
    // Most tiles have neither: the call is saved.
    if (!m_effects.empty() || hasFlag(TileFlag::HasTop))
        drawTopThings(dest, flags, false);
    if (hasAttachedEffects())
        drawAttachedEffect(dest, dest, lightView, true);
    if (hasAttachedParticles())
        drawAttachedParticlesEffect(dest);
}

Tile::PlainReplay Tile::replayPlainDraws(DrawPool& pool, const Point& dest, int64_t now, uint8_t spriteSize,
                                         uint8_t& elevation)
{
    TilePlainRecord& record = *m_plainRecord;
    const TextureAtlasPtr& atlas = pool.getAtlas();
    if (!record.valid || record.pool != &pool || record.spriteSize != spriteSize)
        return PlainReplay::Stale;
    const bool unchanged = record.typeEpoch == ThingType::plainDrawEpoch() &&
        record.atlasPlaces == (atlas ? atlas->getPlaceChanges() : 0) &&
        holdsRecordedThings(record, AttachableObject::lookEpoch());
    if (!KeptPictures::reuse(KeptPictures::SquareReplay, unchanged))
        return PlainReplay::Stale;
    // The draws continue the pool's open runs, or the loops draw.
    std::array<CoordsBuffer*, DrawPool::DrawOrders> targets{};
    for (DrawOrder order = 0; order < DrawPool::DrawOrders; ++order) {
        if ((record.orders & 1u << order) == 0)
            continue;
        targets[order] = pool.layerRunTarget(order, *record.layer);
        if (!targets[order])
            return PlainReplay::NoRun;
    }
    if (now - record.keptInUseAt >= TilePlainRecord::KeepInUseEvery) {
        for (const ThingType* type : record.types)
            type->keepInUse(now);
        record.keptInUseAt = now;
    }
#if defined(__SSE2__) && defined(__x86_64__)
    const __m128i at = _mm_set_epi32(dest.y, dest.x, dest.y, dest.x);
    for (const TilePlainRecord::Draw& draw : record.draws)
        pool.addRecordedToRun(*targets[draw.order], draw.placedAt(at), draw.srcLanes(), draw.share);
#else
    for (const TilePlainRecord::Draw& draw : record.draws)
        pool.addRecordedToRun(*targets[draw.order], draw.placedAt(dest), draw.srcRect(), draw.share);
#endif
    elevation = record.elevation;
    pool.resetDrawOrder();
    return PlainReplay::Replayed;
}

bool Tile::holdsRecordedThings(TilePlainRecord& record, uint64_t looks) const
{
    // The epoch is read before the keys: a change made after them moves it
    // on again.
    const std::vector<const Thing*>& things = record.things;
    const size_t count = m_things.size();
    if (things.size() != count)
        return false;
    if (looks == record.lookEpoch) {
        for (size_t i = 0; i < count; ++i)
            if (m_things[i].get() != things[i])
                return false;
        return true;
    }
    for (size_t i = 0; i < count; ++i) {
        const Thing* thing = m_things[i].get();
        if (thing != things[i] || thing->plainDrawKey() != record.keys[i])
            return false;
    }
    record.lookEpoch = looks;
    return true;
}

TilePlainRecord* Tile::beginPlainRecord(const DrawPool& pool, uint8_t spriteSize)
{
    if (!m_plainRecord)
        m_plainRecord = std::make_unique<TilePlainRecord>();
    TilePlainRecord& record = *m_plainRecord;
    record.valid = false;
    if (record.retryIn > 0) {
        --record.retryIn;
        return nullptr;
    }
    // Read before the things: a change while they are drawn stales the record.
    const TextureAtlasPtr& atlas = pool.getAtlas();
    const uint64_t types = ThingType::plainDrawEpoch();
    const uint64_t places = atlas ? atlas->getPlaceChanges() : 0;
    const uint64_t looks = AttachableObject::lookEpoch();
    // Noted once the stack held for a pass: a stack that changes at every
    // pass is only drawn.
    if (record.pending && record.pool == &pool && record.spriteSize == spriteSize && record.typeEpoch == types &&
        record.atlasPlaces == places && holdsRecordedThings(record, looks)) {
        record.pending = false;
        record.layer = nullptr;
        record.orders = 0;
        record.draws.clear();
        record.types.clear();
        return &record;
    }
    record.pending = true;
    record.pool = &pool;
    record.spriteSize = spriteSize;
    record.typeEpoch = types;
    record.atlasPlaces = places;
    record.lookEpoch = looks;
    record.storeThings(m_things);
    record.keys.clear();
    for (const ThingPtr& thing : m_things)
        record.keys.push_back(thing->plainDrawKey());
    return nullptr;
}

void Tile::finishPlainRecord(TilePlainRecord& record, uint8_t elevation)
{
    // The things are those the record held, the draws and types noted since.
    record.keptInUseAt = g_clock.millis();
    record.elevation = elevation;
    record.valid = true;
}

void Tile::drawThing(const ThingPtr& thing, const Point& point, uint32_t flags, uint8_t& elevation,
                     LightView* lightView)
{
    if (flags == LightPass) {
        const Point at = elevation == 0 ? point : lifted(point, elevation, g_drawPool.getScaleFactor());
        thing->drawLight(at, lightView);
        return;
    }
    drawStackedThing(thing, stackType(*thing), point, flags, elevation, lightView);
}

void Tile::drawStackedThing(const ThingPtr& thing, const ThingType* type, const Point& point, uint32_t flags,
                            uint8_t& elevation, LightView* lightView)
{
    const Point at = elevation == 0 ? point : lifted(point, elevation, g_drawPool.getScaleFactor());
    if (flags == LightPass) {
        thing->drawLight(at, lightView);
        return;
    }
    DrawOrder order = ThingOrder;
    if (type && type->isSingleGround())
        order = GroundOrder;
    else if (type && type->isSingleGroundBorder())
        order = BorderOrder;
    else if (thing->isEffect() && g_app.isDrawingEffectsOnTop())
        order = EffectOnTopOrder;
    // Looked up once for both calls: the pool stays selected through the draw.
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (pool)
        pool->setDrawOrder(order);
    thing->draw(at, (flags & DrawThings) != 0, lightView);
    // A creature's type is not the stack's: looked up apart.
    if (!type)
        accumulateElevation(thing, elevation);
    else if (type->hasElevation())
        accumulateElevation(type, elevation);
    if (pool)
        pool->resetDrawOrder();
}

// A walker stepping diagonally through the square's corner (north-east or
// south-west) toward another square lies under the square's bottom items.
bool Tile::drawsWalkerBeforeBottom(const CreaturePtr& creature) const
{
    const Zrc::Direction direction = creature->getDirection();
    return (direction == Zrc::NorthEast || direction == Zrc::SouthWest) &&
        creature->getWalkDestination() != m_position;
}

void Tile::drawWalkingCreature(const CreaturePtr& creature, const MapDrawInfo& info, const Point& point,
                               uint32_t flags, LightView* lightView)
{
    const float scale = g_drawPool.getScaleFactor();
    const int sprite = g_gameConfig.getSpriteSize();
    const Position position = creature->getPosition();
    const int elevation = creature->getDisplayElevation();
    const auto along = [&](int origin, int64_t squares) {
        return static_cast<int>(static_cast<float>(origin) +
                                static_cast<float>(squares * sprite - elevation) * scale);
    };
    const Point at(along(point.x, int64_t{position.x} - m_position.x),
                   along(point.y, int64_t{position.y} - m_position.y));
    if (flags == LightPass) {
        creature->drawLight(at, lightView);
        return;
    }
    creature->draw(at, (flags & DrawThings) != 0, nullptr);
    const auto raised = static_cast<int>(static_cast<float>(elevation) * scale);
    creature->drawOverheadInfo(info, at + Point(raised, raised), flags);
}

void Tile::drawCreatures(const MapDrawInfo& info, const Point& point, uint32_t flags, bool forced, uint8_t elevation,
                         LightView* lightView)
{
    if (!forced && !m_drawsItself)
        return;

    bool drewLocalPlayer = false;
    if (hasFlag(TileFlag::HasCreature)) {
        for (size_t i = 0; i < m_things.size(); ++i) {
            // Copied: a creature's draw may change the stack.
            const ThingPtr thing = m_things[i];
            if (!thing->isCreature())
                continue;
            const auto creature = std::static_pointer_cast<Creature>(thing);
            if (creature->isWalking())
                continue;
            if (creature->isLocalPlayer()) {
                if (creature->getPosition() != m_position)
                    continue;
                drewLocalPlayer = true;
            }
            drawThing(creature, point, flags, elevation, lightView);
            creature->drawOverheadInfo(info, point, flags);
        }
    }

    if (!m_walkingCreatures.empty()) {
        g_drawPool.setDrawOrder(ThingOrder);
        for (const CreaturePtr& creature : m_walkingCreatures)
            if (!drawsWalkerBeforeBottom(creature))
                drawWalkingCreature(creature, info, point, flags, lightView);
        g_drawPool.resetDrawOrder();
    }

    if (!drewLocalPlayer)
        drawLocalPlayerAhead(point, flags, elevation, lightView);
}

void Tile::drawLocalPlayerAhead(const Point& point, uint32_t flags, uint8_t elevation, LightView* lightView)
{
    // A player walking ahead of the server shows on its destination at once.
    const LocalPlayerPtr& player = WorldSession::installed().getLocalPlayer();
    if (player && !player->isWalking() && player->getPosition() == m_position)
        drawThing(player, point, flags, elevation, lightView);
}

void Tile::drawTopThings(const Point& point, uint32_t flags, bool forced)
{
    if (!forced && !m_drawsItself)
        return;
    // What lies below does not raise effects and top items.
    uint8_t elevation = 0;
    for (const EffectPtr& effect : m_effects)
        drawThing(effect, point, flags & DrawThings, elevation, nullptr);
    if (hasFlag(TileFlag::HasTop)) {
        for (const ThingPtr& thing : m_things)
            if (thing->isOnTop())
                drawThing(thing, point, flags & DrawThings, elevation, nullptr);
    }
}

void Tile::drawLight(const MapDrawInfo& info, const Point& dest, LightView* lightView)
{
    const float scale = g_drawPool.getScaleFactor();
    uint8_t elevation = 0;
    for (const ThingPtr& thing : m_things) {
        if (thing->isCreature())
            continue;
        thing->drawLight(lifted(dest, elevation, scale), lightView);
        accumulateElevation(thing, elevation);
    }
    drawCreatures(info, dest, LightPass, true, elevation, lightView);
    for (const EffectPtr& effect : m_effects)
        effect->drawLight(lifted(dest, elevation, scale), lightView);
    drawAttachedLightEffect(dest, lightView);
}

void Tile::refreshLinkedTiles()
{
    unlinkTiles();
    linkTiles();
}

void Tile::unlinkTiles()
{
    m_drawsItself = true;
    if (m_linkedTiles)
        m_linkedTiles->clear();
}

void Tile::linkTiles()
{
    if (!hasFlag(TileFlag::LyingCorpse))
        return;
    if (!m_linkedTiles)
        m_linkedTiles = std::make_unique<std::vector<TilePtr>>();

    int columns = 0;
    int rows = 0;
    for (const ThingPtr& thing : m_things) {
        if (!thing->isLyingCorpse())
            continue;
        columns = std::max(columns, thing->getWidth() - 1);
        rows = std::max(rows, thing->getHeight() - 1);
    }
    for (int x = -columns; x <= 0; ++x) {
        for (int y = -rows; y <= 0; ++y) {
            if (x == 0 && y == 0)
                continue;
            const TilePtr& tile = g_map.getTile(m_position.offsetBy(x, y, 0));
            if (!tile)
                continue;
            tile->m_drawsItself = false;
            m_linkedTiles->push_back(tile);
        }
    }
}

void Tile::drawTexts(Point dest)
{
    // Each text keeps inside a 128 x 128 box around its point.
    const auto box = [](const Point& point) { return Rect(point.x - 64, point.y - 64, 128, 128); };
    const bool hasText = m_text && !m_text->getText().empty();
    const int64_t now = g_clock.millis();
    if (m_timerText && now < m_timerEnd) {
        // With a text too, the countdown goes 8 above the point and the text 8 below.
        if (hasText)
            dest.y -= 8;
        m_timerText->setText(fmt::format("{:.1f}", static_cast<double>(m_timerEnd - now) / 1000.0));
        m_timerText->drawAbove(dest, box(dest));
        dest.y += 16;
    }
    if (hasText)
        m_text->drawAbove(dest, box(dest));
}

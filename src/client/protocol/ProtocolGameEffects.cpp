// Short-lived things the server puts on the map (magic effects, missiles,
// animated texts), the sounds that come with spells, and the world's light.
#include "client/protocol/ProtocolGame.h"

#include "client/assets/ThingTypeManager.h"
#include "client/core/ThingValueCasts.h"
#include "client/game/Game.h"
#include "client/game/GameEvents.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "client/world/AnimatedText.h"
#include "client/world/Effect.h"
#include "client/world/Missile.h"
#include "framework/core/Logger.h"
#include "framework/sound/SoundManager.h"

namespace {

// This limit is compared with the protocol version, while the two below are compared with the
// client version, so the gates can switch independently.
constexpr uint16_t EffectListVersion = 1203;
constexpr uint16_t RemoveEffectVersion = 1320;
constexpr uint16_t EffectIdShiftVersion = 750;

// Leading byte of each sub-record in a magic effect list. Values 1 and 2 have no name here, but
// the list parser still reads their one-byte payload.
enum EffectListKind : uint8_t {
    ListEnd = 0,
    ListEffect = 3,
    ListMissileFrom = 4,
    ListMissileTo = 5,
    ListSound = 6,
    ListSecondarySound = 7,
};

// Holds the one sink that all effect messages share, built on first use. It returns a reference to
// the pointer itself so that setSoundSink can replace it in place.
std::shared_ptr<ProtocolSoundSink>& soundSink()
{
    static std::shared_ptr<ProtocolSoundSink> sink = std::make_shared<ProtocolSoundSink>();
    return sink;
}

MapPosition toMapPosition(const Position& position)
{
    return {position.x, position.y, position.z};
}

// An unknown id is logged and nothing is put on the map. The parsers call this after reading all
// the fields of the effect, so a rejected id leaves the read position correct.
void addEffect(uint16_t id, uint8_t alphaSlot, const Position& position)
{
    if (!g_things.isValidThingTypeId(id, ThingCategoryEffect)) {
        g_logger.traceError("invalid effect id {}", id);
        return;
    }
    const auto effect = std::make_shared<Effect>();
    effect->setId(id);
    effect->setAlphaSlot(alphaSlot);
    g_map.addThing(effect, position, -1);
}

// The path runs between from and to, while position only names the tile the missile is added at.
// The two are separate because a listed missile may end, rather than start, at the message's
// position.
void addMissile(uint16_t id, uint8_t alphaSlot, const Position& from, const Position& to, const Position& position)
{
    if (!g_things.isValidThingTypeId(id, ThingCategoryMissile)) {
        g_logger.traceError("invalid missile id {}", id);
        return;
    }
    const auto missile = std::make_shared<Missile>();
    missile->setId(id);
    missile->setAlphaSlot(alphaSlot);
    missile->setPath(from, to);
    g_map.addThing(missile, position, -1);
}

}

void ProtocolSoundSink::playSound(uint8_t source, uint16_t soundEffectId, const Position& position)
{
    g_sounds.playProtocolSound(source, soundEffectId, toMapPosition(position));
}

void ProtocolSoundSink::playSecondarySound(uint8_t first, uint8_t source, uint16_t soundEffectId,
                                           const Position& position)
{
    g_sounds.playProtocolSecondarySound(first, source, soundEffectId, toMapPosition(position));
}

// A null sink restores the default one, so the stored pointer is never empty and the list parser
// can call it unchecked.
void ProtocolGame::setSoundSink(std::shared_ptr<ProtocolSoundSink> sink)
{
    soundSink() = sink ? std::move(sink) : std::make_shared<ProtocolSoundSink>();
}

void ProtocolGame::parseWorldLight(const InputMessagePtr& message)
{
    // Copied before the new light is set, because the comparison and the event below both need the
    // previous values.
    const Light old = g_map.getAmbientLight();
    const uint8_t intensity = message->getU8();
    const uint8_t color = message->getU8();
    g_map.setAmbientLight(Light(intensity, color));
    // A message that repeats the current intensity and color raises no event.
    if (intensity != old.intensity || color != old.color)
        raiseGameEvent("onWorldLightChange", g_map.getAmbientLight(), old);
}

void ProtocolGame::parseMagicEffect(const InputMessagePtr& message)
{
    const Position position = getPosition(message);
    // From this version on, the position is followed by a list of sub-records instead of a single
    // id. The position is read once and serves the whole list.
    if (g_game.getProtocolVersion() >= EffectListVersion) {
        parseMagicEffectList(message, position);
        return;
    }
    uint16_t id = g_game.getFeature(Zrc::GameFeatureMagicEffectU16) ? message->getU16() : message->getU8();
    // Up to and including version 750, ids arrive one lower than the effect types: 0 means effect
    // 1. The 16-bit id lets a byte of 255 become 256 instead of wrapping to 0.
    if (g_game.getClientVersion() <= EffectIdShiftVersion)
        ++id;
    addEffect(id, 0, position);
}

// Reads sub-records until the end marker. They carry no length, so each case must consume exactly
// its own fields, or the next kind would be read from the middle of a payload.
void ProtocolGame::parseMagicEffectList(const InputMessagePtr& message, const Position& position)
{
    const bool wideIds = g_game.getFeature(Zrc::GameFeatureEffectListU16);
    const bool alphaSlots = g_game.getFeature(Zrc::GameFeatureEffectAlphaSlots);
    const auto readId = [&] { return wideIds ? message->getU16() : static_cast<uint16_t>(message->getU8()); };
    for (uint8_t kind = message->getU8(); kind != ListEnd; kind = message->getU8()) {
        switch (kind) {
            // The byte is read and dropped only to reach the next kind.
            case 1:
            case 2: message->getU8(); break;
            case ListEffect: {
                const uint16_t id = readId();
                // The slot byte is present only with the feature; reading it without the feature
                // would swallow the next kind.
                const uint8_t alphaSlot = alphaSlots ? message->getU8() : 0;
                addEffect(id, alphaSlot, position);
                break;
            }
            case ListMissileFrom:
            case ListMissileTo: {
                const uint16_t id = readId();
                // The offsets are signed bytes: 0xFE is -2, so from x 100 the other end lies at
                // 98. Without the cast it would land at 354.
                const auto dx = static_cast<int8_t>(message->getU8());
                const auto dy = static_cast<int8_t>(message->getU8());
                const uint8_t alphaSlot = alphaSlots ? message->getU8() : 0;
                // No floor offset is sent, so both ends share the same z.
                const Position other(position.x + dx, position.y + dy, position.z);
                // An invalid id drops its own sub-record only: its fields are
                // all read, so the list goes on in step.
                if (kind == ListMissileFrom)
                    addMissile(id, alphaSlot, position, other, position);
                else
                    addMissile(id, alphaSlot, other, position, position);
                break;
            }
            case ListSound: {
                const uint8_t source = message->getU8();
                const uint16_t soundId = message->getU16();
                soundSink()->playSound(source, soundId, position);
                break;
            }
            case ListSecondarySound: {
                const uint8_t first = message->getU8();
                const uint8_t source = message->getU8();
                const uint16_t soundId = message->getU16();
                soundSink()->playSecondarySound(first, source, soundId, position);
                break;
            }
            default: break;
        }
    }
}

// Both fields are read before the id is checked, so each early return leaves the message at the
// next opcode.
void ProtocolGame::parseRemoveMagicEffect(const InputMessagePtr& message)
{
    const Position position = getPosition(message);
    const uint16_t id = g_game.getFeature(Zrc::GameFeatureEffectListU16) ? message->getU16() : message->getU8();
    if (!g_things.isValidThingTypeId(id, ThingCategoryEffect)) {
        g_logger.traceWarning("[ProtocolGame::parseRemoveMagicEffect] - Invalid effectId type {}", id);
        return;
    }
    const TilePtr& tile = g_map.getTile(position);
    if (!tile)
        return;
    // One message removes at most the one effect found; if the tile has no such effect, nothing
    // happens.
    if (const EffectPtr effect = tile->findEffect(id))
        g_map.removeThing(effect);
}

void ProtocolGame::parseAnimatedText(const InputMessagePtr& message)
{
    const Position position = getPosition(message);
    const uint8_t color = message->getU8();
    const std::string text = message->getString();
    g_map.addAnimatedText(std::make_shared<AnimatedText>(text, color), position);
}

// One opcode has two layouts: version 1319 still reads a color and a text here, 1320 reads an
// effect id to remove.
void ProtocolGame::parseRemoveEffectOrText(const InputMessagePtr& message)
{
    if (g_game.getClientVersion() >= RemoveEffectVersion)
        parseRemoveMagicEffect(message);
    else
        parseAnimatedText(message);
}

void ProtocolGame::parseDistanceMissile(const InputMessagePtr& message)
{
    const Position from = getPosition(message);
    const Position to = getPosition(message);
    const uint16_t id = g_game.getFeature(Zrc::GameFeatureDistanceEffectU16) ? message->getU16() : message->getU8();
    addMissile(id, 0, from, to, from);
}

// The values are dropped, but the length depends on the first byte: 0 to 2 is followed by two more
// bytes, 3 and above by none.
void ProtocolGame::parseMissileNotice(const InputMessagePtr& message)
{
    if (message->getU8() <= 2)
        message->getU16();
}

// A feature rather than a version number picks the layout, so it must be set before the first such
// message arrives.
void ProtocolGame::parseMissileGate(const InputMessagePtr& message)
{
    if (g_game.getFeature(Zrc::GameFeatureMissileNotice))
        parseMissileNotice(message);
    else
        parseDistanceMissile(message);
}

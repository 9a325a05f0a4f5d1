// The server's descriptions of the map: floors of tiles with runs of empty
// tiles carried from tile to tile and floor to floor, the strips of a step,
// floor changes, single-tile changes and the small movement messages.
#include "client/protocol/ProtocolGame.h"

#include "client/world/LocalPlayer.h"
#include "client/game/Game.h"
#include "client/core/GameConfig.h"
#include "client/game/GameEvents.h"
#include "client/map/Map.h"
#include "client/map/PositionValueCasts.h"
#include "client/world/Creature.h"
#include "client/core/ThingValueCasts.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/stdext/Exception.h"

#include <algorithm>

namespace {

// A u16 from this value up ends a tile, and its low byte counts the empty tiles that follow:
// 0xFF05 means five. Lower values begin a thing or the environment value.
constexpr uint16_t SkipMarker = 0xFF00;
// Bounds the loop over one tile, so a description without an end marker cannot keep it running.
constexpr int MaxStackPositions = 256;
// On the wire this means that no stack position is given; parseTileAddThing turns it into -1.
constexpr uint8_t AnyStackPos = 255;
// Reported to the game when the death message carries no penalty byte.
constexpr uint8_t DefaultPenalty = 100;

// Floor offsets of a floor change, fixed by the format.
constexpr int SurfaceOffset = 8;
// These match an underground range of 2. Going up from floor 10 to 9 loads floor 7, and 10 - 7 =
// 3; going down from 8 to 9 loads floor 11, and 8 - 11 = -3.
constexpr int UpperFloorOffset = 3;
constexpr int LowerFloorOffset = -3;

// A floor the map cannot hold ends the message: its floor loops would run
// past the floors that exist.
void checkFloor(int z)
{
    const int maxZ = g_gameConfig.getMapMaxZ();
    if (z < 0 || z > maxZ)
        throw stdext::exception("ProtocolGame: floor {} is outside the map's floors 0 to {}", z, maxZ);
}

// The counterpart of checkFloor that does not throw. Floor changes use it where a floor beyond the
// map just means there is nothing new to read.
bool isFloorOnMap(int z)
{
    return z >= 0 && z <= g_gameConfig.getMapMaxZ();
}

// The centre column counts too: 8 to the left and 9 to the right make 18.
int awareWidth(const AwareArea& area)
{
    return area.left + area.right + 1;
}

int awareHeight(const AwareArea& area)
{
    return area.top + area.bottom + 1;
}

// Half the size, one less on the near side of an even size.
uint8_t nearSide(uint8_t size)
{
    // With the far side at size / 2, the two sides and the centre add up to the size: 18 gives 8 +
    // 9 + 1, and 17 gives 8 + 8 + 1.
    return static_cast<uint8_t>(size / 2 - (size % 2 == 0 ? 1 : 0));
}

}

// Empties the tile, adds things until the end marker and returns the number of empty tiles after
// it. setFloorDescription carries that number on; without it the following tiles would be read
// from the wrong place.
uint8_t ProtocolGame::setTileDescription(const InputMessagePtr& message, const Position& position)
{
    g_map.cleanTile(position);
    // Starts out true when the feature is off, so no environment value is then expected.
    bool environmentRead = !g_game.getFeature(Zrc::GameFeatureEnvironmentEffect);
    const int maxThings = g_gameConfig.getTileMaxThings();
    for (int stackPos = 0; stackPos < MaxStackPositions; ++stackPos) {
        // Peeks first, because a value below the marker belongs to the next thing and must stay in
        // the message for getThing.
        if (message->peekU16() >= SkipMarker)
            return static_cast<uint8_t>(message->getU16() & 0xFF);
        if (!environmentRead) {
            // The environment value is read once per tile and dropped. It uses up a pass of the
            // loop, so the things after it start at stack position 1.
            message->getU16();
            environmentRead = true;
            continue;
        }
        // Only logs: the thing is still read and added, which keeps the message in step.
        if (stackPos > maxThings)
            g_logger.traceError("ProtocolGame::setTileDescription: too many things, pos={}, stackpos={}",
                                position.toString(), stackPos);
        const ThingPtr thing = getThing(message);
        if (thing && thing->isLocalPlayer())
            std::static_pointer_cast<LocalPlayer>(thing)->resetPreWalk();
        g_map.addThing(thing, position, static_cast<int16_t>(stackPos));
    }
    // Reached after 256 passes without an end marker; the caller then treats the next tile as
    // described.
    return 0;
}

// Reads the tiles column by column, y running fastest, which is the order the format fixes. skip
// is the run of empty tiles left over from the floor before, and the result is the run left for
// the next.
int ProtocolGame::setFloorDescription(const InputMessagePtr& message, int x, int y, int z, int width, int height,
                                      int offset, int skip)
{
    for (int nx = 0; nx < width; ++nx) {
        for (int ny = 0; ny < height; ++ny) {
            // Floors are drawn shifted against each other, so a floor two above the centre's is
            // read two squares further along x and y.
            const Position position(x + nx + offset, y + ny + offset, static_cast<uint8_t>(z));
            if (skip > 0) {
                // Tiles in a run take no bytes but are still emptied, so things from an earlier
                // description do not stay behind.
                g_map.cleanTile(position);
                --skip;
            } else {
                // The new run starts with the next tile: a result of 2 empties two tiles, and the
                // third is read from the message again.
                skip = setTileDescription(message, position);
            }
        }
    }
    return skip;
}

// Reads a block of tiles on every floor visible from z. The order of floors is part of the format,
// because skip runs on from one floor into the next. Whole maps and the strips of a step both come
// through here.
void ProtocolGame::setMapDescription(const InputMessagePtr& message, int x, int y, int z, int width, int height)
{
    checkFloor(z);
    const int maxZ = g_gameConfig.getMapMaxZ();
    const int seaFloor = g_gameConfig.getMapSeaFloor();
    const int range = g_gameConfig.getMapAwareUndergroundFloorRange();
    int skip = 0;
    if (z > seaFloor) {
        // Underground, floors go from top to bottom within the range and are clipped to the map.
        // From floor 8 with a range of 2 these are 6 to 10, at offsets 2 to -2.
        for (int nz = std::max(z - range, 0); nz <= std::min(z + range, maxZ); ++nz)
            skip = setFloorDescription(message, x, y, nz, width, height, z - nz, skip);
    } else {
        // From the sea floor up to the sky, floors go from the sea floor to 0 whatever z is. With
        // a sea floor of 7 and z of 5, the offsets run from -2 to 5.
        for (int nz = std::min(seaFloor, maxZ); nz >= 0; --nz)
            skip = setFloorDescription(message, x, y, nz, width, height, z - nz, skip);
    }
}

// Moves the map's centre and returns the player's previous position for the teleport event. It
// must run before announceOwnFloor, which sets m_mapKnown and would otherwise keep the player from
// being placed.
Position ProtocolGame::centreOnOwnFloor(const Position& position)
{
    const LocalPlayerPtr& player = g_game.getLocalPlayer();
    // Copied before setPosition below can change it; without a player it is a default Position.
    const Position oldPosition = player ? player->getPosition() : Position();
    if (!m_mapKnown && player)
        player->setPosition(position);
    g_map.setCentralPosition(position);
    return oldPosition;
}

// Tells the scripts about the new centre. onMapKnown is raised only while m_mapKnown is unset, and
// it is queued ahead of onMapDescription. Those two go through the dispatcher, while onTeleport is
// raised directly.
void ProtocolGame::announceOwnFloor(const Position& position, const Position& oldPosition)
{
    if (!m_mapKnown) {
        g_dispatcher.addEvent([] { raiseGameEvent("onMapKnown"); });
        m_mapKnown = true;
    }
    g_dispatcher.addEvent([] { raiseGameEvent("onMapDescription"); });
    raiseGameEvent("onTeleport", g_game.getLocalPlayer(), position, oldPosition);
}

void ProtocolGame::parseMapDescription(const InputMessagePtr& message)
{
    const Position position = getPosition(message);
    checkFloor(position.z);
    const Position oldPosition = centreOnOwnFloor(position);
    const AwareArea area = g_map.getAwareArea();
    // The block starts at the upper left corner of the aware area, so the centre lies area.left
    // columns and area.top rows into it.
    setMapDescription(message, position.x - area.left, position.y - area.top, position.z, awareWidth(area),
                      awareHeight(area));
    announceOwnFloor(position, oldPosition);
}

void ProtocolGame::parseFloorDescription(const InputMessagePtr& message)
{
    const Position position = getPosition(message);
    const uint8_t floor = message->getU8();
    checkFloor(position.z);
    // The floor comes in a byte of its own, apart from the position's z, so both need the check.
    checkFloor(floor);
    // Only the player's own floor moves the centre and is announced; any other floor just fills in
    // tiles.
    if (floor == position.z) {
        const Position oldPosition = centreOnOwnFloor(position);
        announceOwnFloor(position, oldPosition);
    }
    const AwareArea area = g_map.getAwareArea();
    // One message holds one floor, so the run of empty tiles starts at 0 and what is left of it is
    // dropped.
    setFloorDescription(message, position.x - area.left, position.y - area.top, floor, awareWidth(area),
                        awareHeight(area), position.z - floor, 0);
}

// Gives the centre before the step. Without the feature it is the map's own centre, so each step
// and floor change has to store its new centre, or the next one would start from an old place.
Position ProtocolGame::getSliceStart(const InputMessagePtr& message)
{
    return g_game.getFeature(Zrc::GameFeatureMapMovePosition) ? getPosition(message) : g_map.getCentralPosition();
}

void ProtocolGame::parseMapMoveNorth(const InputMessagePtr& message)
{
    Position position = getSliceStart(message);
    --position.y;
    const AwareArea area = g_map.getAwareArea();
    // The one row that comes into view at the top. With a centre y of 100 and area.top 6, the new
    // centre is 99 and the row is 93.
    setMapDescription(message, position.x - area.left, position.y - area.top, position.z, awareWidth(area), 1);
    g_map.setCentralPosition(position);
}

void ProtocolGame::parseMapMoveEast(const InputMessagePtr& message)
{
    Position position = getSliceStart(message);
    ++position.x;
    const AwareArea area = g_map.getAwareArea();
    // The one column that comes into view on the right. With a centre x of 100 and area.right 9,
    // the new centre is 101 and the column is 110.
    setMapDescription(message, position.x + area.right, position.y - area.top, position.z, 1, awareHeight(area));
    g_map.setCentralPosition(position);
}

void ProtocolGame::parseMapMoveSouth(const InputMessagePtr& message)
{
    Position position = getSliceStart(message);
    ++position.y;
    const AwareArea area = g_map.getAwareArea();
    // The new row lies at the bottom edge, measured from the centre after the step.
    setMapDescription(message, position.x - area.left, position.y + area.bottom, position.z, awareWidth(area), 1);
    g_map.setCentralPosition(position);
}

void ProtocolGame::parseMapMoveWest(const InputMessagePtr& message)
{
    Position position = getSliceStart(message);
    --position.x;
    const AwareArea area = g_map.getAwareArea();
    // The new column lies at the left edge, measured from the centre after the step.
    setMapDescription(message, position.x - area.left, position.y - area.top, position.z, 1, awareHeight(area));
    g_map.setCentralPosition(position);
}

void ProtocolGame::parseFloorChangeUp(const InputMessagePtr& message)
{
    const Position start = getSliceStart(message);
    // Kept as an int so that going up from floor 0 gives -1, which checkFloor refuses, instead of
    // wrapping to 255.
    const int z = start.z - 1;
    checkFloor(z);
    const AwareArea area = g_map.getAwareArea();
    const int seaFloor = g_gameConfig.getMapSeaFloor();
    const int range = g_gameConfig.getMapAwareUndergroundFloorRange();
    const int x = start.x - area.left;
    const int y = start.y - area.top;
    int skip = 0;
    if (z == seaFloor) {
        // Coming to the surface, the nearest floors were already in view from below. With a sea
        // floor of 7 and a range of 2, floor 8 showed 6 to 10, so 5 to 0 are new, at offsets 3 to
        // 8.
        for (int nz = std::min(seaFloor - range, static_cast<int>(g_gameConfig.getMapMaxZ())); nz >= 0; --nz)
            skip = setFloorDescription(message, x, y, nz, awareWidth(area), awareHeight(area), SurfaceOffset - nz,
                                       skip);
    } else if (z > seaFloor && isFloorOnMap(z - range)) {
        // Still underground, just one floor comes into view at the top of the range. Above the sea
        // floor nothing is read, as a surface view already covers every floor up to 0.
        setFloorDescription(message, x, y, z - range, awareWidth(area), awareHeight(area), UpperFloorOffset, skip);
    }
    // One floor up shifts the view by one square, so (100, 100, 8) becomes (101, 101, 7).
    const Position centre(start.x + 1, start.y + 1, static_cast<uint8_t>(z));
    g_map.setCentralPosition(centre);
    raiseGameEvent("onTeleport", g_game.getLocalPlayer(), centre, Position(start.x, start.y, static_cast<uint8_t>(z)));
}

void ProtocolGame::parseFloorChangeDown(const InputMessagePtr& message)
{
    const Position start = getSliceStart(message);
    const int z = start.z + 1;
    checkFloor(z);
    const AwareArea area = g_map.getAwareArea();
    const int maxZ = g_gameConfig.getMapMaxZ();
    const int underground = g_gameConfig.getMapUndergroundFloor();
    const int range = g_gameConfig.getMapAwareUndergroundFloorRange();
    const int x = start.x - area.left;
    const int y = start.y - area.top;
    int skip = 0;
    if (z == underground) {
        // Going below ground, the new floor and those under it within the range are read, each one
        // square further back: with floor 8 and a range of 2, floors 8, 9 and 10 get -1, -2 and
        // -3.
        int offset = -1;
        for (int nz = z; nz <= std::min(z + range, maxZ); ++nz, --offset)
            skip = setFloorDescription(message, x, y, nz, awareWidth(area), awareHeight(area), offset, skip);
    } else if (z > underground && z < maxZ - 1 && isFloorOnMap(z + range)) {
        // Deeper down, only the floor at the lower end of the range is new.
        setFloorDescription(message, x, y, z + range, awareWidth(area), awareHeight(area), LowerFloorOffset, skip);
    }
    // The shift is the reverse of going up: (100, 100, 7) becomes (99, 99, 8).
    const Position centre(start.x - 1, start.y - 1, static_cast<uint8_t>(z));
    g_map.setCentralPosition(centre);
    raiseGameEvent("onTeleport", g_game.getLocalPlayer(), centre, Position(start.x, start.y, static_cast<uint8_t>(z)));
}

void ProtocolGame::parseUpdateTile(const InputMessagePtr& message)
{
    const Position position = getPosition(message);
    // The returned run of empty tiles is dropped, since the message describes a single tile.
    setTileDescription(message, position);
}

void ProtocolGame::parseTileAddThing(const InputMessagePtr& message)
{
    const Position position = getPosition(message);
    // -1 gives the map no fixed stack position; it stays so without the feature or when the wire
    // says 255.
    int16_t stackPos = -1;
    if (g_game.getFeature(Zrc::GameFeatureUpdateTileStackPos)) {
        const uint8_t wire = message->getU8();
        if (wire != AnyStackPos)
            stackPos = wire;
    }
    const ThingPtr thing = getThing(message);
    g_map.addThing(thing, position, stackPos);
}

void ProtocolGame::parseTileTransformThing(const InputMessagePtr& message)
{
    const ThingPtr old = getMappedThing(message);
    // Read before old is checked, so the new thing's bytes are consumed even when there is nothing
    // to replace.
    const ThingPtr thing = getThing(message);
    if (!old) {
        g_logger.traceError("ProtocolGame::parseTileTransformThing: no thing");
        return;
    }
    // Position and stack position are taken before the removal, so the new thing can go exactly
    // where the old one was.
    const Position position = old->getPosition();
    const int stackPos = old->getStackPos();
    if (!g_map.removeThing(old)) {
        g_logger.traceError("ProtocolGame::parseTileTransformThing: unable to remove thing");
        return;
    }
    g_map.addThing(thing, position, static_cast<int16_t>(stackPos));
}

void ProtocolGame::parseTileRemoveThing(const InputMessagePtr& message)
{
    const ThingPtr thing = getMappedThing(message);
    if (!thing)
        g_logger.traceError("ProtocolGame::parseTileRemoveThing: no thing");
    else if (!g_map.removeThing(thing))
        g_logger.traceError("ProtocolGame::parseTileRemoveThing: unable to remove thing");
}

void ProtocolGame::parseCreatureMove(const InputMessagePtr& message)
{
    const ThingPtr thing = getMappedThing(message);
    // Read before the creature is checked, so the message is used up on the error path too.
    const Position destination = getPosition(message);
    if (!thing || !thing->isCreature()) {
        g_logger.traceError("ProtocolGame::parseCreatureMove: no creature found to move");
        return;
    }
    if (!g_map.removeThing(thing)) {
        g_logger.traceError("ProtocolGame::parseCreatureMove: unable to remove creature");
        return;
    }
    // Called while the creature is off the map, before addThing puts it at its destination.
    std::static_pointer_cast<Creature>(thing)->allowAppearWalk();
    g_map.addThing(thing, destination, -1);
}

void ProtocolGame::parseMapChangeAwareRange(const InputMessagePtr& message)
{
    const uint8_t width = message->getU8();
    const uint8_t height = message->getU8();
    // Half of 0 less one would wrap to 255 squares.
    if (width == 0 || height == 0) {
        g_logger.warning("ProtocolGame::parseMapChangeAwareRange: ignored an aware range of {} x {}", width, height);
        return;
    }
    // 18 x 14 becomes 8 and 6 on the near sides and 9 and 7 on the far ones. awareWidth and
    // awareHeight add the centre and get 18 and 14 back.
    g_map.setAwareArea({nearSide(width), nearSide(height), static_cast<uint8_t>(width / 2),
                        static_cast<uint8_t>(height / 2)});
    raiseGameEvent("onMapChangeAwareRange", width, height);
}

void ProtocolGame::parseWalkWait(const InputMessagePtr& message)
{
    // Read outside the player check, so the bytes are consumed even without a player.
    const uint16_t millis = message->getU16();
    if (const LocalPlayerPtr& player = g_game.getLocalPlayer())
        player->lockWalk(millis);
}

void ProtocolGame::parseCancelWalk(const InputMessagePtr& message)
{
    g_game.processWalkCancel(static_cast<Zrc::Direction>(message->getU8()));
}

void ProtocolGame::parseDeath(const InputMessagePtr& message)
{
    const uint8_t deathType = g_game.getFeature(Zrc::GameFeatureDeathType) ? message->getU8() : 0;
    uint8_t penalty = DefaultPenalty;
    // The penalty byte is there only for death type 0, which is also the type assumed when the
    // server sends none.
    if (g_game.getFeature(Zrc::GameFeaturePenalityOnDeath) && deathType == 0)
        penalty = message->getU8();
    // Later clients get one more byte at the end, which is read and dropped.
    if (g_game.getClientVersion() > 1280)
        message->getU8();
    g_game.processDeath(deathType, penalty);
}

/*
 * Answers the sound manager's queries by reading g_game, g_gameConfig and g_map afresh on each
 * call, with nothing cached. One stateless object with static storage serves as the hook, so the
 * pointer given to g_sounds stays valid while the program runs.
 */
#include "client/game/GameSoundHook.h"

#include "client/world/LocalPlayer.h"
#include "client/game/Game.h"
#include "client/core/GameConfig.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "framework/sound/SoundManager.h"

namespace {

const GameSoundHook s_hook;

}

uint16_t GameSoundHook::getClientVersion() const
{
    return g_game.getClientVersion();
}

uint16_t GameSoundHook::getProtocolVersion() const
{
    return g_game.getProtocolVersion();
}

uint8_t GameSoundHook::getMapMaxZ() const
{
    return g_gameConfig.getMapMaxZ();
}

std::optional<MapPosition> GameSoundHook::getLocalPlayerPosition() const
{
    // Without a local player there is no position to give, and the caller gets an empty optional.
    const LocalPlayerPtr& player = g_game.getLocalPlayer();
    if (!player)
        return std::nullopt;
    const Position position = player->getPosition();
    return MapPosition{position.x, position.y, position.z};
}

bool GameSoundHook::getTileItemIds(const MapPosition& position, std::vector<uint32_t>& itemIds) const
{
    // Cleared before the lookup, so a missing tile returns false with an empty list. True with an
    // empty list means a tile that holds no items.
    itemIds.clear();
    const TilePtr& tile = g_map.getTile(Position(position.x, position.y, position.z));
    if (!tile)
        return false;
    for (const ThingPtr& thing : tile->getThings())
        if (thing->isItem())
            itemIds.push_back(thing->getId());
    return true;
}

void installGameSoundHook()
{
    g_sounds.setGameHook(&s_hook);
}

void removeGameSoundHook()
{
    g_sounds.setGameHook(nullptr);
}

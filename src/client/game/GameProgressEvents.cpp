/*
 * Passes one page of a highscore list on to scripts as a single g_game event, keeping nothing of
 * it in the session.
 */
#include "client/game/Game.h"

#include "client/game/GameEvents.h"
#include "framework/lua/LuaContainerCasts.h"

void Game::processProcessHighscores(const std::string& world, const std::string& secondWorld, uint8_t worldByte,
                                    uint8_t secondWorldByte,
                                    const std::vector<std::tuple<uint32_t, std::string>>& vocations,
                                    const std::vector<std::tuple<uint8_t, std::string>>& categories, uint16_t page,
                                    uint16_t pageCount, const std::vector<HighscoreEntry>& entries,
                                    uint32_t updateTime)
{
    // Arguments reach the handler by position, so their order is part of the script interface:
    // both worlds, their bytes, the filters, the paging, then the entries.
    raiseGameEvent("onProcessHighscores", world, secondWorld, worldByte, secondWorldByte, vocations, categories, page,
                   pageCount, entries, updateTime);
}

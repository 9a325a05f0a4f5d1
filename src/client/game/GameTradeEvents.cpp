// The two trade dialogues as the server runs them: the NPC shop and the
// trade between two players. Only the scripts' windows hold their state.
#include "client/game/Game.h"

#include "client/game/GameEvents.h"
#include "client/world/Item.h"
#include "framework/lua/LuaValueCasts.h"

void Game::processOpenNpcTrade(const std::vector<NpcOffer>& offers)
{
    raiseGameEvent("onOpenNpcTrade", offers);
}

void Game::processPlayerGoods(uint64_t money, const std::vector<PlayerGood>& goods)
{
    raiseGameEvent("onPlayerGoods", money, goods);
}

void Game::processCloseNpcTrade()
{
    raiseGameEvent("onCloseNpcTrade");
}

void Game::processOwnTrade(const std::string& name, const std::vector<ItemPtr>& items)
{
    raiseGameEvent("onOwnTrade", name, items);
}

void Game::processCounterTrade(const std::string& name, const std::vector<ItemPtr>& items)
{
    raiseGameEvent("onCounterTrade", name, items);
}

void Game::processCloseTrade()
{
    raiseGameEvent("onCloseTrade");
}

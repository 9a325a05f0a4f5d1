#include "client/game/Game.h"

#include "framework/net/SessionInfo.h"

#include <stdexcept>

Game g_game;

namespace {

void checkFeature(uint8_t feature)
{
    if (feature >= Zrc::GameFeatureCount)
        throw std::out_of_range("invalid bitset position");
}

}

bool Game::getFeature(uint8_t feature) const
{
    checkFeature(feature);
    return m_features[feature];
}

void Game::setFeature(uint8_t feature, bool enabled)
{
    checkFeature(feature);
    m_features[feature] = enabled;
}

void Game::installSessionInfo()
{
    g_sessionInfo.setClientVersionLookup([this] { return getClientVersion(); });
    g_sessionInfo.setWorldNameLookup([this] { return getWorldName(); });
}

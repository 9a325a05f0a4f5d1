#include "client/game/Game.h"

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

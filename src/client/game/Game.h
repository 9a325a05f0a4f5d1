#pragma once

#include <bitset>
#include <cstdint>

#include "client/game/GameFeature.h"

// The client's model of one game session.
class Game
{
public:
    // The feature set: numbers 0 to 137. A larger number is no feature and
    // throws std::out_of_range, which a script sees as an error of its call.
    bool getFeature(uint8_t feature) const;
    void enableFeature(uint8_t feature) { setFeature(feature, true); }
    void disableFeature(uint8_t feature) { setFeature(feature, false); }
    void setFeature(uint8_t feature, bool enabled);

private:
    std::bitset<Zrc::GameFeatureCount> m_features;
};

extern Game g_game;

#pragma once

#include <cstdint>

// The game's constants; every value keeps its default until the setup document
// is read.
class GameConfig
{
public:
    // The deepest floor: positions below it are off the map.
    uint8_t getMapMaxZ() const { return m_mapMaxZ; }

private:
    uint8_t m_mapMaxZ = 15;
};

extern GameConfig g_gameConfig;

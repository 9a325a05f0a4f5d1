#pragma once

#include <cstdint>
#include <string>

#include "client/core/Outfit.h"

// A race of the static data: a monster or a boss, with the outfit it shows.
struct RaceType
{
    uint32_t raceId = 0;
    uint32_t category = 0;
    std::string name;
    Outfit outfit;
    // Whether the static data gave a category at all.
    bool hasCategory = false;
    bool boss = false;
};

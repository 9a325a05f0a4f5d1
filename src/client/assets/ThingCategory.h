#pragma once

#include <cstdint>
#include <string_view>

// What a thing type describes. The invalid category is also the number of
// real ones: the registry keeps one list for each category below it.
enum ThingCategory : uint8_t {
    ThingCategoryItem = 0,
    ThingCategoryCreature = 1,
    ThingCategoryEffect = 2,
    ThingCategoryMissile = 3,
    ThingCategoryInvalid = 4,
};

// "item", "creature", "effect", "missile", and "unknown" for anything else;
// for log lines.
std::string_view thingCategoryName(uint8_t category);

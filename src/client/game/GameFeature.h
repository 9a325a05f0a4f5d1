#pragma once

#include <cstddef>
#include <cstdint>

namespace Zrc {

// The numbers of the game feature set. Features have no names: the code that
// tests one names it by its number.
enum GameFeature : uint8_t
{
};

// Feature numbers run from 0 to one below this.
inline constexpr std::size_t GameFeatureCount = 138;

}

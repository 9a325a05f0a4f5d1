#pragma once

#include "client/assets/RaceType.h"

#include <cstdint>
#include <vector>

// The task board's values that the server leaves to the client.
namespace taskboard {

// The value an upgrade gives at a level; 0 at level 0 and for an unknown index.
uint16_t getBountyUpgradeValue(uint32_t level, uint32_t index);
uint32_t getBountyUpgradeMaxLevel(uint32_t index);
// Whole days, rounded up, from now to the end time (seconds since 1970);
// 0 once it passed or when there is none, at most 255.
uint8_t getRemainingDays(uint32_t endTime, uint32_t now);
// The ids of the races that are no boss, 1 to 65535, ascending and once each.
std::vector<uint16_t> getBountyPreferredRaceIds(const std::vector<RaceType>& races);
// (byte + 1) modulo 256, held within 1 to 4.
uint8_t difficultyOf(uint8_t byte);

}

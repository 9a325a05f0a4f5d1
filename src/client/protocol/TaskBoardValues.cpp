/*
 * Works out task board numbers from plain inputs: upgrade values, day counts, race ids and
 * difficulty. The functions share no state and do not call each other.
 */
#include "client/protocol/TaskBoardValues.h"

#include <algorithm>

namespace taskboard {

namespace {

constexpr uint32_t SecondsPerDay = 86400;
constexpr uint32_t MostDays = 255;

}

uint16_t getBountyUpgradeValue(uint32_t level, uint32_t index)
{
    if (level == 0)
        return 0;
    // Level 26 gives 1500 and level 27 gives 1525; the cap of 5000 is reached at 166. The 64-bit
    // product keeps huge levels from wrapping below the cap.
    if (index <= 2)
        return static_cast<uint16_t>(level <= 26 ? 50 * level + 200 : std::min<uint64_t>(25ull * level + 850, 5000));
    if (index == 3)
        return static_cast<uint16_t>(level <= 20 ? 100 * level : std::min<uint64_t>(50ull * level + 1000, 10000));
    return 0;
}

uint32_t getBountyUpgradeMaxLevel(uint32_t index)
{
    // These are the levels at which the formulas above first reach their caps.
    return index == 3 ? 180 : 166;
}

uint8_t getRemainingDays(uint32_t endTime, uint32_t now)
{
    if (endTime == 0 || now >= endTime)
        return 0;
    // One second left counts as 1 day, 86401 seconds as 2.
    const uint64_t days = (static_cast<uint64_t>(endTime - now) + SecondsPerDay - 1) / SecondsPerDay;
    return static_cast<uint8_t>(std::min<uint64_t>(days, MostDays));
}

std::vector<uint16_t> getBountyPreferredRaceIds(const std::vector<RaceType>& races)
{
    std::vector<uint16_t> ids;
    for (const RaceType& race : races)
        if (!race.boss && race.raceId >= 1 && race.raceId <= 0xFFFF)
            ids.push_back(static_cast<uint16_t>(race.raceId));
    std::sort(ids.begin(), ids.end());
    // std::unique drops only adjacent duplicates, so the sort must come first.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

uint8_t difficultyOf(uint8_t byte)
{
    return std::clamp<uint8_t>(static_cast<uint8_t>(byte + 1), 1, 4);
}

}

#pragma once

#include <cstdint>

// The five draw pools a frame is prepared in, drawn to the screen in this
// order; LAST, as a thread's selection, means no pool.
enum DrawPoolType : uint8_t {
    MAP = 0,
    CREATURE_INFORMATION = 1,
    LIGHT = 2,
    FOREGROUND_MAP = 3,
    FOREGROUND_UI = 4,
    LAST = 5,
};

// The object list of a pool that receives the next draws, 0 to 4; lower
// orders are replayed first.
using DrawOrder = uint8_t;
constexpr DrawOrder MaxDrawOrder = 4;

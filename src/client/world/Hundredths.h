#pragma once

#include <cmath>
#include <cstdint>

// A factor kept as whole hundredths in one byte (speeds and opacities of
// attached looks): truncated, and held within 0..255 hundredths.
inline uint8_t toHundredths(float value)
{
    const float hundredths = std::trunc(value * 100.0f);
    if (!(hundredths > 0.0f))
        return 0;
    return hundredths >= 255.0f ? 255 : static_cast<uint8_t>(hundredths);
}

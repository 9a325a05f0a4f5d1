#pragma once

#include <cstdint>

// A light source: how strong it shines and its colour in the 216-colour cube.
struct Light
{
    Light() = default;
    Light(uint8_t intensity, uint8_t color) : intensity(intensity), color(color) {}

    bool operator==(const Light& other) const = default;

    // 0 is no light.
    uint8_t intensity = 0;
    // 215 is white.
    uint8_t color = 215;
};

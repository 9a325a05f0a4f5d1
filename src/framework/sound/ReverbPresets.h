#pragma once

#include <AL/efx-presets.h>

#include <span>
#include <string_view>

// The named reverb settings effects can load, with the values of OpenAL's
// preset header; names match exactly, case included.
struct ReverbPreset
{
    std::string_view name;
    EFXEAXREVERBPROPERTIES properties;
};

// All presets, in table order.
std::span<const ReverbPreset> reverbPresets();
// The preset of that name, or null.
const EFXEAXREVERBPROPERTIES* findReverbPreset(std::string_view name);

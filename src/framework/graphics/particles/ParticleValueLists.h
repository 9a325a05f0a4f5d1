#pragma once

#include "framework/core/Color.h"

#include <string_view>
#include <vector>

// The lists of a particle document: items separated by any run of blanks,
// each read whole; an item that does not read throws stdext::cast_exception.
std::vector<Color> readColorList(std::string_view text);
std::vector<float> readFloatList(std::string_view text);

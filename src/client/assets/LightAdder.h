#pragma once

#include "framework/core/Point.h"

class LightView;
struct Light;

// How a drawn thing type leaves its light in a light view: the light view
// belongs to the map above, which installs the adder during static
// initialization; without one, types draw no light.
using LightAdder = void (*)(LightView& lightView, const Point& center, const Light& light);
void installLightAdder(LightAdder adder);

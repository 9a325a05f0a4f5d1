#pragma once

#include <cstdint>

#include "framework/core/Rect.h"

class Thing;

// A background more transparent than this is not drawn, as for every widget.
inline constexpr float MinBackgroundAlpha = 0.003f;

// Draws a thing of the interface into a private square frame buffer of side
// max(sprite size, exactSize), its bottom-right tile in the buffer's
// bottom-right corner, and stretches the buffer into dest with the mirror
// flag; the widget's size does not change what drawing the thing costs.
void drawThingInFrameBuffer(Thing& thing, int exactSize, const Rect& dest, uint8_t flipMode);

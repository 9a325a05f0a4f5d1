#pragma once

#include <cstdint>

#include "client/map/Map.h"
#include "client/map/Position.h"
#include "framework/core/Point.h"
#include "framework/core/Rect.h"

// The drawing frame a map view hands to every tile, creature and text it
// draws: where the map lands on the screen, which part of the frame buffer
// is shown there, the pool's scale, and the camera with the area around it
// that range tests use.
struct MapDrawInfo
{
    Rect rect{0, 0, -1, -1};
    Rect srcRect{0, 0, -1, -1};
    Point drawOffset;
    float horizontalStretchFactor = 1.0f;
    float verticalStretchFactor = 1.0f;
    float scaleFactor = 1.0f;
    Position camera;
    AwareArea awareArea;

    // Whether the position lies in the box of squares the view shows around
    // the camera; another floor is first brought to the camera floor when
    // resolveFloor is set, and is out of range otherwise.
    bool isInRange(const Position& position, bool resolveFloor = false) const
    {
        Position p = position;
        if (p.z != camera.z) {
            if (!resolveFloor)
                return false;
            p.shiftFloor(static_cast<int8_t>(p.z - camera.z));
        }
        const int64_t cx = camera.x;
        const int64_t cy = camera.y;
        return cx - (awareArea.left - 1) <= p.x && p.x <= cx + (awareArea.right - 2) &&
               cy - (awareArea.top - 1) <= p.y && p.y <= cy + (awareArea.bottom - 2);
    }
};

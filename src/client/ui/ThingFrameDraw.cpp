/*
 * Draws one thing through a temporary frame buffer of the current draw pool; without a current
 * pool nothing is drawn.
 */
#include "client/ui/ThingFrameDraw.h"

#include "client/core/GameConfig.h"
#include "client/world/Thing.h"
#include "framework/graphics/DrawPool.h"
#include "framework/graphics/DrawPoolManager.h"

#include <algorithm>

void drawThingInFrameBuffer(Thing& thing, int exactSize, const Rect& dest, uint8_t flipMode)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;
    const int sprite = g_gameConfig.getSpriteSize();
    const int side = std::max(sprite, exactSize);
    g_drawPool.bindFrameBuffer(Size(side, side), Color::white);
    // With sprites of 32 and an exact size of 64, the thing is drawn at (32, 32) plus its
    // displacement.
    thing.draw(Point(side - sprite, side - sprite) + thing.getDisplacement(), true, nullptr);
    pool->releaseFrameBuffer(dest, flipMode);
}

#pragma once

#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/DrawPool.h"
#include "framework/graphics/DrawPoolManager.h"

#include <functional>

// The interface's draw pool as the application runs it, without GL, for the
// benchmarks of what widgets record; g_drawPool is started by the caller.
namespace bench {

// One preparation of the pool and its hand-over to the main thread's side.
inline void prepareInterface(const std::function<void()>& draw)
{
    g_drawPool.repaint(FOREGROUND_UI);
    g_drawPool.preDraw(FOREGROUND_UI, draw);
    g_drawPool.get(FOREGROUND_UI)->takePublished();
}

// The vertices of the list handed over last: two ways of drawing the same
// thing must leave the same count.
inline int publishedVertices()
{
    int vertices = 0;
    for (const DrawObject& object : g_drawPool.get(FOREGROUND_UI)->getObjectsToDraw())
        if (object.coords)
            vertices += object.coords->getVertexCount();
    return vertices;
}

}

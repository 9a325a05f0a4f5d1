#include "framework/graphics/DrawPoolManager.h"

DrawPoolManager g_drawPool;

void DrawPoolManager::repaint(DrawPoolType type)
{
    // No pool exists yet to be repainted.
    (void)type;
}

void DrawPoolManager::removeTextureFromAtlas(uint32_t textureId, bool linear)
{
    // No atlas exists yet to hold a place.
    (void)textureId;
    (void)linear;
}

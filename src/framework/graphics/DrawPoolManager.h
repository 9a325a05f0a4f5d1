#pragma once

#include <cstdint>

// The five draw pools, in the order the main thread replays them. LAST, as a
// thread's current pool, means none is selected.
enum class DrawPoolType : uint8_t
{
    MAP = 0,
    CREATURE_INFORMATION = 1,
    LIGHT = 2,
    FOREGROUND_MAP = 3,
    FOREGROUND_UI = 4,
    LAST = 5,
};

// The single entry point of all drawing (g_drawPool). It owns the draw pools
// and their texture atlases; until they exist, what textures ask of it has
// nothing to act on.
class DrawPoolManager
{
public:
    // Asks the pool of that type to be prepared anew at the next opportunity.
    void repaint(DrawPoolType type);
    // Every pool with an atlas forgets the place of the texture with this GL
    // name in its group of linear (or nearest) layers. Main thread.
    void removeTextureFromAtlas(uint32_t textureId, bool linear);
};

extern DrawPoolManager g_drawPool;

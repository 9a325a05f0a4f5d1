#pragma once

#include <atomic>
#include <cstdint>

class Texture;

// Where one texture was copied into an atlas layer. Owned by the atlas for its
// whole life, so a pointer a texture or a preparing thread holds stays valid.
struct AtlasRegion
{
    uint32_t textureId = 0;
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t layer = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t textureMatrixId = 0;
    Texture* layerTexture = nullptr;
    // Set on the main thread once the pixels are in the layer: a preparing
    // thread that sees it may draw from the layer.
    std::atomic<bool> ready{false};

    bool isReady() const { return ready.load(std::memory_order_acquire); }
};

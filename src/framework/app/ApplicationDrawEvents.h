#pragma once

#include <cstdint>
#include <string>

// Defined by the draw pools.
enum DrawPoolType : uint8_t;

// How the application's loops hand frame preparation and drawing to the game:
// the logic loop asks it to prepare pools, the application forwards the
// texture-building settings and map screenshots to it.
class ApplicationDrawEvents
{
public:
    virtual ~ApplicationDrawEvents() = default;

    // Per-frame preparation before any pool is drawn (logic thread).
    virtual void preloadFrame() = 0;
    // Records the drawing of one pool (logic thread or a worker).
    virtual void drawPool(DrawPoolType type) = 0;
    // Whether that pool should be prepared now.
    virtual bool canDrawPool(DrawPoolType type) = 0;
    // The game's own request for building textures asynchronously.
    virtual bool isLoadingAsyncTexture() = 0;
    // While true, asynchronous texture building is forced on.
    virtual bool isUsingProtobuf() = 0;
    // Told after every change of the asynchronous texture setting.
    virtual void onAsyncTextureLoadingChanged(bool enabled) = 0;
    virtual void doMapScreenshot(std::string fileName) = 0;
};

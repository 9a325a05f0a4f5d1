#pragma once

#include "framework/app/ApplicationDrawEvents.h"
#include "framework/graphics/DrawPool.h"
#include "framework/graphics/DrawPoolManager.h"

#include <string>

// The frame hooks of a client that is offline: only the interface is drawn,
// whenever its pool may be prepared again (a repaint, a recheck, its refresh
// delay run out), as the game client asks.
class InterfaceOnlyDrawEvents final : public ApplicationDrawEvents
{
public:
    void preloadFrame() override {}
    void drawPool(DrawPoolType) override {}
    bool canDrawPool(DrawPoolType type) override
    {
        const DrawPool* pool = g_drawPool.get(type);
        return type == FOREGROUND_UI && pool && pool->canRepaint();
    }
    bool isLoadingAsyncTexture() override { return false; }
    bool isUsingProtobuf() override { return false; }
    void onAsyncTextureLoadingChanged(bool) override {}
    void doMapScreenshot(std::string) override {}
};

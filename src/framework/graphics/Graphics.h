#pragma once

#include "framework/core/Size.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// What start-up asks of the driver beyond its strings: which frame-buffer
// extension it offers and how large a texture may be.
struct GraphicsCapabilities
{
    bool arbFramebufferObject = false;
    bool extFramebufferObject = false;
    int maxTextureSize = 0;
};

// OpenGL use on the window's context (g_graphics): the driver's identity, the
// frame-buffer entry points, the maximum texture size, and whether GL work may
// still be posted (the started flag, read by destructors on any thread).
class Graphics
{
public:
    using CapabilityQuery = std::function<GraphicsCapabilities()>;

    // Main thread, with the window's GL context current.
    void init();
    void terminate();

    bool isOk() const { return m_started.load(std::memory_order_acquire); }
    int getMaxTextureSize() const { return m_maxTextureSize.load(std::memory_order_relaxed); }
    const std::string& getVendor() const { return m_vendor; }
    const std::string& getRenderer() const { return m_renderer; }
    const std::string& getVersion() const { return m_version; }

    // The size the window reports; set by the application's resize handling
    // (logic or main thread) and read by drawing on the main thread.
    void setViewportSize(const Size& size);
    Size getViewportSize() const;

    // Replaces how init asks the driver for its capabilities; an empty query
    // restores the driver's own answers. Tests pose as other drivers with it.
    void setCapabilityQuery(CapabilityQuery query) { m_capabilityQuery = std::move(query); }
    // The driver's own answers: GLEW's extension flags and GL_MAX_TEXTURE_SIZE.
    static GraphicsCapabilities queryDriverCapabilities();

private:
    std::atomic<bool> m_started{false};
    std::string m_vendor;
    std::string m_renderer;
    std::string m_version;
    std::atomic<int> m_maxTextureSize{-1};
    // Width in the high half, height in the low half, so that both change at once.
    std::atomic<uint64_t> m_viewportSize{packSize(Size())};
    CapabilityQuery m_capabilityQuery;

    static constexpr uint64_t packSize(const Size& size)
    {
        return (uint64_t{static_cast<uint32_t>(size.width())} << 32) | static_cast<uint32_t>(size.height());
    }
};

extern Graphics g_graphics;

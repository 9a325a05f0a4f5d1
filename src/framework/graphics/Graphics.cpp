#include "framework/graphics/Graphics.h"

#include "framework/core/Logger.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/GLFunctions.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/ShaderProgram.h"
#include "framework/graphics/TextureManager.h"

// GLEW must come before any other OpenGL header.
#include <GL/glew.h>

Graphics g_graphics;

namespace {

std::string glString(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// The rest of the program calls one set of frame-buffer names; a driver with
// only the EXT extension gets them pointed at its EXT entry points.
void useExtFramebufferEntryPoints()
{
    glGenFramebuffers = glGenFramebuffersEXT;
    glDeleteFramebuffers = glDeleteFramebuffersEXT;
    glBindFramebuffer = glBindFramebufferEXT;
    glFramebufferTexture2D = glFramebufferTexture2DEXT;
    glCheckFramebufferStatus = glCheckFramebufferStatusEXT;
    glGenerateMipmap = glGenerateMipmapEXT;
}

}

GraphicsCapabilities Graphics::queryDriverCapabilities()
{
    GraphicsCapabilities capabilities;
    capabilities.arbFramebufferObject = GLEW_ARB_framebuffer_object;
    capabilities.extFramebufferObject = GLEW_EXT_framebuffer_object;
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    capabilities.maxTextureSize = maxTextureSize;
    return capabilities;
}

void Graphics::init()
{
    m_vendor = glString(GL_VENDOR);
    m_renderer = glString(GL_RENDERER);
    m_version = glString(GL_VERSION);
    g_logger.info("GPU {}", glString(GL_RENDERER));
    g_logger.info("OpenGL {}", glString(GL_VERSION));

    // The window ran it already on this context; again costs nothing and
    // restores entry points an earlier start-up may have redirected.
    glewExperimental = GL_TRUE;
    const GLenum glewResult = glewInit();
    if (glewResult != GLEW_OK)
        g_logger.fatal("Unable to init GLEW: {}", reinterpret_cast<const char*>(glewGetErrorString(glewResult)));

    const GraphicsCapabilities capabilities = m_capabilityQuery ? m_capabilityQuery() : queryDriverCapabilities();
    if (capabilities.extFramebufferObject && !capabilities.arbFramebufferObject)
        useExtFramebufferEntryPoints();

    glEnable(GL_BLEND);
    m_maxTextureSize.store(capabilities.maxTextureSize, std::memory_order_relaxed);
    m_started.store(true, std::memory_order_release);

    g_gl = GLFunctions::fromDriver();
    g_painter = std::make_unique<Painter>();
    g_textures.init();
    g_fonts.init();
}

void Graphics::terminate()
{
    // The program in use is the context's: a later context starts with none.
    ShaderProgram::release();
    g_painter.reset();
    g_fonts.terminate();
    g_textures.terminate();
    m_started.store(false, std::memory_order_release);
}

void Graphics::setViewportSize(const Size& size)
{
    m_viewportSize.store(packSize(size), std::memory_order_relaxed);
}

Size Graphics::getViewportSize() const
{
    const uint64_t packed = m_viewportSize.load(std::memory_order_relaxed);
    return {static_cast<int>(static_cast<uint32_t>(packed >> 32)), static_cast<int>(static_cast<uint32_t>(packed))};
}

#include "framework/graphics/Texture.h"

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/Stats.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/TextureManager.h"

// GLEW must come before any other OpenGL header.
#include <GL/glew.h>

#include <algorithm>

namespace {

// Hashed in place of the GL name while a texture has none.
std::atomic<uint32_t> s_nextUniqueId{65535};

struct PixelFormat
{
    GLenum format;
    GLint internalFormat;
};

PixelFormat pixelFormatFor(int channels, bool compress)
{
    PixelFormat result{0, GL_R8};
    switch (channels) {
        case 1:
            result = {GL_LUMINANCE, GL_R8};
            break;
        case 2:
            // Luminance with alpha keeps its alpha: a one-channel internal
            // format would drop it.
            result = {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA};
            break;
        case 3:
            result = {GL_RGB, GL_RGB};
            break;
        case 4:
            result = {GL_RGBA, GL_RGBA};
            break;
        default:
            break;
    }
    if (compress)
        result.internalFormat = GL_COMPRESSED_RGBA;
    return result;
}

// Pixel rows are packed without padding: GL's default 4-byte row alignment
// would read past the end of a 1-, 2- or 3-channel image whose rows are not
// a multiple of 4 bytes long.
void uploadLevel(int level, const Size& size, const uint8_t* pixels, int channels, bool compress)
{
    const PixelFormat format = pixelFormatFor(channels, compress);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, level, format.internalFormat, size.width(), size.height(), 0, format.format,
                 GL_UNSIGNED_BYTE, pixels);
}

}

uint64_t Texture::identityHash(uint64_t name)
{
    // The first steps of MurmurHash3's 64-bit finaliser.
    name ^= name >> 33;
    name *= 0xff51afd7ed558ccdULL;
    name ^= name >> 33;
    return name;
}

Texture::Texture() : m_uniqueId(s_nextUniqueId.fetch_add(1)), m_hash(identityHash(m_uniqueId))
{
    g_stats.onTextureCreated();
}

void Texture::rehash()
{
    const uint32_t id = getId();
    // Distinct pairs of name and count give distinct inputs, which the mix keeps apart.
    m_hash.store(identityHash((id != 0 ? id : m_uniqueId) | static_cast<uint64_t>(m_pixelChanges) << 32),
                 std::memory_order_relaxed);
}

void Texture::markPixelsChanged()
{
    ++m_pixelChanges;
    rehash();
}

Texture::Texture(const Size& size) : Texture()
{
    if (!setupSize(size))
        return;
    createTexture();
    bind();
    uploadLevel(0, size, nullptr, 4, false);
    setupWrap();
    setupFilters();
}

Texture::Texture(const ImagePtr& image, bool buildMipmaps, bool compress) : Texture()
{
    setFlag(BuildMipmaps, buildMipmaps);
    setFlag(Compress, compress);
    m_image = image;
    if (image)
        setupSize(image->getSize());
}

Texture::~Texture()
{
    g_stats.onTextureDestroyed();
    const uint32_t id = getId();
    if (id == 0 || !g_graphics.isOk())
        return;
    // Posted from the main thread it runs at once; a dispatcher shut down
    // drops it, and the context takes the object with it.
    g_mainDispatcher.addEventEx("TextureDelete", [id, linear = isSmooth()] {
        g_drawPool.removeTextureFromAtlas(id, linear);
        glDeleteTextures(1, &id);
    });
}

void Texture::upload()
{
    if (!m_image)
        return;
    createTexture();
    uploadPixels(*m_image, hasFlag(BuildMipmaps), hasFlag(Compress));
    m_image.reset();
}

void Texture::createTexture()
{
    const uint32_t old = getId();
    if (old != 0 && g_graphics.isOk())
        glDeleteTextures(1, &old);
    GLuint id = 0;
    glGenTextures(1, &id);
    m_id.store(id, std::memory_order_relaxed);
    rehash();
}

void Texture::uploadPixels(Image& image, bool buildMipmaps, bool compress)
{
    if (!setupSize(image.getSize()))
        return;
    bind();
    int level = 0;
    do {
        uploadLevel(level++, image.getSize(), image.getPixelData(), image.getBpp(), compress);
    } while (buildMipmaps && image.nextMipmap());
    if (buildMipmaps)
        setFlag(BuildMipmaps, true);
    setupWrap();
    setupFilters();
}

void Texture::updatePixels(const uint8_t* pixels, int level, int channels, bool compress)
{
    bind();
    uploadLevel(level, m_size, pixels, channels, compress);
}

bool Texture::setupSize(const Size& size)
{
    if (size == m_size)
        return true;
    const int maxSize = g_graphics.getMaxTextureSize();
    if (std::max(size.width(), size.height()) > maxSize) {
        g_logger.error("Loading texture with size {}x{} failed, the maximum size allowed by the graphics card is "
                       "{}x{}, to prevent crashes the texture will be displayed as a blank texture",
                       size.width(), size.height(), maxSize, maxSize);
        return false;
    }
    m_size = size;
    setupTextureMatrix();
    return true;
}

void Texture::setupTextureMatrix()
{
    m_transformMatrixId = g_textures.getMatrixId(m_size, hasFlag(UpsideDown));
}

void Texture::setUpsideDown(bool upsideDown)
{
    if (hasFlag(UpsideDown) == upsideDown)
        return;
    setFlag(UpsideDown, upsideDown);
    setupTextureMatrix();
}

void Texture::setSmooth(bool smooth)
{
    if (smooth == isSmooth())
        return;
    setFlag(Smooth, smooth);
    const uint32_t id = getId();
    if (id == 0)
        return;
    if (canCacheInAtlas()) {
        // The atlas keeps linear and nearest textures in separate layers: the
        // texture leaves its old group and is placed in the new one when it is
        // next drawn. The atlas is the main thread's.
        g_mainDispatcher.addEventEx("TextureLeaveAtlas", [id, linear = !smooth] {
            g_drawPool.removeTextureFromAtlas(id, linear);
        });
        return;
    }
    bind();
    setupFilters();
}

void Texture::setRepeat(bool repeat)
{
    if (repeat == hasFlag(Repeat))
        return;
    setFlag(Repeat, repeat);
    if (getId() == 0)
        return;
    bind();
    setupWrap();
}

void Texture::buildHardwareMipmaps()
{
    // Before the upload there is nothing to build from: the flag would give
    // the upload a mipmap filter over a single level, which draws nothing.
    if (hasFlag(HasMipmaps) || !glGenerateMipmap || getId() == 0)
        return;
    setFlag(HasMipmaps, true);
    bind();
    setupFilters();
    glGenerateMipmap(GL_TEXTURE_2D);
}

void Texture::allowAtlasCache()
{
    const bool smooth = isSmooth();
    if (smooth)
        setSmooth(false);
    setFlag(AtlasCacheable, true);
    setSmooth(smooth);
}

void Texture::bind()
{
    if (const uint32_t id = getId())
        glBindTexture(GL_TEXTURE_2D, id);
}

void Texture::restartLastUseTimer()
{
    SpinLock::Guard guard(m_lastUseLock);
    m_lastUseTimer.restart();
}

void Texture::setFlag(Flag flag, bool on)
{
    if (on)
        m_flags.fetch_or(flag, std::memory_order_relaxed);
    else
        m_flags.fetch_and(static_cast<uint16_t>(~flag), std::memory_order_relaxed);
}

void Texture::setupFilters()
{
    if (getId() == 0)
        return;
    const bool mipmaps = hasFlag(HasMipmaps);
    GLint minFilter = GL_NEAREST;
    GLint magFilter = GL_NEAREST;
    if (isSmooth()) {
        minFilter = mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
        magFilter = GL_LINEAR;
    } else if (mipmaps) {
        minFilter = GL_NEAREST_MIPMAP_NEAREST;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
}

void Texture::setupWrap()
{
    const GLint wrap = hasFlag(Repeat) ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

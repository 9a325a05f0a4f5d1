#pragma once

#include "framework/core/Size.h"
#include "framework/core/SpinLock.h"
#include "framework/core/Timer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class Image;
struct AtlasRegion;
using ImagePtr = std::shared_ptr<Image>;

class Texture;
using TexturePtr = std::shared_ptr<Texture>;

// One OpenGL 2D texture. It may be made on any thread, but only the main thread,
// the one with the GL context, touches GL: a texture made from an image keeps
// the image until the main thread uploads it, and a texture destroyed elsewhere
// posts the deletion of its GL object there.
class Texture
{
public:
    enum Flag : uint16_t
    {
        HasMipmaps = 1 << 0, // built on the GPU
        Smooth = 1 << 1,
        UpsideDown = 1 << 2,
        Repeat = 1 << 3,
        Compress = 1 << 4,
        BuildMipmaps = 1 << 5, // the image's own mipmap chain is uploaded
        AtlasCacheable = 1 << 6,
    };

    // The atlases a texture may have a place in.
    enum AtlasKind : uint8_t { MapAtlas = 0, ForegroundAtlas = 1, AtlasKinds = 2 };

    // No GL object, size (-1, -1): the empty texture, and the base of an
    // animated texture.
    Texture();
    // A blank RGBA texture made at once: main thread only.
    explicit Texture(const Size& size);
    // Keeps the image for the upload on the main thread; touches no GL.
    Texture(const ImagePtr& image, bool buildMipmaps = false, bool compress = false);
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Main thread. Creates the GL object from the pending image, then lets
    // the image go; nothing without one. Called before every bind of a draw.
    virtual void upload();
    // The image waiting for its upload; null once uploaded.
    const ImagePtr& getPendingImage() const { return m_image; }
    virtual void buildHardwareMipmaps();
    virtual void setSmooth(bool smooth);
    virtual void setRepeat(bool repeat);
    virtual bool isAnimated() const { return false; }
    // Lets the draw pools copy the texture into their atlases, which keep
    // their own filtering per group of layers.
    virtual void allowAtlasCache();

    // Main thread: a new GL name replaces the current object, which is deleted.
    void createTexture();
    // Main thread: the image as level 0 (and with buildMipmaps its halvings as
    // the next levels, which halves the image in place). Nothing when the
    // image's size is refused.
    void uploadPixels(Image& image, bool buildMipmaps, bool compress);
    // Main thread: raw pixels at the texture's current size.
    void updatePixels(const uint8_t* pixels, int level, int channels, bool compress);
    // Main thread: pixels a draw may already have hashed changed in place (a
    // file reloaded into the object). The hash moves, so that a frame drawn
    // before differs from one drawn after.
    void markPixelsChanged();
    // False, logging why and keeping the old size, when a side exceeds the
    // graphics card's maximum.
    bool setupSize(const Size& size);
    void setUpsideDown(bool upsideDown);
    void bind();

    uint32_t getId() const { return m_id.load(std::memory_order_relaxed); }
    uint32_t getUniqueId() const { return m_uniqueId; }
    // Read by the preparing threads while the main thread may move it.
    uint64_t getHash() const { return m_hash.load(std::memory_order_relaxed); }
    const Size& getSize() const { return m_size; }
    int getWidth() const { return m_size.width(); }
    int getHeight() const { return m_size.height(); }
    uint16_t getTransformMatrixId() const { return m_transformMatrixId; }
    // Seconds since the epoch at which the file was loaded or last reloaded;
    // 0 for a texture made in memory.
    int64_t getTime() const { return m_time; }
    void setTime(int64_t time) { m_time = time; }
    // Restarted whenever the texture manager hands the texture out.
    Timer& getLastUseTimer() { return m_lastUseTimer; }
    const Timer& getLastUseTimer() const { return m_lastUseTimer; }
    void restartLastUseTimer();
    // The image waiting for its upload on the main thread; none afterwards.
    const ImagePtr& getImage() const { return m_image; }

    bool hasFlag(Flag flag) const { return (m_flags.load(std::memory_order_relaxed) & flag) != 0; }
    bool isSmooth() const { return hasFlag(Smooth); }
    bool canCacheInAtlas() const { return hasFlag(AtlasCacheable); }

    // The texture's place in an atlas of that kind, written by the atlas on the
    // main thread and read by the preparing threads.
    AtlasRegion* getAtlasRegion(AtlasKind kind) const { return m_atlasRegions[kind].load(std::memory_order_acquire); }
    void setAtlasRegion(AtlasKind kind, AtlasRegion* region)
    {
        m_atlasRegions[kind].store(region, std::memory_order_release);
    }

    // The identity hash of a GL name or, before there is one, of a unique id.
    static uint64_t identityHash(uint64_t name);

protected:
    void setFlag(Flag flag, bool on);
    void setupTextureMatrix();
    void setupWrap();
    void setupFilters();

    std::atomic<uint32_t> m_id{0};

private:
    // The hash of the GL name (the unique id while there is none) and of the
    // count of in-place changes of its pixels.
    void rehash();

    const uint32_t m_uniqueId;
    std::array<std::atomic<AtlasRegion*>, AtlasKinds> m_atlasRegions{};
    int64_t m_time = 0;
    std::atomic<uint64_t> m_hash;
    uint32_t m_pixelChanges = 0;
    Size m_size;
    Timer m_lastUseTimer;
    SpinLock m_lastUseLock;
    uint16_t m_transformMatrixId = 0;
    ImagePtr m_image;
    std::atomic<uint16_t> m_flags{0};
};

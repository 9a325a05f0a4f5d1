#pragma once

#include "framework/core/Matrix3.h"
#include "framework/core/Size.h"
#include "framework/graphics/TextureMatrixTable.h"

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <istream>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

class Texture;
class AnimatedTexture;
class ScheduledEvent;
using TexturePtr = std::shared_ptr<Texture>;
using AnimatedTexturePtr = std::shared_ptr<AnimatedTexture>;

// Textures by file path (g_textures): PNG and animated PNG, JPEG and GIF,
// cached under their resolved path, the animated ones advanced from the main
// loop, files that changed on disk reloaded, and the shared texture matrices.
// Lives from Graphics::init to Graphics::terminate.
class TextureManager
{
public:
    // A cached texture held by nothing else and unused for longer than this
    // leaves the cache at the next sweep.
    static constexpr int64_t UnusedTextureMillis = 1'500'000;
    // Animations advance at most this often, however often the loop polls.
    static constexpr int64_t PollIntervalMillis = 16;
    static constexpr int LiveReloadIntervalMillis = 1000;

    void init();
    void terminate();

    // The texture of a file, from the cache or loaded into it; a name without
    // extension gets ".png". A path under "/downloads/" naming a download is
    // decoded afresh each time and never cached. Null, logged, when nothing
    // loads. A texture handed out gets the asked smoothing.
    TexturePtr getTexture(const std::string& fileName, bool smooth = false);
    // Decodes an image into a texture (animated when the image is), uncached.
    TexturePtr loadTexture(std::istream& stream);
    void preload(const std::string& fileName, bool smooth) { getTexture(fileName, smooth); }
    // Textures still held elsewhere live on.
    void clearCache();
    // Starts watching the cached files once a second; a second call does nothing.
    void liveReload();
    // Main thread: advances the animated textures.
    void poll();
    // The periodic sweep: drops what only the manager still holds and was not
    // asked for in UnusedTextureMillis.
    void cleanTextureCache();

    uint16_t getMatrixId(const Size& size, bool upsideDown) { return m_matrices.getMatrixId(size, upsideDown); }
    const Matrix3* getMatrixById(uint16_t id) const { return m_matrices.getMatrixById(id); }

    const TexturePtr& getEmptyTexture() const { return m_emptyTexture; }

private:
    TexturePtr decode(std::string_view bytes);
    TexturePtr decodePng(std::string_view bytes, bool& isPng);
    AnimatedTexturePtr addAnimated(AnimatedTexturePtr texture);
    void reloadChangedTextures();

    absl::flat_hash_map<std::string, TexturePtr> m_textureCache;
    std::vector<AnimatedTexturePtr> m_animatedTextures;
    TexturePtr m_emptyTexture;
    std::shared_ptr<ScheduledEvent> m_liveReloadEvent;
    // Over the cache and the animated textures.
    mutable std::shared_mutex m_mutex;
    TextureMatrixTable m_matrices;
    // Main thread.
    int64_t m_lastPollMillis = -PollIntervalMillis;
};

extern TextureManager g_textures;

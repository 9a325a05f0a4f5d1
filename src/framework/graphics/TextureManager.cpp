#include "framework/graphics/TextureManager.h"

#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/ScheduledEvent.h"
#include "framework/core/stdext/Exception.h"
#include "framework/core/stdext/Time.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/PngCodec.h"
#include "framework/graphics/Texture.h"
#include "framework/resources/ResourceManager.h"

#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <span>

TextureManager g_textures;

namespace {

constexpr std::string_view DownloadsPrefix = "/downloads/";

// File times count 100-nanosecond steps since 1601; texture times count
// seconds since 1970.
int64_t fileTimeToUnixSeconds(int64_t fileTime)
{
    constexpr int64_t TicksPerSecond = 10'000'000;
    constexpr int64_t EpochDifferenceSeconds = 11'644'473'600;
    return fileTime / TicksPerSecond - EpochDifferenceSeconds;
}

std::span<const uint8_t> bytesOf(std::string_view bytes)
{
    return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

// Main thread: the texture gives up its places in every atlas, and looks up
// none until a draw of it places it again.
void leaveAtlases(Texture& texture)
{
    g_drawPool.removeTextureFromAtlas(texture.getId(), texture.isSmooth());
    for (uint8_t kind = 0; kind < Texture::AtlasKinds; ++kind)
        texture.setAtlasRegion(static_cast<Texture::AtlasKind>(kind), nullptr);
}

}

void TextureManager::init()
{
    m_emptyTexture = std::make_shared<Texture>();
    m_lastPollMillis = -PollIntervalMillis;
}

void TextureManager::terminate()
{
    if (m_liveReloadEvent) {
        m_liveReloadEvent->cancel();
        m_liveReloadEvent = nullptr;
    }
    clearCache();
    m_matrices.clear();
    m_emptyTexture = nullptr;
}

// Loading

TexturePtr TextureManager::getTexture(const std::string& fileName, bool smooth)
{
    const std::string path = g_resources.resolvePath(fileName);
    TexturePtr texture;
    {
        std::shared_lock lock(m_mutex);
        if (const auto it = m_textureCache.find(path); it != m_textureCache.end()) {
            texture = it->second;
            // Under the lock, so that the sweep never reads it half-written.
            texture->restartLastUseTimer();
        }
    }

    // A download replaces whatever the cache holds and stays out of it.
    if (path.starts_with(DownloadsPrefix)) {
        const auto download = g_resources.findDownload(path);
        if (TexturePtr downloaded = download ? decode(*download) : nullptr) {
            texture = std::move(downloaded);
            texture->restartLastUseTimer();
        }
    }

    if (!texture) {
        try {
            const std::string bytes = g_resources.readFileContents(g_resources.guessFilePath(path, "png"));
            texture = decode(bytes);
            if (!texture)
                throw stdext::exception("not a PNG, JPEG or GIF image");
        } catch (const std::exception& e) {
            g_logger.error("Unable to load texture '{}': {}", fileName, e.what());
            return nullptr;
        }
        texture->setTime(stdext::time());
        texture->allowAtlasCache();
        std::unique_lock lock(m_mutex);
        // Two threads may have loaded the same file; the later one wins.
        m_textureCache[path] = texture;
    }

    if (texture->isSmooth() != smooth)
        texture->setSmooth(smooth);
    return texture;
}

TexturePtr TextureManager::loadTexture(std::istream& stream)
{
    const std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    return decode(bytes);
}

TexturePtr TextureManager::decode(std::string_view bytes)
{
    bool isPng = false;
    if (TexturePtr texture = decodePng(bytes, isPng); isPng)
        return texture;

    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    ImagePtr image = Image::decodeJpeg(data, bytes.size());
    if (!image)
        image = Image::decodeGif(data, bytes.size());
    if (!image)
        return nullptr;
    if (!image->isAnimated())
        return std::make_shared<Texture>(image);

    std::vector<ImagePtr> frames;
    std::vector<uint16_t> delays;
    for (const ImageFrame& frame : image->getFrames()) {
        frames.push_back(frame.image);
        delays.push_back(static_cast<uint16_t>(std::clamp(frame.delay, 0, 65535)));
    }
    return addAnimated(
        std::make_shared<AnimatedTexture>(image->getSize(), frames, delays, image->getLoopCount(), false, false));
}

// A still image, or an animation of the frames after a hidden default image.
TexturePtr TextureManager::decodePng(std::string_view bytes, bool& isPng)
{
    PngImage png;
    isPng = loadPNG(bytesOf(bytes), png) == 0;
    if (!isPng)
        return nullptr;

    const Size size(static_cast<int>(png.width), static_cast<int>(png.height));
    const uint32_t first = png.firstShownFrame();
    const uint32_t count = png.shownFrameCount();
    if (count > 1 && png.delays) {
        std::vector<ImagePtr> frames;
        std::vector<uint16_t> delays;
        for (uint32_t i = 0; i < count; ++i) {
            frames.push_back(std::make_shared<Image>(size, png.channels, png.framePixels(first + i)));
            delays.push_back(png.delays[i]);
        }
        const auto plays = static_cast<uint16_t>(std::min<uint32_t>(png.numPlays, 65535));
        return addAnimated(std::make_shared<AnimatedTexture>(size, frames, delays, plays, false, false));
    }
    return std::make_shared<Texture>(std::make_shared<Image>(size, png.channels, png.framePixels(first)));
}

AnimatedTexturePtr TextureManager::addAnimated(AnimatedTexturePtr texture)
{
    std::unique_lock lock(m_mutex);
    m_animatedTextures.push_back(texture);
    return texture;
}

// Cache keeping

void TextureManager::clearCache()
{
    // Released after the lock: a texture's last release posts work.
    absl::flat_hash_map<std::string, TexturePtr> cache;
    std::vector<AnimatedTexturePtr> animated;
    std::unique_lock lock(m_mutex);
    cache.swap(m_textureCache);
    animated.swap(m_animatedTextures);
    lock.unlock();
}

void TextureManager::cleanTextureCache()
{
    const auto unused = [](const Texture& texture) {
        return texture.getLastUseTimer().elapsedTicks() > UnusedTextureMillis;
    };

    std::vector<TexturePtr> dropped;
    std::unique_lock lock(m_mutex);
    // An animated texture in the cache is also held by the animated list:
    // both references are the manager's own.
    absl::flat_hash_set<const Texture*> listed;
    for (const AnimatedTexturePtr& texture : m_animatedTextures)
        listed.insert(texture.get());
    absl::flat_hash_set<const Texture*> droppedFromCache;
    for (auto it = m_textureCache.begin(); it != m_textureCache.end();) {
        const TexturePtr& texture = it->second;
        const long ownReferences = listed.contains(texture.get()) ? 2 : 1;
        if (texture.use_count() == ownReferences && unused(*texture)) {
            droppedFromCache.insert(texture.get());
            dropped.push_back(std::move(it->second));
            m_textureCache.erase(it++);
        } else {
            ++it;
        }
    }
    const auto kept = std::remove_if(m_animatedTextures.begin(), m_animatedTextures.end(),
                                     [&](const AnimatedTexturePtr& texture) {
                                         // The reference just taken from the cache counts as the cache's.
                                         const long ownReferences = droppedFromCache.contains(texture.get()) ? 2 : 1;
                                         return texture.use_count() == ownReferences && unused(*texture);
                                     });
    std::move(kept, m_animatedTextures.end(), std::back_inserter(dropped));
    m_animatedTextures.erase(kept, m_animatedTextures.end());
    // Released after the lock: a texture's last release posts work.
    lock.unlock();
}

// Animation and live reload

void TextureManager::poll()
{
    const int64_t now = g_clock.millis();
    if (now - m_lastPollMillis < PollIntervalMillis)
        return;
    m_lastPollMillis = now;
    std::shared_lock lock(m_mutex);
    for (const AnimatedTexturePtr& texture : m_animatedTextures)
        texture->updateAnimation();
}

void TextureManager::liveReload()
{
    if (m_liveReloadEvent)
        return;
    m_liveReloadEvent = g_mainDispatcher.cycleEventEx("TextureLiveReload", [this] { reloadChangedTextures(); },
                                                      LiveReloadIntervalMillis);
}

void TextureManager::reloadChangedTextures()
{
    std::shared_lock lock(m_mutex);
    for (const auto& [path, texture] : m_textureCache) {
        // A texture not yet uploaded will upload its file as it is when it is
        // first drawn; an animation's GL name is one frame's, which a still
        // picture must not overwrite.
        if (texture->getId() == 0 || texture->isAnimated())
            continue;
        const std::string file = g_resources.guessFilePath(path, "png");
        if (texture->getTime() >= fileTimeToUnixSeconds(g_resources.getFileTime(file)))
            continue;
        // A file that does not load now is tried again at the next run.
        const ImagePtr image = Image::load(file);
        if (!image)
            continue;
        texture->uploadPixels(*image, texture->hasFlag(Texture::HasMipmaps), false);
        texture->setTime(stdext::time());
        texture->markPixelsChanged();
        // Its places in the atlases hold the old pixels, maybe of another
        // size: it leaves them and is placed anew at its next draw.
        if (!KeptPictures::reuse(KeptPictures::AtlasPlace, false))
            leaveAtlases(*texture);
    }
}

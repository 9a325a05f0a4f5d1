#include "client/map/LightView.h"

#include "client/assets/LightAdder.h"
#include "client/core/GameConfig.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/SpinLock.h"
#include "framework/graphics/DrawPool.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace {

// Below this the world light counts as dark and lights are drawn.
constexpr uint8_t DaylightIntensity = 250;

// Mixed into the hash values of a shade and of a raised light, so that they
// never read as a light of their own.
constexpr uint64_t ShadeShare = 0x6a09e667f3bcc908ull;
constexpr uint64_t RaisedShare = 0xbb67ae8584caa73bull;

DrawPool* lightPool()
{
    return g_drawPool.get(LIGHT);
}

// A drawn thing type leaves its light here; the assets lie below the map and
// reach the light view only through this.
const bool s_lightAdderInstalled = [] {
    installLightAdder(
        [](LightView& lightView, const Point& center, const Light& light) { lightView.addLight(center, light, 1.0f); });
    return true;
}();

}

LightView::LightView(const Size& mapSize) : m_mapSize(mapSize)
{
    const size_t tiles = mapSize.isValid() ? static_cast<size_t>(mapSize.getArea()) : 0;
    m_tiles.assign(tiles, 0);
    m_pixels[0].assign(tiles * 4, 0);
    m_pixels[1].assign(tiles * 4, 0);
}

void LightView::resize(const Size& mapSize, uint16_t tileSize)
{
    if (tileSize == 0 || (mapSize == m_mapSize && tileSize == m_tileSize))
        return;
    DrawPool* pool = lightPool();
    // The main thread may be uploading the previous map.
    SpinLock* lock = pool ? &pool->getLock() : nullptr;
    if (lock)
        lock->lock();
    m_mapSize = mapSize;
    m_tileSize = tileSize;
    const size_t tiles = mapSize.isValid() ? static_cast<size_t>(mapSize.getArea()) : 0;
    m_tiles.assign(tiles, 0);
    m_sources.clear();
    m_lightHashes.clear();
    m_pixels[0].assign(tiles * 4, 0);
    m_pixels[1].assign(tiles * 4, 0);
    m_pixelsReady.store(false, std::memory_order_release);
    // The pixels are gone: the next frame computes them, whatever it holds.
    m_mapHash = 0;
    if (m_texture)
        m_texture->setupSize(mapSize);
    if (lock)
        lock->unlock();
    if (pool)
        pool->setScaleFactor(static_cast<float>(tileSize / g_gameConfig.getSpriteSize()));
}

void LightView::setGlobalLight(const Light& light)
{
    m_isDark = light.intensity < DaylightIntensity;
    m_globalColor = Color::fromCubeIndex(light.color, light.intensity / 255.0f);
}

bool LightView::isEnabled() const
{
    const DrawPool* pool = lightPool();
    return pool && pool->isEnabled();
}

void LightView::setEnabled(bool enabled)
{
    if (DrawPool* pool = lightPool())
        pool->setEnable(enabled);
}

void LightView::resetFrame()
{
    m_sources.clear();
    m_lightHashes.clear();
    std::fill(m_tiles.begin(), m_tiles.end(), 0);
}

void LightView::setShade(const Point& point)
{
    if (point.x < 0 || point.y < 0)
        return;
    const size_t index =
        static_cast<size_t>(point.y / m_tileSize) * static_cast<size_t>(m_mapSize.width()) + point.x / m_tileSize;
    if (point.x / m_tileSize >= m_mapSize.width() || index >= m_tiles.size())
        return;
    m_tiles[index] = m_sources.size();
    // Which lights reach the tile is part of the map: a kept map must see it.
    if (DrawPool* pool = lightPool()) {
        uint64_t hash = index;
        stdext::hashCombine(hash, m_sources.size());
        pool->getHashController().add(hash ^ ShadeShare);
    }
}

void LightView::addLight(const Point& point, const Light& light, float)
{
    if (!m_isDark || light.intensity == 0)
        return;
    DrawPool* pool = lightPool();
    if (!m_sources.empty()) {
        LightSource& last = m_sources.back();
        if (last.pos == point && last.color == light.color) {
            // A brighter light at the same point raises the one before it:
            // the map changes with it, so the frame's hash does too.
            if (light.intensity > last.intensity) {
                last.intensity = light.intensity;
                if (pool) {
                    uint64_t hash = point.hash();
                    stdext::hashCombine(hash, light.intensity);
                    pool->getHashController().add(hash ^ RaisedShare);
                }
            }
            return;
        }
    }
    if (pool) {
        uint64_t hash = point.hash();
        stdext::hashCombine(hash, light.intensity);
        stdext::hashCombine(hash, light.color);
        if (pool->getOpacity() < 1.0f)
            stdext::hashCombine(hash, pool->getOpacity());
        // The same light twice in a frame counts once.
        if (!m_lightHashes.insert(hash).second)
            return;
        pool->getHashController().add(hash);
    }
    m_sources.push_back({light.intensity, light.color, point});
}

void LightView::updateLightMap()
{
    const int width = m_mapSize.width();
    const int height = m_mapSize.height();
    const int ts = m_tileSize;
    const auto [globalRed, globalGreen, globalBlue] =
        std::array{m_globalColor.getRed(), m_globalColor.getGreen(), m_globalColor.getBlue()};
    uint8_t* pixels = m_pixels[0].data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int centerX = x * ts + ts / 2;
            const int centerY = y * ts + ts / 2;
            int red = globalRed;
            int green = globalGreen;
            int blue = globalBlue;
            const size_t tile = static_cast<size_t>(y) * width + x;
            for (size_t i = m_tiles[tile]; i < m_sources.size(); ++i) {
                const LightSource& source = m_sources[i];
                const int64_t dx = centerX - source.pos.x;
                const int64_t dy = centerY - source.pos.y;
                const int64_t distanceSquared = dx * dx + dy * dy;
                const int64_t reach = int64_t{source.intensity} * ts;
                if (distanceSquared > reach * reach)
                    continue;
                const float distance = std::sqrt(static_cast<float>(distanceSquared)) / static_cast<float>(ts);
                float intensity = (static_cast<float>(source.intensity) - distance) * 0.2f;
                if (intensity < 0.01f)
                    continue;
                intensity = std::min(intensity, 1.0f);
                const Color color = Color::fromCubeIndex(source.color, 1.0f) * intensity;
                // Lights do not add up: each channel keeps its brightest.
                red = std::max<int>(red, color.getRed());
                green = std::max<int>(green, color.getGreen());
                blue = std::max<int>(blue, color.getBlue());
            }
            uint8_t* pixel = pixels + tile * 4;
            pixel[0] = static_cast<uint8_t>(red);
            pixel[1] = static_cast<uint8_t>(green);
            pixel[2] = static_cast<uint8_t>(blue);
            pixel[3] = 255;
        }
    }
}

void LightView::draw(const Rect& dest, const Rect& src)
{
    DrawPool* pool = lightPool();
    if (!pool)
        return;
    DrawStateHash& hash = pool->getHashController();
    hash.add(DrawStateHash::rectHash(src));
    hash.add(m_globalColor.getRgba());
    // Everything the light map is made of is in the frame's hash by now (the
    // sources before): an unchanged one keeps the pixels it has.
    const uint64_t mapHash = hash.getCurrentHash();
    if (!KeptPictures::reuse(KeptPictures::LightMap, mapHash == m_mapHash)) {
        m_mapHash = mapHash;
        updateLightMap();
        SpinLock::Guard guard(pool->getLock());
        std::swap(m_pixels[0], m_pixels[1]);
        m_pixelsReady.store(true, std::memory_order_release);
    }
    // Where the map lands is the action's.
    g_drawPool.addAction([self = static_self_cast<LightView>(), dest, src] { self->drawLightMap(dest, src); },
                         DrawStateHash::rectHash(dest));
}

void LightView::drawLightMap(const Rect& dest, const Rect& src)
{
    DrawPool* pool = lightPool();
    if (!pool)
        return;
    {
        SpinLock::Guard guard(pool->getLock());
        if (!m_texture && m_mapSize.isValid()) {
            m_texture = std::make_shared<Texture>(m_mapSize);
            m_texture->setSmooth(true);
        }
        // A size the graphics card refused keeps the texture at its old size:
        // no pixels of another size are uploaded into it.
        if (m_pixelsReady.load(std::memory_order_acquire) && m_texture && m_texture->getSize() == m_mapSize) {
            m_texture->updatePixels(m_pixels[1].data(), 0, 4, false);
            m_pixelsReady.store(false, std::memory_order_release);
        }
    }
    if (!m_texture)
        return;
    if (dest != m_lastDest || src != m_lastSrc) {
        m_lastDest = dest;
        m_lastSrc = src;
        m_coords.clear();
        const auto ts = static_cast<float>(m_tileSize);
        m_coords.addRect(RectF(static_cast<float>(dest.x1), static_cast<float>(dest.y1),
                               static_cast<float>(dest.getWidth()), static_cast<float>(dest.getHeight())),
                         RectF(src.x1 / ts, src.y1 / ts, src.getWidth() / ts, src.getHeight() / ts));
    }
    g_painter->setCompositionMode(Painter::CompositionMode_Multiply);
    g_painter->resetTransformMatrix();
    g_painter->setColor(Color::white);
    g_painter->setTexture(m_texture);
    g_painter->drawCoords(m_coords, GL_TRIANGLES);
    g_painter->resetCompositionMode();
}

std::vector<uint8_t> LightView::getComputedPixels() const
{
    const DrawPool* pool = lightPool();
    if (!pool)
        return m_pixels[1];
    SpinLock::Guard guard(const_cast<DrawPool*>(pool)->getLock());
    return m_pixels[1];
}

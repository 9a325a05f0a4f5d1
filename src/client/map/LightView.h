#pragma once

#include "client/core/Light.h"
#include "framework/core/Color.h"
#include "framework/core/Point.h"
#include "framework/core/Rect.h"
#include "framework/core/Size.h"
#include "framework/graphics/CoordsBuffer.h"
#include "framework/lua/LuaObject.h"

#include <absl/container/flat_hash_set.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class Texture;
using TexturePtr = std::shared_ptr<Texture>;

// The light map of one map view: one texel per tile of the view's draw area,
// computed on the LIGHT pool's preparing thread from the frame's light sources
// and multiplied over the drawn map on the main thread. Used only while the
// ambient light is dark.
class LightView : public LuaObject
{
public:
    struct LightSource
    {
        // The radius in tiles.
        uint8_t intensity = 0;
        // An index of the 216-colour cube.
        uint8_t color = 0;
        // In frame-buffer pixels: the centre the radius is measured from.
        Point pos;
    };

    explicit LightView(const Size& mapSize = Size());

    // Logic thread, outside the pool's preparation. A tile size of 0 is
    // refused; a new size clears the lights.
    void resize(const Size& mapSize, uint16_t tileSize);
    void setGlobalLight(const Light& light);
    bool isDark() const { return m_isDark; }
    bool isEnabled() const;
    void setEnabled(bool enabled);

    // The LIGHT pass: the frame starts, tiles are shaded from the deepest
    // floor up, things add their lights, and the map is drawn.
    void resetFrame();
    // The tile at that point is reached only by the lights added after this.
    void setShade(const Point& point);
    // The brightness is accepted for the callers; the map does not use it.
    void addLight(const Point& point, const Light& light, float brightness = 1.0f);
    void draw(const Rect& dest, const Rect& src);

    const Size& getMapSize() const { return m_mapSize; }
    uint16_t getTileSize() const { return m_tileSize; }
    const Color& getGlobalColor() const { return m_globalColor; }
    const std::vector<LightSource>& getLights() const { return m_sources; }
    // The last computed map handed to the main thread, RGBA row by row.
    std::vector<uint8_t> getComputedPixels() const;

private:
    void updateLightMap();
    // Main thread: uploads a newly computed map and multiplies it over the map.
    void drawLightMap(const Rect& dest, const Rect& src);

    bool m_isDark = false;
    Size m_mapSize;
    uint16_t m_tileSize = 32;
    Color m_globalColor = Color::white;
    Rect m_lastDest;
    Rect m_lastSrc;
    CoordsBuffer m_coords;
    TexturePtr m_texture;
    std::vector<size_t> m_tiles;
    std::vector<LightSource> m_sources;
    // The hashes of this frame's lights: the pool's tracker takes a value
    // again once another came between, a light must count once a frame.
    absl::flat_hash_set<uint64_t> m_lightHashes;
    // The frame's hash once the sources, the source rectangle and the colour
    // were in, when the light map was last computed.
    // The kept map is valid while that hash is unchanged (KeptPictures::LightMap).
    uint64_t m_mapHash = 0;
    // [0] written by the computation, [1] read by the upload; swapped under
    // the LIGHT pool's lock.
    std::vector<uint8_t> m_pixels[2];
    std::atomic<bool> m_pixelsReady{false};
};

using LightViewPtr = std::shared_ptr<LightView>;

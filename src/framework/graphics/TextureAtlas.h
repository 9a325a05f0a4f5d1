#pragma once

#include "framework/core/Size.h"
#include "framework/graphics/AtlasFreeSpace.h"
#include "framework/graphics/AtlasRegion.h"
#include "framework/graphics/CoordsBuffer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class FrameBuffer;
class Texture;
using TexturePtr = std::shared_ptr<Texture>;

// Copies small textures into a few large layers so that draws of different
// textures share one GL texture and merge into one draw call. Layers of
// nearest-filtered (group 0) and smoothed (group 1) textures are kept apart;
// smoothed ones get a border of repeated edge pixels. Changes happen on the
// main thread; canAdd and getStats may be called from any thread.
class TextureAtlas
{
public:
    enum Group : uint8_t { Nearest = 0, Linear = 1, Groups = 2 };

    // type: the texture's region slot this atlas writes (Texture::AtlasKind).
    // No layer exists until a texture needs one: the first of a group is
    // firstLayerSize pixels square, each further one twice the last, up to
    // size; a texture too large for that gets a layer large enough.
    TextureAtlas(int type, int size, int firstLayerSize);
    ~TextureAtlas();
    TextureAtlas(const TextureAtlas&) = delete;
    TextureAtlas& operator=(const TextureAtlas&) = delete;

    // Changes whenever a place in the atlas may come to hold other pixels (a
    // texture taken out): places noted before are stale then. No two atlases
    // share a value.
    uint64_t getPlaceChanges() const { return m_placeChanges.load(std::memory_order_acquire); }

    bool canAdd(const Texture& texture) const;
    // Reserves a place at once; the pixels follow at the next flush.
    void addTexture(const TexturePtr& texture);
    // The place is kept for a later texture of the same size and group.
    void removeTexture(uint32_t textureId, bool linear);
    // Renders the queued textures into their layers.
    void flush();
    std::string getStats() const;

    // A layer at least minSide pixels square (clamped to the atlas size).
    void createLayer(int group, int minSide = 0);
    std::optional<AtlasFreeRegion> findRegion(int width, int height, int group) const;
    void placeInRegion(const AtlasFreeRegion& region, int width, int height, int group);

    int getType() const { return m_type; }
    const Size& getSize() const { return m_size; }
    const FrameBuffer& getLayer(int group, size_t layer) const { return *m_groups[group].layers[layer].frameBuffer; }
    const AtlasFreeSpace& getFreeSpace(int group) const { return m_groups[group].freeSpace; }

private:
    struct Layer
    {
        std::unique_ptr<FrameBuffer> frameBuffer;
        std::vector<AtlasRegion*> pending;
    };

    struct SizeHash
    {
        size_t operator()(const Size& size) const
        {
            return (static_cast<size_t>(static_cast<uint32_t>(size.width())) << 32) ^
                static_cast<uint32_t>(size.height());
        }
    };

    // What getStats reads from other threads, kept by the main thread.
    struct GroupCounts
    {
        std::atomic<int> layers{0};
        std::atomic<int> pending{0};
        std::atomic<int> free{0};
        std::atomic<int> inactiveSizes{0};
    };

    struct LayerGroup
    {
        std::vector<Layer> layers;
        int nextLayerSide = 0;
        AtlasFreeSpace freeSpace;
        std::unordered_map<Size, std::vector<std::unique_ptr<AtlasRegion>>, SizeHash> inactiveRegions;
        GroupCounts counts;
    };

    void queue(const TexturePtr& texture, std::unique_ptr<AtlasRegion> region, int group);
    void flushLayer(Layer& layer, int pad);

    const int m_type;
    const Size m_size;
    std::array<LayerGroup, Groups> m_groups;
    std::unordered_map<uint32_t, std::unique_ptr<AtlasRegion>> m_textureRegions;
    std::atomic<int> m_cached{0};
    // Each atlas starts its count in a range of its own.
    static inline std::atomic<uint64_t> s_atlasesMade{0};
    std::atomic<uint64_t> m_placeChanges{s_atlasesMade.fetch_add(1, std::memory_order_relaxed) << 32};
    std::unique_ptr<CoordsBuffer> m_coords;
};

using TextureAtlasPtr = std::shared_ptr<TextureAtlas>;

/*
 * Packs small textures into square framebuffer layers, one set for nearest and one for linear
 * filtering. addTexture takes a vacated region of exactly the same size or cuts one from free
 * space, making a layer when none fits, and queue records the result. The pixels are copied later,
 * when flush draws each layer's pending regions and marks them ready. removeTexture moves a region
 * from the map by name to the vacated ones, so its address stays good for holders of raw pointers.
 * Atomic copies of the container sizes let getStats run on other threads.
 */
#include "framework/graphics/TextureAtlas.h"

#include "framework/graphics/FrameBuffer.h"
#include "framework/graphics/GLFunctions.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"
#include "framework/markup/ConfigManager.h"

#include <algorithm>
#include <fmt/format.h>

namespace {

// Smoothed textures get this border on every side, so that linear filtering
// at their edge never reads a neighbour.
int padFor(int group)
{
    // canAdd adds the same amount on its own; the two must change together.
    return group == TextureAtlas::Linear ? 2 : 0;
}

// Indexed by group, so the order follows the Group enum.
constexpr const char* GroupNames[] = {"nearest", "linear"};

}

TextureAtlas::TextureAtlas(int type, int size, int firstLayerSize)
    : m_type(type), m_size(std::min<int>(size, g_configs.getPublicConfig().maxAtlasSize),
                           std::min<int>(size, g_configs.getPublicConfig().maxAtlasSize))
{
    // At least 1, because createLayer grows the side by doubling and 0 would never get past its
    // loop.
    for (LayerGroup& group : m_groups)
        group.nextLayerSide = std::clamp(firstLayerSize, 1, std::max(m_size.width(), 1));
}

// Defined here because the header only declares FrameBuffer, and destroying its unique_ptr needs
// the full type.
TextureAtlas::~TextureAtlas() = default;

bool TextureAtlas::canAdd(const Texture& texture) const
{
    // All limits apply to the padded size. An empty texture of size (-1, -1) is refused either
    // way: unsmoothed as negative, smoothed because -1 + 4 = 3 is below 8.
    const int pad = texture.isSmooth() ? 2 : 0;
    const int width = texture.getWidth() + 2 * pad;
    const int height = texture.getHeight() + 2 * pad;
    if (width <= 0 || height <= 0 || width > m_size.width() || height > m_size.height())
        return false;
    if (width < 8 || height < 8)
        return false;
    // The area limit keeps large textures from exhausting the layers.
    const auto maxArea = static_cast<int64_t>(static_cast<float>(m_size.width() * m_size.height()) * 0.35f);
    // Measured against the full atlas size, not the current layers: at 2048 x 2048 the limit is
    // about 1.47 million pixels, so 1024 x 1024 passes and 1300 x 1300 does not.
    return static_cast<int64_t>(width) * height <= maxArea;
}

void TextureAtlas::createLayer(int group, int minSide)
{
    LayerGroup& layerGroup = m_groups[group];
    // Most sessions draw few textures: the memory grows with the layers used.
    int side = layerGroup.nextLayerSide;
    // With a next side of 256, a minimum of 600 and an atlas of 4096, the side goes 256, 512,
    // 1024, and the following layer starts at 2048.
    while (side < minSide && side < m_size.width())
        side *= 2;
    // Doubling can overshoot when the atlas size is not the first side times a power of two: 1500
    // becomes 3000 and is cut back to 2000.
    side = std::min(side, m_size.width());
    layerGroup.nextLayerSide = std::min(side * 2, m_size.width());

    auto frameBuffer = std::make_unique<FrameBuffer>();
    frameBuffer->setAutoClear(false);
    frameBuffer->setAutoResetState(true);
    frameBuffer->setSmooth(group == Linear);
    frameBuffer->resize(Size(side, side));
    // A layer is made in the middle of a pool's draws: creating its texture
    // bound it in place of the one the painter keeps bound.
    if (g_painter)
        g_painter->refreshState();

    // Taken before the push, so it is the new layer's position; free regions carry it, and
    // addTexture indexes the layers with it.
    const int index = static_cast<int>(layerGroup.layers.size());
    layerGroup.layers.push_back(Layer{std::move(frameBuffer), {}});
    layerGroup.freeSpace.addLayer(index, side, side);
    layerGroup.counts.layers.store(static_cast<int>(layerGroup.layers.size()), std::memory_order_relaxed);
    layerGroup.counts.free.store(static_cast<int>(layerGroup.freeSpace.size()), std::memory_order_relaxed);
}

std::optional<AtlasFreeRegion> TextureAtlas::findRegion(int width, int height, int group) const
{
    return m_groups[group].freeSpace.findRegion(width, height);
}

void TextureAtlas::placeInRegion(const AtlasFreeRegion& region, int width, int height, int group)
{
    LayerGroup& layerGroup = m_groups[group];
    layerGroup.freeSpace.placeInRegion(region, width, height);
    layerGroup.counts.free.store(static_cast<int>(layerGroup.freeSpace.size()), std::memory_order_relaxed);
}

void TextureAtlas::addTexture(const TexturePtr& texture)
{
    // Without a GL object there is nothing to copy.
    if (!texture || texture->getId() == 0 || !canAdd(*texture))
        return;
    // A texture offered twice keeps its place: a second region under the same
    // name would free the first while pointers to it are still held.
    if (m_textureRegions.contains(texture->getId()))
        return;
    const int group = texture->isSmooth() ? Linear : Nearest;
    const int width = texture->getWidth();
    const int height = texture->getHeight();
    LayerGroup& layerGroup = m_groups[group];

    // The key is the size without border, which is enough because a group has a single border
    // width. The region keeps its position and layer, so only the name and matrix are replaced.
    if (auto it = layerGroup.inactiveRegions.find(texture->getSize()); it != layerGroup.inactiveRegions.end()) {
        std::unique_ptr<AtlasRegion> region = std::move(it->second.back());
        it->second.pop_back();
        // Empty lists are erased at once, so a size that is found has a region to take from the
        // back.
        if (it->second.empty()) {
            layerGroup.inactiveRegions.erase(it);
            layerGroup.counts.inactiveSizes.store(static_cast<int>(layerGroup.inactiveRegions.size()),
                                                  std::memory_order_relaxed);
        }
        region->textureId = texture->getId();
        region->textureMatrixId = texture->getTransformMatrixId();
        queue(texture, std::move(region), group);
        return;
    }

    const int pad = padFor(group);
    // A smoothed 30 x 20 texture asks for 34 x 24.
    std::optional<AtlasFreeRegion> free = findRegion(width + 2 * pad, height + 2 * pad, group);
    if (!free) {
        // The new layer is free as a whole and made large enough for the texture.
        createLayer(group, std::max(width, height) + 2 * pad);
        free = findRegion(width + 2 * pad, height + 2 * pad, group);
        if (!free)
            return;
    }
    placeInRegion(*free, width + 2 * pad, height + 2 * pad, group);

    auto region = std::make_unique<AtlasRegion>();
    region->textureId = texture->getId();
    // The region describes the pixels inside the border: a smoothed texture given free space at
    // (100, 50) is recorded at (102, 52).
    region->x = static_cast<uint16_t>(free->x + pad);
    region->y = static_cast<uint16_t>(free->y + pad);
    region->layer = static_cast<uint16_t>(free->layer);
    region->width = static_cast<uint16_t>(width);
    region->height = static_cast<uint16_t>(height);
    region->textureMatrixId = texture->getTransformMatrixId();
    // A raw pointer suffices since layers are never removed, and growing the vector moves only the
    // owning pointers, not the framebuffers.
    region->layerTexture = layerGroup.layers[free->layer].frameBuffer->getTexture().get();
    queue(texture, std::move(region), group);
}

void TextureAtlas::queue(const TexturePtr& texture, std::unique_ptr<AtlasRegion> region, int group)
{
    LayerGroup& layerGroup = m_groups[group];
    // Taken before the map receives ownership; the move leaves the region itself where it is.
    AtlasRegion* place = region.get();
    texture->setAtlasRegion(static_cast<Texture::AtlasKind>(m_type), place);
    layerGroup.layers[place->layer].pending.push_back(place);
    layerGroup.counts.pending.fetch_add(1, std::memory_order_relaxed);
    m_textureRegions.emplace(place->textureId, std::move(region));
    m_cached.store(static_cast<int>(m_textureRegions.size()), std::memory_order_relaxed);
}

void TextureAtlas::removeTexture(uint32_t textureId, bool linear)
{
    // Callers need not know whether the texture was ever placed: an unknown name is ignored.
    const auto it = m_textureRegions.find(textureId);
    if (it == m_textureRegions.end())
        return;
    std::unique_ptr<AtlasRegion> region = std::move(it->second);
    m_textureRegions.erase(it);
    m_cached.store(static_cast<int>(m_textureRegions.size()), std::memory_order_relaxed);

    // Withdrawn before the count moves, so a thread that reads the new count also sees this
    // withdrawal.
    region->ready.store(false, std::memory_order_release);
    m_placeChanges.fetch_add(1, std::memory_order_acq_rel);
    // The region does not record its group, so the caller must pass the filtering the texture had
    // when added; Texture::setSmooth passes the old one.
    LayerGroup& layerGroup = m_groups[linear ? Linear : Nearest];
    const Size size(region->width, region->height);
    layerGroup.inactiveRegions[size].push_back(std::move(region));
    layerGroup.counts.inactiveSizes.store(static_cast<int>(layerGroup.inactiveRegions.size()),
                                          std::memory_order_relaxed);
}

void TextureAtlas::flush()
{
    for (int group = Nearest; group < Groups; ++group) {
        LayerGroup& layerGroup = m_groups[group];
        for (Layer& layer : layerGroup.layers) {
            if (layer.pending.empty())
                continue;
            flushLayer(layer, padFor(group));
            // Must precede the clear, which would leave nothing to subtract.
            layerGroup.counts.pending.fetch_sub(static_cast<int>(layer.pending.size()), std::memory_order_relaxed);
            layer.pending.clear();
        }
    }
}

void TextureAtlas::flushLayer(Layer& layer, int pad)
{
    if (!m_coords)
        m_coords = std::make_unique<CoordsBuffer>(64);
    const auto drawTexture = [this](const Rect& dest, const Rect& src) {
        m_coords->clear();
        m_coords->addRect(dest, src);
        g_painter->drawCoords(*m_coords, GL_TRIANGLE_STRIP);
    };

    layer.frameBuffer->bind();
    // Blending would mix translucent pixels with what the layer holds; without it colour and alpha
    // are copied as they are.
    g_gl.disable(GL_BLEND);
    for (AtlasRegion* region : layer.pending) {
        // Target and source grow by the same border, so the copy stays one to one: for 30 x 20 the
        // source runs from -2 to 32 across.
        const Rect padded(region->x - pad, region->y - pad, region->width + 2 * pad, region->height + 2 * pad);
        g_painter->clearRect(Color::alpha, padded);
        g_painter->setTexture(region->textureId, region->textureMatrixId);
        // The source clamps to its edge, so coordinates past it copy the edge
        // pixels into the border.
        if (pad > 0)
            drawTexture(padded, Rect(-pad, -pad, region->width + 2 * pad, region->height + 2 * pad));
        drawTexture(Rect(region->x, region->y, region->width, region->height),
                    Rect(0, 0, region->width, region->height));
        // Set after the draws are issued, so that a reader who sees it can sample the layer.
        region->ready.store(true, std::memory_order_release);
    }
    g_gl.enable(GL_BLEND);
    layer.frameBuffer->release();
}

std::string TextureAtlas::getStats() const
{
    std::string stats =
        fmt::format("size={}x{} cached={}", m_size.width(), m_size.height(), m_cached.load(std::memory_order_relaxed));
    for (int group = Nearest; group < Groups; ++group) {
        const GroupCounts& counts = m_groups[group].counts;
        // Each count is loaded separately, so a line read during a change may mix moments. The
        // number after "textures" is the regions still queued, and the one after "inactive" is
        // distinct vacated sizes, not regions.
        stats += fmt::format(
            " | {}:layers={} textures={} free={} inactive={}", GroupNames[group],
            counts.layers.load(std::memory_order_relaxed), counts.pending.load(std::memory_order_relaxed),
            counts.free.load(std::memory_order_relaxed), counts.inactiveSizes.load(std::memory_order_relaxed));
    }
    return stats;
}

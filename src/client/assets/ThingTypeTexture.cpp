#include "client/assets/SpriteManager.h"
#include "client/assets/ThingType.h"
#include "client/core/GameConfig.h"
#include "client/core/SessionProfile.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/WorkerPool.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Texture.h"

#include <algorithm>
#include <bit>
#include <thread>

namespace {

// Texture layers 1 to 4 keep the mask sprite's pixels of exactly these colours.
const Color MaskColors[] = {Color::red, Color::green, Color::blue, Color::yellow};

int powerOfTwoAtLeast(int value)
{
    return value <= 1 ? 1 : static_cast<int>(std::bit_ceil(static_cast<unsigned>(value)));
}

// The bounding box of the pixels of non-zero alpha inside the frame; inverted
// (top-left at the frame's bottom-right) when there are none.
Rect opaqueBounds(const Image& image, const Rect& frame)
{
    Rect bounds(frame.getBottomRight(), frame.getTopLeft());
    const int left = std::max(frame.getLeft(), 0);
    const int top = std::max(frame.getTop(), 0);
    const int right = std::min(frame.getRight(), image.getWidth() - 1);
    const int bottom = std::min(frame.getBottom(), image.getHeight() - 1);
    const uint8_t* pixels = image.getPixelData();
    const int width = image.getWidth();
    for (int y = top; y <= bottom; ++y) {
        // The row's first and last visible pixels; most rows are full or empty.
        const uint8_t* alpha = pixels + (static_cast<size_t>(y) * width) * 4 + 3;
        int first = left;
        while (first <= right && alpha[static_cast<size_t>(first) * 4] == 0)
            ++first;
        if (first > right)
            continue;
        int last = right;
        while (alpha[static_cast<size_t>(last) * 4] == 0)
            --last;
        bounds.setLeft(std::min(bounds.getLeft(), first));
        bounds.setRight(std::max(bounds.getRight(), last));
        bounds.setTop(std::min(bounds.getTop(), y));
        bounds.setBottom(std::max(bounds.getBottom(), y));
    }
    return bounds;
}

// A phase's claim, taken if free and released however the composition ends.
class PhaseClaim
{
public:
    PhaseClaim(std::atomic<bool>& building, std::atomic<int>& claimed) : m_building(building), m_claimed(claimed)
    {
        bool idle = false;
        m_held = m_building.compare_exchange_strong(idle, true, std::memory_order_acq_rel);
        if (m_held)
            m_claimed.fetch_add(1, std::memory_order_acq_rel);
    }
    ~PhaseClaim()
    {
        if (!m_held)
            return;
        m_claimed.fetch_sub(1, std::memory_order_acq_rel);
        m_building.store(false, std::memory_order_release);
    }
    PhaseClaim(const PhaseClaim&) = delete;
    PhaseClaim& operator=(const PhaseClaim&) = delete;

    bool held() const { return m_held; }

private:
    std::atomic<bool>& m_building;
    std::atomic<int>& m_claimed;
    bool m_held = false;
};

// Ends the pool task's mark however the task ends, so that a later frame may
// queue another.
class PendingTaskEnd
{
public:
    explicit PendingTaskEnd(std::atomic<bool>& pending) : m_pending(pending) {}
    ~PendingTaskEnd() { m_pending.store(false, std::memory_order_release); }
    PendingTaskEnd(const PendingTaskEnd&) = delete;
    PendingTaskEnd& operator=(const PendingTaskEnd&) = delete;

private:
    std::atomic<bool>& m_pending;
};

}

Size ThingType::getBestTextureDimension(int w, int h, int n)
{
    const int spriteSize = g_gameConfig.getSpriteSize();
    const int width = powerOfTwoAtLeast(w);
    const int height = powerOfTwoAtLeast(h);
    const int64_t needed = int64_t{width} * height * n;
    Size best(0, 0);
    int64_t bestArea = int64_t{spriteSize} * spriteSize + 1;
    for (int i = width; i <= spriteSize; i *= 2) {
        for (int j = height; j <= spriteSize; j *= 2) {
            const int64_t area = int64_t{i} * j;
            if (area < needed)
                continue;
            if (area < bestArea || (area == bestArea && i + j < best.width() + best.height())) {
                best = Size(i, j);
                bestArea = area;
            }
        }
    }
    return best;
}

int ThingType::textureLayers() const
{
    return isCreature() && m_layers >= 2 ? 5 : 1;
}

void ThingType::makePhaseTextures()
{
    m_phaseTextureCount = m_animationPhases;
    m_phaseTextures = m_phaseTextureCount > 0
        ? std::make_unique<ThingPhaseTexture[]>(static_cast<size_t>(m_phaseTextureCount))
        : nullptr;
    refreshPlainDraw();
}

ThingType::~ThingType()
{
    touchPlainDrawEpoch();
}

void ThingType::refreshPlainDraw()
{
    touchPlainDrawEpoch();
    m_plainPhases = m_null || m_opacity < 1.0f
        ? 0
        : static_cast<uint8_t>(std::min<int>(m_animationPhases, m_phaseTextureCount));
    m_animated = m_movingAnimator ? m_movingAnimator->phaseCount() > 1 : m_animationPhases > 1;
}

ThingType::PhaseBuild ThingType::placeSprites(Image& image, const Rect& frame, int layer, bool mask, int x, int y, int z,
                                              int phase)
{
    const int spriteSize = g_gameConfig.getSpriteSize();
    const int spriteLayer = mask ? 1 : layer;
    const auto spriteAt = [&](int w, int h) -> int64_t {
        const int index = getSpriteIndex(w, h, spriteLayer, x, y, z, phase);
        return index >= 0 && static_cast<size_t>(index) < m_sprites.size() ? int64_t{m_sprites[index]} : -1;
    };
    const auto prepare = [&](const ImagePtr& sprite) {
        if (mask)
            sprite->overwriteMask(MaskColors[(layer - 1) % 4], Color::white, Color::alpha);
    };

    if (Zrc::sessionProfile().isUsingProtobuf()) {
        const int64_t id = spriteAt(-1, -1);
        bool busy = false;
        const ImagePtr sprite = id >= 0 ? g_sprites.fetchSprite(static_cast<int32_t>(id), busy) : nullptr;
        if (busy)
            return PhaseBuild::SourceBusy;
        if (!sprite) {
            if (!m_spriteFetchReported.exchange(true))
                g_logger.error("Failed to fetch sprite id {} for thing {} ({}, {}), layer {}, pattern {}x{}x{}, frame {}",
                               id, m_name, m_id, thingCategoryName(m_category), layer, x, y, z, phase);
            return PhaseBuild::Failed;
        }
        if (sprite->hasTransparency())
            image.setTransparency(true);
        prepare(sprite);
        // The sprite's bottom-right corner meets the frame's.
        const Point cells(m_size.width() - sprite->getWidth() / spriteSize,
                          m_size.height() - sprite->getHeight() / spriteSize);
        image.blit(frame.getTopLeft() + cells * spriteSize, sprite);
        return PhaseBuild::Built;
    }

    for (int h = 0; h < m_size.height(); ++h) {
        for (int w = 0; w < m_size.width(); ++w) {
            const int64_t id = spriteAt(w, h);
            bool busy = false;
            const ImagePtr sprite = id >= 0 ? g_sprites.fetchSprite(static_cast<int32_t>(id), busy) : nullptr;
            if (busy)
                return PhaseBuild::SourceBusy;
            if (!sprite)
                continue;
            if (w == 0 && h == 0 && sprite->hasTransparency())
                image.setTransparency(true);
            prepare(sprite);
            // Sprite (0, 0) fills the frame's bottom-right tile.
            const Point cell(m_size.width() - w - 1, m_size.height() - h - 1);
            image.blit(frame.getTopLeft() + cell * spriteSize, sprite);
        }
    }
    return PhaseBuild::Built;
}

ThingType::PhaseBuild ThingType::composePhaseTexture(int phase)
{
    if (phase < 0 || phase >= m_phaseTextureCount)
        return PhaseBuild::Failed;
    ThingPhaseTexture& target = m_phaseTextures[phase];
    if (target.texture.load(std::memory_order_acquire))
        return PhaseBuild::Built;

    const int spriteSize = g_gameConfig.getSpriteSize();
    const int layers = textureLayers();
    const int frameCount = layers * m_numPatternX * m_numPatternY * m_numPatternZ;
    const Size grid = m_size.width() > 0 && m_size.height() > 0 && frameCount > 0
        ? getBestTextureDimension(m_size.width(), m_size.height(), frameCount)
        : Size(0, 0);
    if (grid.width() == 0) {
        if (!m_textureLayoutReported.exchange(true))
            g_logger.error("Thing {} ({}, {}) of {}x{} tiles with {} frames has no texture layout", m_name, m_id,
                           thingCategoryName(m_category), m_size.width(), m_size.height(), frameCount);
        return PhaseBuild::Failed;
    }

    ImagePtr image;
    if (!m_customImage.empty()) {
        image = Image::load(m_customImage);
        if (!image)
            return PhaseBuild::Failed;
    } else {
        image = std::make_shared<Image>(grid * spriteSize);
    }

    // The displacement and the bottom-right tile taken off: a thing is drawn
    // at its bottom-right tile.
    const Point drawShift = -m_displacement -
        Point((m_size.width() - 1) * spriteSize, (m_size.height() - 1) * spriteSize);
    std::vector<ThingTextureFrame> frames(static_cast<size_t>(frameCount));
    const int columns = grid.width() / m_size.width();
    const int layerBound = layers == 5 ? 5 : m_layers;
    const Size frameSize = m_size * spriteSize;
    for (int z = 0; z < m_numPatternZ; ++z) {
        for (int y = 0; y < m_numPatternY; ++y) {
            for (int x = 0; x < m_numPatternX; ++x) {
                for (int l = 0; l < layerBound; ++l) {
                    const bool mask = isCreature() && l > 0;
                    const int f = getTextureIndex(l % layers, x, y, z);
                    const Point topLeft(f % columns * m_size.width() * spriteSize,
                                        f / columns * m_size.height() * spriteSize);
                    const Rect frame(topLeft, frameSize);
                    if (m_customImage.empty()) {
                        const PhaseBuild placed = placeSprites(*image, frame, l, mask, x, y, z, phase);
                        if (placed != PhaseBuild::Built)
                            return placed;
                    }
                    ThingTextureFrame& record = frames[static_cast<size_t>(f)];
                    record.frameRect = frame;
                    record.opaqueBounds = opaqueBounds(*image, frame);
                    record.offset = record.opaqueBounds.getTopLeft() - topLeft;
                    record.placed = Rect(record.offset + drawShift, record.opaqueBounds.getSize());
                }
            }
        }
    }

    if (m_opacity < 1.0f)
        image->setTransparency(true);
    int8_t unknown = -1;
    m_opaque.compare_exchange_strong(unknown, image->hasTransparency() ? 0 : 1);

    auto texture = std::make_shared<Texture>(image, true, false);
    texture->allowAtlasCache();
    // Frames first: a reader that sees the texture relies on complete records.
    target.frames = std::move(frames);
    target.drawn = texture;
    target.spriteSize = static_cast<uint8_t>(spriteSize);
    target.texture.store(std::move(texture), std::memory_order_release);
    target.drawnReady.store(true, std::memory_order_release);
    return PhaseBuild::Built;
}

TexturePtr ThingType::getTexture(int phase)
{
    if (m_null)
        return nullptr;
    m_textureLastUse.store(g_clock.millis(), std::memory_order_relaxed);
    if (m_phaseTextureCount == 0)
        return nullptr;
    phase = (phase % m_phaseTextureCount + m_phaseTextureCount) % m_phaseTextureCount;
    if (TexturePtr texture = m_phaseTextures[phase].texture.load(std::memory_order_acquire))
        return texture;

    // Sheet sprites asked for while preparing the interface pool are built at once.
    const bool async = g_app.isLoadingAsyncTexture() && g_threadPool &&
        !(Zrc::sessionProfile().isUsingProtobuf() && g_drawPool.getCurrentType() == FOREGROUND_UI);
    if (!async)
        return buildAtOnce(phase);
    queueBuild();
    return nullptr;
}

// The frame tasks (interface, light, foreground map) run on the worker pool,
// and the logic loop waits for them: none of them may wait for work queued
// behind it, which with as few workers as frame tasks no worker would take.
// So a pass that builds at once never waits for the pool task: it composes
// the phase it asked for itself, under the phase's claim, and waits only for
// another thread's composition of that same phase, which runs already.
TexturePtr ThingType::buildAtOnce(int phase)
{
    ThingPhaseTexture& entry = m_phaseTextures[phase];
    bool missed = false;
    {
        PhaseClaim claim(entry.building, m_phasesBuilding);
        if (claim.held()) {
            missed = composePhaseTexture(phase) == PhaseBuild::SourceBusy;
        } else {
            while (entry.building.load(std::memory_order_acquire))
                std::this_thread::yield();
            missed = true;
        }
    }
    TexturePtr texture = entry.texture.load(std::memory_order_acquire);
    // A build that met a sprite source in use, or one that another thread
    // ended without a texture, succeeds at a later try: the pass is prepared
    // again at the loop's next turn rather than at its refresh delay.
    if (!texture && missed && g_drawPool.isPreDrawing())
        g_drawPool.recheck(g_drawPool.getCurrentType());
    return texture;
}

void ThingType::queueBuild()
{
    bool idle = false;
    if (!m_textureTaskPending.compare_exchange_strong(idle, true, std::memory_order_acq_rel))
        return;
    g_threadPool->detach([self = static_self_cast<ThingType>()] {
        {
            PendingTaskEnd end(self->m_textureTaskPending);
            for (int i = 0; i < self->m_phaseTextureCount; ++i) {
                // A phase another thread composes now is published by it.
                PhaseClaim claim(self->m_phaseTextures[i].building, self->m_phasesBuilding);
                if (claim.held())
                    self->composePhaseTexture(i);
            }
        }
        // The frames that drew nothing in its place are prepared again now,
        // not when something else wakes the logic loop: the map at its next
        // turn, the interface without waiting for its refresh delay.
        g_drawPool.recheck(FOREGROUND_UI);
    });
}

const std::vector<ThingTextureFrame>* ThingType::getTextureFrames(int phase) const
{
    if (phase < 0 || phase >= phaseTextureCount() || !m_phaseTextures[phase].texture.load(std::memory_order_acquire))
        return nullptr;
    return &m_phaseTextures[phase].frames;
}

int ThingType::getExactSize(int layer, int xPattern, int yPattern, int zPattern, int phase)
{
    if (m_null || m_phaseTextureCount == 0)
        return 0;
    phase = (phase % m_phaseTextureCount + m_phaseTextureCount) % m_phaseTextureCount;
    // A built phase's frames are complete: they are read without taking a
    // reference to its texture. Otherwise the texture is asked for, which
    // builds it.
    if (m_phaseTextures[phase].drawnReady.load(std::memory_order_acquire))
        m_textureLastUse.store(g_clock.millis(), std::memory_order_relaxed);
    else if (!getTexture(phase))
        return 0;
    const auto& frames = m_phaseTextures[phase].frames;
    if (frames.empty())
        return 0;
    const auto index = static_cast<size_t>(
        std::clamp(getTextureIndex(layer, xPattern, yPattern, zPattern), 0, static_cast<int>(frames.size()) - 1));
    const ThingTextureFrame& frame = frames[index];
    const Size visible = frame.frameRect.getSize() - Size(frame.offset.x, frame.offset.y);
    return std::max(visible.width(), visible.height());
}

uint8_t ThingType::getExactHeight()
{
    if (m_null)
        return 0;
    if (const uint8_t cached = m_exactHeight.load(std::memory_order_relaxed))
        return cached;
    getTexture(0);
    const std::vector<ThingTextureFrame>* frames = getTextureFrames(0);
    if (!frames || frames->empty())
        return 0;
    const ThingTextureFrame& frame = (*frames)[static_cast<size_t>(getTextureIndex(0, 0, 0, 0))];
    const auto height = static_cast<uint8_t>(frame.frameRect.getHeight() - frame.offset.y);
    m_exactHeight.store(height, std::memory_order_relaxed);
    return height;
}

bool ThingType::hasTexture() const
{
    return phaseTextureCount() > 0 && m_phaseTextures[0].texture.load(std::memory_order_acquire) != nullptr;
}

Timer ThingType::getTextureUseTimer() const
{
    Timer timer;
    timer.reset(static_cast<int>(g_clock.millis() - m_textureLastUse.load(std::memory_order_relaxed)));
    return timer;
}

void ThingType::unloadTextures()
{
    touchPlainDrawEpoch();
    for (int i = 0; i < phaseTextureCount(); ++i) {
        ThingPhaseTexture& target = m_phaseTextures[i];
        target.drawnReady.store(false, std::memory_order_release);
        target.drawn.reset();
        target.texture.store(nullptr, std::memory_order_release);
    }
}

void ThingType::notePlainDraw(const DrawPool& pool, const ThingPhaseTexture& entry, const ThingTextureFrame& frame,
                              PlainDrawNote& note)
{
    const AtlasRegion* region = pool.getReadyAtlasRegion(*entry.drawn);
    note.layer = region ? region->layerTexture : nullptr;
    if (!note.layer)
        return;
    note.placed = frame.placed;
    note.src = frame.opaqueBounds;
    note.src.translate(Point(region->x, region->y));
}

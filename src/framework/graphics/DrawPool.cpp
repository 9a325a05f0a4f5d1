#include "framework/graphics/DrawPool.h"

#include "framework/core/Logger.h"
#include "framework/graphics/FrameBuffer.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureAtlas.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <utility>

namespace {

// Its hash is made once, not at every draw.
constexpr Matrix3 Identity;

// The rectangles' share of a single draw's hash, mixed once. An invalid
// rectangle adds nothing.
uint64_t drawRectsHash(const Rect& dest, const Rect& src)
{
    uint64_t hash = 0;
    if (dest.isValid())
        hash += DrawStateHash::destShare(dest);
    if (src.isValid())
        hash += DrawStateHash::srcShare(src);
    hash ^= hash >> 32;
    hash *= 0xbf58476d1ce4e5b9ull;
    return hash ^ (hash >> 31);
}

// A state's hash: its own share with the draw's colour and texture folded in.
uint64_t computeStateHash(uint64_t base, const Texture* texture, uint64_t textureHash, const Color& color)
{
    uint64_t hash = base;
    if (color != Color::white)
        stdext::hash_combine(hash, color.getRgba());
    if (texture)
        stdext::hash_combine(hash, textureHash);
    return hash;
}

// Ends a single draw's hash and adds it to the frame's. False when a frame
// buffer already holds this very drawing: nothing is recorded then.
bool finishDrawHash(DrawStateHash& frame, uint64_t drawHash, DrawOrder order, const CoordsBuffer* coordsBuffer,
                    bool hasFrameBuffer)
{
    // The same drawing in another order lands elsewhere in the list.
    if (order != 0)
        stdext::hashCombine(drawHash, order);
    // A text's glyphs come as ready coordinates: they are its content.
    if (coordsBuffer)
        stdext::hash_combine(drawHash, coordsBuffer->hash());
    if (frame.isLast(drawHash)) {
        // A frame buffer already holds this very drawing. Otherwise it is
        // drawn again over itself, blending twice, and counts once more.
        if (hasFrameBuffer && !coordsBuffer)
            return false;
        stdext::hash_combine(drawHash, DrawStateHash::RepeatedDraw);
    }
    frame.add(drawHash);
    return true;
}

}

DrawPool::DrawPool() = default;

DrawPool::~DrawPool()
{
    // Buffers let go from here on are deleted, not kept.
    m_enabled = false;
    clearOrderLists();
    clearFlushedLists();
    m_spareLists.clear();
    for (auto& list : m_objectsToDraw)
        list.clear();
    m_publishing.clear();
    for (CoordsBuffer* buffer : m_coordsBufferFreeList)
        delete buffer;
}

FrameBuffer& DrawPool::createFrameBuffer()
{
    if (!m_frameBuffer) {
        m_frameBuffer = std::make_shared<FrameBuffer>();
        m_frameBuffer->setAutoResetState(true);
    }
    return *m_frameBuffer;
}

void DrawPool::createTemporaryFrameBuffer()
{
    m_temporaryFrameBuffers.push_back(std::make_shared<FrameBuffer>());
}

// Recording

void DrawPool::setAtlas(TextureAtlasPtr atlas)
{
    m_atlasKind = atlas ? static_cast<Texture::AtlasKind>(atlas->getType()) : Texture::AtlasKinds;
    m_atlas = std::move(atlas);
}

// The two entries of nearly every draw start on a cache line of their own:
// where the linker happened to place them moved the recording's time by a
// tenth from build to build.
[[gnu::aligned(64)]] void DrawPool::addTexturedRect(const Color& color, const TexturePtr& texture, const Rect& dest,
                                                    const Rect& src)
{
    if (texture && addToRun(color, *texture, dest, src))
        return;
    DrawMethod method;
    method.dest = dest;
    method.src = src;
    addInFull(color, texture, method, nullptr);
}

[[gnu::aligned(64)]] void DrawPool::add(const Color& color, const TexturePtr& texture, const DrawMethod& method,
                                        const CoordsBuffer* coordsBuffer)
{
    if (method.type == DrawMethodType::RECT && !coordsBuffer && texture &&
        addToRun(color, *texture, method.dest, method.src))
        return;
    addInFull(color, texture, method, coordsBuffer);
}

void DrawPool::addCoordsBuffer(const Color& color, const TexturePtr& texture, const AtlasRegion* region,
                               const CoordsBuffer& coords)
{
    if (!texture || coords.size() == 0) {
        restoreOnlyOnceValues();
        return;
    }
    record(color, texture, region, DrawMethod(), &coords);
    restoreOnlyOnceValues();
}

void DrawPool::addInFull(const Color& color, const TexturePtr& texture, const DrawMethod& method,
                         const CoordsBuffer* coordsBuffer)
{
    const AtlasRegion* region = nullptr;
    if (texture) {
        if (!method.src.isValid() && (!coordsBuffer || coordsBuffer->size() == 0)) {
            restoreOnlyOnceValues();
            return;
        }
        region = getReadyAtlasRegion(*texture);
    }
    if (region && method.src.isValid()) {
        // Drawn from the atlas layer: the source moves to the texture's place there.
        DrawMethod moved = method;
        moved.src.translate(Point(region->x, region->y));
        record(color, texture, region, moved, coordsBuffer);
    } else {
        record(color, texture, region, method, coordsBuffer);
    }
    restoreOnlyOnceValues();
}

[[gnu::flatten]] void DrawPool::record(const Color& color, const TexturePtr& texture, const AtlasRegion* region,
                                       const DrawMethod& method, const CoordsBuffer* coordsBuffer)
{
    if (m_showThrough.isValid() && m_currentDrawOrder >= m_showThroughOrder)
        coverShowThrough(method);
    const Texture* atlasTexture = region ? region->layerTexture : nullptr;
    if (!updateHash(method, atlasTexture ? atlasTexture : texture.get(), color, coordsBuffer))
        return;

    std::vector<DrawObject>& list = m_objects[m_currentDrawOrder];
    const uint64_t stateHash = m_states[m_stateIndex].hash;
    CoordsBuffer* target;
    if (!list.empty() && list.back().coords && list.back().state.hash == stateHash)
        target = list.back().coords.get();
    else
        target = addObject(list, color, texture, atlasTexture);
    // Nearly every draw is a rectangle of its own: written without the switch.
    if (method.type == DrawMethodType::RECT && !coordsBuffer) {
        target->addRect(method.dest, method.src);
        // The next rectangle of the run may take addToRun. An observer sees
        // every draw, and a show-through rectangle is checked at every one.
        if (!m_observer && !(m_showThrough.isValid() && m_currentDrawOrder >= m_showThroughOrder) &&
            KeptPictures::reuse(KeptPictures::RunTarget, true))
            m_runTargets[m_currentDrawOrder] = {target, m_runGeneration};
    } else {
        dropRunTargets();
        appendGeometry(*target, method, coordsBuffer);
    }

    if (m_observer)
        m_observer->onDraw(*this, method, createState(texture, atlasTexture, color));
}

CoordsBuffer* DrawPool::addObject(std::vector<DrawObject>& list, const Color& color, const TexturePtr& texture,
                                  const Texture* atlasTexture)
{
    const uint64_t stateHash = m_states[m_stateIndex].hash;
    if (m_alwaysGroupDrawings) {
        auto [it, inserted] = m_coordsByStateHash.try_emplace(stateHash, nullptr);
        if (!inserted)
            return it->second;
        DrawObject& object = list.emplace_back(getCoordsBuffer(), m_states[m_stateIndex]);
        resolveTexture(object.state, texture, atlasTexture, color);
        it->second = object.coords.get();
        return it->second;
    }
    // Made in place: the state is large, and copied once.
    DrawObject& object = list.emplace_back(getCoordsBuffer(), m_states[m_stateIndex]);
    resolveTexture(object.state, texture, atlasTexture, color);
    return object.coords.get();
}

bool DrawPool::updateHash(const DrawMethod& method, const Texture* texture, const Color& color,
                          const CoordsBuffer* coordsBuffer)
{
    DrawState& state = m_states[m_stateIndex];
    const uint64_t textureHash = texture ? texture->getHash() : 0;
    // The state's own share changes with the setters only; the texture and
    // colour may change at every draw, and then only they are folded in again.
    if (!m_stateHashValid) {
        const uint64_t base = stateShare(state);
        m_baseStateHash = base;
        m_stateHashValid = true;
        m_stateHash = computeStateHash(base, texture, textureHash, color);
        m_hashedTexturePointer = texture;
        m_hashedTexture = textureHash;
        m_hashedColor = color;
    } else if (texture != m_hashedTexturePointer || textureHash != m_hashedTexture || color != m_hashedColor) {
        m_stateHash = computeStateHash(m_baseStateHash, texture, textureHash, color);
        m_hashedTexturePointer = texture;
        m_hashedTexture = textureHash;
        m_hashedColor = color;
    }
    const uint64_t hash = m_stateHash;
    state.hash = hash;

    if (method.type == DrawMethodType::RECT && !coordsBuffer) {
        if (!m_runOpen || hash != m_runKey)
            openRun(hash);
        uint64_t share = orderShare(m_currentDrawOrder);
        if (method.dest.isValid())
            share += DrawStateHash::destShare(method.dest);
        if (method.src.isValid())
            share += DrawStateHash::srcShare(method.src);
        return hashRectDraw(share);
    }
    return hashSingleDraw(hash, method, coordsBuffer);
}

uint64_t DrawPool::stateShare(const DrawState& state) const
{
    uint64_t base = 0;
    // Draws into a bound frame buffer count its binding.
    if (m_frameBufferBindIndex >= 0)
        stdext::hashCombine(base, m_bindCounter);
    if (state.blendEquation != DrawState::DefaultBlendEquation)
        stdext::hashCombine(base, state.blendEquation);
    if (state.compositionMode != 0)
        stdext::hashCombine(base, state.compositionMode);
    if (state.opacity < 1.0f)
        stdext::hashCombine(base, state.opacity);
    if (state.clipRect.isValid())
        stdext::hash_combine(base, drawRectsHash(state.clipRect, Rect()));
    if (state.shaderProgram)
        stdext::hash_combine(base, state.shaderProgram->getHash());
    if (state.transform != Identity)
        stdext::hash_combine(base, state.transform.hash());
    return base;
}

#ifndef NDEBUG
void DrawPool::checkRunTarget(DrawOrder order, const Texture& texture, const Color& color,
                              const CoordsBuffer* target) const
{
    // Left to the frame check when a test keeps run targets stale on purpose.
    if (KeptPictures::isStale(KeptPictures::RunTarget))
        return;
    // What record would do with the draw: the state's hash made anew, the
    // run it continues, and the buffer it appends to.
    const uint64_t stateHash =
        computeStateHash(stateShare(m_states[m_stateIndex]),
                         &texture, texture.getHash(), color);
    const std::vector<DrawObject>& list = m_objects[order];
    const CoordsBuffer* expected = nullptr;
    if (!list.empty() && list.back().coords && list.back().state.hash == stateHash) {
        expected = list.back().coords.get();
    } else if (m_alwaysGroupDrawings) {
        if (const auto it = m_coordsByStateHash.find(stateHash); it != m_coordsByStateHash.end())
            expected = it->second;
    }
    const char* fault = nullptr;
    if (!m_stateHashValid || m_stateHash != stateHash)
        fault = "the state's hash is not the one it was taken for";
    else if (!m_runOpen || m_runKey != stateHash)
        fault = "no run of the state is open";
    else if (target != expected)
        fault = "the full recording appends elsewhere";
    else if (m_observer || (m_showThrough.isValid() && order >= m_showThroughOrder))
        fault = "every draw must take the full recording";
    if (!fault)
        return;
    g_logger.error("draw pool {}: a run target of order {} was taken as valid, but {}", static_cast<int>(m_type),
                   static_cast<int>(order), fault);
    std::abort();
}
#endif

bool DrawPool::hashSingleDraw(uint64_t stateHash, const DrawMethod& method, const CoordsBuffer* coordsBuffer)
{
    endRun();
    uint64_t drawHash = stateHash;
    switch (method.type) {
    case DrawMethodType::TRIANGLE:
        for (const Point& point : {method.a, method.b, method.c})
            if (!point.isNull())
                stdext::hash_combine(drawHash, point.hash());
        break;
    case DrawMethodType::BOUNDING_RECT:
        // Outlines differing only in place must not count as a repetition.
        if (method.intValue != 0)
            stdext::hashCombine(drawHash, method.intValue);
        if (method.dest.isValid())
            stdext::hash_combine(drawHash, drawRectsHash(method.dest, Rect()));
        break;
    default:
        if (method.dest.isValid() || method.src.isValid())
            stdext::hash_combine(drawHash, drawRectsHash(method.dest, method.src));
        break;
    }

    return finishDrawHash(m_hashController, drawHash, m_currentDrawOrder, coordsBuffer, m_frameBuffer != nullptr);
}

void DrawPool::openRun(uint64_t stateHash)
{
    endRun();
    dropRunTargets();
    m_runOpen = true;
    m_runKey = stateHash;
    m_runHash = stateHash;
}

void DrawPool::foldRun()
{
    uint64_t value = m_runHash;
    value ^= value >> 32;
    value *= 0xbf58476d1ce4e5b9ull;
    value ^= value >> 31;
    m_hashController.fold(value);
    m_runOpen = false;
    m_lastWasRect = false;
    dropRunTargets();
}

DrawState DrawPool::createState(const TexturePtr& texture, const Texture* atlasTexture, const Color& color) const
{
    DrawState state = getCurrentState();
    resolveTexture(state, texture, atlasTexture, color);
    return state;
}

void DrawPool::resolveTexture(DrawState& state, const TexturePtr& texture, const Texture* atlasTexture,
                              const Color& color) const
{
    state.color = color;
    if (atlasTexture) {
        state.textureId = atlasTexture->getId();
        state.textureMatrixId = atlasTexture->getTransformMatrixId();
    } else if (texture && texture->getId() != 0 && texture->canCacheInAtlas() &&
               (!m_atlas || !m_atlas->canAdd(*texture))) {
        // Never taken by an atlas: drawn by name, nothing to resolve.
        state.textureId = texture->getId();
        state.textureMatrixId = texture->getTransformMatrixId();
    } else if (texture) {
        // Kept alive until drawn; uploaded and offered to the atlas there.
        state.texture = texture;
    }
}

void DrawPool::appendGeometry(CoordsBuffer& buffer, const DrawMethod& method, const CoordsBuffer* coordsBuffer) const
{
    switch (method.type) {
    case DrawMethodType::RECT:
        if (coordsBuffer)
            buffer.append(*coordsBuffer);
        else
            buffer.addRect(method.dest, method.src);
        break;
    case DrawMethodType::TRIANGLE:
        buffer.addTriangle(method.a, method.b, method.c);
        break;
    case DrawMethodType::REPEATED_RECT:
        buffer.addRepeatedRects(method.dest, method.src);
        break;
    case DrawMethodType::BOUNDING_RECT:
        buffer.addBoundingRect(method.dest, method.intValue);
        break;
    case DrawMethodType::UPSIDEDOWN_RECT:
        buffer.addUpsideDownRect(method.dest, method.src);
        break;
    }
}

void DrawPool::addAction(std::function<void()> action, uint64_t hash)
{
    const DrawOrder order = m_type == MAP ? 2 : 0;
    // What an action draws is not known here.
    if (order >= m_showThroughOrder)
        m_showThrough = Rect();
    m_objects[order].emplace_back(std::move(action));
    dropRunTargets();
    endRun();
    // The same drawing in another order lands elsewhere in the list, and an
    // action run twice draws twice.
    if (order != 0)
        stdext::hashCombine(hash, order);
    if (m_hashController.isLast(hash))
        stdext::hash_combine(hash, DrawStateHash::RepeatedDraw);
    m_hashController.add(hash);
}

void DrawPool::setShowThrough(const Rect& rect)
{
    m_showThrough = Rect();
    dropRunTargets();
    // Only a rectangle in the pool's own coordinates counts, and only when
    // nothing recorded so far is replayed after it.
    if (!rect.isValid() || m_states[m_stateIndex].transform != Identity)
        return;
    for (size_t order = m_currentDrawOrder + 1; order < DrawOrders; ++order) {
        if (!m_objects[order].empty())
            return;
    }
    m_showThrough = rect;
    m_showThroughOrder = m_currentDrawOrder;
}

void DrawPool::coverShowThrough(const DrawMethod& method)
{
    const bool knownExtent = (method.type == DrawMethodType::RECT || method.type == DrawMethodType::BOUNDING_RECT) &&
        method.dest.isValid() && m_states[m_stateIndex].transform == Identity;
    if (!knownExtent || method.dest.intersects(m_showThrough))
        m_showThrough = Rect();
}

// Publishing

void DrawPool::resetState()
{
    // A preparation from scratch draws every texture from its own pixels.
    m_atlasKind = m_atlas && KeptPictures::reuse(KeptPictures::AtlasPlace, true)
        ? static_cast<Texture::AtlasKind>(m_atlas->getType())
        : Texture::AtlasKinds;
    m_showThrough = Rect();
    // What lands from here on is seen by the next preparation.
    m_recheckRequested.store(false, std::memory_order_release);
    m_coordsByStateHash.clear();
    endRun();
    m_hashController.reset();
    getCurrentState() = DrawState();
    m_bindCounter = 0;
    m_shaderRefreshDelay = 0;
    m_currentScale = 1.0f;
    m_preparedMovesWithTime = false;
}

void DrawPool::release()
{
    // An unchanged preparation is not published: the main thread keeps the
    // picture or list it has. A shader animating with time changes it anyway.
    // The refresh delay counts from the last preparation, published or not.
    const bool repaintRequested = m_repaintRequested.exchange(false, std::memory_order_acq_rel);
    const bool shaderDue = m_shaderRefreshDelay != 0 && m_publishTimer.elapsedTicks() >= m_shaderRefreshDelay;
    endRun();
    m_refreshTimer.restart();
    m_movesWithTime.store(m_preparedMovesWithTime, std::memory_order_release);
    if (m_published && !repaintRequested && !m_hashController.hasChanged() && !shaderDue) {
        clearOrderLists();
        clearFlushedLists();
        return;
    }

    m_published = true;
    m_publishTimer.restart();
    // Built apart, so that the lock is held only for the exchange: the list
    // it replaces is destroyed after, on this side, where the free list lives.
    m_publishing.clear();
    for (auto& list : m_flushedLists)
        appendObjects(m_publishing, list);
    clearFlushedLists();
    for (auto& list : m_objects)
        appendObjects(m_publishing, list);
    m_coordsByStateHash.clear();
    {
        SpinLock::Guard guard(m_lock);
        std::swap(m_publishing, m_objectsToDraw[0]);
        m_ready.store(true, std::memory_order_release);
    }
    m_publishing.clear();
}

void DrawPool::flush()
{
    // Every later draw is replayed after what is flushed, whatever its order.
    m_showThroughOrder = 0;
    m_coordsByStateHash.clear();
    // The run goes on in the lists that follow: a repetition across the flush
    // is still one.
    dropRunTargets();
    for (auto& list : m_objects) {
        if (list.empty())
            continue;
        m_flushedLists.push_back(std::move(list));
        list.clear();
        if (!m_spareLists.empty()) {
            list = std::move(m_spareLists.back());
            m_spareLists.pop_back();
        }
    }
}

void DrawPool::appendObjects(std::vector<DrawObject>& target, std::vector<DrawObject>& objects)
{
    if (objects.empty())
        return;
    // An empty target too small for the list takes the list's storage; the
    // smaller storage goes back to the list, so capacities grow once and stay.
    if (target.empty() && target.capacity() < objects.size()) {
        std::swap(target, objects);
        return;
    }
    auto first = objects.begin();
    if (!target.empty()) {
        DrawObject& last = target.back();
        if (last.coords && first->coords && last.state.hash == first->state.hash) {
            last.coords->append(*first->coords);
            ++first;
        }
    }
    target.insert(target.end(), std::make_move_iterator(first), std::make_move_iterator(objects.end()));
    objects.clear();
}

// The buffers go back to the free list last first, so that a preparation
// like the one before, whose lists are begun in their order between flushes
// (the map's floors: grounds, then things), takes each buffer again where it
// took it then, with the room it grew to there: in another order a large run
// gets a small buffer, which grows by copying, while the large one sits under
// a few rectangles.
void DrawPool::emptyList(std::vector<DrawObject>& list)
{
    while (!list.empty())
        list.pop_back();
}

void DrawPool::clearFlushedLists()
{
    for (auto it = m_flushedLists.rbegin(); it != m_flushedLists.rend(); ++it) {
        emptyList(*it);
        m_spareLists.push_back(std::move(*it));
    }
    m_flushedLists.clear();
}

void DrawPool::clearOrderLists()
{
    dropRunTargets();
    m_coordsByStateHash.clear();
    for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it)
        emptyList(*it);
}

bool DrawPool::takePublished()
{
    if (!m_ready.load(std::memory_order_acquire))
        return false;
    SpinLock::Guard guard(m_lock);
    std::swap(m_objectsToDraw[0], m_objectsToDraw[1]);
    m_ready.store(false, std::memory_order_release);
    return true;
}

// Refresh

void DrawPool::repaint()
{
    m_repaintRequested.store(true, std::memory_order_release);
}

uint16_t DrawPool::getEffectiveRefreshDelay() const
{
    uint16_t delay = m_refreshDelay;
    if (m_shaderRefreshDelay != 0 && (delay == 0 || m_shaderRefreshDelay < delay))
        delay = m_shaderRefreshDelay;
    return delay;
}

bool DrawPool::canRefresh() const
{
    if (m_repaintRequested.load(std::memory_order_acquire) || m_recheckRequested.load(std::memory_order_acquire))
        return true;
    const uint16_t delay = getEffectiveRefreshDelay();
    return delay != 0 && m_refreshTimer.elapsedTicks() >= delay;
}

std::optional<int64_t> DrawPool::getNextRefreshMillis() const
{
    const uint16_t delay = getEffectiveRefreshDelay();
    if (delay == 0)
        return std::nullopt;
    return g_clock.millis() - m_refreshTimer.elapsedTicks() + delay;
}

// Frame buffers

void DrawPool::bindFrameBuffer(const Size& size, const Color& color)
{
    // A bind the state stack cannot hold is refused whole, and so is its release.
    if (m_stateIndex + 1 >= StateStackSize) {
        pushState();
        ++m_refusedBinds;
        return;
    }
    ++m_frameBufferBindIndex;
    ++m_bindCounter;
    invalidateStateHash();
    if (m_observer)
        m_observer->onBindFrameBuffer(*this, size, color);
    if (color != Color::white)
        getCurrentState().color = color;
    // The frame buffer's size and colour are part of what is drawn.
    uint64_t bindHash = 0;
    stdext::hashCombine(bindHash, size.width());
    stdext::hashCombine(bindHash, size.height());
    stdext::hashCombine(bindHash, color.getRgba());
    pushState();
    addAction(
        [this, size, index = static_cast<uint8_t>(m_frameBufferBindIndex)] {
            static const DrawState defaultState;
            defaultState.execute(*this);
            const FrameBufferPtr& frameBuffer = getTemporaryFrameBuffer(index);
            frameBuffer->resize(size);
            frameBuffer->bind();
        },
        bindHash);
}

void DrawPool::releaseFrameBuffer(const Rect& dest, uint8_t flipMode)
{
    if (m_refusedBinds > 0) {
        --m_refusedBinds;
        return;
    }
    if (m_frameBufferBindIndex < 0)
        return;
    invalidateStateHash();
    if (m_observer)
        m_observer->onReleaseFrameBuffer(*this, dest, flipMode);
    popState();
    // The picture is drawn in the state it was bound in.
    uint64_t releaseHash = DrawStateHash::rectHash(dest);
    stdext::hashCombine(releaseHash, flipMode);
    stdext::hash_combine(releaseHash, stateShare(getCurrentState()));
    addAction(
        [this, dest, flipMode, index = static_cast<uint8_t>(m_frameBufferBindIndex), state = getCurrentState()] {
            const FrameBufferPtr& frameBuffer = getTemporaryFrameBuffer(index);
            frameBuffer->release();
            state.execute(*this);
            frameBuffer->draw(dest, flipMode);
        },
        releaseHash);
    --m_frameBufferBindIndex;
}

const FrameBufferPtr& DrawPool::getTemporaryFrameBuffer(uint8_t index)
{
    while (m_temporaryFrameBuffers.size() <= index) {
        auto frameBuffer = std::make_shared<FrameBuffer>();
        frameBuffer->setSmooth(false);
        m_temporaryFrameBuffers.push_back(std::move(frameBuffer));
    }
    return m_temporaryFrameBuffers[index];
}

void DrawPool::resize(const Size& size)
{
    FrameBuffer& frameBuffer = createFrameBuffer();
    if (size.width() < 0 || size.height() < 0 || (frameBuffer.isValid() && frameBuffer.getSize() == size))
        return;
    frameBuffer.resize(size);
    frameBuffer.prepare(Rect(), Rect(), Color::alpha);
    repaint();
}

// Coordinate buffers

CoordsBufferHandle DrawPool::getCoordsBuffer()
{
    CoordsBuffer* buffer;
    if (m_coordsBufferFreeList.empty()) {
        buffer = new CoordsBuffer(64);
    } else {
        buffer = m_coordsBufferFreeList.back();
        m_coordsBufferFreeList.pop_back();
    }
    return CoordsBufferHandle(buffer, CoordsBufferReturn{this});
}

void DrawPool::returnCoordsBuffer(CoordsBuffer* buffer)
{
    if (!m_enabled) {
        delete buffer;
        return;
    }
    buffer->clear();
    m_coordsBufferFreeList.push_back(buffer);
}

void CoordsBufferReturn::operator()(CoordsBuffer* buffer) const
{
    if (pool)
        pool->returnCoordsBuffer(buffer);
    else
        delete buffer;
}

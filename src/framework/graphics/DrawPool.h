#pragma once

#include "framework/core/Color.h"
#include "framework/core/Rect.h"
#include "framework/core/Size.h"
#include "framework/core/SpinLock.h"
#include "framework/core/Timer.h"
#include "framework/graphics/AtlasRegion.h"
#include "framework/graphics/DrawPoolType.h"
#include "framework/graphics/DrawState.h"
#include "framework/graphics/DrawStateHash.h"
#include "framework/graphics/Texture.h"

#include <absl/container/flat_hash_map.h>

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FrameBuffer;
class TextureAtlas;
using FrameBufferPtr = std::shared_ptr<FrameBuffer>;
using TextureAtlasPtr = std::shared_ptr<TextureAtlas>;

// Sees every draw a pool takes, with the state it is recorded under: tests
// list what a preparation drew without GL.
class DrawObserver
{
public:
    virtual ~DrawObserver() = default;
    virtual void onDraw(const DrawPool& pool, const DrawMethod& method, const DrawState& state) = 0;
    // A temporary frame buffer bound, and released into dest with its mirror flag.
    virtual void onBindFrameBuffer(const DrawPool& /*pool*/, const Size& /*size*/, const Color& /*color*/) {}
    virtual void onReleaseFrameBuffer(const DrawPool& /*pool*/, const Rect& /*dest*/, uint8_t /*flipMode*/) {}
};

// What one layer of the window shows in one frame. The thread that selected
// the pool records draws under the current draw state; consecutive draws of
// one state share a coordinate buffer. At the end of a preparation the pool
// publishes its object list, which the main thread takes under the lock and
// replays. Only a changed preparation is published (or a repainted one, or one
// under a shader animating with time); the main thread replays the list it
// took last, and a pool with a frame buffer shows the picture it holds.
//
// A frame's hash, compared with the last preparation's to tell a changed one,
// takes in order exactly this and nothing else:
// - each draw: its draw order; its state (opacity, composition mode, blend
//   equation, clip rectangle, shader program, transform, and the count of
//   temporary frame buffers bound so far); its colour; its texture's hash (the
//   atlas layer's when drawn from there), which moves when a reload changes
//   the pixels in place; its geometry (the corners of both rectangles, a
//   triangle's points, an outline's width, every coordinate of a buffer of
//   quads);
// - each temporary frame buffer: its size and colour when bound; its
//   destination, mirror flag and the state it is drawn in when released;
// - each action: the hash its caller gives, which must cover everything the
//   action reads when the main thread runs it (places, sizes, colours, points,
//   pixels it uploads). A frame buffer's own picture is placed by such an
//   action, hashed the same way;
// - each value a caller adds itself through getHashController, for what it
//   computes from them outside any draw (the light view: its lights, and the
//   shades that decide which of them reach a square).
// Whatever else a picture depends on must reach the hash through an action's
// hash, or repaint the pool. A pool with a frame buffer drops an exact
// repetition of the draw before, which the buffer already holds; elsewhere a
// repetition counts again. Consecutive rectangles of one state and draw order
// form a run, hashed as they come and folded in as one value when it ends.
//
// Beside the frame's hash, a preparation takes over what an earlier one made
// while the rule stated where it lives says nothing it was made from changed.
// These kept pictures are all listed here: the frame check draws a frame from
// scratch with every one of them off and compares it with the kept frame.
class KeptPictures
{
public:
    enum Kind : uint8_t {
        RunTarget,           // the open run's buffer addToRun appends to (DrawPool)
        SquareReplay,        // a map square's recorded plain draws (Tile)
        RenderedTextQuads,   // glyph quads of names, map texts, counts (RenderedText)
        WidgetTextQuads,     // a widget text's glyph quads (UIWidget)
        WidgetImageQuads,    // a widget image's quads (UIWidget)
        TextEditColourQuads, // a text edit's glyphs, a buffer a colour (UITextEdit)
        TextEditSelection,   // a text edit's selection rectangles and glyphs (UITextEdit)
        LightMap,            // the light map's pixels (LightView)
        AtlasPlace,          // a texture's copy in an atlas layer (TextureAtlas)
        Kinds
    };

    // Whether the kept picture is used as it is: its rule says unchanged,
    // and the frame is not drawn from scratch.
    static bool reuse(Kind kind, bool unchanged)
    {
        const uint32_t mode = s_mode.load(std::memory_order_relaxed);
        if (mode == 0) [[likely]]
            return unchanged;
        return (mode & FromScratch) == 0 && (unchanged || (mode & staleBit(kind)) != 0);
    }
    // Check mode: every kind off. Set between frames; read by every preparing thread.
    static void setFromScratch(bool on) { setBit(FromScratch, on); }
    // Test switch: the kind is used even where its rule says it changed, as
    // a rule missing an input would use it (Kinds: none).
    static void setStale(Kind kind)
    {
        s_mode.fetch_and(FromScratch, std::memory_order_relaxed);
        if (kind < Kinds)
            setBit(staleBit(kind), true);
    }
    static bool isStale(Kind kind) { return (s_mode.load(std::memory_order_relaxed) & staleBit(kind)) != 0; }

private:
    static constexpr uint32_t FromScratch = 1;
    static constexpr uint32_t staleBit(Kind kind) { return 2u << kind; }
    static void setBit(uint32_t bit, bool on)
    {
        if (on)
            s_mode.fetch_or(bit, std::memory_order_relaxed);
        else
            s_mode.fetch_and(~bit, std::memory_order_relaxed);
    }

    static inline std::atomic<uint32_t> s_mode{0};
};

class alignas(64) DrawPool
{
public:
    static constexpr uint8_t StateStackSize = 10;
    static constexpr uint8_t DrawOrders = MaxDrawOrder + 1;

    // Values saved by setters called in only-once mode.
    enum OnlyOnceFlag : uint32_t {
        OnlyOnceOpacity = 1,
        OnlyOnceClipRect = 2,
        OnlyOnceShader = 4,
        OnlyOnceCompositionMode = 8,
        OnlyOnceBlendEquation = 16,
    };

    DrawPool();
    ~DrawPool();
    DrawPool(const DrawPool&) = delete;
    DrawPool& operator=(const DrawPool&) = delete;

    // Configuration, by the manager's pool factory.
    void setType(DrawPoolType type) { m_type = type; }
    void setAlwaysGroupDrawings(bool group) { m_alwaysGroupDrawings = group; }
    void setAtlas(TextureAtlasPtr atlas);
    void setHashUsesSet(bool useSet) { m_hashController = DrawStateHash(useSet); }
    // The pool's own frame buffer, made without a size when missing.
    FrameBuffer& createFrameBuffer();
    // A temporary frame buffer made ahead, with the frame-buffer defaults.
    void createTemporaryFrameBuffer();

    // Preparing side.
    void add(const Color& color, const TexturePtr& texture, const DrawMethod& method,
             const CoordsBuffer* coordsBuffer = nullptr);
    // Quads prepared ahead (a text's glyphs) whose sources were placed for
    // region: the texture's place in the atlas it was looked up at, null for
    // the texture's own pixels. Drawn from there whatever the atlas did since,
    // so that the quads and their texture always agree.
    void addCoordsBuffer(const Color& color, const TexturePtr& texture, const AtlasRegion* region,
                         const CoordsBuffer& coords);
    // add of a RECT method, without building one for the common case.
    void addTexturedRect(const Color& color, const TexturePtr& texture, const Rect& dest, const Rect& src);
    // The buffer of the open run when a rectangle of that colour and texture
    // continues it (region: where the texture sits in the atlas, if it does),
    // null otherwise.
    [[gnu::always_inline]] CoordsBuffer* runTarget(const Color& color, const Texture& texture,
                                                   const AtlasRegion*& region) const
    {
        const RunTarget& target = m_runTargets[m_currentDrawOrder];
        if (target.generation != m_runGeneration || color != m_hashedColor)
            return nullptr;
        region = getReadyAtlasRegion(texture);
        const Texture* hashed = region ? region->layerTexture : &texture;
        if (!hashed || hashed != m_hashedTexturePointer || hashed->getHash() != m_hashedTexture)
            return nullptr;
#ifndef NDEBUG
        checkRunTarget(m_currentDrawOrder, *hashed, color, target.buffer);
#endif
        return target.buffer;
    }
    // The common draw, inline for the callers that make many: a textured
    // rectangle, both rectangles valid, in the state, texture and colour of
    // the rectangle recorded last, appended to that rectangle's buffer. False,
    // with nothing done, when the draw needs addTexturedRect.
    [[gnu::always_inline]] bool addToRun(const Color& color, const Texture& texture, const Rect& dest,
                                         const Rect& src)
    {
        if (!dest.isValid() || !src.isValid())
            return false;
        const AtlasRegion* region = nullptr;
        CoordsBuffer* target = runTarget(color, texture, region);
        if (!target)
            return false;
        Rect moved = src;
        if (region)
            moved.translate(Point(region->x, region->y));
        if (hashRectDraw(rectsShare(dest, moved) + orderShare(m_currentDrawOrder)))
            target->addTexturedRect(dest, moved);
        return true;
    }
    // addToRun of a rectangle placed relative to a point, for the map's
    // loop over things: dest is placed moved by at. Both rectangles known
    // valid.
    [[gnu::always_inline]] bool addPlacedToRun(const Color& color, const Texture& texture, const Point& at,
                                               const Rect& placed, const Rect& src)
    {
#if defined(__SSE2__) && defined(__x86_64__)
        const AtlasRegion* region = nullptr;
        CoordsBuffer* target = runTarget(color, texture, region);
        if (!target)
            return false;
        // In lanes: the corners are moved, hashed and written without going
        // through memory.
        static_assert(sizeof(Rect) == 4 * sizeof(int));
        const __m128i dest = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&placed)),
                                           _mm_set_epi32(at.y, at.x, at.y, at.x));
        __m128i moved = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&src));
        if (region)
            moved = _mm_add_epi32(moved, _mm_set_epi32(region->y, region->x, region->y, region->x));
        if (hashRectDraw(DrawStateHash::destShare(dest) + DrawStateHash::srcShare(moved) +
                         orderShare(m_currentDrawOrder)))
            target->addTexturedRect(dest, moved);
        return true;
#else
        return addPlacedRectToRun(color, texture, at, placed, src);
#endif
    }
    // addPlacedToRun without lanes: the only one where they are missing,
    // built everywhere so that tests hold the two together.
    bool addPlacedRectToRun(const Color& color, const Texture& texture, const Point& at, const Rect& placed,
                            const Rect& src)
    {
        Rect dest = placed;
        dest.translate(at);
        return addToRun(color, texture, dest, src);
    }
    // Replaying rectangles recorded earlier (the map's tiles keep what they
    // drew): the buffer of the open run for that draw order when it continues
    // with the atlas layer in white, null otherwise; then each rectangle, its
    // source already in the layer and its fixed share of the hash made by
    // recordedShare, goes in as addToRun would put it.
    [[gnu::always_inline]] CoordsBuffer* layerRunTarget(DrawOrder order, const Texture& layer) const
    {
        const RunTarget& target = m_runTargets[order];
        if (target.generation != m_runGeneration || m_hashedColor != Color::white || &layer != m_hashedTexturePointer ||
            layer.getHash() != m_hashedTexture)
            return nullptr;
#ifndef NDEBUG
        checkRunTarget(order, layer, Color::white, target.buffer);
#endif
        return target.buffer;
    }
    static uint64_t recordedShare(const Rect& src, DrawOrder order)
    {
        return DrawStateHash::srcShare(src) + orderShare(order);
    }
    [[gnu::always_inline]] void addRecordedToRun(CoordsBuffer& target, const Rect& dest, const Rect& src,
                                                 uint64_t share)
    {
        if (hashRectDraw(DrawStateHash::destShare(dest) + share))
            target.addTexturedRect(dest, src);
    }
#if defined(__SSE2__) && defined(__x86_64__)
    // The same with the corners in lanes (x1, y1, x2, y2).
    [[gnu::always_inline]] void addRecordedToRun(CoordsBuffer& target, __m128i dest, __m128i src, uint64_t share)
    {
        if (hashRectDraw(DrawStateHash::destShare(dest) + share))
            target.addTexturedRect(dest, src);
    }
#endif
    // An action the main thread runs in its place in the list; hash covers
    // what it reads (see the frame's hash above).
    void addAction(std::function<void()> action, uint64_t hash);
    void resetState();
    void release();
    void flush();

    // Preparing side: what this preparation draws keeps changing after it is
    // published (a shader's clock, a fade), so it is drawn at every frame.
    void setMovesWithTime() { m_preparedMovesWithTime = true; }
    // Main thread: the last preparation's picture keeps changing.
    bool movesWithTime() const { return m_movesWithTime.load(std::memory_order_acquire); }

    // Preparing side: the rectangle was just made transparent in the pool's
    // picture, for what lies under the pool to show through. Composing the
    // picture leaves it out while nothing replayed after it may cover it.
    void setShowThrough(const Rect& rect);
    // The rectangle the picture's composition leaves out; invalid for none.
    const Rect& getShowThrough() const { return m_showThrough; }

    // Any thread: the next preparation publishes, whatever changed.
    void repaint();
    // Any thread: the next preparation need not wait for the refresh delay;
    // it publishes only what changed (something it may have missed landed).
    void recheck() { m_recheckRequested.store(true, std::memory_order_release); }
    bool hasPendingDraw() const { return m_ready.load(std::memory_order_acquire); }
    bool canRepaint() const { return m_enabled && !hasPendingDraw() && canRefresh(); }
    bool canRefresh() const;
    void setFPS(uint16_t fps) { m_refreshDelay = fps == 0 ? 0 : static_cast<uint16_t>(1000 / fps); }
    uint16_t getRefreshDelay() const { return m_refreshDelay; }
    // The frame clock's millisecond at which the refresh delay runs out; none
    // without a delay.
    std::optional<int64_t> getNextRefreshMillis() const;

    // Whoever may change the state goes through here: the hash kept for the
    // state is computed again at the next draw.
    DrawState& getCurrentState()
    {
        invalidateStateHash();
        return m_states[m_stateIndex];
    }
    const DrawState& getCurrentState() const { return m_states[m_stateIndex]; }
    // False, with one error line, when the stack is full.
    bool pushState();
    void popState();

    void setOpacity(float opacity, bool onlyOnce = false);
    void resetOpacity() { getCurrentState().opacity = 1.0f; }
    float getOpacity() const { return getCurrentState().opacity; }
    void setCompositionMode(uint32_t mode, bool onlyOnce = false);
    void resetCompositionMode() { getCurrentState().compositionMode = 0; }
    void setBlendEquation(uint32_t equation, bool onlyOnce = false);
    void resetBlendEquation() { getCurrentState().blendEquation = DrawState::DefaultBlendEquation; }
    void setShaderProgram(PainterShaderProgram* shader, bool onlyOnce = false,
                          std::function<void()> action = nullptr);
    // Called after most draws, mostly with no shader set: that keeps the state's hash.
    void resetShaderProgram()
    {
        const DrawState& current = m_states[m_stateIndex];
        if (current.shaderProgram || current.shaderAction)
            clearShaderProgram();
    }
    void setClipRect(const Rect& clipRect, bool onlyOnce = false);
    void resetClipRect() { getCurrentState().clipRect = Rect(); }
    const Rect& getClipRect() const { return getCurrentState().clipRect; }
    void setDrawOrder(DrawOrder order) { m_currentDrawOrder = order > MaxDrawOrder ? MaxDrawOrder : order; }
    DrawOrder getDrawOrder() const { return m_currentDrawOrder; }
    void resetDrawOrder() { m_currentDrawOrder = 0; }
    void restoreOnlyOnceValues();
    // A setter called in only-once mode waits for the next draw to restore it.
    bool hasOnlyOnceValues() const { return m_onlyOnceFlags != 0; }

    void scale(float factor);
    void translate(float x, float y);
    void translate(const Point& point) { translate(static_cast<float>(point.x), static_cast<float>(point.y)); }
    void rotate(float angle);
    void rotate(float x, float y, float angle);
    void pushTransformMatrix();
    void popTransformMatrix();
    float getScaleFactor() const { return m_scaleFactor; }
    void setScaleFactor(float factor) { m_scaleFactor = factor; }

    // Draws between the two land in a temporary frame buffer of that size,
    // whose picture is then drawn into dest.
    void bindFrameBuffer(const Size& size, const Color& color = Color::white);
    void releaseFrameBuffer(const Rect& dest, uint8_t flipMode = 0);
    // Main thread: made on first use and kept.
    const FrameBufferPtr& getTemporaryFrameBuffer(uint8_t index);

    CoordsBufferHandle getCoordsBuffer();

    // Main thread: makes the frame buffer when missing and sizes it; a new
    // size repaints the pool.
    void resize(const Size& size);
    const FrameBufferPtr& getFrameBuffer() const { return m_frameBuffer; }
    bool hasFrameBuffer() const { return m_frameBuffer != nullptr; }
    const TextureAtlasPtr& getAtlas() const { return m_atlas; }
    // The texture's place in this pool's atlas, when its pixels are there and
    // the place is still its own; null otherwise, without an atlas, or in a
    // preparation from scratch.
    const AtlasRegion* getReadyAtlasRegion(const Texture& texture) const
    {
        if (m_atlasKind >= Texture::AtlasKinds)
            return nullptr;
        const AtlasRegion* region = texture.getAtlasRegion(m_atlasKind);
        // A place given up by a deleted or re-filtered texture may already serve another one.
        if (!region || !region->isReady() || region->textureId != texture.getId())
            return nullptr;
        return region;
    }
    void setBeforeDraw(std::function<void()> callback) { m_beforeDraw = std::move(callback); }
    void setAfterDraw(std::function<void()> callback) { m_afterDraw = std::move(callback); }

    DrawPoolType getType() const { return m_type; }
    bool isEnabled() const { return m_enabled; }
    void setEnable(bool enable) { m_enabled = enable; }
    bool isAlwaysGroupDrawings() const { return m_alwaysGroupDrawings; }
    // The frame's hash so far, the open run folded in: whoever adds to it
    // comes after every draw made before.
    DrawStateHash& getHashController()
    {
        endRun();
        return m_hashController;
    }
    // Guards the hand-over of the published list; the light view takes it too.
    SpinLock& getLock() { return m_lock; }

    // What the preparation recorded so far, per draw order.
    const std::vector<DrawObject>& getObjects(DrawOrder order) const { return m_objects[order]; }
    void setDrawObserver(DrawObserver* observer)
    {
        m_observer = observer;
        dropRunTargets();
    }

    // Main thread: takes the published list when one is ready (true), and
    // replays the list taken last.
    bool takePublished();
    std::vector<DrawObject>& getObjectsToDraw() { return m_objectsToDraw[1]; }
    void runBeforeDraw() const
    {
        if (m_beforeDraw)
            m_beforeDraw();
    }
    void runAfterDraw() const
    {
        if (m_afterDraw)
            m_afterDraw();
    }

private:
    friend struct CoordsBufferReturn;

    void clearShaderProgram();
    void invalidateStateHash()
    {
        m_stateHashValid = false;
        if (!KeptPictures::reuse(KeptPictures::RunTarget, false))
            dropRunTargets();
    }
    // Every run target taken so far stops being valid.
    void dropRunTargets()
    {
        ++m_runGeneration;
    }
#ifndef NDEBUG
    // Stops the program when a run target taken as valid is not the buffer
    // the full recording would append that draw to, in a run of its state.
    void checkRunTarget(DrawOrder order, const Texture& texture, const Color& color, const CoordsBuffer* target) const;
#endif
    static uint64_t rectsShare(const Rect& dest, const Rect& src)
    {
        return DrawStateHash::destShare(dest) + DrawStateHash::srcShare(src);
    }
    // The same drawing in another order lands elsewhere in the list.
    static uint64_t orderShare(DrawOrder order) { return order * 0x94d049bb133111ebull; }
    // Adds a rectangle to the open run's hash. False for an exact repetition
    // of the rectangle before it in a pool with a frame buffer, which already
    // holds that drawing: it is not recorded then. Otherwise it is drawn over
    // itself, blending twice, and counts once more.
    bool hashRectDraw(uint64_t share)
    {
        if (m_lastWasRect && share == m_lastRectShare) {
            if (m_frameBuffer)
                return false;
            share ^= DrawStateHash::RepeatedDraw;
        }
        // Each step is invertible in the hash before it and in the share.
        m_runHash = (std::rotl(m_runHash, 26) ^ share) * 0x9e3779b97f4a7c15ull;
        m_lastRectShare = share;
        m_lastWasRect = true;
        return true;
    }
    // Starts a run for the state's hash, ending the open one.
    void openRun(uint64_t stateHash);
    // Folds the open run into the frame's hash: before any other value is
    // added to it, so that the frame's values keep their sequence.
    void endRun()
    {
        if (m_runOpen)
            foldRun();
    }
    void foldRun();
    // Every draw the common case does not take.
    [[gnu::noinline]] void addInFull(const Color& color, const TexturePtr& texture, const DrawMethod& method,
                                     const CoordsBuffer* coordsBuffer);
    // Whether to record the draw: false for an exact repetition in a pool
    // with a frame buffer. Computes the current state's hash.
    bool updateHash(const DrawMethod& method, const Texture* texture, const Color& color,
                    const CoordsBuffer* coordsBuffer);
    // The state's own share of a draw's hash: what the setters changed.
    uint64_t stateShare(const DrawState& state) const;
    // The draw's share of the frame's hash, outside a run.
    bool hashSingleDraw(uint64_t stateHash, const DrawMethod& method, const CoordsBuffer* coordsBuffer);
    void record(const Color& color, const TexturePtr& texture, const AtlasRegion* region, const DrawMethod& method,
                const CoordsBuffer* coordsBuffer);
    // A new object for the current state, or the one grouped under its hash;
    // returns its buffer. Apart from the merging path, which stays small.
    [[gnu::noinline]] CoordsBuffer* addObject(std::vector<DrawObject>& list, const Color& color,
                                              const TexturePtr& texture, const Texture* atlasTexture);
    DrawState createState(const TexturePtr& texture, const Texture* atlasTexture, const Color& color) const;
    // The draw's colour and texture in a copy of the current state.
    void resolveTexture(DrawState& state, const TexturePtr& texture, const Texture* atlasTexture,
                        const Color& color) const;
    // A draw replayed after the show-through rectangle: one that may cover it,
    // or whose extent is not known here, cancels it.
    void coverShowThrough(const DrawMethod& method);
    void appendGeometry(CoordsBuffer& buffer, const DrawMethod& method, const CoordsBuffer* coordsBuffer) const;
    // Appends the objects to the target, merging the junction when the two
    // sides share a state.
    static void appendObjects(std::vector<DrawObject>& target, std::vector<DrawObject>& objects);
    void returnCoordsBuffer(CoordsBuffer* buffer);
    static void emptyList(std::vector<DrawObject>& list);
    void clearOrderLists();
    // Empties the flushed lists into the spares.
    void clearFlushedLists();
    // The smaller of the refresh and shader refresh delays, 0 counting as none.
    uint16_t getEffectiveRefreshDelay() const;

    bool m_enabled = true;
    bool m_alwaysGroupDrawings = false;
    int8_t m_frameBufferBindIndex = -1;
    uint16_t m_refreshDelay = 0;
    uint16_t m_shaderRefreshDelay = 0;
    uint32_t m_onlyOnceFlags = 0;
    uint64_t m_bindCounter = 0;
    // The current state's hash for the texture hash and colour it was made
    // with; consecutive draws of one state reuse it. The base leaves the
    // texture and colour out.
    bool m_stateHashValid = false;
    uint64_t m_baseStateHash = 0;
    const Texture* m_hashedTexturePointer = nullptr;
    uint64_t m_hashedTexture = 0;
    Color m_hashedColor;
    uint64_t m_stateHash = 0;
    // The run of rectangles of one state being hashed, and per draw order
    // the buffer the run's next rectangle goes to while addToRun may take it.
    // Valid only while its generation is the pool's: any change to the state, a list's end or the run bumps it.
    struct RunTarget
    {
        CoordsBuffer* buffer = nullptr;
        uint64_t generation = 0;
    };
    bool m_runOpen = false;
    bool m_lastWasRect = false;
    uint64_t m_runKey = 0;
    Texture::AtlasKind m_atlasKind = Texture::AtlasKinds;
    uint64_t m_runHash = 0;
    uint64_t m_lastRectShare = 0;
    std::array<RunTarget, DrawOrders> m_runTargets{};
    uint64_t m_runGeneration = 1;

    float m_savedOpacity = 1.0f;
    uint32_t m_savedBlendEquation = DrawState::DefaultBlendEquation;
    uint32_t m_savedCompositionMode = 0;
    Rect m_savedClipRect;
    PainterShaderProgram* m_savedShaderProgram = nullptr;
    std::function<void()> m_savedShaderAction;

    std::array<DrawState, StateStackSize> m_states;
    uint8_t m_stateIndex = 0;
    DrawPoolType m_type = LAST;
    DrawOrder m_currentDrawOrder = 0;
    DrawOrder m_showThroughOrder = 0;
    Rect m_showThrough;
    Timer m_refreshTimer;
    Timer m_publishTimer;
    DrawStateHash m_hashController;
    std::vector<Matrix3> m_transformMatrixStack;
    std::vector<FrameBufferPtr> m_temporaryFrameBuffers;
    std::array<std::vector<DrawObject>, DrawOrders> m_objects;
    // The lists ended by flushes, in flush order, each replayed whole before
    // the next: kept apart, not joined, so that an unchanged preparation moves
    // none of its objects. Emptied lists wait as spares, keeping their room.
    std::vector<std::vector<DrawObject>> m_flushedLists;
    std::vector<std::vector<DrawObject>> m_spareLists;
    std::array<std::vector<DrawObject>, 2> m_objectsToDraw;
    // The list being published; afterwards the one it replaced, emptied.
    std::vector<DrawObject> m_publishing;
    std::vector<CoordsBuffer*> m_coordsBufferFreeList;
    absl::flat_hash_map<uint64_t, CoordsBuffer*> m_coordsByStateHash;
    float m_scaleFactor = 1.0f;
    float m_currentScale = 1.0f;
    FrameBufferPtr m_frameBuffer;
    std::function<void()> m_beforeDraw;
    std::function<void()> m_afterDraw;
    TextureAtlasPtr m_atlas;
    DrawObserver* m_observer = nullptr;
    // Binds refused for a full state stack, whose releases are refused too.
    uint8_t m_refusedBinds = 0;
    bool m_preparedMovesWithTime = false;
    // The first preparation is published whatever it holds.
    bool m_published = false;
    std::atomic<bool> m_movesWithTime{false};
    std::atomic<bool> m_repaintRequested{false};
    std::atomic<bool> m_recheckRequested{false};
    std::atomic<bool> m_ready{false};
    alignas(64) SpinLock m_lock;
};

#pragma once

#include "framework/core/Color.h"
#include "framework/core/Matrix3.h"
#include "framework/core/Point.h"
#include "framework/core/Rect.h"
#include "framework/core/Size.h"
#include "framework/graphics/DrawPool.h"
#include "framework/graphics/DrawPoolType.h"

#include <array>
#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class FrameBuffer;
class PainterShaderProgram;
class TextureAtlas;
using FrameBufferPtr = std::shared_ptr<FrameBuffer>;
using PainterShaderProgramPtr = std::shared_ptr<PainterShaderProgram>;
using TextureAtlasPtr = std::shared_ptr<TextureAtlas>;

// The single entry point of all drawing (g_drawPool). It owns the five draw
// pools and, through them, the two texture atlases; it remembers for every
// thread which pool that thread records into, so drawing code never names a
// pool; it prepares a pool (preDraw) and, on the main thread, replays what the
// pools published (draw).
class DrawPoolManager
{
public:
    using DrawCallback = std::function<void()>;

    // Main thread, after the graphics started: the atlases sized by config.ini
    // and the five pools. A sprite size of 0 keeps the current one.
    void init(uint16_t spriteSize);
    // The same with the atlas sizes given: 0 for the graphics card's largest
    // texture, below 1 for no atlas (no GL is touched then until a draw).
    void init(uint16_t spriteSize, int mapAtlasSize, int foregroundAtlasSize);
    void terminate();

    // Main thread: replays every pool's list; true when a pool handed a new
    // one over, so that its preparing side may go on.
    bool draw();
    // The calling thread prepares one pool: its state reset, the callbacks
    // recording its draws, the list published when due. For a pool with a
    // frame buffer, dest and src (invalid: the whole frame buffer) and the
    // colour tell how its picture reaches the screen.
    void preDraw(DrawPoolType type, const DrawCallback& draw, const DrawCallback& afterDraw = nullptr,
                 const Rect& dest = Rect(), const Rect& src = Rect(), const Color& color = Color::alpha);

    // Null before init; types 0 to 4.
    DrawPool* get(DrawPoolType type) const { return type < LAST ? m_pools[type].get() : nullptr; }
    // Any thread: the pool publishes at its next preparation.
    void repaint(DrawPoolType type);
    // Any thread: the logic loop turns now, and that pool is prepared again
    // without waiting for its refresh delay, publishing only a change.
    void recheck(DrawPoolType type);
    bool hasPendingDraw(DrawPoolType type) const;
    // Every pool with an atlas forgets the place of the texture with this GL
    // name in its group of linear (or nearest) layers. Main thread.
    void removeTextureFromAtlas(uint32_t textureId, bool linear);
    // "map=<stats> | fg=<stats>", "disabled" for an atlas that does not exist.
    std::string getStats() const;

    // The program the whole screen is drawn through; null for none. Main thread.
    void setScreenShader(const PainterShaderProgramPtr& shader) { m_screenShader = shader; }
    const PainterShaderProgramPtr& getScreenShader() const { return m_screenShader; }
    uint16_t getSpriteSize() const { return m_spriteSize; }

    // Check mode, main thread: the pool's picture alone, drawn into the bound
    // target as draw would show it now, without taking a published list.
    void drawPoolAlone(DrawPoolType type);

    // The calling thread's selection.
    void select(DrawPoolType type) { s_currentType = type; }
    void resetSelection() { s_currentType = LAST; }
    DrawPoolType getCurrentType() const { return s_currentType; }
    DrawPool* getCurrentPool() const { return get(s_currentType); }
    bool isPreDrawing() const { return s_currentType < LAST; }
    bool isDrawing() const { return s_currentType != LAST; }
    // The current shader draws through a temporary frame buffer.
    bool shaderNeedFramebuffer() const;

    // Drawing into the calling thread's pool. Empty or degenerate draws record
    // nothing, and like every draw end the only-once values.
    void addTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src,
                         const Color& color = Color::white);
    void addTexturedPos(const Point& pos, const TexturePtr& texture, const Color& color = Color::white);
    void addTexture(const Rect& dest, const TexturePtr& texture, const Color& color = Color::white);
    void addFilledRect(const Rect& dest, const Color& color = Color::white);
    void addFilledTriangle(const Point& a, const Point& b, const Point& c, const Color& color = Color::white);
    void addBoundingRect(const Rect& dest, const Color& color = Color::white, uint16_t innerLineWidth = 1);
    // Quads prepared ahead (glyphs of a text), their sources placed for region:
    // the texture's place in the pool's atlas they were built for
    // (BitmapFont::getAtlasRegion, looked up once), null for its own pixels.
    void addTexturedCoordsBuffer(const TexturePtr& texture, const AtlasRegion* region, const CoordsBuffer& coords,
                                 const Color& color = Color::white);
    // An action the main thread runs in its place in the list; hash covers
    // everything it reads when it runs (DrawPool: what enters a frame's hash).
    void addAction(std::function<void()> action, uint64_t hash);
    void bindFrameBuffer(const Size& size, const Color& color = Color::white);
    void releaseFrameBuffer(const Rect& dest);

    void setOpacity(float opacity, bool onlyOnce = false);
    void setCompositionMode(uint32_t mode, bool onlyOnce = false);
    void setShaderProgram(const PainterShaderProgramPtr& shader, bool onlyOnce = false,
                          std::function<void()> action = nullptr);
    void setClipRect(const Rect& clipRect, bool onlyOnce = false);
    void resetOpacity();
    void resetCompositionMode();
    void resetShaderProgram();
    void resetDrawOrder();
    void setDrawOrder(DrawOrder order);
    DrawOrder getDrawOrder() const;
    Rect getClipRect() const;
    float getOpacity() const;
    void scale(float factor);
    void translate(const Point& point);
    void rotate(const Point& center, float angle);
    void pushTransformMatrix();
    void popTransformMatrix();
    void setScaleFactor(float factor);
    float getScaleFactor() const;
    void flush();
    void resetOnlyOnceParameters();

private:
    static std::unique_ptr<DrawPool> createPool(DrawPoolType type);
    // Both true when a published list was taken; without takeList the list
    // taken last is replayed as it is.
    bool drawPool(DrawPool& pool, bool takeList);
    bool drawObjects(DrawPool& pool, bool takeList);
    static void drawObject(DrawPool& pool, DrawObject& object);

    // The selected pool; drawing with none selected is a caller's mistake.
    DrawPool* current() const
    {
        DrawPool* pool = getCurrentPool();
        assert(pool && "drawing with no draw pool selected");
        return pool;
    }

    static inline thread_local DrawPoolType s_currentType = LAST;

    std::array<std::unique_ptr<DrawPool>, LAST> m_pools;
    Size m_size{-1, -1};
    Matrix3 m_transformMatrix;
    FrameBufferPtr m_screenFrameBuffer;
    PainterShaderProgramPtr m_screenShader;
    uint16_t m_spriteSize = 32;
};

extern DrawPoolManager g_drawPool;

#pragma once

#include "framework/graphics/DrawPool.h"
#include "framework/graphics/DrawPoolManager.h"
#include "support/CoordsQuads.h"

#include <cstdint>
#include <functional>
#include <tuple>
#include <unordered_map>
#include <vector>

// One draw a pool took: what it draws, where, from which texture, and under
// which state.
struct RecordedDraw
{
    DrawPoolType pool = LAST;
    DrawOrder order = 0;
    DrawMethodType kind = DrawMethodType::RECT;
    Rect dest;
    // Moved into the atlas layer when the texture is drawn from there.
    Rect src;
    // The texture recorded, or the GL name it is drawn by (an atlas layer).
    const Texture* texture = nullptr;
    uint32_t textureId = 0;
    Color color;
    float opacity = 1.0f;
    const PainterShaderProgram* shader = nullptr;
    uint32_t compositionMode = 0;
    // Invalid: no clipping.
    Rect clipRect;
    Matrix3 transform;
    // The corners of a TRIANGLE.
    Point a, b, c;
    // With DrawRecorder::listBufferQuads: the number of the buffer this quad
    // came in (from 1 on), 0 for a draw of its own.
    uint32_t buffer = 0;

    // Where the transform puts a point of the draw: the point is a row
    // (x, y, 1) times the matrix.
    Point transformed(const Point& point) const
    {
        const auto at = [&](int column) {
            return static_cast<int>(transform(1, column) * static_cast<float>(point.x) +
                                    transform(2, column) * static_cast<float>(point.y) + transform(3, column));
        };
        return {at(1), at(2)};
    }
};

// A temporary frame buffer bound (its size and fill) or released (into dest
// with its mirror flag), and how many draws were recorded before it.
struct RecordedFrameBuffer
{
    DrawPoolType pool = LAST;
    bool bind = true;
    Size size;
    Color color;
    Rect dest;
    uint8_t flipMode = 0;
    size_t drawsBefore = 0;
};

// Lists the draws the pools of g_drawPool take while it lives. Made on the
// test thread, it starts g_drawPool, by default without GL (no atlases; the
// frame buffers touch GL only when drawn), and ends it again, so that a test
// prepares pools with preDraw or select and reads back what was recorded:
//
//   DrawRecorder recorder;
//   g_drawPool.preDraw(FOREGROUND_UI, [] { g_drawPool.addFilledRect(Rect(0, 0, 4, 4), Color::red); });
//   ASSERT_EQ(recorder.draws().size(), 1u);
//   EXPECT_EQ(recorder.draws()[0].dest, Rect(0, 0, 4, 4));
class DrawRecorder : public DrawObserver
{
public:
    // Atlas sizes as DrawPoolManager::init takes them; atlases need GL.
    explicit DrawRecorder(int mapAtlasSize = -1, int foregroundAtlasSize = -1)
    {
        g_drawPool.init(0, mapAtlasSize, foregroundAtlasSize);
        for (uint8_t type = 0; type < LAST; ++type)
            g_drawPool.get(static_cast<DrawPoolType>(type))->setDrawObserver(this);
    }
    ~DrawRecorder() override { g_drawPool.terminate(); }
    DrawRecorder(const DrawRecorder&) = delete;
    DrawRecorder& operator=(const DrawRecorder&) = delete;

    const std::vector<RecordedDraw>& draws() const { return m_draws; }
    std::vector<RecordedDraw> draws(DrawPoolType pool) const
    {
        std::vector<RecordedDraw> drawn;
        for (const RecordedDraw& draw : m_draws)
            if (draw.pool == pool)
                drawn.push_back(draw);
        return drawn;
    }
    const std::vector<RecordedFrameBuffer>& frameBuffers() const { return m_frameBuffers; }
    void clear()
    {
        m_draws.clear();
        m_frameBuffers.clear();
        m_seenVertices.clear();
    }
    // Set: a buffer of quads handed to a pool as one draw is listed as one
    // draw a quad, read back from the geometry the pool appended it to.
    bool listBufferQuads = false;
    // Only the draws one pool takes from the callback, prepared at the scale.
    std::vector<RecordedDraw> record(DrawPoolType pool, const std::function<void()>& draw, float scale = 1.0f)
    {
        clear();
        g_drawPool.preDraw(pool, [&] {
            g_drawPool.setScaleFactor(scale);
            draw();
        });
        return draws(pool);
    }

    void onDraw(const DrawPool& pool, const DrawMethod& method, const DrawState& state) override
    {
        if (listBufferQuads && listQuadsOfBuffer(pool, method, state))
            return;
        m_draws.push_back(RecordedDraw{pool.getType(), pool.getDrawOrder(), method.type, method.dest, method.src,
                                       state.texture.get(), state.textureId, state.color, state.opacity,
                                       state.shaderProgram, state.compositionMode, state.clipRect, state.transform, method.a,
                                       method.b, method.c});
    }

    void onBindFrameBuffer(const DrawPool& pool, const Size& size, const Color& color) override
    {
        m_frameBuffers.push_back({pool.getType(), true, size, color, Rect(), 0, m_draws.size()});
    }
    void onReleaseFrameBuffer(const DrawPool& pool, const Rect& dest, uint8_t flipMode) override
    {
        m_frameBuffers.push_back({pool.getType(), false, Size(), Color(), dest, flipMode, m_draws.size()});
    }

private:
    // The pool's geometry the draw was appended to: the last object of its
    // draw order. What of it was seen before is not listed again.
    bool listQuadsOfBuffer(const DrawPool& pool, const DrawMethod& method, const DrawState& state)
    {
        const std::vector<DrawObject>& objects = pool.getObjects(pool.getDrawOrder());
        if (objects.empty() || !objects.back().coords)
            return false;
        const CoordsBuffer& coords = *objects.back().coords;
        const int count = coords.getVertexCount();
        int& seen = m_seenVertices[&coords];
        const int from = seen <= count ? seen : 0;
        seen = count;
        if (method.type != DrawMethodType::RECT || method.dest.isValid())
            return false;
        ++m_buffers;
        for (int vertex = from; vertex + 6 <= count; vertex += 6) {
            DrawMethod quad = method;
            std::tie(quad.dest, quad.src) = quadAt(coords, vertex);
            listBufferQuads = false;
            onDraw(pool, quad, state);
            listBufferQuads = true;
            m_draws.back().buffer = m_buffers;
        }
        return true;
    }

    std::unordered_map<const CoordsBuffer*, int> m_seenVertices;
    uint32_t m_buffers = 0;
    std::vector<RecordedDraw> m_draws;
    std::vector<RecordedFrameBuffer> m_frameBuffers;
};

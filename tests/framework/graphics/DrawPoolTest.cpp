// Draw pools recorded on the test thread, without GL: the draw state and its
// only-once values, transforms, grouping and junction merges, the hashes that
// drop repeated draws and unchanged frames, and the state stack's limit.
#include <gtest/gtest.h>

#include "framework/graphics/DrawPool.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/GLFunctions.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/graphics/Texture.h"
#include "support/DrawRecorder.h"
#include "support/FrameClock.h"
#include "support/LogCapture.h"

#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

GLuint fakeCreateProgram()
{
    static GLuint next = 1;
    return next++;
}

DrawMethod rectMethod(const Rect& dest, const Rect& src = Rect())
{
    DrawMethod method;
    method.dest = dest;
    method.src = src;
    return method;
}

// Vertex counts of a list's objects; -1 for an action.
std::vector<int> vertexCounts(const std::vector<DrawObject>& objects)
{
    std::vector<int> counts;
    for (const DrawObject& object : objects)
        counts.push_back(object.coords ? object.coords->getVertexCount() : -1);
    return counts;
}

std::vector<uint32_t> colours(const std::vector<DrawObject>& objects)
{
    std::vector<uint32_t> packed;
    for (const DrawObject& object : objects)
        packed.push_back(object.state.color.getRgba());
    return packed;
}

// Publishes what the pool recorded and takes it as the main thread would.
const std::vector<DrawObject>& publish(DrawPool& pool)
{
    pool.release();
    pool.takePublished();
    return pool.getObjectsToDraw();
}

TEST(DrawStateHash, OnlyAnImmediateRepetitionIsRefused)
{
    DrawStateHash hash;
    const std::vector<std::pair<uint64_t, bool>> sequence{{7, true}, {7, false}, {9, true}, {7, true}};
    for (const auto& [value, taken] : sequence)
        EXPECT_EQ(hash.add(value), taken) << value;
}

TEST(DrawStateHash, AForcedChangeKeepsTheHashPublishedBeforeIt)
{
    DrawStateHash hash;
    hash.add(7);
    hash.reset();
    const uint64_t published = hash.getLastHash();
    EXPECT_NE(published, 0u);

    hash.forceChange();
    EXPECT_TRUE(hash.hasChanged());
    hash.reset();
    EXPECT_EQ(hash.getLastHash(), published);
    hash.add(7);
    EXPECT_FALSE(hash.hasChanged());
}

TEST(DrawPool, SetFpsGivesTheRefreshDelay)
{
    const std::vector<std::pair<uint16_t, uint16_t>> cases{{10, 100}, {500, 2}, {3, 333}};
    for (const auto& [fps, delay] : cases) {
        DrawPool pool;
        pool.setFPS(fps);
        EXPECT_EQ(pool.getRefreshDelay(), delay) << fps;
    }
}

class DrawPoolRefresh : public testing::Test
{
protected:
    void SetUp() override
    {
        saved = g_gl;
        g_gl.createProgram = &fakeCreateProgram;
    }
    void TearDown() override { g_gl = saved; }

    GLFunctions saved;
};

TEST_F(DrawPoolRefresh, CanRefreshTakesTheShorterOfTheTwoDelays)
{
    struct Case
    {
        uint16_t fps;
        bool shader;
        int64_t elapsed;
        bool expected;
    };
    // 10 fps is 100 ms; an animated shader asks for 50 ms.
    const std::vector<Case> cases{
        {10, true, 49, false},  {10, true, 50, true},    {10, false, 99, false},
        {10, false, 100, true}, {0, false, 5000, false}, {0, true, 50, true},
    };
    PainterShaderProgram shader;
    int64_t now = g_clock.millis() + 1000;
    for (const Case& c : cases) {
        advanceFrameClockTo(now);
        DrawPool pool;
        pool.setFPS(c.fps);
        if (c.shader)
            pool.setShaderProgram(&shader);
        now += c.elapsed;
        advanceFrameClockTo(now);
        EXPECT_EQ(pool.canRefresh(), c.expected) << c.fps << " fps, shader " << c.shader << ", " << c.elapsed << " ms";
        now += 1;
    }
}

using DrawPoolStates = DrawPoolRefresh;

// Three draws of one colour and texture with the state changed before the
// second and changed back before the third: the second is an object of its
// own, and the third has the first one's state again.
TEST_F(DrawPoolStates, EveryStateChangeBetweenDrawsEndsTheirObject)
{
    PainterShaderProgram shader;
    struct Case
    {
        std::string name;
        std::function<void(DrawPool&)> change;
        std::function<void(DrawPool&)> back;
    };
    const std::vector<Case> cases{
        {"opacity", [](DrawPool& p) { p.setOpacity(0.5f); }, [](DrawPool& p) { p.resetOpacity(); }},
        {"composition", [](DrawPool& p) { p.setCompositionMode(1); }, [](DrawPool& p) { p.resetCompositionMode(); }},
        {"blend equation", [](DrawPool& p) { p.setBlendEquation(0x800A); },
         [](DrawPool& p) { p.resetBlendEquation(); }},
        {"clip", [](DrawPool& p) { p.setClipRect(Rect(0, 0, 8, 8)); }, [](DrawPool& p) { p.resetClipRect(); }},
        {"shader", [&](DrawPool& p) { p.setShaderProgram(&shader); }, [](DrawPool& p) { p.resetShaderProgram(); }},
        {"translation",
         [](DrawPool& p) {
             p.pushTransformMatrix();
             p.translate(5, 0);
         },
         [](DrawPool& p) { p.popTransformMatrix(); }},
        {"scale", [](DrawPool& p) { p.scale(2); }, [](DrawPool& p) { p.scale(1); }},
        {"pushed state",
         [](DrawPool& p) {
             p.pushState();
             p.setOpacity(0.5f);
         },
         [](DrawPool& p) { p.popState(); }},
        // The draw itself ends an only-once value.
        {"only-once opacity", [](DrawPool& p) { p.setOpacity(0.5f, true); }, [](DrawPool&) {}},
    };
    const auto texture = std::make_shared<Texture>();
    for (const Case& c : cases) {
        DrawPool pool;
        const auto draw = [&](int x) {
            pool.add(Color::white, texture, rectMethod(Rect(x, 0, 4, 4), Rect(0, 0, 4, 4)));
        };
        draw(0);
        c.change(pool);
        draw(4);
        c.back(pool);
        draw(8);
        const std::vector<DrawObject>& objects = pool.getObjects(0);
        ASSERT_EQ(objects.size(), 3u) << c.name;
        EXPECT_NE(objects[1].state.hash, objects[0].state.hash) << c.name;
        EXPECT_EQ(objects[2].state.hash, objects[0].state.hash) << c.name;
    }

    // The texture alone changing, and changing back, does the same.
    DrawPool pool;
    const auto other = std::make_shared<Texture>();
    int x = 0;
    for (const TexturePtr& drawn : {texture, other, texture})
        pool.add(Color::white, drawn, rectMethod(Rect(x += 4, 0, 4, 4), Rect(0, 0, 4, 4)));
    const std::vector<DrawObject>& objects = pool.getObjects(0);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_NE(objects[1].state.hash, objects[0].state.hash);
    EXPECT_EQ(objects[2].state.hash, objects[0].state.hash);
}

TEST(DrawPool, OnlyOnceValuesApplyToExactlyTheNextDraw)
{
    struct Setter
    {
        std::string name;
        std::function<void(DrawPool&, int value, bool once)> set;
        std::function<int(const DrawState&)> get;
    };
    const std::vector<Setter> setters{
        {"opacity", [](DrawPool& p, int v, bool once) { p.setOpacity(static_cast<float>(v) / 10.0f, once); },
         [](const DrawState& s) { return static_cast<int>(s.opacity * 10.0f + 0.5f); }},
        {"composition", [](DrawPool& p, int v, bool once) { p.setCompositionMode(static_cast<uint32_t>(v), once); },
         [](const DrawState& s) { return static_cast<int>(s.compositionMode); }},
        {"blend equation", [](DrawPool& p, int v, bool once) { p.setBlendEquation(static_cast<uint32_t>(v), once); },
         [](const DrawState& s) { return static_cast<int>(s.blendEquation); }},
        {"clip", [](DrawPool& p, int v, bool once) { p.setClipRect(Rect(0, 0, v, v), once); },
         [](const DrawState& s) { return s.clipRect.getWidth(); }},
    };
    for (const Setter& setter : setters) {
        DrawRecorder recorder;
        DrawPool& pool = *g_drawPool.get(FOREGROUND_MAP);
        setter.set(pool, 8, false);
        setter.set(pool, 5, true);
        pool.add(Color::white, nullptr, rectMethod(Rect(0, 0, 4, 4)));
        EXPECT_EQ(setter.get(pool.getCurrentState()), 8) << setter.name << ": after the draw";
        // The second only-once call keeps the value from before the first.
        setter.set(pool, 5, true);
        setter.set(pool, 3, true);
        EXPECT_EQ(setter.get(pool.getCurrentState()), 3) << setter.name;
        pool.add(Color::white, nullptr, rectMethod(Rect(4, 0, 4, 4)));
        EXPECT_EQ(setter.get(pool.getCurrentState()), 8) << setter.name << ": after the second draw";
    }

    DrawRecorder recorder;
    g_drawPool.preDraw(FOREGROUND_MAP, [] {
        g_drawPool.setOpacity(0.5f, true);
        g_drawPool.addFilledRect(Rect(0, 0, 4, 4));
        g_drawPool.addFilledRect(Rect(4, 0, 4, 4));
    });
    ASSERT_EQ(recorder.draws().size(), 2u);
    EXPECT_FLOAT_EQ(recorder.draws()[0].opacity, 0.5f);
    EXPECT_FLOAT_EQ(recorder.draws()[1].opacity, 1.0f);
}

TEST(DrawPool, DegenerateDrawsRecordNothingButEndOnlyOnceValues)
{
    DrawRecorder recorder;
    const auto texture = std::make_shared<Texture>();
    const CoordsBuffer empty;
    const std::vector<std::pair<std::string, std::function<void()>>> draws{
        {"texture without src or coords",
         [&] { g_drawPool.getCurrentPool()->add(Color::white, texture, rectMethod(Rect(0, 0, 4, 4)), &empty); }},
        {"textured rect with empty src", [&] { g_drawPool.addTexturedRect(Rect(0, 0, 4, 4), texture, Rect()); }},
        {"empty filled rect", [] { g_drawPool.addFilledRect(Rect()); }},
        {"triangle with two equal points", [] { g_drawPool.addFilledTriangle(Point(1, 1), Point(1, 1), Point(5, 5)); }},
        {"outline of width 0", [] { g_drawPool.addBoundingRect(Rect(0, 0, 4, 4), Color::white, 0); }},
    };
    for (const auto& entry : draws) {
        // The pair itself, not structured bindings: the lambda captures it.
        const std::string& name = entry.first;
        g_drawPool.preDraw(FOREGROUND_UI, [&] {
            g_drawPool.setOpacity(0.5f, true);
            entry.second();
            EXPECT_FLOAT_EQ(g_drawPool.getOpacity(), 1.0f) << name;
        });
        EXPECT_TRUE(recorder.draws().empty()) << name;
    }
}

TEST(DrawPool, ScaleReplacesTheTransformAndRepeatsDoNothing)
{
    DrawPool pool;
    pool.translate(10, 0);
    pool.scale(2);
    EXPECT_EQ(pool.getCurrentState().transform, Matrix3(2, 0, 0, 0, 2, 0, 0, 0, 1));

    pool.translate(5, 0);
    const Matrix3 translated = pool.getCurrentState().transform;
    EXPECT_NE(translated, Matrix3(2, 0, 0, 0, 2, 0, 0, 0, 1));
    pool.scale(2);
    EXPECT_EQ(pool.getCurrentState().transform, translated);

    pool.resetState();
    pool.scale(2);
    EXPECT_EQ(pool.getCurrentState().transform, Matrix3(2, 0, 0, 0, 2, 0, 0, 0, 1));
}

TEST(DrawPool, PushedTransformsComeBackAndRotationTurnsAboutItsCentre)
{
    DrawPool pool;
    pool.translate(3, 4);
    pool.pushTransformMatrix();
    const Matrix3 saved = pool.getCurrentState().transform;
    pool.rotate(10, 10, 1.0f);
    EXPECT_NE(pool.getCurrentState().transform, saved);
    pool.popTransformMatrix();
    EXPECT_EQ(pool.getCurrentState().transform, saved);

    // A half turn about (10, 10) maps (0, 0) to (20, 20): T x transpose(M)
    // applied to a row vector (x, y, 1).
    DrawPool turned;
    turned.rotate(10, 10, 3.14159265f);
    const Matrix3& t = turned.getCurrentState().transform;
    EXPECT_NEAR(t(3, 1), 20.0f, 1e-3f);
    EXPECT_NEAR(t(3, 2), 20.0f, 1e-3f);
}

TEST(DrawPool, PublishedListsKeepDrawOrderAndMergeAtJunctions)
{
    // Objects per order 1, 3, 2, 0, 5; the last of order 0 and the first of
    // order 1 share a colour, and so do the last of order 2 and the first of 4.
    const std::vector<std::vector<uint32_t>> orders{
        {0xff000001},
        {0xff000001, 0xff000002, 0xff000003},
        {0xff000004, 0xff000005},
        {},
        {0xff000005, 0xff000006, 0xff000007, 0xff000008, 0xff000009},
    };
    DrawPool pool;
    int x = 0;
    for (size_t order = 0; order < orders.size(); ++order) {
        pool.setDrawOrder(static_cast<DrawOrder>(order));
        for (const uint32_t colour : orders[order])
            pool.add(Color(colour), nullptr, rectMethod(Rect(x++, 0, 1, 1)));
    }
    const auto& published = publish(pool);
    EXPECT_EQ(colours(published),
              (std::vector<uint32_t>{0xff000001, 0xff000002, 0xff000003, 0xff000004, 0xff000005, 0xff000006, 0xff000007,
                                     0xff000008, 0xff000009}));
    EXPECT_EQ(vertexCounts(published), (std::vector<int>{12, 6, 6, 6, 12, 6, 6, 6, 6}));

    // Draws after a flush come after everything before it, whatever their order.
    pool.resetState();
    pool.setDrawOrder(3);
    pool.add(Color(0xff000001u), nullptr, rectMethod(Rect(0, 0, 1, 1)));
    pool.flush();
    pool.setDrawOrder(0);
    pool.add(Color(0xff000002u), nullptr, rectMethod(Rect(0, 0, 1, 1)));
    EXPECT_EQ(colours(publish(pool)), (std::vector<uint32_t>{0xff000001, 0xff000002}));
}

// Two flushes a frame, the second's first draw sharing the state of the
// first's last: frames published, unchanged (kept back) and published again
// all give the same list, with nothing left over from the frames before.
TEST(DrawPool, FlushedDrawsKeepTheirPlaceFromFrameToFrame)
{
    DrawPool pool;
    for (int frame = 0; frame < 6; ++frame) {
        // Frames 1 and 4 repeat the frame before them.
        const int x = frame == 1 || frame == 4 ? frame - 1 : frame;
        pool.resetState();
        pool.setDrawOrder(2);
        pool.add(Color::red, nullptr, rectMethod(Rect(x, 0, 1, 1)));
        pool.setDrawOrder(0);
        pool.add(Color::blue, nullptr, rectMethod(Rect(x, 1, 1, 1)));
        pool.flush();
        pool.setDrawOrder(2);
        pool.add(Color::red, nullptr, rectMethod(Rect(x, 2, 1, 1)));
        pool.flush();
        pool.setDrawOrder(0);
        pool.add(Color::green, nullptr, rectMethod(Rect(x, 3, 1, 1)));
        pool.release();
        EXPECT_EQ(pool.takePublished(), x == frame) << "frame " << frame;
        const std::vector<DrawObject>& published = pool.getObjectsToDraw();
        EXPECT_EQ(colours(published), (std::vector<uint32_t>{Color::blue.getRgba(), Color::red.getRgba(),
                                                             Color::green.getRgba()}))
            << "frame " << frame;
        EXPECT_EQ(vertexCounts(published), (std::vector<int>{6, 12, 6})) << "frame " << frame;
        for (DrawOrder order = 0; order < DrawPool::DrawOrders; ++order)
            EXPECT_TRUE(pool.getObjects(order).empty()) << "frame " << frame << ", order " << int{order};
    }
}

TEST(DrawPool, GroupingJoinsDrawsOfOneStateAnywhereInTheirOrder)
{
    for (const bool group : {true, false}) {
        DrawPool pool;
        pool.setAlwaysGroupDrawings(group);
        pool.add(Color::red, nullptr, rectMethod(Rect(0, 0, 1, 1)));
        pool.add(Color::blue, nullptr, rectMethod(Rect(1, 0, 1, 1)));
        pool.add(Color::red, nullptr, rectMethod(Rect(2, 0, 1, 1)));
        const std::vector<int> expected = group ? std::vector<int>{12, 6} : std::vector<int>{6, 6, 6};
        EXPECT_EQ(vertexCounts(pool.getObjects(0)), expected);
    }
}

TEST(DrawPool, RepeatedDrawsAreDroppedOnlyInFrameBufferPools)
{
    struct Case
    {
        std::string name;
        bool frameBuffer;
        std::function<void(DrawPoolManager&)> second;
        int vertices;
    };
    // The first draw of every case: a 10 x 10 rectangle at the origin, or its outline.
    const std::vector<Case> cases{
        {"same rect, frame buffer", true, [](auto& m) { m.addFilledRect(Rect(0, 0, 10, 10)); }, 6},
        {"same rect, no frame buffer", false, [](auto& m) { m.addFilledRect(Rect(0, 0, 10, 10)); }, 12},
        {"other size", true, [](auto& m) { m.addFilledRect(Rect(0, 0, 20, 20)); }, 12},
        {"same outline", true, [](auto& m) { m.addBoundingRect(Rect(0, 0, 10, 10)); }, 24},
        {"outline elsewhere", true, [](auto& m) { m.addBoundingRect(Rect(5, 5, 10, 10)); }, 48},
    };
    for (const Case& c : cases) {
        DrawRecorder recorder;
        const DrawPoolType type = c.frameBuffer ? FOREGROUND_UI : FOREGROUND_MAP;
        g_drawPool.select(type);
        DrawPool& pool = *g_drawPool.getCurrentPool();
        pool.resetState();
        if (c.name.find("outline") != std::string::npos)
            g_drawPool.addBoundingRect(Rect(0, 0, 10, 10));
        else
            g_drawPool.addFilledRect(Rect(0, 0, 10, 10));
        c.second(g_drawPool);
        EXPECT_EQ(vertexCounts(pool.getObjects(0)), std::vector<int>{c.vertices}) << c.name;
        g_drawPool.resetSelection();
    }
}

// In a frame-buffer pool a draw is dropped only when it repeats the last one
// exactly: a destination or source differing in any one corner, by a pixel or
// by the sign, or with its corners' coordinates swapped, is drawn, and so is
// one whose destination and source changed places.
TEST(DrawPool, ADrawDifferingInAnyCornerIsNoRepetition)
{
    struct Case
    {
        Rect dest;
        Rect src;
        bool dropped;
    };
    const Rect dest(Point(3, 5), Point(40, 70));
    const Rect src(Point(1, 2), Point(30, 31));
    const auto moved = [](Rect rect, int x1, int y1, int x2, int y2) {
        return Rect(Point(rect.x1 + x1, rect.y1 + y1), Point(rect.x2 + x2, rect.y2 + y2));
    };
    const std::vector<Case> cases{
        {dest, src, true},
        {moved(dest, 1, 0, 0, 0), src, false},
        {moved(dest, 0, 1, 0, 0), src, false},
        {moved(dest, 0, 0, 1, 0), src, false},
        {moved(dest, 0, 0, 0, -1), src, false},
        {moved(dest, 1, 1, 1, 1), src, false},
        {Rect(Point(-3, 5), Point(40, 70)), src, false},
        {Rect(Point(5, 3), Point(70, 40)), src, false},
        {Rect(Point(3, 5), Point(70, 40)), src, false},
        {dest, moved(src, 1, 0, 0, 0), false},
        {dest, moved(src, 0, 0, 0, 1), false},
        {dest, Rect(Point(2, 1), Point(31, 30)), false},
        {src, dest, false},
    };
    const auto texture = std::make_shared<Texture>();
    for (const Case& c : cases) {
        DrawRecorder recorder;
        g_drawPool.select(FOREGROUND_UI);
        DrawPool& pool = *g_drawPool.getCurrentPool();
        pool.resetState();
        g_drawPool.addTexturedRect(dest, texture, src);
        g_drawPool.addTexturedRect(c.dest, texture, c.src);
        EXPECT_EQ(vertexCounts(pool.getObjects(0)), std::vector<int>{c.dropped ? 6 : 12})
            << c.dest.x1 << "," << c.dest.y1 << "," << c.dest.x2 << "," << c.dest.y2 << " from " << c.src.x1 << ","
            << c.src.y1 << "," << c.src.x2 << "," << c.src.y2;
        g_drawPool.resetSelection();
    }
}

// Pools with and without a frame buffer publish a preparation only when what
// it draws changed or the pool was repainted; the main thread keeps what it
// took last. A refresh delay run out prepares the pool again, publishing
// nothing new.
TEST(DrawPool, APoolPublishesOnlyAChangedPreparationOrARepaintedOne)
{
    struct Step
    {
        const char* name;
        std::function<void(DrawPool&)> before;
        Rect rect;
        int glyphX; // the one glyph of a text: its coordinates alone tell two texts apart
        bool published;
    };
    const auto refreshDelayOver = [](DrawPool& pool) {
        advanceFrameClockTo(g_clock.millis() + 1000);
        EXPECT_TRUE(pool.canRepaint());
    };
    const auto repaint = [](DrawPool& pool) { g_drawPool.repaint(pool.getType()); };
    const Rect small(0, 0, 8, 8);
    const Rect wide(0, 0, 9, 8);
    const std::vector<Step> steps{
        {"first", nullptr, small, 0, true},
        {"unchanged", nullptr, small, 0, false},
        {"a rectangle changed", nullptr, wide, 0, true},
        {"a text's glyph moved", nullptr, wide, 6, true},
        {"unchanged after the refresh delay", refreshDelayOver, wide, 6, false},
        {"repainted", repaint, wide, 6, true},
        {"unchanged after the repaint", nullptr, wide, 6, false},
    };
    const auto texture = std::make_shared<Texture>();
    for (const DrawPoolType type : {FOREGROUND_UI, FOREGROUND_MAP}) {
        DrawRecorder recorder;
        DrawPool& pool = *g_drawPool.get(type);
        ASSERT_NE(pool.getRefreshDelay(), 0);
        for (const Step& step : steps) {
            if (step.before)
                step.before(pool);
            g_drawPool.preDraw(type, [&] {
                g_drawPool.addFilledRect(step.rect, Color::red);
                CoordsBuffer glyph;
                glyph.addRect(Rect(step.glyphX, 10, 6, 8), Rect(0, 0, 6, 8));
                g_drawPool.addTexturedCoordsBuffer(texture, nullptr, glyph, Color::white);
            });
            EXPECT_EQ(pool.hasPendingDraw(), step.published) << int(type) << ": " << step.name;
            pool.takePublished();
        }
    }
}

// Textured rectangles of one state are hashed as runs, whatever their draw
// order: a preparation differing from the one before in any rectangle, its
// place in the sequence or its order is published, and the same preparation
// again is not. A frame-buffer pool drops a rectangle repeated right after
// itself, which leaves its frame unchanged; other pools draw it again.
TEST(DrawPool, APreparationOfRectanglesDrawnDifferentlyIsPublished)
{
    struct Draw
    {
        Rect dest;
        DrawOrder order;
        Rect src = Rect(0, 0, 8, 8);
    };
    struct Case
    {
        const char* name;
        std::vector<Draw> draws;
        bool publishedWithFrameBuffer;
        bool publishedWithout;
    };
    const Rect a(0, 0, 32, 32);
    const Rect b(32, 0, 32, 32);
    const std::vector<Draw> first{{a, 0}, {b, 2}, {a, 2}, {b, 0}};
    const std::vector<Case> cases{
        {"the same", first, false, false},
        {"a destination moved by a pixel", {{a, 0}, {Rect(33, 0, 32, 32), 2}, {a, 2}, {b, 0}}, true, true},
        {"a source moved by a pixel", {{a, 0}, {b, 2}, {a, 2, Rect(1, 0, 8, 8)}, {b, 0}}, true, true},
        {"two rectangles swapped", {{a, 0}, {a, 2}, {b, 2}, {b, 0}}, true, true},
        {"a rectangle in another order", {{a, 0}, {b, 1}, {a, 2}, {b, 0}}, true, true},
        {"one rectangle fewer", {{a, 0}, {b, 2}, {a, 2}}, true, true},
        {"a rectangle repeated right after itself", {{a, 0}, {b, 2}, {b, 2}, {a, 2}, {b, 0}}, false, true},
        {"the same rectangle in two orders", {{a, 0}, {b, 2}, {b, 0}, {a, 2}, {b, 0}}, true, true},
    };
    const auto texture = std::make_shared<Texture>();
    // Observed, every draw takes the full recording; otherwise the common path.
    for (const auto& [poolType, observed] : std::vector<std::pair<DrawPoolType, bool>>{
             {FOREGROUND_UI, true}, {FOREGROUND_UI, false}, {FOREGROUND_MAP, true}, {FOREGROUND_MAP, false}}) {
        const DrawPoolType type = poolType;
        DrawRecorder recorder;
        DrawPool& pool = *g_drawPool.get(type);
        if (!observed)
            pool.setDrawObserver(nullptr);
        const auto prepare = [&](const std::vector<Draw>& draws) {
            g_drawPool.preDraw(type, [&] {
                for (const Draw& draw : draws) {
                    g_drawPool.setDrawOrder(draw.order);
                    g_drawPool.addTexturedRect(draw.dest, texture, draw.src);
                }
            });
            const bool published = pool.hasPendingDraw();
            pool.takePublished();
            return published;
        };
        for (const Case& c : cases) {
            prepare(first);
            EXPECT_FALSE(prepare(first)) << int(type) << observed << ": " << c.name << ", before";
            EXPECT_EQ(prepare(c.draws), type == FOREGROUND_UI ? c.publishedWithFrameBuffer : c.publishedWithout)
                << int(type) << observed << ": " << c.name;
        }
    }
}

// What an action draws is known only by the hash its caller gives, and where
// a frame buffer's picture lands only by its place: both are part of the
// frame, in every pool.
TEST(DrawPool, AnActionsHashAndAFrameBuffersPlaceArePartOfTheFrame)
{
    struct Step
    {
        const char* name;
        uint64_t hash;
        Rect place;
        bool publishedWithFrameBuffer;
        bool publishedWithout; // the place is not such a pool's
    };
    const Rect place(10, 10, 40, 30);
    const Rect moved(12, 10, 40, 30);
    const Step steps[] = {
        {"first", 7, place, true, true},
        {"the same action", 7, place, false, false},
        {"the action changed", 8, place, true, true},
        {"an action of hash 0", 0, place, true, true},
        {"the picture moved, of the same size", 0, moved, true, false},
        {"unchanged", 0, moved, false, false},
    };
    for (const DrawPoolType type : {MAP, FOREGROUND_UI, FOREGROUND_MAP, LIGHT}) {
        DrawRecorder recorder;
        DrawPool& pool = *g_drawPool.get(type);
        for (const Step& step : steps) {
            g_drawPool.preDraw(type, [&] { g_drawPool.addAction([] {}, step.hash); }, nullptr, step.place);
            const bool published = pool.hasPendingDraw();
            pool.takePublished();
            EXPECT_EQ(published, pool.hasFrameBuffer() ? step.publishedWithFrameBuffer : step.publishedWithout)
                << int(type) << ": " << step.name;
        }
    }
}

TEST(DrawPool, APoolIsPreparedAgainOnlyAfterItsListWasTaken)
{
    DrawRecorder recorder;
    DrawPool& ui = *g_drawPool.get(FOREGROUND_UI);
    g_drawPool.repaint(FOREGROUND_UI);
    EXPECT_TRUE(ui.canRepaint());
    g_drawPool.preDraw(FOREGROUND_UI, [] { g_drawPool.addFilledRect(Rect(0, 0, 2, 2)); });
    EXPECT_TRUE(g_drawPool.hasPendingDraw(FOREGROUND_UI));
    g_drawPool.repaint(FOREGROUND_UI);
    EXPECT_FALSE(ui.canRepaint()) << "pending";
    EXPECT_TRUE(ui.takePublished());
    EXPECT_FALSE(g_drawPool.hasPendingDraw(FOREGROUND_UI));
    EXPECT_TRUE(ui.canRepaint());
}

TEST(DrawPool, DrawsWhileAnotherPoolIsSelectedLandInThatPool)
{
    DrawRecorder recorder;
    g_drawPool.preDraw(MAP, [] {
        g_drawPool.addFilledRect(Rect(0, 0, 1, 1));
        g_drawPool.select(CREATURE_INFORMATION);
        g_drawPool.addFilledRect(Rect(1, 1, 2, 2));
        g_drawPool.select(MAP);
        g_drawPool.addFilledRect(Rect(2, 2, 3, 3));
    });
    ASSERT_EQ(recorder.draws(MAP).size(), 2u);
    ASSERT_EQ(recorder.draws(CREATURE_INFORMATION).size(), 1u);
    EXPECT_EQ(recorder.draws(CREATURE_INFORMATION)[0].dest, Rect(1, 1, 2, 2));
    EXPECT_FALSE(g_drawPool.isDrawing());
    // Published at that pool's own release.
    EXPECT_FALSE(g_drawPool.hasPendingDraw(CREATURE_INFORMATION));
    g_drawPool.get(CREATURE_INFORMATION)->release();
    EXPECT_TRUE(g_drawPool.hasPendingDraw(CREATURE_INFORMATION));
}

TEST(DrawPool, ActionsGoToOrderTwoInTheMapPoolAndZeroElsewhere)
{
    for (const auto& [type, order] : {std::pair{MAP, 2}, std::pair{FOREGROUND_MAP, 0}}) {
        DrawRecorder recorder;
        DrawPool& pool = *g_drawPool.get(type);
        pool.setDrawOrder(4);
        pool.addAction([] {}, 1);
        EXPECT_EQ(pool.getObjects(static_cast<DrawOrder>(order)).size(), 1u) << int(type);
    }
}

TEST(DrawPool, AShowThroughRectangleHoldsUntilSomethingReplayedAfterItMayCoverIt)
{
    const Rect hole(10, 10, 20, 20);
    const auto draw = [](const Rect& dest) {
        return [dest](DrawPool& pool) { pool.add(Color::red, nullptr, rectMethod(dest)); };
    };
    struct Case
    {
        const char* name;
        std::function<void(DrawPool&)> before; // recorded before the rectangle is made transparent
        std::function<void(DrawPool&)> after;
        bool holds;
    };
    const Case cases[] = {
        {"nothing after it", nullptr, nullptr, true},
        {"a draw beside it", nullptr, draw(Rect(30, 10, 5, 5)), true},
        {"a draw over one of its edges", nullptr, draw(Rect(29, 29, 5, 5)), false},
        {"a draw over it in a lower order",
         [](DrawPool& pool) { pool.setDrawOrder(1); },
         [&](DrawPool& pool) {
             pool.setDrawOrder(0);
             draw(hole)(pool);
         },
         true},
        {"a draw in a higher order recorded before it",
         [&](DrawPool& pool) {
             pool.setDrawOrder(2);
             draw(Rect(0, 0, 1, 1))(pool);
             pool.setDrawOrder(1);
         },
         nullptr, false},
        {"a triangle, of no known rectangle",
         nullptr,
         [](DrawPool& pool) {
             DrawMethod method;
             method.type = DrawMethodType::TRIANGLE;
             method.a = Point(40, 40);
             method.b = Point(41, 40);
             method.c = Point(40, 41);
             pool.add(Color::red, nullptr, method);
         },
         false},
        {"a draw under a transform, whose place is not followed",
         nullptr,
         [&](DrawPool& pool) {
             pool.translate(Point(-30, 0));
             draw(Rect(40, 10, 5, 5))(pool);
         },
         false},
        {"an action", nullptr, [](DrawPool& pool) { pool.addAction([] {}, 1); }, false},
        {"a draw in a lower order after a flush",
         [](DrawPool& pool) { pool.setDrawOrder(1); },
         [&](DrawPool& pool) {
             pool.flush();
             pool.setDrawOrder(0);
             draw(hole)(pool);
         },
         false},
        {"the next preparation", nullptr, [](DrawPool& pool) { pool.resetState(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawPool pool;
        pool.resetState();
        if (c.before)
            c.before(pool);
        pool.add(Color::alpha, nullptr, rectMethod(hole));
        pool.setShowThrough(hole);
        if (c.after)
            c.after(pool);
        EXPECT_EQ(pool.getShowThrough(), c.holds ? hole : Rect());
    }

    // Only a rectangle in the pool's own coordinates is taken.
    DrawPool pool;
    pool.translate(Point(5, 5));
    pool.setShowThrough(hole);
    EXPECT_FALSE(pool.getShowThrough().isValid());
}

TEST(DrawPool, APushPastNineIsRefusedWithOneErrorLine)
{
    LogCapture log;
    DrawPool pool;
    pool.setOpacity(0.5f);
    for (int bind = 0; bind < 10; ++bind)
        pool.bindFrameBuffer(Size(4, 4));
    EXPECT_EQ(log.lines().size(), 1u);
    for (int release = 0; release < 10; ++release)
        pool.releaseFrameBuffer(Rect(0, 0, 4, 4));
    // Nine binds and their releases were recorded; the state below them is back.
    EXPECT_EQ(pool.getObjects(0).size(), 18u);
    EXPECT_FLOAT_EQ(pool.getCurrentState().opacity, 0.5f);
    EXPECT_TRUE(pool.pushState());
    pool.popState();
}

TEST(DrawPool, CoordinateBuffersAreReusedFromFrameToFrame)
{
    // Two objects a frame: one generation being recorded, one published, one
    // replayed; a pool that made new buffers every frame would use twenty.
    DrawPool pool;
    std::set<const CoordsBuffer*> used;
    for (int frame = 0; frame < 10; ++frame) {
        // Moving from frame to frame: an unchanged frame is not published.
        pool.resetState();
        pool.add(Color::red, nullptr, rectMethod(Rect(frame, 0, 1, 1)));
        pool.add(Color::blue, nullptr, rectMethod(Rect(frame, 0, 1, 1)));
        for (const DrawObject& object : publish(pool)) {
            EXPECT_EQ(object.coords->getVertexCount(), 6);
            used.insert(object.coords.get());
        }
    }
    EXPECT_LE(used.size(), 6u);
}

// An unchanged preparation whose lists are begun in their order between
// flushes (as the map's floors: grounds, then things) takes each coordinate
// buffer again where it took it the frame before: a long run that got the
// buffer of a short one would grow it by copying at every frame.
TEST(DrawPool, AnUnchangedPreparationTakesEveryBufferWhereItTookItBefore)
{
    DrawPool pool;
    const auto prepare = [&pool] {
        pool.resetState();
        std::vector<const CoordsBuffer*> buffers;
        // Two floors, the first with a long run of grounds, the second with
        // a long run of things.
        for (const auto& [grounds, things] : {std::pair{50, 1}, std::pair{1, 30}}) {
            for (int i = 0; i < grounds; ++i)
                pool.add(Color::red, nullptr, rectMethod(Rect(i, 0, 1, 1)));
            pool.setDrawOrder(2);
            for (int i = 0; i < things; ++i)
                pool.add(Color::blue, nullptr, rectMethod(Rect(i, 0, 1, 1)));
            pool.resetDrawOrder();
            for (const DrawOrder order : {0, 2})
                for (const DrawObject& object : pool.getObjects(order))
                    buffers.push_back(object.coords.get());
            pool.flush();
        }
        pool.release();
        return buffers;
    };
    // The first is published; the ones after are unchanged.
    prepare();
    const std::vector<const CoordsBuffer*> second = prepare();
    ASSERT_EQ(second.size(), 4u);
    for (int frame = 3; frame < 6; ++frame)
        EXPECT_EQ(prepare(), second) << "frame " << frame;
}

// A pool with an observer records every draw in full; without one, a
// rectangle in the state, texture and colour of the draw before takes the
// common path, whether given whole, as a method or placed relative to a
// point. All must leave the same objects, vertices and frame hash.
TEST(DrawPool, TheCommonRectanglePathRecordsWhatTheFullRecordingDoes)
{
    struct NoObserver : DrawObserver
    {
        void onDraw(const DrawPool&, const DrawMethod&, const DrawState&) override {}
    };
    struct Draw
    {
        Rect dest;
        Rect src;
        Color color = Color::white;
        DrawOrder order = 0;
        bool second = false;
    };
    const std::vector<std::pair<std::string, std::vector<Draw>>> cases{
        {"one state", {{Rect(0, 0, 32, 32), Rect(0, 0, 32, 32)}, {Rect(32, 0, 32, 32), Rect(32, 0, 32, 32)},
                       {Rect(-5, 7, 16, 8), Rect(1, 2, 16, 8)}}},
        {"a repetition", {{Rect(0, 0, 32, 32), Rect(0, 0, 32, 32)}, {Rect(0, 0, 32, 32), Rect(0, 0, 32, 32)}}},
        {"orders", {{Rect(0, 0, 32, 32), Rect(0, 0, 8, 8)}, {Rect(0, 0, 32, 32), Rect(0, 0, 8, 8), Color::white, 2},
                    {Rect(4, 4, 32, 32), Rect(0, 0, 8, 8), Color::white, 2}, {Rect(9, 9, 3, 3), Rect(0, 0, 8, 8)}}},
        {"colours and textures",
         {{Rect(0, 0, 32, 32), Rect(0, 0, 8, 8), Color::red}, {Rect(1, 0, 32, 32), Rect(0, 0, 8, 8), Color::red},
          {Rect(2, 0, 32, 32), Rect(0, 0, 8, 8)}, {Rect(3, 0, 32, 32), Rect(0, 0, 8, 8), Color::white, 0, true},
          {Rect(4, 0, 32, 32), Rect(0, 0, 8, 8), Color::white, 0, true}}},
    };
    const auto first = std::make_shared<Texture>();
    const auto second = std::make_shared<Texture>();
    enum class Way { Whole, Method, Placed };
    const auto record = [&](DrawPool& pool, const std::vector<Draw>& draws, Way way) {
        pool.resetState();
        for (const Draw& draw : draws) {
            pool.setDrawOrder(draw.order);
            const TexturePtr& texture = draw.second ? second : first;
            // Placed relative to a point of its own for each draw.
            const Point at(draw.dest.x1 * 3 - 7, 11 - draw.dest.y1);
            Rect placed = draw.dest;
            placed.translate(-at);
            if (way == Way::Method)
                pool.add(draw.color, texture, rectMethod(draw.dest, draw.src));
            else if (way == Way::Whole || !pool.addPlacedToRun(draw.color, *texture, at, placed, draw.src))
                pool.addTexturedRect(draw.color, texture, draw.dest, draw.src);
        }
    };
    const auto contents = [](const DrawPool& pool) {
        std::vector<std::vector<float>> lists;
        for (DrawOrder order = 0; order < DrawPool::DrawOrders; ++order)
            for (const DrawObject& object : pool.getObjects(order)) {
                const CoordsBuffer& coords = *object.coords;
                std::vector<float> values(coords.getVertexArray(), coords.getVertexArray() + coords.getVertexCount() * 2);
                values.insert(values.end(), coords.getTextureCoordArray(),
                              coords.getTextureCoordArray() + coords.getTextureVertexCount() * 2);
                values.push_back(static_cast<float>(order));
                lists.push_back(std::move(values));
            }
        return lists;
    };
    for (const auto& [name, draws] : cases) {
        for (const Way way : {Way::Whole, Way::Method, Way::Placed}) {
            NoObserver observer;
            DrawPool full;
            full.setDrawObserver(&observer);
            DrawPool common;
            record(full, draws, way == Way::Method ? Way::Method : Way::Whole);
            record(common, draws, way);
            EXPECT_EQ(contents(common), contents(full)) << name << ", way " << int(way);
            EXPECT_EQ(common.getHashController().getCurrentHash(), full.getHashController().getCurrentHash())
                << name << ", way " << int(way);
        }
    }
}

}

// A rectangle takes the buffer of the open run only while nothing since the
// rectangle before may have changed what the full recording does with it.
// Seeded sequences of draws and of everything else a preparation does, in a
// pool recording every draw in full and in one taking the runs, must publish
// the same objects, vertices and frame hash.
TEST(DrawPool, RunsTakenAmidAnyOtherCallsRecordWhatTheFullRecordingDoes)
{
    struct NoObserver : DrawObserver
    {
        void onDraw(const DrawPool&, const DrawMethod&, const DrawState&) override {}
    };
    const std::vector<TexturePtr> textures{std::make_shared<Texture>(), std::make_shared<Texture>(),
                                           std::make_shared<Texture>()};
    const std::array<Color, 2> colours{Color::white, Color::red};
    CoordsBuffer glyphs;
    glyphs.addRect(Rect(0, 0, 3, 5), Rect(8, 8, 3, 5));
    glyphs.addRect(Rect(4, 0, 3, 5), Rect(12, 8, 3, 5));

    // The same calls into both pools, from one generator each; gives the
    // show-through rectangle after each call.
    const auto prepare = [&](DrawPool& pool, uint32_t seed) {
        std::vector<Rect> showThrough;
        pool.resetState();
        std::mt19937 random(seed);
        const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        const auto anyRect = [&] { return Rect(pick(-4, 40), pick(-4, 40), pick(1, 12), pick(1, 12)); };
        int pushed = 0;
        int transforms = 0;
        Rect last = anyRect();
        for (int step = 0; step < 300; ++step) {
            if (step > 0)
                showThrough.push_back(pool.getShowThrough());
            const int what = pick(0, 24);
            const TexturePtr& texture = textures[pick(0, 2)];
            const Color& colour = colours[pick(0, 1)];
            if (what <= 10) {
                // Mostly rectangles, now and then the one before again.
                const Rect dest = pick(0, 5) == 0 ? last : anyRect();
                last = dest;
                const Rect src(pick(0, 20), pick(0, 20), pick(1, 8), pick(1, 8));
                const Point at(pick(-9, 9), pick(-9, 9));
                Rect placed = dest;
                placed.translate(-at);
                switch (pick(0, 2)) {
                    case 0: pool.addTexturedRect(colour, texture, dest, src); break;
                    case 1: pool.add(colour, texture, rectMethod(dest, src)); break;
                    default:
                        if (!pool.addPlacedToRun(colour, *texture, at, placed, src))
                            pool.addTexturedRect(colour, texture, dest, src);
                }
                continue;
            }
            switch (what) {
                case 11: pool.setDrawOrder(static_cast<DrawOrder>(pick(0, 3))); break;
                case 12: pool.setOpacity(pick(0, 1) == 0 ? 0.5f : 1.0f, pick(0, 1) == 0); break;
                case 13: pool.setClipRect(pick(0, 1) == 0 ? Rect() : anyRect(), pick(0, 1) == 0); break;
                case 14:
                    if (pushed < 8 && pick(0, 1) == 0) {
                        pool.pushState();
                        ++pushed;
                    } else if (pushed > 0) {
                        pool.popState();
                        --pushed;
                    }
                    break;
                case 15:
                    if (transforms < 4 && pick(0, 1) == 0) {
                        pool.pushTransformMatrix();
                        pool.translate(static_cast<float>(pick(-3, 3)), 1.0f);
                        ++transforms;
                    } else if (transforms > 0) {
                        pool.popTransformMatrix();
                        --transforms;
                    }
                    break;
                case 16: pool.addAction([] {}, pick(0, 1) == 0 ? 0 : static_cast<uint64_t>(pick(1, 3))); break;
                case 17: pool.flush(); break;
                case 18: pool.setShowThrough(pick(0, 2) == 0 ? Rect() : anyRect()); break;
                case 19: pool.getHashController(); break;
                case 20: {
                    DrawMethod triangle;
                    triangle.type = DrawMethodType::TRIANGLE;
                    triangle.a = Point(pick(0, 9), 0);
                    triangle.b = Point(0, 9);
                    triangle.c = Point(9, 9);
                    pool.add(colour, nullptr, triangle);
                    break;
                }
                case 21: pool.add(colour, texture, rectMethod(Rect()), &glyphs); break;
                case 22: pool.add(colour, nullptr, rectMethod(anyRect())); break;
                case 23: pool.scale(pick(0, 1) == 0 ? 1.0f : 2.0f); break;
                default: pool.setCompositionMode(static_cast<uint32_t>(pick(0, 1)), pick(0, 1) == 0); break;
            }
        }
        showThrough.push_back(pool.getShowThrough());
        return showThrough;
    };
    // The frame's hash, then each object as numbers: its kind, state hash
    // and colour, its vertices and texture coordinates.
    const auto published = [](DrawPool& pool) {
        std::vector<std::vector<double>> objects;
        objects.push_back({static_cast<double>(pool.getHashController().getCurrentHash())});
        for (const DrawObject& object : publish(pool)) {
            if (!object.coords) {
                objects.push_back({-1});
                continue;
            }
            const CoordsBuffer& coords = *object.coords;
            std::vector<double> values{static_cast<double>(object.state.hash), object.state.color.getRgba() * 1.0};
            values.insert(values.end(), coords.getVertexArray(), coords.getVertexArray() + coords.getVertexCount() * 2);
            values.insert(values.end(), coords.getTextureCoordArray(),
                          coords.getTextureCoordArray() + coords.getTextureVertexCount() * 2);
            objects.push_back(std::move(values));
        }
        return objects;
    };
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        for (const bool grouped : {false, true}) {
            NoObserver observer;
            DrawPool full;
            full.setDrawObserver(&observer);
            DrawPool runs;
            full.setAlwaysGroupDrawings(grouped);
            runs.setAlwaysGroupDrawings(grouped);
            // Two preparations: the second begins where the first was published.
            for (const uint32_t preparation : {seed, seed + 1000}) {
                const std::vector<Rect> fullShowThrough = prepare(full, preparation);
                ASSERT_EQ(prepare(runs, preparation), fullShowThrough)
                    << "seed " << preparation << (grouped ? ", grouped" : "");
                ASSERT_EQ(published(runs), published(full)) << "seed " << preparation << (grouped ? ", grouped" : "");
            }
        }
    }
}

// Where the processor has lanes, rectangles placed relative to a point and
// rectangles replayed from a record go into the run through them; the plain
// forms, the only ones elsewhere, must record the same vertices and frame hash.
TEST(DrawPool, PlacedAndReplayedRectanglesInLanesRecordWhatThePlainFormsDo)
{
#if defined(__SSE2__) && defined(__x86_64__)
    const auto texture = std::make_shared<Texture>();
    const std::array<Color, 2> colours{Color::white, Color::red};
    const auto prepare = [&](DrawPool& pool, uint32_t seed, bool lanes) {
        pool.resetState();
        std::mt19937 random(seed);
        const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        const auto anyRect = [&] {
            const Point topLeft(pick(-3000, 3000), pick(-3000, 3000));
            return Rect(topLeft, topLeft + Point(pick(0, 64), pick(0, 64)));
        };
        for (int step = 0; step < 400; ++step) {
            const Color& colour = colours[pick(0, 5) == 0 ? 1 : 0];
            pool.setDrawOrder(static_cast<DrawOrder>(pick(0, 2)));
            const Point at(pick(-500, 500), pick(-500, 500));
            const Rect placed = anyRect();
            const Rect src = anyRect();
            if (pick(0, 1) == 0) {
                const bool added = lanes ? pool.addPlacedToRun(colour, *texture, at, placed, src)
                                         : pool.addPlacedRectToRun(colour, *texture, at, placed, src);
                if (!added) {
                    Rect dest = placed;
                    dest.translate(at);
                    pool.addTexturedRect(colour, texture, dest, src);
                }
                continue;
            }
            CoordsBuffer* target = pool.layerRunTarget(pool.getDrawOrder(), *texture);
            if (!target)
                continue;
            Rect dest = placed;
            dest.translate(at);
            const uint64_t share = DrawPool::recordedShare(src, pool.getDrawOrder());
            if (lanes)
                pool.addRecordedToRun(*target, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&dest)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(&src)), share);
            else
                pool.addRecordedToRun(*target, dest, src, share);
        }
        std::vector<std::vector<float>> lists;
        for (DrawOrder order = 0; order < DrawPool::DrawOrders; ++order)
            for (const DrawObject& object : pool.getObjects(order)) {
                const CoordsBuffer& coords = *object.coords;
                std::vector<float> values(coords.getVertexArray(), coords.getVertexArray() + coords.size());
                values.insert(values.end(), coords.getTextureCoordArray(),
                              coords.getTextureCoordArray() + coords.size());
                values.push_back(static_cast<float>(order));
                lists.push_back(std::move(values));
            }
        return std::make_pair(lists, pool.getHashController().getCurrentHash());
    };
    for (uint32_t seed = 1; seed <= 50; ++seed) {
        DrawPool inLanes;
        DrawPool plain;
        ASSERT_EQ(prepare(inLanes, seed, true), prepare(plain, seed, false)) << "seed " << seed;
    }
#else
    GTEST_SKIP() << "no lanes here: the plain forms are the only ones";
#endif
}

namespace {

// A preparing thread and the test thread in the main thread's part, without
// GL: lists handed over under the pool's lock, repaints asked for from the
// main side, coordinate buffers recycled by the preparing side. Runs again
// under ThreadSanitizer.
TEST(DrawPoolThreads, ThePreparingSideAndTheMainThreadMeetOnlyAtTheHandOver)
{
    constexpr uint32_t Frames = 300;
    for (const bool frameBuffer : {false, true}) {
        DrawPool pool;
        if (frameBuffer)
            pool.createFrameBuffer();
        std::atomic<bool> done{false};
        std::thread preparing([&] {
            for (uint32_t frame = 1; frame <= Frames; ++frame) {
                while (pool.hasPendingDraw())
                    std::this_thread::yield();
                pool.resetState();
                // Every object of a frame carries the frame's number as its colour.
                for (int i = 0; i < 3; ++i) {
                    pool.setDrawOrder(static_cast<DrawOrder>(i));
                    pool.add(Color(0xff000000u | frame), nullptr, rectMethod(Rect(i, 0, 1, 1)));
                    pool.add(Color(0xff000000u | frame), nullptr, rectMethod(Rect(i, 1, 1, 1)));
                }
                pool.resetDrawOrder();
                pool.release();
            }
            done = true;
        });

        uint32_t lastFrame = 0;
        int taken = 0;
        while (!done || pool.hasPendingDraw()) {
            pool.repaint();
            if (!pool.takePublished())
                continue;
            ++taken;
            const std::vector<DrawObject>& objects = pool.getObjectsToDraw();
            ASSERT_EQ(vertexCounts(objects), std::vector<int>{36});
            const uint32_t frame = objects[0].state.color.getRgba() & 0xffffffu;
            EXPECT_GT(frame, lastFrame);
            lastFrame = frame;
        }
        preparing.join();
        EXPECT_EQ(lastFrame, Frames);
        EXPECT_EQ(taken, static_cast<int>(Frames));
    }
}

}

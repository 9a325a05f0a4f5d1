/*
 * Checks the exact floats that vertex arrays and coordinate buffers hold after rectangles,
 * triangles, flips, tiling, outlines and appends. Each test fills a local array or buffer, copies
 * its contents into a vector through the small helpers below, and compares that with a list built
 * from quad() and concat(). The comparison is element by element, so the order of triangles and
 * corners counts as much as the values. Nothing is shared between the tests, so they may run in
 * any order.
 */
#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/DrawStateHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace {

std::vector<float> floats(const float* data, size_t count)
{
    // Two pointers cannot become floats, so the braces select the range constructor and copy count
    // values. A count of zero gives an empty vector.
    return {data, data + count};
}

std::vector<float> positions(const CoordsBuffer& buffer)
{
    // A vertex is two floats, x then y, so one rectangle of 6 vertices reads 12 floats.
    return floats(buffer.getVertexArray(), static_cast<size_t>(buffer.getVertexCount()) * 2);
}

std::vector<float> textureCoords(const CoordsBuffer& buffer)
{
    // The texture array has a count of its own: an untextured rectangle adds 6 vertices but no
    // texture vertices, so the vertex count must not be used here.
    return floats(buffer.getTextureCoordArray(), static_cast<size_t>(buffer.getTextureVertexCount()) * 2);
}

// The two triangles of the quad (left, top) - (right, bottom), in the order
// the arrays lay them out.
std::vector<float> quad(float left, float top, float right, float bottom)
{
    // Right and bottom are the edges just past the last pixel: a rectangle at 2 that is 4 wide has
    // left 2 and right 6. Callers express a flip by passing two opposite edges exchanged.
    return {left, top, right, top, left, bottom, left, bottom, right, top, right, bottom};
}

std::vector<float> concat(std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(VertexArray, RectanglesCoverTheirPixelsAndFlipByExchangingEdges)
{
    // Ten pixels from 0 end at edge 10, not at the last pixel 9.
    VertexArray plain;
    plain.addRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(floats(plain.data(), plain.size()), quad(0, 0, 10, 10));

    // The rectangle spans x 2 to 6 and y 3 to 8. The horizontal flip exchanges 2 and 6, the
    // vertical one below exchanges 3 and 8; the area covered stays the same.
    VertexArray horizontal;
    horizontal.addHorizontallyFlippedRect(Rect(2, 3, 4, 5));
    EXPECT_EQ(floats(horizontal.data(), horizontal.size()), quad(6, 3, 2, 8));

    VertexArray vertical;
    vertical.addVerticallyFlippedRect(Rect(2, 3, 4, 5));
    EXPECT_EQ(floats(vertical.data(), vertical.size()), quad(2, 8, 6, 3));

    VertexArray triangle;
    triangle.addTriangle({1, 2}, {3, 4}, {5, 6});
    EXPECT_EQ(floats(triangle.data(), triangle.size()), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(triangle.vertexCount(), 3);
}

TEST(VertexArray, ClearKeepsTheReservedRoom)
{
    VertexArray array(64);
    array.addRect(Rect(0, 0, 1, 1));
    // Taken while the values fit the reserved room, since growing could move the storage. The same
    // address after clear() and a second rectangle shows that the room was kept.
    const float* before = array.data();
    array.clear();
    EXPECT_EQ(array.size(), 0u);
    array.addRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(array.data(), before);
}

// Rectangles written past the reserved room land after the ones already
// there; a copy owns its values and a moved-from array is empty and usable.
TEST(VertexArray, GrowingCopyingAndMovingKeepEveryValue)
{
    // Twenty rectangles of 12 floats and a triangle of 6 make 246 floats, far past the room asked
    // for here, so the array has to grow while it holds values.
    VertexArray array(12);
    std::vector<float> expected;
    for (int i = 0; i < 20; ++i) {
        array.addRect(Rect(i, 2 * i, 3, 4));
        // Worked for i = 2: Rect(2, 4, 3, 4) spans x 2 to 5 and y 4 to 8. Every rectangle differs,
        // so a lost or misplaced one shows up in the comparison.
        const auto rect = quad(float(i), float(2 * i), float(i + 3), float(2 * i + 4));
        expected.insert(expected.end(), rect.begin(), rect.end());
    }
    array.addTriangle(Point(1, 2), Point(3, 4), Point(5, 6));
    expected.insert(expected.end(), {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(floats(array.data(), array.size()), expected);

    VertexArray copy(array);
    // The target already holds a rectangle and is smaller than its source, so assignment must both
    // replace the old values and make room for the new ones.
    VertexArray assigned(4);
    assigned.addRect(Rect(9, 9, 1, 1));
    assigned = array;
    // Changing the source after both copies were taken shows that neither copy follows it.
    array.addRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(floats(copy.data(), copy.size()), expected);
    EXPECT_EQ(floats(assigned.data(), assigned.size()), expected);

    VertexArray moved(std::move(copy));
    EXPECT_EQ(floats(moved.data(), moved.size()), expected);
    EXPECT_EQ(copy.size(), 0u); // NOLINT(bugprone-use-after-move): a moved-from array is empty
    copy.addRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(floats(copy.data(), copy.size()), quad(0, 0, 1, 1));
}

// An array with no storage (reserved for nothing, or moved from) copies and
// is copied as empty, and takes values afterwards.
TEST(VertexArray, ArraysWithoutStorageCopyAsEmpty)
{
    VertexArray filled;
    filled.addRect(Rect(0, 0, 1, 1));
    // Moves a fresh array's contents away and hands back what is left, so the cases also cover an
    // array that lost its storage rather than never having any.
    const auto noStorage = [] {
        VertexArray from;
        const VertexArray taken(std::move(from));
        return from; // NOLINT(bugprone-use-after-move): a moved-from array is empty
    };
    struct Case
    {
        const char* name;
        std::function<VertexArray()> target;
        // Factories rather than values: the loop needs a fresh target for assignment and another
        // for append, and the lambda returning the filled array gives a copy, leaving the original
        // intact for the next call.
        std::function<VertexArray()> source;
    };
    const Case cases[] = {
        {"none reserved into none reserved", [] { return VertexArray(0); }, [] { return VertexArray(0); }},
        {"moved from into moved from", noStorage, noStorage},
        {"none reserved into a filled one", [&] { return filled; }, [] { return VertexArray(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VertexArray source = c.source();
        VertexArray copy(source);
        EXPECT_EQ(copy.size(), 0u);
        VertexArray assigned = c.target();
        // Assigning an empty source must also empty a filled target: 12 floats become 0. Appending
        // the same source further down must leave those 12 in place.
        assigned = source;
        EXPECT_EQ(assigned.size(), 0u);
        VertexArray appended = c.target();
        const size_t before = appended.size();
        appended.append(source);
        EXPECT_EQ(appended.size(), before);
        copy.addRect(Rect(0, 0, 1, 1));
        EXPECT_EQ(floats(copy.data(), copy.size()), quad(0, 0, 1, 1));
    }
}

// Where the processor has lanes a rectangle's corners go through them; the
// plain form, the only one elsewhere, must write the same vertices and give
// the same shares of a draw's hash, for any corners.
TEST(VertexArray, RectanglesInLanesMatchThePlainForm)
{
#if defined(__SSE2__) && defined(__x86_64__)
    const uint32_t seed = 7321;
    // Fixed, so a failing round can be reached again with the same standard library; the
    // distributions may give other numbers with another one.
    std::mt19937 random(seed);
    // Small values, around zero, and far ones up to 2^30 either way.
    const auto corner = [&] {
        // About one corner in four gets the far bound. Values of that size no longer fit a float
        // exactly, so both forms must also round alike, and adding one to an edge still fits an
        // int.
        const int bound = std::uniform_int_distribution<int>(0, 3)(random) == 0 ? 1 << 30 : 2048;
        return std::uniform_int_distribution<int>(-bound, bound)(random);
    };
    for (int round = 0; round < 20000; ++round) {
        const Rect rect(Point(corner(), corner()), Point(corner(), corner()));
        // Reads the rectangle's four 32-bit corner values as one 128-bit register. The unaligned
        // load is needed because a Rect on the stack need not start on a 16-byte boundary.
        const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&rect));
        VertexArray inLanes;
        VertexArray plain;
        inLanes.addRect(rect);
        plain.addRectByEdges(rect);
        ASSERT_EQ(floats(inLanes.data(), inLanes.size()), floats(plain.data(), plain.size()))
            << "seed " << seed << ", round " << round;
        ASSERT_EQ(DrawStateHash::destShare(lanes), DrawStateHash::destShare(rect))
            << "seed " << seed << ", round " << round;
        ASSERT_EQ(DrawStateHash::srcShare(lanes), DrawStateHash::srcShare(rect))
            << "seed " << seed << ", round " << round;
    }
#else
    GTEST_SKIP() << "no lanes here: the plain form is the only one";
#endif
}

TEST(CoordsBuffer, RectangleTexturedOnlyWithAValidSource)
{
    CoordsBuffer untextured;
    EXPECT_EQ(untextured.size(), 0u);
    // A default Rect is not a valid source, so only positions are written: 6 vertices, 12 floats
    // and no texture coordinates.
    untextured.addRect(Rect(0, 0, 10, 10), Rect());
    EXPECT_EQ(untextured.getVertexCount(), 6);
    EXPECT_EQ(untextured.getTextureVertexCount(), 0);
    EXPECT_EQ(untextured.size(), 12u);

    CoordsBuffer textured;
    textured.addRect(Rect(5, 5, 2, 2), Rect(0, 0, 4, 4));
    EXPECT_EQ(positions(textured), quad(5, 5, 7, 7));
    EXPECT_EQ(textureCoords(textured), quad(0, 0, 4, 4));
}

TEST(CoordsBuffer, QuadTakesItsSourceAsFlipped)
{
    struct Case
    {
        int flip;
        std::vector<float> source;
    };
    // Flip 1 exchanges the source's left and right, flip 2 its top and bottom. The positions stay
    // the same in all three cases, so the flip lives in the texture coordinates alone.
    const Case cases[] = {{0, quad(0, 0, 4, 2)}, {1, quad(4, 0, 0, 2)}, {2, quad(0, 2, 4, 0)}};
    for (const Case& c : cases) {
        CoordsBuffer buffer;
        buffer.addQuad(Rect(0, 0, 8, 8), Rect(0, 0, 4, 2), c.flip);
        EXPECT_EQ(positions(buffer), quad(0, 0, 8, 8)) << "flip " << c.flip;
        EXPECT_EQ(textureCoords(buffer), c.source) << "flip " << c.flip;
    }
}

TEST(CoordsBuffer, RepeatedRectsTileFromTheTopLeftAndCutTheLastTiles)
{
    struct Case
    {
        const char* name;
        Rect dest;
        std::vector<float> positions;
        std::vector<float> source;
    };
    const Rect src(0, 0, 10, 10);
    // Tiles run row by row, left to right. A destination 25 wide from x 100 starts tiles at 100,
    // 110 and 120; the last has 5 pixels left, so its source is cut to 5 as well and the picture
    // is not squeezed.
    const Case cases[] = {
        {"one row, the last tile cut", Rect(100, 50, 25, 10),
         concat({quad(100, 50, 110, 60), quad(110, 50, 120, 60), quad(120, 50, 125, 60)}),
         concat({quad(0, 0, 10, 10), quad(0, 0, 10, 10), quad(0, 0, 5, 10)})},
        {"two full rows", Rect(0, 0, 20, 20),
         concat({quad(0, 0, 10, 10), quad(10, 0, 20, 10), quad(0, 10, 10, 20), quad(10, 10, 20, 20)}),
         concat({quad(0, 0, 10, 10), quad(0, 0, 10, 10), quad(0, 0, 10, 10), quad(0, 0, 10, 10)})},
        {"the bottom row cut", Rect(0, 0, 10, 13), concat({quad(0, 0, 10, 10), quad(0, 10, 10, 13)}),
         concat({quad(0, 0, 10, 10), quad(0, 0, 10, 3)})},
        {"empty destination", Rect(0, 0, 0, 10), {}, {}},
    };
    for (const Case& c : cases) {
        CoordsBuffer buffer;
        buffer.addRepeatedRects(c.dest, src);
        EXPECT_EQ(positions(buffer), c.positions) << c.name;
        EXPECT_EQ(textureCoords(buffer), c.source) << c.name;
    }

    // A source without width or height gives a tiling step of zero, which could never cross the
    // destination; the expected result is no coordinates at all.
    CoordsBuffer emptySource;
    emptySource.addRepeatedRects(Rect(0, 0, 20, 20), Rect(0, 0, 0, 0));
    EXPECT_EQ(emptySource.size(), 0u);
}

TEST(CoordsBuffer, BoundingRectIsFourEdgesThatDoNotOverlap)
{
    struct Case
    {
        Rect dest;
        int width;
        std::vector<Rect> edges;
    };
    // Each edge stops short of the corner where the next begins. In the first case four edges of 9
    // pixels make the 36 border pixels; in the second, 8 + 4 + 8 + 4 = 24 fills the whole 6 by 4
    // rectangle, leaving no inside.
    const Case cases[] = {
        {Rect(0, 0, 10, 10), 1, {Rect(0, 0, 9, 1), Rect(9, 0, 1, 9), Rect(1, 9, 9, 1), Rect(0, 1, 1, 9)}},
        {Rect(5, 5, 6, 4), 2, {Rect(5, 5, 4, 2), Rect(9, 5, 2, 2), Rect(7, 7, 4, 2), Rect(5, 7, 2, 2)}},
    };
    for (const Case& c : cases) {
        CoordsBuffer buffer;
        buffer.addBoundingRect(c.dest, c.width);
        std::vector<float> expected;
        // getRight() and getBottom() name the last pixel inside, while quad() wants the edge past
        // it, hence the added one.
        for (const Rect& edge : c.edges)
            expected =
                concat({expected, quad(edge.getLeft(), edge.getTop(), edge.getRight() + 1, edge.getBottom() + 1)});
        EXPECT_EQ(positions(buffer), expected) << c.dest;
        EXPECT_EQ(buffer.getTextureVertexCount(), 0);

        // Every pixel of the border exactly once, none inside.
        std::vector<int> covered(static_cast<size_t>(c.dest.getWidth() * c.dest.getHeight()));
        // The last pixels are inclusive, so both inner loops run up to and including them.
        // Subtracting the destination's corner turns screen positions into indices from 0.
        for (const Rect& edge : c.edges)
            for (int y = edge.getTop(); y <= edge.getBottom(); ++y)
                for (int x = edge.getLeft(); x <= edge.getRight(); ++x)
                    ++covered[static_cast<size_t>((y - c.dest.getTop()) * c.dest.getWidth() + x - c.dest.getLeft())];
        for (int y = 0; y < c.dest.getHeight(); ++y) {
            for (int x = 0; x < c.dest.getWidth(); ++x) {
                // A pixel is border when it lies within the outline's width of any side. For the
                // 10 by 10 case of width 1 that is x or y equal to 0 or 9.
                const bool border =
                    x < c.width || y < c.width || x >= c.dest.getWidth() - c.width || y >= c.dest.getHeight() - c.width;
                EXPECT_EQ(covered[static_cast<size_t>(y * c.dest.getWidth() + x)], border ? 1 : 0)
                    << c.dest << " at " << x << "," << y;
            }
        }
    }
}

TEST(CoordsBuffer, AppendAddsBothArraysAndAnEmptyBufferNothing)
{
    CoordsBuffer buffer;
    buffer.addRect(Rect(0, 0, 2, 2), Rect(0, 0, 1, 1));
    // Appending nothing to a buffer that has contents must leave both its arrays as they were.
    buffer.append(CoordsBuffer());
    EXPECT_EQ(positions(buffer), quad(0, 0, 2, 2));
    EXPECT_EQ(textureCoords(buffer), quad(0, 0, 1, 1));

    CoordsBuffer other;
    other.addRect(Rect(4, 4, 2, 2), Rect(1, 1, 1, 1));
    // The appended values follow the existing ones in both arrays, which keeps each position
    // paired with its texture coordinate.
    buffer.append(other);
    EXPECT_EQ(positions(buffer), concat({quad(0, 0, 2, 2), quad(4, 4, 6, 6)}));
    EXPECT_EQ(textureCoords(buffer), concat({quad(0, 0, 1, 1), quad(1, 1, 2, 2)}));

    buffer.clear();
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(buffer.getTextureVertexCount(), 0);
}

}

// The shared texture matrices: ids per size and orientation, the matrices
// themselves, and the table used from many threads at once.
#include <gtest/gtest.h>

#include "framework/graphics/TextureMatrixTable.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Where a matrix takes pixel (u, v): the row vector (u, v, 1) times the matrix,
// as the shader applies the untransposed upload.
std::pair<float, float> apply(const Matrix3& m, float u, float v)
{
    return {u * m(1, 1) + v * m(2, 1) + m(3, 1), u * m(1, 2) + v * m(2, 2) + m(3, 2)};
}

TEST(TextureMatrixTable, IdsFollowFirstUseOfEachSizeAndOrientation)
{
    TextureMatrixTable table;
    const uint16_t normal = table.getMatrixId({32, 32}, false);
    const uint16_t upsideDown = table.getMatrixId({32, 32}, true);
    EXPECT_EQ(normal, 0);
    EXPECT_EQ(upsideDown, 1);
    EXPECT_EQ(table.getMatrixId({32, 32}, false), normal);
    // Width and height are told apart.
    EXPECT_EQ(table.getMatrixId({32, 64}, false), 2);
    EXPECT_EQ(table.getMatrixId({64, 32}, false), 3);
    EXPECT_EQ(table.getMatrixId({32, 64}, false), 2);
}

TEST(TextureMatrixTable, KeysKeepHeightWidthAndOrientationApart)
{
    struct Case
    {
        Size size;
        bool upsideDown;
        uint64_t key;
    };
    const Case cases[] = {
        {{0, 0}, false, 0},
        {{0, 0}, true, 1},
        {{1, 0}, false, 2},
        {{0, 1}, false, uint64_t{1} << 33},
        {{32, 32}, true, (uint64_t{32} << 33) | 64 | 1},
        // The width's top bit does not reach the height.
        {{0x7fffffff, 0}, false, uint64_t{0x7fffffff} * 2},
        {{16384, 16384}, false, (uint64_t{16384} << 33) | 32768},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextureMatrixTable::keyOf(c.size, c.upsideDown), c.key) << c.size.width() << "x" << c.size.height();
}

TEST(TextureMatrixTable, MatricesMapPixelsOntoTheUnitSquare)
{
    struct Case
    {
        bool upsideDown;
        float u, v;
        float s, t;
    };
    const Case cases[] = {
        {false, 0, 0, 0, 0},      {false, 64, 32, 1, 1},   {false, 16, 8, 0.25f, 0.25f},
        {true, 0, 0, 0, 1},       {true, 64, 32, 1, 0},    {true, 16, 8, 0.25f, 0.75f},
    };
    for (const Case& c : cases) {
        const auto [s, t] = apply(TextureMatrixTable::matrixFor({64, 32}, c.upsideDown), c.u, c.v);
        EXPECT_FLOAT_EQ(s, c.s) << c.upsideDown << " " << c.u << "," << c.v;
        EXPECT_FLOAT_EQ(t, c.t) << c.upsideDown << " " << c.u << "," << c.v;
    }
}

TEST(TextureMatrixTable, AnIdNotHandedOutHasNoMatrix)
{
    TextureMatrixTable table;
    EXPECT_EQ(table.getMatrixById(0), nullptr);
    table.getMatrixId({8, 4}, false);
    ASSERT_NE(table.getMatrixById(0), nullptr);
    EXPECT_EQ(*table.getMatrixById(0), TextureMatrixTable::matrixFor({8, 4}, false));
    EXPECT_EQ(table.getMatrixById(1), nullptr);
    EXPECT_EQ(table.getMatrixById(65535), nullptr);
}

TEST(TextureMatrixTable, ClearStartsTheIdsOverOnEveryThread)
{
    TextureMatrixTable table;
    table.getMatrixId({1, 1}, false);
    EXPECT_EQ(table.getMatrixId({2, 2}, false), 1);
    table.clear();
    EXPECT_EQ(table.getMatrixById(0), nullptr);
    // The size this thread saw before the clear is new again.
    EXPECT_EQ(table.getMatrixId({2, 2}, false), 0);
    std::thread other([&table] { EXPECT_EQ(table.getMatrixId({1, 1}, false), 1); });
    other.join();
    EXPECT_EQ(*table.getMatrixById(1), TextureMatrixTable::matrixFor({1, 1}, false));
}

TEST(TextureMatrixTable, TwoTablesKeepTheirOwnIds)
{
    TextureMatrixTable first;
    TextureMatrixTable second;
    first.getMatrixId({1, 1}, false);
    EXPECT_EQ(first.getMatrixId({5, 5}, false), 1);
    EXPECT_EQ(second.getMatrixId({5, 5}, false), 0);
    EXPECT_EQ(first.getMatrixId({5, 5}, false), 1);
}

// Worker tasks compose textures of many sizes while the painter reads
// matrices on the main thread: every thread sees one id per size, and every
// pointer handed out stays valid and unchanged while the table grows.
TEST(TextureMatrixTable, WorkersAndTheMainThreadAgreeWhileTheTableGrows)
{
    TextureMatrixTable table;
    constexpr int Workers = 8;
    // Prime, so that every worker's stride visits every size.
    constexpr int Sizes = 1009;
    std::vector<std::vector<uint16_t>> seen(Workers, std::vector<uint16_t>(Sizes));
    std::atomic<bool> go{false};
    std::atomic<int> finished{0};

    // The first size is added before the workers start, so its pointer is taken
    // before the table grows however fast they run.
    ASSERT_EQ(table.getMatrixId({1, 1}, false), 0);
    const Matrix3* first = table.getMatrixById(0);
    ASSERT_NE(first, nullptr);
    const Matrix3 firstValue = *first;

    std::vector<std::thread> workers;
    for (int w = 0; w < Workers; ++w) {
        workers.emplace_back([&, w] {
            while (!go.load())
                std::this_thread::yield();
            // Each worker walks the sizes in its own order, twice.
            for (int round = 0; round < 2; ++round) {
                for (int i = 0; i < Sizes; ++i) {
                    const int n = (i * (w + 1) * 7 + w) % Sizes;
                    const uint16_t id = table.getMatrixId({n + 1, n / 2 + 1}, n % 2 == 1);
                    if (round == 1) {
                        EXPECT_EQ(id, seen[w][n]);
                    }
                    seen[w][n] = id;
                }
            }
            finished.fetch_add(1);
        });
    }

    go = true;
    while (finished.load() < Workers) {
        for (uint16_t id = 0; id < 64; ++id) {
            if (const Matrix3* matrix = table.getMatrixById(id)) {
                EXPECT_NE(matrix->hash(), 0u);
            }
        }
    }
    for (std::thread& worker : workers)
        worker.join();

    for (int n = 0; n < Sizes; ++n) {
        for (int w = 1; w < Workers; ++w)
            ASSERT_EQ(seen[w][n], seen[0][n]) << "size " << n;
        const Matrix3* matrix = table.getMatrixById(seen[0][n]);
        ASSERT_NE(matrix, nullptr);
        EXPECT_EQ(*matrix, TextureMatrixTable::matrixFor({n + 1, n / 2 + 1}, n % 2 == 1));
    }
    EXPECT_EQ(table.getMatrixById(Sizes), nullptr);
    EXPECT_EQ(first, table.getMatrixById(0));
    EXPECT_EQ(*first, firstValue);
}

}

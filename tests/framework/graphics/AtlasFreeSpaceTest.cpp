// Where the atlas places textures inside its layers: the smallest free region
// that fits, and how the region it took splits.
#include <gtest/gtest.h>

#include "framework/graphics/AtlasFreeSpace.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <tuple>
#include <vector>

// Stands outside the unnamed namespace because GoogleTest finds it by argument-dependent lookup,
// which searches the namespace of AtlasFreeRegion. Moved inside, it would be missed and failures
// would not print regions in this form.
std::ostream& operator<<(std::ostream& out, const AtlasFreeRegion& r)
{
    return out << '(' << r.x << ", " << r.y << ", " << r.width << ", " << r.height << " @" << r.layer << ')';
}

namespace {

using Regions = std::vector<AtlasFreeRegion>;

// Builds a space straight from a list, without addLayer, so a case can set up free regions that
// would take many placements to reach.
AtlasFreeSpace spaceOf(const Regions& regions)
{
    AtlasFreeSpace space;
    for (const AtlasFreeRegion& r : regions)
        space.addFreeRegion(r.x, r.y, r.width, r.height, r.layer);
    return space;
}

Regions freeRegions(const AtlasFreeSpace& space)
{
    return space.getFreeRegions();
}

// Each case gets a fresh space, so the order in which its regions are listed has no bearing on the
// other cases. An empty optional stands for "nothing fits".
TEST(AtlasFreeSpace, FindsTheSmallestFittingRegionThenTheLowestLayerYAndX)
{
    struct Case
    {
        const char* name;
        Regions free;
        int width, height;
        std::optional<AtlasFreeRegion> expected;
    };
    // A small area alone is not enough. 36 x 60 has 2160 pixels against 2500 for 50 x 50, but is
    // too narrow for 40, so the search has to go on past it. In the cases at the ends of the
    // ranges, 535 x 40 and 40 x 535 both have 21400 pixels and the layer decides; 65535 x 32768 is
    // 2147450880, just under 2^31.
    const Case cases[] = {
        {"smallest area that fits",
         {{0, 0, 100, 100, 0}, {200, 0, 50, 50, 0}, {300, 0, 20, 20, 0}},
         30,
         30,
         AtlasFreeRegion{200, 0, 50, 50, 0}},
        {"equal area, too flat", {{0, 0, 64, 16, 0}, {100, 0, 40, 40, 0}}, 32, 32, AtlasFreeRegion{100, 0, 40, 40, 0}},
        {"too narrow though smaller, wider one of the same size class",
         {{0, 0, 36, 60, 0}, {100, 0, 50, 50, 0}, {200, 0, 64, 64, 0}},
         40,
         40,
         AtlasFreeRegion{100, 0, 50, 50, 0}},
        {"too low though smaller, taller one of the same size class",
         {{0, 0, 70, 39, 0}, {100, 0, 70, 45, 0}, {200, 0, 64, 64, 0}},
         64,
         40,
         AtlasFreeRegion{100, 0, 70, 45, 0}},
        {"equal areas: smaller y",
         {{50, 10, 20, 20, 0}, {0, 30, 20, 20, 0}},
         20,
         20,
         AtlasFreeRegion{50, 10, 20, 20, 0}},
        {"equal areas of other shapes: smaller y",
         {{0, 10, 32, 64, 0}, {100, 0, 64, 32, 0}},
         32,
         32,
         AtlasFreeRegion{100, 0, 64, 32, 0}},
        {"equal areas and y: smaller x",
         {{50, 10, 20, 20, 0}, {10, 10, 20, 20, 0}},
         20,
         20,
         AtlasFreeRegion{10, 10, 20, 20, 0}},
        {"equal areas: lower layer", {{0, 0, 20, 20, 1}, {5, 5, 20, 20, 0}}, 20, 20, AtlasFreeRegion{5, 5, 20, 20, 0}},
        {"smaller area on a later layer",
         {{0, 0, 100, 100, 0}, {0, 0, 30, 30, 3}},
         30,
         30,
         AtlasFreeRegion{0, 0, 30, 30, 3}},
        {"fields at the ends of their ranges, equal areas: lower layer",
         {{65000, 0, 535, 40, 65535}, {0, 65000, 40, 535, 0}, {0, 0, 65535, 32768, 7}},
         40,
         40,
         AtlasFreeRegion{0, 65000, 40, 535, 0}},
        {"fields at the ends of their ranges: the only one wide enough",
         {{65000, 0, 535, 40, 65535}, {0, 65000, 40, 535, 0}, {0, 0, 65535, 32768, 7}},
         500,
         30,
         AtlasFreeRegion{65000, 0, 535, 40, 65535}},
        {"fields at the ends of their ranges: the largest region",
         {{65000, 0, 535, 40, 65535}, {0, 65000, 40, 535, 0}, {0, 0, 65535, 32768, 7}},
         1000,
         1000,
         AtlasFreeRegion{0, 0, 65535, 32768, 7}},
        {"nothing fits", {{0, 0, 64, 16, 0}, {0, 16, 16, 64, 0}}, 32, 32, std::nullopt},
        {"no free region", {}, 1, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spaceOf(c.free).findRegion(c.width, c.height), c.expected);
    }
}

TEST(AtlasFreeSpace, PlacingSplitsTheRegionIntoRightBelowAndCorner)
{
    struct Case
    {
        const char* name;
        AtlasFreeRegion region;
        int width, height;
        // The free regions that must be left, in whatever order reads best; the test sorts them
        // before comparing.
        Regions remaining;
    };
    // For 32 x 32 in 2048 x 2048, 2048 - 32 = 2016 remains each way: a strip to the right as high
    // as the texture, one below as wide as the texture, and the corner between them. A texture as
    // wide as its region leaves nothing to the right and no corner, just the part below: y = 20 +
    // 10 = 30, height 30 - 10 = 20.
    const Case cases[] = {
        {"32x32 in an empty 2048 layer",
         {0, 0, 2048, 2048, 0},
         32,
         32,
         {{32, 0, 2016, 32, 0}, {0, 32, 32, 2016, 0}, {32, 32, 2016, 2016, 0}}},
        {"exact fit", {10, 20, 40, 30, 2}, 40, 30, {}},
        {"full width", {10, 20, 40, 30, 1}, 40, 10, {{10, 30, 40, 20, 1}}},
        {"full height", {10, 20, 40, 30, 1}, 15, 30, {{25, 20, 25, 30, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AtlasFreeSpace space = spaceOf({c.region});
        // The region passed in must be one that the space holds as free; it is taken out and
        // replaced by its remainders.
        space.placeInRegion(c.region, c.width, c.height);
        Regions expected = c.remaining;
        // The space returns its regions in their own sort order, so the expected list has to be
        // put in the same order first.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(freeRegions(space), expected);
        // The area index agrees with the set: each remainder is found again.
        for (const AtlasFreeRegion& r : c.remaining)
            EXPECT_EQ(space.findRegion(r.width, r.height).value_or(AtlasFreeRegion{}).area(), r.area());
    }
}

TEST(AtlasFreeSpace, TexturesOfOneSizeGoSideBySide)
{
    AtlasFreeSpace space;
    // After the first placement, the strip to the right (2016 x 32) and the one below (32 x 2016)
    // have equal areas, and the smaller y sends the second texture right, to (32, 0). What then
    // remains of that strip, 1984 x 32, is the smallest fit, so the third goes to (64, 0).
    space.addLayer(0, 2048, 2048);
    std::vector<std::pair<int, int>> placed;
    for (int i = 0; i < 3; ++i) {
        const auto region = space.findRegion(32, 32);
        ASSERT_TRUE(region);
        space.placeInRegion(*region, 32, 32);
        placed.emplace_back(region->x, region->y);
    }
    EXPECT_EQ(placed, (std::vector<std::pair<int, int>>{{0, 0}, {32, 0}, {64, 0}}));
}

TEST(AtlasFreeSpace, EmptyRectanglesAreNotFree)
{
    AtlasFreeSpace space;
    // Zero and negative sizes are dropped without an error. This lets a split add its remainders
    // without checking first whether each one has any extent.
    space.addFreeRegion(0, 0, 0, 10, 0);
    space.addFreeRegion(0, 0, 10, 0, 0);
    space.addFreeRegion(0, 0, -5, 10, 0);
    EXPECT_EQ(space.size(), 0u);
    // Even a request of size 0 x 0 finds nothing, as there is no region that could be returned.
    EXPECT_FALSE(space.findRegion(0, 0));
}

}

namespace {

// The search through size classes must choose what a plain walk over every
// free region in (area, layer, y, x) order chooses.
TEST(AtlasFreeSpace, ChoosesWhatAWalkOverEveryRegionChooses)
{
    AtlasFreeSpace space;
    int layers = 1;
    space.addLayer(0, 256, 256);
    // A fixed seed makes each run place the same sizes, so the step printed by a failure can be
    // reached again.
    uint32_t seed = 7;
    const auto next = [&seed](int range) {
        // The low bits of such a generator repeat after a short period, so the lowest eight are
        // dropped before the remainder is taken. The range must be above 0.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
    };
    for (int step = 0; step < 1500; ++step) {
        // About one size in four is drawn from 1 to 120, the others from 1 to 40, which leaves
        // gaps of varied shapes. With 120 as the limit, an empty layer of 256 x 256 can hold each
        // of them.
        const int width = 1 + next(next(4) == 0 ? 120 : 40);
        const int height = 1 + next(next(4) == 0 ? 120 : 40);
        std::optional<AtlasFreeRegion> walked;
        for (const AtlasFreeRegion& r : space.getFreeRegions()) {
            if (r.width < width || r.height < height)
                continue;
            if (!walked ||
                std::make_tuple(r.area(), r.layer, r.y, r.x) <
                    std::make_tuple(walked->area(), walked->layer, walked->y, walked->x))
                walked = r;
        }
        const auto found = space.findRegion(width, height);
        // Also compares the case in which neither search finds anything. The test stops at the
        // first difference, since the steps after it would build on a wrong placement.
        ASSERT_EQ(found, walked) << "step " << step << ": " << width << "x" << height;
        if (!found) {
            // The size that did not fit is given up; the next step draws a new one and finds the
            // fresh layer.
            space.addLayer(layers++, 256, 256);
            continue;
        }
        space.placeInRegion(*found, width, height);
    }
    // Guards the test itself: unless at least four layers were needed, ties between layers and
    // failed searches would hardly have been tried.
    EXPECT_GT(layers, 3);
}

}

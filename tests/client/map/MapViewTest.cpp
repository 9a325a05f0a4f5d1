// The map view: geometry, camera, floors and their fading, the order of the
// visible tiles, selection, lights and the map shader's cross-fade.
#include "MapViewFixture.h"

#include "client/map/LightView.h"
#include "client/map/Tile.h"
#include "client/world/Item.h"
#include "framework/core/WorkerPool.h"
#include "framework/graphics/DrawPool.h"
#include "framework/graphics/GLFunctions.h"
#include "framework/graphics/ShaderManager.h"
#include "framework/platform/InputEvent.h"
#include "framework/ui/UIWidget.h"
#include "support/DrawRecorder.h"
#include "support/HeldWorkers.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <optional>
#include <tuple>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Keeps the order of the list, since the callers compare collection order as well as content. Each
// pointer is dereferenced, so the list must hold no null tile.
std::vector<Position> positions(const std::vector<TilePtr>& tiles)
{
    std::vector<Position> result;
    for (const TilePtr& tile : tiles)
        result.push_back(tile->getPosition());
    return result;
}

// Each row asks a new view for one size and checks all that is derived from it. The draw dimension
// is the visible one plus 3 on each axis, and the frame is the draw dimension times the tile size:
// 15 x 11 gives 18 x 14, and at 32 pixels 576 x 448.
TEST_F(MapViewTest, VisibleDimensionSetsTheGeometry)
{
    // What is asked for comes first, then the expected state. A null error means that nothing may
    // be logged at all, which also holds for a size refused without a message.
    struct Case
    {
        Size asked;
        bool limited;
        Size visible;
        Size draw;
        uint16_t tileSize;
        Size frame;
        bool parallel;
        bool edge;
        const char* error;
    };
    const Case cases[] = {
        {{15, 11}, true, {15, 11}, {18, 14}, 32, {576, 448}, false, false, nullptr},
        {{16, 11}, true, {15, 11}, {18, 14}, 32, {576, 448}, false, false, "visible dimension must be odd"},
        {{15, -3}, true, {15, 11}, {18, 14}, 32, {576, 448}, false, false, "visible dimension must be odd"},
        {{1, 1}, true, {15, 11}, {18, 14}, 32, {576, 448}, false, false, "reach max zoom in"},
        // Beyond twice the aware area {8, 6}: refused in silence while limited.
        {{17, 13}, true, {15, 11}, {18, 14}, 32, {576, 448}, false, false, nullptr},
        {{17, 13}, false, {17, 13}, {20, 16}, 32, {640, 512}, false, true, nullptr},
        {{117, 117}, false, {117, 117}, {120, 120}, 16, {1920, 1920}, true, true, nullptr},
        {{203, 101}, false, {203, 101}, {206, 104}, 8, {1648, 832}, true, true, nullptr},
    };
    DrawRecorder recorder;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.asked.width() << "x" << c.asked.height());
        LogCapture errors;
        // A new view per row makes a refused size show as the initial 15 x 11; with a shared view
        // the size accepted by an earlier row would stay and hide the difference.
        const auto view = std::make_shared<MapView>();
        // The limit has to be set before the size, because it decides whether the size is taken:
        // 17 x 13 is refused with the limit on and accepted with it off.
        view->setLimitVisibleDimension(c.limited);
        view->setVisibleDimension(c.asked);
        EXPECT_EQ(view->getVisibleDimension(), c.visible);
        EXPECT_EQ(view->getDrawDimension(), c.draw);
        EXPECT_EQ(view->getTileSize(), c.tileSize);
        EXPECT_EQ(view->getFrameRect(), Rect(Point(0, 0), c.frame));
        // The camera's square within the draw area, counted from its top left corner: 18 x 14
        // gives (8, 6) and 120 x 120 gives (59, 59). The conversions between positions and pixels
        // tested below rest on this offset.
        EXPECT_EQ(view->getVirtualCenterOffset(), Point(c.draw.width() / 2 - 1, c.draw.height() / 2 - 1));
        EXPECT_EQ(view->isCollectingInParallel(), c.parallel);
        // The draw pool is global and outlives the view, so the flag must follow the size in both
        // directions: grouped drawing goes together with parallel collection.
        EXPECT_EQ(g_drawPool.get(MAP)->isAlwaysGroupDrawings(), c.parallel);
        // The scale is relative to 32 pixel tiles, so 16 pixel tiles give 0.5 and 8 pixel tiles
        // 0.25.
        EXPECT_FLOAT_EQ(view->getDrawInfo().scaleFactor, c.tileSize / 32.0f);
        EXPECT_EQ(view->isDrawingViewportEdge(), c.edge);
        // The total is checked before the text, so together the two checks demand exactly one
        // error and that it is the expected one.
        EXPECT_EQ(errors.count(Fw::LogError), c.error ? 1 : 0);
        if (c.error) {
            EXPECT_EQ(errors.count(Fw::LogError, c.error), 1);
        }
    }
}

// With the default draw dimension of 18 x 14, 64 pixel tiles make a frame of 18 * 64 = 1152 by 14
// * 64 = 896.
TEST_F(MapViewTest, SmoothRetroDoublesTheScaleAndTheLightFollowsTheDrawArea)
{
    DrawRecorder recorder;
    const auto view = std::make_shared<MapView>();
    view->setAntiAliasingMode(Zrc::AntialiasingSmoothRetro);
    EXPECT_EQ(view->getTileSize(), 64);
    EXPECT_EQ(view->getFrameRect().getSize(), Size(1152, 896));

    // The light map covers the aware area, or the draw area when it is larger.
    view->setAntiAliasingMode(Zrc::AntialiasingDisabled);
    view->setDrawLights(true);
    EXPECT_EQ(view->getLightView()->getMapSize(), Size(18, 14));
    // The limit must go first, or 21 x 15 would be refused. Once accepted it gives a draw area of
    // 24 x 18, larger than the 18 x 14 light map expected before.
    view->setLimitVisibleDimension(false);
    view->setVisibleDimension({21, 15});
    view->setDrawLights(true);
    EXPECT_EQ(view->getLightView()->getMapSize(), Size(24, 18));
}

// Checks both directions of the conversion: a map position to a pixel of the frame, and a point in
// the widget back to a map position through the source rectangle that updateRect computes.
TEST_F(MapViewTest, PositionsAndPixelsConvert)
{
    const auto view = std::make_shared<MapView>();
    view->setCameraPosition({100, 100, 7});
    view->updateRect(Rect(0, 0, 480, 352));
    // The camera's square sits at the virtual centre (8, 6), so its corner is at 8 * 32 = 256 and
    // 6 * 32 = 192.
    EXPECT_EQ(view->transformPositionTo2D({100, 100, 7}), Point(256, 192));
    // One floor up is one square up and one left.
    EXPECT_EQ(view->transformPositionTo2D({101, 101, 6}), Point(256, 192));
    // The visible 15 x 11 squares are 480 x 352 pixels and start one square inside the frame. The
    // first visible square is therefore 100 - 8 + 1 = 93 by 100 - 6 + 1 = 95, which is what the
    // point (0, 0) has to yield below.
    EXPECT_EQ(view->getDrawInfo().srcRect, Rect(32, 32, 480, 352));

    struct Case
    {
        Rect rect;
        Point point;
        Position expected;
    };
    // The last visible point (479, 351) is 14 squares right of and 10 below (93, 95), hence (107,
    // 105). The point at x = 480 is already outside and gives an undefined position. In the moved
    // widget (340, 226) less its corner (100, 50) is (240, 176), the middle again.
    const Case cases[] = {
        {{0, 0, 480, 352}, {240, 176}, {100, 100, 7}},
        {{0, 0, 480, 352}, {0, 0}, {93, 95, 7}},
        {{0, 0, 480, 352}, {479, 351}, {107, 105, 7}},
        {{0, 0, 480, 352}, {480, 10}, {}},
        {{100, 50, 480, 352}, {340, 226}, {100, 100, 7}},
        // A wide widget shows a band of the map, stretched: its middle is still the camera.
        {{0, 0, 960, 352}, {480, 176}, {100, 100, 7}},
    };
    for (const Case& c : cases) {
        view->updateRect(c.rect);
        EXPECT_EQ(view->getPosition(c.point), c.expected) << c.point.x << "," << c.point.y;
    }
    // Still the rectangle of the last, wide case, so that row must stay last. At 960 to 352 the
    // full 480 pixels of width leave 480 * 352 / 960 = 176 of height, and the band is centred: 32
    // + (352 - 176) / 2 = 120.
    EXPECT_EQ(view->getDrawInfo().srcRect, Rect(32, 120, 480, 176));

    // No size, or no camera: no square; none before the map's origin on either axis.
    EXPECT_EQ(view->getPosition(Point(0, 0), Size(0, 352)), Position());
    // With the camera at x = 3 the leftmost visible square would be 3 - 7 = -4. Pixel 127 lies in
    // the fourth column, at x = -1, and gives no position; pixel 128 starts the fifth, at x = 0.
    view->setCameraPosition({3, 100, 7});
    EXPECT_EQ(view->getPosition(Point(127, 0), Size(480, 352)), Position());
    EXPECT_EQ(view->getPosition(Point(128, 0), Size(480, 352)), Position(0, 95, 7));
    // The same on the other axis: the top row would be 2 - 5 = -3 while x is valid, so a check of
    // x alone would not be enough.
    view->setCameraPosition({100, 2, 7});
    EXPECT_EQ(view->getPosition(Point(240, 0), Size(480, 352)), Position());
    view->setCameraPosition({});
    EXPECT_EQ(view->getPosition(Point(240, 176), Size(480, 352)), Position());
}

// A visible area of 15 x 11 reaches 7 squares to each side of the camera and 5 up and down,
// borders included: x from 93 to 107 and y from 95 to 105.
TEST_F(MapViewTest, RangeIsTheVisibleArea)
{
    const auto view = std::make_shared<MapView>();
    view->setCameraPosition({100, 100, 7});
    // The first flag asks for a position on another floor to be projected onto the camera's floor.
    // Unprojected, (101, 101, 6) is out of range because of its floor; projected it is the
    // camera's own square. (108, 101, 6) lands on x = 107, the last column in range, and (109,
    // 101, 6) on 108, just outside.
    const std::tuple<Position, bool, bool> cases[] = {
        {{93, 100, 7}, false, true},   {{107, 100, 7}, false, true}, {{108, 100, 7}, false, false},
        {{92, 100, 7}, false, false},  {{100, 95, 7}, false, true},  {{100, 94, 7}, false, false},
        {{100, 105, 7}, false, true},  {{100, 106, 7}, false, false},
        {{101, 101, 6}, false, false}, {{101, 101, 6}, true, true},  {{108, 101, 6}, true, true},
        {{109, 101, 6}, true, false},
    };
    for (const auto& [position, resolve, inRange] : cases)
        EXPECT_EQ(view->isInRange(position, resolve), inRange) << position.toString() << " " << resolve;
}

// Whole squares of 32 pixels go to the camera and the rest stays as the move offset, with the sign
// of the movement: 70 is two squares and 6 pixels, -40 is one square back and -8. At 31 pixels the
// camera stays where it is.
TEST_F(MapViewTest, MovePixelsMovesWholeTiles)
{
    const std::tuple<Point, Position, Point> cases[] = {
        {{40, 0}, {101, 100, 7}, {8, 0}},
        {{-40, 0}, {99, 100, 7}, {-8, 0}},
        {{0, 70}, {100, 102, 7}, {0, 6}},
        {{31, -31}, {100, 100, 7}, {31, -31}},
    };
    for (const auto& [pixels, camera, offset] : cases) {
        const auto view = std::make_shared<MapView>();
        view->setCameraPosition({100, 100, 7});
        view->updateRect(Rect(0, 0, 480, 352));
        // Runs a frame first to clear the dirty flags set by placing the camera. Otherwise the
        // last check could not tell whether movePixels had asked for the tiles to be collected
        // again.
        view->prepareFrame();
        view->movePixels(pixels.x, pixels.y);
        EXPECT_EQ(view->getCameraPosition(), camera);
        EXPECT_EQ(view->getMoveOffset(), offset);
        EXPECT_TRUE(view->isDrawingFrameDirty());
        // An offset within the square needs a new frame but no new tile list; the list goes stale
        // when the camera changes square.
        EXPECT_EQ(view->areVisibleTilesDirty(), camera != Position(100, 100, 7));
    }
}

// Following has two sides, the view's and a flag on the creature, and following null must clear
// both. The camera then keeps the last followed position instead of returning to where it was
// before.
TEST_F(MapViewTest, TheCameraStaysWhereTheFollowedCreatureWas)
{
    const auto view = std::make_shared<MapView>();
    const auto walker = creature(7);
    walker->setPosition({103, 101, 7});
    view->followCreature(walker);
    EXPECT_TRUE(walker->isCameraFollowing());
    walker->setPosition({104, 101, 7});
    EXPECT_EQ(view->getCameraPosition(), Position(104, 101, 7));

    view->followCreature(nullptr);
    EXPECT_FALSE(view->isFollowingCreature());
    EXPECT_FALSE(walker->isCameraFollowing());
    walker->setPosition({110, 110, 7});
    EXPECT_EQ(view->getCameraPosition(), Position(104, 101, 7));
}

// A roof over the camera, grass around it and a tile far up.
class MapViewFloorsTest : public MapViewTest
{
protected:
    // The roof is straight above (100, 100, 7). The grass on floor 4 is three floors up, so it
    // appears three squares up and left of its own coordinates, at (94, 94) on floor 7. With the
    // camera at (100, 100) that is in the top row of the draw area, so the tile can be collected.
    void SetUp() override
    {
        MapViewTest::SetUp();
        for (int x = 99; x <= 101; ++x)
            for (int y = 99; y <= 101; ++y)
                put({x, y, 7}, {Grass});
        put({100, 100, 6}, {Roof});
        put({97, 97, 4}, {Grass});
    }
};

// The first visible floor is what the mode and the cover allow, while the minimum is the topmost
// floor that really has collected tiles. In the always mode the first is 0 but the minimum 4,
// since floors 0 to 3 are empty.
TEST_F(MapViewFloorsTest, FloorViewModesChooseTheFloors)
{
    struct Case
    {
        Zrc::FloorViewMode mode;
        uint8_t first;
        uint8_t min;
        bool upperCollected;
    };
    // Fade and always-transparent report floor 7 as the first visible under the roof, yet still
    // collect floors 6 and 4. Normal and locked collect nothing above the camera here.
    const Case cases[] = {
        {Zrc::FloorViewNormal, 7, 7, false},
        {Zrc::FloorViewFade, 7, 4, true},
        {Zrc::FloorViewLocked, 7, 7, false},
        {Zrc::FloorViewAlways, 0, 4, true},
        {Zrc::FloorViewAlwaysTransparent, 7, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        const auto view = std::make_shared<MapView>();
        view->setFloorViewMode(c.mode);
        refresh(*view, {100, 100, 7});
        EXPECT_EQ(view->getCachedFirstVisibleFloor(), c.first);
        EXPECT_EQ(view->getCachedLastVisibleFloor(), 7);
        EXPECT_EQ(view->getFloorMin(), c.min);
        EXPECT_EQ(view->getFloorMax(), 7);
        // The 3 x 3 grass around the camera is collected in each mode; the modes differ in the
        // floors above it.
        EXPECT_EQ(view->getVisibleFloor(7).tiles.size(), 9u);
        EXPECT_EQ(view->getVisibleFloor(6).tiles.size(), c.upperCollected ? 1u : 0u);
        EXPECT_EQ(view->getVisibleFloor(4).tiles.size(), c.upperCollected ? 1u : 0u);
    }

    // Underground: two floors above and below the camera at most.
    const auto view = std::make_shared<MapView>();
    put({100, 100, 9}, {Grass});
    refresh(*view, {100, 100, 9});
    // Two floors above 9 is 7, but the first visible floor may not go above the configured
    // underground floor, so the larger number wins.
    EXPECT_EQ(view->getCachedFirstVisibleFloor(), std::max<int>(7, g_gameConfig.getMapUndergroundFloor()));
    EXPECT_EQ(view->getCachedLastVisibleFloor(), 11);

    // A script's lock holds until the refresh it asks for.
    view->lockVisibleFloor(10);
    // The lock replaces the first visible floor at once and leaves the last one at 9 + 2 = 11. It
    // also marks the tiles dirty, and the prepareFrame that collects them ends the lock.
    EXPECT_EQ(view->calcFirstVisibleFloor(true), 10);
    EXPECT_EQ(view->calcLastVisibleFloor(), 11);
    EXPECT_TRUE(view->areVisibleTilesDirty());
    view->prepareFrame();
    EXPECT_NE(view->calcFirstVisibleFloor(false), 10);
}

TEST_F(MapViewFloorsTest, FloorsFadeOverHalfASecondOnlyForShortSteps)
{
    // The frame clock follows the real one when a poll updates it, so a slow
    // build may see a millisecond or two pass between setting and reading it.
    constexpr float FadeSlack = 0.01f;
    const auto view = std::make_shared<MapView>();
    view->setFloorViewMode(Zrc::FloorViewFade);
    // All later times are offsets from this second, so that the clock moves forward from one stage
    // to the next and each fade has a known starting point.
    const int64_t start = nextSecond();
    refresh(*view, {100, 100, 7});
    // Arriving shows the floors at once: under the roof the upper ones are gone.
    EXPECT_EQ(view->getFadeType(), MapView::FadeNone);
    EXPECT_NEAR(view->getFadeLevel(7), 1.0f, FadeSlack);
    EXPECT_NEAR(view->getFadeLevel(6), 0.0f, FadeSlack);

    // Two squares east nothing covers the camera: the upper floors fade in.
    advanceFrameClockTo(start + 1000);
    refresh(*view, {102, 100, 7});
    EXPECT_EQ(view->getCachedFirstVisibleFloor(), 0);
    EXPECT_EQ(view->getFadeType(), MapView::FadeIn);
    // The level is the elapsed time divided by 500 ms: 250 ms gives 0.5, and from 500 ms on it
    // stays at 1. The camera's own floor keeps level 1 throughout.
    const std::tuple<int64_t, float> fadeIn[] = {{0, 0.0f}, {250, 0.5f}, {500, 1.0f}, {900, 1.0f}};
    for (const auto& [at, level] : fadeIn) {
        advanceFrameClockTo(start + 1000 + at);
        EXPECT_NEAR(view->getFadeLevel(6), level, FadeSlack) << at;
        EXPECT_NEAR(view->getFadeLevel(7), 1.0f, FadeSlack) << at;
    }
    // The finished fade-in asks once for a refresh that drops the kept floors.
    view->prepareFrame();
    EXPECT_TRUE(view->areVisibleTilesDirty());
    view->prepareFrame();
    EXPECT_FALSE(view->areVisibleTilesDirty());

    // Back under the roof, caught half-way: the fade turns back from there.
    advanceFrameClockTo(start + 3000);
    refresh(*view, {100, 100, 7});
    EXPECT_EQ(view->getFadeType(), MapView::FadeOut);
    // 250 ms into the fade-out half of the level is left, the point where fading in and fading out
    // meet.
    advanceFrameClockTo(start + 3250);
    EXPECT_NEAR(view->getFadeLevel(6), 0.5f, FadeSlack);
    // Two steps of one square at the same clock time. No time passes, so the level must still be
    // 0.5: a reversed fade goes on from the level it had reached and does not restart at 0.
    refresh(*view, {101, 100, 7});
    refresh(*view, {102, 100, 7});
    EXPECT_EQ(view->getFadeType(), MapView::FadeIn);
    EXPECT_NEAR(view->getFadeLevel(6), 0.5f, FadeSlack);

    // A jump of three squares, or a floor change, shows the floors at once.
    advanceFrameClockTo(start + 5000);
    // Two squares back under the roof begin a fade-out again, as above. The jump that follows must
    // therefore also end a running fade, not merely avoid starting one.
    refresh(*view, {100, 100, 7});
    refresh(*view, {103, 100, 7});
    EXPECT_EQ(view->getFadeType(), MapView::FadeNone);
    EXPECT_NEAR(view->getFadeLevel(6), 1.0f, FadeSlack);
}

TEST_F(MapViewTest, TilesComeDiagonalByDiagonalFromTheTopLeft)
{
    for (int x = 99; x <= 101; ++x)
        for (int y = 99; y <= 100; ++y)
            put({x, y, 7}, {Grass});
    // Creates a tile without putting anything on it, inside the collected area, to show that an
    // existing but empty tile is not listed.
    g_map.ensureTile({102, 100, 7});
    const auto view = std::make_shared<MapView>();
    refresh(*view, {100, 100, 7});
    // Each diagonal south-west first; the tile without things is left out.
    EXPECT_THAT(positions(view->getVisibleFloor(7).tiles),
                ElementsAre(Position(99, 99, 7), Position(99, 100, 7), Position(100, 99, 7), Position(100, 100, 7),
                            Position(101, 99, 7), Position(101, 100, 7)));
    EXPECT_THAT(view->getVisibleFloor(7).shades, IsEmpty());
}

// A view large enough to be collected on the workers.
std::shared_ptr<MapView> largeView()
{
    auto view = std::make_shared<MapView>();
    // Without this the limit would refuse 117 x 117 and the view would stay at 15 x 11, which is
    // collected serially. The accepted size gives a draw area of 120 x 120.
    view->setLimitVisibleDimension(false);
    view->setVisibleDimension({117, 117});
    return view;
}

// The expected order is worked out here independently of the view and then compared with what the
// workers' merged lists give.
TEST_F(MapViewTest, ParallelCollectionKeepsTheSerialOrder)
{
    const auto view = largeView();
    ASSERT_TRUE(view->isCollectingInParallel());
    const Position camera(300, 300, 7);
    const Point centre = view->getVirtualCenterOffset();
    std::vector<std::pair<Point, Position>> expected;
    // Goes over the whole 120 x 120 draw area. Index (59, 59) is the camera's square, so
    // subtracting the centre turns an index into an offset from the camera.
    for (int ix = 0; ix < 120; ++ix) {
        for (int iy = 0; iy < 120; ++iy) {
            // Fills one square in five, 24 in each column and 2880 in all, leaving gaps so that
            // the squares of a diagonal are unevenly spread.
            if ((ix * 7 + iy * 3) % 5 != 0)
                continue;
            const Position position = camera.offsetBy(ix - centre.x, iy - centre.y, 0);
            put(position, {Grass});
            expected.emplace_back(Point(ix, iy), position);
        }
    }
    // Diagonal by diagonal, each from its lowest row up.
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        // The sum of the indices numbers the diagonal, and x orders the squares within it from the
        // south-west. So (1, 1) with sum 2 comes before (0, 5) and (5, 0), both with sum 5, and of
        // these (0, 5) is first.
        return std::make_pair(a.first.x + a.first.y, a.first.x) < std::make_pair(b.first.x + b.first.y, b.first.x);
    });
    std::vector<Position> order;
    for (const auto& entry : expected)
        order.push_back(entry.second);
    // A few squares of the floor above, far from the camera, in different ranges,
    // in their diagonals' order.
    const std::vector<Position> upper = {{camera.x + 40, camera.y - 50, 6}, {camera.x - 50, camera.y + 50, 6},
                                         {camera.x, camera.y + 30, 6}};
    // Seen one square up and left, these three fall on draw squares (98, 8), (8, 108) and (58,
    // 88). Their diagonals 106, 116 and 146 rise, so the list as written is already the expected
    // order.
    for (const Position& position : upper)
        put(position, {Grass});

    refresh(*view, camera);
    EXPECT_EQ(positions(view->getVisibleFloor(7).tiles), order);
    EXPECT_EQ(positions(view->getVisibleFloor(6).tiles), upper);
    // Floor 6 holds just three tiles, gathered in different ranges, and still has to count for the
    // minimum of the whole collection.
    EXPECT_EQ(view->getFloorMin(), 6);
    EXPECT_EQ(view->getFloorMax(), 7);
    // Collected again, the worker lists start empty.
    view->requestVisibleTilesCacheUpdate();
    view->prepareFrame();
    EXPECT_EQ(positions(view->getVisibleFloor(7).tiles), order);
    EXPECT_EQ(positions(view->getVisibleFloor(6).tiles), upper);
}

// A large corpse covers the squares up and left of it, which then must not draw themselves. Those
// squares come earlier in the order than the corpse, so the link has to reach back over the border
// between two ranges.
TEST_F(MapViewTest, ParallelCollectionLinksCorpsesAcrossRangesEvenWithEveryWorkerBusy)
{
    const Position camera(300, 300, 7);
    // With every worker held the waiting thread collects alone; with all free
    // the ranges finish in any order while the first ones are merged.
    for (const bool workersBusy : {true, false}) {
        SCOPED_TRACE(workersBusy ? "workers busy" : "workers free");
        const auto view = largeView();
        ASSERT_TRUE(view->isCollectingInParallel());
        const Point centre = view->getVirtualCenterOffset();
        // Large corpses down the view's diagonal, every second square: each
        // one's up-left neighbours lie one and two diagonals before it, often
        // in an earlier range of the collection.
        std::vector<Position> corpses;
        std::vector<Position> covered;
        // The corpse at index (2, 2) is on diagonal 4 and covers (1, 1) on diagonal 2 and (2, 1)
        // and (1, 2) on diagonal 3. The step of two keeps the covered squares of different corpses
        // apart, and no corpse lies on a square covered by another. This makes 57 corpses and 171
        // covered squares.
        for (int i = 2; i < 116; i += 2) {
            const Position corpse = camera.offsetBy(i - centre.x, i - centre.y, 0);
            for (const Position& square :
                 {corpse.offsetBy(-1, -1, 0), corpse.offsetBy(0, -1, 0), corpse.offsetBy(-1, 0, 0)}) {
                put(square, {Grass});
                covered.push_back(square);
            }
            put(corpse, {Grass, LargeCorpse});
            corpses.push_back(corpse);
        }
        const auto drawingThemselves = [](const std::vector<Position>& squares) {
            return std::count_if(squares.begin(), squares.end(),
                                 [](const Position& square) { return g_map.getTile(square)->isDrawingItself(); });
        };

        // An optional, so that the workers can be held for the refresh alone: created just before
        // it in the busy round and reset right after, which does nothing in the free round.
        std::optional<HeldWorkers> held;
        if (workersBusy)
            held.emplace();
        refresh(*view, camera);
        held.reset();
        EXPECT_EQ(drawingThemselves(covered), 0);
        EXPECT_EQ(drawingThemselves(corpses), static_cast<std::ptrdiff_t>(corpses.size()));

        // Without the corpses, the next collection gives every square its own drawing back.
        for (const Position& square : corpses) {
            // The corpse was put after the grass, so it is the last thing on its square. The
            // pointer is taken as a copy, which keeps the corpse alive while the map removes it.
            const ThingPtr corpse = g_map.getTile(square)->getThings().back();
            ASSERT_TRUE(g_map.removeThing(corpse));
        }
        // Removing the corpses is followed by an explicit request, so the second result comes from
        // a full collection and shows that the covered state is not carried over from the first.
        view->requestVisibleTilesCacheUpdate();
        view->prepareFrame();
        EXPECT_EQ(drawingThemselves(covered), static_cast<std::ptrdiff_t>(covered.size()));
        // Lets the pool finish whatever is still queued before this round's view goes out of scope
        // and the next round begins.
        g_threadPool->waitForTasks();
    }
}

TEST_F(MapViewTest, TopTileLooksThroughTheFloors)
{
    for (int x = 99; x <= 101; ++x)
        for (int y = 99; y <= 101; ++y)
            put({x, y, 7}, {Grass});
    // Seen above squares that are not the camera's neighbours, they hide nothing.
    put({102, 100, 7}, {Grass});
    put({105, 100, 7}, {Grass});
    put({103, 101, 6}, {Grass});
    put({106, 101, 6}, {Grass});
    for (const Zrc::FloorViewMode mode : {Zrc::FloorViewNormal, Zrc::FloorViewAlwaysTransparent}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const auto view = std::make_shared<MapView>();
        view->setFloorViewMode(mode);
        refresh(*view, {100, 100, 7});
        // The checks below need the upper floors to be visible. If the grass on floor 6 counted as
        // cover, floor 6 would not be a candidate and the normal mode would find the lower tile.
        ASSERT_EQ(view->getCachedFirstVisibleFloor(), 0);
        // Within two squares of the camera the translucent mode picks the camera floor.
        const Position near(102, 100, 7);
        // Two squares east of the camera is the outermost distance at which the translucent mode
        // still prefers the camera's floor.
        const Position nearAbove(103, 101, 6);
        if (mode == Zrc::FloorViewNormal)
            EXPECT_EQ(view->getTopTile(near), g_map.getTile(nearAbove));
        else
            EXPECT_EQ(view->getTopTile(near), g_map.getTile(near));
        EXPECT_EQ(view->getTopTile({100, 100, 7}), g_map.getTile({100, 100, 7}));
        EXPECT_EQ(view->getTopTile({}), nullptr);
        EXPECT_EQ(view->getTopTile({110, 110, 7}), nullptr);
    }
    // Far from the camera the clickable upper tile, also when cover is not looked at.
    const auto view = std::make_shared<MapView>();
    view->setFloorViewMode(Zrc::FloorViewAlways);
    refresh(*view, {100, 100, 7});
    EXPECT_EQ(view->getTopTile({105, 100, 7}), g_map.getTile({106, 101, 6}));
}

TEST_F(MapViewTest, ShiftSelectsThroughTheFloors)
{
    for (int x = 99; x <= 101; ++x)
        for (int y = 99; y <= 101; ++y)
            put({x, y, 7}, {Grass});
    const TilePtr below = put({102, 100, 7}, {Grass});
    const TilePtr above = put({103, 101, 6}, {Grass});
    const auto view = std::make_shared<MapView>();
    // Registered because the last step expects the view to react when the map cleans a tile.
    g_map.registerView(view);
    refresh(*view, {100, 100, 7});

    // Without highlighting only the position is kept.
    view->updateSelectedTile({102, 100, 7});
    EXPECT_EQ(view->getSelectedPosition(), Position(102, 100, 7));
    EXPECT_EQ(view->getSelectedTile(), nullptr);

    // Turning highlighting on also forgets the position kept without it, so the same square has to
    // be selected again to get its tile.
    view->setDrawHighlightTarget(true);
    EXPECT_FALSE(view->getSelectedPosition().isDefined());
    view->updateSelectedTile({102, 100, 7});
    EXPECT_EQ(view->getSelectedTile(), below);
    EXPECT_TRUE(below->isSelected());

    InputEvent shift;
    shift.keyboardModifiers = Fw::KeyboardShiftModifier;
    // The change of Shift only clears the selection. The upper tile is found by the next
    // updateSelectedTile for the same position, which now looks up through the floors to (103,
    // 101, 6).
    view->onInputEvent(shift);
    EXPECT_FALSE(below->isSelected()) << "a change of Shift clears the selection";
    EXPECT_EQ(view->getSelectedTile(), nullptr);
    view->updateSelectedTile({102, 100, 7});
    EXPECT_EQ(view->getSelectedTile(), above);
    EXPECT_TRUE(above->isSelected());
    // The same event again brings no change of the modifier, so the selection must survive;
    // otherwise each input event with Shift held would drop it.
    view->onInputEvent(shift);
    EXPECT_TRUE(above->isSelected()) << "Shift still held";

    // A cleaned tile drops the selection made on it.
    g_map.cleanTile({103, 101, 6});
    EXPECT_EQ(view->getSelectedTile(), nullptr);
}

// The list keeps the order of first insertion. Adding a tile again neither repeats nor moves it,
// and removing one that is not listed changes nothing.
TEST_F(MapViewTest, ForegroundTilesAreListedOnce)
{
    const auto view = std::make_shared<MapView>();
    const TilePtr first = put({100, 100, 7}, {Grass});
    const TilePtr second = put({101, 100, 7}, {Grass});
    view->addForegroundTile(first);
    view->addForegroundTile(second);
    view->addForegroundTile(first);
    view->removeForegroundTile(put({102, 100, 7}, {Grass}));
    EXPECT_THAT(view->getForegroundTiles(), ElementsAre(first, second));
    view->removeForegroundTile(first);
    EXPECT_THAT(view->getForegroundTiles(), ElementsAre(second));
    view->clearForegroundTiles();
    EXPECT_THAT(view->getForegroundTiles(), IsEmpty());
}

TEST_F(MapViewTest, UndergroundTheMinimumAmbientLightIsTheLight)
{
    DrawRecorder recorder;
    const auto view = std::make_shared<MapView>();
    g_map.registerView(view);
    view->setCameraPosition({100, 100, 8});
    view->setMinimumAmbientLight(0.3f);
    // The minimum of 0.3 becomes a byte by truncation: 0.3 * 255 = 76.5 gives 76, so the expected
    // brightness is 76 / 255 and not 0.3 itself.
    EXPECT_EQ(view->getLightView()->getGlobalColor(), Color::fromCubeIndex(215, 76 / 255.0f));
    EXPECT_TRUE(view->isDrawingLights());
    EXPECT_TRUE(g_drawPool.get(LIGHT)->isEnabled());

    // Daylight of 250 or more needs no light map, lights on or not.
    view->setCameraPosition({100, 100, 7});
    g_map.setAmbientLight({250, 215});
    EXPECT_FALSE(view->isDrawingLights());
    EXPECT_FALSE(g_drawPool.get(LIGHT)->isEnabled());
    // Darkness alone brings the light pool back, with no other call on the view; turning the
    // lights off then disables it although the world is still dark. The pool must follow both
    // conditions.
    g_map.setAmbientLight({40, 215});
    EXPECT_TRUE(g_drawPool.get(LIGHT)->isEnabled());
    view->setDrawLights(false);
    EXPECT_FALSE(g_drawPool.get(LIGHT)->isEnabled());
}

TEST_F(MapViewTest, DarkViewsCollectTheTilesThatShadeLight)
{
    DrawRecorder recorder;
    put({100, 100, 7}, {Grass});
    // Both tiles have ground, but the roof type alone has the full-ground attribute, so it is the
    // one expected among the shades.
    put({101, 100, 7}, {Roof});
    const auto view = std::make_shared<MapView>();
    g_map.registerView(view);
    view->setCameraPosition({100, 100, 7});
    // Set before the refresh, because the shades are gathered along with the visible tiles. For
    // the same reason the bright light below is followed by a request for a new collection.
    g_map.setAmbientLight({40, 215});
    refresh(*view, {100, 100, 7});
    EXPECT_THAT(positions(view->getVisibleFloor(7).shades), ElementsAre(Position(101, 100, 7)));

    g_map.setAmbientLight({255, 215});
    view->requestVisibleTilesCacheUpdate();
    view->prepareFrame();
    EXPECT_THAT(view->getVisibleFloor(7).shades, IsEmpty());
}

TEST_F(MapViewTest, AttachedWidgetsFollowTheirOwners)
{
    const auto view = std::make_shared<MapView>();
    view->setCameraPosition({100, 100, 7});
    view->updateRect(Rect(10, 20, 480, 352));
    const auto onTile = std::make_shared<UIWidget>();
    onTile->resize(20, 10);
    onTile->setMarginLeft(3);
    const auto onCreature = std::make_shared<UIWidget>();
    onCreature->resize(20, 10);
    const auto hidden = std::make_shared<UIWidget>();
    hidden->resize(20, 10);
    hidden->setVisible(false);
    const auto walker = creature<Monster>(7);
    g_map.addThing(walker, {101, 100, 7});
    g_map.registerAttachedWidget(onTile, put({100, 100, 7}, {Grass}));
    g_map.registerAttachedWidget(onCreature, walker);
    g_map.registerAttachedWidget(hidden, walker);

    // The square's point inside the shown part of the frame, from the map's corner.
    for (const bool signedDisplacement : {false, true}) {
        // The feature switches how the creature look's displacement of (8, 8) is expected to
        // count: off, it shifts the widget by 8 pixels on both axes; on, not at all.
        g_game.setFeature(116, signedDisplacement);
        view->prepareFrame();
        // The square's corner is at (256, 192) in the frame, and the shown part starts at (32,
        // 32), leaving (224, 160). To this come the widget corner (10, 20) and the left margin of
        // 3.
        EXPECT_EQ(onTile->getRect(), Rect(10 + 224 + 3, 20 + 160, 20, 10));
        const Point displaced = signedDisplacement ? Point(0, 0) : Point(8, 8);
        // One square east of the camera is (256, 160) in the shown part, then 16 right and 2 up.
        // The result is (282, 178) without displacement and (274, 170) with it.
        EXPECT_EQ(onCreature->getRect().getTopLeft(), Point(10 + 256 + 16 - displaced.x, 20 + 160 - 2 - displaced.y));
        // A hidden widget is not moved, so it keeps its initial corner although its owner is on
        // screen.
        EXPECT_EQ(hidden->getRect().getTopLeft(), Point(0, 0));
    }
    // The feature and the attachments live in global objects, so they are undone here to keep them
    // from reaching the next test.
    g_game.setFeature(116, false);
    g_map.unregisterAttachedWidget(onTile);
    g_map.unregisterAttachedWidget(onCreature);
    g_map.unregisterAttachedWidget(hidden);
}

// The shader registry without GL: program names come from a counter.
GLuint fakeCreateProgram()
{
    // Starts at 1 because GL uses 0 for a program that could not be created. Counting up gives
    // each program a name of its own.
    static GLuint next = 1;
    return next++;
}

// Lets shader programs be created and registered without a GL context by swapping two entries of
// the global function table. The order matters on both ends: the entries are replaced before the
// first program exists and restored after the last reference held here and in the registry is
// gone.
class MapShaderTest : public MapViewTest
{
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        // The whole table is saved before any entry changes, so that TearDown can put it back in
        // one assignment.
        saved = g_gl;
        g_gl.createProgram = &fakeCreateProgram;
        g_gl.deleteProgram = [](GLuint) {};
        first = std::make_shared<PainterShaderProgram>();
        second = std::make_shared<PainterShaderProgram>();
        g_shaders.registerShader("first", first);
        g_shaders.registerShader("second", second);
    }
    void TearDown() override
    {
        // Runs switches that are still posted while the registry and the replaced functions are in
        // place; left in the queue, they would run during a later test.
        g_mainDispatcher.poll();
        first = second = nullptr;
        g_shaders.clear();
        g_gl = saved;
        MapViewTest::TearDown();
    }

    // Runs the posted switch, then one frame's step.
    static float step(MapView& view, PainterShaderProgramPtr& shader)
    {
        // setShader only posts the switch, so without this poll the step would still see the
        // shader from before. The return value is the opacity for the frame, and the program to
        // draw with comes back through the reference.
        g_mainDispatcher.poll();
        Position camera;
        return view.stepShaderFade(shader, camera);
    }

    GLFunctions saved;
    PainterShaderProgramPtr first;
    PainterShaderProgramPtr second;
};

TEST_F(MapShaderTest, TheOldShaderFadesOutAndTheNewOneIn)
{
    const auto view = std::make_shared<MapView>();
    nextSecond();
    PainterShaderProgramPtr shader;
    view->setShader("first", 0.0f, 0.0f);
    EXPECT_EQ(view->getShader(), nullptr) << "switched on the main thread";
    EXPECT_FLOAT_EQ(step(*view, shader), 1.0f);
    EXPECT_EQ(shader, first);

    // The second argument is the fade-in and the third the fade-out, both in seconds: the old
    // shader leaves over 1 second and the new one arrives over half a second.
    view->setShader("second", 0.5f, 1.0f);
    g_mainDispatcher.poll();
    // The fade counts from the poll that switched; the frame clock runs on
    // with real time, so a millisecond or two may pass before a step reads it.
    const int64_t start = g_clock.millis();
    EXPECT_TRUE(view->isSwitchingShader());
    EXPECT_EQ(view->getNextShader(), second);
    // At 500 ms half of the fade-out is done. At 1001 ms, just past its end, the program changes
    // at opacity 0, and the fade-in counts from that step: 250 ms later it is 250 / 500 = 0.5, and
    // at 1501 ms it is complete.
    const std::tuple<int64_t, float, PainterShaderProgram*> frames[] = {
        {0, 1.0f, first.get()},   {500, 0.5f, first.get()},   {1001, 0.0f, second.get()},
        {1251, 0.5f, second.get()}, {1501, 1.0f, second.get()}, {3000, 1.0f, second.get()},
    };
    for (const auto& [at, opacity, expected] : frames) {
        advanceFrameClockTo(start + at);
        EXPECT_NEAR(step(*view, shader), opacity, 0.01f) << at;
        EXPECT_EQ(shader.get(), expected) << at;
    }
    EXPECT_FALSE(view->isSwitchingShader());
    EXPECT_EQ(view->getNextShader(), nullptr);

    // The same shader again changes nothing; without fade-out the switch is at once.
    view->setShader("second", 0.5f, 1.0f);
    EXPECT_FLOAT_EQ(step(*view, shader), 1.0f);
    view->setShader("first", 0.5f, 0.0f);
    // The new program is in use from the first step and begins its own fade-in at 0, with no frame
    // of the old one in between.
    EXPECT_NEAR(step(*view, shader), 0.0f, 0.01f);
    EXPECT_EQ(shader, first);
    // An unknown name switches to no shader.
    view->setShader("missing", 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(step(*view, shader), 1.0f);
    EXPECT_EQ(shader, nullptr);
}

// The function takes all it needs as arguments, so no view or GL state is involved. The frame
// repeats the default geometry, 18 x 14 squares of 32 pixels, which makes 576 x 448.
TEST_F(MapShaderTest, UniformsPlaceTheFrameOnTheWorld)
{
    MapView::ShaderFrame frame;
    frame.camera = {100, 100, 7};
    frame.srcRect = Rect(32, 32, 480, 352);
    frame.frameSize = {576, 448};
    frame.drawDimension = {18, 14};
    frame.tileSize = 32;
    frame.virtualCenterOffset = {8, 6};
    frame.scaleFactor = 0.5f;
    const MapView::ShaderUniforms uniforms = MapView::computeShaderUniforms(frame, {98, 100, 7});
    EXPECT_FLOAT_EQ(uniforms.mapZoom, 0.5f);
    // The middle pixel of the source rectangle, (32 + 511) / 2 = 271 and (32 + 383) / 2 = 207, as
    // a fraction of the frame. The vertical one is turned round because texture coordinates grow
    // upwards.
    EXPECT_FLOAT_EQ(uniforms.centerCoord.x, 271.0f / 576.0f);
    EXPECT_FLOAT_EQ(uniforms.centerCoord.y, 1.0f - 207.0f / 448.0f);
    // The camera less half of the draw dimension is 100 - 9 = 91 and 100 - 7 = 93 squares. Both
    // axes are divided by the frame's height, so a square has the same length in each direction.
    EXPECT_FLOAT_EQ(uniforms.globalCoord.x, 91.0f * 32.0f / 448.0f);
    EXPECT_FLOAT_EQ(uniforms.globalCoord.y, -93.0f * 32.0f / 448.0f);
    // The second argument is two squares west of the camera, which adds 2 to the centre's 8 and
    // gives 10; y is unchanged and stays at 6. Unlike the world coordinates above, each axis is
    // divided by its own frame size.
    EXPECT_FLOAT_EQ(uniforms.walkOffset.x, 10.0f * 32.0f / 576.0f);
    EXPECT_FLOAT_EQ(uniforms.walkOffset.y, -6.0f * 32.0f / 448.0f);
}

}

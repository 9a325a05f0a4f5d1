// The map widget: a view registered for its lifetime, fed the widget's map
// rectangle each frame, and the map's pools prepared from it; the map fitted
// into the widget at the zoom asked for, the hole cut for it, and pointer
// points turned into map positions and back.
#include "MapWidgetFixture.h"

#include "client/game/Client.h"
#include "client/game/Game.h"
#include "client/map/Tile.h"
#include "client/ui/UIMap.h"
#include "framework/graphics/DrawPool.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/GLFunctions.h"
#include "framework/markup/ZRMLDocument.h"
#include "framework/platform/PlatformWindow.h"
#include "support/DrawRecorder.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <functional>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

using Strings = std::vector<std::string>;

// Shares the map widget fixture and adds one duty: whatever widget a test names as the game map
// widget is let go again. Each test builds its own UIMap, so settings such as the zoom or the
// limits don't pass from one to the next.
class UIMapTest : public MapWidgetTest
{
protected:
    void TearDown() override
    {
        // The client outlives each test, so a game map widget left in it would carry over into the
        // next one. It is dropped before the base fixture takes its own parts down.
        g_client.setGameMapWidget(nullptr);
        MapWidgetTest::TearDown();
    }
};

TEST_F(UIMapTest, TheWidgetsViewLivesAndIsRegisteredWithIt)
{
    auto map = std::make_shared<UIMap>();
    // The test holds its own pointer to the view. When the list is empty after the reset, the
    // widget's end has therefore unregistered the view; the view itself is still alive.
    const MapViewPtr view = map->getMapView();
    EXPECT_THAT(g_map.getViews(), ElementsAre(view));
    EXPECT_TRUE(map->isDraggable());
    map.reset();
    EXPECT_THAT(g_map.getViews(), IsEmpty());
}

// The widget's rectangle is in window pixels and the view's in device pixels, so the same widget
// is built at two densities. Only the second rectangle may change between them.
TEST_F(UIMapTest, EachFrameTheViewGetsTheMapRectangleInDevicePixels)
{
    // Three squares in a row around the later camera position; they are the three visible tiles
    // counted at the end.
    for (int x = 99; x <= 101; ++x)
        put({x, 100, 7}, {Grass});
    for (const float density : {1.0f, 2.0f}) {
        SCOPED_TRACE(density);
        g_window.setDisplayDensity(density);
        const auto map = std::make_shared<UIMap>();
        // One pixel goes to the frame on each side, leaving 480 x 352 from (11, 21). That is 15 x
        // 32 by 11 x 32, exactly the map's default shape, so fitting adds no margins.
        map->setRect(Rect(10, 20, 482, 354));
        // The map rectangle is read only after the dispatcher has run, as in the other tests that
        // set a rectangle.
        g_dispatcher.poll();
        EXPECT_EQ(map->getMapRect(), Rect(11, 21, 480, 352));
        // Both the corner and the size are scaled: at density 2 the view's rectangle starts at
        // (22, 42) and measures 960 x 704.
        EXPECT_EQ(map->getMapviewRect(), Rect(Point(11, 21) * density, Size(480, 352) * density));

        const MapViewPtr& view = map->getMapView();
        view->setCameraPosition({100, 100, 7});
        // One call hands the view its rectangle and camera and also brings its tile lists up to
        // date. That is why the dirty flag is down and floor 7 is filled without any drawing.
        map->updateMapRect();
        EXPECT_EQ(view->getDrawInfo().rect, map->getMapviewRect());
        EXPECT_EQ(view->getDrawInfo().camera, Position(100, 100, 7));
        EXPECT_FALSE(view->areVisibleTilesDirty());
        EXPECT_EQ(view->getVisibleFloor(7).tiles.size(), 3u);
    }
}

TEST_F(UIMapTest, DrawingPreparesTheMapsPools)
{
    DrawRecorder recorder;
    const auto map = std::make_shared<UIMap>();
    map->setRect(Rect(0, 0, 482, 354));
    g_dispatcher.poll();
    // With an intensity of 0.5 and the camera on floor 8, a shadow is laid over floor 9. It gives
    // the map pass a draw that the recorder can see.
    map->getMapView()->setShadowFloorIntensity(0.5f);
    put({100, 100, 8}, {Grass});
    put({100, 100, 9}, {Grass});
    map->getMapView()->setCameraPosition({100, 100, 8});
    map->updateMapRect();

    // Three passes are asked for, yet four pools are checked at the end: the creature information
    // pool is prepared along with these and is not requested by itself.
    for (const DrawPoolType type : {MAP, LIGHT, FOREGROUND_MAP})
        map->draw(type);
    // The shadow over the floor below the camera stands for the map pass.
    const std::vector<RecordedDraw> drawn = recorder.draws(MAP);
    // Exactly one draw means the two grass tiles leave no record of their own here, so the entry
    // can only be the shadow.
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].dest, map->getMapView()->getFrameRect());
    for (const DrawPoolType type : {MAP, CREATURE_INFORMATION, LIGHT, FOREGROUND_MAP})
        EXPECT_TRUE(g_drawPool.get(type)->hasPendingDraw()) << static_cast<int>(type);
}

// Setting a timer or text doesn't touch the view directly. The change is put off by one server
// beat and then reaches the view of whichever widget is the game map widget at that time, so the
// test moves the frame clock beat by beat and polls after each move.
TEST_F(UIMapTest, TilesWithTextsJoinTheGameMapWidgetsForegroundOneBeatLater)
{
    const auto map = std::make_shared<UIMap>();
    g_client.setGameMapWidget(map);
    const TilePtr timed = put({100, 100, 7}, {Grass});
    const TilePtr labelled = put({101, 100, 7}, {Grass});
    const int64_t start = nextSecond();
    timed->setTimer(1500, Color::red);
    labelled->setText("here", Color::red);
    // A second text within the same beat must not list the tile twice; the expected list below
    // holds it once.
    labelled->setText("again", Color::red);
    g_dispatcher.poll();
    // The poll just before ran with the clock still at the start, so the postponed step was not
    // yet due.
    EXPECT_THAT(map->getMapView()->getForegroundTiles(), IsEmpty());
    advanceFrameClockTo(start + g_game.getServerBeat());
    g_dispatcher.poll();
    // The order counts here: tiles stand in the list in the order in which they got their timer or
    // text.
    EXPECT_THAT(map->getMapView()->getForegroundTiles(), ElementsAre(timed, labelled));

    // Cleaned, a tile leaves the list one beat later too; without a game map
    // widget by then nothing happens.
    g_map.cleanTile({100, 100, 7});
    advanceFrameClockTo(start + 2 * g_game.getServerBeat());
    g_dispatcher.poll();
    EXPECT_THAT(map->getMapView()->getForegroundTiles(), ElementsAre(labelled));
    g_map.cleanTile({101, 100, 7});
    // The widget is taken away after the clean but before the beat is over. The postponed step
    // then finds no game map widget, and the view, which the test still holds through the widget,
    // keeps its old entry.
    g_client.setGameMapWidget(nullptr);
    advanceFrameClockTo(start + 3 * g_game.getServerBeat());
    g_dispatcher.poll();
    EXPECT_THAT(map->getMapView()->getForegroundTiles(), ElementsAre(labelled));
}

// A tile whose text is set and that the map lets go within the beat joins no
// view: the next session's map would show it.
TEST_F(UIMapTest, ATileTheMapLetGoBeforeItsBeatJoinsNoForeground)
{
    const auto map = std::make_shared<UIMap>();
    g_client.setGameMapWidget(map);
    struct Case
    {
        // Names the case in the trace, followed by the step run between setting the text and the
        // beat, and the number of tiles the foreground should then hold.
        const char* name;
        std::function<void()> clean;
        size_t joined;
    };
    // The first case is the control: with nothing cleaned the tile does join, so the zero in the
    // second case comes from the clean and not from a beat that failed to run.
    const Case cases[] = {
        {"kept", [] {}, 1},
        {"the map cleaned", [] { g_map.clean(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tile is put anew for each case because the map is emptied at the end of every round.
        // The test's own pointer keeps it alive past the clean, so its absence from the list isn't
        // explained by the tile being gone.
        const TilePtr labelled = put({101, 100, 7}, {Grass});
        const int64_t start = nextSecond();
        labelled->setText("here", Color::red);
        c.clean();
        advanceFrameClockTo(start + g_game.getServerBeat());
        g_dispatcher.poll();
        EXPECT_EQ(map->getMapView()->getForegroundTiles().size(), c.joined);
        // Both the view and the map are emptied, so the next case counts from zero.
        map->clearTiles();
        g_map.clean();
    }
}

// The tiles a clean lets go leave the views at once, with their timers and
// texts: the next session's map must not show them.
TEST_F(UIMapTest, AMapCleanEmptiesTheViewsForeground)
{
    const auto map = std::make_shared<UIMap>();
    g_client.setGameMapWidget(map);
    const TilePtr timed = put({100, 100, 7}, {Grass});
    const TilePtr labelled = put({101, 100, 7}, {Grass});
    const int64_t start = nextSecond();
    // The timer is far longer than the two beats that pass here, so its running out can't be what
    // takes the tile off the list.
    timed->setTimer(300000, Color::red);
    labelled->setText("here", Color::red);
    advanceFrameClockTo(start + g_game.getServerBeat());
    g_dispatcher.poll();
    // An assertion that stops the test: unless both tiles are listed first, an empty list after
    // the clean would prove nothing.
    ASSERT_THAT(map->getMapView()->getForegroundTiles(), ElementsAre(timed, labelled));

    g_map.clean();
    // No poll and no clock step come between the clean and this check. A single cleaned tile
    // leaves a beat later, but a clean of the whole map takes effect at once.
    EXPECT_THAT(map->getMapView()->getForegroundTiles(), IsEmpty());
    advanceFrameClockTo(start + 2 * g_game.getServerBeat());
    g_dispatcher.poll();
    // A further beat must not bring the tiles back through a step that was still waiting.
    EXPECT_THAT(map->getMapView()->getForegroundTiles(), IsEmpty());
}

// The zoom is the number of rows shown, and the width follows from the ratio: 11 x 15 / 11 = 15
// columns.
TEST_F(UIMapTest, ANewMapShowsElevenRowsInTheViewsShape)
{
    const auto map = std::make_shared<UIMap>();
    EXPECT_EQ(map->getZoom(), 11);
    EXPECT_EQ(map->getVisibleDimension(), Size(15, 11));
    EXPECT_FLOAT_EQ(map->getAspectRatio(), 15.0f / 11.0f);
    EXPECT_TRUE(map->isKeepAspectRatioEnabled());
    EXPECT_FALSE(map->isLimitVisibleRangeEnabled());
    EXPECT_TRUE(map->isLimitedVisibleDimension());
    EXPECT_FALSE(map->isDrawingViewportEdge());
    EXPECT_EQ(map->getMaxZoomIn(), 3);
    EXPECT_EQ(map->getMaxZoomOut(), 513);
    // No rectangle has been given yet, so the map rectangle is the smallest one, a single pixel,
    // and not an empty one.
    EXPECT_EQ(map->getMapRect().getSize(), Size(1, 1));
}

TEST_F(UIMapTest, ZoomingStepsTwoRowsAtATimeUpToTheLimitsAndTellsScripts)
{
    const auto map = std::make_shared<UIMap>();
    // While the visible dimension is limited, sizes beyond the aware area are refused, which would
    // get in the way of the large zooms used further down.
    map->setLimitVisibleDimension(false);
    listen(map, "onZoomChange");
    for (const int expected : {9, 7, 5, 3}) {
        EXPECT_TRUE(map->zoomIn());
        EXPECT_EQ(map->getZoom(), expected);
    }
    // At the limit the step answers false, leaves the zoom alone and sends no event; the list
    // below has four entries for five calls.
    EXPECT_FALSE(map->zoomIn());
    EXPECT_EQ(map->getZoom(), 3);
    // 3 x 15 / 11 = 4.09: the width is made odd.
    EXPECT_EQ(map->getVisibleDimension(), Size(5, 3));
    // The new zoom comes first and the old one second.
    EXPECT_EQ(events(), (Strings{"onZoomChange(9 11)", "onZoomChange(7 9)", "onZoomChange(5 7)", "onZoomChange(3 5)"}));

    // Near the top a step of one reaches the limit exactly.
    for (const int start : {511, 512}) {
        SCOPED_TRACE(start);
        clearEvents();
        // Setting the zoom sends no event, so the list holds only what zooming out adds. From 511
        // the step of two lands on 513; from 512 it would give 514 and is cut to 513.
        map->setZoom(start);
        EXPECT_TRUE(map->zoomOut());
        EXPECT_EQ(map->getZoom(), 513);
        EXPECT_FALSE(map->zoomOut());
        EXPECT_EQ(events(), (Strings{fmt::format("onZoomChange(513 {})", start)}));
    }
}

// The answer is false even for a zoom that is taken, so a caller has to read the zoom back to
// learn what was stored.
TEST_F(UIMapTest, SetZoomClampsIntoTheLimitsSilentlyAndAnswersFalse)
{
    struct Case
    {
        int zoom;
        // The zoom kept after clamping. It may be even, as 12 is, although the rows shown are then
        // made odd.
        int stored;
        Size dimension;
    };
    // At the upper limit the width is 513 x 15 / 11 = 699.5, cut to 699, which is odd already. At
    // the lower one 3 x 15 / 11 = 4.09 is cut to 4 and raised to 5.
    const Case cases[] = {
        // The height is made odd; the width comes from 12 x 15 / 11 = 16.4.
        {12, 12, Size(17, 13)},
        {1000, 513, Size(699, 513)},
        {0, 3, Size(5, 3)},
    };
    const auto map = std::make_shared<UIMap>();
    map->setLimitVisibleDimension(false);
    listen(map, "onZoomChange");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        EXPECT_FALSE(map->setZoom(c.zoom));
        EXPECT_EQ(map->getZoom(), c.stored);
        EXPECT_EQ(map->getVisibleDimension(), c.dimension);
    }
    EXPECT_THAT(events(), IsEmpty());
}

TEST_F(UIMapTest, TheMapIsFittedIntoTheWidgetOrFillsIt)
{
    const auto map = std::make_shared<UIMap>();
    map->setLimitVisibleDimension(false);
    // Twice as wide as the 15 : 11 map: margins of equal width either side.
    map->setRect(Rect(0, 0, 602, 222));
    g_dispatcher.poll();
    // Inside the frame there are 600 x 220 pixels. The height decides: 220 x 15 / 11 = 300 pixels
    // of width, which leaves 300 to share between the two margins.
    const Rect fitted = map->getMapRect();
    EXPECT_EQ(fitted.getSize(), Size(300, 220));
    EXPECT_EQ(fitted.getTop(), 1);
    // The inner area runs from 1 to 600, both ends included, so the terms are the left and right
    // margins, 150 each. One pixel of difference is allowed for a remainder that can't be halved.
    EXPECT_NEAR(fitted.getLeft() - 1, 600 - fitted.getRight(), 1);
    EXPECT_EQ(map->getVisibleDimension(), Size(15, 11));

    // Filling the widget, the visible area takes its shape: 11 x 598 / 298
    // = 22.07, made odd.
    map->setKeepAspectRatio(false);
    map->setRect(Rect(0, 0, 600, 300));
    g_dispatcher.poll();
    // Without the kept ratio the map takes everything inside the one pixel frame.
    EXPECT_EQ(map->getMapRect(), Rect(1, 1, 598, 298));
    EXPECT_EQ(map->getVisibleDimension(), Size(23, 11));
    // Unless the range keeps the ratio.
    map->setLimitVisibleRange(true);
    // Switching the range limit on works out the dimension again at once; no new rectangle and no
    // poll are needed.
    EXPECT_EQ(map->getVisibleDimension(), Size(15, 11));
    // Back to the kept shape, the ratio is the view's again.
    map->setKeepAspectRatio(true);
    // The height of 298 decides again: 298 x 15 / 11 = 406.4, cut to 406.
    EXPECT_EQ(map->getMapRect().getSize(), Size(406, 298));
}

TEST_F(UIMapTest, AVisibleDimensionSetsTheShapeEvenWhenTheViewRefusesIt)
{
    LogCapture log;
    const auto map = std::make_shared<UIMap>();
    // An even width is refused by the view, which keeps 15 x 11, but the widget has already taken
    // 14 : 11 as its shape. The two can therefore differ, and the checks below look at each by
    // itself.
    map->setVisibleDimension(Size(14, 11));
    EXPECT_EQ(log.count(Fw::LogError, "visible dimension must be odd"), 1);
    EXPECT_EQ(map->getVisibleDimension(), Size(15, 11));
    EXPECT_FLOAT_EQ(map->getAspectRatio(), 14.0f / 11.0f);
    EXPECT_EQ(map->getZoom(), 11) << "the zoom stays";

    // A side of nothing makes no shape.
    for (const Size& size : {Size(5, 0), Size(0, 5), Size(-3, 5)}) {
        // A height of 0 would mean dividing by zero for the ratio, and a width of 0 or less would
        // give a shape with no area. The ratio of the last usable size stays.
        map->setVisibleDimension(size);
        EXPECT_FLOAT_EQ(map->getAspectRatio(), 14.0f / 11.0f);
        EXPECT_EQ(map->getVisibleDimension(), Size(15, 11));
    }
    // With both sides odd and positive, the view and the shape change together.
    map->setVisibleDimension(Size(9, 7));
    EXPECT_EQ(map->getVisibleDimension(), Size(9, 7));
    EXPECT_FLOAT_EQ(map->getAspectRatio(), 9.0f / 7.0f);
}

TEST_F(UIMapTest, TheViewportEdgeFollowsTheRequestUnlessTheDimensionGoesBeyondTheAwareArea)
{
    for (const bool requested : {false, true}) {
        SCOPED_TRACE(requested);
        // A new widget for each request, so the dimension and limit left by one round don't decide
        // the next.
        const auto map = std::make_shared<UIMap>();
        map->setDrawViewportEdge(requested);
        EXPECT_EQ(map->isDrawingViewportEdge(), requested) << "the same dimension given again";
        map->setZoom(5);
        // 5 x 15 / 11 = 6.8, cut to 6 and made odd: 7 columns, well within the aware area.
        ASSERT_EQ(map->getVisibleDimension(), Size(7, 5));
        EXPECT_EQ(map->isDrawingViewportEdge(), requested) << "accepted";
        // 17 x 13 lies beyond the aware area: refused while limited.
        map->setZoom(13);
        ASSERT_EQ(map->getVisibleDimension(), Size(7, 5));
        EXPECT_EQ(map->isDrawingViewportEdge(), requested) << "refused by the limit";
        // Lifting the limit tries the refused 17 x 13 again without another call to set the zoom.
        // The edge then goes on whatever was requested, since the area shown now reaches past the
        // aware one.
        map->setLimitVisibleDimension(false);
        ASSERT_EQ(map->getVisibleDimension(), Size(17, 13));
        EXPECT_TRUE(map->isDrawingViewportEdge()) << "accepted beyond the aware area";
        // Asked again with the limit back, the refused dimension keeps the view's.
        map->setLimitVisibleDimension(true);
        // The request also gives the wanted dimension to the view again. It is refused this time,
        // so the view keeps the size it has and the edge falls back to the request alone.
        map->setDrawViewportEdge(requested);
        EXPECT_EQ(map->getVisibleDimension(), Size(17, 13));
        EXPECT_EQ(map->isDrawingViewportEdge(), requested);
    }
}

TEST_F(UIMapTest, TileSquaresAreInWindowPixelsWhateverTheDensity)
{
    for (int x = 93; x <= 107; ++x)
        put({x, 100, 7}, {Grass});
    for (const float density : {1.0f, 2.0f}) {
        SCOPED_TRACE(density);
        g_window.setDisplayDensity(density);
        const auto map = std::make_shared<UIMap>();
        // The inner area is 480 x 352 from (1, 1), so the squares come out at 32 pixels with
        // nothing left over.
        map->setRect(Rect(0, 0, 482, 354));
        g_dispatcher.poll();
        map->setCameraPosition({100, 100, 7});
        map->updateMapRect();
        // 15 x 11 squares of 32 pixels from (1, 1): the camera's is the 8th and 6th.
        EXPECT_EQ(map->getTilePoint({100, 100, 7}), Point(225, 161));
        // Seven squares lie to the left of the camera's and five above it: 1 + 7 x 32 = 225 and 1
        // + 5 x 32 = 161.
        EXPECT_EQ(map->getTileRect({100, 100, 7}), Rect(225, 161, 32, 32));
        // The corner squares have no tile, as only row 100 was filled. The conversion depends on
        // the camera and the rectangle, not on what the map holds.
        EXPECT_EQ(map->getTilePoint({93, 95, 7}), Point(1, 1));
        EXPECT_TRUE(map->getMapRect().containsPoint(map->getTilePoint({107, 105, 7})));
        // Another floor, a square too far east and an undefined position: three ways for a square
        // not to be shown.
        for (const Position& away : {Position(100, 100, 6), Position(130, 100, 7), Position()}) {
            EXPECT_EQ(map->getTilePoint(away), Point(0, 0));
            EXPECT_EQ(map->getTileRect(away), Rect());
        }
        // And back: the point inside the square names it.
        EXPECT_EQ(map->getPosition(Point(240, 170)), Position(100, 100, 7));
        // (240 - 1) / 32 = 7.5 and (170 - 1) / 32 = 5.3, so the point lies in the 8th column and
        // the 6th row.
        EXPECT_EQ(map->getTile(Point(240, 170)), g_map.getTile({100, 100, 7}));
        // The point (0, 0) is on the frame, one pixel outside the map rectangle, so it names no
        // square.
        EXPECT_FALSE(map->getPosition(Point(0, 0)).isDefined());
        EXPECT_EQ(map->getTile(Point(0, 0)), nullptr);
    }
}

TEST_F(UIMapTest, ThePointerSelectsTheSquareUnderItAndIsIgnoredInTheMargins)
{
    for (int x = 93; x <= 107; ++x)
        for (int y = 95; y <= 105; ++y)
            put({x, y, 7}, {Grass});
    const auto map = std::make_shared<UIMap>();
    // Pointer input reaches the widget through the interface tree, so it has to hang below the
    // root; the other tests call the widget directly and leave it out.
    g_ui.getRootWidget()->addChild(map);
    map->setRect(Rect(0, 0, 602, 222));
    g_dispatcher.poll();
    map->setCameraPosition({100, 100, 7});
    map->updateMapRect();
    map->setDrawHighlightTarget(true);
    listen(map, "onMouseMove");
    const MapViewPtr& view = map->getMapView();

    // In the left margin the widget is hovered but there is no square.
    input.move(60, 100);
    // The left margin covers x 1 to 150, so both points are inside the widget but outside the map.
    // Being hovered shows that the move did arrive and was dropped on purpose.
    ASSERT_TRUE(map->isHovered());
    input.move(70, 100);
    EXPECT_THAT(events(), IsEmpty());
    EXPECT_FALSE(view->getMousePosition().isDefined());

    // 300 / 15 = 20 pixels a square from x 151: the camera's square is the 8th.
    const Point camera = map->getTilePoint({100, 100, 7});
    EXPECT_EQ(camera, Point(291, 101));
    // 25 pixels are one square of 20 and 5 more, so the pointer is in the square east of the
    // camera's. The event carries the point (316, 106) and the way from the last one: 316 - 70 =
    // 246 and 106 - 100 = 6.
    input.move(camera.x + 25, camera.y + 5);
    EXPECT_EQ(events(), (Strings{"onMouseMove(316,106 246,6)"}));
    EXPECT_EQ(view->getMousePosition(), Position(101, 100, 7));
    EXPECT_EQ(view->getSelectedPosition(), Position(101, 100, 7));
    EXPECT_EQ(view->getSelectedTile(), g_map.getTile({101, 100, 7}));

    // The pointer leaves before the widget is taken from the root, so the hover has ended by then.
    input.move(2000, 2000);
    EXPECT_FALSE(map->isHovered());
    g_ui.getRootWidget()->removeChild(map);
}

TEST_F(UIMapTest, TheInterfaceGetsAFrameAndATransparentHoleWithBlendingOff)
{
    DrawRecorder recorder;
    const auto map = std::make_shared<UIMap>();
    map->setRect(Rect(10, 10, 482, 354));
    g_dispatcher.poll();
    const Rect hole = map->getMapRect();
    ASSERT_EQ(hole, Rect(11, 11, 480, 352));

    // The pool's objects in order: the actions run when the pool is replayed.
    std::vector<std::string> sequence;
    // The replacement functions capture nothing and reach the list through this static pointer. It
    // has to be set before any of them runs and is cleared once the real functions are back.
    static std::vector<std::string>* calls = nullptr;
    calls = &sequence;
    // The whole table is kept so that the single assignment after the drawing puts every function
    // back, for this test and those after it.
    const GLFunctions saved = g_gl;
    g_gl.enable = [](GLenum cap) { calls->push_back(cap == GL_BLEND ? "blend on" : "other on"); };
    g_gl.disable = [](GLenum cap) { calls->push_back(cap == GL_BLEND ? "blend off" : "other off"); };
    g_drawPool.preDraw(FOREGROUND_UI, [&] {
        map->drawSelf(FOREGROUND_UI);
        // The objects are read inside the callback, while the pool still holds what the widget has
        // just added.
        for (const DrawObject& object : g_drawPool.get(FOREGROUND_UI)->getObjects(0)) {
            // An object is either an action or a draw. Running the actions here, in the pool's
            // order, places the blend switches between the draws in one list.
            if (object.action)
                object.action();
            else
                sequence.push_back(fmt::format("draw {:08x}", object.state.color.getRgba()));
        }
    });
    g_gl = saved;
    calls = nullptr;
    // Blending must be off for the second draw: a transparent colour blended in the usual way
    // leaves the pixels as they are, while written directly it replaces them and opens the hole.
    // It is switched on again for what is drawn afterwards.
    EXPECT_EQ(sequence, (Strings{fmt::format("draw {:08x}", Color::black.getRgba()), "blend off",
                                 fmt::format("draw {:08x}", Color::alpha.getRgba()), "blend on"}));

    const std::vector<RecordedDraw> drawn = recorder.draws(FOREGROUND_UI);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].kind, DrawMethodType::BOUNDING_RECT);
    // The frame follows the widget's own rectangle, one pixel outside the hole on each side.
    EXPECT_EQ(drawn[0].dest, Rect(10, 10, 482, 354));
    EXPECT_EQ(drawn[1].dest, hole);
    EXPECT_EQ(drawn[1].color, Color::alpha);

    // Other pools get nothing of the widget.
    recorder.clear();
    g_drawPool.preDraw(MAP, [&] { map->drawSelf(MAP); });
    EXPECT_THAT(recorder.draws(), IsEmpty());
}

TEST_F(UIMapTest, TheStyleSwitchesTheLights)
{
    const auto map = std::make_shared<UIMap>();
    // Both values are applied to the same widget, so whatever the default is, at least one of them
    // has to change it.
    for (const bool lights : {false, true}) {
        std::istringstream in(fmt::format("S\n  draw-lights: {}\n", lights));
        // The parsed document is a root whose first child is the style node; the widget takes that
        // child and not the root.
        map->applyStyle(ZRMLDocument::parse(in, "/ui/map.zrui", {})->getChildren().front());
        EXPECT_EQ(map->isDrawingLights(), lights);
    }
}

}

// The minimap widget: a power-of-two zoom between its limits, a camera moved
// floor by floor, conversions through the minimap, the picture it chooses,
// and marks kept on map squares by its map anchor layout.
#include "MapWidgetFixture.h"

#include "client/map/Minimap.h"
#include "client/map/SatelliteMap.h"
#include "client/ui/UIMapAnchorLayout.h"
#include "client/ui/UIMinimap.h"
#include "framework/markup/ZRMLDocument.h"
#include "framework/ui/UIPoolDrawTarget.h"
#include "support/DrawRecorder.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <array>
#include <functional>
#include <sstream>

namespace {

using testing::IsEmpty;
using Strings = std::vector<std::string>;

// Counts the interface pool's repaint requests.
class RepaintCounter : public UIPoolDrawTarget
{
public:
    // Stands in for the target that widgets ask to be drawn again. Only the interface pool is
    // counted, so a request for another pool can't disturb the numbers.
    void repaint(DrawPoolType pane) override
    {
        if (pane == FOREGROUND_UI)
            ++repaints;
    }
    int repaints = 0;
};

// Builds minimaps and marks for the tests and cleans up after them. Each minimap made through the
// helper is remembered and destroyed at the end, and the repaint counter is the installed draw
// target for the whole life of a test.
class UIMinimapTest : public MapWidgetTest
{
protected:
    void SetUp() override
    {
        MapWidgetTest::SetUp();
        // Installed after the base set-up and before any widget exists, so requests made while a
        // widget is being built reach the counter too. Tests that compare counts set it to zero
        // first.
        UIDrawTarget::install(&target);
    }
    void TearDown() override
    {
        // The widgets are destroyed while the counter is still installed and the base fixture
        // still stands, because destroying a widget may use both.
        for (const UIWidgetPtr& widget : made)
            widget->destroy();
        made.clear();
        // The satellite map is shared by all tests, so chunk files loaded by one would otherwise
        // be offered to the next.
        g_satelliteMap.clear();
        // The target is a member of the fixture and dies with it, so the installed pointer must be
        // taken back before that.
        UIDrawTarget::install(nullptr);
        MapWidgetTest::TearDown();
    }

    UIMinimapPtr minimap(const Rect& rect = Rect(0, 0, 320, 320))
    {
        // The widget isn't added to the root; the list of made widgets holds it until the test
        // ends.
        UIMinimapPtr widget = UIMinimap::create();
        widget->setRect(rect);
        made.push_back(widget);
        return widget;
    }
    UIWidgetPtr mark(const UIWidgetPtr& parent, const Size& size = Size(10, 6))
    {
        auto widget = std::make_shared<UIWidget>();
        // The size is given before the mark gets a parent. It is also what a centred mark must
        // keep later.
        widget->resize(size.width(), size.height());
        parent->addChild(widget);
        return widget;
    }

    RepaintCounter target;
    std::vector<UIWidgetPtr> made;
};

// Pins the starting state that the other tests rely on: zoom 0 is scale 1, the limits lie five
// steps either way, and the map anchor layout is in place from the start, so marks can be anchored
// right away.
TEST_F(UIMinimapTest, ANewMinimapIsUnzoomedWithoutCameraAndLaysOutMarks)
{
    const UIMinimapPtr widget = minimap();
    EXPECT_EQ(widget->getZoom(), 0);
    EXPECT_FLOAT_EQ(widget->getScale(), 1.0f);
    EXPECT_EQ(widget->getMinZoom(), -5);
    EXPECT_EQ(widget->getMaxZoom(), 5);
    EXPECT_FALSE(widget->isSatelliteMode());
    EXPECT_FALSE(widget->isUseStaticMinimap());
    EXPECT_FLOAT_EQ(widget->getFloorSeparatorOpacity(), 1.0f);
    // Undefined rather than some default square, so a test that converts points has to set a
    // camera first.
    EXPECT_FALSE(widget->getCameraPosition().isDefined());
    EXPECT_NE(std::dynamic_pointer_cast<UIMapAnchorLayout>(widget->getLayout()), nullptr);
}

// The scale is two to the power of the zoom: zoom 5 gives 32 and zoom -5 gives 1 / 32.
TEST_F(UIMinimapTest, ZoomStepsDoubleTheScaleWithinTheLimits)
{
    const UIMinimapPtr widget = minimap();
    listen(widget, "onZoomChange");
    for (const float scale : {2.0f, 4.0f, 8.0f, 16.0f, 32.0f}) {
        EXPECT_TRUE(widget->zoomIn());
        EXPECT_FLOAT_EQ(widget->getScale(), scale);
    }
    EXPECT_FALSE(widget->zoomIn());
    EXPECT_EQ(widget->getZoom(), 5);
    EXPECT_EQ(events(), (Strings{"onZoomChange(1 0)", "onZoomChange(2 1)", "onZoomChange(3 2)", "onZoomChange(4 3)",
                                 "onZoomChange(5 4)"}));

    clearEvents();
    // A zoom within the limits answers true even when nothing changes, but only a real change
    // sends the event.
    EXPECT_TRUE(widget->setZoom(5)) << "the same zoom";
    EXPECT_THAT(events(), IsEmpty());
    EXPECT_TRUE(widget->setZoom(-5));
    EXPECT_FLOAT_EQ(widget->getScale(), 1.0f / 32.0f);
    EXPECT_FALSE(widget->zoomOut());
    // A jump from 5 to -5 is one change with one event, not ten steps, and the refused step below
    // the limit adds none.
    EXPECT_EQ(events(), (Strings{"onZoomChange(-5 5)"}));
}

TEST_F(UIMinimapTest, SwitchesRepaintOnlyWhenTheyChange)
{
    const UIMinimapPtr widget = minimap();
    struct Case
    {
        float given;
        float stored;
        // The repaints this one call should cause, with the counter set to zero before it.
        int repaints;
    };
    // The order matters, as one widget goes through all the cases. 1.5 is cut to 1, the value it
    // already has, so nothing is repainted; -2 is cut to 0 and repaints; 0 again doesn't. The
    // comparison is made after the clamping, not before.
    const Case cases[] = {{1.5f, 1.0f, 0}, {-2.0f, 0.0f, 1}, {0.0f, 0.0f, 0}, {0.25f, 0.25f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        target.repaints = 0;
        widget->setFloorSeparatorOpacity(c.given);
        EXPECT_FLOAT_EQ(widget->getFloorSeparatorOpacity(), c.stored);
        EXPECT_EQ(target.repaints, c.repaints);
    }
    target.repaints = 0;
    widget->setSatelliteMode(true);
    widget->setSatelliteMode(true);
    widget->setUseStaticMinimap(true);
    widget->setUseStaticMinimap(true);
    EXPECT_TRUE(widget->isSatelliteMode());
    EXPECT_TRUE(widget->isUseStaticMinimap());
    // Four calls but two changes: the second call of each pair finds the switch already set.
    EXPECT_EQ(target.repaints, 2);
}

TEST_F(UIMinimapTest, TheCameraMovesFloorByFloorWithinTheMap)
{
    const UIMinimapPtr widget = minimap();
    listen(widget, "onCameraPositionChange");
    // Floor 0 is the highest and 15 the lowest. A step beyond either is refused with false.
    widget->setCameraPosition({100, 100, 0});
    EXPECT_FALSE(widget->floorUp());
    widget->setCameraPosition({100, 100, 15});
    EXPECT_FALSE(widget->floorDown());
    widget->setCameraPosition({100, 100, 7});
    // The camera moves above have sent events of their own, which are dropped so that only the
    // steps below are compared.
    clearEvents();
    EXPECT_TRUE(widget->floorDown());
    EXPECT_EQ(widget->getCameraPosition(), Position(100, 100, 8));
    EXPECT_TRUE(widget->floorUp());
    // The step up has already brought the camera back here, so this sets the same position again
    // and must not send a third event.
    widget->setCameraPosition({100, 100, 7});
    EXPECT_EQ(events(), (Strings{"onCameraPositionChange(100,100,8 100,100,7)",
                                 "onCameraPositionChange(100,100,7 100,100,8)"}));
}

TEST_F(UIMinimapTest, PointsAndSquaresConvertThroughTheCamera)
{
    const UIMinimapPtr widget = minimap(Rect(10, 20, 320, 240));
    widget->setCameraPosition({100, 100, 7});
    // The camera's square is drawn around the middle of the padding rectangle, so this is where
    // its point should come out at any zoom.
    const Point centre = widget->getPaddingRect().getCenter();
    for (const int8_t zoom : {0, 3, -2}) {
        SCOPED_TRACE(static_cast<int>(zoom));
        widget->setZoom(zoom);
        const Point point = widget->getTilePoint({100, 100, 7});
        // The tolerance grows with the scale, as rounding to whole squares can shift the point
        // further when they are larger: 8 pixels at zoom 3, but never less than 1, as at zoom -2
        // where the scale is 0.25.
        EXPECT_LE(std::abs(point.x - centre.x), std::max(1.0f, widget->getScale()));
        EXPECT_LE(std::abs(point.y - centre.y), std::max(1.0f, widget->getScale()));
        // Below a pixel a square, a point covers several squares.
        if (zoom >= 0)
            EXPECT_EQ(widget->getTilePosition(point), Position(100, 100, 7));
    }
    // A square that isn't shown gives (-1, -1) and an invalid rectangle. Callers must test for
    // these before using the result as a place on the screen.
    EXPECT_EQ(widget->getTilePoint({100, 100, 6}), Point(-1, -1));
    EXPECT_FALSE(widget->getTileRect({100, 100, 6}).isValid());

    // A widget without any area has nowhere to show a square. Both directions must then answer
    // with their values for nothing, even though the camera is set.
    const UIMinimapPtr empty = minimap(Rect(0, 0, 0, 0));
    empty->setCameraPosition({100, 100, 7});
    EXPECT_EQ(empty->getTilePoint({100, 100, 7}), Point(-1, -1));
    EXPECT_FALSE(empty->getTilePosition(Point(0, 0)).isDefined());
}

TEST_F(UIMinimapTest, SquaresFollowEveryChangeOfTheView)
{
    // The widget keeps what it worked out for its view: each change must
    // give the squares the minimap computes from scratch, and move the mark.
    const UIMinimapPtr widget = minimap(Rect(10, 20, 320, 240));
    widget->setCameraPosition({100, 100, 7});
    const Position marked(103, 98, 7);
    const UIWidgetPtr flag = mark(widget);
    widget->fillPosition(flag, marked);
    // The changes build on one another, each starting from the view the one before it left.
    // Between them they touch the rectangle, the padding, the camera's square, the scale and the
    // floor.
    const struct
    {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"moved", [&] { widget->setRect(Rect(40, 5, 320, 240)); }},
        {"resized", [&] { widget->setRect(Rect(40, 5, 200, 300)); }},
        {"padded", [&] { widget->setPaddingLeft(7); }},
        {"camera east", [&] { widget->setCameraPosition({101, 100, 7}); }},
        {"zoomed in", [&] { widget->zoomIn(); }},
        {"zoomed out twice", [&] { widget->setZoom(-1); }},
        {"floor up", [&] { widget->floorUp(); }},
        {"floor back", [&] { widget->floorDown(); }},
    };
    for (const auto& [change, apply] : changes) {
        SCOPED_TRACE(change);
        apply();
        // Lets the work that a change has put off run, so that the comparison sees the settled
        // layout.
        g_dispatcher.poll();
        const Rect screen = widget->getPaddingRect();
        const Position camera = widget->getCameraPosition();
        // The mark's square, the first camera's square, one farther off and one on floor 6. The
        // last is off the camera's floor until the step up, after which it is the only one of the
        // four on it.
        for (const Position& position : {marked, Position(100, 100, 7), Position(90, 111, 7), Position(100, 100, 6)}) {
            // The expected value comes from the minimap itself, given the current rectangle,
            // camera and scale. A result kept by the widget from before the change would differ
            // from it.
            EXPECT_EQ(widget->getTileRect(position), g_minimap.getTileRect(position, screen, camera, widget->getScale()))
                << position.toString();
            EXPECT_EQ(widget->getTilePoint(position),
                      g_minimap.getTilePoint(position, screen, camera, widget->getScale()))
                << position.toString();
        }
        const Rect square = widget->getTileRect(marked);
        // After the step up the mark's square on floor 7 is no longer shown, so all its edges fall
        // to 0 and leave a rectangle of one pixel. The step back down must place it again without
        // new anchors.
        EXPECT_EQ(flag->getRect(), square.isValid() ? square : Rect(0, 0, 1, 1));
    }
}

// The style's entries are applied in the order written, so a zoom is checked against the limits in
// force at that moment and isn't tried again when they widen later.
TEST_F(UIMinimapTest, StyleZoomIsJudgedAgainstTheLimitsGivenBeforeIt)
{
    struct Case
    {
        const char* style;
        int zoom;
        int minZoom;
        int maxZoom;
    };
    // In the first case -7 is below the limit of -5 and is dropped, leaving zoom 0, and only then
    // does the limit become -8. With the two lines swapped, -7 is taken.
    const Case cases[] = {
        {"  zoom: -7\n  min-zoom: -8\n", 0, -8, 5},
        {"  min-zoom: -8\n  zoom: -7\n", -7, -8, 5},
        {"  max-zoom: 7\n  zoom: 6\n", 6, -5, 7},
        // Cut to eight bits: 258 is 2.
        {"  zoom: 258\n", 2, -5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        // A new widget for each style, so every case starts from zoom 0 and limits of -5 and 5.
        const UIMinimapPtr widget = minimap();
        std::istringstream in(std::string("S\n") + c.style);
        widget->applyStyle(ZRMLDocument::parse(in, "/ui/minimap.zrui", {})->getChildren().front());
        EXPECT_EQ(widget->getZoom(), c.zoom);
        EXPECT_EQ(widget->getMinZoom(), c.minZoom);
        EXPECT_EQ(widget->getMaxZoom(), c.maxZoom);
    }
}

// Broken chunk files of both families on floor 7: a satellite or minimap
// picture tried shows in its own warning; the plain minimap fills the widget
// with its colour.
TEST_F(UIMinimapTest, ThePictureIsTheFirstThatIsOnAndPresent)
{
    // Two families with three sizes each make six files for floor 7. Their contents can't be read,
    // so trying one always leaves a warning that tells which family was chosen.
    for (const char* family : {"satellite", "minimap"})
        for (const int lod : {16, 32, 64})
            dir.write(fmt::format("chunks/{}-{}-0-0-7-.bmp.lzma", family, lod), "broken");
    // A satellite file on floor 9 makes sure that the plain minimap is chosen there because of the
    // floor and not because no file exists.
    dir.write("chunks/satellite-32-0-0-9-.bmp.lzma", "broken");
    struct Case
    {
        bool satellite;
        bool useStatic;
        uint8_t floor;
        const char* expected;
    };
    // With both switches on, the satellite picture wins. Floor 6 has no file in either family, so
    // the static picture is asked for but isn't there, and the plain minimap is drawn.
    const Case cases[] = {
        {true, false, 7, "satellite"},
        {true, true, 7, "satellite"},
        {false, true, 7, "minimap"},
        // Satellite pictures are never looked for below the sea floor.
        {true, false, 9, "plain"},
        {false, true, 6, "plain"},
        {false, false, 7, "plain"},
    };
    const Color colour(10, 20, 30, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected + std::to_string(c.floor));
        // Seven files: the six for floor 7 and the one for floor 9. If the count were lower, a
        // case could come out as plain merely for want of a file.
        ASSERT_EQ(g_satelliteMap.loadDirectory("/chunks"), 7);
        const UIMinimapPtr widget = minimap(Rect(0, 0, 100, 80));
        widget->setColor(colour);
        widget->setCameraPosition({16, 16, c.floor});
        widget->setSatelliteMode(c.satellite);
        widget->setUseStaticMinimap(c.useStatic);
        // Made inside the loop, so the warnings counted below belong to this case alone.
        LogCapture log;
        DrawRecorder recorder;
        const auto drawn = recorder.record(FOREGROUND_UI, [&] { widget->drawSelf(FOREGROUND_UI); });
        // The two messages differ after "failed to load", so a warning about a minimap chunk isn't
        // counted as a satellite one.
        const int satellite = log.count(Fw::LogWarning, "SatelliteMap: failed to load chunk");
        const int static_ = log.count(Fw::LogWarning, "SatelliteMap: failed to load minimap chunk");
        const std::string chosen = satellite > 0 ? "satellite" : static_ > 0 ? "minimap" : "plain";
        EXPECT_EQ(chosen, c.expected);
        // A satellite picture that fails to load doesn't lead on to the static one: the choice is
        // made by which files are present, before they are read.
        EXPECT_FALSE(satellite > 0 && static_ > 0);
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn[0].dest, Rect(0, 0, 100, 80));
        // The comparison works both ways: the widget's colour must be the first draw for the plain
        // minimap and must not be for the other two.
        EXPECT_EQ(drawn[0].color == colour, chosen == "plain");
    }
}

// Marks on squares: the minimap is 320 x 320 from (0, 0) with its camera in
// the middle, squares of 32 pixels at zoom 0.
TEST_F(UIMinimapTest, AFilledMarkCoversItsSquareAtEveryZoom)
{
    const UIMinimapPtr widget = minimap();
    widget->setCameraPosition({100, 100, 7});
    const UIWidgetPtr flag = mark(widget);
    const Position east(102, 100, 7);
    // Anchored once only. In the second round the mark has to follow the zoom through the layout,
    // with no further call from the test.
    widget->fillPosition(flag, east);
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        const Point point = widget->getTilePoint(east);
        // 32 pixels at zoom 0 and 64 at zoom 1.
        const int side = 32 << step;
        EXPECT_EQ(flag->getSize(), Size(side, side));
        // A square with an even side has no pixel exactly in its middle, so one pixel of
        // difference is allowed before the exact comparison of the rectangles.
        EXPECT_LE(std::abs(flag->getRect().getCenter().x - point.x), 1);
        EXPECT_LE(std::abs(flag->getRect().getCenter().y - point.y), 1);
        EXPECT_EQ(flag->getRect(), widget->getTileRect(east));
        widget->zoomIn();
    }
}

TEST_F(UIMinimapTest, ACentredMarkKeepsItsSizeAndTakesTheLastSquareGiven)
{
    const UIMinimapPtr widget = minimap();
    widget->setCameraPosition({100, 100, 7});
    const UIWidgetPtr flag = mark(widget);
    widget->centerInPosition(flag, {101, 99, 7});
    // The mark is held by its two centre lines and by no edge, so nothing stretches it to the
    // square.
    EXPECT_EQ(flag->getSize(), Size(10, 6));
    const Rect first = widget->getTileRect({101, 99, 7});
    EXPECT_EQ(flag->getRect().getCenter(), Point(first.getHorizontalCenter(), first.getVerticalCenter()));

    widget->centerInPosition(flag, {98, 103, 7});
    const auto layout = std::dynamic_pointer_cast<UIMapAnchorLayout>(widget->getLayout());
    // One anchor for each axis. The second call replaces those of the first; had they been added,
    // there would be four, pulling towards two squares.
    EXPECT_EQ(layout->getAnchorGroup(flag.get())->getAnchors().size(), 2u);
    const Rect second = widget->getTileRect({98, 103, 7});
    EXPECT_EQ(flag->getRect().getCenter(), Point(second.getHorizontalCenter(), second.getVerticalCenter()));

    // The camera moving takes the mark along.
    widget->setCameraPosition({99, 103, 7});
    const Rect moved = widget->getTileRect({98, 103, 7});
    EXPECT_EQ(flag->getRect().getCenter(), Point(moved.getHorizontalCenter(), moved.getVerticalCenter()));
}

TEST_F(UIMinimapTest, EdgesOfSquaresNotShownLieAtZero)
{
    const UIMinimapPtr widget = minimap();
    widget->setCameraPosition({100, 100, 7});
    const UIWidgetPtr flag = mark(widget);
    widget->fillPosition(flag, {101, 100, 7});
    ASSERT_EQ(flag->getRect(), widget->getTileRect({101, 100, 7}));
    // The mark's square is on floor 7, so moving the camera to floor 6 hides it while its anchors
    // stay.
    widget->setCameraPosition({100, 100, 6});
    // Both ends of a rectangle belong to it, so left and right at 0 still make a width of 1, and
    // likewise for the height.
    EXPECT_EQ(flag->getRect(), Rect(0, 0, 1, 1)) << "every edge at 0";

    // The target edge alone: none, and a target that is no minimap.
    const UIPositionAnchor none(Fw::AnchorLeft, {100, 100, 6}, Fw::AnchorNone);
    // The square is on the camera's floor here and would have edges to give; the 0 comes from the
    // anchor naming no edge.
    EXPECT_EQ(none.resolveTargetPoint(widget, widget), 0);
    const UIPositionAnchor left(Fw::AnchorLeft, {100, 100, 6}, Fw::AnchorLeft);
    EXPECT_EQ(left.resolveTargetPoint(widget, widget), widget->getTileRect({100, 100, 6}).getLeft());
    // The anchor's target is the parent that holds the squares, not the mark that is being placed.
    EXPECT_EQ(left.resolveTargetWidget(flag, widget), widget);
    // The mark is a plain widget without squares, so asking for its edge gives 0 and no error.
    EXPECT_EQ(left.resolveTargetPoint(flag, widget), 0);
}

// Marks held on squares only are placed straight from their square; each
// case's anchors and margins give the rectangle the edge rules give.
TEST_F(UIMinimapTest, MarksOnSquaresFollowTheEdgeRulesWithTheirMargins)
{
    struct Anchor
    {
        // The mark's own edge, and below it the edge of the square that it is tied to. The two may
        // differ, as when the mark's top sits on the square's bottom.
        Fw::AnchorEdge anchored;
        Fw::AnchorEdge hooked;
    };
    struct Case
    {
        const char* name;
        std::vector<Anchor> anchors;
        // Left, top, right, bottom.
        std::array<int, 4> margins;
        // Works out the expected rectangle from the square and from the mark's rectangle before
        // the placing. The second is needed because the size, and an axis without a working
        // anchor, are taken over from it.
        std::function<Rect(const Rect& square, const Rect& start)> expected;
    };
    const std::vector<Case> cases = {
        {"top left with margins", {{Fw::AnchorLeft, Fw::AnchorLeft}, {Fw::AnchorTop, Fw::AnchorTop}}, {3, 2, 0, 0},
         [](const Rect& square, const Rect& start) {
             return Rect(square.x1 + 3, square.y1 + 2, start.getWidth(), start.getHeight());
         }},
        {"bottom right with margins", {{Fw::AnchorRight, Fw::AnchorRight}, {Fw::AnchorBottom, Fw::AnchorBottom}},
         {0, 0, 4, 5},
         [](const Rect& square, const Rect& start) {
             // Moving the right and bottom edges keeps the size. The margins count inwards from
             // the square, so they are subtracted here and added for the left and top edges.
             Rect rect = start;
             rect.moveRight(square.x2 - 4);
             rect.moveBottom(square.y2 - 5);
             return rect;
         }},
        {"stretched across, top on the bottom edge",
         {{Fw::AnchorLeft, Fw::AnchorLeft}, {Fw::AnchorRight, Fw::AnchorRight}, {Fw::AnchorTop, Fw::AnchorBottom}},
         {1, 0, 1, 0},
         [](const Rect& square, const Rect& start) {
             // With left and right both held, the width is given by the square: 32 pixels less 1
             // on each side make 30. The height is the mark's own, and the last row is one less
             // than top plus height because both ends count.
             return Rect(Point(square.x1 + 1, square.y2), Point(square.x2 - 1, square.y2 + start.getHeight() - 1));
         }},
        {"centred, pushed by the margins",
         {{Fw::AnchorHorizontalCenter, Fw::AnchorHorizontalCenter}, {Fw::AnchorVerticalCenter, Fw::AnchorVerticalCenter}},
         {6, 1, 2, 4},
         [](const Rect& square, const Rect& start) {
             Rect rect = start;
             // On a centred axis the margins work against each other: left 6 less right 2 pushes
             // by 4 to the right, and top 1 less bottom 4 by 3 upwards.
             rect.moveHorizontalCenter(square.getHorizontalCenter() + 4);
             rect.moveVerticalCenter(square.getVerticalCenter() - 3);
             return rect;
         }},
        {"an anchor switched off leaves its axis", {{Fw::AnchorLeft, Fw::AnchorNone}, {Fw::AnchorTop, Fw::AnchorTop}},
         {9, 0, 0, 0},
         [](const Rect& square, const Rect& start) { return Rect(start.x1, square.y1, start.getWidth(), start.getHeight()); }},
    };
    const Position marked(101, 99, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The widget stands at (5, 7) and not at the origin, so a result that left out the
        // widget's own position would be wrong.
        const UIMinimapPtr widget = minimap(Rect(5, 7, 320, 320));
        widget->setCameraPosition({100, 100, 7});
        const UIWidgetPtr flag = mark(widget);
        flag->setMarginLeft(c.margins[0]);
        flag->setMarginTop(c.margins[1]);
        flag->setMarginRight(c.margins[2]);
        flag->setMarginBottom(c.margins[3]);
        // Taken after the margins are set and before the first anchor, so it is the place from
        // which the anchors move the mark.
        const Rect start = flag->getRect();
        for (const Anchor& anchor : c.anchors)
            widget->anchorPosition(flag, anchor.anchored, marked, anchor.hooked);
        EXPECT_EQ(flag->getRect(), c.expected(widget->getTileRect(marked), start));

        // A camera move places it again by the same rules.
        const Rect before = flag->getRect();
        // The rectangle from before this move now serves as the start, since the size and any free
        // axis must carry on from the mark's last place and not from where it began.
        widget->setCameraPosition({97, 102, 7});
        EXPECT_EQ(flag->getRect(), c.expected(widget->getTileRect(marked), before));
    }
}

// A sibling anchored to a mark is placed after it, whichever the pass meets
// first, and a mark held on a square and on a sibling takes both.
TEST_F(UIMinimapTest, SiblingsAnchoredToMarksFollowThem)
{
    const UIMinimapPtr widget = minimap();
    widget->setCameraPosition({100, 100, 7});
    std::vector<UIWidgetPtr> labels;
    std::vector<UIWidgetPtr> flags;
    std::vector<UIWidgetPtr> tails;
    // Enough of each that the pass meets some labels and tails before their
    // flags.
    for (int i = 0; i < 12; ++i) {
        const std::string id = "flag" + std::to_string(i);
        const UIWidgetPtr label = mark(widget, Size(20, 4));
        // The flag is named by an id that no child has yet. The anchor is resolved when the layout
        // runs, so the label may come before the widget it refers to.
        label->addAnchor(Fw::AnchorTop, id, Fw::AnchorBottom);
        label->addAnchor(Fw::AnchorLeft, id, Fw::AnchorLeft);
        const UIWidgetPtr flag = mark(widget);
        flag->setId(id);
        widget->centerInPosition(flag, Position(95 + i, 100, 7));
        const UIWidgetPtr tail = mark(widget, Size(2, 2));
        // The tail depends on two things: its left edge on the square and its top edge on the
        // flag. It therefore can't be placed from the square alone and has to wait for the flag.
        widget->anchorPosition(tail, Fw::AnchorLeft, Position(95 + i, 100, 7), Fw::AnchorRight);
        tail->addAnchor(Fw::AnchorTop, id, Fw::AnchorTop);
        labels.push_back(label);
        flags.push_back(flag);
        tails.push_back(tail);
    }
    // The first camera is the one already set, so the first round checks the places as they came
    // from the anchoring. The second moves the view and checks that everything is placed again in
    // the right order.
    for (const Position camera : {Position(100, 100, 7), Position(103, 98, 7)}) {
        widget->setCameraPosition(camera);
        for (int i = 0; i < 12; ++i) {
            SCOPED_TRACE(i);
            const Rect square = widget->getTileRect(Position(95 + i, 100, 7));
            EXPECT_EQ(flags[i]->getRect().getCenter(), Point(square.getHorizontalCenter(), square.getVerticalCenter()));
            // The label's top lies on the flag's last row. A label placed before its flag would
            // still show the flag's place under the earlier camera.
            EXPECT_EQ(labels[i]->getRect().getTopLeft(), Point(flags[i]->getRect().x1, flags[i]->getRect().y2));
            // The left edge comes from the square and the top from the flag, so this fails if
            // either of the two anchors is ignored.
            EXPECT_EQ(tails[i]->getRect().getTopLeft(), Point(square.x2, flags[i]->getRect().y1));
        }
    }
}

// A mark declared in the document comes before any drawing: the minimap
// already lays out squares, so the mark anchored at once is placed.
TEST_F(UIMinimapTest, MarksAnchoredBeforeTheFirstFrameArePlaced)
{
    // The document below nests a plain widget, which is made through the class's create function
    // in Lua, so that function has to exist before the document is loaded.
    g_lua.bindClassStaticFunction<UIWidget>("create", [] { return std::make_shared<UIWidget>(); });
    const UIWidgetPtr screen = g_ui.loadUIFromString("UIMinimap\n"
                                                     "  id: minimap\n"
                                                     "  size: 320 320\n"
                                                     "  UIWidget\n"
                                                     "    id: cross\n"
                                                     "    size: 8 8\n",
                                                     g_ui.getRootWidget());
    ASSERT_NE(screen, nullptr);
    // The widget hangs below the shared root, so it is put on the list that the tear-down
    // destroys, like those from the helper.
    made.push_back(screen);
    const auto widget = std::dynamic_pointer_cast<UIMinimap>(screen);
    ASSERT_NE(widget, nullptr);
    widget->setCameraPosition({100, 100, 7});
    const UIWidgetPtr cross = widget->getChildById("cross");
    // No frame has been drawn and the dispatcher hasn't been polled since loading, so the
    // anchoring itself has to place the mark.
    widget->centerInPosition(cross, {100, 100, 7});
    const Rect square = widget->getTileRect({100, 100, 7});
    // The size from the document is kept, as centring holds the mark by its middle alone.
    EXPECT_EQ(cross->getSize(), Size(8, 8));
    EXPECT_EQ(cross->getRect().getCenter(), Point(square.getHorizontalCenter(), square.getVerticalCenter()));
}

}

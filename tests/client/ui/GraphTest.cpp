// The graph widget: its values and capacity, the shared small-value counter,
// the index checks and their messages, the plotted points and labels, number
// formatting, the hover boxes kept apart, and what it records into the
// interface pool.
#include "client/ui/UIGraph.h"
#include "support/LogCapture.h"
#include "WidgetPoolFixture.h"

#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Checks a graph widget from its input to its recorded draws. Values go into numbered graphs, each
// a queue cut to the widget's capacity; updateGraph turns them into points and into min, max and
// average labels, and updateInfo picks the value nearest a pointer and lays out its box. The
// helpers build a widget with one graph per inner list and read the kept values back, while
// drawn() returns what drawing the widget records. The order of calls matters: a new capacity acts
// only with a graph's next value.
class GraphTest : public WidgetPoolFixture
{
protected:
    // Padding rect (10, 20) - (110, 120): 101 x 101 pixels.
    std::shared_ptr<UIGraph> graph(const std::vector<std::vector<int32_t>>& series = {})
    {
        auto widget = make<UIGraph>(Rect(10, 20, 101, 101));
        widget->setId("g");
        for (const auto& values : series) {
            // createGraph returns the new graph's number, counted from 1, and addValue takes that
            // same number. The last argument is false so that small values are not thinned out and
            // the graph holds exactly the list given.
            const size_t index = widget->createGraph();
            for (const int32_t value : values)
                widget->addValue(index, value, false);
        }
        return widget;
    }
    static std::vector<int32_t> values(const UIGraph& widget, size_t index)
    {
        const auto& kept = widget.getGraphs().at(index - 1).values;
        return {kept.begin(), kept.end()};
    }
};

TEST_F(GraphTest, ABadIndexLogsItsMessageWithIdAndIndexAndChangesNothing)
{
    const auto widget = graph();
    LogCapture log;
    widget->addValue(1, 5, false);
    const std::string addValueMessage = "[UIGraph::addValue (g)] Graph of index 1 out of bounds. Use:\n"
                                        "    if graph:getGraphsCount() == 0 then\n"
                                        "        graph:createGraph()\n"
                                        "        graph:setLineWidth(1, 1)\n"
                                        "        graph:setLineColor(1, \"#FF0000\")\n"
                                        "    end\n"
                                        "    graph:addValue(1,value)";
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, Fw::LogWarning);
    EXPECT_EQ(log.lines()[0].text, addValueMessage);

    EXPECT_EQ(widget->createGraph(), 1u);
    EXPECT_EQ(widget->createGraph(), 2u);
    EXPECT_EQ(widget->getGraphsCount(), 2u);
    EXPECT_FALSE(widget->needsUpdate()) << "a new graph leaves the labels";
    struct Case
    {
        const char* operation;
        std::function<void(size_t)> call;
    };
    const Case cases[] = {
        {"addValue", [&](size_t i) { widget->addValue(i, 5, false); }},
        {"setLineWidth", [&](size_t i) { widget->setLineWidth(i, 3); }},
        {"setLineColor", [&](size_t i) { widget->setLineColor(i, Color::red); }},
        {"setInfoText", [&](size_t i) { widget->setInfoText(i, "x"); }},
        {"setInfoLineColor", [&](size_t i) { widget->setInfoLineColor(i, Color::red); }},
        {"setTextBackground", [&](size_t i) { widget->setTextBackground(i, Color::red); }},
        {"setGraphVisible", [&](size_t i) { widget->setGraphVisible(i, false); }},
    };
    for (const Case& c : cases) {
        // With two graphs, 0 and 3 lie just outside the valid range of 1 to 2: one is a caller
        // counting from zero, the other one past the end.
        for (const size_t index : {size_t{0}, size_t{3}}) {
            SCOPED_TRACE(fmt::format("{} {}", c.operation, index));
            LogCapture calls;
            c.call(index);
            ASSERT_EQ(calls.lines().size(), 1u);
            const std::string first = fmt::format("[UIGraph::{} (g)] Graph of index {} out of bounds.", c.operation, index);
            EXPECT_EQ(calls.lines()[0].text.substr(0, first.size()), first);
        }
    }
    // The refused calls passed width 3, red, "x" and false, so one that wrote to a graph anyway
    // would show up against these starting values.
    for (const UIGraph::Graph& g : widget->getGraphs()) {
        EXPECT_TRUE(g.values.empty());
        EXPECT_EQ(g.lineWidth, 1);
        EXPECT_EQ(g.lineColor, Color::white);
        EXPECT_EQ(g.infoText, "Value: ");
        EXPECT_EQ(g.textBackground, Color(0, 0, 0, 100));
        EXPECT_TRUE(g.visible);
    }
    EXPECT_FALSE(widget->needsUpdate());
}

TEST_F(GraphTest, TheCapacityKeepsTheNewestValuesAndAppliesAtTheNextValue)
{
    struct Case
    {
        int32_t capacity;
        int count;
        std::vector<int32_t> kept;
    };
    std::vector<int32_t> upTo150;
    for (int i = 1; i <= 150; ++i)
        upTo150.push_back(i);
    // Capacity 3 fed 1 to 5 keeps 3, 4, 5; capacity 0 keeps nothing at all; -1 means no limit, so
    // all 150 values stay.
    const Case cases[] = {
        {3, 5, {3, 4, 5}},
        {0, 5, {}},
        {-1, 150, upTo150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        const auto widget = graph({{}});
        widget->setCapacity(c.capacity);
        for (int i = 1; i <= c.count; ++i)
            widget->addValue(1, i, false);
        EXPECT_EQ(values(*widget, 1), c.kept);
    }
    // A smaller capacity cuts a graph only when it takes its next value.
    const auto widget = graph({{1, 2, 3, 4, 5}});
    widget->setCapacity(2);
    EXPECT_EQ(values(*widget, 1).size(), 5u);
    widget->addValue(1, 6, false);
    EXPECT_EQ(values(*widget, 1), (std::vector<int32_t>{5, 6}));
}

// The lines are drawn by the main thread from points the pool cannot see:
// each new value must still publish the interface's pool, where an unchanged
// frame would keep the old lines. Capacity 10, line width 3, fed 90 and 10 in
// turn: once full, every value moves every point.
TEST_F(GraphTest, EveryNewValuePublishesTheInterfaceAndTheSameValuesDoNot)
{
    const auto widget = graph({{}});
    widget->setCapacity(10);
    widget->setLineWidth(1, 3);
    widget->setShowLabels(false);
    DrawPool& pool = *g_drawPool.get(FOREGROUND_UI);
    // Draws the widget once and tells whether that left a frame to publish. Taking the frame
    // afterwards is needed: if it stayed pending, the next call would report it again and the
    // check on an unchanged drawing would fail.
    const auto published = [&] {
        drawn(widget);
        const bool ready = pool.hasPendingDraw();
        pool.takePublished();
        return ready;
    };
    for (int value = 1; value <= 25; ++value) {
        // Odd values give 10 and even ones 90. From the eleventh value on the oldest drops out, so
        // the remaining points shift one step and each x position swaps between low and high.
        widget->addValue(1, value % 2 == 0 ? 90 : 10, false);
        EXPECT_TRUE(published()) << "value " << value;
        EXPECT_FALSE(published()) << "drawn again unchanged after value " << value;
    }
}

TEST_F(GraphTest, SmallValuesAfterASmallOneKeepOnlyEveryEleventhAndTheCounterIsShared)
{
    const auto widget = graph({{}, {}});
    widget->addValue(1, 0, true);
    EXPECT_EQ(values(*widget, 1).size(), 1u) << "the first value of a graph is kept";
    for (int i = 0; i < 10; ++i)
        widget->addValue(1, 0, true);
    EXPECT_EQ(values(*widget, 1).size(), 1u) << "ten dropped";
    widget->addValue(1, 0, true);
    EXPECT_EQ(values(*widget, 1).size(), 2u) << "the eleventh kept";
    widget->addValue(1, 0, true);
    EXPECT_EQ(values(*widget, 1).size(), 2u) << "the counter started again";
    // A large value resets the counter and is kept; without the flag nothing is dropped.
    widget->addValue(1, 3, true);
    // After this graph 1 holds 0, 0, 3, 1. Ending on a small value matters, since only a small
    // value after a small one can be dropped below.
    widget->addValue(1, 1, false);
    EXPECT_EQ(values(*widget, 1).size(), 4u);

    // Nine drops on graph 1 leave one before graph 2's small value is kept.
    widget->addValue(2, 1, true);
    for (int i = 0; i < 9; ++i)
        widget->addValue(1, 1, true);
    // This is the tenth drop, and the next call is the eleventh small value, which is kept. With a
    // counter per graph both would be dropped here and graph 2 would hold a single 1.
    widget->addValue(2, 1, true);
    widget->addValue(2, 1, true);
    EXPECT_EQ(values(*widget, 1).size(), 4u);
    EXPECT_EQ(values(*widget, 2), (std::vector<int32_t>{1, 1}));
}

TEST_F(GraphTest, NumbersAreShortenedToThousandsAndMillions)
{
    // Whole thousands go without a decimal. The unit is chosen before rounding, so 999999 stays in
    // thousands and rounds up to 1000.0K. In the larger millions the decimal goes: 123456789 is
    // 123KK. The lowest int32_t is written as a subtraction because its positive literal does not
    // fit an int; negating it in 32 bits would overflow too.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0"},           {999, "999"},           {-999, "-999"},         {2000, "2K"},
        {1500, "1.5K"},     {1234, "1.2K"},         {-2500, "-2.5K"},       {999999, "1000.0K"},
        {3000000, "3KK"},   {2500000, "2.5KK"},     {123456789, "123KK"},   {2147483647, "2147KK"},
        {-2147483647 - 1, "-2147KK"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(UIGraph::formatValue(value), text) << value;
}

TEST_F(GraphTest, EachGraphIsScaledToItsOwnRangeAndTheLabelsFollowTheLastAndTheFirst)
{
    std::vector<int32_t> small, large;
    for (int i = 0; i <= 10; ++i) {
        small.push_back(i);
        large.push_back(500 + 100 * i);
    }
    const auto widget = graph({small, large, {}});
    widget->updateGraph();
    EXPECT_FALSE(widget->needsUpdate());
    for (const size_t index : {0u, 1u}) {
        const auto& points = widget->getGraphs()[index].points;
        ASSERT_EQ(points.size(), 11u);
        // Steps of 101 / 10 pixels; the smallest value one row below the rect.
        EXPECT_EQ(points.front(), Point(10, 121)) << index;
        // Both ranges reach the same points: 5 in 0 to 10 and 1000 in 500 to 1500 are each
        // halfway. x is 10 + 5 * 10.1 = 60.5 and y is 121 - 50.5 = 70.5, both cut to whole pixels.
        EXPECT_EQ(points[5], Point(60, 70)) << index;
        EXPECT_EQ(points.back(), Point(111, 20)) << index;
    }
    // Min and max come from the second graph, the last one with values. The average comes from the
    // first, where 0 to 10 average 5; the second would have given 1K. The empty third graph is
    // passed over.
    EXPECT_EQ(widget->getMinLabel(), "500");
    EXPECT_EQ(widget->getMaxLabel(), "1.5K");
    EXPECT_EQ(widget->getAvgLabel(), "5");

    struct Case
    {
        std::vector<int32_t> values;
        std::vector<Point> points;
        const char *min, *max, *avg;
    };
    // A single value has no step to divide the width by, and equal values have no range to divide
    // the height by; both must still give points, on the bottom line. Three values step by 50.5
    // pixels: 10, 60.5 cut to 60, and 111.
    const Case cases[] = {
        {{7}, {{10, 121}}, "7", "7", "7"},
        {{4, 4, 4}, {{10, 121}, {60, 121}, {111, 121}}, "4", "4", "4"},
        // 64-bit range: a 32-bit difference would wrap.
        {{-2000000000, 2000000000}, {{10, 121}, {111, 20}}, "-2000KK", "2000KK", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.min);
        const auto single = graph({c.values});
        single->updateGraph();
        EXPECT_EQ(single->getGraphs()[0].points, c.points);
        EXPECT_EQ(single->getMinLabel(), c.min);
        EXPECT_EQ(single->getMaxLabel(), c.max);
        EXPECT_EQ(single->getAvgLabel(), c.avg);
    }

    const auto empty = graph();
    empty->addValue(1, 1, false);
    empty->setCapacity(5);
    empty->updateGraph();
    // Joined, the three labels read 0, 1 and 0.5, which are used when there is nothing to scale.
    // The addValue above had no graph to go to, so this widget is as empty as the next one.
    EXPECT_EQ(empty->getMinLabel() + empty->getMaxLabel() + empty->getAvgLabel(), "010.5");
    const auto unset = graph({{}});
    unset->setCapacity(5);
    unset->updateGraph();
    EXPECT_EQ(unset->getMinLabel() + unset->getMaxLabel() + unset->getAvgLabel(), "010.5");
}

TEST_F(GraphTest, ThePointerPicksTheNearestValueAndOutsideTheRectTheOldestOrNewest)
{
    const auto widget = graph({{10, 20, 30}});
    widget->updateGraph();
    struct Case
    {
        int x;
        int32_t index;
        const char* text;
    };
    // Steps of 50.5 pixels from x = 10.
    const Case cases[] = {
        {-50, 0, "Value:  10"}, {36, 1, "Value:  20"}, {35, 0, "Value:  10"}, {500, 2, "Value:  30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_TRUE(widget->updateInfo(Point(c.x, 50)));
        const UIGraph::Graph& g = widget->getGraphs()[0];
        EXPECT_EQ(g.infoIndex, c.index);
        EXPECT_EQ(g.infoValueText, c.text);
        const int x = static_cast<int>(10 + c.index * 50.5f);
        EXPECT_EQ(g.infoLine[0], Point(x, 20));
        EXPECT_EQ(g.infoLine[1], Point(x, 120));
    }
    // The same index changes nothing, so a new info text waits for another index.
    widget->setInfoText(1, "Mana:");
    // 600 clamps to index 2 again, so the text built earlier stays; moving to index 0 builds it
    // anew with "Mana:". A space is put before the number, which is why the default "Value: "
    // shows two.
    EXPECT_FALSE(widget->updateInfo(Point(600, 50)));
    EXPECT_EQ(widget->getGraphs()[0].infoValueText, "Value:  30");
    EXPECT_TRUE(widget->updateInfo(Point(-600, 50)));
    EXPECT_EQ(widget->getGraphs()[0].infoValueText, "Mana: 10");

    // The box of the middle value (x = 60.5, y = 70.5): "Mana: 20" is 48 x 10,
    // the box 64 x 10 grown by 4; right of the rect's centre, so left of the line.
    widget->updateInfo(Point(60, 50));
    const UIGraph::Graph& g = widget->getGraphs()[0];
    // The 64 pixels are the legend's 10, a gap of 6 and the text's 48. With 4 added on each side
    // the legend starts at -21 + 4 = -17 and the text at -17 + 16 = -1. The box may reach past the
    // rect's left edge at 10.
    EXPECT_EQ(g.infoRect, Rect(-21, 61, 72, 18));
    EXPECT_EQ(g.infoValueRect, Rect(-1, 65, 48, 10));
    EXPECT_EQ(g.legendRect, Rect(-17, 65, 10, 10));
    EXPECT_EQ(g.markerRect, Rect(57, 67, 5, 5));
    EXPECT_EQ(g.markerFrameRect, Rect(56, 66, 7, 7));

    // An empty padding rect has no step to find a value by.
    const auto flat = graph({{1, 2}});
    flat->setPaddingTop(60);
    flat->setPaddingBottom(60);
    flat->updateGraph();
    EXPECT_TRUE(flat->getGraphs()[0].points.empty());
    EXPECT_FALSE(flat->updateInfo(Point(50, 50)));
}

TEST_F(GraphTest, OverlappingBoxesArePushedAboveOrWhenThatLeavesTheRectBelow)
{
    struct Case
    {
        int pointerX;
        const char* what;
        std::function<int(const Rect& first)> expectedTop;
    };
    // A box is 18 high, so its y2 is y1 + 17. Above, the second box ends two rows over the first
    // one's top, hence - 2 - 17; below, it starts two rows under the first one's bottom. Either
    // way one row stays free. Pointer 60 picks the middle value; 200 clamps to the top one, whose
    // box lies too near the rect's top for another above it.
    const Case cases[] = {
        {60, "middle value: above", [](const Rect& first) { return first.y1 - 2 - 17; }},
        {200, "top value: below", [](const Rect& first) { return first.y2 + 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto widget = graph({{0, 50, 100}, {0, 50, 100}});
        widget->updateInfo(Point(c.pointerX, 50));
        const Rect& first = widget->getGraphs()[0].infoRect;
        const Rect& second = widget->getGraphs()[1].infoRect;
        EXPECT_EQ(second.y1, c.expectedTop(first));
        EXPECT_EQ(second.getHeight(), 18);
        EXPECT_GE(first.y1, 20);
        EXPECT_FALSE(first.intersects(second));
        // The text and legend follow their box.
        EXPECT_EQ(widget->getGraphs()[1].infoValueRect.getVerticalCenter(), second.getVerticalCenter());
        EXPECT_EQ(widget->getGraphs()[1].legendRect.getVerticalCenter(), second.getVerticalCenter());
    }
}

TEST_F(GraphTest, TheLabelsAreOutlinedAndTurnedAroundTheirAnchors)
{
    const auto widget = graph({{5, 1500}});
    widget->setShowInfo(true);
    // The same turn, taken by the pool itself.
    const auto turned = [&](const Point& anchor) {
        return recorder.record(FOREGROUND_UI, [&] {
            g_drawPool.pushTransformMatrix();
            g_drawPool.rotate(anchor, -1.5707964f);
            g_drawPool.addFilledRect(Rect(0, 0, 1, 1), Color::white);
            g_drawPool.popTransformMatrix();
        })[0].transform;
    };
    const Matrix3 maxTurn = turned(Point(0, 20)), minTurn = turned(Point(0, 120)), avgTurn = turned(Point(0, 70));

    const std::vector<RecordedDraw> draws = drawn(widget);
    // "1.5K", "5" and "752": 4, 1 and 3 glyphs, nine times each.
    ASSERT_EQ(draws.size(), 9u * (4 + 1 + 3));
    const Color outer(0, 0, 0, 200), inner(0, 0, 0, 150), lightGray(192, 192, 192, 255);
    // Eight dark passes shifted by one pixel form the outline, corners first and then sides; the
    // light one comes last, unshifted, so that it lies on top.
    const Color passColours[9] = {outer, outer, outer, outer, inner, inner, inner, inner, lightGray};
    const Point passOffsets[9] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {0, -1}, {0, 1}, {-1, 0}, {1, 0}, {0, 0}};
    struct Label
    {
        size_t first;
        int glyphs;
        Point anchor;
        Matrix3 turn;
    };
    // The label's glyphs centred in the 100 x 16 box around its anchor.
    const Label labels[] = {{0, 4, {0, 20}, maxTurn}, {36, 1, {0, 120}, minTurn}, {45, 3, {0, 70}, avgTurn}};
    for (const Label& label : labels) {
        SCOPED_TRACE(label.first);
        for (int pass = 0; pass < 9; ++pass) {
            // A label's draws are grouped by pass, so its glyph count is the stride to the next
            // pass. The maximum's four glyphs times nine end at 36, where the minimum starts, and
            // its nine end at 45, where the average starts.
            const RecordedDraw& draw = draws[label.first + pass * label.glyphs];
            EXPECT_EQ(draw.color, passColours[pass]) << pass;
            EXPECT_EQ(draw.transform, label.turn) << pass;
            // Glyphs are 6 x 10, so half a text is 3 pixels per glyph wide and 5 high. "1.5K" in
            // the first pass starts at x = 0 - 12 - 1 = -13 and y = 20 - 5 - 1 = 14.
            const Point expected(label.anchor.x - 3 * label.glyphs + passOffsets[pass].x,
                                 label.anchor.y - 5 + passOffsets[pass].y);
            EXPECT_EQ(draw.dest.getTopLeft(), expected) << pass;
        }
    }
    EXPECT_EQ(widget->getMaxLabel(), "1.5K");
    // 5 and 1500 average 752.5, cut to 752.
    EXPECT_EQ(widget->getAvgLabel(), "752");

    widget->setShowLabels(false);
    EXPECT_TRUE(drawn(widget).empty());
}

TEST_F(GraphTest, AHoveredGraphDrawsItsMarkerBoxAndTextAndATitle)
{
    const auto widget = graph({{1, 2}, {3, 4}});
    // With the labels off and graph 2 hidden, the count of draws below holds only graph 1's hover
    // parts and the title.
    widget->setShowLabels(false);
    widget->setGraphVisible(2, false);
    widget->setLineColor(1, Color::green);
    widget->setTextBackground(1, Color::blue);
    widget->setTitle("hp");
    widget->setState(Fw::HoverState, true);
    ASSERT_TRUE(widget->isHovered(false));
    // The window's pointer has not moved: it is left of the rect.
    const std::vector<RecordedDraw> draws = drawn(widget);
    std::vector<std::string> seen;
    for (const RecordedDraw& draw : draws)
        seen.push_back(fmt::format("{},{} {}x{} {:08x}", draw.dest.x1, draw.dest.y1, draw.dest.getWidth(),
                                   draw.dest.getHeight(), draw.color.getRgba()));
    const UIGraph::Graph& g = widget->getGraphs()[0];
    // A pointer left of the rect clamps to the oldest value, index 0; -1 is the index of a graph
    // with no value picked.
    EXPECT_EQ(g.infoIndex, 0);
    EXPECT_EQ(widget->getGraphs()[1].infoIndex, -1) << "a hidden graph is not hovered";
    // Marker frame, marker, box, legend, the nine glyphs of "Value:  1", the two of the title.
    ASSERT_EQ(draws.size(), 4u + 9u + 2u);
    EXPECT_EQ(draws[0].dest, g.markerFrameRect);
    EXPECT_EQ(draws[0].color, Color::white);
    EXPECT_EQ(draws[1].dest, g.markerRect);
    EXPECT_EQ(draws[1].color, Color::green);
    EXPECT_EQ(draws[2].dest, g.infoRect);
    EXPECT_EQ(draws[2].color, Color::blue);
    EXPECT_EQ(draws[3].dest, g.legendRect);
    EXPECT_EQ(draws[3].color, Color::green);
    EXPECT_EQ(draws[4].dest.getTopLeft(), g.infoValueRect.getTopLeft());
    EXPECT_EQ(draws[4].color, Color(192, 192, 192, 255));
    // The title centred at the top of the padding rect: 12 pixels in 101.
    EXPECT_EQ(draws[13].dest.getTopLeft(), Point(54, 20));
}

}

// The progress widget's sector: the triangles of each mode worked out by hand
// on an 11 x 11 padding rect, in the background colour, and the generic parts
// over the widget rect.
#include "client/ui/UIProgressRect.h"
#include "WidgetPoolFixture.h"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace {

class ProgressDrawTest : public WidgetPoolFixture
{
};

// Padding rect (104, 200) - (114, 210): centre C, top middle T and the
// corners moved one pixel out on the right and bottom.
const Point Origin(104, 200);
std::string at(const Point& p)
{
    return fmt::format("{},{}", p.x - Origin.x, p.y - Origin.y);
}

TEST_F(ProgressDrawTest, TheSectorIsSweptClockwiseFromTheTopInEachMode)
{
    // Relative to the padding rect: C = 5,5; T = 5,0; TR = 11,0; BR = 11,11;
    // BL = 0,11; TL = 0,0. Each triangle is "apex b c".
    const std::string c1 = "5,5 11,0 5,0", c2 = "5,5 11,11 11,0", c3 = "5,5 0,11 11,11", c4 = "5,5 0,0 0,11",
                      c5 = "5,5 5,0 0,0";
    struct Case
    {
        float percent;
        bool reverse;
        std::vector<std::string> triangles;
    };
    const Case cases[] = {
        {0.0f, false, {c1, c2, c3, c4, c5}},
        {0.0f, true, {}},
        {100.0f, false, {}},
        {100.0f, true, {c1, c2, c3, c4, c5}},
        // Segment 3 from a = 12 (12 x 10 / 25 = 4.8 -> 4 pixels from BR).
        {50.0f, false, {"5,5 0,11 7,11", c4, c5}},
        // Up to a = 12.5 (5 pixels).
        {50.0f, true, {c1, c2, "5,5 6,11 11,11"}},
        // a = 12: 12 x 5 / 12.5 = 4.8 -> 4; a = 12.4: 4.96 -> 4.
        {12.4f, false, {"5,5 11,0 9,0", c2, c3, c4, c5}},
        {12.4f, true, {"5,5 9,0 5,0"}},
        // Segment 2 at 7.6: whole points give 7 x 10 / 25 = 2.8 -> 2, the
        // reverse mode 7.6 x 10 / 25 = 3.04 -> 3.
        {20.1f, false, {"5,5 11,11 11,2", c3, c4, c5}},
        {20.1f, true, {c1, "5,5 11,3 11,0"}},
    };
    const auto widget = make<UIProgressRect>(Rect(100, 200, 15, 11));
    widget->setPaddingLeft(4);
    ASSERT_EQ(widget->getPaddingRect(), Rect(104, 200, 11, 11));
    widget->setBackgroundColor(Color(200, 30, 30, 255));
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.percent, c.reverse ? "reverse" : "default"));
        widget->setPercent(c.percent);
        widget->setPercentReverse(c.reverse);
        std::vector<std::string> triangles;
        for (const RecordedDraw& draw : drawn(widget)) {
            ASSERT_EQ(draw.kind, DrawMethodType::TRIANGLE);
            EXPECT_EQ(draw.color, Color(200, 30, 30, 255));
            triangles.push_back(at(draw.a) + " " + at(draw.b) + " " + at(draw.c));
        }
        EXPECT_EQ(triangles, c.triangles);
    }
}

TEST_F(ProgressDrawTest, TheWidgetPartsCoverTheWidgetRectAndTheBackgroundIsOnlyTheSector)
{
    const auto widget = make<UIProgressRect>(Rect(100, 200, 15, 11));
    widget->setPaddingLeft(4);
    widget->setBackgroundColor(Color::blue);
    widget->setBorderWidth(1);
    widget->setBorderColor(Color::red);
    widget->setText("ab");
    widget->setPercent(100.0f);
    const std::vector<RecordedDraw> draws = drawn(widget);
    // The four border lines, then the text; no background rectangle.
    ASSERT_EQ(draws.size(), 5u);
    Rect border;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(draws[i].color, Color::red) << i;
        border = border.isValid() ? border.united(draws[i].dest) : draws[i].dest;
    }
    EXPECT_EQ(border, Rect(100, 200, 15, 11));
    EXPECT_EQ(draws[4].texture, widget->getFontPtr()->getTexture().get());

    widget->showProgress(false);
    widget->setPercent(0.0f);
    EXPECT_EQ(drawn(widget).size(), 5u) << "no sector while hidden";
    EXPECT_TRUE(recorder.record(MAP, [&] { widget->drawSelf(MAP); }).empty());
}

}

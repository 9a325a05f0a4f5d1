// One panel per kind of layout drawn in a real GL context on a bare X server
// and read back as a frame: the children show where the layout put them, and
// the panel shows through the gaps. Skipped without a display.
#include "framework/core/EventDispatcher.h"
#include "framework/ui/UIWidget.h"
#include "framework/ui/layouts/UIAnchorLayout.h"
#include "framework/ui/layouts/UIGridLayout.h"
#include "framework/ui/layouts/UIHorizontalLayout.h"
#include "framework/ui/layouts/UIVerticalLayout.h"
#include "support/GlDrawTarget.h"
#include "support/LogCapture.h"

// Last: it brings in Xlib, whose macros (None) would break the headers above.
#include "support/GraphicsTest.h"

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr Size PanelViewport{240, 160};
const Color panelColor(90, 90, 90, 255);
const Color childColors[] = {{220, 40, 40, 255}, {40, 200, 60, 255}, {40, 80, 230, 255}, {230, 210, 30, 255}};

struct Panel
{
    const char* name;
    // Lays the panel's four children out.
    std::function<void(const UIWidgetPtr& panel)> layOut;
    std::vector<Rect> placed;
    // Points inside the panel that no child covers.
    std::vector<Point> gaps;
};

// Children are drawn in order and edges are inclusive, so a child anchored at
// its neighbour's far edge covers that edge's pixels.
Color colorOnTop(const std::vector<Rect>& placed, const Point& point)
{
    for (size_t i = placed.size(); i-- > 0;) {
        if (placed[i].containsPoint(point))
            return childColors[i];
    }
    return panelColor;
}

Rgba rgba(const Color& color)
{
    return {static_cast<uint8_t>(color.getRed()), static_cast<uint8_t>(color.getGreen()),
            static_cast<uint8_t>(color.getBlue()), static_cast<uint8_t>(color.getAlpha())};
}

class LayoutScreenshot : public GraphicsTest
{
protected:
    LogCapture log;
};

}

TEST_F(LayoutScreenshot, EachKindOfLayoutPlacesItsPanel)
{
    setViewport(PanelViewport);
    // The panel is (20, 20) 200 x 120 with paddings of 4; the children start
    // 30 x 20 each at (300, 300), off the panel.
    const Panel panels[] = {
        {"horizontal",
         [](const UIWidgetPtr& panel) {
             const auto layout = std::make_shared<UIHorizontalLayout>(panel);
             panel->setLayout(layout);
             layout->setSpacing(6);
         },
         {{24, 24, 30, 112}, {60, 24, 30, 112}, {96, 24, 30, 112}, {132, 24, 30, 112}},
         {{57, 80}, {200, 80}}},
        {"vertical",
         [](const UIWidgetPtr& panel) {
             const auto layout = std::make_shared<UIVerticalLayout>(panel);
             panel->setLayout(layout);
             layout->setAlignBottom(true);
         },
         {{24, 55, 192, 20}, {24, 75, 192, 20}, {24, 95, 192, 20}, {24, 115, 192, 20}},
         {{100, 40}}},
        {"grid",
         [](const UIWidgetPtr& panel) {
             const auto layout = std::make_shared<UIGridLayout>(panel);
             panel->setLayout(layout);
             layout->setCellSize({40, 30});
             layout->setCellSpacing(8);
             layout->setFlow(true);
         },
         {{24, 24, 40, 30}, {72, 24, 40, 30}, {120, 24, 40, 30}, {168, 24, 40, 30}},
         {{68, 40}, {100, 70}}},
        {"anchor",
         [](const UIWidgetPtr& panel) {
             const UIWidgetList children = panel->getChildren();
             children[0]->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
             children[0]->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
             children[1]->addAnchor(Fw::AnchorTop, "prev", Fw::AnchorBottom);
             children[1]->addAnchor(Fw::AnchorLeft, "prev", Fw::AnchorRight);
             children[2]->centerIn("parent");
             children[3]->addAnchor(Fw::AnchorBottom, "parent", Fw::AnchorBottom);
             children[3]->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
             children[3]->addAnchor(Fw::AnchorRight, "parent", Fw::AnchorRight);
         },
         {{24, 24, 30, 20}, {53, 43, 30, 20}, {105, 70, 30, 20}, {24, 116, 192, 20}},
         {{150, 30}, {30, 90}}},
    };
    for (const Panel& p : panels) {
        const auto panel = std::make_shared<UIWidget>();
        panel->setRect({20, 20, 200, 120});
        panel->setPadding(4);
        panel->setBackgroundColor(panelColor);
        for (const Color& color : childColors) {
            const auto child = std::make_shared<UIWidget>();
            child->setRect({300, 300, 30, 20});
            child->setBackgroundColor(color);
            panel->addChild(child);
        }
        p.layOut(panel);
        g_dispatcher.poll();

        clear({0, 0, 0, 255});
        {
            const GlDrawTarget target;
            panel->draw(Rect(Point(0, 0), PanelViewport), FOREGROUND_UI);
        }
        const Frame frame = readFrame();
        for (size_t i = 0; i < p.placed.size(); ++i) {
            const Rect rect = panel->getChildByIndex(static_cast<int32_t>(i + 1))->getRect();
            EXPECT_EQ(rect, p.placed[i]) << p.name << ", child " << i;
            for (const Point& corner : {rect.getTopLeft(), rect.getBottomRight(), rect.getCenter()})
                EXPECT_EQ(frame.at(corner.x, corner.y), rgba(colorOnTop(p.placed, corner)))
                    << p.name << ", child " << i << " at " << corner;
        }
        for (const Point& gap : p.gaps)
            EXPECT_EQ(frame.at(gap.x, gap.y), rgba(panelColor)) << p.name << ", gap at " << gap;
        EXPECT_EQ(frame.at(10, 10), (Rgba{0, 0, 0, 255})) << p.name << ": outside the panel";
        EXPECT_TRUE(frameMatches(std::string("layout-") + p.name)) << p.name;
        panel->destroy();
    }
    EXPECT_EQ(log.count(Fw::LogError), 0);
}

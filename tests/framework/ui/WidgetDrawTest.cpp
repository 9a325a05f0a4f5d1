/*
 * Draws small widget trees and checks what reaches the draw pool: the fills and outlines, with the
 * clip, opacity, transforms, shader and draw order in force for each. A test builds panels with
 * the fixture's helpers, draws the tree through drawTree and reads the result from the shared
 * recorder. The records are emptied before each drawing, so a test can change a widget, draw again
 * and compare only the new draws.
 */
#include "support/WidgetTest.h"

#include "framework/html/HtmlNode.h"

namespace {

class WidgetDrawTest : public WidgetTest
{
protected:
    // Draws the widget over its own rectangle, as the manager draws the root.
    void drawTree(const UIWidgetPtr& widget, DrawPoolType type = FOREGROUND_UI)
    {
        // Only the records are emptied. The clip, opacity and saved transforms carry over, which
        // lets a test preset pool.clip and lets the two checks below notice state that a widget
        // left behind.
        pool.draws.clear();
        pool.calls.clear();
        widget->draw(widget->getRect(), type);
        EXPECT_TRUE(pool.saved.empty()) << "every pushed transform is popped";
        EXPECT_EQ(pool.opacity, 1.0f) << "the opacity is restored";
    }

    // A panel with a background of the colour, at the rectangle.
    UIWidgetPtr panel(const std::string& id, const Rect& rect, const Color& background)
    {
        UIWidgetPtr widget = make(id);
        widget->setRect(rect);
        widget->setBackgroundColor(background);
        return widget;
    }

    DrawRecorder pool;
    // The recorder prints colours as alpha, blue, green, red: this red reads ff0000ff and the blue
    // below reads ffff0000.
    const Color red{255, 0, 0, 255};
    const Color blue{0, 0, 255, 255};
};

}

TEST_F(WidgetDrawTest, ABackgroundNeedsAnAlphaAboveTheVisibleMinimum)
{
    struct Case
    {
        float alpha;
        Strings draws;
    };
    // The minimum lies between the first two alphas. 0.004 of 255 is 1.02 and arrives as the alpha
    // byte 01 in 01ff0000, while 0.002 records no fill at all.
    const Case cases[] = {
        {0.002f, {}},
        {0.004f, {"fill 0,0 10x10 01ff0000"}},
        {1.0f, {"fill 0,0 10x10 ffff0000"}},
    };
    for (const Case& c : cases) {
        const UIWidgetPtr widget = panel("w", {0, 0, 10, 10}, Color(0.0f, 0.0f, 1.0f, c.alpha));
        drawTree(widget);
        EXPECT_EQ(pool.drawTexts(), c.draws) << "alpha " << c.alpha;
    }
}

TEST_F(WidgetDrawTest, BordersAreFilledEdgesDrawnOverTheBackground)
{
    const UIWidgetPtr widget = panel("w", {0, 0, 10, 10}, red);
    widget->setBorderWidthTop(2);
    drawTree(widget);
    // No border colour was set, so the edge is black. The three sides without a width record
    // nothing.
    EXPECT_EQ(pool.drawTexts(), (Strings{"fill 0,0 10x10 ff0000ff", "fill 0,0 10x2 ff000000"}));

    // This sets all four widths and so replaces the top width of 2. The wider left edge must be
    // set after it, or it would be reset to 1.
    widget->setBorderWidth(1);
    widget->setBorderColorRight(blue);
    widget->setBorderWidthLeft(3);
    widget->setRect({5, 6, 10, 20});
    drawTree(widget);
    // The edges come as top, right, bottom, left and lie inside the rectangle: the right one
    // starts at x 5 + 10 - 1 = 14, the bottom one at y 6 + 20 - 1 = 25. Each spans its full side,
    // so they overlap in the corners and the left edge, drawn last, covers them.
    EXPECT_EQ(pool.drawTexts(), (Strings{"fill 5,6 10x20 ff0000ff", "fill 5,6 10x1 ff000000",
                                         "fill 14,6 1x20 ffff0000", "fill 5,25 10x1 ff000000",
                                         "fill 5,6 3x20 ff000000"}));
}

TEST_F(WidgetDrawTest, EachPartGoesToItsDrawOrderAndBack)
{
    const UIWidgetPtr widget = panel("w", {0, 0, 4, 4}, red);
    widget->setBorderWidth(1);
    widget->setBackgroundDrawOrder(2);
    widget->setBorderDrawOrder(9);
    drawTree(widget);
    // One background and four edges. The background keeps its order of 2, but the border's 9
    // arrives as 4, and the pool's own order is 0 again at the end.
    ASSERT_EQ(pool.draws.size(), 5u);
    EXPECT_EQ(pool.draws[0].order, 2);
    for (size_t i = 1; i < pool.draws.size(); ++i)
        EXPECT_EQ(pool.draws[i].order, 4);
    EXPECT_EQ(pool.order, 0);
}

TEST_F(WidgetDrawTest, TheBackgroundRectangleOffsetsAndResizesTheBackground)
{
    const UIWidgetPtr widget = panel("w", {10, 10, 20, 20}, red);
    widget->setBackgroundOffset({2, 3});
    drawTree(widget);
    // The offset moves the fill to 10 + 2, 10 + 3. Until a background size is set, the fill takes
    // the widget's 20x20; the offset still applies once there is one.
    EXPECT_EQ(pool.drawTexts(), Strings{"fill 12,13 20x20 ff0000ff"}) << "an invalid rectangle keeps the size";
    widget->setBackgroundSize({5, 6});
    drawTree(widget);
    EXPECT_EQ(pool.drawTexts(), Strings{"fill 12,13 5x6 ff0000ff"});
}

TEST_F(WidgetDrawTest, ChildrenAreDrawnInOrderAfterTheirParent)
{
    const UIWidgetPtr parent = panel("p", {0, 0, 100, 100}, red);
    parent->addChild(panel("a", {10, 10, 10, 10}, blue));
    parent->addChild(panel("b", {15, 15, 10, 10}, red));
    child(parent, "a")->addChild(panel("a1", {12, 12, 2, 2}, red));
    drawTree(parent);
    // The walk is depth first: "a1" comes right after its parent "a" and before "b", so "b" covers
    // both where they overlap.
    EXPECT_EQ(pool.drawTexts(), (Strings{"fill 0,0 100x100 ff0000ff", "fill 10,10 10x10 ffff0000",
                                         "fill 12,12 2x2 ff0000ff", "fill 15,15 10x10 ff0000ff"}));
    // Raising "a" moves it behind "b" in the drawing order, so "b" is now the first child drawn,
    // at index 1 after the parent.
    child(parent, "a")->raise();
    drawTree(parent);
    EXPECT_EQ(pool.drawTexts()[1], "fill 15,15 10x10 ff0000ff");
}

TEST_F(WidgetDrawTest, ChildrenThatCannotBeSeenAreSkipped)
{
    // A transparent parent records no fill of its own, so the number of draws depends on the child
    // alone.
    const UIWidgetPtr parent = panel("p", {0, 0, 100, 100}, Color::alpha);
    // Culling aside: only the rules of each child are at stake here.
    parent->setOverflowType(OverflowType::Visible);
    struct Case
    {
        std::string name;
        std::function<void(UIWidget&)> change;
        bool drawn;
    };
    const Case cases[] = {
        {"plain", [](UIWidget&) {}, true},
        {"hidden", [](UIWidget& w) { w.hide(); }, false},
        {"hidden by its parent only", [](UIWidget& w) { w.getChildren().front()->hide(); }, true},
        {"opacity 0.003", [](UIWidget& w) { w.setOpacity(0.003f); }, false},
        {"opacity 0.004", [](UIWidget& w) { w.setOpacity(0.004f); }, true},
        {"display none", [](UIWidget& w) { w.setDisplay(DisplayType::None); }, false},
        {"invalid rectangle", [](UIWidget& w) { w.setRect({}); }, false},
        {"invalid rectangle from HTML", [](UIWidget& w) {
             w.setRect({});
             w.setHtmlNode(HtmlNode::createElement("div"));
         },
         true},
    };
    for (const Case& c : cases) {
        // The inner child has no background and records nothing in any case. It is there for the
        // case that hides it, which must not affect the widget around it.
        const UIWidgetPtr widget = panel("c", {10, 10, 10, 10}, blue);
        widget->addChild(make("inner"));
        parent->addChild(widget);
        c.change(*widget);
        drawTree(parent);
        EXPECT_EQ(pool.draws.size(), c.drawn ? 1u : 0u) << c.name;
        // Empties the parent so that the next case's "c" is its only child and the count stays 0
        // or 1.
        parent->destroyChildren();
    }
}

TEST_F(WidgetDrawTest, AChildOutsideItsParentIsDrawnOnlyWhenTheOverflowIsVisible)
{
    const UIWidgetPtr parent = panel("p", {0, 0, 50, 50}, Color::alpha);
    const UIWidgetPtr outside = panel("c", {80, 80, 10, 10}, blue);
    // Clipping makes the child set a clip of its own, which the last check needs to see which
    // visible rectangle it was handed.
    outside->setClipping(true);
    parent->addChild(outside);

    EXPECT_EQ(parent->getOverflow(), OverflowType::Hidden);
    drawTree(parent);
    EXPECT_TRUE(pool.draws.empty());

    parent->setOverflowType(OverflowType::Visible);
    drawTree(parent);
    ASSERT_EQ(pool.draws.size(), 1u);
    // The intersection of 80,80 10x10 with the parent's 0,0 50x50 would be empty, so the parent's
    // area is passed on uncut.
    EXPECT_EQ(pool.draws[0].clip, Rect(0, 0, 50, 50)) << "it gets the parent's whole visible rectangle";
}

TEST_F(WidgetDrawTest, AClippingWidgetClipsItselfToItsVisibleAreaAndItsChildrenToItsPaddings)
{
    const UIWidgetPtr parent = panel("p", {0, 0, 100, 100}, Color::alpha);
    const UIWidgetPtr clipper = panel("clip", {50, 50, 100, 100}, red);
    clipper->setClipping(true);
    clipper->setPadding(10);
    clipper->addChild(panel("c", {55, 55, 20, 20}, blue));
    parent->addChild(clipper);
    // A known clip to return to; drawTree does not reset it.
    pool.clip = Rect(0, 0, 1000, 1000);

    drawTree(parent);
    ASSERT_EQ(pool.draws.size(), 2u);
    // The widget reaches from 50 to 150 but its parent ends at 100, which leaves 50,50 50x50. For
    // the child, the padding of 10 moves the start to 60,60 and the parent still cuts at 100,
    // which leaves 40x40.
    EXPECT_EQ(pool.draws[0].clip, Rect(50, 50, 50, 50));
    EXPECT_EQ(pool.draws[1].clip, Rect(60, 60, 40, 40));
    EXPECT_EQ(pool.clip, Rect(0, 0, 1000, 1000)) << "the clip is restored";

    // Without clipping, no clip changes.
    clipper->setClipping(false);
    drawTree(parent);
    EXPECT_TRUE(pool.calls.empty());
}

TEST_F(WidgetDrawTest, OpacityIsTheLowestAlongTheChain)
{
    const UIWidgetPtr parent = panel("p", {0, 0, 100, 100}, red);
    const UIWidgetPtr half = panel("half", {10, 10, 50, 50}, red);
    half->setOpacity(0.5f);
    half->addChild(panel("more", {20, 20, 5, 5}, red));
    half->addChild(panel("less", {30, 30, 5, 5}, red));
    child(half, "more")->setOpacity(0.8f);
    child(half, "less")->setOpacity(0.25f);
    parent->addChild(half);
    parent->addChild(panel("after", {70, 70, 5, 5}, red));

    drawTree(parent);
    std::vector<float> opacities;
    for (const RecordedDraw& draw : pool.draws)
        opacities.push_back(draw.opacity);
    // In drawing order: parent, half, more, less, after. The values are not multiplied: "more"
    // gets the lower of 0.5 and 0.8, not 0.4, and "less" gets 0.25, not 0.125. The last 1.0 shows
    // that the opacity of "half" ends with its subtree.
    EXPECT_EQ(opacities, (std::vector<float>{1.0f, 0.5f, 0.5f, 0.25f, 1.0f}));
}

TEST_F(WidgetDrawTest, ARotatedWidgetTurnsItselfAndItsChildrenAroundItsCentre)
{
    const UIWidgetPtr parent = panel("p", {0, 0, 100, 100}, Color::alpha);
    // The odd sizes put the centre on a whole pixel: 10 + 20 = 30 and 20 + 10 = 30.
    const UIWidgetPtr turned = panel("t", {10, 20, 41, 21}, red);
    turned->setRotation(90.0f);
    turned->addChild(panel("c", {15, 25, 5, 5}, blue));
    parent->addChild(turned);
    parent->addChild(panel("after", {70, 70, 5, 5}, blue));

    drawTree(parent);
    ASSERT_EQ(pool.draws.size(), 3u);
    // The pivot, then 90 degrees in radians. The child carries this one entry too: it turns around
    // its parent's centre and adds no transform of its own, and the sibling drawn later has none.
    const Strings rotation{"30,30 1.5708"};
    EXPECT_EQ(pool.draws[0].transforms, rotation);
    EXPECT_EQ(pool.draws[1].transforms, rotation);
    EXPECT_TRUE(pool.draws[2].transforms.empty());

    turned->setRotation(0.0f);
    drawTree(parent);
    EXPECT_TRUE(pool.calls.empty()) << "no rotation, no transform";
}

TEST_F(WidgetDrawTest, AShaderWrapsTheWidgetsOwnDraws)
{
    const ShaderProgramPtr glow = pool.addShader("glow");
    const UIWidgetPtr parent = panel("p", {0, 0, 100, 100}, red);
    parent->setShader("glow");
    parent->addChild(panel("c", {5, 5, 5, 5}, red));
    // Runs the queued events before drawing, so that anything setShader has left to them is done.
    poll();
    drawTree(parent);
    ASSERT_EQ(pool.draws.size(), 2u);
    EXPECT_EQ(pool.draws[0].shader, "glow");
    // Unlike opacity and rotation, a shader is not passed on to the children.
    EXPECT_EQ(pool.draws[1].shader, "");
}

TEST_F(WidgetDrawTest, OnlyTheInterfacePoolGetsTheWidgetsDrawn)
{
    const UIWidgetPtr parent = panel("p", {0, 0, 100, 100}, red);
    parent->addChild(panel("c", {5, 5, 5, 5}, red));
    // Both panels have a visible background, so it is the pool type alone that keeps them from
    // being drawn.
    drawTree(parent, FOREGROUND_MAP);
    EXPECT_TRUE(pool.draws.empty());
}

TEST_F(WidgetDrawTest, DebugBoxesOutlineEveryChild)
{
    const UIWidgetPtr parent = panel("p", {0, 0, 100, 100}, Color::alpha);
    parent->addChild(panel("a", {5, 5, 5, 5}, Color::alpha));
    parent->addChild(panel("b", {20, 20, 5, 5}, Color::alpha));
    parent->focusChild(child(parent, "b"), Fw::ActiveFocusReason);
    g_ui.setDebugBoxesDrawing(true);
    drawTree(parent);
    // The flag belongs to the global g_ui and would outlast this test, so it is switched off
    // straight after the drawing.
    g_ui.setDebugBoxesDrawing(false);
    // The focused child is outlined in yellow, ff00ffff, the other in green. The root itself gets
    // no box.
    EXPECT_EQ(pool.drawTexts(), (Strings{"outline 1 5,5 5x5 ff00ff00", "outline 1 20,20 5x5 ff00ffff"}));
}

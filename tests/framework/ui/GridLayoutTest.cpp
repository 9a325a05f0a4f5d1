/*
 * Checks the positions, sizes and counts a UIGridLayout produces for a small widget tree. The
 * fixture builds a parent at the origin whose children start outside it, so an expected point is
 * simply column and row times the cell pitch, and an untouched child is recognisable. The tests
 * then change the layout through setters or a style node and read the rectangles straight away,
 * since those changes place the children synchronously. Only the parent's own resize to fit its
 * children waits for a poll.
 */
#include "support/WidgetTest.h"

#include "framework/ui/layouts/UIGridLayout.h"

namespace {

class GridLayoutTest : public WidgetTest
{
protected:
    // A parent of the given padding width (height 200) with count children
    // starting at (500, 500) 1 x 1, and a grid that updates once asked.
    UIWidgetPtr grid(int32_t paddingWidth, int count, UIGridLayoutPtr& layout)
    {
        // Children stay at (500, 500) until a later setter or update() runs the layout, because
        // they are added while updates are off.
        const UIWidgetPtr parent = make("grid");
        parent->setRect({0, 0, paddingWidth, 200});
        layout = std::make_shared<UIGridLayout>(parent);
        parent->setLayout(layout);
        layout->disableUpdates();
        for (int i = 0; i < count; ++i) {
            const UIWidgetPtr child = make("c" + std::to_string(i));
            child->setRect({500, 500, 1, 1});
            parent->addChild(child);
        }
        layout->enableUpdates();
        return parent;
    }
    // The index is 1-based: at(parent, 1) is the first child.
    static Point at(const UIWidgetPtr& parent, int index) { return parent->getChildByIndex(index)->getPosition(); }
};

}

TEST_F(GridLayoutTest, FlowFitsTheColumnsIntoTheWidth)
{
    UIGridLayoutPtr layout;
    const UIWidgetPtr parent = grid(100, 7, layout);
    parent->getChildByIndex(3)->hide();
    // Read before the grid is configured, as a hidden child is skipped by the placement and must
    // keep this position.
    const Point hidden = at(parent, 3);
    layout->setCellSize({30, 10});
    layout->setCellSpacing(5);
    layout->setFlow(true);
    // Three cells and two gaps fill the width exactly: 3 * 30 + 2 * 5 = 100.
    EXPECT_EQ(layout->getNumColumns(), 3);
    EXPECT_EQ(layout->getNumLines(), 3) << "seven children, the hidden one counted";
    // Child 4 takes the third column because hidden child 3 uses up no cell. Rows are 10 + 5 = 15
    // apart.
    const std::vector<Point> expected = {{0, 0}, {35, 0}, hidden, {70, 0}, {0, 15}, {35, 15}, {70, 15}};
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(at(parent, i), expected[i - 1]) << "child " << i;
    EXPECT_EQ(parent->getChildByIndex(1)->getSize(), Size(30, 10));

    // A narrower parent takes fewer columns; turning flow off keeps the counts.
    parent->setWidth(65);
    // 2 * 30 + 5 = 65 still fits, and seven children in twos need four lines.
    EXPECT_EQ(layout->getNumColumns(), 2);
    EXPECT_EQ(layout->getNumLines(), 4);
    // Flow must be off before the parent widens, or a width of 300 would give eight columns.
    layout->setFlow(false);
    parent->setWidth(300);
    EXPECT_EQ(layout->getNumColumns(), 2);
    EXPECT_EQ(at(parent, 4), Point(0, 15)) << "the third visible child opens the second row";
}

TEST_F(GridLayoutTest, AutoSpacingSpreadsTheColumnsOverTheWidth)
{
    UIGridLayoutPtr layout;
    const UIWidgetPtr parent = grid(100, 4, layout);
    layout->setCellSize({30, 10});
    layout->setNumColumns(3);
    const ZRMLNodePtr style = ZRMLNode::create("layout");
    style->addChild(ZRMLNode::create("auto-spacing", "true"));
    // The spacing is the width left over, shared between the gaps: (100 - 3 * 30) / 2 = 5.
    layout->applyStyle(style);
    EXPECT_EQ(at(parent, 1), Point(0, 0));
    EXPECT_EQ(at(parent, 2), Point(35, 0));
    EXPECT_EQ(at(parent, 3), Point(70, 0));
    EXPECT_EQ(at(parent, 4), Point(0, 15)) << "the same spacing between the rows";

    // Wider cells than the width: the spacing turns negative.
    layout->setCellWidth(60);
    // (100 - 3 * 60) / 2 = -40, so neighbouring cells overlap and start 20 apart.
    EXPECT_EQ(at(parent, 2), Point(60 - 40, 0));
    EXPECT_EQ(at(parent, 3), Point(40, 0));
}

TEST_F(GridLayoutTest, TheLineLimitLeavesTheRestWhereTheyWere)
{
    struct Case
    {
        const char* name;
        uint8_t columns;
        uint16_t lines;
        int placed;
    };
    // The number placed is lines times columns, with 0 columns taken as 1 and 0 lines meaning no
    // limit.
    const Case cases[] = {
        {"2 lines of 3 columns", 3, 2, 6},
        {"no limit", 3, 0, 9},
        {"0 columns are placed as one, and limited as one", 0, 2, 2},
        {"0 columns without a limit", 0, 0, 9},
    };
    for (const Case& c : cases) {
        UIGridLayoutPtr layout;
        const UIWidgetPtr parent = grid(200, 9, layout);
        // Both counts are set with updates off: a pass after the columns alone would have no line
        // limit and would move all nine children off their starting point.
        layout->disableUpdates();
        layout->setNumColumns(c.columns);
        layout->setNumLines(c.lines);
        layout->enableUpdates();
        layout->update();
        for (int i = 1; i <= 9; ++i) {
            // No cell of this 200 x 200 parent reaches (500, 500), so a child still there was not
            // placed.
            const bool placed = at(parent, i) != Point(500, 500);
            EXPECT_EQ(placed, i <= c.placed) << c.name << ", child " << i;
        }
        const int columns = std::max<int>(c.columns, 1);
        // Cells are 16 x 16 by default, so the second child goes below the first in a single
        // column and beside it otherwise.
        EXPECT_EQ(at(parent, 2), columns == 1 ? Point(0, 16) : Point(16, 0)) << c.name;
        EXPECT_EQ(layout->getNumColumns(), c.columns) << c.name << ": the stored count stays";
        parent->destroy();
    }
}

TEST_F(GridLayoutTest, FlowBeyond255ColumnsPlacesEveryChild)
{
    UIGridLayoutPtr layout;
    const UIWidgetPtr parent = grid(1000, 400, layout);
    layout->disableUpdates();
    layout->setCellSize({3, 3});
    layout->setFlow(true);
    layout->enableUpdates();
    layout->update();
    // The getter reports at most 255, while placement goes by the real 1000 / 3 = 333 columns, as
    // the positions below show.
    EXPECT_EQ(layout->getNumColumns(), 255) << "333 columns, kept within the field";
    EXPECT_EQ(layout->getNumLines(), 2);
    EXPECT_EQ(at(parent, 333), Point(332 * 3, 0));
    EXPECT_EQ(at(parent, 334), Point(0, 3));
    // Child 400 is the 67th in the second row, hence column offset 66.
    EXPECT_EQ(at(parent, 400), Point(66 * 3, 3));
}

TEST_F(GridLayoutTest, MarginsShrinkTheCellAndTheVirtualOffsetMovesIt)
{
    UIGridLayoutPtr layout;
    const UIWidgetPtr parent = grid(100, 2, layout);
    parent->setPaddingLeft(4);
    parent->setPaddingTop(6);
    const UIWidgetPtr second = parent->getChildByIndex(2);
    second->setMarginLeft(1);
    second->setMarginTop(2);
    second->setMarginRight(3);
    second->setMarginBottom(4);
    layout->setCellSize({20, 20});
    layout->setNumColumns(2);
    // The cell starts after the padding and one 20-pixel column; left and top margins shift the
    // child inside it, and all four reduce its size, to 16 x 14.
    EXPECT_EQ(second->getRect(), Rect(4 + 20 + 1, 6 + 2, 20 - 1 - 3, 20 - 2 - 4));
    parent->setVirtualOffset({10, 5});
    // The virtual offset is subtracted, so the first child lands at (-6, 1), outside the padding.
    EXPECT_EQ(parent->getChildByIndex(1)->getRect(), Rect(4 - 10, 6 - 5, 20, 20));
}

TEST_F(GridLayoutTest, FitChildrenSetsTheParentsHeightToTheRowsUsed)
{
    UIGridLayoutPtr layout;
    const UIWidgetPtr parent = grid(100, 3, layout);
    parent->setPaddingTop(2);
    parent->setPaddingBottom(3);
    layout->setNumColumns(2);
    layout->setCellSpacing(4);
    layout->setFitChildren(true);
    EXPECT_EQ(parent->getHeight(), 200) << "resized at the end of the poll";
    poll();
    // Three children in two columns use two rows: the second starts at 16 + 4 = 20 and is 16 high,
    // and the paddings add 2 + 3, giving 41.
    EXPECT_EQ(parent->getHeight(), 16 + 20 + 2 + 3);
    EXPECT_EQ(parent->getWidth(), 100) << "the width is never changed";

    // Nothing visible: only the paddings.
    for (const UIWidgetPtr& child : parent->getChildren())
        child->hide();
    poll();
    EXPECT_EQ(parent->getHeight(), 5);
}

TEST_F(GridLayoutTest, StyleKeysKeepTheLowBitsOfTheirFields)
{
    struct Case
    {
        const char* key;
        const char* value;
        std::function<int(const UIGridLayout&)> read;
        int stored;
    };
    // Oversized values wrap instead of being clamped: 300 - 256 = 44, 257 - 256 = 1 and 65538 -
    // 65536 = 2. The cell size is read as width * 100 + height, so 716 shows that setting the
    // width to 7 left the default height of 16 alone.
    const Case cases[] = {
        {"cell-spacing", "300", [](const UIGridLayout& g) { return g.getCellSpacing(); }, 44},
        {"num-columns", "257", [](const UIGridLayout& g) { return g.getNumColumns(); }, 1},
        {"num-lines", "65538", [](const UIGridLayout& g) { return g.getNumLines(); }, 2},
        {"cell-size", "12 34",
         [](const UIGridLayout& g) { return g.getCellSize().width() * 100 + g.getCellSize().height(); }, 1234},
        {"cell-width", "7",
         [](const UIGridLayout& g) { return g.getCellSize().width() * 100 + g.getCellSize().height(); }, 716},
        {"cell-height", "9",
         [](const UIGridLayout& g) { return g.getCellSize().width() * 100 + g.getCellSize().height(); }, 1609},
    };
    for (const Case& c : cases) {
        UIGridLayoutPtr layout;
        const UIWidgetPtr parent = grid(100, 1, layout);
        const ZRMLNodePtr style = ZRMLNode::create("layout");
        style->addChild(ZRMLNode::create(c.key, c.value));
        layout->applyStyle(style);
        EXPECT_EQ(c.read(*layout), c.stored) << c.key;
        parent->destroy();
    }
}

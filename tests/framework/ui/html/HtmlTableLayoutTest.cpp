// The two table passes on small trees of table parts: where the cells land on
// the grid (seen through the column width each cell is given), how columns
// grow and shrink, the heights of rows, groups and the table, and the second
// pass's share of the content width.
#include "HtmlLayoutFixture.h"

#include "framework/ui/html/HtmlTableLayout.h"

#include <functional>
#include <tuple>

namespace {

class HtmlTableLayoutTest : public HtmlLayoutTest
{
protected:
    void SetUp() override
    {
        HtmlLayoutTest::SetUp();
        screen = make("screen");
        screen->setRect({0, 0, 640, 480});
    }

    // A table part of the display with CSS width and height texts (empty: left as it is).
    UIWidgetPtr part(const std::string& id, DisplayType display, const UIWidgetPtr& parent,
                     const std::string& width = "auto", const std::string& height = "auto")
    {
        const UIWidgetPtr widget = element(id, display, parent);
        if (!width.empty())
            widget->setCssSize(true, width);
        if (!height.empty())
            widget->setCssSize(false, height);
        return widget;
    }
    // A part of a test class (one that counts or acts in a layout step),
    // set up as part() sets up the others.
    template <typename Widget>
    std::shared_ptr<Widget> partOf(const std::string& id, const char* tag, DisplayType display,
                                   const UIWidgetPtr& parent)
    {
        auto widget = std::make_shared<Widget>();
        widget->setId(id);
        widget->setHtmlNode(HtmlNode::createElement(tag));
        widget->setDisplay(display);
        parent->addChild(widget);
        widget->setCssSize(true, "auto");
        widget->setCssSize(false, "auto");
        return widget;
    }
    UIWidgetPtr table(const std::string& width = "auto", const UIWidgetPtr& parent = nullptr)
    {
        return part("table", DisplayType::Table, parent ? parent : screen, width);
    }
    UIWidgetPtr row(const UIWidgetPtr& parent, const std::string& id = "row")
    {
        return part(id, DisplayType::TableRow, parent);
    }
    // A cell: a CSS width such as "30px", or "auto" with the width it has now
    // (its preferred width), and attributes as name/value pairs.
    UIWidgetPtr cell(const UIWidgetPtr& row, const std::string& id, const std::string& width, int32_t autoWidth = 0,
                     std::vector<std::pair<std::string, std::string>> attributes = {})
    {
        const UIWidgetPtr widget = part(id, DisplayType::TableCell, row, width);
        if (width == "auto")
            widget->setWidth(autoWidth);
        for (auto& [name, value] : attributes)
            widget->getHtmlNode()->setAttribute(name, value);
        return widget;
    }

    UIWidgetPtr screen;
};

}

TEST_F(HtmlTableLayoutTest, SpansComeFromTheAttributeOrItsAlternative)
{
    const struct
    {
        const char* colspan;
        const char* colrows;
        int32_t columnSpan;
        int32_t rowSpan;
    } cases[] = {
        {nullptr, nullptr, 1, 1},
        {"2", nullptr, 2, 1},
        {"0", nullptr, 1, 1},
        {"-2", nullptr, 1, 1},
        {"abc", nullptr, 1, 1},
        {"", nullptr, 1, 1},
        {"5000", nullptr, 1000, 1},
        {"2.5", nullptr, 3, 1},
        // "colrows" stands in for a missing row span; the column span has no alternative.
        {nullptr, "3", 1, 3},
        {"4", "3", 4, 3},
    };
    for (const auto& c : cases) {
        const HtmlNodePtr node = HtmlNode::createElement("td");
        if (c.colspan)
            node->setAttribute("colspan", c.colspan);
        if (c.colrows)
            node->setAttribute("colrows", c.colrows);
        SCOPED_TRACE(fmt::format("colspan {} colrows {}", c.colspan ? c.colspan : "-", c.colrows ? c.colrows : "-"));
        EXPECT_EQ(getTableSpanAttribute(node, "colspan", {}), c.columnSpan);
        EXPECT_EQ(getTableSpanAttribute(node, "rowspan", "colrows"), c.rowSpan);
    }
    // A rowspan that is there wins over "colrows".
    const HtmlNodePtr node = HtmlNode::createElement("td");
    node->setAttribute("rowspan", "2");
    node->setAttribute("colrows", "3");
    EXPECT_EQ(getTableSpanAttribute(node, "rowspan", "colrows"), 2);
    EXPECT_EQ(getTableSpanAttribute(nullptr, "rowspan", "colrows"), 1);
}

// Column 0 is 10 wide and column 1 is 20 wide: an auto cell's width shows its column.
TEST_F(HtmlTableLayoutTest, CellsSkipColumnsThatSpansFromEarlierRowsHold)
{
    {
        SCOPED_TRACE("A (rowspan 2), B / C: C in column 1");
        const UIWidgetPtr t = table();
        const UIWidgetPtr r1 = row(t, "r1");
        const UIWidgetPtr r2 = row(t, "r2");
        cell(r1, "a", "10px", 0, {{"rowspan", "2"}});
        cell(r1, "b", "20px");
        const UIWidgetPtr c = cell(r2, "c", "auto");
        t->layoutHtmlTable();
        EXPECT_EQ(c->getWidth(), 20);
        EXPECT_EQ(t->getWidth(), 30);
        t->destroy();
    }
    {
        SCOPED_TRACE("A (colspan 2) / B (rowspan 2), C / D: D in column 1");
        const UIWidgetPtr t = table();
        const UIWidgetPtr r1 = row(t, "r1");
        const UIWidgetPtr r2 = row(t, "r2");
        const UIWidgetPtr r3 = row(t, "r3");
        const UIWidgetPtr a = cell(r1, "a", "auto", 0, {{"colspan", "2"}});
        cell(r2, "b", "10px", 0, {{"rowspan", "2"}});
        cell(r2, "c", "20px");
        const UIWidgetPtr d = cell(r3, "d", "auto");
        t->layoutHtmlTable();
        EXPECT_EQ(d->getWidth(), 20);
        EXPECT_EQ(a->getWidth(), 30) << "a spanning cell is as wide as its columns";
        t->destroy();
    }
    {
        SCOPED_TRACE("colrows 3 holds column 0 for three rows and widens no column");
        const UIWidgetPtr t = table();
        const UIWidgetPtr r1 = row(t, "r1");
        const UIWidgetPtr r2 = row(t, "r2");
        const UIWidgetPtr r3 = row(t, "r3");
        const UIWidgetPtr r4 = row(t, "r4");
        cell(r1, "a", "11px", 0, {{"colrows", "3"}});
        cell(r1, "b", "20px");
        const UIWidgetPtr c = cell(r2, "c", "auto");
        const UIWidgetPtr d = cell(r3, "d", "auto");
        const UIWidgetPtr e = cell(r4, "e", "auto");
        t->layoutHtmlTable();
        EXPECT_EQ(c->getWidth(), 20);
        EXPECT_EQ(d->getWidth(), 20);
        EXPECT_EQ(e->getWidth(), 11);
        EXPECT_EQ(t->getWidth(), 31) << "read as a column span it would give 6 + 6 + 20";
        t->destroy();
    }
}

// Spans read in one pass are kept for the next: a span set, removed, or
// brought by another node must still be read again.
TEST_F(HtmlTableLayoutTest, ASpanChangedBetweenPassesMovesTheCells)
{
    const UIWidgetPtr t = table();
    const UIWidgetPtr r1 = row(t, "r1");
    const UIWidgetPtr r2 = row(t, "r2");
    const UIWidgetPtr a = cell(r1, "a", "16px");
    cell(r1, "b", "20px");
    cell(r2, "c", "10px");
    cell(r2, "d", "30px");
    const HtmlNodePtr plain = a->getHtmlNode();
    // Made before the passes, so that nothing counts as a change when it takes a's place.
    const HtmlNodePtr spanning = HtmlNode::createElement("td");
    spanning->setAttribute("colspan", "2");

    // Without a span: 16 + 30. With a over two columns, b goes to a third:
    // 10 + 30 + 20.
    const struct
    {
        const char* step;
        std::function<void()> change;
        int32_t width;
    } steps[] = {
        {"first pass", [] {}, 46},
        {"colspan set", [&] { plain->setAttribute("colspan", "2"); }, 60},
        {"same again", [] {}, 60},
        {"colspan removed", [&] { plain->removeAttribute("colspan"); }, 46},
        {"node with a colspan", [&] { a->setHtmlNode(spanning); }, 60},
        {"node without", [&] { a->setHtmlNode(plain); }, 46},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.change();
        // The table's width from the last pass would widen the columns.
        t->setWidth(0);
        t->layoutHtmlTableWithColumns();
        EXPECT_EQ(t->getWidth(), s.width);
    }
    t->destroy();
}

TEST_F(HtmlTableLayoutTest, TheTablesOwnRowsComeFirstThenTheGroupsLastFirst)
{
    // Document order: group 1, a direct row, group 2. Grid order: the direct
    // row, group 2's row (whose first cell holds column 0 for two rows), group 1's.
    const UIWidgetPtr t = table();
    const UIWidgetPtr g1 = part("g1", DisplayType::TableRowGroup, t);
    const UIWidgetPtr direct = row(t, "direct");
    const UIWidgetPtr g2 = part("g2", DisplayType::TableFooterGroup, t);
    const UIWidgetPtr last = cell(row(g1, "g1row"), "last", "auto");
    const UIWidgetPtr first = cell(direct, "first", "auto");
    const UIWidgetPtr g2row = row(g2, "g2row");
    cell(g2row, "span", "10px", 0, {{"rowspan", "2"}});
    cell(g2row, "wide", "20px");
    t->layoutHtmlTable();
    EXPECT_EQ(first->getWidth(), 10);
    EXPECT_EQ(last->getWidth(), 20);
}

TEST_F(HtmlTableLayoutTest, ColumnsGrowToTheTableAndShrinkToTheRoomThereIs)
{
    // One row of cells, each "30px" (fixed) or "auto:30" (a preferred width of
    // 30); the cells' widths, then the column sum the row takes and the table's.
    const struct
    {
        const char* name;
        std::string tableWidth;
        int32_t parentWidth;
        std::vector<std::string> cells;
        std::vector<int32_t> widths;
        int32_t rowWidth;
        int32_t tableAfter;
    } cases[] = {
        {"the extra is shared by the free columns", "100px", 640, {"auto:30", "auto:50"}, {40, 60}, 100, 100},
        {"a fixed column takes none of it", "100px", 640, {"30px", "auto:50"}, {30, 70}, 100, 100},
        // Columns of 40 and 60; px cells keep their widths when they fit.
        {"all fixed: every column takes part", "100px", 640, {"30px", "50px"}, {30, 50}, 100, 100},
        {"the rest of an uneven share goes to the first", "101px", 640, {"auto:0", "auto:0"}, {51, 50}, 101, 101},
        {"an auto table in a narrower parent shrinks in proportion", "auto", 200,
         {"auto:100", "auto:120", "auto:80"}, {67, 80, 53}, 200, 200},
        {"fixed columns keep their widths while the free ones shrink", "auto", 200,
         {"50px", "auto:100", "auto:150"}, {50, 60, 90}, 200, 200},
        {"fixed columns above the room all shrink, px cells narrowed", "auto", 200, {"150px", "150px"}, {100, 100},
         200, 200},
        {"a table that fits keeps its columns", "auto", 640, {"auto:100", "auto:120"}, {100, 120}, 220, 220},
        {"a pixel table never shrinks", "150px", 100, {"auto:100", "auto:100"}, {100, 100}, 200, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UIWidgetPtr parent = part("parent", DisplayType::Block, screen, fmt::format("{}px", c.parentWidth));
        const UIWidgetPtr t = table(c.tableWidth, parent);
        const UIWidgetPtr r = row(t);
        std::vector<UIWidgetPtr> cells;
        for (const std::string& spec : c.cells) {
            if (spec.starts_with("auto:"))
                cells.push_back(cell(r, "c", "auto", std::stoi(spec.substr(5))));
            else
                cells.push_back(cell(r, "c", spec));
        }
        t->layoutHtmlTable();
        std::vector<int32_t> widths;
        for (const UIWidgetPtr& each : cells)
            widths.push_back(each->getWidth());
        EXPECT_EQ(widths, c.widths);
        EXPECT_EQ(t->getWidth(), c.tableAfter);
        EXPECT_EQ(r->getWidth(), c.rowWidth);
        parent->destroy();
    }
}

TEST_F(HtmlTableLayoutTest, ASpanningCellAsksEachColumnForAnEqualShareRoundedUp)
{
    const UIWidgetPtr t = table();
    const UIWidgetPtr a = cell(row(t, "r1"), "a", "101px", 0, {{"colspan", "2"}});
    const UIWidgetPtr r2 = row(t, "r2");
    const UIWidgetPtr b = cell(r2, "b", "auto");
    const UIWidgetPtr c = cell(r2, "c", "auto");
    t->layoutHtmlTable();
    EXPECT_EQ(b->getWidth(), 51);
    EXPECT_EQ(c->getWidth(), 51);
    EXPECT_EQ(a->getWidth(), 101) << "a px cell that fits keeps its width";
    EXPECT_EQ(t->getWidth(), 102);
}

TEST_F(HtmlTableLayoutTest, PercentCellsAndPaddingsCountInTheColumnsButNotTheTable)
{
    const UIWidgetPtr t = table("auto");
    t->setWidth(200);
    t->setPaddingLeft(5);
    t->setPaddingRight(5);
    const UIWidgetPtr r = row(t);
    // 25% of the 190 content: 48 (47.5 rounded half away), fixed.
    const UIWidgetPtr quarter = cell(r, "quarter", "25%");
    const UIWidgetPtr padded = cell(r, "padded", "auto", 20);
    padded->setPaddingLeft(4);
    padded->setPaddingRight(6);
    padded->setMarginLeft(3);
    t->layoutHtmlTable();
    // Free column: 20 + 3 + 10 = 33, grown by the rest of 190: 190 - 48 = 142.
    EXPECT_EQ(quarter->getWidth(), 48);
    EXPECT_EQ(padded->getWidth(), 142 - 3 - 10);
    EXPECT_EQ(t->getWidth(), 190) << "the column sum, the table's paddings not added";
    EXPECT_EQ(t->getCssWidth().pixels, 190);
    EXPECT_FALSE(t->getCssWidth().pending);
    EXPECT_EQ(t->getCssWidth().epoch, htmlLayoutEpoch());
}

TEST_F(HtmlTableLayoutTest, RowHeightsComeFromTheCellsAndAddUpInGroupsAndTheTable)
{
    const UIWidgetPtr t = table();
    const UIWidgetPtr caption = part("caption", DisplayType::TableCaption, t, "auto", "20px");
    const UIWidgetPtr group = part("body", DisplayType::TableRowGroup, t);
    const UIWidgetPtr r1 = row(group, "r1");
    const UIWidgetPtr r2 = row(group, "r2");
    const UIWidgetPtr tall = cell(r1, "tall", "30px", 0, {{"rowspan", "2"}});
    tall->setCssSize(false, "50px");
    const UIWidgetPtr beside = cell(r1, "beside", "20px");
    beside->setCssSize(false, "10px");
    const UIWidgetPtr low = cell(r2, "low", "20px");
    low->setCssSize(false, "fit-content");
    low->setHeight(0);
    r2->setMarginBottom(4);
    t->layoutHtmlTable();

    // 50 over two rows: at least 25 each.
    EXPECT_EQ(r1->getHeight(), 25);
    EXPECT_EQ(r2->getHeight(), 25);
    EXPECT_EQ(tall->getHeight(), 50) << "a px height is the cell's own";
    EXPECT_EQ(low->getHeight(), 25);
    EXPECT_EQ(group->getHeight(), 25 + 25 + 4);
    EXPECT_EQ(group->getWidth(), 50);
    EXPECT_EQ(caption->getWidth(), 50);
    EXPECT_EQ(caption->getHeight(), 20);
    EXPECT_EQ(t->getHeight(), 20 + 54);
}

TEST_F(HtmlTableLayoutTest, ACellOverSeveralRowsTakesTheHeightOfItsFirstRow)
{
    const struct
    {
        const char* name;
        int32_t rows;
        int32_t rowSpan;
        int32_t besideHeight;
        std::vector<int32_t> rowHeights;
        int32_t spanningHeight;
    } cases[] = {
        {"50 over two rows", 2, 2, 0, {25, 25}, 25},
        {"a taller neighbour in the first row", 2, 2, 40, {40, 25}, 40},
        {"a span of 5 cut at the last of 2 rows", 2, 5, 0, {25, 25}, 25},
        {"51 over three rows rounds up", 3, 3, 0, {17, 17, 17}, 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UIWidgetPtr t = table();
        std::vector<UIWidgetPtr> rows;
        for (int32_t i = 0; i < c.rows; ++i)
            rows.push_back(row(t, fmt::format("r{}", i)));
        const UIWidgetPtr spanning =
            cell(rows[0], "spanning", "10px", 0, {{"rowspan", std::to_string(c.rowSpan)}});
        spanning->setHeight(c.rows == 3 ? 51 : 50);
        if (c.besideHeight > 0) {
            const UIWidgetPtr beside = cell(rows[0], "beside", "10px");
            beside->setCssSize(false, fmt::format("{}px", c.besideHeight));
        }
        t->layoutHtmlTable();
        std::vector<int32_t> heights;
        for (const UIWidgetPtr& each : rows)
            heights.push_back(each->getHeight());
        EXPECT_EQ(heights, c.rowHeights);
        EXPECT_EQ(spanning->getHeight(), c.spanningHeight);
        t->destroy();
    }
}

TEST_F(HtmlTableLayoutTest, ACellsContentHeightStacksBlocksAndWrapsInlineRuns)
{
    const struct
    {
        const char* name;
        std::vector<std::tuple<DisplayType, int32_t, int32_t>> children;
        int32_t expected;
    } cases[] = {
        {"no children", {}, -1},
        {"blocks stack", {{DisplayType::Block, 50, 10}, {DisplayType::Block, 50, 20}}, 30},
        {"an inline run shares a line", {{DisplayType::InlineBlock, 40, 10}, {DisplayType::InlineBlock, 40, 15}}, 15},
        {"a run wider than the 100 content wraps",
         {{DisplayType::InlineBlock, 60, 10}, {DisplayType::InlineBlock, 60, 15}}, 25},
        {"a block ends the line", {{DisplayType::InlineBlock, 40, 10}, {DisplayType::Block, 40, 5}, {DisplayType::InlineBlock, 40, 7}}, 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UIWidgetPtr td = element("td", DisplayType::TableCell, screen, Size(110, 0));
        td->setPaddingLeft(5);
        td->setPaddingRight(5);
        for (const auto& [display, width, height] : c.children)
            element("child", display, td, Size(width, height));
        EXPECT_EQ(td->getTableCellContentHeight(), c.expected);
        td->destroy();
    }

    // Floats, absolute and hidden children and margins.
    const UIWidgetPtr td = element("td", DisplayType::TableCell, screen, Size(100, 0));
    element("float", DisplayType::Block, td, Size(10, 99))->setFloat(FloatMode::Left);
    element("absolute", DisplayType::Block, td, Size(10, 99))->setPositionType(PositionType::Absolute);
    element("gone", DisplayType::None, td, Size(10, 99));
    element("out", DisplayType::Block, td, Size(10, 99))->setInFlow(false);
    EXPECT_EQ(td->getTableCellContentHeight(), -1);
    const UIWidgetPtr block = element("block", DisplayType::Block, td, Size(10, 20));
    block->setMarginTop(3);
    block->setMarginBottom(-30);
    EXPECT_EQ(td->getTableCellContentHeight(), 0) << "an outer height below 0 counts as 0";
}

TEST_F(HtmlTableLayoutTest, ATableWithoutRowsOrCellsIsLeftAsItIs)
{
    const UIWidgetPtr t = table();
    t->setSize({33, 44});
    t->layoutHtmlTable();
    EXPECT_EQ(t->getSize(), Size(33, 44));
    const UIWidgetPtr r = row(t);
    element("text", DisplayType::Block, r, Size(5, 5));
    t->layoutHtmlTable();
    EXPECT_EQ(t->getSize(), Size(33, 44));
    // Other displays do nothing.
    const UIWidgetPtr block = element("block", DisplayType::Block, screen, Size(7, 7));
    cell(row(block), "c", "50px");
    block->layoutHtmlTable();
    EXPECT_EQ(block->getSize(), Size(7, 7));
}

// The second pass: columns by cell position, a content width to share.
TEST_F(HtmlTableLayoutTest, TheSecondPassSharesTheContentWidth)
{
    // "px:N" a cell of N px with paddings 5 and 5, "pc:N" a percent cell,
    // "min:N" an auto cell with a child of N px.
    const struct
    {
        const char* name;
        int32_t tableWidth;
        std::vector<std::vector<std::string>> rows;
        std::vector<std::vector<int32_t>> widths;
    } cases[] = {
        // A 100px width with paddings 5 and 5 holds 110 and asks 120; it keeps 110.
        {"fixed, percent and the rest", 400, {{"px:100", "pc:25", "min:50"}}, {{110, 100, 180}}},
        {"two auto columns share 101", 101, {{"min:0", "min:0"}}, {{51, 50}}},
        // Columns asking 300 and 200 scale by 0.8.
        {"300 and 200 in 400", 400, {{"px:280", "px:180"}}, {{230, 150}}},
        // Three columns asking 100: 66 each, the two missing pixels to the first.
        {"three of 100 in 200", 200, {{"px:80", "px:80", "px:80"}}, {{57, 57, 56}}},
        {"a minimum above its share", 100, {{"min:70", "min:0"}}, {{70, 30}}},
        {"a short row after a long one", 500,
         {{"px:80", "px:80", "px:80", "px:80", "px:80"}, {"min:0", "min:0", "min:0"}},
         {{90, 90, 90, 90, 90}, {100, 100, 100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UIWidgetPtr t = element("table", DisplayType::Table, screen, Size(c.tableWidth, 10));
        std::vector<std::vector<UIWidgetPtr>> cells;
        for (const auto& rowCells : c.rows) {
            const UIWidgetPtr r = element("row", DisplayType::TableRow, t);
            cells.emplace_back();
            for (const std::string& spec : rowCells) {
                const UIWidgetPtr td = element("td", DisplayType::TableCell, r, Size(1, 10));
                // px cells carry 5 px paddings on each side.
                td->setPaddingLeft(5);
                td->setPaddingRight(5);
                const int32_t value = std::stoi(spec.substr(spec.find(':') + 1));
                if (spec.starts_with("px:")) {
                    td->setCssSize(true, fmt::format("{}px", value));
                } else if (spec.starts_with("pc:")) {
                    td->setPaddingLeft(0);
                    td->setPaddingRight(0);
                    td->setCssSize(true, fmt::format("{}%", value));
                } else {
                    td->setPaddingLeft(0);
                    td->setPaddingRight(0);
                    td->setCssSize(true, "auto");
                    if (value > 0)
                        element("content", DisplayType::Block, td)->setCssSize(true, fmt::format("{}px", value));
                }
                cells.back().push_back(td);
            }
        }
        EXPECT_EQ(t->countTableColumns(), static_cast<int32_t>(c.widths.front().size()));
        t->distributeTableColumns();
        for (size_t r = 0; r < cells.size(); ++r) {
            std::vector<int32_t> widths;
            for (const UIWidgetPtr& td : cells[r])
                widths.push_back(td->getWidth());
            EXPECT_EQ(widths, c.widths[r]) << "row " << r;
        }
        t->destroy();
    }
}

TEST_F(HtmlTableLayoutTest, TheSecondPassCountsCellsNotSpansAndSkipsHiddenContent)
{
    const UIWidgetPtr t = element("table", DisplayType::Table, screen, Size(300, 10));
    const UIWidgetPtr group = element("group", DisplayType::TableHeaderGroup, t);
    const UIWidgetPtr r1 = element("r1", DisplayType::TableRow, group);
    const UIWidgetPtr wide = element("wide", DisplayType::TableCell, r1);
    wide->getHtmlNode()->setAttribute("colspan", "2");
    const UIWidgetPtr hiddenChild = element("hidden", DisplayType::Block, wide);
    hiddenChild->setCssSize(true, "250px");
    hiddenChild->setVisible(false);
    const UIWidgetPtr r2 = element("r2", DisplayType::TableRow, t);
    std::vector<UIWidgetPtr> cells;
    for (int i = 0; i < 3; ++i)
        cells.push_back(element("td", DisplayType::TableCell, r2));
    EXPECT_EQ(t->countTableColumns(), 3);
    t->distributeTableColumns();
    EXPECT_EQ(wide->getWidth(), 100) << "the spanning cell takes one column";
    for (const UIWidgetPtr& td : cells)
        EXPECT_EQ(td->getWidth(), 100);
    EXPECT_EQ(wide->getCssWidth().pixels, -1) << "widths written here are not marked resolved";

    hiddenChild->setVisible(true);
    t->distributeTableColumns();
    // 250 above the share of 100 takes it; the other two share 50 ...
    EXPECT_EQ(wide->getWidth(), 250);
    EXPECT_EQ(cells[1]->getWidth(), 25);
    EXPECT_EQ(cells[2]->getWidth(), 25);
}

TEST_F(HtmlTableLayoutTest, TheMinimumContentWidthAddsMarginsAndPaddingsAndStopsAtDepth32)
{
    const UIWidgetPtr outer = element("outer", DisplayType::Block, screen);
    outer->setCssSize(true, "auto");
    outer->setPaddingLeft(2);
    outer->setPaddingRight(3);
    outer->setMarginLeft(4);
    outer->setMarginRight(-9);
    const UIWidgetPtr leaf = element("leaf", DisplayType::Block, outer);
    leaf->setCssSize(true, "40px");
    leaf->setMarginLeft(1);
    leaf->setMarginRight(1);
    element("empty", DisplayType::Block, outer);
    // The leaf 40 + 2; the outer adds its left margin (a negative one counts 0) and paddings.
    EXPECT_EQ(leaf->getMinContentWidth(0), 42);
    EXPECT_EQ(outer->getMinContentWidth(0), 42 + 4 + 5);
    const UIWidgetPtr empty = element("bare", DisplayType::Block, screen);
    empty->setCssSize(true, "auto");
    empty->setPaddingLeft(10);
    EXPECT_EQ(empty->getMinContentWidth(0), 0) << "no content, no paddings";

    // A chain of 40 widgets: the leaf at depth 40 is past the limit.
    UIWidgetPtr chain = element("chain", DisplayType::Block, screen);
    const UIWidgetPtr top = chain;
    for (int i = 0; i < 40; ++i) {
        chain->setCssSize(true, "auto");
        chain = element("link", DisplayType::Block, chain);
    }
    chain->setCssSize(true, "30px");
    EXPECT_EQ(top->getMinContentWidth(0), 0);
    EXPECT_EQ(top->getMinContentWidth(-20), 30) << "from further up the same leaf is within reach";
}

// Products and sums that leave the int range are held at its ends.
TEST_F(HtmlTableLayoutTest, HugeWidthsAndSpansStayInRange)
{
    const UIWidgetPtr parent = part("parent", DisplayType::Block, screen, "100px");
    const UIWidgetPtr t = table("auto", parent);
    const UIWidgetPtr r = row(t);
    const UIWidgetPtr huge = cell(r, "huge", "auto", 2'000'000'000);
    const UIWidgetPtr also = cell(r, "also", "auto", 2'000'000'000);
    t->layoutHtmlTable();
    EXPECT_EQ(huge->getWidth(), 50);
    EXPECT_EQ(also->getWidth(), 50);
    EXPECT_EQ(t->getWidth(), 100);

    // A colspan of 5000 makes 1000 columns, each shrunk to its least, 1.
    const UIWidgetPtr capped = table("auto");
    const UIWidgetPtr spanning = cell(row(capped), "spanning", "auto", 5000, {{"colspan", "5000"}});
    capped->layoutHtmlTable();
    EXPECT_EQ(capped->getWidth(), 1000);
    EXPECT_EQ(spanning->getWidth(), 1000);

    const UIWidgetPtr wide = element("wide", DisplayType::Table, screen, Size(2'000'000'000, 10));
    const UIWidgetPtr wideRow = element("row", DisplayType::TableRow, wide);
    const UIWidgetPtr percent = element("td", DisplayType::TableCell, wideRow);
    percent->setCssSize(true, "1000000%");
    wide->distributeTableColumns();
    EXPECT_EQ(percent->getWidth(), 2'000'000'000);
}

namespace {

// A table that counts its first passes.
class CountingTable : public UIWidget
{
public:
    void layoutHtmlTable() override
    {
        ++layouts;
        UIWidget::layoutHtmlTable();
    }
    int32_t layouts = 0;
};

}

// However many of its parts a queue run sizes, and in whatever order, the
// table is laid out once, after them, with both passes.
TEST_F(HtmlTableLayoutTest, AQueueRunLaysATableOutOnceHoweverManyPartsAsk)
{
    g_lua.registerClass<CountingTable, UIWidget>();
    const auto countingTable = [this](const std::string& id) {
        return partOf<CountingTable>(id, "table", DisplayType::Table, screen);
    };
    // Three rows of an auto cell of 30 and a 20px cell, 10, 12 and 14 high.
    const auto fill = [this](const UIWidgetPtr& t, std::vector<UIWidgetPtr>& parts) {
        const UIWidgetPtr body = part("body", DisplayType::TableRowGroup, t);
        parts.push_back(body);
        for (int32_t i = 0; i < 3; ++i) {
            const UIWidgetPtr r = row(body, fmt::format("r{}", i));
            parts.push_back(r);
            for (const UIWidgetPtr& td : {cell(r, "a", "auto", 30), cell(r, "b", "20px")}) {
                td->setHeight(10 + 2 * i);
                parts.push_back(td);
            }
        }
    };
    const auto markAll = [](const std::vector<UIWidgetPtr>& widgets) {
        for (const UIWidgetPtr& widget : widgets) {
            widget->scheduleHtmlUpdate(PropHtmlSizeDirty);
            widget->scheduleHtmlUpdate(PropHtmlPositionDirty);
        }
    };
    for (const bool tableFirst : {true, false}) {
        SCOPED_TRACE(tableFirst ? "the table queued first" : "the table queued last");
        const auto t = countingTable("table");
        const auto other = countingTable("other");
        std::vector<UIWidgetPtr> parts;
        fill(t, parts);
        std::vector<UIWidgetPtr> otherParts;
        fill(other, otherParts);
        clearHtmlLayoutQueue();
        if (tableFirst)
            markAll({t, other});
        markAll(parts);
        markAll(otherParts);
        if (!tableFirst)
            markAll({t, other});

        updateHtmlLayoutQueue();
        EXPECT_TRUE(queued().empty());
        EXPECT_EQ(t->layouts, 1);
        EXPECT_EQ(other->layouts, 1);
        // body, then per row the row and its two cells.
        EXPECT_EQ(t->getSize(), Size(50, 36));
        EXPECT_EQ(parts[0]->getSize(), Size(50, 36));
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(parts[1 + 3 * i]->getSize(), Size(50, 10 + 2 * static_cast<int32_t>(i))) << "row " << i;
            EXPECT_EQ(parts[2 + 3 * i]->getWidth(), 30) << "row " << i;
            EXPECT_EQ(parts[3 + 3 * i]->getWidth(), 20) << "row " << i;
        }

        // A part's size pass that no run is doing lays the table out at once.
        parts[1]->computeHtmlSize();
        EXPECT_EQ(t->layouts, 2);
        t->destroy();
        other->destroy();
    }
}

// A table with more parts than one run handles is laid out once, by the run
// that sizes its last parts, not once more by every run cut short before.
TEST_F(HtmlTableLayoutTest, ATableWhosePartsTakeSeveralRunsIsLaidOutOnceAfterThemAll)
{
    g_lua.registerClass<CountingTable, UIWidget>();
    const auto t = partOf<CountingTable>("table", "table", DisplayType::Table, screen);
    const UIWidgetPtr body = part("body", DisplayType::TableRowGroup, t);
    // A row and a cell each: twice the parts a run takes, and some.
    const int32_t rows = HtmlLayoutQueue::MaxEntries + 10;
    std::vector<UIWidgetPtr> parts{t, body};
    for (int32_t i = 0; i < rows; ++i) {
        const UIWidgetPtr r = row(body, fmt::format("r{}", i));
        const UIWidgetPtr td = cell(r, "a", "20px");
        td->setHeight(2);
        parts.push_back(r);
        parts.push_back(td);
    }
    clearHtmlLayoutQueue();
    for (const UIWidgetPtr& widget : parts)
        widget->scheduleHtmlUpdate(PropHtmlSizeDirty);

    int32_t runs = 0;
    while (!queued().empty() && runs < 10) {
        updateHtmlLayoutQueue();
        ++runs;
    }
    EXPECT_TRUE(queued().empty());
    EXPECT_GE(runs, 3);
    EXPECT_EQ(t->layouts, 1);
    EXPECT_EQ(t->getSize(), Size(20, 2 * rows));
    t->destroy();
}

namespace {

// A cell that counts how often it is resized: every change of its rectangle
// updates its own layout at once.
class ResizeCountingCell : public UIWidget
{
public:
    void onLayoutUpdate() override
    {
        ++resizes;
        UIWidget::onLayoutUpdate();
    }
    int32_t resizes = 0;
};

}

// The passes disagree on a cell over two columns: the first gives it both
// columns, the second one. It is resized once, to the second pass's width, and
// a layout that changes nothing resizes no cell at all.
TEST_F(HtmlTableLayoutTest, EachCellIsResizedOnceAndOnlyWhenItsSizeChanges)
{
    g_lua.registerClass<ResizeCountingCell, UIWidget>();
    const UIWidgetPtr t = table();
    const UIWidgetPtr r1 = row(t, "r1");
    const UIWidgetPtr r2 = row(t, "r2");
    const auto countingCell = [this](const UIWidgetPtr& parent, const std::string& id, const Size& size) {
        auto widget = partOf<ResizeCountingCell>(id, "td", DisplayType::TableCell, parent);
        widget->setLayout(std::make_shared<UIAnchorLayout>(widget));
        widget->resize(size.width(), size.height());
        widget->resizes = 0;
        return widget;
    };
    const auto a = countingCell(r1, "a", {60, 12});
    a->getHtmlNode()->setAttribute("colspan", "2");
    // b grows in both width and height (c is the taller cell of its row).
    const auto b = countingCell(r2, "b", {20, 10});
    const auto c = countingCell(r2, "c", {20, 14});
    const std::vector<std::shared_ptr<ResizeCountingCell>> cells{a, b, c};

    const auto expectLaidOut = [&](const std::vector<int32_t>& resizes) {
        EXPECT_EQ(t->getSize(), Size(60, 26));
        EXPECT_EQ(a->getSize(), Size(30, 12));
        EXPECT_EQ(b->getSize(), Size(30, 14));
        EXPECT_EQ(c->getSize(), Size(30, 14));
        for (size_t i = 0; i < cells.size(); ++i) {
            EXPECT_EQ(cells[i]->resizes, resizes[i]) << cells[i]->getId();
            cells[i]->resizes = 0;
        }
    };
    t->layoutHtmlTableWithColumns();
    expectLaidOut({1, 1, 1});
    t->layoutHtmlTableWithColumns();
    expectLaidOut({0, 0, 0});
    t->destroy();
}

namespace {

// A row whose resize lays out another table at once, as a script run by its
// layout's update may.
class NestingRow : public UIWidget
{
public:
    void onLayoutUpdate() override
    {
        if (const UIWidgetPtr table = other.lock())
            table->layoutHtmlTableWithColumns();
        UIWidget::onLayoutUpdate();
    }
    std::weak_ptr<UIWidget> other;
};

}

// Both tables get their own sizes when one is laid out while the other is
// writing its rows: the other's rows, heights and cells are not the first's.
TEST_F(HtmlTableLayoutTest, ATableLaidOutWhileAnotherWritesItsRowsLeavesThatOneAlone)
{
    g_lua.registerClass<NestingRow, UIWidget>();
    const UIWidgetPtr inner = table();
    for (int32_t i = 0; i < 3; ++i) {
        const UIWidgetPtr r = row(inner, "inner" + std::to_string(i));
        for (int32_t k = 0; k < 3; ++k)
            cell(r, "c" + std::to_string(i) + std::to_string(k), "auto", 40)->setHeight(5 + i);
    }

    const UIWidgetPtr outer = table();
    const auto first = partOf<NestingRow>("first", "tr", DisplayType::TableRow, outer);
    first->setLayout(std::make_shared<UIAnchorLayout>(first));
    first->other = inner;
    const UIWidgetPtr second = row(outer, "second");
    const UIWidgetPtr x = cell(first, "x", "auto", 20);
    x->setHeight(10);
    const UIWidgetPtr y = cell(second, "y", "auto", 20, {{"colspan", "2"}});
    y->setHeight(16);

    outer->layoutHtmlTableWithColumns();
    // y's span makes two columns of 20 and 10; the second pass, counting
    // cells, gives both cells the whole width.
    EXPECT_EQ(outer->getSize(), Size(30, 26));
    EXPECT_EQ(first->getSize(), Size(30, 10));
    EXPECT_EQ(second->getSize(), Size(30, 16));
    EXPECT_EQ(x->getSize(), Size(30, 10));
    EXPECT_EQ(y->getSize(), Size(30, 16));
    EXPECT_EQ(inner->getSize(), Size(120, 18));
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(inner->getChildByIndex(i + 1)->getSize(), Size(120, 5 + i)) << "inner row " << i;
    inner->destroy();
    outer->destroy();
}

namespace {

// A row whose resize takes a cell out of it, as a script run by its layout's
// update may.
class CellDroppingRow : public UIWidget
{
public:
    void onLayoutUpdate() override
    {
        if (const UIWidgetPtr cell = victim.lock()) {
            victim.reset();
            removeChild(cell);
        }
        UIWidget::onLayoutUpdate();
    }
    std::weak_ptr<UIWidget> victim;
};

}

// A cell a script takes out during the pass is left alone, and the cells
// after it in its row still get their sizes, as in a table where none goes.
TEST_F(HtmlTableLayoutTest, ACellTakenOutDuringThePassLeavesTheCellsAfterItSized)
{
    g_lua.registerClass<CellDroppingRow, UIWidget>();
    const auto build = [&](bool drop) {
        const UIWidgetPtr t = table();
        const auto r = partOf<CellDroppingRow>("r", "tr", DisplayType::TableRow, t);
        r->setLayout(std::make_shared<UIAnchorLayout>(r));
        const UIWidgetPtr x = cell(r, "x", "auto", 20);
        x->setHeight(10);
        const UIWidgetPtr z = cell(r, "z", "auto", 30);
        z->setHeight(12);
        z->resize(1, 1);
        if (drop)
            r->victim = x;
        t->layoutHtmlTableWithColumns();
        return std::pair{t, z};
    };
    const auto [kept, keptLast] = build(false);
    const auto [dropped, droppedLast] = build(true);
    ASSERT_NE(keptLast->getSize(), Size(1, 1));
    EXPECT_EQ(droppedLast->getParent(), dropped->getChildByIndex(1));
    EXPECT_EQ(droppedLast->getSize(), keptLast->getSize());
    kept->destroy();
    dropped->destroy();
}

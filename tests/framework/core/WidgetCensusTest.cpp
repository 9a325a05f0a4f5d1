/*
 * Compares whole reports of formatWidgetCensus with expected text. For each test the fixture
 * builds a tree of 116 widgets and four orphans; make() enters each in live as a raw pointer,
 * while the tree, detached and extraHolder own them. census() hands live, the root and fixed
 * counters to the formatter, and the tests vary the limit, the style and whether there is a root.
 */
#include "framework/core/WidgetCensus.h"

#include <gtest/gtest.h>

namespace {

// The base class gives a way from the raw pointers in live to a widget's use count.
struct FakeWidget : std::enable_shared_from_this<FakeWidget>
{
    std::string id;
    std::string source;
    std::vector<std::shared_ptr<FakeWidget>> children;

    // The list is returned as a copy, which holds every child once more while it exists. The
    // expected use counts leave such holders out: 60 widgets from a.lua:1 show 60 uses.
    std::vector<std::shared_ptr<FakeWidget>> getChildren() const { return children; }
    std::string getId() const { return id; }
    std::string getSource() const { return source; }
};

using WidgetPtr = std::shared_ptr<FakeWidget>;

// An interface tree: "root" with 60 children from a.lua:1, one of which ("panel")
// holds 55 from b.lua:2, plus widgets no longer attached anywhere.
class WidgetCensusTest : public testing::Test
{
protected:
    WidgetCensusTest()
    {
        root = make("root", "init.lua:1");
        for (int i = 0; i < 60; ++i)
            root->children.push_back(make(i == 0 ? "panel" : "item" + std::to_string(i), "a.lua:1"));
        for (int i = 0; i < 55; ++i)
            root->children[0]->children.push_back(make("row" + std::to_string(i), "b.lua:2"));

        // Orphans: two sources with two widgets each, one of them also held twice.
        detached.push_back(make("o1", "x.lua:9"));
        detached.push_back(make("o2", "x.lua:9"));
        detached.push_back(make("o3", "y.lua:4"));
        detached.push_back(make("o4", "y.lua:4"));
        // The second holder of o4 is what makes y.lua:4 read 2 widgets and 3 uses, against 2 and 2
        // for x.lua:9.
        extraHolder = detached[3];
    }

    WidgetPtr make(const std::string& id, const std::string& source)
    {
        auto widget = std::make_shared<FakeWidget>();
        widget->id = id;
        widget->source = source;
        // Nothing takes the pointer out again, so a widget must stay owned until the last census
        // of the test is done.
        live.insert(widget.get());
        return widget;
    }

    std::string census(int limit, bool pretty) { return formatWidgetCensus(live, root, counters, limit, pretty); }

    std::set<FakeWidget*> live;
    WidgetPtr root;
    std::vector<WidgetPtr> detached;
    WidgetPtr extraHolder;
    // Pairs of created and destroyed, for widgets, textures, things and creatures; the report
    // prints creatures before things. The leading figure of a line is the difference, such as 130
    // - 10 = 120 widgets.
    Stats::Counters counters{ 130, 10, 7, 2, 40, 15, 9, 3 };
};

TEST_F(WidgetCensusTest, PrettyReport)
{
    // The root's 115 are all its descendants, 60 + 55, without itself. Childless items get no line
    // in the tree. Sources with one or two widgets are missing from the first table although the
    // limit of 5 leaves room for them.
    EXPECT_EQ(census(5, true),
              "Widgets: 120 (10/130/4)\n"
              "Textures: 5 (2/7)\n"
              "Creatures: 6 (3/9)\n"
              "Things: 25 (15/40)\n"
              "Active widgets (Widget|Childerns)\n"
              "root|115\n"
              "-panel|55\n"
              "\n\nAll Widgets (Source|Widgets|UseCount)\n\n"
              "a.lua:1|60|60\n"
              "b.lua:2|55|55\n"
              "\n\nUnused Widgets (Source|Widgets|UseCount)\n\n"
              "y.lua:4|2|3\n"
              "x.lua:9|2|2\n");
}

TEST_F(WidgetCensusTest, PlainReportWithTreeCutByDepth)
{
    // The limit cuts both ways: the tree ends at the root's level, and each table ends after one
    // row.
    EXPECT_EQ(census(1, false),
              "120|10|130|4\n"
              "5|2|7\n"
              "6|3|9\n"
              "25|15|40\n"
              "Active widgets (Widget|Childerns)\n"
              "root|115\n"
              "AllWidgets|Source|Widgets|UseCount\n"
              "a.lua:1|60|60\n"
              "UnusedWidgets|Source|Widgets|UseCount\n"
              "y.lua:4|2|3\n");
}

TEST_F(WidgetCensusTest, LimitZeroWritesNoTreeButOneRowOfEachTable)
{
    EXPECT_EQ(census(0, false),
              "120|10|130|4\n5|2|7\n6|3|9\n25|15|40\n"
              "Active widgets (Widget|Childerns)\n"
              "AllWidgets|Source|Widgets|UseCount\n"
              "a.lua:1|60|60\n"
              "UnusedWidgets|Source|Widgets|UseCount\n"
              "y.lua:4|2|3\n");
}

TEST_F(WidgetCensusTest, WithoutARootEveryWidgetIsAnOrphan)
{
    // Moving empties root, while formerRoot keeps the tree alive and with it the raw pointers in
    // live.
    const WidgetPtr formerRoot = std::move(root); // the interface is gone, its widgets are not
    const WidgetPtr lonely = make("lonely", "z.lua:1");
    // All 121 widgets, lonely included, now count as unused, but the total stays 120 because it
    // comes from the counters and not from live. With equal figures z.lua:1 is listed before
    // init.lua:1.
    EXPECT_EQ(census(10, false),
              "120|10|130|121\n5|2|7\n6|3|9\n25|15|40\n"
              "Active widgets (Widget|Childerns)\n"
              "AllWidgets|Source|Widgets|UseCount\n"
              "a.lua:1|60|60\n"
              "b.lua:2|55|55\n"
              "UnusedWidgets|Source|Widgets|UseCount\n"
              "a.lua:1|60|60\n"
              "b.lua:2|55|55\n"
              "y.lua:4|2|3\n"
              "x.lua:9|2|2\n"
              "z.lua:1|1|1\n"
              "init.lua:1|1|1\n");
}

}

/*
 * Checks that widgets and the HTML nodes behind them stay in step. The fixture parses markup and
 * builds a widget for each element; the tests then change the widget tree and compare it with the
 * node tree, or query by selector and expect widgets back. Where markup is added to a widget, a
 * hook stands in for the builder and notes what it is asked. Nodes and widgets hold each other, so
 * a test that leaves a linked node outside the parsed document has to unlink it itself.
 */
#include "support/WidgetTest.h"

#include "framework/html/HtmlNode.h"
#include "framework/html/HtmlParser.h"

namespace {

// Widgets made for the elements of a document, as the HTML builder makes them:
// a widget per element, linked both ways, the tree mirrored.
class WidgetHtmlTest : public WidgetTest
{
protected:
    // The widget keeps its node alive, so a node created in the call itself survives. The document
    // id 7 is the one the markup test expects to see passed on.
    UIWidgetPtr widgetFor(const HtmlNodePtr& node)
    {
        UIWidgetPtr widget = make(node->getAttribute("id"));
        widget->setHtmlNode(node);
        widget->setHtmlDocumentId(7);
        node->setWidget(widget);
        return widget;
    }

    // Builds the widgets of a parsed document under a widget for its root.
    UIWidgetPtr build(const std::string& html)
    {
        // Kept in the fixture for two reasons: the root node holds the top widget, so a caller may
        // keep only a descendant, and TearDown() finds the nodes to unlink through it.
        document = parseHtml(html);
        UIWidgetPtr top = widgetFor(document);
        buildChildren(top);
        return top;
    }
    void buildChildren(const UIWidgetPtr& parent)
    {
        // A copy of the list, because addChild() mirrors itself on the nodes and could alter the
        // list being walked.
        const HtmlNodeList nodes = parent->getHtmlNode()->getChildren();
        for (const HtmlNodePtr& node : nodes) {
            // Nodes that are not elements, such as text, get no widget.
            if (!node->isElement())
                continue;
            UIWidgetPtr widget = widgetFor(node);
            parent->addChild(widget);
            buildChildren(widget);
        }
    }

    // The ids of the element children of a node, in order.
    static Strings nodeIds(const HtmlNodePtr& node)
    {
        // Read from the attributes and not through the widgets, so the order returned is the node
        // tree's own.
        Strings ids;
        for (const HtmlNodePtr& childNode : node->getChildren()) {
            if (childNode->isElement())
                ids.push_back(childNode->getAttribute("id"));
        }
        return ids;
    }
    static Strings widgetIds(const UIWidgetPtr& widget)
    {
        Strings ids;
        for (const UIWidgetPtr& childWidget : widget->getChildren())
            ids.push_back(childWidget->getId());
        return ids;
    }

    void TearDown() override
    {
        // The nodes hold their widgets.
        if (document) {
            for (const HtmlNodePtr& node : document->querySelectorAll("*"))
                node->setWidget(nullptr);
            // The query covers what lies below the document, so the root is unlinked separately.
            document->setWidget(nullptr);
        }
        WidgetTest::TearDown();
    }

    HtmlNodePtr document;
};

}

TEST_F(WidgetHtmlTest, ChildOperationsMirrorThemselvesOnTheNodes)
{
    const UIWidgetPtr list = build(R"(<ul id="list"><li id="a"></li><li id="b"></li><li id="c"></li></ul>)")
                                 ->getChildById("list");
    const HtmlNodePtr listNode = list->getHtmlNode();
    ASSERT_EQ(widgetIds(list), (Strings{"a", "b", "c"}));
    const auto a = child(list, "a");
    const auto b = child(list, "b");
    const auto c = child(list, "c");

    struct Step
    {
        std::string name;
        std::function<void()> change;
        Strings order;
    };
    const UIWidgetPtr d = widgetFor(HtmlNode::createElement("li"));
    // The node was created without an id, so both sides need one: nodeIds() reads the attribute,
    // widgetIds() the widget.
    d->getHtmlNode()->setAttribute("id", "d");
    d->setId("d");
    // Each step starts from the order the one before it left. Indices start at 1: moving a to 2
    // turns c, b, a into c, a, b. Raising puts a child last, lowering puts it first.
    const Step steps[] = {
        {"raise a", [&] { list->raiseChild(a); }, {"b", "c", "a"}},
        {"lower c", [&] { list->lowerChild(c); }, {"c", "b", "a"}},
        {"move a to 2", [&] { list->moveChildToIndex(a, 2); }, {"c", "a", "b"}},
        {"insert d at 1", [&] { list->insertChild(1, d); }, {"d", "c", "a", "b"}},
        {"remove c", [&] { list->removeChild(c); }, {"d", "a", "b"}},
        {"reorder", [&] { list->reorderChildren({b, a, d}); }, {"b", "a", "d"}},
        {"add c", [&] { list->addChild(c); }, {"b", "a", "d", "c"}},
        {"destroy a", [&] { a->destroy(); }, {"b", "d", "c"}},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(widgetIds(list), step.order) << step.name;
        EXPECT_EQ(nodeIds(listNode), step.order) << step.name;
    }
    // Destroying a widget drops its link to the node, whereas c, removed and added again, has kept
    // its node all along.
    EXPECT_EQ(a->getHtmlNode(), nullptr);
    EXPECT_EQ(c->getHtmlNode()->getParent(), listNode);
}

TEST_F(WidgetHtmlTest, OnlyWidgetsThatAreBothOnHtmlMirror)
{
    const UIWidgetPtr top = build(R"(<div id="box"></div>)");
    const UIWidgetPtr box = top->getChildById("box");
    const UIWidgetPtr plain = make("plain");
    box->addChild(plain);
    // A widget without a node becomes a child of the box but leaves no trace among its nodes.
    EXPECT_TRUE(nodeIds(box->getHtmlNode()).empty());
    EXPECT_FALSE(plain->isOnHtml());
    box->removeChild(plain);
    EXPECT_TRUE(box->isOnHtml());
}

TEST_F(WidgetHtmlTest, QueriesAnswerWithTheWidgetsOfTheNodesFound)
{
    const UIWidgetPtr top = build(R"(<div id="menu"><a id="x" class="item"></a><b class="item"></b>)"
                                  R"(<a id="y" class="item"></a></div>)");
    const UIWidgetPtr menu = top->getChildById("menu");
    EXPECT_EQ(menu->querySelector("a.item")->getId(), "x");
    EXPECT_EQ(menu->querySelector("#y")->getId(), "y");
    EXPECT_EQ(menu->querySelector("p"), nullptr);

    Strings found;
    for (const UIWidgetPtr& widget : menu->querySelectorAll(".item"))
        found.push_back(widget->getId());
    // The b element has no id, so the middle entry is checked by the count alone.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], "x");
    EXPECT_EQ(found[2], "y");

    // A node without a widget is passed over.
    menu->getHtmlNode()->appendChild(HtmlNode::createElement("a"));
    EXPECT_EQ(menu->querySelectorAll("a").size(), 2u);

    listen(child(menu, "x"), "onDestroy");
    listen(child(menu, "y"), "onDestroy");
    // The result counts widgets destroyed: the a node appended without a widget is not included,
    // and the b child remains.
    EXPECT_EQ(menu->remove("a"), 2);
    EXPECT_EQ(events(), (Strings{"x.onDestroy()", "y.onDestroy()"}));
    EXPECT_EQ(menu->getChildCount(), 1u);
}

// A row taken out of its table, given a cell from markup of its own, put
// back, its cell moved to another row, and taken out again: its queries find
// nothing of the cell, and removing by selector leaves the cell alone.
TEST_F(WidgetHtmlTest, ARowTakenOutAgainQueriesOnlyWhatItHolds)
{
    const UIWidgetPtr table =
        build(R"(<table id="t"><tr id="row"></tr><tr id="other"></tr></table>)")->getChildById("t");
    const UIWidgetPtr row = child(table, "row");
    table->removeChild(row);
    // This node comes from a separate document that the fixture does not store; the cell's widget
    // keeps it alive.
    const UIWidgetPtr cell = widgetFor(parseHtml(R"(<td id="cell" class="cell"></td>)")->getChildren().front());
    row->addChild(cell);
    EXPECT_EQ(row->querySelector(".cell"), cell);
    table->addChild(row);
    // row is still the cell's parent here, so addChild() has to move the widget and its node out
    // of it.
    child(table, "other")->addChild(cell);
    table->removeChild(row);

    EXPECT_TRUE(row->querySelectorAll(".cell").empty());
    EXPECT_EQ(row->querySelector("td"), nullptr);
    EXPECT_EQ(row->remove(".cell"), 0);
    EXPECT_FALSE(cell->isDestroyed());
    EXPECT_EQ(table->querySelectorAll(".cell"), UIWidgetList{cell});
    // row ends up outside the document, where TearDown() does not reach it, so its link is broken
    // by hand. The cell sits under the other row and is found there.
    row->getHtmlNode()->setWidget(nullptr);
}

TEST_F(WidgetHtmlTest, DocumentOperationsOfAWidgetNotOnHtmlDoNothing)
{
    int built = 0;
    // A count that stays 0 shows that append() and insert() return before they reach the hook.
    setUIWidgetHooks({.createWidgetFromHTML = [&](const std::string&, const UIWidgetPtr&, int) {
        ++built;
        return nullptr;
    }});
    const UIWidgetPtr plain = makeParent("plain", {"a"});
    EXPECT_EQ(plain->querySelector("*"), nullptr);
    EXPECT_TRUE(plain->querySelectorAll("*").empty());
    EXPECT_EQ(plain->remove("*"), 0);
    EXPECT_EQ(plain->append("<p></p>"), nullptr);
    EXPECT_EQ(plain->insert(1, "<p></p>"), nullptr);
    EXPECT_EQ(plain->getInsertIndex(), -1);
    EXPECT_EQ(built, 0);
    EXPECT_EQ(plain->getChildCount(), 1u);
    // Comes last because it empties the child list that the calls before it had to leave at 1.
    plain->html("");
    EXPECT_EQ(plain->getChildCount(), 0u) << "html destroys the children of any widget";
}

TEST_F(WidgetHtmlTest, MarkupIsBuiltThroughTheHtmlManagerIntoTheWidgetsDocument)
{
    const UIWidgetPtr top = build(R"(<div id="box"><i id="old"></i></div>)");
    const UIWidgetPtr box = top->getChildById("box");
    const UIWidgetPtr made = make("made");
    std::vector<std::string> calls;
    // The insert index is read inside the hook, while the call is under way: -1 for append(), 1
    // for prepend() and html(). The hook returns made without adding it, so each call must pass on
    // the hook's result as its own.
    setUIWidgetHooks({.createWidgetFromHTML = [&](const std::string& markup, const UIWidgetPtr& parent,
                                                  int documentId) {
        calls.push_back(fmt::format("{} {} {} {}", markup, parent->getId(), documentId, parent->getInsertIndex()));
        return made;
    }});
    EXPECT_EQ(box->append("<p></p>"), made);
    EXPECT_EQ(box->prepend("<q></q>"), made);
    // Listening starts after append() and prepend(), just before html(), the call expected to
    // destroy the old child.
    listen(child(box, "old"), "onDestroy");
    EXPECT_EQ(box->html("<r></r>"), made);
    EXPECT_EQ(calls, (Strings{"<p></p> box 7 -1", "<q></q> box 7 1", "<r></r> box 7 1"}));
    EXPECT_EQ(events(), Strings{"old.onDestroy()"});
}

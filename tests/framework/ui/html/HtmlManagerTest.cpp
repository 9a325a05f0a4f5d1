/*
 * Turns HTML text into numbered documents and checks the nodes, widgets, styles and script calls
 * that come of it, then changes and destroys those documents. A test loads markup, mostly as a
 * string, and uses the returned id to look up widgets by selector or the document in g_html. The
 * node tree and the widget tree are compared separately, because they can differ: comments,
 * templates and some fragments appear in one and not in the other. Script calls are read from a
 * record, and hooks set in Lua let a test step in while a build is still running. Several tests
 * name document 1 or 2 outright and so need the numbering to start at one in each test.
 */
#include "HtmlFixture.h"

#include "framework/core/stdext/Exception.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

using HtmlManagerTest = HtmlTest;

// Elements come out as "tag#id" and nodes of any other kind as "text", in node order. Set beside
// widgetIds(), it shows where the two trees part.
std::vector<std::string> childTags(const HtmlNodePtr& node)
{
    std::vector<std::string> tags;
    for (const HtmlNodePtr& child : node->getChildren())
        tags.push_back(child->isElement() ? child->getTag() + "#" + child->getAttribute("id") : "text");
    return tags;
}

std::vector<std::string> widgetIds(const UIWidgetPtr& widget)
{
    std::vector<std::string> ids;
    for (const UIWidgetPtr& child : widget->getChildren())
        ids.push_back(child->getId());
    return ids;
}

TEST_F(HtmlManagerTest, DocumentsAreNumberedFromOneAndAnEmptyFileTakesNoNumber)
{
    EXPECT_EQ(load("<p></p>", nullptr, "a.html"), 1u);
    // A document without content still takes a number, unlike the empty file below, which returns
    // 0 and leaves 3 for the next load.
    EXPECT_EQ(load("<html></html>", nullptr, "b.html"), 2u);
    EXPECT_EQ(load("", nullptr, "empty.html"), 0u);
    EXPECT_EQ(load("<html><p></p></html>", nullptr, "c.html"), 3u);
    EXPECT_EQ(g_html.findDocument(1)->moduleName, "mod");
    EXPECT_EQ(g_html.findDocument(4), nullptr);
    // The failed load must not use up a number: the load after it gets 4.
    EXPECT_THROW(g_html.load("mod", "missing.html", nullptr), stdext::exception);
    EXPECT_EQ(load("<html></html>", nullptr, "d.html"), 4u) << "a file that cannot be read stores nothing";
}

TEST_F(HtmlManagerTest, ALoadInsideTheEventsOfABuildKeepsTheOuterId)
{
    dir.write("modules/mod/inner.html", "<html><b></b></html>");
    g_lua.bindGlobalFunction("loadInner", [] { return g_html.load("mod", "inner.html", nullptr); });
    // The hook answers to p alone. The inner document holds just a b, so loading it does not set
    // the hook off again.
    run("onCreateHook = function(widget, tag) if tag == 'p' then innerId = loadInner() end end");
    // The outer document has its number before its widgets are made, so it stays 1 although the
    // inner load, numbered 2, finishes first.
    EXPECT_EQ(load("<html><p></p></html>"), 1u);
    EXPECT_EQ(eval<int>("innerId"), 2);
    EXPECT_TRUE(find(1, "p"));
    EXPECT_TRUE(find(2, "b"));
}

TEST_F(HtmlManagerTest, WidgetsMirrorTheNodesOfTheDocument)
{
    const uint32_t id = load("<html> lead <div id=\"main\" class=\"c\" title=\"t\">{{ name }}<!-- c --><p id=\"x\">a"
                             "</p><p id=\"x\">b</p></div></html>");
    const UIWidgetPtr main = g_html.getRootWidget(id);
    // The text " lead " comes first in the source, yet the root widget is the div.
    ASSERT_TRUE(main) << "the root widget skips text before the first element";
    EXPECT_EQ(main->getHtmlNode()->getTag(), "div");
    EXPECT_EQ(main->getId(), "main");
    EXPECT_EQ(main->getParent(), g_ui.getRootWidget());
    EXPECT_EQ(main->getHtmlDocumentId(), static_cast<int32_t>(id));
    EXPECT_EQ(main->getHtmlNode()->getWidget(), main);
    EXPECT_EQ(g_html.getRootWidget(id + 1), nullptr);

    // Comments make no widget; an expression reaches the scripts as "*text".
    ASSERT_EQ(main->getChildCount(), 3u);
    // Child indexes start at 1: the expression is 1 and the two paragraphs are 2 and 3.
    const UIWidgetPtr expression = main->getChildByIndex(1);
    EXPECT_TRUE(expression->getHtmlNode()->isExpression());
    EXPECT_EQ(expression->getHtmlNode()->getAttribute("*text"), expression->getHtmlNode()->getText());
    EXPECT_EQ(expression->getTextAlign(), Fw::AlignTopLeft);
    EXPECT_TRUE(expression->isPhantom());
    EXPECT_FALSE(expression->isFocusable());

    // The id index names the element registered last: the first is the duplicate.
    const UIWidgetPtr first = main->getChildByIndex(2);
    // The widget that loses its id takes the generated HTML id in its place, so it can still be
    // found by a unique name.
    EXPECT_EQ(first->getId(), first->getHtmlId());
    EXPECT_THAT(first->getHtmlId(), testing::StartsWith("html_"));
    EXPECT_EQ(main->getChildByIndex(3)->getId(), "x");

    // The attributes arrive in name order (class, id, title), although the source has the id
    // first. The record holds one such call for the div.
    EXPECT_THAT(callsStartingWith("onCreateByHTML(div"),
                ElementsAre(HasSubstr("(div|{class=c,id=main,title=t}|mod|<div id=\"main\"")));
}

TEST_F(HtmlManagerTest, ADuplicateIdIsReportedWithTheModuleName)
{
    LogCapture log;
    const uint32_t id = load("<html><p id=\"x\"></p><div><p id=\"x\"></p><p id=\"x\"></p></div></html>");
    const UIWidgetPtr div = find(id, "div");
    const UIWidgetPtr first = div->getFirstChild();
    // This is the top-level paragraph, whose parent is the root widget of the UI. It keeps "x"
    // although two more follow inside the div.
    EXPECT_EQ(find(id, "p")->getId(), "x") << "under a parent not made from HTML nothing is compared";
    EXPECT_EQ(div->getLastChild()->getId(), "x");
    // Of the two paragraphs in the div just the first is renamed, hence one warning, and it names
    // the id given in exchange.
    EXPECT_EQ(
        log.count(Fw::LogWarning,
                  fmt::format("[mod] Duplicate id 'x' detected. Widget id reassigned to '{}'.", first->getHtmlId())),
        1);
}

TEST_F(HtmlManagerTest, OnlyTopLevelLinksLoadSheetsAndOnlyTheLastScriptRuns)
{
    // Each sheet sets a different property, so the paragraph's width and height tell which of the
    // two was loaded.
    dir.write("modules/mod/s.css", "p { width: 5px; }");
    dir.write("modules/mod/t.css", "p { height: 6px; }");
    const uint32_t id = load("<link href=\"s.css\"><script>first()</script><script>second()</script>"
                             "<html><p><link href=\"t.css\"></p></html>");
    const UIWidgetPtr p = find(id, "p");
    EXPECT_EQ(styleValue(p, "width"), "5px");
    EXPECT_EQ(styleValue(p, "height"), "<none>");
    EXPECT_TRUE(find(id, "p > link")) << "a link inside the document is an element like any other";
    // The call carries the module, the text of the script and its whole markup; the first script
    // leaves no call at all.
    EXPECT_THAT(callsStartingWith("__scriptHtml"), ElementsAre("__scriptHtml(mod|second()|<script>second()</script>)"));
}

TEST_F(HtmlManagerTest, AnUnreadableLinkIsLoggedAndTheBuildGoesOn)
{
    LogCapture log;
    const uint32_t id = load("<link href=\"missing.css\"><html><p></p></html>");
    // The missing sheet costs one error in the log, but the document keeps its number and its
    // widgets.
    EXPECT_EQ(id, 1u);
    EXPECT_TRUE(find(id, "p"));
    EXPECT_EQ(callsStartingWith("onCreateByHTML").size(), 1u);
    EXPECT_EQ(log.count(Fw::LogError, "'/modules/mod/missing.css'"), 1);
}

TEST_F(HtmlManagerTest, DirectivesTakeTemplatesAndOptions)
{
    const uint32_t id = load("<html><li *for=\"x in top\"></li><ul><li *for=\"i in items\" *for-finished=\"done()\">"
                             "{{ i }}</li></ul><select><option value=\"1\">One</option><!-- c --><option value=\"2\">"
                             "Two</option></select></html>");
    EXPECT_TRUE(find(id, "html > li")) << "under a parent not made from HTML a template is an element";
    // The template is looked up in the node tree, since it has no widget that a search for widgets
    // could return.
    const HtmlNodePtr item = g_html.findDocument(id)->root->querySelector("ul > li");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->getWidget(), nullptr);
    // The directives are taken off the template, so the markup handed to the script is a plain
    // <li> that can be built again without starting another loop.
    EXPECT_FALSE(item->hasAttribute("*for"));
    EXPECT_THAT(callsStartingWith("__childFor"), ElementsAre("__childFor(mod|i in items|<li>{{i}}</li>|0|done())"));
    // Options are passed to the select as calls with text and value and do not become child
    // widgets.
    EXPECT_EQ(find(id, "select")->getChildCount(), 0u);
    EXPECT_THAT(callsStartingWith("addOptionFromHtml"),
                ElementsAre("addOptionFromHtml(One|1)", "addOptionFromHtml(|)", "addOptionFromHtml(Two|2)"));
}

TEST_F(HtmlManagerTest, FragmentsJoinTheDocumentUnderTheirParent)
{
    const uint32_t id = load("<style>p { width: 3px; }</style><html><div id=\"box\"><p id=\"a\"></p><p id=\"b\"></p>"
                             "<p id=\"c\"></p></div></html>");
    const UIWidgetPtr box = find(id, "#box");
    ASSERT_TRUE(box);
    const HtmlNodePtr boxNode = box->getHtmlNode();

    // The position counts from 1: inserting at 2 puts "n" between "a" and "b", in the widgets and
    // in the nodes alike.
    const UIWidgetPtr inserted = box->insert(2, "<p id=\"n\"></p>");
    ASSERT_TRUE(inserted);
    EXPECT_THAT(widgetIds(box), ElementsAre("a", "n", "b", "c"));
    EXPECT_THAT(childTags(boxNode), ElementsAre("p#a", "p#n", "p#b", "p#c"));
    // The insert position is held on the parent during the build and must be back at -1, or later
    // children would land there too.
    EXPECT_EQ(box->getInsertIndex(), -1);
    const UIWidgetPtr first = box->prepend("<p id=\"f\"></p>");
    EXPECT_THAT(widgetIds(box), ElementsAre("f", "a", "n", "b", "c"));
    EXPECT_THAT(childTags(boxNode), ElementsAre("p#f", "p#a", "p#n", "p#b", "p#c"));

    // Of several top-level nodes only the last joins the node tree; the
    // document's sheets reach only what joined.
    const UIWidgetPtr last = box->append("  <p id=\"y\"></p><p id=\"z\"></p>  ");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->getId(), "z");
    EXPECT_THAT(widgetIds(box), ElementsAre("f", "a", "n", "b", "c", "y", "z"));
    EXPECT_THAT(childTags(boxNode), ElementsAre("p#f", "p#a", "p#n", "p#b", "p#c", "p#z"));
    EXPECT_EQ(styleValue(last, "width"), "3px");
    // The widget "y" sits in the box, but its node never joined the document, so the rule for p
    // does not reach it.
    EXPECT_EQ(styleValue(box->getChildById("y"), "width"), "<none>");

    // A fragment that is already a document is not wrapped again.
    const UIWidgetPtr whole = box->append(" <html><em id=\"w\"></em></html> ");
    ASSERT_TRUE(whole);
    // The result is the em inside the html element, not a widget for the html element itself.
    EXPECT_EQ(whole->getHtmlNode()->getTag(), "em");

    // html replaces the children.
    const UIWidgetPtr replaced = box->html("<b id=\"only\"></b>");
    EXPECT_THAT(widgetIds(box), ElementsAre("only"));
    EXPECT_THAT(childTags(boxNode), ElementsAre("b#only"));
    // The parent is valid here; the document id is unknown, and that alone makes the call return
    // null.
    EXPECT_EQ(g_html.createWidgetFromHTML("<p></p>", box, id + 1), nullptr);
}

TEST_F(HtmlManagerTest, AFragmentStyleElementStylesThatFragmentOnly)
{
    const uint32_t id = load("<html><div id=\"box\"></div></html>");
    const UIWidgetPtr box = find(id, "#box");
    // The rule comes with the fragment and is used up with it: the paragraph appended next has no
    // width, and the document's own list of sheets stays empty.
    const UIWidgetPtr styled = box->append("<style>p { width: 4px; }</style><p></p>");
    const UIWidgetPtr plain = box->append("<p></p>");
    EXPECT_EQ(styleValue(styled, "width"), "4px");
    EXPECT_EQ(styleValue(plain, "width"), "<none>");
    EXPECT_TRUE(g_html.findDocument(id)->styleSheets.empty());
}

TEST_F(HtmlManagerTest, ABuildFinishesWhatItMadeWhenTheLastNodeMakesNoWidget)
{
    const uint32_t id = load("<html><div id=\"box\"></div></html>");
    const UIWidgetPtr box = find(id, "#box");
    // Drops the calls made by the load, so that the single call counted at the end is the one for
    // the fragment.
    clearCalls();
    // The trailing comment is the last node and makes no widget, so the result is null although a
    // paragraph was built before it.
    EXPECT_EQ(box->append("<p id=\"made\" style=\"width: 2px\"></p><!-- trailing -->"), nullptr);
    const UIWidgetPtr made = box->getChildById("made");
    ASSERT_TRUE(made);
    EXPECT_EQ(styleValue(made, "width"), "2px");
    EXPECT_EQ(made->getHtmlNode()->getParent(), nullptr) << "without a result nothing joins the document";
    EXPECT_TRUE(made->getHtmlNode()->isProcessed());
    EXPECT_EQ(callsStartingWith("onCreateByHTML").size(), 1u);
}

TEST_F(HtmlManagerTest, AParentNotMadeFromHtmlGetsWidgetsButNoNodes)
{
    const uint32_t id = load("<html><div></div></html>");
    const UIWidgetPtr plain = make("plain");
    // The document is given by id, because this parent has no HTML node that could lead to one.
    const UIWidgetPtr made = g_html.createWidgetFromHTML("<p id=\"p\">x</p>", plain, id);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getParent(), plain);
    EXPECT_EQ(made->getHtmlNode()->getParent(), nullptr) << "the node stays out of the document";
    EXPECT_EQ(find(id, "#p"), nullptr);
    EXPECT_EQ(plain->append("<p></p>"), nullptr) << "the widget method needs a widget made from HTML";
}

TEST_F(HtmlManagerTest, AWidgetThatCannotBeMadeLeavesItsSubtreeOut)
{
    // The tag picks the style of the same name, whose widget cannot be created.
    importStyles("Broken < UIBroken\n");
    LogCapture log;
    const uint32_t id = load("<html><broken><p id=\"inner\"></p></broken><p id=\"after\"></p></html>");
    EXPECT_EQ(log.count(Fw::LogError, "Failed to create widget from style 'Broken'"), 1);
    EXPECT_EQ(find(id, "broken"), nullptr);
    // Children of the failed element are left out with it and not moved up to its parent, while
    // the sibling after it is built as usual.
    EXPECT_EQ(find(id, "#inner"), nullptr);
    EXPECT_TRUE(find(id, "#after"));
}

TEST_F(HtmlManagerTest, DestroyRemovesTheDocumentsWidgetsAndGroups)
{
    const uint32_t id = load("<html>text<div><p></p></div><input type=\"radio\" name=\"g\"></html>");
    // These pointers keep the objects alive past destroy(), so that they can still be asked
    // whether they were destroyed.
    const UIWidgetPtr div = find(id, "div");
    const UIWidgetPtr p = find(id, "p");
    const UIWidgetPtr group = g_html.findDocument(id)->radioGroups.at("g");
    const size_t rootChildren = g_ui.getRootWidget()->getChildCount();
    g_html.destroy(id);
    EXPECT_TRUE(div->isDestroyed());
    EXPECT_TRUE(p->isDestroyed());
    EXPECT_TRUE(group->isDestroyed());
    // Three widgets leave the root: the text, the div and the radio input. The paragraph was a
    // child of the div, and the group does not add to the count.
    EXPECT_EQ(g_ui.getRootWidget()->getChildCount(), rootChildren - 3);
    EXPECT_EQ(g_html.findDocument(id), nullptr);
    EXPECT_EQ(g_html.getRootWidget(id), nullptr);
    // Destroying an id that is already gone must pass without effect.
    g_html.destroy(id);
}

TEST_F(HtmlManagerTest, ADocumentDestroyedDuringItsBuildLeavesTheBuildWhole)
{
    g_lua.bindGlobalFunction("destroyDocument", [](int documentId) { g_html.destroy(documentId); });
    // The hook names document 1, the first one loaded in this test, and runs while that document
    // is still being built.
    run("onCreateHook = function(widget, tag) if tag == 'div' then destroyDocument(1) end end");
    LogCapture log;
    const uint32_t id = load("<style>p { width: 1px; }</style><html><div><p></p></div><p id=\"next\"></p></html>");
    // The caller still gets the number, even though no document is stored under it any more.
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(g_html.findDocument(id), nullptr);
    EXPECT_EQ(callsStartingWith("onCreateByHTML").size(), 1u) << "destroyed widgets are skipped";
    // The build must not destroy again what the hook has already destroyed, which would show up as
    // this warning.
    EXPECT_EQ(log.count(Fw::LogWarning, "two times"), 0);
}

}

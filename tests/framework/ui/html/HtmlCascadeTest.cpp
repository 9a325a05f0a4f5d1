/*
 * Pins down how sheet declarations settle on the nodes of an HTML document: which one wins, which
 * properties pass to descendants, and which nodes a sheet still reaches. Two tests call
 * HtmlManager directly; the others load a small document, look widgets up by selector and read
 * their nodes' rule styles through ruleValue, which adds origin, "!important" and "*" to the
 * value. Plain rules sit under the key "styles", state rules under keys such as "$hover". Checks
 * through styleValue look at the widget's own style instead, the end of the path from sheet to
 * node to widget.
 */
#include "HtmlFixture.h"

namespace {

using HtmlCascadeTest = HtmlTest;

// Tries each stored value against four incoming declarations. A stored important value from an
// ordinary rule is final: even a later important one leaves it. A stored normal value from an
// ordinary rule gives way to all but a normal one from "*", and an inherited value is held just as
// firmly.
TEST_F(HtmlCascadeTest, ImportanceAndTheUniversalRuleDecideWhetherADeclarationReplacesTheStoredValue)
{
    struct Stored
    {
        const char* name;
        bool present;
        HtmlStyleValue value;
    };
    const Stored rows[] = {
        {"none", false, {}},
        {"normal", true, {"old", {}, false, false}},
        {"inherited", true, {"old", "html_99", false, false}},
        {"important", true, {"old", {}, true, false}},
        {"normal from *", true, {"old", {}, false, true}},
        {"important from *", true, {"old", {}, true, true}},
    };
    // Columns: from "*" normal, from "*" important, other normal, other important.
    const std::array<std::array<bool, 4>, 6> writes{{
        {true, true, true, true},
        {false, true, true, true},
        {false, true, true, true},
        {false, false, false, false},
        {true, true, true, true},
        {false, true, false, true},
    }};
    const UIWidgetPtr widget = make();
    for (size_t row = 0; row < std::size(rows); ++row) {
        for (size_t column = 0; column < 4; ++column) {
            // A fresh node for each cell keeps a write in one column from becoming the stored
            // value of the next.
            const HtmlNodePtr node = HtmlNode::createElement("div");
            widget->setHtmlNode(node);
            if (rows[row].present)
                node->getRuleStyles()["styles"]["width"] = rows[row].value;
            // The column encodes both flags: 0 and 1 are universal, 1 and 3 important, so column 3
            // is an important value from an ordinary rule.
            const bool universal = column < 2;
            const bool important = column % 2 == 1;
            const std::string before = ruleValue(node, "styles", "width");
            HtmlManager::applyDeclaration(*node, *widget, "styles", {"width", "new", important}, universal);
            // Built in the order ruleValue prints. It has no " from " part, so a write over the
            // inherited row must also clear the origin html_99.
            const std::string written = std::string("new") + (important ? " !important" : "") + (universal ? " *" : "");
            EXPECT_EQ(ruleValue(node, "styles", "width"), writes[row][column] ? written : before)
                << rows[row].name << ", column " << column;
        }
    }
}

TEST_F(HtmlCascadeTest, InheritedPropertiesAreTheListedNamesWithAnOptionalAsterisk)
{
    for (const char* name : {"color", "*color", "font-size", "text-align", "white-space", "hyphens", "text-lang"})
        EXPECT_TRUE(HtmlManager::isInheritedProperty(name)) << name;
    // At most one leading asterisk is dropped and the match is case-sensitive, so "**color" and
    // "Color" fail; "*" leaves an empty name.
    for (const char* name : {"width", "**color", "Color", "background-color", "", "*"})
        EXPECT_FALSE(HtmlManager::isInheritedProperty(name)) << name;
}

TEST_F(HtmlCascadeTest, SheetsApplyInOrderWithoutSpecificity)
{
    // Not width or height: the widget writes back the sizes it applied.
    const uint32_t id = load("<style>"
                             "p { margin-left: 1px; margin-top: 1px; }"
                             "p { margin-left: 2px; margin-top: 2px !important; }"
                             "p { margin-top: 3px; }"
                             "* { margin-left: 4px; min-width: 4px; }"
                             "*, p { min-height: 5px; }"
                             "* { min-height: 6px; }"
                             "#x { max-width: 7px; }"
                             "* { max-width: 8px !important; }"
                             "</style><html><p id=\"x\"></p></html>");
    const HtmlNodePtr p = find(id, "p")->getHtmlNode();
    // 1px gives way to 2px by order; the later 4px comes from "*" and cannot replace it.
    EXPECT_EQ(ruleValue(p, "styles", "margin-left"), "2px");
    EXPECT_EQ(ruleValue(p, "styles", "margin-top"), "2px !important");
    EXPECT_EQ(ruleValue(p, "styles", "min-width"), "4px *");
    EXPECT_EQ(ruleValue(p, "styles", "min-height"), "5px") << "a list holding \"*\" among others is not universal";
    // An important universal value replaces the normal 7px although that came from an id selector.
    EXPECT_EQ(ruleValue(p, "styles", "max-width"), "8px !important *");
}

TEST_F(HtmlCascadeTest, AColourReachesEveryDescendantUntilOneHoldsItsOwn)
{
    const uint32_t id = load("<style>.own { color: blue; } div { color: red; width: 10px; }</style>"
                             "<html><div>top<p class=\"own\">own<span>deep</span></p><p id=\"plain\">plain</p>"
                             "</div></html>");
    const UIWidgetPtr div = find(id, "div");
    const UIWidgetPtr own = find(id, ".own");
    const UIWidgetPtr plain = find(id, "#plain");
    ASSERT_TRUE(div && own && plain);
    const HtmlNodePtr divNode = div->getHtmlNode();
    // A handed-down value names the element that set it, not the nearest parent: the text inside
    // plain still carries the id of the div.
    const std::string fromDiv = "red from " + div->getHtmlId();
    const std::string fromOwn = "blue from " + own->getHtmlId();

    EXPECT_EQ(ruleValue(divNode, "styles", "color"), "red");
    EXPECT_EQ(ruleValue(divNode->getChildren().at(0), "styles", "color"), fromDiv) << "a text node inherits too";
    EXPECT_EQ(ruleValue(plain->getHtmlNode(), "styles", "color"), fromDiv);
    EXPECT_EQ(ruleValue(plain->getHtmlNode()->getChildren().at(0), "styles", "color"), fromDiv);
    EXPECT_EQ(ruleValue(own->getHtmlNode(), "styles", "color"), "blue");
    EXPECT_EQ(ruleValue(own->getHtmlNode()->querySelector("span"), "styles", "color"), fromOwn);
    EXPECT_EQ(ruleValue(own->getHtmlNode()->getChildren().at(0), "styles", "color"), fromOwn);

    EXPECT_EQ(ruleValue(plain->getHtmlNode(), "styles", "width"), "<none>") << "width is not inherited";
    // The inherited styles hold what a node passes on; own passes on its blue in place of the red
    // it would have received.
    EXPECT_EQ(divNode->getInheritedStyles()["styles"]["color"], "red");
    EXPECT_EQ(own->getHtmlNode()->getInheritedStyles()["styles"]["color"], "blue");
    EXPECT_EQ(styleValue(plain, "color"), "red") << "the widget gets the inherited value";
}

TEST_F(HtmlCascadeTest, ALaterRuleOnADescendantReplacesTheInheritedValueAndHandsItsOwnDown)
{
    // The span gets red from the div, then green from the p once the second rule selects its
    // parent; gray comes last and changes neither.
    const uint32_t id = load("<style>div { color: red; } p { color: green; } * { color: gray; }</style>"
                             "<html><div><p>x<span>y</span></p></div></html>");
    const UIWidgetPtr p = find(id, "p");
    const HtmlNodePtr span = p->getHtmlNode()->querySelector("span");
    EXPECT_EQ(ruleValue(p->getHtmlNode(), "styles", "color"), "green");
    EXPECT_EQ(ruleValue(span, "styles", "color"), "green from " + p->getHtmlId())
        << "a normal universal value does not replace an inherited one";
    EXPECT_EQ(ruleValue(p->getHtmlNode()->getChildren().at(0), "styles", "color"), "green from " + p->getHtmlId())
        << "universal values are not handed down to text";
    EXPECT_EQ(ruleValue(span->getChildren().at(0), "styles", "color"), "green from " + p->getHtmlId());
}

TEST_F(HtmlCascadeTest, StateConditionsOfAnySelectorGoToEveryNodeTheRuleSelects)
{
    const uint32_t id = load("<style>"
                             "p:hover, div { color: red; }"
                             "span:hover:focus { width: 3px; }"
                             "em:not(:focus) { height: 4px; }"
                             "</style><html><div><p>t</p><span></span><em></em></div></html>");
    const HtmlNodePtr div = find(id, "div")->getHtmlNode();
    const HtmlNodePtr p = find(id, "p")->getHtmlNode();
    const HtmlNodePtr span = find(id, "span")->getHtmlNode();
    // The div has no state condition of its own, but it shares a rule with p:hover, so its value
    // goes under "$hover" too and the plain key stays unset.
    for (const HtmlNodePtr& node : {div, p}) {
        EXPECT_EQ(ruleValue(node, "$hover", "color"), "red") << node->getTag();
        EXPECT_EQ(ruleValue(node, "styles", "color"), "<none>") << node->getTag();
    }
    // Two conditions in one selector store the value twice, once under each key.
    EXPECT_EQ(ruleValue(span, "$hover", "width"), "3px");
    EXPECT_EQ(ruleValue(span, "$focus", "width"), "3px");
    EXPECT_EQ(ruleValue(find(id, "em")->getHtmlNode(), "$!focus", "height"), "4px");
    EXPECT_EQ(ruleValue(find(id, "em")->getHtmlNode(), "$hover", "color"), "red from " + div->getWidget()->getHtmlId())
        << "a state value is handed down under its key";
    // The rule selects the p itself, so its text names the p as origin and not the div above it.
    EXPECT_EQ(ruleValue(p->getChildren().at(0), "$hover", "color"), "red from " + p->getWidget()->getHtmlId());
}

TEST_F(HtmlCascadeTest, AFragmentInheritsFromTheNodeItIsInsertedUnder)
{
    const uint32_t id = load("<style>div { color: red; }</style><html><div id=\"box\"></div></html>");
    const UIWidgetPtr box = find(id, "#box");
    ASSERT_TRUE(box);
    // Linking the fragment's node gives the box a new HTML id.
    const std::string fromBox = "red from " + box->getHtmlId();
    // The fragment has no sheet of its own and the rule selects only divs, so red can reach these
    // nodes only by inheritance from the box.
    const UIWidgetPtr p = box->append("<p>x<b>y</b></p>");
    ASSERT_TRUE(p);
    EXPECT_EQ(ruleValue(p->getHtmlNode(), "styles", "color"), fromBox);
    EXPECT_EQ(ruleValue(p->getHtmlNode()->getChildren().at(0), "styles", "color"), fromBox);
    EXPECT_EQ(ruleValue(p->getHtmlNode()->querySelector("b"), "styles", "color"), fromBox);
    EXPECT_EQ(styleValue(p, "color"), "red");
}

TEST_F(HtmlCascadeTest, SheetsLeaveNodesWhoseWidgetsWereStyledAndGlobalSheetsReachOnlyLaterBuilds)
{
    dir.write("global.css", "p { width: 5px; }");
    const uint32_t id = load("<html><div id=\"box\"><p id=\"old\"></p></div></html>");
    // Registered after the document was built: the old p keeps no width, while the p appended next
    // is built with the sheet in force.
    g_html.addGlobalStyle("/global.css");
    const UIWidgetPtr fresh = find(id, "#box")->append("<p></p>");
    EXPECT_EQ(ruleValue(find(id, "#old")->getHtmlNode(), "styles", "width"), "<none>");
    EXPECT_EQ(ruleValue(fresh->getHtmlNode(), "styles", "width"), "5px");
    EXPECT_EQ(styleValue(fresh, "width"), "5px");

    const uint32_t later = load("<html><p></p></html>", nullptr, "later.html");
    EXPECT_EQ(ruleValue(find(later, "p")->getHtmlNode(), "styles", "width"), "5px");
}

}

/*
 * Follows elements and attributes into widgets: the style an element is built with, the style
 * values its attributes give, and the attributes passed on to the scripts. Most tests load a
 * document, find widgets by selector and compare their style, node or text; the script side is
 * seen through the call lines that the fixture's UIRecorded widgets record. The styles registered
 * at load time decide what is built, so importing and clearing come before the load concerned.
 * Tests that load several documents name a file for each later one, because load writes its text
 * to a file first.
 */
#include "HtmlFixture.h"

#include "support/LogCapture.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

using HtmlElementMappingTest = HtmlTest;

// The element name, and for inputs the type, picks the style. The type is matched by case: "RADIO"
// is no radio and becomes a TextEdit, as does an input without a type.
TEST_F(HtmlElementMappingTest, ElementsBecomeTheWidgetStylesOfTheirKind)
{
    const uint32_t id = load("<html><select></select><hr><input id=\"check\" type=\"checkbox\">"
                             "<input id=\"radio\" type=\"radio\"><input id=\"caps\" type=\"RADIO\"><input id=\"plain\">"
                             "<textarea></textarea><table></table><marked></marked><div>text</div></html>");
    const std::pair<const char*, const char*> cases[] = {
        {"select", "QtComboBox"},
        {"hr", "HorizontalSeparator"},
        {"#check", "QtCheckBox"},
        {"#radio", "QtCheckBox"},
        {"#caps", "TextEdit"},
        {"#plain", "TextEdit"},
        {"textarea", "MultilineTextEdit"},
        {"table", "UIHTML"},
        {"marked", "Marked"},
        {"div", "UIHTML"},
    };
    for (const auto& [selector, style] : cases) {
        const UIWidgetPtr widget = find(id, selector);
        ASSERT_TRUE(widget) << selector;
        EXPECT_EQ(widget->getStyleName(), style) << selector;
    }
    EXPECT_EQ(find(id, "div")->getChildByIndex(1)->getStyleName(), "UIHTML") << "text nodes";

    // Without a style of the element's name, the widget is a plain "UIHTML".
    g_ui.clearStyles();
    // UIHTML has to return first as the fallback; QtComboBox and HorizontalSeparator stay missing,
    // so both elements below take it.
    importStyles("UIHTML < UIRecorded\n");
    const uint32_t bare = load("<html><select></select><hr></html>", nullptr, "bare.html");
    EXPECT_EQ(find(bare, "select")->getStyleName(), "UIHTML");
    EXPECT_EQ(find(bare, "hr")->getStyleName(), "UIHTML");
}

TEST_F(HtmlElementMappingTest, RadiosOfOneNameShareTheDocumentsGroup)
{
    const uint32_t id =
        load("<html><input id=\"a\" type=\"radio\" name=\"g\"><input id=\"b\" type=\"radio\" name=\"g\">"
             "<input id=\"c\" type=\"radio\"><input id=\"d\" type=\"checkbox\" name=\"g\"></html>");
    // Only a and b count: c has no name and d is a checkbox, so neither makes or joins a group.
    EXPECT_EQ(g_html.findDocument(id)->radioGroups.size(), 1u);
    EXPECT_THAT(callsStartingWith("addWidget"),
                ElementsAre("addWidget(" + find(id, "#a")->getHtmlId() + ")",
                            "addWidget(" + find(id, "#b")->getHtmlId() + ")"));

    // Without the scripts' group table the radios join nothing, quietly.
    clearCalls();
    run("UIRadioGroup = nil");
    LogCapture log;
    const uint32_t other = load("<html><input type=\"radio\" name=\"g\"></html>", nullptr, "other.html");
    EXPECT_TRUE(g_html.findDocument(other)->radioGroups.empty());
    // The calls were cleared before this load; the two lines of the first document would otherwise
    // fail this.
    EXPECT_TRUE(callsStartingWith("addWidget").empty());
    EXPECT_EQ(log.count(Fw::LogError), 0);
}

// Presentational attributes end up in the node's inline style, but only where no explicit inline
// value or ordinary rule value exists already. Table borders and cellpadding reach the cells:
// border="1" gives the td 1px in #808080, border="0" gives it none.
TEST_F(HtmlElementMappingTest, PresentationalAttributesGiveStylesThatRulesAndStyleAttributesBeat)
{
    struct Case
    {
        const char* html;
        const char* selector;
        const char* property;
        const char* expected;
    };
    // Bare numbers become pixels, percentages are trimmed and kept: "20" gives 20px, " 50% " gives
    // 50%. Which attributes count depends on the tag: width works on table and img but not on tr,
    // align on h3 but not on span or h7. A zero img width gives no style.
    const Case cases[] = {
        {"<table width=\"20\"></table>", "table", "width", "20px"},
        {"<table width=\" 50% \"></table>", "table", "width", "50%"},
        {"<table style=\"width: 30px\" width=\"20\"></table>", "table", "width", "30px"},
        {"<table height=\"9\" bgcolor=\"RED\"></table>", "table", "background-color", "red"},
        {"<table align=\"center\"></table>", "table", "margin-left", "auto"},
        {"<table align=\"left\"></table>", "table", "float", "left"},
        {"<table border=\"2\"></table>", "table", "border-width", "2px"},
        {"<table border=\"1\"><tr><td>x</td></tr></table>", "td", "border-width", "1px"},
        {"<table border=\"1\"><tr><td>x</td></tr></table>", "td", "border-color", "#808080"},
        {"<table border=\"0\"><tr><td>x</td></tr></table>", "td", "border-width", "<none>"},
        {"<table cellpadding=\"3\"><tr><td>x</td></tr></table>", "td", "padding", "3px"},
        {"<table><tr width=\"5\" valign=\"top\"><td>x</td></tr></table>", "tr", "width", "<none>"},
        {"<table><tr valign=\"top\"><td>x</td></tr></table>", "tr", "vertical-align", "top"},
        {"<img width=\"0\">", "img", "width", "<none>"},
        {"<img width=\"12\" height=\"7\">", "img", "height", "7px"},
        {"<img align=\"middle\">", "img", "vertical-align", "middle"},
        {"<img hspace=\"4\">", "img", "margin-right", "4px"},
        {"<img vspace=\"2\">", "img", "margin-top", "2px"},
        {"<h3 align=\"justify\">x</h3>", "h3", "text-align", "justify"},
        {"<div align=\"middle\">x</div>", "div", "text-align", "<none>"},
        {"<span align=\"center\">x</span>", "span", "text-align", "<none>"},
        {"<h7 align=\"center\">x</h7>", "h7", "text-align", "<none>"},
    };
    int file = 0;
    for (const Case& c : cases) {
        const uint32_t id = load(std::string("<html>") + c.html + "</html>", nullptr, fmt::format("{}.html", ++file));
        const UIWidgetPtr widget = find(id, c.selector);
        ASSERT_TRUE(widget) << c.html;
        // The inline style is read instead of the widget's, so a value from a rule or a default
        // cannot pass for one the attribute gave.
        const HtmlNode::ValueMap& inlineStyle = widget->getHtmlNode()->getInlineStyle();
        const auto it = inlineStyle.find(c.property);
        EXPECT_EQ(it == inlineStyle.end() ? "<none>" : it->second, c.expected) << c.html;
    }

    // A rule value beats the attribute; a universal or inherited one does not.
    const uint32_t id = load("<style>table { height: 7px; } * { width: 1px; } div { text-align: left; }</style>"
                             "<html><div><p align=\"center\">x</p></div><table width=\"20\" height=\"30\"></table>"
                             "</html>",
                             nullptr, "rules.html");
    const UIWidgetPtr table = find(id, "table");
    // The 7px rule keeps the attribute out of the inline style altogether; the width attribute
    // goes in, as 1px came only from "*".
    EXPECT_EQ(table->getHtmlNode()->getInlineStyle().count("height"), 0u);
    EXPECT_EQ(styleValue(table, "height"), "7px");
    EXPECT_EQ(styleValue(table, "width"), "20px");
    const UIWidgetPtr p = find(id, "p");
    EXPECT_EQ(styleValue(p, "text-align"), "center");
    EXPECT_EQ(ruleValue(p->getHtmlNode()->getChildren().at(0), "styles", "text-align"), "center from " + p->getHtmlId())
        << "an aligned paragraph hands the alignment to its text";
}

// The widget style and the tag both steer the translation. On a div, value becomes text, but the
// check box and combo box styles keep it; src becomes image-source on an img and stays src on a
// div. A leading asterisk is carried over unchanged.
TEST_F(HtmlElementMappingTest, AttributeNamesAreTranslatedForTheScripts)
{
    struct Case
    {
        const char* style;
        const char* tag;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"UIHTML", "div", "value", "text"},
        {"UIHTML", "div", "*value", "*text"},
        {"CheckBox", "input", "value", "value"},
        {"ComboBox", "select", "*value", "*value"},
        {"QtCheckBox", "input", "value", "value"},
        {"QtComboBox", "select", "value", "value"},
        {"UIHTML", "div", "*style", "*mergeStyle"},
        {"UIHTML", "div", "*if", "*condition-if"},
        {"UIHTML", "img", "src", "image-source"},
        {"UIHTML", "img", "*src", "*image-source"},
        {"UIHTML", "img", "width", "image-width"},
        {"UIHTML", "div", "src", "src"},
        {"UIHTML", "img", "individual-animation", "image-individual-animation"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HtmlManager::translateAttributeName(c.style, c.tag, c.name), c.expected) << c.style << " " << c.name;

    // The attributes onclick, id, anchor and *for do not reach the script call, while a zero width
    // still does although it gives no style.
    load("<html><img src=\"a.png\" width=\"0\" onclick=\"f()\" id=\"i\" anchor=\"x\"><input type=\"checkbox\" "
         "value=\"on\"><input value=\"typed\" *for=\"x\"><select value=\"s\"></select></html>");
    std::vector<std::string> passed;
    for (const std::string& line : callsStartingWith("__applyOrBindHtmlAttribute")) {
        // The second "|" ends the value, so the cut keeps the attribute's name and value and drops
        // the other arguments, which the last check below compares in full for one image.
        const auto end = line.find('|', line.find('|') + 1);
        passed.push_back(line.substr(0, end));
    }
    EXPECT_THAT(passed,
                ElementsAre("__applyOrBindHtmlAttribute(image-source|a.png", "__applyOrBindHtmlAttribute(image-width|0",
                            "__applyOrBindHtmlAttribute(type|checkbox", "__applyOrBindHtmlAttribute(value|on",
                            "__applyOrBindHtmlAttribute(text|typed", "__applyOrBindHtmlAttribute(value|s"));
    EXPECT_THAT(callsStartingWith("__applyOrBindHtmlAttribute(image-source"),
                ElementsAre("__applyOrBindHtmlAttribute(image-source|a.png|false|mod|<img src=\"a.png\" width=\"0\" "
                            "onclick=\"f()\" id=\"i\" anchor=\"x\" />)"));
}

// An inline value stands above an important rule, while a hover rule is kept apart in a "$hover"
// child and so overrides even the inline opacity for as long as the state holds.
TEST_F(HtmlElementMappingTest, InlineValuesBeatImportantRulesAndStateRulesBecomeStateChildren)
{
    const uint32_t id = load("<style>p { width: 5px !important; } p:hover { opacity: 0.25; }</style>"
                             "<html><p style=\"width: 9px; color: #ff0000; opacity: 1\">x</p></html>");
    const UIWidgetPtr p = find(id, "p");
    EXPECT_EQ(styleValue(p, "width"), "9px");
    const ZRMLNodePtr hover = p->getStyle()->findChild("$hover");
    ASSERT_TRUE(hover);
    EXPECT_EQ(hover->valueAt<std::string>("opacity"), "0.25");
    EXPECT_FLOAT_EQ(p->getOpacity(), 1.0f);
    p->setState(Fw::HoverState, true);
    poll();
    EXPECT_FLOAT_EQ(p->getOpacity(), 0.25f);
    p->setState(Fw::HoverState, false);
    poll();
    EXPECT_FLOAT_EQ(p->getOpacity(), 1.0f);
    EXPECT_EQ(ruleValue(p->getHtmlNode()->getChildren().at(0), "styles", "color"), "#ff0000 from " + p->getHtmlId())
        << "an inherited inline value is handed down";
}

TEST_F(HtmlElementMappingTest, ElementsOfTheSameRulesShareAStyleThatAMergeCopiesFirst)
{
    importStyles("Green < UIRecorded\n  color: #00ff00\n");
    const uint32_t id = load("<style>p { opacity: 0.5; } p:hover { opacity: 0.25; }</style><html><div>"
                             "<p id=\"a\">x</p><p id=\"b\">y</p><p id=\"c\" style=\"opacity: 0.75\">z</p>"
                             "<p id=\"d\" class=\"Green\">w</p></div></html>");
    const UIWidgetPtr a = find(id, "#a");
    const UIWidgetPtr b = find(id, "#b");
    const UIWidgetPtr c = find(id, "#c");
    const UIWidgetPtr d = find(id, "#d");
    ASSERT_TRUE(a && b && c && d);
    // Compares the pointers, not the contents: both widgets must hold the same node, so whatever
    // changes the style of one has to copy it first.
    EXPECT_EQ(a->getStyle(), b->getStyle()) << "the same rules give one style";
    EXPECT_EQ(styleValue(c, "opacity"), "0.75");
    EXPECT_EQ(styleValue(d, "color"), "#00ff00");
    EXPECT_EQ(styleValue(a, "color"), "<none>") << "the class went into a copy";
    EXPECT_EQ(styleValue(a, "opacity"), "0.5");

    // The state rules of the shared style hold per widget.
    a->setState(Fw::HoverState, true);
    poll();
    EXPECT_FLOAT_EQ(a->getOpacity(), 0.25f);
    EXPECT_FLOAT_EQ(b->getOpacity(), 0.5f);

    const ZRMLNodePtr faint = ZRMLNode::create("Faint");
    faint->addChild(ZRMLNode::create("opacity", "0.125"));
    b->mergeStyle(faint);
    EXPECT_FLOAT_EQ(b->getOpacity(), 0.125f);
    EXPECT_EQ(styleValue(b, "opacity"), "0.125");
    EXPECT_EQ(b->getStyleName(), "UIHTML");
    EXPECT_EQ(styleValue(a, "opacity"), "0.5") << "the widgets sharing the style keep it";
    // Leaving the state returns a to the shared style; 0.125 here would mean that the merge had
    // written into it.
    a->setState(Fw::HoverState, false);
    poll();
    EXPECT_FLOAT_EQ(a->getOpacity(), 0.5f);
}

TEST_F(HtmlElementMappingTest, InlineStylesSplitAtSemicolonsAndColons)
{
    struct Case
    {
        const char* text;
        HtmlNode::ValueMap expected;
    };
    // The text is cut at ";" first, then each piece at ":", of which the first two parts count:
    // "a:b:c" gives a the value b. Pieces missing a name or a value are dropped, names keep their
    // case, and the last of two equal names wins.
    const Case cases[] = {
        {"width: 5px; color : red ;; ", {{"color", "red"}, {"width", "5px"}}},
        {"background: url(a:b)", {{"background", "url(a"}}},
        {"nocolon; :x; y:", {}},
        {"--Var: 1; a:b:c", {{"--Var", "1"}, {"a", "b"}}},
        {"a: 1; a: 2", {{"a", "2"}}},
    };
    for (const Case& c : cases) {
        HtmlNode::ValueMap map;
        HtmlManager::parseInlineStyle(c.text, map);
        EXPECT_EQ(map, c.expected) << c.text;
    }
}

TEST_F(HtmlElementMappingTest, ClassesMergeTheStylesTheyNameAndLayoutAttributesMergeALayout)
{
    const uint32_t id = load("<html><p class=\"unknown  Marked\">x</p><div layout=\"type: verticalBox; fit-children: "
                             "true\"></div></html>");
    // Neither the doubled space nor the unknown class stops Marked from being merged.
    const UIWidgetPtr p = find(id, "p");
    EXPECT_EQ(styleValue(p, "opacity"), "0.5");
    EXPECT_FLOAT_EQ(p->getOpacity(), 0.5f);
    EXPECT_EQ(p->getStyleName(), "UIHTML");
    // The layout attribute is parsed like an inline style into a "layout" child, and the widget
    // ends up with a layout object.
    const ZRMLNodePtr layout = find(id, "div")->getStyle()->findChild("layout");
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->valueAt<std::string>("type"), "verticalBox");
    EXPECT_TRUE(find(id, "div")->getLayout());

    // Each widget merges a copy: the style's computed keys stay computed.
    importStyles("Computed < UIRecorded\n  !text: 'a' .. 'b'\n");
    const uint32_t computed =
        load("<html><em class=\"Computed\"></em><b class=\"Computed\"></b></html>", nullptr, "computed.html");
    // The !text expression joins 'a' and 'b'. Two elements use the style because the second would
    // miss its text if merging for the first had used up the key.
    EXPECT_EQ(find(computed, "em")->getText(), "ab");
    EXPECT_EQ(find(computed, "b")->getText(), "ab");
    EXPECT_TRUE(g_ui.getStyle("Computed")->hasChild("!text"));
}

// The box layout of an element without width and its text children, which
// wrap and size themselves to their text, must agree within the poll.
TEST_F(HtmlElementMappingTest, ABoxLayoutOverWrappingTextSettlesWithinThePoll)
{
    const uint32_t id = load("<style>* { height: 2px }</style><html><p layout=\"type: verticalBox\">text {{ expr }}"
                             "<span>in</span></p></html>");
    const UIWidgetPtr p = find(id, "p");
    ASSERT_TRUE(p && p->getLayout());
    // The two calls must stay in this order: the first poll does the settling and has to end below
    // the guard, the second starts from the settled state and may place nothing.
    EXPECT_LT(layoutPassesInOnePoll(p), LayoutPassGuard);
    EXPECT_EQ(layoutPassesInOnePoll(p), 0) << "settled: nothing placed again";
}

TEST_F(HtmlElementMappingTest, ScriptKeysSurviveOnlyInModuleStyles)
{
    // A module's own sheet is trusted code.
    const uint32_t id = load("<style>p { !text: 'x' .. 'y'; }</style><html><div id=\"box\"><p></p></div></html>");
    EXPECT_EQ(find(id, "p")->getText(), "xy");

    LogCapture log;
    const UIWidgetPtr box = find(id, "#box");
    // HTML given to append counts as outside text: its keys starting with "!" and "@" are dropped
    // while the plain width stays.
    const UIWidgetPtr inlined = box->append("<p style=\"!text: 'no'; @onClick: x(); width: 3px\"></p>");
    ASSERT_TRUE(inlined);
    EXPECT_EQ(styleValue(inlined, "width"), "3px");
    EXPECT_EQ(styleValue(inlined, "@onClick"), "<none>");
    EXPECT_EQ(inlined->getText(), "xy") << "the module sheet still reaches the fragment";
    const UIWidgetPtr sheeted = box->append("<style>em { &field: 1; !text: 'no'; }</style><em></em>");
    EXPECT_EQ(sheeted->getText(), "");
    EXPECT_EQ(styleValue(sheeted, "&field"), "<none>");
    const UIWidgetPtr layout = box->append("<div layout=\"!type: 'verticalBox'\"></div>");
    EXPECT_FALSE(layout->getStyle()->findChild("layout")->hasChild("!type"));
    // Three appends so far, three warnings: the first fragment holds two script keys but is
    // reported once.
    EXPECT_EQ(log.count(Fw::LogWarning, "Script keys in the styles of HTML from outside module 'mod' are ignored"), 3)
        << "one warning per build";

    // A downloaded sheet is outside text too.
    g_resources.setDownloadLookup([](std::string_view name) -> std::optional<std::string> {
        if (name == "theme.css")
            return "b { !text: 'no'; width: 2px; }";
        return std::nullopt;
    });
    // The download lookup has to be set while the sheet is added. It is reset right after, and the
    // b built later still gets its 2px, so the text is read during this call.
    g_html.addGlobalStyle("/downloads/theme.css");
    g_resources.setDownloadLookup({});
    const UIWidgetPtr bold = box->append("<b></b>");
    EXPECT_EQ(bold->getText(), "");
    EXPECT_EQ(styleValue(bold, "width"), "2px");
    EXPECT_EQ(log.count(Fw::LogWarning, "'/downloads/theme.css' are ignored"), 1);
}

}

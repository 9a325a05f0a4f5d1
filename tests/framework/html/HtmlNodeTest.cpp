#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "HtmlTreeText.h"
#include "framework/html/CssSelector.h"
#include "framework/html/HtmlParser.h"
#include "framework/html/HtmlTreeWalk.h"
#include "framework/ui/UIWidget.h"

namespace {

std::string ids(const HtmlNodeList& nodes)
{
    std::string out;
    for (const HtmlNodePtr& node : nodes)
        out += (out.empty() ? "" : " ") + node->getAttribute("id");
    return out;
}

std::string positions(const HtmlNode& parent)
{
    std::string out;
    for (const HtmlNodePtr& child : parent.getChildren())
        out += std::to_string(child->getElementPosition());
    return out;
}

HtmlNodePtr child(const HtmlNodePtr& node, size_t index)
{
    return node->getChildren().at(index);
}

TEST(HtmlNodeTest, QueriesNeverReturnTheNodeTheyRunOn)
{
    const HtmlNodePtr root = parseHtml("<div id=o class=a><div id=i class=a></div></div>");
    const HtmlNodePtr outer = child(root, 0);
    EXPECT_EQ(ids({outer->querySelector(".a")}), "i");
    EXPECT_EQ(child(outer, 0)->querySelector(".a"), nullptr);
    EXPECT_EQ(ids(outer->querySelectorAll("div, .a, #o")), "i");
}

TEST(HtmlNodeTest, QueriesFollowTheIndexesAndListOrder)
{
    const HtmlNodePtr root = parseHtml("<p id=x class=c>1</p><div id=d><span id=s></span></div><p id=x>2</p>");
    // The id index names the element registered last.
    EXPECT_EQ(root->querySelector("#x")->getTextContent(), "2");
    EXPECT_EQ(root->querySelectorAll("#x").size(), 1u);
    // A list naming one element twice gives it once, in the order of the list.
    EXPECT_EQ(ids(root->querySelectorAll("span, p, .c")), "s x x");
    EXPECT_EQ(root->querySelectorAll("span, p, .c").at(1)->getTextContent(), "1");
    // Without id, class or tag, the first element in document order: a node before its children.
    EXPECT_EQ(ids({root->querySelector("div *, :empty")}), "s");
    EXPECT_EQ(ids(root->querySelectorAll("*")), "x d s x");
    EXPECT_EQ(root->querySelector("nothing"), nullptr);
    EXPECT_TRUE(root->querySelectorAll(",,").empty());
}

// Elements sharing an id, as the rows a template repeats: the one registered
// last among those still in the tree and in the scope answers, and an earlier
// one answers again once the later ones leave. A tree standing alone, which
// keeps no indexes, answers the last in document order.
TEST(HtmlNodeTest, ASharedIdNamesTheLastRegisteredElementStillThere)
{
    const HtmlNodePtr root =
        parseHtml("<div id=main><p id=x>1</p><section id=s><p id=x>2</p></section><p id=x>3</p></div>");
    const HtmlNodePtr main = root->getElementById("main");
    const HtmlNodePtr section = root->getElementById("s");
    const HtmlNodePtr made = HtmlNode::createElement("p");
    made->setAttribute("id", "x");
    made->appendChild(HtmlNode::createText("4"));
    const auto text = [](const HtmlNodePtr& node) { return node ? node->getTextContent() : std::string("none"); };
    const struct
    {
        const char* what;
        std::function<void()> change;
        // #x from the root (and its getElementById), from main, from the section.
        const char* fromRoot;
        const char* fromMain;
        const char* fromSection;
    } steps[] = {
        {"parsed", [] {}, "3", "3", "2"},
        {"the last taken out", [&] { main->querySelector("#x")->remove(); }, "2", "2", "2"},
        {"the section taken out", [&] { section->remove(); }, "1", "1", "2"},
        {"a made one before the section's own", [&] { section->prependChild(made); }, "1", "1", "2"},
        {"the section put back first", [&] { main->prependChild(section); }, "2", "2", "2"},
        {"the section's own taken out", [&] { section->getChildren().back()->remove(); }, "4", "4", "4"},
        {"the first moved within the tree", [&] { section->appendChild(main->getChildren().back()); }, "4", "4",
         "4"},
        {"the made one taken out", [&] { made->remove(); }, "1", "1", "1"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(text(root->querySelector("#x")), step.fromRoot);
        EXPECT_EQ(text(root->getElementById("x")), step.fromRoot);
        EXPECT_EQ(text(main->querySelector("#x")), step.fromMain);
        EXPECT_EQ(text(section->querySelector("#x")), step.fromSection);
        EXPECT_LE(main->querySelectorAll("#x").size(), 1u);
    }
}

// An element moved within its own tree stays where it is in its lists: a
// query gives it once, in the place it had.
TEST(HtmlNodeTest, AnElementMovedWithinItsTreeIsFoundOnce)
{
    const HtmlNodePtr root = parseHtml("<div id=a class=c><p id=b class=c></p></div><section id=s></section>");
    root->getElementById("s")->appendChild(root->getElementById("b"));
    EXPECT_EQ(ids(root->getElementsByTagName("p")), "b");
    EXPECT_EQ(ids(root->getElementsByClassName("c")), "a b");
    const struct
    {
        const char* selector;
        const char* found;
    } cases[] = {
        {"p", "b"}, {".c", "a b"}, {"p.c", "b"}, {"section > p", "b"}, {"#b", "b"}, {"p, .c", "b a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(root->querySelectorAll(c.selector)), c.found) << c.selector;
}

// A class named twice in an element's attributes is one class: the element is
// listed and found once under it, and taking it out leaves no entry behind.
TEST(HtmlNodeTest, AClassNamedTwiceIsOneClass)
{
    std::string many = "<i id=m class='";
    std::vector<std::string> manyClasses;
    for (int i = 0; i < 20; ++i) {
        manyClasses.push_back(fmt::format("k{}", i));
        many += manyClasses.back() + " ";
    }
    many += "k3 k19 k0'></i>";
    const struct
    {
        std::string html;
        std::string name;
        std::vector<std::string> classes; // of m
        std::string found;
        std::string foundWithoutM;
    } cases[] = {
        {"<i id=m class='a a'></i><b id=z class=a></b>", "a", {"a"}, "m z", "z"},
        {"<b id=z class=b></b><i id=m class='a b a b a'></i>", "b", {"a", "b"}, "z m", "z"},
        {"<i id=m class=a class='b a'></i>", "a", {"a", "b"}, "m", ""},
        {many, "k19", manyClasses, "m", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        const HtmlNodePtr root = parseHtml(c.html);
        const HtmlNodePtr m = root->getElementById("m");
        EXPECT_EQ(m->getClasses(), c.classes);
        EXPECT_EQ(ids(root->querySelectorAll("." + c.name)), c.found);
        EXPECT_EQ(ids(root->getElementsByClassName(c.name)), c.found);
        m->remove();
        EXPECT_EQ(ids(root->querySelectorAll("." + c.name)), c.foundWithoutM);
        EXPECT_EQ(ids(root->getElementsByClassName(c.name)), c.foundWithoutM);
        root->appendChild(m);
        EXPECT_EQ(ids(root->querySelectorAll("." + c.name)), c.foundWithoutM + (c.foundWithoutM.empty() ? "m" : " m"));
    }
}

// An element whose class attribute names a class more than once, moved about
// its tree while that class's list fills with holes, leaves the list when it
// is taken out.
TEST(HtmlNodeTest, AnElementMovedAboutLeavesEachClassListWhenTakenOut)
{
    for (const char* names : {"a", "a a", "a b a"}) {
        for (int moves = 0; moves <= 6; ++moves) {
            for (const bool siblingFirst : {false, true}) {
                SCOPED_TRACE(
                    fmt::format("class '{}', {} moves, {}", names, moves, siblingFirst ? "a sibling out first" : ""));
                const HtmlNodePtr root =
                    parseHtml(fmt::format("<section id=s></section><b id=o0 class=a></b>"
                                          "<i id=x class='{}'></i><b id=o1 class=a></b><b id=o2 class=a></b>",
                                          names));
                const HtmlNodePtr x = root->getElementById("x");
                for (int k = 0; k < moves; ++k)
                    (k % 2 == 0 ? root->getElementById("s") : root)->appendChild(x);
                if (siblingFirst)
                    root->getElementById("o2")->remove();
                x->remove();
                const std::string left = siblingFirst ? "o0 o1" : "o0 o1 o2";
                EXPECT_EQ(ids(root->getElementsByClassName("a")), left);
                EXPECT_EQ(ids(root->querySelectorAll(".a")), left);
                EXPECT_TRUE(root->getElementsByClassName("b").empty());
            }
        }
    }
}

// A node that was a root once and is one again (a row taken out, given a
// cell, put back, its cell moved away, taken out again) answers its queries
// from what it holds now, as do the nodes below it.
TEST(HtmlNodeTest, ANodeThatIsARootAgainQueriesWhatItHoldsNow)
{
    const HtmlNodePtr root =
        parseHtml("<table id=t><tr id=row><td id=kept class=cell></td></tr></table><div id=other></div>");
    const HtmlNodePtr row = root->getElementById("row");
    const HtmlNodePtr kept = root->getElementById("kept");
    row->remove();
    // A cell from a tree of its own, and one made on its own.
    row->appendChild(child(parseHtml("<td id=parsed class=cell></td>"), 0));
    HtmlNodePtr made = HtmlNode::createElement("td");
    made->setAttribute("id", "made");
    kept->appendChild(made);
    EXPECT_EQ(ids(row->querySelectorAll(".cell")), "kept parsed");
    EXPECT_EQ(ids(row->querySelectorAll("td")), "kept made parsed");
    EXPECT_EQ(ids({row->getElementById("made")}), "made");

    root->getElementById("t")->appendChild(row);
    EXPECT_EQ(ids(root->querySelectorAll(".cell")), "kept parsed");
    root->getElementById("other")->appendChild(root->getElementById("parsed"));
    row->remove();
    EXPECT_EQ(ids(row->querySelectorAll(".cell")), "kept");
    EXPECT_EQ(ids(row->getElementsByClassName("cell")), "kept");
    EXPECT_EQ(ids(row->querySelectorAll("td")), "kept made");
    EXPECT_EQ(row->getElementById("parsed"), nullptr);
    EXPECT_EQ(ids(root->querySelectorAll(".cell")), "parsed");
    EXPECT_EQ(ids(root->getElementById("other")->querySelectorAll("td")), "parsed");
}

// Lists left with holes by removals and by subtrees moved to another tree: a
// query gives the elements in its scope, in list order.
TEST(HtmlNodeTest, QueriesSkipTheHolesOfTheIndexLists)
{
    std::string html = "<div id=top>";
    for (int i = 0; i < 40; ++i)
        html += fmt::format("<section id=s{0}><p id=p{0} class=c></p></section>", i);
    const HtmlNodePtr root = parseHtml(html + "</div>");
    const HtmlNodePtr other = parseHtml("<div id=away></div>");
    std::string expected;
    std::string moved;
    for (int i = 0; i < 40; ++i) {
        const HtmlNodePtr p = root->getElementById(fmt::format("p{}", i));
        if (i % 4 == 1) {
            p->remove();
        } else if (i % 4 == 2) {
            other->getElementById("away")->appendChild(p);
            moved += (moved.empty() ? "" : " ") + fmt::format("p{}", i);
        } else {
            expected += (expected.empty() ? "" : " ") + fmt::format("p{}", i);
        }
    }
    for (const char* selector : {".c", "p", "p.c", "section > .c", "div p"})
        EXPECT_EQ(ids(root->querySelectorAll(selector)), expected) << selector;
    EXPECT_EQ(ids(root->getElementById("s8")->querySelectorAll(".c")), "p8");
    EXPECT_EQ(ids(root->getElementById("s9")->querySelectorAll("p")), "");
    EXPECT_EQ(ids(other->querySelectorAll("p.c")), moved);
}

TEST(HtmlNodeTest, OuterHtml)
{
    const struct
    {
        const char* html;
        const char* outer;
    } cases[] = {
        {"<div a=\"1\" b c=''><br><p>t</p>{{ x }}<!--c--><!d></div>",
         "<div a=\"1\" b c><br /><p>t</p>{{x}}<!--c--><!d></div>"},
        {"<textarea>a<b>x</b>c</textarea>", "<textarea><b>x</b>ac</textarea>"},
        // Nothing is escaped on the way out.
        {"<script>a<b</script><i title='\"'>&lt;</i>", "<script>a<b</script><i title=\"\"\"><</i>"},
        {"text<p></p>", "text<p />"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseHtml(c.html)->getOuterHtml(true), c.outer) << c.html;

    const HtmlNodePtr div = child(parseHtml("<div x>text<p>inner</p></div>"), 0);
    EXPECT_EQ(div->getOuterHtml(false), "<div x></div>");
    EXPECT_EQ(div->getTextContent(), "textinner");
    EXPECT_EQ(child(parseHtml("<textarea>a<b>x</b>c</textarea>"), 0)->getTextContent(), "acx");
    EXPECT_EQ(parseHtml("a{{e}}<!--c--><!d>")->getTextContent(), "ae");
}

TEST(HtmlNodeTest, AttributesAreReadAndWrittenUnderLowerCaseNames)
{
    const HtmlNodePtr root = parseHtml("<i id=a class=k title=T>");
    const HtmlNodePtr node = child(root, 0);
    EXPECT_EQ(node->getAttribute("TITLE"), "T");
    EXPECT_TRUE(node->hasAttribute("Id"));
    EXPECT_EQ(node->getAttribute("missing"), "");
    node->setAttribute("Data-X", "V");
    EXPECT_EQ(node->getAttribute("data-x"), "V");
    EXPECT_TRUE(node->removeAttribute("TITLE"));
    EXPECT_FALSE(node->removeAttribute("title"));
    EXPECT_EQ(node->getOuterHtml(), "<i id=\"a\" class=\"k\" data-x=\"V\" />");
    // Neither the class list nor the indexes follow attribute changes.
    node->setAttribute("class", "other");
    node->setAttribute("id", "b");
    EXPECT_EQ(node->getClasses(), std::vector<std::string>{"k"});
    EXPECT_EQ(root->getElementById("a"), node);
    EXPECT_EQ(root->getElementById("b"), nullptr);
}

TEST(HtmlNodeTest, ManyAttributesKeepTheirOrderAndLastValue)
{
    std::string html = "<i";
    for (int i = 0; i < 100; ++i)
        html += " a" + std::to_string(i) + "=" + std::to_string(i);
    html += " a5=x>";
    const HtmlNodePtr node = child(parseHtml(html), 0);
    EXPECT_EQ(node->getAttributes().size(), 100u);
    EXPECT_EQ(node->getAttribute("a5"), "x");
    EXPECT_EQ(node->getAttribute("a99"), "99");
    EXPECT_TRUE(node->removeAttribute("a0"));
    EXPECT_EQ(node->getAttributes().begin()->first, "a1");
    EXPECT_EQ(node->getAttribute("a99"), "99");
    EXPECT_FALSE(node->hasAttribute("a0"));
}

TEST(HtmlNodeTest, StyleLooksAtTheInlineStyleFirst)
{
    HtmlNode node;
    node.getRuleStyles()["$hover"]["color"].value = "blue";
    node.getRuleStyles()["$!focus"]["color"].value = "green";
    EXPECT_EQ(node.getStyle("color"), "green"); // the state keys in sorted order
    node.getRuleStyles()["styles"]["color"].value = "red";
    node.getRuleStyles()["styles"]["width"].value = "10px";
    EXPECT_EQ(node.getStyle("color"), "red");
    node.getInlineStyle()["color"] = "black";
    EXPECT_EQ(node.getStyle("color"), "black");
    EXPECT_EQ(node.getStyle("width"), "10px");
    EXPECT_EQ(node.getStyle("height"), "");
}

// Group key, property, value; the base group first whichever keys sort after it.
TEST(HtmlNodeTest, StyleSearchesTheBaseGroupThenTheOthersInKeyOrder)
{
    using Groups = std::vector<std::tuple<std::string, std::string, std::string>>;
    struct Case
    {
        Groups groups;
        std::string property;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{{"styles", "width", "1px"}}, "width", "1px"},
        {{{"styles", "width", "1px"}}, "color", ""},
        {{{"$a", "color", "a"}, {"styles", "width", "1px"}}, "color", "a"},
        {{{"$a", "color", "a"}, {"styles", "color", "s"}}, "color", "s"},
        {{{"styles", "color", "s"}, {"zz", "color", "z"}}, "color", "s"},
        {{{"styles", "width", "1px"}, {"zz", "color", "z"}}, "color", "z"},
        {{{"$b", "color", "b"}, {"$a", "color", "a"}}, "color", "a"},
        {{{"$b", "color", "b"}, {"$a", "width", "a"}}, "color", "b"},
        {{{"$b", "color", "b"}}, "width", ""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        HtmlNode node;
        for (const auto& [key, property, value] : cases[i].groups)
            node.getRuleStyles()[key][property].value = value;
        EXPECT_EQ(node.getStyle(cases[i].property), cases[i].expected) << "case " << i;
    }
    HtmlNode bare;
    EXPECT_EQ(bare.getStyle("color"), "");
    bare.getInlineStyle()["color"] = "black";
    EXPECT_EQ(bare.getStyle("color"), "black");
    EXPECT_EQ(bare.getStyle("width"), "");
}

// Answers are kept between reads: each change through the accessors must show,
// with more properties read in turn than answers are kept.
TEST(HtmlNodeTest, StyleReadsSeeEveryChangeMadeThroughTheAccessors)
{
    HtmlNode node;
    const std::vector<std::string> properties = {"width", "height", "color", "inherit-text"};
    const auto readAll = [&] {
        std::string all;
        for (const std::string& property : properties)
            all += property + "=" + node.getStyle(property) + ";";
        return all;
    };
    EXPECT_EQ(readAll(), "width=;height=;color=;inherit-text=;");
    node.getRuleStyles()["styles"]["width"].value = "10px";
    EXPECT_EQ(readAll(), "width=10px;height=;color=;inherit-text=;");
    EXPECT_EQ(readAll(), "width=10px;height=;color=;inherit-text=;");
    node.getRuleStyles()["styles"]["width"].value = "20px";
    node.getRuleStyles()["$hover"]["color"].value = "red";
    EXPECT_EQ(readAll(), "width=20px;height=;color=red;inherit-text=;");
    node.getInlineStyle()["height"] = "5px";
    node.getInlineStyle()["inherit-text"] = "true";
    EXPECT_EQ(readAll(), "width=20px;height=5px;color=red;inherit-text=true;");
    node.getRuleStyles()["styles"].erase("width");
    node.getInlineStyle().erase("inherit-text");
    EXPECT_EQ(readAll(), "width=;height=5px;color=red;inherit-text=;");
    // The same property read twice in a row, then after a change.
    EXPECT_EQ(node.getStyle("color"), "red");
    EXPECT_EQ(node.getStyle("color"), "red");
    node.getRuleStyles()["styles"]["color"].value = "blue";
    EXPECT_EQ(node.getStyle("color"), "blue");
}

TEST(HtmlNodeTest, ChildListOperations)
{
    const HtmlNodePtr root = parseHtml("<ul><li id=a></li><li id=b></li><li id=c></li></ul><p id=x></p>");
    const HtmlNodePtr list = child(root, 0);
    const HtmlNodePtr a = child(list, 0), b = child(list, 1), c = child(list, 2);

    list->removeChild(child(root, 1)); // not a child: nothing happens
    list->removeChild(nullptr);
    list->insertChild(nullptr, 0);
    EXPECT_EQ(treeText(*root), "ul(li[id=a] li[id=b] li[id=c]) p[id=x]");

    list->insertChild(child(root, 1), 99); // past the count: appended, taken from its old parent
    EXPECT_EQ(treeText(*root), "ul(li[id=a] li[id=b] li[id=c] p[id=x])");
    EXPECT_EQ(a->nextSibling(), b.get());
    EXPECT_EQ(c->nextSibling()->getAttribute("id"), "x");

    list->removeChild(b);
    list->insertChild(b, 0);
    list->prependChild(c);
    EXPECT_EQ(ids(list->getChildren()), "c b a x");
    EXPECT_EQ(positions(*list), "1234");
    EXPECT_EQ(c->previousSibling(), nullptr);
    EXPECT_EQ(b->previousSibling(), c.get());
    EXPECT_EQ(a->previousSibling(), b.get());

    a->remove();
    EXPECT_EQ(ids(list->getChildren()), "c b x");
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(a->nextSibling(), nullptr);
    EXPECT_EQ(b->nextSibling()->getAttribute("id"), "x");
    EXPECT_EQ(positions(*list), "123");
    EXPECT_EQ(a->getElementPosition(), 0);
    a->remove(); // no parent: nothing

    list->clearChildren();
    EXPECT_TRUE(list->getChildren().empty());
    EXPECT_EQ(b->getParent(), nullptr);
    EXPECT_EQ(b->nextSibling(), nullptr);
    EXPECT_EQ(root->querySelectorAll("li").size(), 0u);
}

// Children taken out one after another, the list not read in between, then
// a child inserted by index and one moved within the parent: the links after
// each step and the list at the end keep document order.
TEST(HtmlNodeTest, ChildrenTakenOutInAnyOrderLeaveTheOthersInOrder)
{
    struct Case
    {
        const char* name;
        std::vector<int> removed;
    };
    const Case cases[] = {
        {"first to last", {0, 1, 2, 3, 4, 5, 6, 7}},
        {"last to first", {8, 7, 6, 5, 4, 3, 2, 1}},
        {"every other", {0, 2, 4, 6, 8}},
        {"from the middle out", {4, 3, 5, 2, 6}},
        {"all but the last, then the last", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"holes before the last, then the last", {1, 3, 7, 8}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const HtmlNodePtr root = parseHtml("<ul><li id=0></li><li id=1></li><li id=2></li><li id=3></li><li id=4>"
                                           "</li><li id=5></li><li id=6></li><li id=7></li><li id=8></li></ul>");
        const HtmlNodePtr list = child(root, 0);
        std::vector<HtmlNodePtr> left = list->getChildren();
        for (const int id : test.removed) {
            const auto it = std::find_if(left.begin(), left.end(),
                                         [&](const HtmlNodePtr& node) { return node->getAttribute("id") == std::to_string(id); });
            ASSERT_NE(it, left.end());
            const HtmlNodePtr removed = *it;
            left.erase(it);
            list->removeChild(removed);
            EXPECT_EQ(removed->getParent(), nullptr);
            EXPECT_EQ(removed->nextSibling(), nullptr);
            for (size_t k = 0; k < left.size(); ++k) {
                EXPECT_EQ(left[k]->parentNode(), list.get());
                EXPECT_EQ(left[k]->previousSibling(), k > 0 ? left[k - 1].get() : nullptr);
                EXPECT_EQ(left[k]->nextSibling(), k + 1 < left.size() ? left[k + 1].get() : nullptr);
            }
        }
        // Inserted by index straight after the removals: the index counts children.
        const HtmlNodePtr added = HtmlNode::createElement("li");
        added->setAttribute("id", "n");
        const size_t at = std::min<size_t>(1, left.size());
        list->insertChild(added, at);
        left.insert(left.begin() + static_cast<std::ptrdiff_t>(at), added);
        list->removeChild(left.front());
        left.erase(left.begin());
        if (!left.empty()) {
            // The first child moved to the end of its own parent.
            list->appendChild(left.front());
            std::rotate(left.begin(), left.begin() + 1, left.end());
        }
        EXPECT_EQ(ids(list->getChildren()), ids(left));
        std::string expectedPositions;
        for (size_t k = 0; k < left.size(); ++k)
            expectedPositions += std::to_string(k + 1);
        EXPECT_EQ(positions(*list), expectedPositions);
        EXPECT_EQ(ids(root->querySelectorAll("li:last-child")), left.empty() ? "" : left.back()->getAttribute("id"));
        std::string outer = "<ul>";
        for (const HtmlNodePtr& node : left)
            outer += "<li id=\"" + node->getAttribute("id") + "\" />";
        EXPECT_EQ(list->getOuterHtml(), left.empty() ? "<ul />" : outer + "</ul>");
    }
}

TEST(HtmlNodeTest, PositionsCountElementChildrenOnly)
{
    const HtmlNodePtr root = parseHtml("<div>text<!--c--><p id=a></p>more<i id=b></i><p id=c></p></div>");
    const HtmlNodePtr div = child(root, 0);
    const HtmlNodePtr a = root->getElementById("a"), b = root->getElementById("b"), c = root->getElementById("c");
    EXPECT_EQ(a->getElementPosition(), 1);
    EXPECT_EQ(b->getElementPosition(), 2);
    EXPECT_EQ(c->getElementPosition(), 3);
    EXPECT_EQ(c->getTypePosition(), 2);
    EXPECT_EQ(b->getTypePosition(), 1);
    EXPECT_EQ(c->getTypeSiblingCount(), 2);
    EXPECT_EQ(a->getElementSiblingCount(), 3);
    EXPECT_EQ(root->getElementPosition(), 0);
    div->removeChild(a);
    EXPECT_EQ(c->getTypePosition(), 1);
    EXPECT_EQ(c->getElementPosition(), 2);
    div->appendChild(a);
    EXPECT_EQ(a->getElementPosition(), 3);
    EXPECT_EQ(a->getTypePosition(), 2);
}

TEST(HtmlNodeTest, RemovalPrunesTheIndexes)
{
    const HtmlNodePtr root = parseHtml("<div id=d class=k><i id=i class='k j'></i></div><i id=i2 class=k></i>");
    const HtmlNodePtr div = root->getElementById("d");
    root->removeChild(div); // still alive: held here
    EXPECT_EQ(ids(root->getElementsByClassName("k")), "i2");
    EXPECT_TRUE(root->getElementsByClassName("j").empty());
    EXPECT_EQ(ids(root->getElementsByTagName("I")), "i2");
    EXPECT_EQ(root->getElementById("d"), nullptr);
    EXPECT_EQ(root->getElementById("i"), nullptr);
    EXPECT_EQ(ids(root->querySelectorAll(".k")), "i2");

    // Putting it back registers the subtree again.
    root->appendChild(div);
    EXPECT_EQ(ids(root->getElementsByClassName("k")), "i2 d i");
    EXPECT_EQ(root->getElementById("i")->getParent(), div);

    // An id entry is only erased for the node it names.
    const HtmlNodePtr twin = child(parseHtml("<b id=i2></b>"), 0);
    twin->remove();
    root->appendChild(twin);
    root->removeChild(root->getElementsByClassName("k").front());
    EXPECT_EQ(root->getElementById("i2"), twin);
}

TEST(HtmlNodeTest, ASubtreeMovedToAnotherTreeLeavesTheOldQueries)
{
    const HtmlNodePtr first = parseHtml("<div id=m class=k><i id=n></i></div>");
    const HtmlNodePtr second = parseHtml("<section></section>");
    const HtmlNodePtr moved = first->getElementById("m");
    child(second, 0)->appendChild(moved);
    EXPECT_EQ(first->querySelector("#m"), nullptr);
    EXPECT_TRUE(first->querySelectorAll(".k, i, #n, div *").empty());
    EXPECT_EQ(ids(second->querySelectorAll("section .k, i")), "m n");
    EXPECT_EQ(second->getElementById("n")->getParent(), moved);
}

TEST(HtmlNodeTest, ANodeIsNeverPlacedInsideItself)
{
    const HtmlNodePtr root = parseHtml("<div><p><i></i></p></div>");
    const HtmlNodePtr div = child(root, 0);
    const HtmlNodePtr i = child(child(div, 0), 0);
    i->appendChild(div);
    div->appendChild(div);
    EXPECT_EQ(treeText(*root), "div(p(i))");
    EXPECT_EQ(i->getRoot(), root);
}

TEST(HtmlNodeTest, ChildrenOutliveTheirParentWithoutLinks)
{
    HtmlNodePtr kept;
    {
        const HtmlNodePtr root = parseHtml("<div><p>a</p><p>b</p></div>");
        kept = child(child(root, 0), 1);
    }
    EXPECT_EQ(kept->getParent(), nullptr);
    EXPECT_EQ(kept->previousSibling(), nullptr);
    EXPECT_EQ(kept->getRoot(), kept);
    EXPECT_EQ(kept->getTextContent(), "b");
}

TEST(HtmlNodeTest, AChangedChildListAssignsTheParentWidgetsHtmlIdAgain)
{
    std::vector<HtmlNode::WidgetPtr> assigned;
    HtmlNode::setWidgetHooks({[&](const HtmlNode::WidgetPtr& widget) { assigned.push_back(widget); }});
    const HtmlNodePtr root = parseHtml("<div></div><p></p>");
    const auto widget = std::make_shared<UIWidget>();
    child(root, 0)->setWidget(widget);
    child(root, 0)->appendChild(child(root, 1));
    root->appendChild(HtmlNode::createText("x"));
    child(root, 0)->removeChild(child(child(root, 0), 0));
    HtmlNode::setWidgetHooks({});
    ASSERT_EQ(assigned.size(), 1u);
    EXPECT_EQ(assigned[0], widget);
    child(root, 0)->setWidget(nullptr);
}

// Trees built through the child-list operations have no depth limit of their
// own; walking, querying and freeing one stays within the thread's stack.
TEST(HtmlNodeTest, ADeepTreeBuiltByHandIsWalkedWhole)
{
    constexpr int Depth = 5000;
    const HtmlNodePtr root = HtmlNode::createElement("root");
    HtmlNodePtr deepest = root;
    for (int i = 0; i < Depth; ++i) {
        HtmlNodePtr next = HtmlNode::createElement("b");
        if (i == Depth - 1)
            next->setAttribute("id", "end");
        deepest->appendChild(next);
        deepest = next;
    }
    deepest->appendChild(HtmlNode::createText("x"));
    EXPECT_EQ(root->getTextContent(), "x");
    EXPECT_EQ(root->getOuterHtml().size(), Depth * std::string("<b></b>").size() + std::string(" id=\"end\"x").size());
    EXPECT_EQ(root->querySelector("#end"), deepest);
    EXPECT_EQ(root->querySelectorAll(":nodes").size(), Depth + 1u);
    child(root, 0)->remove();
}

}

// The indexes against a walk that matches every element, over random changes
// to a few trees: parsed fragments whose elements name classes more than once
// and share ids, elements made alone, subtrees taken out (roots of their own
// from then on), put back, moved within and between trees, given children
// while they stand alone, and dropped. After each change every root, and nodes
// below them, answer each query as the walk does. An id names the element
// registered last among those in the scope, by the order kept here: a parsed
// document registers its elements in document order, and a subtree entering
// a document's tree from another tree registers its elements then, in that
// order; a tree standing alone keeps no indexes and names the last in
// document order. Elements are told apart by a mark of their own.
TEST(HtmlNodeTest, QueriesAgreeWithAWalkOverRandomChanges)
{
    const char* const tags[] = {"div", "p", "span"};
    const char* const classes[] = {"a", "b", "c"};
    const std::vector<std::string> selectors = {".a",    ".b",   ".c",      "p",        "div",      "span",
                                                "p.a",   ".a.b", "div.b.c", "div .a",   "span > p", "*",
                                                "p, .a", "root", "span.c",  ".c, div.a"};
    constexpr size_t MaxElements = 60;
    constexpr size_t MaxRoots = 6;

    std::mt19937 random;
    const auto pick = [&random](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    int serial = 0;
    // One element in three takes one of a few shared ids.
    const auto randomId = [&] { return pick(3) == 0 ? fmt::format("d{}", pick(3)) : fmt::format("n{}", serial); };
    std::function<std::string(int)> randomElement = [&](int depth) {
        const std::string tag = tags[pick(3)];
        const std::string id = randomId();
        std::string text = fmt::format("<{} id={} mark=k{}", tag, id, serial++);
        if (const size_t count = pick(4); count > 0) {
            text += " class='";
            for (size_t c = 0; c < count; ++c)
                text += std::string(classes[pick(3)]) + " ";
            text += "'";
        }
        text += pick(4) == 0 ? ">t" : ">";
        for (size_t children = depth > 0 ? pick(3) : 0; children > 0; --children)
            text += randomElement(depth - 1);
        return text + "</" + tag + ">";
    };
    const auto mark = [](const HtmlNode& node) { return node.getAttribute("mark"); };
    const auto rootOf = [](HtmlNode* node) {
        while (node->parentNode())
            node = node->parentNode();
        return node;
    };
    // The trees: two documents, then fragments and nodes that stand alone.
    std::vector<HtmlNodePtr> roots;
    const auto allElements = [&roots] {
        std::vector<HtmlNode*> all;
        for (const HtmlNodePtr& root : roots) {
            html::walkSubtree(*root, [&](HtmlNode& node) {
                if (node.isElement())
                    all.push_back(&node);
                return true;
            });
        }
        return all;
    };
    // The roots that keep indexes, by mark: parsed documents that never had
    // a parent. And the turn at which each element was last registered.
    std::set<std::string> documents;
    std::map<std::string, uint64_t> registeredAt;
    uint64_t registrations = 0;
    const auto registerElements = [&](HtmlNode& top) {
        html::walkSubtree(top, [&](HtmlNode& node) {
            if (node.isElement())
                registeredAt[mark(node)] = ++registrations;
            return true;
        });
    };
    const auto addDocument = [&](const std::string& text, const std::string& name) {
        roots.push_back(parseHtml(text));
        roots.back()->setAttribute("id", name);
        roots.back()->setAttribute("mark", name);
        documents.insert(name);
        for (const HtmlNodePtr& top : roots.back()->getChildren())
            registerElements(*top);
    };

    // What each query finds below the scope, by a walk: the marks, sorted.
    std::vector<std::vector<css::SelectorPtr>> compiled;
    for (const std::string& list : selectors) {
        compiled.emplace_back();
        for (const std::string& text : css::splitQueryList(list))
            compiled.back().push_back(css::getCompiledSelector(text));
    }
    const auto walkQueries = [&](HtmlNode& scope) {
        std::vector<std::vector<std::string>> found(selectors.size());
        html::walkSubtree(scope, [&](HtmlNode& node) {
            if (&node == &scope || !node.isElement())
                return true;
            for (size_t i = 0; i < compiled.size(); ++i) {
                if (std::any_of(compiled[i].begin(), compiled[i].end(),
                                [&](const css::SelectorPtr& selector) { return node.matchesSelector(*selector, 0); }))
                    found[i].push_back(mark(node));
            }
            return true;
        });
        for (std::vector<std::string>& marks : found)
            std::sort(marks.begin(), marks.end());
        return found;
    };
    // The element an id names below the scope: in a document's tree the one
    // registered last, in a tree standing alone the last in document order.
    const auto namedBelow = [&](HtmlNode& scope, const std::string& id) {
        const css::SelectorPtr byId = css::getCompiledSelector("#" + id);
        const bool indexed = documents.contains(mark(*rootOf(&scope)));
        std::vector<std::string> named;
        uint64_t latest = 0;
        html::walkSubtree(scope, [&](HtmlNode& node) {
            if (&node == &scope || !node.isElement() || !node.matchesSelector(*byId, 0))
                return true;
            const uint64_t at = indexed ? registeredAt.at(mark(node)) : 0;
            if (!indexed || at > latest) {
                named = {mark(node)};
                latest = at;
            }
            return true;
        });
        return named;
    };
    const auto sortedMarks = [&mark](const HtmlNodeList& nodes) {
        std::vector<std::string> found;
        for (const HtmlNodePtr& node : nodes)
            found.push_back(mark(*node));
        std::sort(found.begin(), found.end());
        return found;
    };

    for (const uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        random.seed(seed);
        roots.clear();
        documents.clear();
        addDocument("<div id=top0 mark=top0 class=a></div>", "doc0");
        addDocument("<div id=d0 mark=top1 class='b b'></div>", "doc1");
        for (int step = 0; step < 600; ++step) {
            std::string what;
            const std::vector<HtmlNode*> before = allElements();
            const size_t action = pick(10);
            if (action < 3) {
                // Any element under any other that it does not hold, at any place.
                HtmlNode* moved = before[pick(before.size())];
                HtmlNode* target = before[pick(before.size())];
                bool inside = false;
                for (const HtmlNode* node = target; node; node = node->parentNode())
                    inside = inside || node == moved;
                if (inside)
                    continue;
                const HtmlNodePtr movedNode = moved->shared_from_this();
                const bool entersDocument =
                    rootOf(moved) != rootOf(target) && documents.contains(mark(*rootOf(target)));
                const size_t at = pick(target->getChildren().size() + 2);
                what = fmt::format("insert {} into {} at {}", mark(*moved), mark(*target), at);
                if (at > target->getChildren().size())
                    target->appendChild(movedNode);
                else
                    target->insertChild(movedNode, at);
                if (entersDocument)
                    registerElements(*moved);
                documents.erase(mark(*moved));
                std::erase(roots, movedNode);
            } else if (action < 5) {
                // Taken out: a root of its own from now on.
                HtmlNode* node = before[pick(before.size())];
                HtmlNode* parent = node->parentNode();
                if (!parent)
                    continue;
                const HtmlNodePtr taken = node->shared_from_this();
                if (pick(8) == 0) {
                    what = "clear " + mark(*parent);
                    for (const HtmlNodePtr& sibling : parent->getChildren()) {
                        if (sibling->isElement())
                            roots.push_back(sibling);
                    }
                    parent->clearChildren();
                } else {
                    what = "take out " + mark(*node);
                    if (pick(2) == 0)
                        taken->remove();
                    else
                        parent->removeChild(taken);
                    roots.push_back(taken);
                }
            } else if (action < 7 || before.size() > MaxElements || roots.size() > MaxRoots) {
                // A tree standing alone is dropped, with every node only it held.
                if (roots.size() <= 2)
                    continue;
                const size_t index = 2 + pick(roots.size() - 2);
                what = "drop " + mark(*roots[index]);
                documents.erase(mark(*roots[index]));
                roots.erase(roots.begin() + static_cast<std::ptrdiff_t>(index));
            } else if (action < 9) {
                const std::string text = randomElement(2);
                addDocument(text, fmt::format("r{}", serial++));
                what = "parse " + text;
            } else {
                const HtmlNodePtr made = HtmlNode::createElement(tags[pick(3)]);
                made->setAttribute("id", randomId());
                made->setAttribute("mark", fmt::format("k{}", serial++));
                roots.push_back(made);
                what = "make " + mark(*made);
            }

            SCOPED_TRACE(fmt::format("seed {} step {}: {}", seed, step, what));
            const std::vector<HtmlNode*> all = allElements();
            std::vector<HtmlNode*> scopes;
            for (const HtmlNodePtr& root : roots)
                scopes.push_back(root.get());
            for (int k = 0; k < 2 && !all.empty(); ++k)
                scopes.push_back(all[pick(all.size())]);
            const std::string someId = all.empty() ? "n0" : all[pick(all.size())]->getAttribute("id");
            for (HtmlNode* scope : scopes) {
                const std::string scopeMark = mark(*scope);
                const std::vector<std::vector<std::string>> expected = walkQueries(*scope);
                for (size_t i = 0; i < selectors.size(); ++i) {
                    ASSERT_EQ(sortedMarks(scope->querySelectorAll(selectors[i])), expected[i])
                        << scopeMark << " " << selectors[i];
                    const HtmlNodePtr first = scope->querySelector(selectors[i]);
                    ASSERT_EQ(first != nullptr, !expected[i].empty()) << scopeMark << " " << selectors[i];
                    if (first)
                        ASSERT_TRUE(std::binary_search(expected[i].begin(), expected[i].end(), mark(*first)))
                            << scopeMark << " " << selectors[i];
                }
                const std::vector<std::string> named = namedBelow(*scope, someId);
                ASSERT_EQ(sortedMarks(scope->querySelectorAll("#" + someId)), named) << scopeMark << " #" << someId;
                const HtmlNodePtr first = scope->querySelector("#" + someId);
                ASSERT_EQ(first ? std::vector<std::string>{mark(*first)} : std::vector<std::string>{}, named)
                    << scopeMark << " #" << someId;
                const HtmlNodePtr byId = scope->getElementById(someId);
                ASSERT_EQ(byId ? std::vector<std::string>{mark(*byId)} : std::vector<std::string>{},
                          namedBelow(*rootOf(scope), someId))
                    << scopeMark << " getElementById " << someId;
                if (scope->parentNode())
                    continue;
                // The lists of a root hold each element below it once.
                ASSERT_EQ(sortedMarks(scope->getElementsByClassName("a")), expected[0]) << scopeMark;
                ASSERT_EQ(sortedMarks(scope->getElementsByClassName("c")), expected[2]) << scopeMark;
                ASSERT_EQ(sortedMarks(scope->getElementsByTagName("P")), expected[3]) << scopeMark;
                ASSERT_EQ(sortedMarks(scope->getElementsByTagName("span")), expected[5]) << scopeMark;
            }
        }
    }
}

/*
 * Follows a widget from its creation to its destruction: the id it is given, the script line it is
 * credited to, the index and parent field kept in step with its id, the order of the destroy
 * events, and the sounds and HTML ids that go through hooks. Most tests build a small tree, attach
 * listeners and compare the recorded events with the expected texts. Listeners must be attached
 * before the action under test, and a widget to be looked at after its parent is destroyed has to
 * be held by a pointer taken beforehand.
 */
#include "support/WidgetTest.h"

#include "framework/html/HtmlParser.h"

#include <cstdlib>
#include <optional>

namespace {

class WidgetLifecycleTest : public WidgetTest
{};

// A widget class of its own, to see that the automatic ids are shared.
class OtherWidget : public UIWidget
{};

// Reads the digits after the six letters of "widget". An id of another form fails the expectation
// but does not stop the test, and the number may then be 0.
int automaticNumber(const UIWidgetPtr& widget)
{
    const std::string& id = widget->getId();
    EXPECT_EQ(id.rfind("widget", 0), 0u) << id;
    return std::atoi(id.c_str() + 6);
}

}

TEST(WidgetIdTest, TheFirstWidgetOfAProcessIsWidget1)
{
    // The count belongs to the process, so the check runs in a child process and uses no fixture,
    // whose setup might make widgets first. The child cannot hand back a string; its exit status
    // carries the answer, 0 for "widget1".
    EXPECT_EXIT(
        {
            const auto widget = std::make_shared<UIWidget>();
            std::exit(widget->getId() == "widget1" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(WidgetLifecycleTest, AutomaticIdsCountOnAcrossWidgetClasses)
{
    const UIWidgetPtr first = make();
    const UIWidgetPtr other = std::make_shared<OtherWidget>();
    const UIWidgetPtr third = make();
    // Compared with the first number instead of fixed ones, because widgets made earlier in the
    // same process have moved the count on.
    EXPECT_EQ(automaticNumber(other), automaticNumber(first) + 1);
    EXPECT_EQ(automaticNumber(third), automaticNumber(first) + 2);
    EXPECT_FALSE(first->hasPropertyFlag(PropCustomId));
}

TEST_F(WidgetLifecycleTest, ANewIdMovesTheIndexEntryAndTheParentsField)
{
    const UIWidgetPtr parent = makeParent("parent", {"a"});
    const UIWidgetPtr a = child(parent, "a");
    setGlobal("parent", parent);
    listen(a, "onIdChange");

    a->setId("a");
    EXPECT_TRUE(events().empty()) << "the same id changes nothing";

    a->setId("b");
    // The event already carries the new id, both as the sender and as the argument: the widget is
    // renamed before its handler runs.
    EXPECT_EQ(events(), Strings{"b.onIdChange(b)"});
    EXPECT_EQ(parent->getChildById("b"), a);
    EXPECT_EQ(parent->getChildById("a"), nullptr);
    EXPECT_TRUE(eval<bool>("parent.a == nil and parent.b:getId() == 'b'"));
    EXPECT_TRUE(a->hasPropertyFlag(PropCustomId));
}

// A child renamed after a field its parent already has leaves that field alone,
// and renaming it again does not clear it.
TEST_F(WidgetLifecycleTest, ARenamedChildNeverTakesOverOrClearsAnotherField)
{
    const UIWidgetPtr parent = makeParent("parent", {"a"});
    setGlobal("parent", parent);
    // Puts a function in the very field that the child's new id would claim.
    run("parent.onClick = function() return 'handler' end");

    // The child is still found by its id, but the script field keeps the function: index and field
    // can differ when the name is taken.
    child(parent, "a")->setId("onClick");
    EXPECT_EQ(eval<std::string>("parent:onClick()"), "handler");
    EXPECT_EQ(parent->getChildById("onClick")->getId(), "onClick");

    // Clearing the old name blindly would wipe the handler, as the field "onClick" does not hold
    // this child. The free name "c" gets its field as usual.
    parent->getChildById("onClick")->setId("c");
    EXPECT_EQ(eval<std::string>("parent:onClick()"), "handler");
    EXPECT_TRUE(eval<bool>("parent.c:getId() == 'c'"));
}

TEST_F(WidgetLifecycleTest, TheCreationSourceIsTheFirstScriptOutsideTheLibraries)
{
    // Each chunk defines one function under its file name; none returns a call
    // directly, so no frame is dropped as a tail call.
    const auto define = [](std::string_view file, std::string_view code) {
        // The leading "@" is Lua's mark for a chunk that comes from a file, so the source reads as
        // the bare path. That path is what tells library code from module code.
        g_lua.loadBuffer(code, fmt::format("@{}", file));
        // Runs the chunk, which defines its global functions; nothing is created yet.
        g_lua.protectedCall(0, 0);
    };
    define("corelib/ui/widget.lua", "function libCreate()\n local w = UIWidget.create()\n return w\nend");
    define("corelib/ui/util.lua", "function libWrap()\n local w = libCreate()\n return w\nend");
    define("modules/game_a/a.lua", "function moduleBuild()\n local w = libWrap()\n return w\nend");
    define("modules/game_b/b.lua", "function plainCreate()\n local w = UIWidget.create()\n return w\nend\n"
                                   "function plainCaller()\n local w = plainCreate()\n return w\nend");
    define("corelib/deep.lua", "function deep(n)\n if n == 0 then local w = UIWidget.create() return w end\n"
                               " local w = deep(n - 1)\n return w\nend");

    struct Case
    {
        std::string call;
        std::string source;
    };
    // Level 1 is the function that calls create(), and the search begins one above it. For deep(9)
    // levels 2 to 7 are library frames; the test chunk would be level 11, so an unlimited search
    // would give "test:1".
    const Case cases[] = {
        // Level 2 lies in a library, level 3 in the module that asked for it.
        {"moduleBuild()", "modules/game_a/a.lua:2"},
        // Level 2 is the caller of the function that created the widget.
        {"plainCaller()", "modules/game_b/b.lua:6"},
        // Library frames all the way: the search ends at level 7.
        {"deep(9)", "corelib/deep.lua:3"},
        // Level 2 in a library and nothing beyond it but the test chunk.
        {"libWrap()", "test:1"},
    };
    for (const Case& c : cases) {
        // A leading "=" makes Lua use the rest of the name as it stands, so this chunk is reported
        // as "test".
        g_lua.loadBuffer("created = " + c.call, "=test");
        g_lua.protectedCall(0, 0);
        g_lua.getGlobal("created");
        // The cast is not checked at run time; it holds because the scripts above return what
        // UIWidget.create() made.
        const auto widget = std::static_pointer_cast<UIWidget>(g_lua.popScriptObject());
        ASSERT_TRUE(widget) << c.call;
        EXPECT_EQ(widget->getSource(), c.source) << c.call;
    }
    EXPECT_EQ(make()->getSource(), ":0") << "no script on the stack";
}

TEST_F(WidgetLifecycleTest, DestroyingRaisesOnDestroyOnTheDescendantsFirst)
{
    const UIWidgetPtr root = makeParent("p", {"a", "b"});
    const UIWidgetPtr holder = makeParent("holder", {});
    // Gives the destroyed widget a parent of its own, to see that it is taken out of that one too.
    holder->addChild(root);
    child(root, "a")->addChild(make("a1"));
    for (const UIWidgetPtr& widget : {root, child(root, "a"), child(root, "b"), child(root, "a")->getChildById("a1")})
        listen(widget, "onDestroy");
    // These pointers keep the two widgets alive and reachable once the tree has been taken apart.
    const UIWidgetPtr a = child(root, "a");
    const UIWidgetPtr a1 = a->getChildById("a1");

    root->destroy();

    // Children come before their parent and in their own order, so a handler on a parent runs
    // after those of its whole subtree.
    EXPECT_EQ(events(), (Strings{"a1.onDestroy()", "a.onDestroy()", "b.onDestroy()", "p.onDestroy()"}));
    for (const UIWidgetPtr& widget : {root, a, a1})
        EXPECT_TRUE(widget->isDestroyed() && !widget->isExplicitlyVisible() && !widget->isExplicitlyEnabled());
    EXPECT_FALSE(root->hasChildren());
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(holder->getChildCount(), 0u) << "only the destroyed widget leaves its parent through removeChild";
    EXPECT_EQ(holder->getChildById("p"), nullptr);
    EXPECT_EQ(root->getLayout(), nullptr);
}

TEST_F(WidgetLifecycleTest, ASecondDestroyWarnsOncePerExtraCall)
{
    const UIWidgetPtr widget = make("twice");
    listen(widget, "onDestroy");
    widget->destroy();
    widget->destroy();
    widget->destroy();
    // Three calls give two warnings, as the first one is the proper one. The ":0" is the source of
    // a widget made without a script.
    EXPECT_EQ(log.count(Fw::LogWarning, "Attempt to destroy widget 'twice' (:0) two times"), 2);
    EXPECT_EQ(events(), Strings{"twice.onDestroy()"}) << "the script fields are gone after the first";
}

TEST_F(WidgetLifecycleTest, DestroyCallbacksRunOnceAndTheFirstOfAKeyStays)
{
    const UIWidgetPtr widget = make();
    std::vector<std::string> ran;
    // A second callback under a key already in use is dropped and does not replace the first.
    widget->addOnDestroyCallback("k", [&] { ran.push_back("first"); });
    widget->addOnDestroyCallback("k", [&] { ran.push_back("second"); });
    widget->addOnDestroyCallback("gone", [&] { ran.push_back("gone"); });
    widget->removeOnDestroyCallback("gone");
    widget->destroy();
    // The callbacks have been used up by the first call, so this one must not run "first" again.
    widget->destroy();
    EXPECT_EQ(ran, Strings{"first"});
}

TEST_F(WidgetLifecycleTest, InterfaceSoundsPlayByKind)
{
    std::vector<int> played;
    setUIWidgetHooks({.playUiSound = [&](int soundId) { played.push_back(soundId); }});
    const UIWidgetPtr widget = make();

    // Sets the sound of kind 1, which is why addSound(1, 0) further down takes it away: a sound id
    // of 0 removes the kind.
    widget->setClickSound(7);
    widget->addSound(2, 9);
    widget->addSound(0, 5); // kind 0 is ignored
    widget->onClick({0, 0});
    widget->hide();
    widget->show();
    widget->show(); // no change, no sound
    // The click gives 7, and the hide and show together give a single 9.
    EXPECT_EQ(played, (std::vector<int>{7, 9}));

    played.clear();
    widget->addSound(1, 0); // removes the click sound
    widget->onClick({0, 0});
    // Kind 0, which addSound() ignores, means all kinds here.
    widget->removeSound(0); // clears every sound
    widget->hide();
    widget->show();
    EXPECT_TRUE(played.empty());
}

TEST_F(WidgetLifecycleTest, HtmlElementsTakeTheirIdAttributeUnlessTheDocumentHasAnother)
{
    std::vector<int> asked;
    // Records which documents are asked for by name, so the test can tell when the name is needed.
    setUIWidgetHooks({.findHtmlDocumentName = [&](int documentId) -> std::optional<std::string> {
        asked.push_back(documentId);
        return "shop.html";
    }});
    const HtmlNodePtr document = parseHtml(R"(<div id="list"></div><p id="list"></p><span></span>)");
    const UIWidgetPtr parent = make("doc");
    parent->setHtmlNode(document);
    // Adding mirrors the child's node to the end of the document's list.
    const HtmlNodeList nodes = document->getChildren();
    // The node and the document id are set before the widget joins the parent, because joining
    // works on the node. The index refers to the list taken above, which keeps its order while the
    // document's own changes.
    const auto widgetOf = [&](size_t index) {
        UIWidgetPtr widget = make();
        widget->setHtmlNode(nodes[index]);
        widget->setHtmlDocumentId(4);
        parent->addChild(widget);
        return widget;
    };
    const UIWidgetPtr first = widgetOf(0);
    const UIWidgetPtr second = widgetOf(1);
    const UIWidgetPtr plain = widgetOf(2);
    const std::string plainId = plain->getId();

    first->assignHtmlId();
    second->assignHtmlId();
    plain->assignHtmlId();

    // The document's index finds one of the two elements for the id; the
    // widget of the other one is the duplicate.
    const bool firstIsFound = document->getElementById("list") == first->getHtmlNode();
    // Either element may be the one found, so the roles are worked out from the document and not
    // assumed from the order.
    const UIWidgetPtr found = firstIsFound ? first : second;
    const UIWidgetPtr duplicate = firstIsFound ? second : first;
    EXPECT_EQ(found->getId(), "list");
    // The duplicate falls back to its generated "html_" id, which differs between widgets.
    EXPECT_EQ(duplicate->getId(), duplicate->getHtmlId());
    EXPECT_EQ(duplicate->getHtmlId().rfind("html_", 0), 0u);
    EXPECT_EQ(plain->getId(), plainId) << "no id attribute: the automatic id stays";
    EXPECT_NE(plain->getHtmlId(), duplicate->getHtmlId());
    EXPECT_EQ(log.count(Fw::LogWarning, "[shop.html] Duplicate id 'list' detected. Widget id reassigned to '" +
                                            duplicate->getHtmlId() + "'."),
              1);
    // The name is fetched just once, for the warning; the widgets without a clash do not ask for
    // it.
    EXPECT_EQ(asked, std::vector<int>{4});

    // Without a node nothing happens at all.
    const UIWidgetPtr bare = make("bare");
    bare->assignHtmlId();
    EXPECT_EQ(bare->getHtmlId(), "");
}

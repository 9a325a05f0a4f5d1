// How a style node reaches a widget: computed "!" keys, "$" state rules
// applied over the stored style, "@" and "&" script keys, the style
// operations and what a failing key leaves behind.
#include "support/LogCapture.h"
#include "support/WidgetTest.h"

#include "framework/markup/ZRMLDocument.h"

#include <functional>
#include <sstream>
#include <vector>

namespace {

// Fixture for the style tests. Its cases parse short texts into style nodes, give them to a widget
// through setStyleFromNode, setStyle, mergeStyle or applyStyle, and then read colours, offsets,
// events or log lines back. Styles live in the global g_ui, so a style one test registers would
// reach the next one if they were not cleared on both sides of it.
class WidgetStyleTest : public WidgetTest
{
protected:
    // Clearing comes after the base set-up here and before the base tear-down below, so both
    // clears run while the base fixture is in place.
    void SetUp() override
    {
        WidgetTest::SetUp();
        g_ui.clearStyles();
    }
    void TearDown() override
    {
        g_ui.clearStyles();
        WidgetTest::TearDown();
    }

    // The first node of a zrui text read as the file /ui/styles.zrui.
    static ZRMLNodePtr style(const std::string& text)
    {
        // The name given to parse is what error messages quote, together with the line inside this
        // text. The text must hold at least one node, because front() is taken without a check.
        std::istringstream in(text);
        const ZRMLDocumentPtr document = ZRMLDocument::parse(in, "/ui/styles.zrui", {});
        return document->getChildren().front();
    }

    // Eight hex digits in the order alpha, blue, green, red. Opaque blue therefore reads ffff0000
    // and opaque red ff0000ff, which are easy to mix up when a case is added.
    static std::string colorOf(const UIWidgetPtr& widget) { return fmt::format("{:08x}", widget->getColor().getRgba()); }

    static constexpr std::string_view Red = "ff0000ff";
    static constexpr std::string_view White = "ffffffff";
    static constexpr std::string_view Blue = "ffff0000";
};

}

TEST_F(WidgetStyleTest, StateRulesApplyWhileTheirStatesHoldAndHandBackTheBaseValues)
{
    struct Case
    {
        const char* name;
        std::string style;
        // The one state that is switched on and then off again. Both colours are read straight
        // after the change, without a poll.
        Fw::WidgetState state;
        std::string_view whileOn;
        std::string_view afterOff;
    };
    // Rules that hold are laid over the base keys in their written order. In the third case both
    // hover rules hold, so red is set first and blue replaces it; with hover gone neither holds
    // and the base white returns. The second case has no base colour to go back to, so red stays.
    const Case cases[] = {
        {"base value restored", "S\n  color: white\n  $hover:\n    color: red\n", Fw::HoverState, Red, White},
        {"no base value: the rule's stays", "S\n  $hover:\n    color: red\n", Fw::HoverState, Red, Red},
        {"the later of two rules wins", "S\n  color: white\n  $hover:\n    color: red\n  $hover:\n    color: blue\n",
         Fw::HoverState, Blue, White},
        {"both words must hold", "S\n  color: white\n  $hover pressed:\n    color: red\n", Fw::HoverState, White,
         White},
        {"an unknown word never holds", "S\n  color: white\n  $sleepy:\n    color: red\n", Fw::HoverState, White,
         White},
        {"an unknown word negated always holds", "S\n  color: white\n  $!sleepy:\n    color: red\n",
         Fw::HoverState, Red, Red},
        {"a rule without words always holds", "S\n  color: white\n  $:\n    color: red\n", Fw::HoverState, Red,
         Red},
    };
    for (const Case& c : cases) {
        // A fresh widget for each case, since a colour without a base value outlives its rule and
        // would leak into the next case.
        const UIWidgetPtr widget = make("w");
        widget->setStyleFromNode(style(c.style));
        widget->setState(c.state, true);
        EXPECT_EQ(colorOf(widget), c.whileOn) << c.name;
        widget->setState(c.state, false);
        EXPECT_EQ(colorOf(widget), c.afterOff) << c.name;
    }
}

TEST_F(WidgetStyleTest, RepeatedStateChangesApplyTheSameValuesAndStillReachScriptsAndComputedKeys)
{
    const UIWidgetPtr widget = make("w");
    // The two rules overlap only in color. Each also has a key of its own, image-clip for hover
    // and text-offset for pressed, so the test can tell which rule's values are in force and which
    // went back to the base.
    widget->setStyleFromNode(style("S\n  color: white\n  image-clip: 0 0 10 10\n  text-offset: 1 1\n"
                                   "  $hover:\n    color: red\n    image-clip: 0 10 10 10\n"
                                   "  $pressed:\n    text-offset: 2 2\n    color: blue\n"));
    const auto shown = [&] {
        return fmt::format("{} {},{} {},{}", colorOf(widget), widget->getImageClip().x1, widget->getImageClip().y1,
                           widget->getTextOffset().x, widget->getTextOffset().y);
    };
    // With both states on, the later $pressed rule wins the colour (blue) while the clip 0,10
    // still comes from $hover. Dropping hover returns only the clip to 0,0, as blue and 2,2 belong
    // to $pressed. Later rounds must give the same four results as the first.
    for (int round = 0; round < 3; ++round) {
        widget->setState(Fw::HoverState, true);
        EXPECT_EQ(shown(), "ff0000ff 0,10 1,1") << round;
        widget->setState(Fw::PressedState, true);
        EXPECT_EQ(shown(), "ffff0000 0,10 2,2") << round;
        widget->setState(Fw::HoverState, false);
        EXPECT_EQ(shown(), "ffff0000 0,0 2,2") << round;
        widget->setState(Fw::PressedState, false);
        EXPECT_EQ(shown(), "ffffffff 0,0 1,1") << round;
    }

    // A computed key in a rule is computed at every change; a handler hears every one.
    run("computed = 0\nfunction nextColor() computed = computed + 1 return 'red' end");
    // Only entering hover computes the key: three rounds give three calls, and neither setting the
    // style nor leaving hover adds one.
    const UIWidgetPtr computing = make("c");
    computing->setStyleFromNode(style("S\n  color: white\n  $hover:\n    !color: nextColor()\n"));
    const UIWidgetPtr heard = make("h");
    heard->setStyleFromNode(style("S\n  color: white\n  $hover:\n    color: red\n"));
    for (int round = 0; round < 3; ++round) {
        heard->setState(Fw::HoverState, true);
        heard->setState(Fw::HoverState, false);
        // The listener is attached after a full round, when both changes have already been seen
        // once. Rounds 1 and 2 then raise two events each, which makes the 4 expected below.
        if (round == 0)
            listen(heard, "onStyleApply");
        computing->setState(Fw::HoverState, true);
        EXPECT_EQ(colorOf(computing), Red);
        computing->setState(Fw::HoverState, false);
    }
    EXPECT_EQ(eval<int>("computed"), 3);
    EXPECT_EQ(events().size(), 4u) << "two changes a round after the handler came";
}

// The widget keeps the very node it was given, so whoever holds the node may
// change it; state changes already seen must not keep the old values.
TEST_F(WidgetStyleTest, AStyleNodeEditedInPlaceIsSeenAtTheNextStateChange)
{
    struct Case
    {
        const char* name;
        // Receives the node the widget already holds and changes it directly. The widget is not
        // told about it.
        std::function<void(const ZRMLNodePtr& node)> edit;
        std::string_view whileHovered;
        std::string_view afterwards;
    };
    // Each edit starts from base white with a red $hover rule. After the base value edit, hover
    // still shows the rule's red and leaving it shows the new blue. Renaming the rule to $pressed
    // leaves white in both columns, because pressed is never set here.
    const Case cases[] = {
        {"a rule's value", [](const ZRMLNodePtr& node) { node->findChild("$hover")->setChildValue("color", "blue"); },
         Blue, White},
        {"a base value", [](const ZRMLNodePtr& node) { node->setChildValue("color", "blue"); }, Red, Blue},
        {"a rule removed", [](const ZRMLNodePtr& node) { node->removeChild(node->findChild("$hover")); }, White,
         White},
        {"a rule added",
         [](const ZRMLNodePtr& node) {
             // The widget is enabled, so this rule holds with and without hover. It is added
             // behind $hover and therefore beats its red as well, which gives blue in both
             // columns.
             const ZRMLNodePtr rule = ZRMLNode::create("$!disabled", true);
             rule->setChildValue("color", "blue");
             node->addChild(rule);
         },
         Blue, Blue},
        {"a rule's state renamed", [](const ZRMLNodePtr& node) { node->findChild("$hover")->setTag("$pressed"); },
         White, White},
    };
    for (const Case& c : cases) {
        const UIWidgetPtr widget = make("w");
        const ZRMLNodePtr node = style("S\n  color: white\n  $hover:\n    color: red\n");
        widget->setStyleFromNode(node);
        // Twice: the second round is served from what the first one kept.
        for (int round = 0; round < 2; ++round) {
            widget->setState(Fw::HoverState, true);
            widget->setState(Fw::HoverState, false);
        }
        // The edit is made with hover off, so the change to hover right after it is the first
        // chance for the new content to show.
        c.edit(node);
        widget->setState(Fw::HoverState, true);
        EXPECT_EQ(colorOf(widget), c.whileHovered) << c.name;
        widget->setState(Fw::HoverState, false);
        EXPECT_EQ(colorOf(widget), c.afterwards) << c.name;
    }
}

// The rule holds as soon as the style is set, with no state change needed, because the widget
// starts enabled. Disabling it ends the rule and brings back the base white.
TEST_F(WidgetStyleTest, ANegatedDisabledRuleAppliesWhileEnabled)
{
    const UIWidgetPtr widget = make("w");
    widget->setStyleFromNode(style("S\n  color: white\n  $!disabled:\n    color: red\n"));
    EXPECT_EQ(colorOf(widget), Red);
    widget->setEnabled(false);
    EXPECT_EQ(colorOf(widget), White);
    EXPECT_EQ(widget->getStateStyle()->tag(), "") << "no rule matched";
}

TEST_F(WidgetStyleTest, AStateChangedByAKeyUpdatesTheStateStyleAgainAtTheEndOfThePoll)
{
    // The style's own enabled key switches on the state that its $disabled rule waits for, so the
    // state changes while the style is still being applied.
    g_ui.addStyle("Off", style("Off\n  enabled: false\n  $disabled:\n    color: red\n"));
    const UIWidgetPtr widget = make("w");
    listen(widget, "onStyleApply");
    widget->setStyle("Off");
    EXPECT_EQ(colorOf(widget), Red);
    // The base keys are announced first and the matching rule after them, both inside setStyle.
    // The rule is therefore red before any poll runs.
    EXPECT_EQ(events(), (Strings{"w.onStyleApply(Off table)", "w.onStyleApply($disabled table)"}));
    // Emptied so that the next check sees only what the poll adds.
    clearEvents();
    poll();
    EXPECT_EQ(events(), (Strings{"w.onStyleApply($disabled table)"})) << "the deferred second update";
    EXPECT_FALSE(widget->hasPropertyFlag(PropUpdateStyleScheduled));
}

TEST_F(WidgetStyleTest, ComputedKeysAreEvaluatedOnceAndRewrittenInPlace)
{
    run("calls = 0 function three() calls = calls + 1 return 1 + 2 end");
    // The expression joins the number 3 and the text ' 4' into "3 4", which is then read like a
    // plainly written text-offset, giving Point(3, 4).
    const ZRMLNodePtr node = style("S\n  !text-offset: three() .. ' 4'\n");
    const UIWidgetPtr widget = make("w");
    widget->applyStyle(node);
    // The first pass has replaced the key by a plain text-offset, so this pass finds nothing to
    // compute and the counter stays at 1. A node shared between widgets would thus carry the first
    // result to them all. A computed key in a state rule behaves differently and runs at every
    // change.
    widget->applyStyle(node);
    EXPECT_EQ(widget->getTextOffset(), Point(3, 4));
    EXPECT_EQ(eval<int>("calls"), 1);
    EXPECT_EQ(node->getChildren().front()->tag(), "text-offset");
    EXPECT_EQ(node->getChildren().front()->value(), "3 4");
}

TEST_F(WidgetStyleTest, ScriptKeysStoreHandlersOnTheFirstStyleAndValuesEveryTime)
{
    const UIWidgetPtr widget = make("w");
    setGlobal("w", widget);
    // An "&" value is evaluated where it can be: 2 + 3 is stored as 5, while #ff0000 is kept as
    // text. A key without a value leaves the field nil.
    widget->applyStyle(style("S\n  @onClick: return 'first'\n  &colour: #ff0000\n  &sum: 2 + 3\n  &nothing:\n"));
    // The first call succeeded and used up the first-style flag, so this handler is ignored and
    // the click still answers 'first'.
    widget->applyStyle(style("S\n  @onClick: return 'second'\n"));
    EXPECT_EQ(eval<std::string>("w.onClick(w)"), "first");
    EXPECT_EQ(eval<std::string>("w.colour"), "#ff0000");
    EXPECT_EQ(eval<int>("w.sum"), 5);
    EXPECT_TRUE(eval<bool>("w.nothing == nil"));
}

TEST_F(WidgetStyleTest, AFailingKeyKeepsTheEarlierKeysAndTheFirstStyleFlag)
{
    LogCapture log;
    const UIWidgetPtr widget = make("w");
    listen(widget, "onStyleApply");
    // Keys are applied in written order and the first error ends the pass: opacity is set, x
    // cannot be read as an int, and rotation is never reached. The failing key is on the third
    // line of the text, hence the :3 in the logged message.
    widget->applyStyle(style("S\n  opacity: 0.5\n  x: wide\n  rotation: 90\n"));
    EXPECT_EQ(widget->getOpacity(), 0.5f);
    EXPECT_EQ(widget->getRotation(), 0.0f) << "keys after the failing one are skipped";
    // The flag survives a failure, so the next style still counts as the first one. The loading
    // flag checked next has to be cleared on the failing path too.
    EXPECT_TRUE(widget->isFirstOnStyle());
    EXPECT_FALSE(widget->hasPropertyFlag(PropLoadingStyle));
    EXPECT_TRUE(events().empty()) << "no script event after a failure";
    EXPECT_EQ(log.count(Fw::LogError, "failed to apply style to widget 'w': ZRML error in '/ui/styles.zrui:3': "
                                      "failed to cast node value 'wide' to type 'int'"),
              1);

    // A pass that runs to its end is what clears the flag.
    widget->applyStyle(style("S\n  rotation: 90\n"));
    EXPECT_FALSE(widget->isFirstOnStyle());
}

TEST_F(WidgetStyleTest, StyleOperations)
{
    LogCapture log;
    g_ui.addStyle("Button", style("Button\n  color: red\n"));
    const UIWidgetPtr widget = make("w");

    // An unknown name is logged once and leaves the widget without a style; nothing is thrown to
    // the caller.
    widget->setStyle("Missing");
    EXPECT_EQ(log.count(Fw::LogError, "unable to retrieve style 'Missing': not a defined style"), 1);
    EXPECT_EQ(widget->getStyle(), nullptr);

    widget->setStyle("Button");
    EXPECT_EQ(colorOf(widget), Red);
    EXPECT_EQ(widget->getStyleName(), "Button");
    EXPECT_NE(widget->getStyle(), g_ui.getStyle("Button")) << "a clone is stored";

    // The merge goes into the widget's own clone. If the registered node were stored instead, this
    // opacity would appear in every later use of Button.
    widget->mergeStyle(style("Other\n  opacity: 0.25\n"));
    EXPECT_EQ(widget->getStyleName(), "Button") << "a merge keeps the name";
    EXPECT_TRUE(widget->getStyle()->hasChild("opacity"));
    EXPECT_FALSE(g_ui.getStyle("Button")->hasChild("opacity")) << "the registered style is never changed";

    const UIWidgetPtr bare = make("bare");
    bare->mergeStyle(style("Other\n  opacity: 0.25\n"));
    EXPECT_EQ(bare->getStyleName(), "Other") << "without a style the node becomes it";

    const ZRMLNodePtr node = style("Own\n  opacity: 1\n");
    // Unlike setStyle, this stores the very node without cloning, so the caller and the widget
    // share it from here on.
    bare->setStyleFromNode(node);
    EXPECT_EQ(bare->getStyle(), node);

    // No style of this name was added, yet the lookup yields a node whose __class is the name
    // itself. The next line shows that a name in lower case finds the same node as the one
    // registered with a capital.
    EXPECT_EQ(g_ui.getStyle("UIButton")->valueAt<std::string>("__class"), "UIButton");
    EXPECT_EQ(g_ui.getStyle("button"), g_ui.getStyle("Button"));
}

TEST_F(WidgetStyleTest, ANodeWithoutChildrenRaisesNothing)
{
    const UIWidgetPtr widget = make("w");
    listen(widget, "onStyleApply");
    // The node counts as no style at all: a later one with keys is still the first, and can still
    // store handlers and take the focus.
    widget->applyStyle(ZRMLNode::create("Empty"));
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(widget->isFirstOnStyle());
}

TEST_F(WidgetStyleTest, TheFirstStyleFocusesByTheParentsPolicy)
{
    struct Case
    {
        Fw::AutoFocusPolicy policy;
        bool siblingFocused;
        bool focused;
    };
    // AutoFocusFirst gives way to a sibling that already has the focus, AutoFocusLast takes the
    // focus from it, and AutoFocusNone leaves the new child unfocused even when nobody has it.
    const Case cases[] = {
        {Fw::AutoFocusFirst, false, true},
        {Fw::AutoFocusFirst, true, false},
        {Fw::AutoFocusLast, true, true},
        {Fw::AutoFocusNone, false, false},
    };
    for (const Case& c : cases) {
        const UIWidgetPtr parent = makeParent("p", {"sibling"});
        parent->setAutoFocusPolicy(c.policy);
        if (c.siblingFocused)
            parent->focusChild(child(parent, "sibling"), Fw::ActiveFocusReason);
        const UIWidgetPtr widget = make("w");
        // The child must be in the parent before the style is applied, because the policy is the
        // parent's. The style needs at least one key, since a node without children leaves the
        // first-style step undone.
        parent->addChild(widget);
        widget->applyStyle(style("S\n  opacity: 1\n"));
        EXPECT_EQ(widget->isFocused(), c.focused) << int(c.policy) << " " << c.siblingFocused;
        parent->destroy();
    }
}

// Appending moves the last place from the old last child to the new one: a
// child with a style takes its position rules at once, whatever its siblings
// without one do, and hands them back when it is no longer last.
TEST_F(WidgetStyleTest, PositionRulesFollowEachAppendedChild)
{
    // After round i the styled child of that round has index 2i + 2, counted from 1: 2, 4, 6, 8.
    // The first place belongs to plain0 throughout.
    const UIWidgetPtr parent = make("p");
    std::vector<UIWidgetPtr> styled;
    for (int i = 0; i < 4; ++i) {
        // A plain child before each styled one puts the styled ones at even places.
        parent->addChild(make(fmt::format("plain{}", i)));
        const UIWidgetPtr widget = make(fmt::format("styled{}", i));
        // The style is set while the widget has no parent, so its position rules can only take
        // effect through the append that follows.
        widget->setStyleFromNode(style("S\n  color: white\n  $last:\n    color: red\n  $alternate:\n    opacity: 0.5\n"));
        parent->addChild(widget);
        styled.push_back(widget);
        // Every earlier styled child is checked again after each append, as the one that was last
        // must have returned to white without a poll.
        for (size_t j = 0; j < styled.size(); ++j) {
            const bool last = j + 1 == styled.size();
            EXPECT_EQ(colorOf(styled[j]), last ? Red : White) << "after append " << i << ", child " << j;
            EXPECT_EQ(styled[j]->isLast(), last) << "after append " << i << ", child " << j;
            // No styled child is ever first, so being in the middle is exactly the opposite of
            // being last.
            EXPECT_TRUE(styled[j]->isMiddle() != last) << "after append " << i << ", child " << j;
            // Styled children sit at even indices counted from 1: never alternate.
            EXPECT_FALSE(styled[j]->isAlternate()) << "after append " << i << ", child " << j;
            EXPECT_FLOAT_EQ(styled[j]->getOpacity(), 1.0f) << "after append " << i << ", child " << j;
        }
        // Index 1 is odd, so plain0 is alternate. This shows the state does work and is not merely
        // false for everyone.
        EXPECT_TRUE(parent->getChildByIndex(1)->isFirst() && parent->getChildByIndex(1)->isAlternate());
    }
}

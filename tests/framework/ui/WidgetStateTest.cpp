/*
 * Checks how a widget's states follow from its own flags, its parent, its place among its siblings
 * and the interface manager, and which events tell scripts about the changes. The fixture builds a
 * chain of three widgets with a sibling, and tests that need other children make their own parent.
 * A test typically attaches listeners, changes one thing and compares the recorded events in
 * order, then checks the effective state against the explicit flag. Some index states are
 * refreshed at the next poll, so a check before it sees the old values.
 */
#include "support/WidgetTest.h"

#include "framework/html/HtmlNode.h"

namespace {

class WidgetStateTest : public WidgetTest
{
protected:
    // A chain root > mid > leaf, with a sibling of mid.
    void SetUp() override
    {
        // The base has to set up first, as the widgets below are made with its helpers.
        WidgetTest::SetUp();
        root = makeParent("root", {"mid", "sibling"});
        mid = child(root, "mid");
        leaf = make("leaf");
        mid->addChild(leaf);
        // States are computed when a widget joins a parent; the top of the chain joins none.
        root->updateStates();
    }

    // Gives an empty text when no child has the focus, so expected values can be written as plain
    // ids.
    static std::string focusedId(const UIWidgetPtr& parent)
    {
        const UIWidgetPtr focused = parent->getFocusedChild();
        return focused ? focused->getId() : "";
    }

    UIWidgetPtr root;
    UIWidgetPtr mid;
    UIWidgetPtr leaf;
};

}

TEST_F(WidgetStateTest, DisablingAParentDisablesTheSubtreeUntilItIsEnabledAgain)
{
    // Active needs the focus at both steps of the chain; the assertion below makes sure the loss
    // of it later is a real change.
    root->focusChild(mid, Fw::ActiveFocusReason);
    mid->focusChild(leaf, Fw::ActiveFocusReason);
    ASSERT_TRUE(leaf->isActive());

    // Disabled by its own flag, before the parent is, so that enabling the parent can be seen not
    // to undo it.
    leaf->setEnabled(false);
    root->setEnabled(false);
    for (const UIWidgetPtr& widget : {root, mid, leaf, child(root, "sibling")}) {
        EXPECT_TRUE(widget->isDisabled()) << widget->getId();
        EXPECT_FALSE(widget->isActive()) << widget->getId();
    }
    // The parent's state does not touch the child's own flag, and that flag is what brings mid
    // back below.
    EXPECT_TRUE(mid->isExplicitlyEnabled());

    root->setEnabled(true);
    EXPECT_TRUE(mid->isEnabled() && mid->isActive());
    EXPECT_TRUE(leaf->isDisabled()) << "a child that is not enabled itself stays disabled";
    leaf->setEnabled(true);
    // The focus was kept while the widget was disabled, so leaf is active again without being
    // focused anew.
    EXPECT_TRUE(leaf->isEnabled() && leaf->isActive());
}

TEST_F(WidgetStateTest, AHiddenParentHidesItsSubtreeDeepestFirst)
{
    for (const UIWidgetPtr& widget : {root, mid, leaf, child(root, "sibling")})
        listen(widget, "onVisibilityChange");

    root->hide();
    // The events run from the leaves upwards, and root, whose flag changed, comes last.
    EXPECT_EQ(events(), (Strings{"leaf.onVisibilityChange(false)", "mid.onVisibilityChange(false)",
                                 "sibling.onVisibilityChange(false)", "root.onVisibilityChange(false)"}));
    EXPECT_TRUE(leaf->isHidden());
    EXPECT_TRUE(leaf->isExplicitlyVisible());

    clearEvents();
    // Changes mid's own flag while its effective visibility stays the same, so no event is due.
    // The flag then keeps mid and leaf hidden when root is shown.
    mid->hide();
    EXPECT_TRUE(events().empty()) << "mid was hidden already";
    root->show();
    EXPECT_EQ(events(), (Strings{"sibling.onVisibilityChange(true)", "root.onVisibilityChange(true)"}));
    EXPECT_TRUE(leaf->isHidden());
}

// A handler that a change of the class's lookup chain makes reachable runs
// for a new widget at once, whether or not an earlier widget met the event
// without one.
TEST_F(WidgetStateTest, AHandlerTheBaseClassLookupAnswersLaterRunsForTheNextWidgetHidden)
{
    // The second round first lets the event meet no handler. If that miss were remembered, the
    // handler added afterwards would not be found.
    for (const bool hiddenBefore : {false, true}) {
        SCOPED_TRACE(hiddenBefore ? "a widget was hidden before" : "no widget was hidden before");
        if (hiddenBefore)
            make()->hide();
        // Answers for this one key through the metatable of the base class table, so no widget or
        // class gets a field of its own. The count starts again at 0 in each round.
        run(R"(
            hides = 0
            setmetatable(LuaObject, { __index = function(t, key)
                if key == 'onVisibilityChange' then return function() hides = hides + 1 end end
            end })
        )");
        make()->hide();
        EXPECT_EQ(eval<int>("hides"), 1);
        run("setmetatable(LuaObject, nil)");
        make()->hide();
        // A remembered handler would still be called here and raise the count to 2.
        EXPECT_EQ(eval<int>("hides"), 1) << "the handler taken away is not run";
    }
}

TEST_F(WidgetStateTest, IndexStatesFollowThePositionAmongTheChildren)
{
    const UIWidgetPtr parent = makeParent("p", {"a", "b", "c"});
    struct Case
    {
        std::string id;
        bool first, middle, last, alternate;
    };
    // Alternate holds for the first and third positions, counted from 1, and not for the second.
    const Case cases[] = {
        {"a", true, false, false, true},
        {"b", false, true, false, false},
        {"c", false, false, true, true},
    };
    for (const Case& c : cases) {
        const UIWidgetPtr widget = child(parent, c.id);
        EXPECT_EQ(widget->isFirst(), c.first) << c.id;
        EXPECT_EQ(widget->isMiddle(), c.middle) << c.id;
        EXPECT_EQ(widget->isLast(), c.last) << c.id;
        EXPECT_EQ(widget->isAlternate(), c.alternate) << c.id;
    }
    // The top widget joins no parent, so its states have to be computed by hand.
    parent->updateStates();
    EXPECT_TRUE(parent->isMiddle() && !parent->isFirst() && !parent->isLast()) << "no parent: middle";

    // Inserting defers the refresh of the others to the end of the poll.
    parent->insertChild(1, make("n"));
    // The new child is up to date at once while "a" still holds its old state, so both are first
    // until the poll.
    EXPECT_TRUE(child(parent, "n")->isFirst());
    EXPECT_TRUE(child(parent, "a")->isFirst());
    poll();
    EXPECT_FALSE(child(parent, "a")->isFirst());
    // The order is now n, a, b, c: "a" has moved to position 2 and "b" to 3, which swaps their
    // alternate states.
    EXPECT_FALSE(child(parent, "a")->isAlternate());
    EXPECT_TRUE(child(parent, "b")->isAlternate());
}

TEST_F(WidgetStateTest, FocusMovesToTheNextOrPreviousQualifyingChild)
{
    const UIWidgetPtr parent = makeParent("p", {"a", "b", "c", "d", "e"});
    // One child that cannot take focus and one that is disabled leave a, c and e as the stops.
    child(parent, "b")->setFocusable(false);
    child(parent, "d")->setEnabled(false);
    struct Case
    {
        std::string from;
        bool next;
        bool rotate;
        std::string to;
    };
    // With nothing focused, going forward starts at the first stop and going back at the last,
    // rotating or not. At either end the focus stays put unless rotation is asked for, which leads
    // to the other end.
    const Case cases[] = {
        {"", true, false, "a"},
        {"", true, true, "a"},
        {"a", true, false, "c"},
        {"c", true, false, "e"},
        {"e", true, false, "e"},
        {"e", true, true, "a"},
        {"", false, false, "e"},
        {"", false, true, "e"},
        {"e", false, false, "c"},
        {"a", false, false, "a"},
        {"a", false, true, "e"},
        {"c", false, true, "a"},
    };
    for (const Case& c : cases) {
        // Sets the starting point afresh, as the cases share one parent. A null child clears the
        // focus.
        parent->focusChild(c.from.empty() ? nullptr : child(parent, c.from), Fw::ActiveFocusReason);
        if (c.next)
            parent->focusNextChild(Fw::KeyboardFocusReason, c.rotate);
        else
            parent->focusPreviousChild(Fw::KeyboardFocusReason, c.rotate);
        EXPECT_EQ(focusedId(parent), c.to) << (c.next ? "next" : "previous") << " from '" << c.from << "'"
                                           << (c.rotate ? " rotating" : "");
    }
}

TEST_F(WidgetStateTest, FocusChangesNotifyTheNewChildTheOldOneAndThenTheParent)
{
    const UIWidgetPtr parent = makeParent("p", {"a", "b"});
    for (const UIWidgetPtr& widget : {parent, child(parent, "a"), child(parent, "b")}) {
        listen(widget, "onFocusChange");
        listen(widget, "onChildFocusChange");
    }
    parent->focusChild(child(parent, "a"), Fw::MouseFocusReason);
    parent->focusChild(child(parent, "b"), Fw::KeyboardFocusReason);
    // Repeats the focus that is already set, which must add no events to the list below.
    parent->focusChild(child(parent, "b"), Fw::KeyboardFocusReason);
    parent->focusChild(nullptr, Fw::ActiveFocusReason);
    // The number is the reason: 0 for mouse, 1 for keyboard and 2 for active. The parent gets the
    // new child, then the old one, with nil where there is none, and hears of it after both
    // children.
    EXPECT_EQ(events(), (Strings{
                            "a.onFocusChange(true 0)",
                            "p.onChildFocusChange(a nil 0)",
                            "b.onFocusChange(true 1)",
                            "a.onFocusChange(false 1)",
                            "p.onChildFocusChange(b a 1)",
                            "b.onFocusChange(false 2)",
                            "p.onChildFocusChange(nil b 2)",
                        }));
    EXPECT_EQ(child(parent, "b")->getLastFocusReason(), Fw::ActiveFocusReason);

    // The leaf is a child of mid, not of this parent. The call is refused with an error and the
    // focus stays as it was, empty.
    parent->focusChild(leaf, Fw::ActiveFocusReason);
    EXPECT_EQ(log.count(Fw::LogError, "Attempt to focus an unknown child in a UIWidget"), 1);
    EXPECT_EQ(parent->getFocusedChild(), nullptr);
}

TEST_F(WidgetStateTest, HidingTheFocusedChildFocusesThePreviousOneWrappingAround)
{
    const UIWidgetPtr parent = makeParent("p", {"a", "b", "c"});
    parent->focusChild(child(parent, "a"), Fw::ActiveFocusReason);
    child(parent, "a")->hide();
    // There is none before "a", so the search wraps round to the last child.
    EXPECT_EQ(focusedId(parent), "c");

    // With no other qualifying child, the hidden one keeps the focus.
    const UIWidgetPtr lonely = makeParent("q", {"x", "y"});
    child(lonely, "y")->setFocusable(false);
    lonely->focusChild(child(lonely, "x"), Fw::ActiveFocusReason);
    child(lonely, "x")->hide();
    // Here "y" does not qualify, so the search finds no other child to take over.
    EXPECT_EQ(focusedId(lonely), "x");

    // A child that stops being focusable gives the focus away the same way.
    child(parent, "c")->setFocusable(false);
    // The focus goes back one step from "c". "a" is still hidden and could not have taken it.
    EXPECT_EQ(focusedId(parent), "b");
}

TEST_F(WidgetStateTest, AChildThatBecomesFocusableTakesAFreeFocusUnderAPolicy)
{
    const UIWidgetPtr parent = makeParent("p", {"a"});
    child(parent, "a")->setFocusable(false);
    child(parent, "a")->setFocusable(true);
    // No child had the focus when "a" became focusable, so it takes it without a call to
    // focusChild().
    EXPECT_EQ(focusedId(parent), "a");

    const UIWidgetPtr none = makeParent("q", {"a"});
    // With this policy the same two steps leave the focus empty.
    none->setAutoFocusPolicy(Fw::AutoFocusNone);
    child(none, "a")->setFocusable(false);
    child(none, "a")->setFocusable(true);
    EXPECT_EQ(focusedId(none), "");
}

TEST_F(WidgetStateTest, FocusParentChainFocusesEveryFocusableAncestor)
{
    mid->setFocusable(false);
    // Mid cannot take focus, so root gets no focused child, but the step below it is still done.
    leaf->focusParentChain(Fw::MouseFocusReason);
    EXPECT_EQ(focusedId(mid), "leaf");
    EXPECT_EQ(focusedId(root), "");
    EXPECT_EQ(leaf->getLastFocusReason(), Fw::MouseFocusReason);
}

TEST_F(WidgetStateTest, EventsFireOnlyForRealChanges)
{
    listen(leaf, "onCheckChange");
    listen(leaf, "onEnabled");
    leaf->setChecked(true);
    leaf->setChecked(true);
    // Already enabled, so no event; the same goes for setDisabled(true) after disable().
    leaf->setEnabled(true);
    leaf->disable();
    leaf->setDisabled(true);
    leaf->setOn(true);
    EXPECT_EQ(events(), (Strings{"leaf.onCheckChange(true)", "leaf.onEnabled(false)"}));
    EXPECT_TRUE(leaf->isChecked() && leaf->isOn());
}

TEST_F(WidgetStateTest, PropertyChangesNotifyOnlyWhenAsked)
{
    listen(leaf, "onPropertyChange");
    leaf->setPropertyFlag(PropPhantom, true);
    leaf->setPropertyFlag(PropDraggable, true, true);
    leaf->setPropertyFlag(PropDraggable, true, true);
    // The flag's number is followed by the new and the old value. The phantom flag was set without
    // the third argument and stays silent, and setting draggable a second time changes nothing.
    EXPECT_EQ(events(), Strings{"leaf.onPropertyChange(512 true false)"});
    EXPECT_TRUE(leaf->isPhantom() && leaf->isDraggable());
}

TEST_F(WidgetStateTest, PressedAndDraggingFollowTheManager)
{
    listen(leaf, "onClick");
    // The handler's answer of true is what accepts the drag; updateDraggingWidget() below returns
    // it as success.
    listen(leaf, "onDragEnter", "true");
    // Gives the leaf an area that holds the release point 5,5.
    leaf->resize(10, 10);
    g_ui.updatePressedWidget(leaf, {}, false);
    EXPECT_TRUE(leaf->isPressed());
    // Ending the press with a last argument of true raises the click at the given point.
    g_ui.updatePressedWidget(nullptr, {5, 5}, true);
    EXPECT_FALSE(leaf->isPressed());
    EXPECT_TRUE(g_ui.updateDraggingWidget(leaf, {1, 1}));
    EXPECT_TRUE(leaf->isDragging());
    g_ui.updateDraggingWidget(nullptr, {});
    EXPECT_FALSE(leaf->isDragging());
    EXPECT_EQ(events(), (Strings{"leaf.onClick(5,5)", "leaf.onDragEnter(1,1)"}));
}

// Hover and pressed of a widget built from HTML are what the caller says,
// disabled or not.
TEST_F(WidgetStateTest, HtmlWidgetsTakeHoverAndPressedFromTheCaller)
{
    leaf->setHtmlNode(HtmlNode::createElement("div"));
    leaf->setEnabled(false);
    leaf->updateState(Fw::HoverState, true);
    leaf->updateState(Fw::PressedState, true);
    EXPECT_TRUE(leaf->isHovered() && leaf->isPressed());
    // Without a value from the caller the hover state is cleared, as no caller says otherwise.
    leaf->updateState(Fw::HoverState);
    EXPECT_FALSE(leaf->isHovered());

    // The value passed is ignored here: the manager has no hovered widget, so the state stays off.
    mid->updateState(Fw::HoverState, true);
    EXPECT_FALSE(mid->isHovered()) << "an ordinary widget asks the manager";
}

TEST_F(WidgetStateTest, ConditionalDisplayRestoresTheDisplayItHid)
{
    leaf->setDisplay(DisplayType::Flex);
    // Saves Flex and sets the display to none. The saved value must survive the repeated call
    // below, or there would be nothing but none to restore.
    leaf->setConditionIf(false);
    EXPECT_EQ(leaf->getDisplay(), DisplayType::None);
    EXPECT_FALSE(leaf->isExplicitlyVisible());
    leaf->setConditionIf(false);
    leaf->setConditionIf(true);
    EXPECT_EQ(leaf->getDisplay(), DisplayType::Flex) << "a second false does not save none";
    EXPECT_TRUE(leaf->isExplicitlyVisible());
    EXPECT_TRUE(leaf->isEffectivelyVisible());
}

TEST_F(WidgetStateTest, GrabsReturnToTheRootOnlyFromTheirOwnWidget)
{
    // The manager's own root, which merely shares its id with the fixture's root widget.
    const UIWidgetPtr rootWidget = g_ui.getRootWidget();
    ASSERT_TRUE(rootWidget);
    EXPECT_EQ(rootWidget->getId(), "root");
    leaf->grabKeyboard();
    mid->grabMouse();
    EXPECT_TRUE(g_ui.isKeyboardGrabbed() && g_ui.isMouseGrabbed());
    // Each widget lets go of what the other one holds, and neither call may take effect.
    mid->ungrabKeyboard();
    leaf->ungrabMouse();
    EXPECT_EQ(g_ui.getKeyboardReceiver(), leaf);
    EXPECT_EQ(g_ui.getMouseReceiver(), mid);
    leaf->ungrabKeyboard();
    mid->ungrabMouse();
    // When nothing is grabbed the manager's root receives the input, so letting go means falling
    // back to it.
    EXPECT_EQ(g_ui.getKeyboardReceiver(), rootWidget);
    EXPECT_EQ(g_ui.getMouseReceiver(), rootWidget);

    // The widget is still held by the fixture after this, so the grab can be tried on a destroyed
    // but living object.
    leaf->destroy();
    leaf->grabKeyboard();
    EXPECT_FALSE(g_ui.isKeyboardGrabbed()) << "a destroyed widget grabs nothing";
}

// A handler run by a cascade may change the children being walked.
TEST_F(WidgetStateTest, ACascadeSurvivesHandlersThatChangeTheTree)
{
    const UIWidgetPtr parent = makeParent("p", {"a", "b", "c"});
    // Lets the script handler below call destroy() on its siblings.
    g_lua.bindClassMemberFunction<UIWidget>("destroy", &UIWidget::destroy);
    setGlobal("p", parent);
    // Runs while the parent is still walking its children, and removes the two that come after
    // "a".
    run("p.a.onVisibilityChange = function(self, visible) p.b:destroy() p.c:destroy() end");
    listen(child(parent, "c"), "onVisibilityChange");
    // Keeps "c" alive after the script has destroyed it, so its state can be checked.
    const UIWidgetPtr c = child(parent, "c");
    parent->hide();
    EXPECT_EQ(parent->getChildCount(), 1u);
    EXPECT_TRUE(c->isDestroyed());
    // The listener on "c" was attached beforehand, so a walk that still went into it would have
    // left an event.
    EXPECT_TRUE(events().empty()) << "a destroyed widget is not walked into";
    EXPECT_TRUE(child(parent, "a")->isHidden());
}

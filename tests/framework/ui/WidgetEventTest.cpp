/*
 * Raises mouse, key and geometry events on widgets and checks which script handlers ran, in what
 * order and with what arguments. A test puts logging handlers on a widget with listen, triggers
 * the event and compares the log from events(), where an entry reads like "w.onClick(1,2)". The
 * answer given to listen is what the handler returns, and so decides whether the event counts as
 * handled. Geometry changes are only announced at the next poll(), so those tests poll once to
 * settle the setup and again to see the result.
 */
#include "support/WidgetTest.h"

#include "support/FrameClock.h"

namespace {

class WidgetEventTest : public WidgetTest
{};

}

TEST_F(WidgetEventTest, TwoLeftPressesAtMost200MillisecondsApartAreADoubleClick)
{
    struct Case
    {
        int64_t gap;
        std::string doubleClickAnswer;
        Strings events;
    };
    // A gap of exactly 200 still counts and 201 does not. The double click is raised before the
    // second press; if a handler takes it, that press is not raised at all.
    const Case cases[] = {
        {200, "false", {"w.onMousePress(1,1 1)", "w.onDoubleClick(2,2)", "w.onMousePress(2,2 1)"}},
        {201, "false", {"w.onMousePress(1,1 1)", "w.onMousePress(2,2 1)"}},
        {200, "true", {"w.onMousePress(1,1 1)", "w.onDoubleClick(2,2)"}},
    };
    for (const Case& c : cases) {
        const UIWidgetPtr widget = make("w");
        listen(widget, "onMousePress");
        listen(widget, "onDoubleClick", c.doubleClickAnswer);
        clearEvents();
        // Presses are timed by the frame clock, so it is refreshed first and then moved by exactly
        // the gap.
        g_clock.update();
        const int64_t start = g_clock.millis();
        widget->onMousePress({1, 1}, Fw::MouseLeftButton);
        advanceFrameClockTo(start + c.gap);
        widget->onMousePress({2, 2}, Fw::MouseLeftButton);
        EXPECT_EQ(events(), c.events) << "gap " << c.gap << ", double click answers " << c.doubleClickAnswer;
        // A handled double click leaves the position at the first press; otherwise the second
        // press is stored as the latest click.
        EXPECT_EQ(widget->getLastClickPosition(), c.doubleClickAnswer == "true" ? Point(1, 1) : Point(2, 2));
    }
}

TEST_F(WidgetEventTest, AnUnhandledDoubleClickStartsANewPair)
{
    const UIWidgetPtr widget = make("w");
    listen(widget, "onDoubleClick");
    g_clock.update();
    // The clock stands still, so all four presses are close enough in time. Presses 0 and 1 form a
    // pair, then 2 and 3; press 2 does not pair with press 1, which has already been used.
    for (int i = 0; i < 4; ++i)
        widget->onMousePress({i, 0}, Fw::MouseLeftButton);
    EXPECT_EQ(events(), (Strings{"w.onDoubleClick(1,0)", "w.onDoubleClick(3,0)"}));
}

TEST_F(WidgetEventTest, OtherButtonsLeaveTheClickTimingAlone)
{
    const UIWidgetPtr widget = make("w");
    listen(widget, "onDoubleClick");
    listen(widget, "onMousePress", "true");
    g_clock.update();
    // The right press neither opens a pair for the left press after it nor, two lines on,
    // completes one. It is still raised as an ordinary press, with button 2 in the log.
    EXPECT_TRUE(widget->onMousePress({3, 3}, Fw::MouseRightButton));
    widget->onMousePress({4, 4}, Fw::MouseLeftButton);
    widget->onMousePress({5, 5}, Fw::MouseRightButton);
    EXPECT_EQ(widget->getLastClickPosition(), Point(4, 4));
    EXPECT_EQ(events(), (Strings{"w.onMousePress(3,3 2)", "w.onMousePress(4,4 1)", "w.onMousePress(5,5 2)"}));
}

TEST_F(WidgetEventTest, BoolEventsAreHandledOnlyWhenAHandlerSaysSo)
{
    const UIWidgetPtr widget = make("w");
    EXPECT_FALSE(widget->onClick({0, 0})) << "no handler";
    // The answer is a script expression, evaluated to true here.
    listen(widget, "onClick", "1 == 1");
    EXPECT_TRUE(widget->onClick({0, 0}));
    listen(widget, "onClick", "false");
    EXPECT_FALSE(widget->onClick({0, 0}));
    setGlobal("w", widget);
    // A handler that fails with a script error counts as not having handled the event.
    run("w.onClick = function() error('broken') end");
    EXPECT_FALSE(widget->onClick({0, 0}));
    // A field may hold a list of handlers; one that returns true is enough, even after another
    // returned false.
    run("w.onClick = { function() return false end, function() return true end }");
    EXPECT_TRUE(widget->onClick({0, 0}));
}

TEST_F(WidgetEventTest, TheAutoRepeatDelayKeepsItsLow16Bits)
{
    const UIWidgetPtr widget = make("w");
    EXPECT_EQ(widget->getAutoRepeatDelay(), 500);
    widget->setAutoRepeatDelay(70000);
    // 70000 - 65536 = 4464.
    EXPECT_EQ(widget->getAutoRepeatDelay(), 4464);
}

TEST_F(WidgetEventTest, KeysReachTheFocusedChainDeepestFirst)
{
    const UIWidgetPtr parent = makeParent("p", {"a", "b"});
    const UIWidgetPtr a = child(parent, "a");
    const UIWidgetPtr inner = make("inner");
    a->addChild(inner);
    // Builds the focused chain p, a, inner. "b" listens as well but is not focused, so it must not
    // appear in the log.
    parent->focusChild(a, Fw::ActiveFocusReason);
    a->focusChild(inner, Fw::ActiveFocusReason);
    for (const UIWidgetPtr& widget : {parent, a, child(parent, "b"), inner})
        listen(widget, "onKeyPress");

    struct Case
    {
        int ticks;
        Strings events;
    };
    // The log shows key, modifiers and ticks. With 0 ticks the delays do not matter. At 100 the
    // delay of 50 is over for "inner" and "p" but the 500 of "a" is not; at 500 it is, as the
    // limit itself counts.
    const Case cases[] = {
        {0, {"inner.onKeyPress(65 4 0)", "a.onKeyPress(65 4 0)", "p.onKeyPress(65 4 0)"}},
        // Auto-repeat below a widget's delay passes it by; its children still get the key.
        {100, {"inner.onKeyPress(65 4 100)", "p.onKeyPress(65 4 100)"}},
        {500, {"inner.onKeyPress(65 4 500)", "a.onKeyPress(65 4 500)", "p.onKeyPress(65 4 500)"}},
    };
    inner->setAutoRepeatDelay(50);
    a->setAutoRepeatDelay(500);
    parent->setAutoRepeatDelay(50);
    for (const Case& c : cases) {
        clearEvents();
        // False, because none of the logging handlers takes the key; that is also why it travels
        // all the way up to "p".
        EXPECT_FALSE(parent->propagateOnKeyPress(Fw::KeyA, Fw::KeyboardShiftModifier, c.ticks));
        EXPECT_EQ(events(), c.events) << "ticks " << c.ticks;
    }

    // The first handler that takes it ends the walk; a disabled chain is passed by.
    clearEvents();
    listen(a, "onKeyText", "true");
    listen(parent, "onKeyText");
    EXPECT_TRUE(parent->propagateOnKeyText("x"));
    // With "a" disabled the key text skips it and reaches "p", whose handler does not take it, so
    // the result turns false.
    a->setEnabled(false);
    EXPECT_FALSE(parent->propagateOnKeyText("y"));
    EXPECT_EQ(events(), (Strings{"a.onKeyText(x)", "p.onKeyText(y)"}));
}

TEST_F(WidgetEventTest, AKeyHandlerMayTearDownTheTreeItIsWalking)
{
    const UIWidgetPtr parent = makeParent("p", {"a"});
    // This reference keeps the widget alive after the tree has let go of it, so that isDestroyed
    // can be asked below.
    const UIWidgetPtr a = child(parent, "a");
    parent->focusChild(a, Fw::ActiveFocusReason);
    setGlobal("p", parent);
    // The script looks up destroyChildren when the handler runs, so binding it after this line is
    // early enough. Returning false lets the walk go on to "p" after its children are gone.
    run("p.a.onKeyDown = function(self) p:destroyChildren() return false end");
    // destroyChildren is not bound for scripts here; the handler reaches it natively.
    g_lua.bindClassMemberFunction<UIWidget>("destroyChildren", &UIWidget::destroyChildren);
    listen(parent, "onKeyDown");
    EXPECT_FALSE(parent->propagateOnKeyDown(Fw::KeyEnter, 0));
    EXPECT_FALSE(parent->hasChildren());
    EXPECT_TRUE(a->isDestroyed());
    EXPECT_EQ(events(), Strings{"p.onKeyDown(5 0)"});
}

TEST_F(WidgetEventTest, OneNotificationPerPollFromTheFirstOldRectangleToTheLast)
{
    struct Case
    {
        std::string name;
        std::function<void(UIWidget&)> change;
        Strings events;
    };
    // Handlers get the new value first, then the old one. Moves made through move, setX or
    // setPosition report an empty old rectangle, so they raise the width and height events too,
    // with an old value of 0; a move through setRect raises neither.
    const Case cases[] = {
        {"set and set back", [](UIWidget& w) {
             w.setRect({5, 5, 20, 20});
             w.setRect({0, 0, 10, 10});
         },
         {}},
        {"three sets", [](UIWidget& w) {
             w.setRect({1, 1, 10, 10});
             w.setRect({2, 2, 30, 10});
             w.setRect({3, 3, 40, 20});
         },
         {"w.onWidthChange(40 10)", "w.onHeightChange(20 10)", "w.onResize(0,0 10x10 3,3 40x20)",
          "w.onGeometryChange(3,3 40x20 0,0 10x10)"}},
        {"moved by setRect", [](UIWidget& w) { w.setRect({7, 8, 10, 10}); },
         {"w.onResize(0,0 10x10 7,8 10x10)", "w.onGeometryChange(7,8 10x10 0,0 10x10)"}},
        {"moved by move", [](UIWidget& w) { w.move(7, 8); },
         {"w.onWidthChange(10 0)", "w.onHeightChange(10 0)", "w.onResize(0,0 0x0 7,8 10x10)",
          "w.onGeometryChange(7,8 10x10 0,0 0x0)"}},
        {"moved twice", [](UIWidget& w) {
             w.setX(4);
             w.setPosition({6, 9});
         },
         {"w.onWidthChange(10 0)", "w.onHeightChange(10 0)", "w.onResize(0,0 0x0 6,9 10x10)",
          "w.onGeometryChange(6,9 10x10 0,0 0x0)"}},
        {"moved to where it is", [](UIWidget& w) { w.move(0, 0); }, {}},
    };
    for (const Case& c : cases) {
        const UIWidgetPtr widget = make("w");
        widget->setRect({0, 0, 10, 10});
        // Uses up the announcement of the starting rectangle before anything listens, so the log
        // holds only what the case itself causes.
        poll();
        for (const char* field : {"onWidthChange", "onHeightChange", "onResize", "onGeometryChange"})
            listen(widget, field);
        clearEvents();
        c.change(*widget);
        EXPECT_TRUE(events().empty()) << c.name << ": nothing before the end of the poll";
        poll();
        EXPECT_EQ(events(), c.events) << c.name;
        clearEvents();
        poll();
        EXPECT_TRUE(events().empty()) << c.name << ": announced once";
    }
}

TEST_F(WidgetEventTest, ARectangleSetToItselfChangesNothing)
{
    const UIWidgetPtr widget = make("w");
    widget->setRect({0, 0, 10, 10});
    poll();
    // False tells the caller that nothing changed, and no announcement is left pending for the
    // next poll.
    EXPECT_FALSE(widget->setRect({0, 0, 10, 10}));
    EXPECT_FALSE(widget->hasPropertyFlag(PropGeometryUpdatePending));
}

// A parent that changes keeps its free-standing children inside its padding
// rectangle; anchored children are the layout's business.
TEST_F(WidgetEventTest, AResizedParentPullsItsFreeChildrenInside)
{
    const UIWidgetPtr parent = makeParent("p", {"a", "hidden"});
    parent->setRect({0, 0, 100, 100});
    child(parent, "a")->setRect({80, 80, 15, 15});
    child(parent, "hidden")->setRect({80, 80, 15, 15});
    child(parent, "hidden")->hide();
    // At this point both children still fit, as 80 + 15 = 95 lies within 100, so they enter the
    // shrinking below unmoved.
    poll();
    parent->setPadding(5);
    parent->setRect({0, 0, 50, 50});
    poll();
    // The padding leaves 5 to 45 of the new 50, so a child 15 wide can start at 45 - 15 = 30 at
    // the latest. The hidden child is left where it was.
    EXPECT_EQ(child(parent, "a")->getRect(), Rect(30, 30, 15, 15));
    EXPECT_EQ(child(parent, "hidden")->getRect(), Rect(80, 80, 15, 15));
}

TEST_F(WidgetEventTest, EventListenersAreBits)
{
    const UIWidgetPtr widget = make("w");
    widget->setEventListener(EVENT_TEXT_CLICK | EVENT_TEXT_HOVER);
    EXPECT_TRUE(widget->hasEventListener(EVENT_TEXT_CLICK) && widget->hasEventListener(EVENT_TEXT_HOVER));
    widget->removeEventListener(EVENT_TEXT_HOVER);
    EXPECT_TRUE(widget->hasEventListener(EVENT_TEXT_CLICK));
    EXPECT_FALSE(widget->hasEventListener(EVENT_TEXT_HOVER));

    // A click outside every span raises only "onClick".
    listen(widget, "onClick");
    listen(widget, "onTextClick");
    widget->onClick({1, 2});
    // The widget has no text and so no span to hit; the EVENT_TEXT_CLICK bit alone raises no
    // "onTextClick".
    EXPECT_EQ(events(), Strings{"w.onClick(1,2)"});
}

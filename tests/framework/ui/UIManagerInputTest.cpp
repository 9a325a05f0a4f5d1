/*
 * Sends mouse and key input to the global g_ui over a small tree of widgets and checks which of
 * them are pressed, focused, hovered, dragged or grabbing, and which script events they get. Mouse
 * input enters through the window's handler, which the fixture connects to g_ui, while key events
 * are handed to g_ui directly. listen() has a widget's script event noted, with an answer where
 * one is given, and events() returns the notes in the order they came. Hover after a change to the
 * tree is recomputed later, so tests call poll() before they expect the new state.
 */
#include "support/WidgetTest.h"

#include "framework/html/HtmlNode.h"
#include "support/LogCapture.h"
#include "support/WindowInput.h"

#include <stdexcept>

namespace {

// A widget whose key handler fails in native code.
class ThrowingWidget : public UIWidget
{
public:
    bool onKeyDown(Fw::Key, int) override { throw std::out_of_range("basic_string::substr"); }
};

// Under the root (800x600): "a" at 10,10 100x100 holding "a1" at 20,20 30x30,
// and "b" at 200,10 100x100. Input goes through the window's handlers to g_ui.
class UIManagerInputTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        // The window's events reach g_ui through this handler, so it has to be in place before a
        // test moves the pointer. TearDown() takes it off again, as the window and g_ui are
        // globals that outlive the fixture.
        g_window.setOnInputEvent([](const InputEvent& event) { g_ui.inputEvent(event); });
        g_ui.resize({800, 600});
        root = g_ui.getRootWidget();
        a = make("a");
        a1 = make("a1");
        b = make("b");
        root->addChild(a);
        root->addChild(b);
        a->addChild(a1);
        a->setRect({10, 10, 100, 100});
        a1->setRect({20, 20, 30, 30});
        b->setRect({200, 10, 100, 100});
        // Runs what building the tree has deferred, so that it can't interfere with the first
        // input of a test.
        poll();
    }

    void TearDown() override
    {
        g_window.setOnInputEvent({});
        WidgetTest::TearDown();
    }

    static std::string idOf(const UIWidgetPtr& widget) { return widget ? widget->getId() : "null"; }

    WindowInput input;
    UIWidgetPtr root;
    UIWidgetPtr a;
    UIWidgetPtr a1;
    UIWidgetPtr b;
};

}

TEST_F(UIManagerInputTest, ALeftPressClicksOnReleaseOnlyInsideThePressedWidget)
{
    struct Case
    {
        Point release;
        Strings events;
    };
    // a spans 10 to 110, so 90,90 is inside it and 150,90 is outside. The release goes to the
    // pressed a in both cases; only the click depends on the place. The press at 50,80 lies below
    // a1, which ends at 50.
    const Case cases[] = {
        {{90, 90}, {"a.onMousePress(50,80 1)", "a.onMouseRelease(90,90 1)", "a.onClick(90,90)"}},
        {{150, 90}, {"a.onMousePress(50,80 1)", "a.onMouseRelease(150,90 1)"}},
    };
    for (const Case& c : cases) {
        for (const char* field : {"onMousePress", "onMouseRelease", "onClick"})
            listen(a, field);
        clearEvents();
        input.move(50, 80);
        input.press();
        EXPECT_EQ(idOf(g_ui.getPressedWidget()), "a");
        EXPECT_TRUE(a->isPressed());
        input.move(c.release.x, c.release.y);
        input.release();
        EXPECT_EQ(events(), c.events) << "release at " << c.release.x << "," << c.release.y;
        EXPECT_EQ(g_ui.getPressedWidget(), nullptr);
        EXPECT_FALSE(a->isPressed());
        poll();
    }
}

TEST_F(UIManagerInputTest, PressesGoToTheTopmostWidgetFirstAndStopAtTheOneThatTakesThem)
{
    listen(a1, "onMousePress");
    listen(a, "onMousePress", "true");
    listen(root, "onMousePress");
    // 40,40 lies in a1, whose handler gives no answer, so the press goes on to a, which takes it,
    // and root hears nothing. Taking the event doesn't decide who is pressed or focused: that is
    // still a1, the topmost one.
    input.move(40, 40);
    input.press();
    EXPECT_EQ(events(), (Strings{"a1.onMousePress(40,40 1)", "a.onMousePress(40,40 1)"}));
    EXPECT_EQ(idOf(g_ui.getPressedWidget()), "a1");
    EXPECT_EQ(idOf(root->getFocusedChild()), "a");
    EXPECT_EQ(idOf(a->getFocusedChild()), "a1");
}

TEST_F(UIManagerInputTest, ARightPressFocusesButLeavesThePressedWidget)
{
    listen(b, "onMousePress");
    input.move(50, 50);
    input.press();
    ASSERT_EQ(idOf(g_ui.getPressedWidget()), "a");

    // The left button is still down on a. The right press moves the focus to b but must not take
    // over the pressed widget, which belongs to the left button.
    input.move(250, 50);
    input.press(Fw::MouseRightButton);
    EXPECT_EQ(events(), (Strings{"b.onMousePress(250,50 2)"}));
    EXPECT_EQ(idOf(root->getFocusedChild()), "b");
    EXPECT_EQ(idOf(g_ui.getPressedWidget()), "a");
}

TEST_F(UIManagerInputTest, ADragStartsFourPixelsAwayFromThePress)
{
    struct Case
    {
        Point to;
        bool drags;
    };
    // The straight distance counts: 2,3 is about 3.6 away and starts no drag although its parts
    // add up to 5, while 3,3 is about 4.2 away and does although neither part reaches 4.
    const Case cases[] = {{{53, 50}, false}, {{52, 53}, false}, {{54, 50}, true}, {{50, 46}, true}, {{53, 53}, true}};
    for (const Case& c : cases) {
        a->setDraggable(true);
        listen(a, "onDragEnter", "true");
        clearEvents();
        input.move(50, 50);
        input.press();
        input.move(c.to.x, c.to.y);
        EXPECT_EQ(g_ui.getDraggingWidget() == a, c.drags) << c.to.x << "," << c.to.y;
        EXPECT_EQ(events(), c.drags ? Strings{"a.onDragEnter(50,50)"} : Strings{}) << "the drag starts where the move began";
        input.release();
        EXPECT_EQ(g_ui.getDraggingWidget(), nullptr);
        poll();
    }
}

TEST_F(UIManagerInputTest, AnAcceptedDropGivesNeitherReleaseNorClick)
{
    struct Case
    {
        std::string dragLeaveAnswer;
        Strings events;
    };
    // The drop is offered to b before a hears that the drag is over. A drag leave that answers
    // true ends the input there; with false a still gets the release, but no click, as 250,50 is
    // outside it.
    const Case cases[] = {
        {"true", {"a.onDragEnter(50,50)", "b.onDrop(a 250,50)", "a.onDragLeave(b 250,50)"}},
        {"false",
         {"a.onDragEnter(50,50)", "b.onDrop(a 250,50)", "a.onDragLeave(b 250,50)", "a.onMouseRelease(250,50 1)"}},
    };
    for (const Case& c : cases) {
        a->setDraggable(true);
        listen(a, "onDragEnter", "true");
        listen(a, "onDragLeave", c.dragLeaveAnswer);
        listen(a, "onMouseRelease");
        listen(a, "onClick");
        listen(b, "onDrop", "true");
        clearEvents();
        input.move(50, 50);
        input.press();
        input.move(250, 50);
        input.release();
        EXPECT_EQ(events(), c.events) << "drag leave answers " << c.dragLeaveAnswer;
        EXPECT_FALSE(a->isDragging());
        poll();
    }
}

TEST_F(UIManagerInputTest, ADisabledWidgetIsNeitherHoveredNorPressed)
{
    a1->setEnabled(false);
    listen(a, "onHoverChange");
    // The pointer is over a1 with a right beneath it, yet a isn't hovered or pressed instead: the
    // disabled a1 shields it.
    input.move(40, 40);
    EXPECT_EQ(g_ui.getHoveredWidget(), nullptr);
    EXPECT_FALSE(a1->isHovered());
    input.press();
    EXPECT_EQ(g_ui.getPressedWidget(), nullptr);

    input.move(15, 15);
    EXPECT_EQ(idOf(g_ui.getHoveredWidget()), "a");
    EXPECT_TRUE(a->isHovered());
    input.move(500, 500);
    EXPECT_EQ(g_ui.getHoveredWidget(), nullptr);
    EXPECT_EQ(events(), (Strings{"a.onHoverChange(true)", "a.onHoverChange(false)"}));
}

TEST_F(UIManagerInputTest, AGrabTakesPressesButNotTheWheel)
{
    listen(a, "onMousePress");
    listen(a, "onMouseWheel");
    listen(b, "onMousePress");
    // The pointer will be over a. The press follows the grab to b, while the wheel goes by
    // position and reaches a.
    b->grabMouse();
    EXPECT_TRUE(g_ui.isMouseGrabbed());
    input.move(50, 50);
    input.press();
    input.wheel(false);
    EXPECT_EQ(events(), (Strings{"b.onMousePress(50,50 1)", "a.onMouseWheel(50,50 2)"}));
    b->ungrabMouse();
    EXPECT_FALSE(g_ui.isMouseGrabbed());
}

TEST_F(UIManagerInputTest, KeysFollowTheFocusedChainOfTheKeyboardReceiver)
{
    struct Case
    {
        std::string a1Answer;
        bool grabbedByB;
        Strings events;
    };
    // Keys start at the innermost focused widget, a1, and move out to a unless answered with true.
    // A grab replaces the start of the chain, so b is asked instead, although a1 still has the
    // focus.
    const Case cases[] = {
        {"true", false, {"a1.onKeyDown(13 4)"}},
        {"nil", false, {"a1.onKeyDown(13 4)", "a.onKeyDown(13 4)"}},
        {"true", true, {"b.onKeyDown(13 4)"}},
    };
    // Each parent holds its own focused child, so the chain needs both steps: root to a, then a to
    // a1.
    root->focusChild(a, Fw::ActiveFocusReason);
    a->focusChild(a1, Fw::ActiveFocusReason);
    for (const Case& c : cases) {
        listen(a1, "onKeyDown", c.a1Answer);
        listen(a, "onKeyDown");
        listen(b, "onKeyDown");
        clearEvents();
        if (c.grabbedByB)
            b->grabKeyboard();
        InputEvent event;
        event.type = Fw::KeyDownInputEvent;
        event.keyCode = static_cast<Fw::Key>(13);
        event.keyboardModifiers = Fw::KeyboardShiftModifier;
        g_ui.inputEvent(event);
        EXPECT_EQ(events(), c.events) << "a1 answers " << c.a1Answer << (c.grabbedByB ? ", b grabbed" : "");
        b->ungrabKeyboard();
    }
}

TEST_F(UIManagerInputTest, AHandlerThatThrowsLosesItsEventAndTheNextOnesGoOn)
{
    LogCapture log;
    g_lua.registerClass<ThrowingWidget, UIWidget>();
    const auto broken = std::make_shared<ThrowingWidget>();
    broken->setId("broken");
    root->addChild(broken);
    root->focusChild(broken, Fw::ActiveFocusReason);
    listen(b, "onKeyDown");
    InputEvent event;
    event.type = Fw::KeyDownInputEvent;
    event.keyCode = static_cast<Fw::Key>(13);

    EXPECT_NO_THROW(g_ui.inputEvent(event));
    EXPECT_EQ(log.count(Fw::LogError, "Input event failed: basic_string::substr"), 1);
    // broken keeps the focus and would throw again, so b takes the keys to show that the next
    // event gets through.
    b->grabKeyboard();
    g_ui.inputEvent(event);
    EXPECT_EQ(events(), Strings{"b.onKeyDown(13 0)"});
    b->ungrabKeyboard();
    broken->destroy();
}

TEST_F(UIManagerInputTest, DestroyingTheKeyboardReceiverReturnsKeysToTheRootAtOnce)
{
    b->grabKeyboard();
    a->grabMouse();
    // Keyboard and mouse grabs are separate: losing b gives the keys back to root and leaves the
    // mouse with a. No poll() comes in between, as the receiver must change at once.
    b->destroy();
    EXPECT_EQ(g_ui.getKeyboardReceiver(), root);
    EXPECT_EQ(g_ui.getMouseReceiver(), a);
    a->destroy();
    EXPECT_EQ(g_ui.getMouseReceiver(), root);
}

TEST_F(UIManagerInputTest, DestroyingTheHoveredWidgetClearsTheHoverAtTheNextRecomputation)
{
    input.move(40, 40);
    ASSERT_EQ(idOf(g_ui.getHoveredWidget()), "a1");
    a1->destroy();
    EXPECT_EQ(idOf(g_ui.getHoveredWidget()), "a1") << "the deferred recomputation replaces it";
    poll();
    EXPECT_EQ(idOf(g_ui.getHoveredWidget()), "a");
}

TEST_F(UIManagerInputTest, DestroyingThePressedWidgetNeverClicksIt)
{
    listen(a1, "onClick");
    input.move(40, 40);
    input.press();
    ASSERT_EQ(idOf(g_ui.getPressedWidget()), "a1");
    // Even a widget lying over (0, 0) is not clicked by its destruction.
    a1->setRect({0, 0, 80, 80});
    a1->destroy();
    EXPECT_EQ(g_ui.getPressedWidget(), nullptr);
    input.release();
    EXPECT_EQ(events(), Strings{});
}

TEST_F(UIManagerInputTest, DestroyingTheDraggedWidgetEndsTheDragWithoutADrop)
{
    a->setDraggable(true);
    listen(a, "onDragEnter", "true");
    listen(a, "onDragLeave");
    listen(b, "onDrop", "true");
    input.move(50, 50);
    input.press();
    // This move goes far past the drag distance and ends over b, which would take a drop.
    // Destroying a then gives b no onDrop and a no onDragLeave.
    input.move(250, 50);
    ASSERT_EQ(g_ui.getDraggingWidget(), a);
    a->destroy();
    EXPECT_EQ(g_ui.getDraggingWidget(), nullptr);
    EXPECT_EQ(events(), (Strings{"a.onDragEnter(50,50)"})) << "no drop is offered";
}

TEST_F(UIManagerInputTest, AWidgetThatAppearsUnderThePointerIsHoveredAfterThePoll)
{
    input.move(500, 300);
    ASSERT_EQ(g_ui.getHoveredWidget(), nullptr);
    const UIWidgetPtr c = make("c");
    root->addChild(c);
    c->setRect({450, 250, 100, 100});
    // The pointer rests at 500,300, inside c, and doesn't move any more, so only the recomputation
    // set off by the tree's changes can find c.
    c->hide();
    c->show();
    EXPECT_EQ(g_ui.getHoveredWidget(), nullptr);
    poll();
    EXPECT_EQ(idOf(g_ui.getHoveredWidget()), "c");
    c->hide();
    poll();
    EXPECT_EQ(g_ui.getHoveredWidget(), nullptr);
}

// Widgets built from HTML are hovered and pressed as a chain: every widget
// under the pointer, and a release clicks each of them outermost first.
TEST_F(UIManagerInputTest, HtmlWidgetsAreHoveredAndClickedAsAChain)
{
    // With a node set on both, hover and press cover a and a1 together, though getPressedWidget()
    // still names just the topmost, a1.
    a->setHtmlNode(HtmlNode::createElement("div"));
    a1->setHtmlNode(HtmlNode::createElement("span"));
    for (const UIWidgetPtr& widget : {a, a1}) {
        listen(widget, "onClick");
        listen(widget, "onHoverChange");
    }
    input.move(40, 40);
    EXPECT_TRUE(a->isHovered() && a1->isHovered());
    input.press();
    EXPECT_EQ(idOf(g_ui.getPressedWidget()), "a1");
    EXPECT_TRUE(a->isPressed() && a1->isPressed());
    input.release();
    EXPECT_FALSE(a->isPressed() || a1->isPressed());
    input.move(500, 500);
    EXPECT_FALSE(a->isHovered() || a1->isHovered()) << "leaving HTML unhovers the chain";
    // The chain's own updates come first, then those of the hovered widget itself.
    EXPECT_EQ(events(), (Strings{"a1.onHoverChange(true)", "a.onHoverChange(true)", "a1.onHoverChange(true)",
                                 "a.onClick(40,40)", "a1.onClick(40,40)", "a.onHoverChange(false)",
                                 "a1.onHoverChange(false)", "a1.onHoverChange(false)"}));
}

TEST_F(UIManagerInputTest, OnlyTheInterfacePoolDrawsTheTree)
{
    a->setBackgroundColor(Color(255, 0, 0, 255));
    for (const DrawPoolType type : {MAP, CREATURE_INFORMATION, LIGHT, FOREGROUND_MAP, FOREGROUND_UI}) {
        // A new recorder for each pool keeps the draws of one pool from counting for the next.
        // Only a is given a background, so a single fill is all the tree has to draw.
        DrawRecorder recorder;
        recorder.clip = Rect(0, 0, 800, 600);
        g_ui.render(type);
        EXPECT_EQ(recorder.drawTexts(),
                  type == FOREGROUND_UI ? Strings{"fill 10,10 100x100 ff0000ff"} : Strings{})
            << "pool " << static_cast<int>(type);
    }
}

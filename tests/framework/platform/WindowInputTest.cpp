// Key and pointer rules of the window, driven without a display: symbols and
// states go in, the window's input events come out.
#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/core/EventDispatcher.h"
#include "framework/platform/x11/X11Window.h"
#include "support/FrameClock.h"

namespace {

// Copy of the event fields the tests compare. The callback in SetUp() fills it by position, so the
// member order must match the value order there. modifiers and autoRepeatTicks are both int, and
// pos and moved are both Point: swapping such a pair would still compile and exchange their values
// unnoticed.
struct RecordedEvent
{
    Fw::InputEventType type;
    Fw::Key key;
    std::string text;
    int modifiers;
    int autoRepeatTicks;
    Fw::MouseButton button;
    Fw::MouseWheelDirection wheel;
    Point pos;
    Point moved;
};

// The window is never initialised here, so no X connection is needed: tests call the process
// functions directly and read what the callback collected. Most tests clear events between steps,
// so that an index counts from the current step and not from the start of the test.
class WindowInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_dispatcher.init();
        g_mainDispatcher.init({.inlineThreadId = &g_mainThreadId});
        window.setOnInputEvent([this](const InputEvent& event) {
            events.push_back({event.type, event.keyCode, event.keyText, event.keyboardModifiers, event.autoRepeatTicks,
                              event.mouseButton, event.wheelDirection, event.mousePos, event.mouseMoved});
        });
    }

    // Work the window left for the dispatchers must not outlive it.
    void TearDown() override
    {
        // TearDown() runs before the fixture's members are destroyed, so queued work that refers
        // to the window still finds it alive.
        g_dispatcher.poll();
        g_mainDispatcher.poll();
    }

    // Reduces the collected events to their types, so that one comparison checks number and order
    // together. Tests assert on it before they index into events, which would otherwise read past
    // the end when an event is missing.
    std::vector<Fw::InputEventType> types() const
    {
        std::vector<Fw::InputEventType> result;
        for (const auto& event : events)
            result.push_back(event.type);
        return result;
    }

    X11Window window;
    std::vector<RecordedEvent> events;
};

// The expected key is a plain int and not Fw::Key, so the table pins the numbers themselves:
// renumbering the enumeration fails the test even when all names still match.
struct KeySymCase
{
    KeySym keySym;
    int key;
};

TEST(WindowKeyTranslation, KeySymbolsGiveTheFrameworkCodes)
{
    X11Window window;
    // Zero means that the symbol has no key code. Several symbols may share one code, as both Tab
    // symbols give 2, and letters give the same code in either case. The function keys are not
    // contiguous: F5 is 132 and F6 is 134.
    const KeySymCase cases[] = {
        {XK_Escape, 1}, {XK_Tab, 2}, {XK_ISO_Left_Tab, 2}, {XK_BackSpace, 3}, {XK_Return, 5}, {XK_KP_Enter, 5},
        {XK_Insert, 6}, {XK_Delete, 7}, {XK_Pause, 8}, {XK_Print, 9}, {XK_Home, 10}, {XK_End, 11}, {XK_Prior, 12},
        {XK_Next, 13}, {XK_Up, 14}, {XK_Down, 15}, {XK_Left, 16}, {XK_Right, 17}, {XK_Num_Lock, 18},
        {XK_Scroll_Lock, 19}, {XK_Caps_Lock, 20}, {XK_Menu, 26}, {XK_space, 32}, {XK_apostrophe, 39},
        {XK_comma, 44}, {XK_minus, 45}, {XK_period, 46}, {XK_slash, 47}, {XK_0, 48}, {XK_9, 57},
        {XK_semicolon, 59}, {XK_equal, 61}, {XK_a, 65}, {XK_A, 65}, {XK_z, 90}, {XK_Z, 90},
        {XK_bracketleft, 91}, {XK_backslash, 92}, {XK_bracketright, 93}, {XK_grave, 96},
        {XK_F1, 128}, {XK_F5, 132}, {XK_F6, 134}, {XK_F12, 140},
        // Keypad without Num Lock: cursor symbols give the keypad codes.
        {XK_KP_Insert, 141}, {XK_KP_End, 142}, {XK_KP_Down, 143}, {XK_KP_Next, 144}, {XK_KP_Left, 145},
        {XK_KP_Begin, 146}, {XK_KP_Right, 147}, {XK_KP_Home, 148}, {XK_KP_Up, 149}, {XK_KP_Prior, 150},
        {XK_KP_Delete, 7},
        // Keypad with Num Lock: digits and the decimal point type text only.
        {XK_KP_0, 0}, {XK_KP_7, 0}, {XK_KP_9, 0}, {XK_KP_Decimal, 0},
        // Keypad operators are unknown.
        {XK_KP_Add, 0}, {XK_KP_Subtract, 0}, {XK_KP_Multiply, 0}, {XK_KP_Divide, 0},
        // Modifier keys only ever show as modifier bits.
        {XK_Control_L, 0}, {XK_Control_R, 0}, {XK_Shift_L, 0}, {XK_Shift_R, 0}, {XK_Alt_L, 0}, {XK_Alt_R, 0},
        {XK_Super_L, 0}, {XK_Super_R, 0},
        {XK_F13, 0}, {XK_exclam, 0}, {NoSymbol, 0},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(window.translateKeySym(testCase.keySym), testCase.key) << "key symbol 0x" << std::hex << testCase.keySym;
}

TEST(WindowKeyTranslation, NoSymbolGivesTheUnusedCode133)
{
    X11Window window;
    // The range takes in the Latin-1 symbols and the 0xff00 block with the function, cursor and
    // keypad keys. ASSERT ends the loop at the first hit, where EXPECT could print a message for
    // thousands of symbols.
    for (KeySym keySym = 0; keySym < 0x10000; ++keySym)
        ASSERT_NE(window.translateKeySym(keySym), 133) << "key symbol 0x" << std::hex << keySym;
}

// One X key event and the modifier bits expected after it. state is the mask the event carries;
// keySym and pressed tell what the event itself changes in it.
struct ModifierCase
{
    unsigned state;
    KeySym keySym;
    bool pressed;
    int modifiers;
};

// The expected values are sums of bits: Alt 2, Shift 4, Mod4 8 and Control 17, which sets two
// bits. All four together give 2 + 4 + 8 + 17 = 31. Releasing Shift while Control is down starts
// from 21 and leaves 17.
TEST(WindowKeyTranslation, ModifiersFollowTheStateAndTheKeyItself)
{
    const ModifierCase cases[] = {
        {0, XK_a, true, 0},
        {ControlMask, XK_a, true, 17},
        {ShiftMask, XK_a, true, 4},
        {Mod1Mask, XK_a, true, 2},
        {Mod4Mask, XK_a, true, 8},
        {ControlMask | ShiftMask | Mod1Mask | Mod4Mask, XK_a, true, 31},
        // The state is from before the event: pressing a modifier adds it ...
        {0, XK_Control_L, true, 17},
        {0, XK_Control_R, true, 17},
        {0, XK_Shift_R, true, 4},
        {0, XK_Alt_L, true, 2},
        {0, XK_Super_L, true, 8},
        // ... releasing it removes it.
        {ControlMask, XK_Control_L, false, 0},
        {ShiftMask | ControlMask, XK_Shift_L, false, 17},
        {Mod1Mask, XK_Alt_R, false, 0},
        {Mod4Mask, XK_Super_R, false, 0},
        // Lock and Num Lock are no modifiers.
        {LockMask | Mod2Mask, XK_a, true, 0},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(X11Window::modifiersFromState(testCase.state, testCase.keySym, testCase.pressed), testCase.modifiers)
            << "state " << testCase.state << " key symbol 0x" << std::hex << testCase.keySym;
}

// The test moves the frame clock by hand and calls poll() itself, so no repetition can come from
// real waiting. Two sources of repetition are kept apart: a second processKey() press stands for
// the system's, poll() makes the window's own.
TEST_F(WindowInputTest, HeldKeyRepeatsOnItsOwnDelayAndTheSystemRepeatsAddNothing)
{
    advanceFrameClockTo(g_clock.millis() + 1);
    // Read before the press, so the offsets below count from the moment the key went down.
    const int64_t start = g_clock.millis();
    window.processKey(true, XK_a, 0, "a");
    ASSERT_EQ(types(), (std::vector<Fw::InputEventType>{Fw::KeyDownInputEvent, Fw::KeyPressInputEvent,
                                                         Fw::KeyTextInputEvent}));
    EXPECT_EQ(events[0].key, Fw::KeyA);
    EXPECT_EQ(events[1].key, Fw::KeyA);
    EXPECT_EQ(events[1].autoRepeatTicks, 0);
    EXPECT_EQ(events[2].text, "a");
    EXPECT_TRUE(window.isKeyPressed(Fw::KeyA));

    // The system's repeated press gives its text again but no key event.
    events.clear();
    // Same symbol with no release in between: the window must see that the key is already held and
    // leave out the key down and press events.
    window.processKey(true, XK_a, 0, "a");
    ASSERT_EQ(types(), (std::vector<Fw::InputEventType>{Fw::KeyTextInputEvent}));

    // Before the delay nothing repeats; after it one press with the held time.
    events.clear();
    // The offsets 20 and 31 enclose the default delay: still silent at the first, one press at the
    // second.
    advanceFrameClockTo(start + 20);
    window.poll();
    EXPECT_TRUE(events.empty());
    advanceFrameClockTo(start + 31);
    window.poll();
    ASSERT_EQ(types(), (std::vector<Fw::InputEventType>{Fw::KeyPressInputEvent}));
    EXPECT_EQ(events[0].key, Fw::KeyA);
    // A lower bound and not an exact value: the ticks count from the key press, and 31 ms is the
    // least that has passed.
    EXPECT_GE(events[0].autoRepeatTicks, 31);
    const int firstRepeat = events[0].autoRepeatTicks;
    events.clear();
    advanceFrameClockTo(g_clock.millis() + 31);
    window.poll();
    ASSERT_EQ(types(), (std::vector<Fw::InputEventType>{Fw::KeyPressInputEvent}));
    // The ticks must grow from one repeat to the next. A count restarted at each repeat would stay
    // near 31 and fail here.
    EXPECT_GT(events[0].autoRepeatTicks, firstRepeat);

    events.clear();
    window.processKey(false, XK_a, 0, {});
    ASSERT_EQ(types(), (std::vector<Fw::InputEventType>{Fw::KeyUpInputEvent}));
    EXPECT_EQ(events[0].key, Fw::KeyA);
    EXPECT_FALSE(window.isKeyPressed(Fw::KeyA));

    // A released key no longer repeats, and a second release says nothing.
    events.clear();
    // 40 ms is longer than the step that made the key repeat above, so silence here shows that the
    // release ended the repetition.
    advanceFrameClockTo(g_clock.millis() + 40);
    window.poll();
    window.processKey(false, XK_a, 0, {});
    EXPECT_TRUE(events.empty());
}

// KeyB gets 100 ms in place of the default. At 60 ms a key with the default delay would have
// repeated already, so the silence there proves that the longer delay is used; the press at 101 ms
// proves that repetition still happens.
TEST_F(WindowInputTest, KeyDelayChangesTheRepeatIntervalAndCodesAbove150AreIgnored)
{
    window.setKeyDelay(Fw::KeyB, 100);
    // 150 is the highest code the symbol table gives. A code of 200 must be ignored when a delay
    // is set and read as not pressed when asked for.
    window.setKeyDelay(static_cast<Fw::Key>(200), 1);
    EXPECT_FALSE(window.isKeyPressed(static_cast<Fw::Key>(200)));

    advanceFrameClockTo(g_clock.millis() + 1);
    const int64_t start = g_clock.millis();
    window.processKey(true, XK_b, 0, {});
    // Drops the key down and press of the first processKey(), so that only repeats are left to
    // count.
    events.clear();
    advanceFrameClockTo(start + 60);
    window.poll();
    EXPECT_TRUE(events.empty());
    advanceFrameClockTo(start + 101);
    window.poll();
    EXPECT_EQ(types(), (std::vector<Fw::InputEventType>{Fw::KeyPressInputEvent}));
}

TEST_F(WindowInputTest, ModifierKeysGiveNoKeyEventsButMarkLaterEvents)
{
    window.processKey(true, XK_Shift_L, 0, {});
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(window.getKeyboardModifiers(), 4);

    // The state is passed along as the server would send it: the button event's modifiers are
    // expected to be Shift's 4.
    window.processButton(true, Button1, ShiftMask);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, Fw::MousePressInputEvent);
    EXPECT_EQ(events[0].modifiers, 4);

    window.processKey(true, XK_Control_L, ShiftMask, {});
    // Shift 4 plus Control 17.
    EXPECT_EQ(window.getKeyboardModifiers(), 21);
    // The state still holds both masks because it describes the moment before the release; taking
    // Shift's 4 from 21 leaves 17.
    window.processKey(false, XK_Shift_L, ShiftMask | ControlMask, {});
    EXPECT_EQ(window.getKeyboardModifiers(), 17);
    // Still only the button press: none of the three modifier key events reached the callback.
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(WindowInputTest, KeypadFollowsNumLock)
{
    // Num Lock off: keypad 7 is a key of its own.
    window.processKey(true, XK_KP_Home, 0, {});
    // Key down and press. No text event follows, because the typed text was empty.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].key, Fw::KeyNumpad7);
    window.processKey(false, XK_KP_Home, 0, {});

    // Num Lock on: only the digit's text.
    events.clear();
    // The digit symbol translates to code 0, so no key is pressed and only the typed text gets
    // through.
    window.processKey(true, XK_KP_7, Mod2Mask, "7");
    ASSERT_EQ(types(), (std::vector<Fw::InputEventType>{Fw::KeyTextInputEvent}));
    EXPECT_EQ(events[0].text, "7");
}

// A physical keypad key changes its symbol with Num Lock: the same key is XK_KP_Home with code 148
// or XK_KP_7 with code 0. A release that arrives under the digit symbol could not be matched to
// the key held under the cursor symbol, so held keypad keys are let go when the lock key is
// released.
TEST_F(WindowInputTest, ReleasingNumLockReleasesHeldKeypadKeysFirst)
{
    window.processKey(true, XK_Num_Lock, 0, {});
    window.processKey(true, XK_KP_Left, 0, {});
    window.processKey(true, XK_KP_Up, 0, {});
    events.clear();
    window.processKey(false, XK_Num_Lock, Mod2Mask, {});
    // The keypad keys come first and Num Lock itself last. Numpad 4 before numpad 8 is both the
    // order of pressing and the order of their codes, 145 and 149, so this test does not tell
    // which of the two decides.
    ASSERT_EQ(types(), (std::vector<Fw::InputEventType>{Fw::KeyUpInputEvent, Fw::KeyUpInputEvent,
                                                         Fw::KeyUpInputEvent}));
    EXPECT_EQ(events[0].key, Fw::KeyNumpad4);
    EXPECT_EQ(events[1].key, Fw::KeyNumpad8);
    EXPECT_EQ(events[2].key, Fw::KeyNumLock);
    EXPECT_FALSE(window.isKeyPressed(Fw::KeyNumpad4));
}

// typed holds the bytes that come with a key press, texts the expected text events, one entry for
// each. state defaults to 0, so only rows that need a modifier name one.
struct TextCase
{
    std::string typed;
    std::vector<std::string> texts;
    unsigned state = 0;
};

// Each byte is judged alone and sent as its own event: "ab" gives two events. Bytes stay Latin-1,
// so 0xe9 comes out as the same single byte and not as UTF-8. With Alt in the state even a
// printable byte gives nothing, while Mod5 lets it through.
TEST_F(WindowInputTest, OnlyPrintableLatin1BytesBecomeText)
{
    const TextCase cases[] = {
        {"\t", {}},
        {"\r", {}},
        {"\x1b", {}},
        {"\x7f", {}},           // the Delete key's character
        {"\x01", {}},           // Ctrl+A
        {" ", {" "}},
        {"\xe9", {"\xe9"}},     // one byte, Latin-1
        {"\xff", {"\xff"}},
        {"ab", {"a", "b"}},
        {"A", {"A"}, ShiftMask},
        {"@", {"@"}, Mod5Mask},         // AltGr is a level shift, not Alt
        {"a", {}, Mod1Mask},            // Alt+A is a command
        {"a", {}, Mod1Mask | ShiftMask},
    };
    for (const auto& testCase : cases) {
        events.clear();
        // XK_VoidSymbol stands for no key, so the press gives text events at most. That also keeps
        // the cases independent: no key stays held that would turn the next press into a system
        // repeat.
        window.processKey(true, XK_VoidSymbol, testCase.state, testCase.typed);
        std::vector<std::string> texts;
        for (const auto& event : events) {
            ASSERT_EQ(event.type, Fw::KeyTextInputEvent);
            texts.push_back(event.text);
        }
        // The cast to uint8_t comes first so that 0xe9 prints as 233; where char is signed, a
        // direct cast to int would give a negative number.
        EXPECT_EQ(texts, testCase.texts)
            << "typed byte " << int(static_cast<uint8_t>(testCase.typed[0])) << " state " << testCase.state;
    }
}

// The combination runs the close callback and must leave F4 unpressed, since a key marked as held
// would start to repeat in poll(). The second press has no Alt in its state and is an ordinary F4,
// so the count of closes stays at 1.
TEST_F(WindowInputTest, AltF4AsksToCloseInsteadOfPressingF4)
{
    int closes = 0;
    window.setOnClose([&closes] { ++closes; });
    window.processKey(true, XK_F4, Mod1Mask, {});
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(window.isKeyPressed(Fw::KeyF4));

    window.processKey(true, XK_F4, 0, {});
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(window.isKeyPressed(Fw::KeyF4));
}

// Held keys, modifiers and buttons can be asked for at any time, so recording them must not depend
// on someone listening for events.
TEST_F(WindowInputTest, WithoutCallbackTheStateIsStillKept)
{
    window.setOnInputEvent(nullptr);
    window.processKey(true, XK_c, ControlMask, {});
    EXPECT_TRUE(window.isKeyPressed(Fw::KeyC));
    EXPECT_EQ(window.getKeyboardModifiers(), 17);
    window.processButton(true, Button3, 0);
    EXPECT_TRUE(window.isMouseButtonPressed(Fw::MouseRightButton));
}

// client is the position in the window's pixels, as X reports it; expected is the position after
// clamping and division by the density.
struct MotionCase
{
    float density;
    Point client;
    Point expected;
};

// Fractions are cut off: with density 2, pixel 101,51 is 50.5,25.5 and becomes 50,25. The far edge
// is inclusive: a pointer beyond it is held at 600,480, not at 599,479.
TEST_F(WindowInputTest, PointerPositionIsKeptInsideAndScaledByTheDensity)
{
    // The window has its initial 600 x 480.
    const MotionCase cases[] = {
        {1.0f, {10, 20}, {10, 20}},
        {2.0f, {101, 51}, {50, 25}},
        {1.0f, {-15, 30}, {0, 30}},         // dragged out to the left
        {1.0f, {40, -1}, {40, 0}},          // and above
        {1.0f, {9000, 900}, {600, 480}},    // and beyond the other sides
        {1.5f, {3, 3}, {2, 2}},
    };
    Point previous;
    for (const auto& testCase : cases) {
        window.setDisplayDensity(testCase.density);
        events.clear();
        window.processMotion(testCase.client.x, testCase.client.y, 0);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, Fw::MouseMoveInputEvent);
        EXPECT_EQ(events[0].pos, testCase.expected) << testCase.client.x << "," << testCase.client.y;
        // The movement is the difference of two scaled positions, even when the density changed in
        // between: from 50,25 at density 2 to 0,30 at density 1 it is -50,5.
        EXPECT_EQ(events[0].moved, testCase.expected - previous);
        EXPECT_EQ(window.getMousePosition(), testCase.expected);
        previous = testCase.expected;
    }
}

// X.h names only the buttons 1 to 5, so the two side buttons appear in the table as the numbers 8
// and 9.
struct ButtonCase
{
    unsigned xButton;
    Fw::MouseButton button;
};

TEST_F(WindowInputTest, ButtonsAreHeldUntilTheLogicThreadHandledTheRelease)
{
    const ButtonCase cases[] = {
        {Button1, Fw::MouseLeftButton},
        {Button2, Fw::MouseMidButton},
        {Button3, Fw::MouseRightButton},
        {8, Fw::MouseXButton1},
        {9, Fw::MouseXButton2},
    };
    // processButton() takes no coordinates; the position in the button events is the one kept from
    // this motion.
    window.processMotion(33, 44, 0);
    for (const auto& testCase : cases) {
        events.clear();
        window.processButton(true, testCase.xButton, 0);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, Fw::MousePressInputEvent);
        EXPECT_EQ(events[0].button, testCase.button);
        EXPECT_EQ(events[0].pos, Point(33, 44));
        EXPECT_TRUE(window.isMouseButtonPressed(testCase.button));
        // Asking for MouseNoButton asks whether any button is held. This works as a check in each
        // round because the previous round ended with all buttons up.
        EXPECT_TRUE(window.isMouseButtonPressed(Fw::MouseNoButton));

        window.processButton(false, testCase.xButton, 0);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1].type, Fw::MouseReleaseInputEvent);
        EXPECT_EQ(events[1].button, testCase.button);
        // The release event is already out, but the button counts as held until g_dispatcher has
        // run its queued work. Code on that side which handles the release can thus still ask
        // which button it was.
        EXPECT_TRUE(window.isMouseButtonPressed(testCase.button));
        g_dispatcher.poll();
        EXPECT_FALSE(window.isMouseButtonPressed(testCase.button));
        EXPECT_FALSE(window.isMouseButtonPressed(Fw::MouseNoButton));
    }
}

// X reports a wheel step as press and release of button 4 or 5. Only the press gives an event, and
// button 6 gives none, so five calls make two events. The wheel events name the middle button, yet
// no button may count as held afterwards.
TEST_F(WindowInputTest, WheelStepsAreOneEventEach)
{
    window.processButton(true, Button4, 0);
    window.processButton(false, Button4, 0);
    window.processButton(true, Button5, 0);
    window.processButton(false, Button5, 0);
    window.processButton(true, 6, 0); // sideways
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, Fw::MouseWheelInputEvent);
    EXPECT_EQ(events[0].wheel, Fw::MouseWheelUp);
    EXPECT_EQ(events[0].button, Fw::MouseMidButton);
    EXPECT_EQ(events[1].wheel, Fw::MouseWheelDown);
    EXPECT_FALSE(window.isMouseButtonPressed(Fw::MouseNoButton));
}

// The count after each step shows who is heard: plain motion 0, Shift down 1, motion with Shift 2,
// Shift up 3, plain motion still 3, and the X key 4. The Shift key itself is heard here although
// it gives the input callback no event.
TEST_F(WindowInputTest, KeyListenersHearKeysAlwaysAndOtherEventsWhileAModifierIsDown)
{
    std::vector<Fw::InputEventType> heard;
    window.addKeyListener([&heard](const InputEvent& event) { heard.push_back(event.type); });

    window.processMotion(5, 5, 0);
    EXPECT_TRUE(heard.empty());
    window.processKey(true, XK_Shift_L, 0, {});
    EXPECT_EQ(heard.size(), 1u);
    window.processMotion(6, 6, ShiftMask);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard.back(), Fw::MouseMoveInputEvent);
    window.processKey(false, XK_Shift_L, ShiftMask, {});
    window.processMotion(7, 7, 0);
    EXPECT_EQ(heard.size(), 3u);
    // This makes three input events, key down, press and text, but the count rises only by one:
    // listeners get the press.
    window.processKey(true, XK_x, 0, "x");
    // After the key down and press; the text only with a modifier down.
    EXPECT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard.back(), Fw::KeyPressInputEvent);
}

// native plays one X event into the window, heard lists what an input listener must receive for
// it, and what names the row in a failure message.
struct InputListenerCase
{
    const char* what;
    std::function<void(X11Window&)> native;
    std::vector<Fw::InputEventType> heard;
};

// The rows share one window and build on each other: the system repeat is one only because Q is
// still held from the row before, and each release needs its press. Of a typed key the listener
// hears press and text but not the key down, and of a modifier key nothing, unlike a key listener.
TEST_F(WindowInputTest, InputListenersHearEveryNativeEventThatMadeAnInputEvent)
{
    const InputListenerCase cases[] = {
        {"key typing a character", [](X11Window& w) { w.processKey(true, XK_q, 0, "q"); },
         {Fw::KeyPressInputEvent, Fw::KeyTextInputEvent}},
        {"its system repeat", [](X11Window& w) { w.processKey(true, XK_q, 0, "q"); }, {Fw::KeyTextInputEvent}},
        {"its release", [](X11Window& w) { w.processKey(false, XK_q, 0, {}); }, {Fw::KeyUpInputEvent}},
        {"modifier key", [](X11Window& w) { w.processKey(true, XK_Control_L, 0, {}); }, {}},
        {"modifier release", [](X11Window& w) { w.processKey(false, XK_Control_L, ControlMask, {}); }, {}},
        {"pointer move", [](X11Window& w) { w.processMotion(3, 4, 0); }, {Fw::MouseMoveInputEvent}},
        {"button press", [](X11Window& w) { w.processButton(true, Button1, 0); }, {Fw::MousePressInputEvent}},
        {"button release", [](X11Window& w) { w.processButton(false, Button1, 0); }, {Fw::MouseReleaseInputEvent}},
        {"wheel step", [](X11Window& w) { w.processButton(true, Button5, 0); }, {Fw::MouseWheelInputEvent}},
        {"wheel step end", [](X11Window& w) { w.processButton(false, Button5, 0); }, {}},
        {"sideways wheel", [](X11Window& w) { w.processButton(true, 6, 0); }, {}},
    };
    std::vector<Fw::InputEventType> heard;
    window.addInputListener([&heard](const InputEvent& event) { heard.push_back(event.type); });
    for (const auto& testCase : cases) {
        heard.clear();
        testCase.native(window);
        EXPECT_EQ(heard, testCase.heard) << testCase.what;
    }

    // The program's own repetition is no native event.
    window.processKey(true, XK_w, 0, {});
    heard.clear();
    // 40 ms is past the default delay, so poll() repeats the held W. Such a press is meant for the
    // input callback alone.
    advanceFrameClockTo(g_clock.millis() + 40);
    window.poll();
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(events.back().type, Fw::KeyPressInputEvent);
}

// NaN is unequal to every float, itself included, so comparing against it can never report "same
// value". The test does not fix what is stored after it, only that the next ordinary value takes
// effect.
TEST_F(WindowInputTest, DisplayDensityChangesOnlyOnADifferentValue)
{
    EXPECT_FLOAT_EQ(window.getDisplayDensity(), 1.0f);
    window.setDisplayDensity(2.0f);
    EXPECT_FLOAT_EQ(window.getDisplayDensity(), 2.0f);
    window.setDisplayDensity(std::numeric_limits<float>::quiet_NaN());
    window.setDisplayDensity(1.25f);
    EXPECT_FLOAT_EQ(window.getDisplayDensity(), 1.25f);
}

// All of this must be answerable without a display. The size of 600 x 480 is also what the pointer
// test above relies on when it clamps positions.
TEST(WindowWithoutDisplay, ReportsItsPlatformAndDefaultsBeforeInit)
{
    X11Window window;
    EXPECT_EQ(window.getPlatformType(), "X11-GLX");
    EXPECT_EQ(window.getSize(), Size(600, 480));
    EXPECT_EQ(window.getMinimumSize(), Size(600, 480));
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.isMaximized());
    EXPECT_FALSE(window.isFullscreen());
    EXPECT_EQ(g_window.getPlatformType(), "X11-GLX");
}

struct SystemCursorCase
{
    const char* name;
    const char* themeName;
};

// The lookup is static and needs no window. Both names are C strings, hence EXPECT_STREQ:
// EXPECT_EQ would compare the pointers. Matching is exact, so a capital letter or a trailing blank
// already leads to the fallback, the same shape that "arrow" has.
TEST(WindowSystemCursors, NamesMapToTheThemeAndUnknownOnesToTheArrow)
{
    const SystemCursorCase cases[] = {
        {"arrow", "default"}, {"default", "default"}, {"horizontal", "ew-resize"}, {"sizewe", "ew-resize"},
        {"vertical", "ns-resize"}, {"sizens", "ns-resize"}, {"diagonal1", "nwse-resize"},
        {"sizenwse", "nwse-resize"}, {"diagonal2", "nesw-resize"}, {"sizenesw", "nesw-resize"},
        {"move", "all-scroll"}, {"sizeall", "all-scroll"}, {"text", "text"}, {"ibeam", "text"},
        {"textselect", "text"}, {"hand", "pointer"}, {"pointer", "pointer"}, {"link", "pointer"},
        {"linkselect", "pointer"}, {"cross", "crosshair"}, {"precision", "crosshair"},
        {"precisionselect", "crosshair"}, {"wait", "wait"}, {"hourglass", "wait"}, {"no", "not-allowed"},
        {"forbidden", "not-allowed"}, {"unavailable", "not-allowed"}, {"help", "help"},
        {"appstarting", "progress"}, {"uparrow", "up-arrow"},
        // Exact, case-sensitive names.
        {"Hand", "default"}, {"", "default"}, {"hand ", "default"},
    };
    for (const auto& testCase : cases)
        EXPECT_STREQ(X11Window::systemCursorShape(testCase.name).themeName, testCase.themeName) << testCase.name;
}

}

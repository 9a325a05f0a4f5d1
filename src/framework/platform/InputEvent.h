/*
 * Defines the record that carries one keyboard or mouse event, with the enums for its kind,
 * button, wheel direction and modifiers. The same record serves event after event, so reset clears
 * what belongs to a single event before the next is described.
 */
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/Point.h"
#include "framework/platform/Keys.h"

namespace Fw {

enum InputEventType : uint8_t {
    NoInputEvent = 0,
    KeyTextInputEvent = 1,
    KeyDownInputEvent = 2,
    KeyPressInputEvent = 3,
    KeyUpInputEvent = 4,
    MousePressInputEvent = 5,
    MouseReleaseInputEvent = 6,
    MouseMoveInputEvent = 7,
    MouseWheelInputEvent = 8
};

// Consecutive numbers, not bits, so buttons cannot be combined: 1 | 2 would read as
// MouseMidButton.
enum MouseButton : uint8_t {
    MouseNoButton = 0,
    MouseLeftButton = 1,
    MouseRightButton = 2,
    MouseMidButton = 3,
    MouseXButton1 = 4,
    MouseXButton2 = 5
};

enum MouseWheelDirection : uint8_t {
    MouseNoWheel = 0,
    MouseWheelUp = 1,
    MouseWheelDown = 2
};

// Separate bits that combine with OR: Alt with Shift is 2 | 4 = 6.
enum KeyboardModifier : int32_t {
    KeyboardNoModifier = 0,
    KeyboardCtrlModifier = 1,
    KeyboardAltModifier = 2,
    KeyboardShiftModifier = 4,
    KeyboardMetaModifier = 8,
    // Always set together with Ctrl.
    KeyboardCtrlDownModifier = 16
};

}

// The one input record the window fills for every event. reset keeps the
// modifiers and the pointer position so that they always hold the latest values.
struct InputEvent
{
    // A new field that describes a single event must be cleared here too, or its old value would
    // show up in the next event.
    void reset(Fw::InputEventType eventType = Fw::NoInputEvent)
    {
        type = eventType;
        wheelDirection = Fw::MouseNoWheel;
        mouseButton = Fw::MouseNoButton;
        keyCode = Fw::KeyUnknown;
        keyText.clear();
        autoRepeatTicks = 0;
        mouseMoved = Point();
    }

    Fw::InputEventType type = Fw::NoInputEvent;
    Fw::MouseWheelDirection wheelDirection = Fw::MouseNoWheel;
    Fw::MouseButton mouseButton = Fw::MouseNoButton;
    Fw::Key keyCode = Fw::KeyUnknown;
    std::string keyText;
    // A plain integer, since a combination such as 6 has no enumerator of its own.
    int32_t keyboardModifiers = 0;
    Point mousePos;
    Point mouseMoved;
    int32_t autoRepeatTicks = 0;
};

/*
 * Turns native key, text and pointer happenings into input events and keeps the key, button and
 * size state behind them. The handlers refill one shared m_inputEvent and pass it to
 * m_onInputEvent at once; they also set m_inputEventMade, which tells notifyInputListeners that
 * there is something to pass on. handleKeyDown stores the press time from which repeatHeldKeys,
 * which has to be called regularly, paces further presses. Because the event is shared and
 * refilled, a receiver that wants to keep it must copy it.
 */
#include "framework/platform/PlatformWindow.h"

#include <algorithm>
#include <cmath>

#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"

namespace {

constexpr int KeyRepeatPollInterval = 2; // ms

bool isValidKey(int key)
{
    return key >= 0 && key < Fw::KeyStateCount;
}

}

PlatformWindow::PlatformWindow()
{
    m_keyRepeatTimer.restart();
}

void PlatformWindow::setDisplayDensity(float density)
{
    // Comparing through != alone would keep a NaN forever.
    if (density == m_displayDensity && !std::isnan(density) && !std::isnan(m_displayDensity))
        return;
    m_displayDensity = density;
    onDisplayDensityChanged(density);
}

bool PlatformWindow::isKeyPressed(Fw::Key key) const
{
    return isValidKey(key) && m_keyInfo[key].pressed;
}

bool PlatformWindow::isMouseButtonPressed(Fw::MouseButton button) const
{
    // Relaxed order is enough: the mask is read alone and orders no other data between the
    // threads.
    const uint32_t states = m_mouseButtonStates.load(std::memory_order_relaxed);
    if (button == Fw::MouseNoButton)
        return states != 0;
    // Shifting a 32-bit one by 32 or more is undefined, so such buttons count as up.
    if (button >= 32)
        return false;
    return (states & (1u << button)) != 0;
}

void PlatformWindow::setKeyDelay(Fw::Key key, uint8_t delay)
{
    if (isValidKey(key))
        m_keyInfo[key].delay = delay;
}

void PlatformWindow::fireInputEvent()
{
    if (m_onInputEvent)
        m_onInputEvent(m_inputEvent);
}

void PlatformWindow::fireResize(const Size& size, bool forced)
{
    if (!forced && size == m_size)
        return;
    // Stored before the callback, so that getSize agrees with the size the callback receives.
    m_size = size;
    if (m_onResize)
        m_onResize(m_size);
}

void PlatformWindow::handleKeyDown(Fw::Key key)
{
    if (key == Fw::KeyUnknown || !isValidKey(key))
        return;
    KeyInfo& info = m_keyInfo[key];
    // The system's own repeats are ignored: repetition is paced by repeatHeldKeys.
    if (info.pressed)
        return;
    info.pressed = true;
    info.lastTicks = -1;

    m_inputEvent.reset(Fw::KeyDownInputEvent);
    m_inputEventMade = true;
    m_inputEvent.keyCode = key;
    if (!m_onInputEvent)
        return;
    m_onInputEvent(m_inputEvent);

    m_inputEvent.reset(Fw::KeyPressInputEvent);
    m_inputEventMade = true;
    m_inputEvent.keyCode = key;
    // Both times start here: with a delay of 30, a key pressed at 1000 repeats from 1030 on, with
    // autoRepeatTicks at 30 or a little more.
    info.firstTicks = info.lastTicks = g_clock.millis();
    m_onInputEvent(m_inputEvent);
}

void PlatformWindow::handleKeyUp(Fw::Key key)
{
    if (key == Fw::KeyUnknown || !isValidKey(key))
        return;
    // The keypad's cursor keys only exist while Num Lock is off; turning it on
    // must not leave one of them held forever.
    if (key == Fw::KeyNumLock) {
        // This comes before the pressed check below, so the keypad keys are let go even when Num
        // Lock itself was not recorded as down.
        for (int keypadKey = Fw::KeyNumpad0; keypadKey <= Fw::KeyNumpad9; ++keypadKey) {
            if (m_keyInfo[keypadKey].pressed)
                handleKeyUp(static_cast<Fw::Key>(keypadKey));
        }
    }
    KeyInfo& info = m_keyInfo[key];
    if (!info.pressed)
        return;
    info.pressed = false;
    m_inputEvent.reset(Fw::KeyUpInputEvent);
    m_inputEventMade = true;
    m_inputEvent.keyCode = key;
    fireInputEvent();
}

// Going through handleKeyUp gives each held key its key-up event; mouse buttons are only cleared
// in the mask, with no release event.
void PlatformWindow::releaseAllKeys()
{
    for (int key = 0; key < Fw::KeyStateCount; ++key) {
        if (m_keyInfo[key].pressed)
            handleKeyUp(static_cast<Fw::Key>(key));
    }
    m_inputEvent.keyboardModifiers = 0;
    m_mouseButtonStates.store(0, std::memory_order_relaxed);
}

void PlatformWindow::repeatHeldKeys()
{
    if (m_keyRepeatTimer.elapsedTicks() < KeyRepeatPollInterval)
        return;
    m_keyRepeatTimer.restart();

    const int64_t now = g_clock.millis();
    for (int key = 0; key < Fw::KeyStateCount; ++key) {
        KeyInfo& info = m_keyInfo[key];
        if (!info.pressed || now - info.lastTicks < info.delay)
            continue;
        // m_inputEventMade is left alone: no native event caused the repeat, so it is not
        // announced to the input listeners.
        if (m_onInputEvent) {
            m_inputEvent.reset(Fw::KeyPressInputEvent);
            m_inputEvent.keyCode = static_cast<Fw::Key>(key);
            m_inputEvent.autoRepeatTicks = static_cast<int32_t>(now - info.firstTicks);
            m_onInputEvent(m_inputEvent);
        }
        // Set to now, not advanced by the delay, so a call that comes 100 ms late sends one repeat
        // per key and no burst.
        info.lastTicks = now;
    }
}

void PlatformWindow::handleKeyText(uint8_t character)
{
    // Control characters (tab and enter included) arrive as key events only.
    if (character < 32 || character == 127)
        return;
    m_inputEvent.reset(Fw::KeyTextInputEvent);
    m_inputEventMade = true;
    m_inputEvent.keyText.assign(1, static_cast<char>(character));
    fireInputEvent();
}

void PlatformWindow::handleMouseMove(int x, int y)
{
    m_inputEvent.reset(Fw::MouseMoveInputEvent);
    m_inputEventMade = true;
    // While a button holds the pointer it may leave the window on any side.
    x = std::clamp(x, 0, std::max(0, m_size.width()));
    // std::clamp needs an upper bound not below the lower one, hence std::max. The bound itself is
    // allowed, so y can equal the height.
    y = std::clamp(y, 0, std::max(0, m_size.height()));
    // Native pixels are divided by the density and cut towards zero: x 301 at density 2 gives 150.
    const Point newPos(static_cast<int>(static_cast<float>(x) / m_displayDensity),
                       static_cast<int>(static_cast<float>(y) / m_displayDensity));
    m_inputEvent.mouseMoved = newPos - m_inputEvent.mousePos;
    m_inputEvent.mousePos = newPos;
    fireInputEvent();
}

void PlatformWindow::handleMouseButton(Fw::MouseButton button, bool pressed)
{
    const uint32_t bit = 1u << button;
    if (pressed) {
        m_inputEvent.reset(Fw::MousePressInputEvent);
    m_inputEventMade = true;
        m_inputEvent.mouseButton = button;
        // The bit is set before the event fires, so a handler asking isMouseButtonPressed already
        // sees the button down.
        m_mouseButtonStates.fetch_or(bit, std::memory_order_relaxed);
        fireInputEvent();
        return;
    }
    m_inputEvent.reset(Fw::MouseReleaseInputEvent);
    m_inputEventMade = true;
    m_inputEvent.mouseButton = button;
    // The logic thread still sees the button down while it handles the release.
    g_dispatcher.addEvent([this, bit] { m_mouseButtonStates.fetch_and(~bit, std::memory_order_relaxed); });
    fireInputEvent();
}

void PlatformWindow::handleMouseWheel(bool up)
{
    m_inputEvent.reset(Fw::MouseWheelInputEvent);
    m_inputEventMade = true;
    m_inputEvent.mouseButton = Fw::MouseMidButton;
    m_inputEvent.wheelDirection = up ? Fw::MouseWheelUp : Fw::MouseWheelDown;
    fireInputEvent();
}

void PlatformWindow::notifyKeyListeners(bool keyEvent)
{
    if (!keyEvent && m_inputEvent.keyboardModifiers == 0)
        return;
    // A listener must not add another one from here: growing the vector would break this loop.
    for (const auto& listener : m_keyListeners)
        listener(m_inputEvent);
}

void PlatformWindow::notifyInputListeners()
{
    if (!m_inputEventMade)
        return;
    // Cleared first, so that an event made inside a listener still counts for the next call. Only
    // the latest event is heard: after a key-down and its key-press, that is the key-press.
    m_inputEventMade = false;
    for (const auto& listener : m_inputListeners)
        listener(m_inputEvent);
}

int PlatformWindow::loadMouseCursor(const std::string& file, const Point& hotSpot)
{
    const std::vector<WindowImage> frames = m_imageLoader ? m_imageLoader(file) : std::vector<WindowImage>();
    if (frames.empty()) {
        g_logger.traceError("unable to load cursor image file {}", file);
        return -1;
    }
    for (const WindowImage& frame : frames) {
        if (frame.bytesPerPixel != 4) {
            g_logger.error("The cursor image must have 4 channels");
            return -1;
        }
    }
    return createMouseCursorFromImage(frames, hotSpot);
}

std::optional<WindowImage> PlatformWindow::loadIconImage(const std::string& file) const
{
    std::vector<WindowImage> frames = m_imageLoader ? m_imageLoader(file) : std::vector<WindowImage>();
    if (frames.empty()) {
        g_logger.traceError("unable to load icon file {}", file);
        return std::nullopt;
    }
    if (frames.front().bytesPerPixel != 4) {
        g_logger.error("The app icon must have 4 channels");
        return std::nullopt;
    }
    // Only the first frame serves as the icon; moving it out spares a copy of its pixels.
    return std::move(frames.front());
}

void PlatformWindow::rememberWindowedGeometry()
{
    // While maximized or fullscreen the last windowed values stay, so call this before either flag
    // is set.
    if (m_maximized || m_fullscreen)
        return;
    m_unmaximizedPos = m_position;
    m_unmaximizedSize = m_size;
}

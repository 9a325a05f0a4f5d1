#include "framework/platform/x11/X11Window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>

#include <sys/socket.h>

#include "framework/core/EventDispatcher.h"
#include "framework/core/Stats.h"
#include "framework/core/ThreadRoles.h"
#include "framework/platform/x11/X11Atoms.h"

// The native events of the window, turned into the platform's key, pointer,
// resize and close happenings.

void X11Window::poll()
{
    // Xlib is only ever touched by the main thread.
    if (!isMainThread()) {
        g_mainDispatcher.addEvent([this] { poll(); });
        return;
    }
    StatsScope scope(STATS_RENDER, "PollWindow");
    repeatHeldKeys();
    if (m_display) {
        // An event may end the display: nothing more is read after it.
        while (!m_displayLost && XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            handleEvent(event);
        }
    }
    rememberWindowedGeometry();
    animateCursor();
}

int X11Window::eventDescriptor() const
{
    return m_display ? ConnectionNumber(m_display) : -1;
}

void X11Window::handleEvent(XEvent& event)
{
    if (event.xany.window == m_rootWindow) {
        if (event.type == ConfigureNotify)
            refreshDisplaySize();
        return;
    }
    if (event.xany.window != m_window)
        return;

    switch (event.type) {
        // The server keeps no copy of a window's picture: what was covered,
        // unmapped or reshaped is drawn again.
        case Expose:
            m_pictureLost = true;
            break;
        case VisibilityNotify:
            m_unobscured = event.xvisibility.state == VisibilityUnobscured;
            break;
        case ConfigureNotify:
            m_pictureLost = true;
            // A window manager's synthetic notice carries root coordinates; the
            // server's own is relative to the frame.
            m_position = event.xconfigure.send_event ? Point(event.xconfigure.x, event.xconfigure.y)
                                                     : queryClientPosition();
            handleConfigure(event.xconfigure.width, event.xconfigure.height);
            notifyKeyListeners(false);
            break;
        case MapNotify:
            m_mapped = true;
            m_visible = true;
            m_pictureLost = true;
            makeContextCurrent();
            fireResize(m_configuredSize, true);
            m_forceResize = false;
            // Nobody else hands out the keyboard when no window manager runs.
            if (!m_hasWindowManager)
                XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
            notifyKeyListeners(false);
            break;
        case UnmapNotify:
            m_mapped = false;
            m_unobscured = false;
            // Hidden by the program: the flags stay; hidden by the user: minimized.
            if (!m_hidden)
                m_visible = false;
            break;
        // The program destroys its window only in terminate, which reads no
        // more events: this is another client's doing.
        case DestroyNotify:
            handleWindowDestroyed();
            break;
        case FocusIn:
        case FocusOut:
            if (event.xfocus.detail == NotifyPointer || event.xfocus.detail == NotifyInferior)
                break;
            m_focused = event.type == FocusIn;
            releaseAllKeys();
            notifyInputListeners();
            break;
        case KeyPress:
        case KeyRelease:
            m_lastEventTime = event.xkey.time;
            handleKeyEvent(event);
            break;
        case ButtonPress:
        case ButtonRelease:
            m_lastEventTime = event.xbutton.time;
            processButton(event.type == ButtonPress, event.xbutton.button, event.xbutton.state);
            break;
        case MotionNotify:
            m_lastEventTime = event.xmotion.time;
            processMotion(event.xmotion.x, event.xmotion.y, event.xmotion.state);
            break;
        case ClientMessage:
            handleClientMessage(event);
            break;
        case PropertyNotify:
            m_lastEventTime = event.xproperty.time;
            if (event.xproperty.atom == m_atoms->netWmState)
                handleWindowStateChange();
            break;
        case SelectionRequest:
            handleSelectionRequest(event);
            break;
        case SelectionClear:
            if (event.xselectionclear.selection == m_atoms->clipboard) {
                std::lock_guard lock(m_sharedMutex);
                m_ownsClipboard = false;
            }
            break;
        default:
            break;
    }
}

// Another program destroyed the window (a user's window-closing tool): there is
// nothing left to show, as when the display itself goes. Our end of the
// connection closes too, so that Xlib answers every later call as it does for
// a lost connection, without asking the server about a window that is gone.
void X11Window::handleWindowDestroyed()
{
    ::shutdown(ConnectionNumber(m_display), SHUT_RDWR);
    endDisplay("The window was destroyed by another X client");
}

void X11Window::handleConfigure(int width, int height)
{
    const Size size(std::clamp(width, MinimumClientSize.width(), MaximumClientSize.width()),
                    std::clamp(height, MinimumClientSize.height(), MaximumClientSize.height()));
    m_configuredSize = size;
    if (!m_visible)
        return;
    fireResize(size, m_forceResize);
    m_forceResize = false;
}

void X11Window::handleClientMessage(XEvent& event)
{
    if (event.xclient.message_type != m_atoms->wmProtocols || event.xclient.format != 32)
        return;
    // The close button asks; the application decides, the window stays.
    if (static_cast<Atom>(event.xclient.data.l[0]) == m_atoms->wmDeleteWindow && m_onClose)
        m_onClose();
}

void X11Window::handleKeyEvent(XEvent& event)
{
    XKeyEvent& keyEvent = event.xkey;

    // Without detectable repetition the server repeats a held key as a release
    // immediately followed by a press of the same time.
    if (event.type == KeyRelease && XEventsQueued(m_display, QueuedAfterReading) > 0) {
        XEvent next;
        XPeekEvent(m_display, &next);
        if (next.type == KeyPress && next.xkey.keycode == keyEvent.keycode && next.xkey.time == keyEvent.time)
            return;
    }

    char text[32] = {};
    KeySym lookedUp = NoSymbol;
    int length = XLookupString(&keyEvent, text, sizeof(text), &lookedUp, nullptr);
    length = std::clamp(length, 0, static_cast<int>(sizeof(text)));

    // The unshifted symbol names the key; on the keypad Num Lock decides which
    // of its two symbols counts.
    const KeySym base = XLookupKeysym(&keyEvent, 0);
    const KeySym keySym = IsKeypadKey(base) ? lookedUp : base;
    processKey(event.type == KeyPress, keySym, keyEvent.state,
               event.type == KeyPress ? std::string_view(text, static_cast<size_t>(length)) : std::string_view());
}

void X11Window::processKey(bool pressed, XId keySym, unsigned state, std::string_view text)
{
    m_inputEvent.keyboardModifiers = modifiersFromState(state, keySym, pressed);
    const Fw::Key key = translateKeySym(keySym);
    if (!pressed) {
        handleKeyUp(key);
        notifyKeyListeners(true);
        notifyInputListeners();
        return;
    }
    // Alt+F4 is the keyboard's close request, as the close button's.
    if (keySym == XK_F4 && (m_inputEvent.keyboardModifiers & Fw::KeyboardAltModifier)) {
        if (m_onClose)
            m_onClose();
        return;
    }
    handleKeyDown(key);
    notifyKeyListeners(true);
    notifyInputListeners();
    // A key typed with Alt is a command (a menu accelerator), not text.
    if (m_inputEvent.keyboardModifiers & Fw::KeyboardAltModifier)
        return;
    for (char character : text) {
        handleKeyText(static_cast<uint8_t>(character));
        notifyKeyListeners(false);
        notifyInputListeners();
    }
}

void X11Window::processButton(bool pressed, unsigned button, unsigned state)
{
    m_inputEvent.keyboardModifiers = modifiersFromState(state, NoSymbol, pressed);
    switch (button) {
        case Button1: handleMouseButton(Fw::MouseLeftButton, pressed); break;
        case Button2: handleMouseButton(Fw::MouseMidButton, pressed); break;
        case Button3: handleMouseButton(Fw::MouseRightButton, pressed); break;
        case 8: handleMouseButton(Fw::MouseXButton1, pressed); break;
        case 9: handleMouseButton(Fw::MouseXButton2, pressed); break;
        case Button4:
        case Button5:
            // A wheel step is a press and a release; one event is enough.
            if (!pressed)
                return;
            handleMouseWheel(button == Button4);
            break;
        default:
            // Sideways wheel and unknown buttons.
            return;
    }
    notifyKeyListeners(false);
    notifyInputListeners();
}

void X11Window::processMotion(int x, int y, unsigned state)
{
    m_inputEvent.keyboardModifiers = modifiersFromState(state, NoSymbol, false);
    handleMouseMove(x, y);
    notifyKeyListeners(false);
    notifyInputListeners();
}


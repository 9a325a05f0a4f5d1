#include "KeptFrameCover.h"

#include "KeptFrameScene.h"

#include "framework/platform/PlatformWindow.h"

// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <poll.h>

namespace kept_frames {

namespace {

// What the server told the client's window (its visibility, an exposure) is
// on the client's connection before the next poll reads it.
void awaitClientEvents()
{
    pollfd descriptor{g_window.eventDescriptor(), POLLIN, 0};
    if (::poll(&descriptor, 1, 5000) != 1)
        fail("the client's window heard nothing of the other window");
}

}

Cover::Cover() : m_display(XOpenDisplay(nullptr)) {}

Cover::~Cover()
{
    if (m_display)
        XCloseDisplay(m_display);
}

void Cover::show(unsigned long colour)
{
    const int screen = DefaultScreen(m_display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = colour;
    m_window = XCreateWindow(m_display, RootWindow(m_display, screen), 0, 0,
                             static_cast<unsigned>(DisplayWidth(m_display, screen)),
                             static_cast<unsigned>(DisplayHeight(m_display, screen)), 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(m_display, m_window);
    XSync(m_display, False);
    awaitClientEvents();
}

void Cover::hide()
{
    XDestroyWindow(m_display, m_window);
    m_window = 0;
    XSync(m_display, False);
    awaitClientEvents();
}

}

#pragma once

// Another X client beside the program's window, for tests on a real display:
// it owns the clipboard or asks the window for it. Include it after the
// program's headers: it brings Xlib's macros.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "framework/core/EventDispatcher.h"
#include "framework/platform/x11/X11Window.h"

namespace x11_pump {

using namespace std::chrono_literals;

// Runs the main thread's side (dispatcher and window) until the condition
// holds or two seconds passed.
inline bool pumpUntil(X11Window& window, const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < deadline) {
        g_mainDispatcher.poll();
        window.poll();
        if (condition())
            return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// Lets the server answer what was sent so far, then drains the window.
inline void settle(X11Window& window)
{
    for (int i = 0; i < 10; ++i) {
        XSync(window.getDisplay(), False);
        g_mainDispatcher.poll();
        window.poll();
        std::this_thread::sleep_for(2ms);
    }
}

}

// Another program on the display that owns or asks for the clipboard.
class ClipboardPeer
{
public:
    ClipboardPeer()
    {
        m_display = XOpenDisplay(nullptr);
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        m_clipboard = XInternAtom(m_display, "CLIPBOARD", False);
        m_utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        m_property = XInternAtom(m_display, "PEER_CLIPBOARD", False);
    }
    ~ClipboardPeer()
    {
        stopServing();
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }

    // Owns the clipboard with UTF-8 text and answers requests on its own thread.
    void serve(std::string utf8)
    {
        XSetSelectionOwner(m_display, m_clipboard, m_window, CurrentTime);
        XSync(m_display, False);
        m_serving = true;
        m_thread = std::thread([this, utf8 = std::move(utf8)] {
            while (m_serving) {
                while (XPending(m_display) > 0) {
                    XEvent event;
                    XNextEvent(m_display, &event);
                    if (event.type != SelectionRequest)
                        continue;
                    const XSelectionRequestEvent& request = event.xselectionrequest;
                    XEvent reply{};
                    reply.xselection.type = SelectionNotify;
                    reply.xselection.requestor = request.requestor;
                    reply.xselection.selection = request.selection;
                    reply.xselection.target = request.target;
                    reply.xselection.time = request.time;
                    reply.xselection.property = None;
                    if (request.target == m_utf8) {
                        XChangeProperty(m_display, request.requestor, request.property, m_utf8, 8, PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
                        reply.xselection.property = request.property;
                    }
                    XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
                    XFlush(m_display);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }

    void stopServing()
    {
        m_serving = false;
        if (m_thread.joinable())
            m_thread.join();
    }

    // Asks the clipboard's owner for target; the main thread keeps the window
    // polled meanwhile so that it can answer.
    std::string request(X11Window& window, const char* target)
    {
        return requestWith(target, [&](const std::function<bool()>& answered) {
            return x11_pump::pumpUntil(window, answered);
        });
    }
    // The same of an owner in another process, which answers on its own. Not
    // while serving: the connection is the serving thread's then.
    std::string request(const char* target)
    {
        return requestWith(target, [](const std::function<bool()>& answered) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!answered()) {
                if (std::chrono::steady_clock::now() >= deadline)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return true;
        });
    }

    // The peer's own window, to tell it from other owners.
    Window window() const { return m_window; }

private:
    std::string requestWith(const char* target, const std::function<bool(const std::function<bool()>&)>& wait)
    {
        const Atom targetAtom = XInternAtom(m_display, target, False);
        XConvertSelection(m_display, m_clipboard, targetAtom, m_property, m_window, CurrentTime);
        XFlush(m_display);
        XEvent event{};
        const bool answered = wait([&] {
            return XCheckTypedWindowEvent(m_display, m_window, SelectionNotify, &event) != 0;
        });
        if (!answered || event.xselection.property == None)
            return "<refused>";
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(m_display, m_window, m_property, 0, 1 << 16, True, AnyPropertyType, &type, &format, &count,
                           &remaining, &data);
        std::string result;
        if (data) {
            result.assign(reinterpret_cast<const char*>(data), format == 32 ? count * sizeof(long) : count);
            XFree(data);
        }
        return result;
    }

    Display* m_display = nullptr;
    Window m_window = 0;
    Atom m_clipboard = 0;
    Atom m_utf8 = 0;
    Atom m_property = 0;
    std::atomic<bool> m_serving{false};
    std::thread m_thread;
};

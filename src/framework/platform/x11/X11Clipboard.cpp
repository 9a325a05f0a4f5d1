/*
 * Offers the window's text to other X11 clients and fetches theirs through the clipboard
 * selection. Text is held as Latin-1 and converted where it meets UTF-8 clients. Requests to the
 * server run on the main thread, so calls from elsewhere go through the main dispatcher, and a
 * reader there waits on a future for its answer. The ownership flag and the held text are shared
 * between threads under m_sharedMutex.
 */
#include "framework/platform/x11/X11Window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <chrono>
#include <future>
#include <memory>

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/stdext/StringUtils.h"
#include "framework/core/ThreadRoles.h"
#include "framework/platform/x11/X11Atoms.h"

namespace {

// A clipboard owner that does not answer within this time is taken to be empty.
constexpr std::chrono::milliseconds ClipboardOwnerTimeout{250};
// How long the logic thread waits for the main thread to fetch the clipboard.
constexpr std::chrono::milliseconds ClipboardReplyTimeout{1000};
// Larger clipboard contents would need the incremental transfer protocol.
constexpr long MaxClipboardBytes = 4 * 1024 * 1024;

}

bool X11Window::ownsClipboard() const
{
    std::lock_guard lock(m_sharedMutex);
    return m_ownsClipboard;
}

void X11Window::setClipboardText(std::string_view text)
{
    g_mainDispatcher.addEvent([this, text = std::string(text)]() mutable { claimClipboard(std::move(text)); });
}

void X11Window::claimClipboard(std::string text)
{
    if (!m_display)
        return;
    // The request itself brings no answer, so the owner is read back. Only a confirmed claim
    // replaces the held text; after a failed one the flag is cleared and reads go to the
    // selection's real owner.
    XSetSelectionOwner(m_display, m_atoms->clipboard, m_window, CurrentTime);
    const bool owner = XGetSelectionOwner(m_display, m_atoms->clipboard) == m_window;
    std::lock_guard lock(m_sharedMutex);
    m_ownsClipboard = owner;
    if (owner)
        m_clipboardText = std::move(text);
}

// Answers another client's request for the text. A reply is sent on every path, and its property
// stays None, which means refused, until data has been stored on the requestor's window.
void X11Window::handleSelectionRequest(XEvent& event)
{
    const XSelectionRequestEvent& request = event.xselectionrequest;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = request.display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;

    // Old clients name no property: the target is the property then.
    const Atom property = request.property != None ? request.property : request.target;
    std::string text;
    bool owner = false;
    {
        std::lock_guard lock(m_sharedMutex);
        owner = m_ownsClipboard;
        if (owner)
            text = m_clipboardText;
    }
    // Xlib counts request sizes in units of four bytes, and the extended size is 0 when the server
    // lacks big requests. 1024 bytes are kept back for the request's own fields: a limit of 65535
    // units allows 65535 * 4 - 1024 = 261116 bytes.
    const long maxBytes = std::min(MaxClipboardBytes, XExtendedMaxRequestSize(m_display) > 0
                                                          ? XExtendedMaxRequestSize(m_display) * 4 - 1024
                                                          : XMaxRequestSize(m_display) * 4 - 1024);
    if (owner && request.selection == m_atoms->clipboard) {
        if (request.target == m_atoms->targets) {
            // Format 32 makes Xlib read an array of longs, which Atom matches even where a long
            // has 64 bits.
            Atom targets[] = {m_atoms->targets, m_atoms->utf8String, XA_STRING, m_atoms->text};
            XChangeProperty(m_display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(targets), 4);
            reply.xselection.property = property;
        } else if (request.target == m_atoms->utf8String || request.target == XA_STRING
                   || request.target == m_atoms->text) {
            const bool utf8 = request.target == m_atoms->utf8String;
            // The size is checked after conversion because UTF-8 can be longer: the single byte E9
            // becomes the two bytes C3 A9.
            const std::string data = utf8 ? stdext::latin1ToUtf8(text) : text;
            // Larger contents would need the incremental protocol: refused.
            if (static_cast<long>(data.size()) <= maxBytes) {
                XChangeProperty(m_display, request.requestor, property, utf8 ? m_atoms->utf8String : XA_STRING, 8,
                                PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                                static_cast<int>(data.size()));
                reply.xselection.property = property;
            }
        }
    }
    XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
    XFlush(m_display);
}

std::string X11Window::getClipboardText()
{
    {
        std::lock_guard lock(m_sharedMutex);
        if (m_ownsClipboard)
            return m_clipboardText;
    }
    if (isMainThread())
        return readClipboard();

    // Another thread asks the main thread, which alone speaks to the server.
    auto reply = std::make_shared<std::promise<std::string>>();
    // The event shares ownership of the promise, so an answer that comes after the timeout still
    // has a valid place to go.
    std::future<std::string> result = reply->get_future();
    g_mainDispatcher.addEvent([this, reply] { reply->set_value(readClipboard()); });
    if (result.wait_for(ClipboardReplyTimeout) != std::future_status::ready)
        return {};
    return result.get();
}

std::string X11Window::readClipboard()
{
    if (!m_display)
        return {};
    const Window owner = XGetSelectionOwner(m_display, m_atoms->clipboard);
    if (owner == None)
        return {};
    // Converting our own selection would need handleSelectionRequest to run while this loop blocks
    // the same thread, so the held text is returned directly.
    if (owner == m_window) {
        std::lock_guard lock(m_sharedMutex);
        return m_clipboardText;
    }

    for (const Atom target : {m_atoms->utf8String, static_cast<Atom>(XA_STRING)}) {
        XDeleteProperty(m_display, m_window, m_atoms->clipboardProperty);
        XConvertSelection(m_display, m_atoms->clipboard, target, m_atoms->clipboardProperty, m_window, CurrentTime);
        XFlush(m_display);

        // Only the answer is taken from the queue; every other event stays for poll.
        XEvent notice{};
        bool answered = false;
        const auto deadline = std::chrono::steady_clock::now() + ClipboardOwnerTimeout;
        while (!(answered = XCheckTypedWindowEvent(m_display, m_window, SelectionNotify, &notice))) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            // Each wait lasts at most 10 ms, so the queue is looked at again even when the socket
            // stays silent, and the deadline is kept.
            pollfd descriptor{ConnectionNumber(m_display), POLLIN, 0};
            ::poll(&descriptor, 1, static_cast<int>(std::min<int64_t>(left.count(), 10)));
        }
        if (!answered)
            return {};
        if (notice.xselection.property == None)
            continue;

        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        // The length counts 32-bit units: 4 MiB / 4 = 1048576. With True the property is deleted
        // once it has been read to its end.
        if (XGetWindowProperty(m_display, m_window, m_atoms->clipboardProperty, 0, MaxClipboardBytes / 4, True,
                               AnyPropertyType, &type, &format, &count, &remaining, &data) != Success)
            return {};
        std::string bytes;
        // Contents that exceed the limit, are not made of bytes or are announced as incremental
        // leave the string empty.
        if (data && format == 8 && remaining == 0 && type != m_atoms->incr)
            bytes.assign(reinterpret_cast<const char*>(data), count);
        if (data)
            XFree(data);
        // Latin-1 holds only part of what other programs put there: the rest is dropped.
        if (type == m_atoms->utf8String)
            return stdext::utf8ToLatin1(bytes);
        return stdext::utf8ToLatin1(stdext::latin1ToUtf8(bytes));
    }
    return {};
}

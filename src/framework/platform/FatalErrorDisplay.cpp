/*
 * Routes a fatal message either to an installed handler or to standard error and a modal box. One
 * mutex-guarded slot holds the handler, and an atomic flag beside it answers showsBoxes without
 * the lock.
 */
#include "framework/platform/FatalErrorDisplay.h"

#include <atomic>
#include <iostream>
#include <mutex>

#include "framework/platform/x11/X11MessageBox.h"

namespace {

// Function-local so that a handler installed during static initialisation stays.
struct HandlerSlot
{
    std::mutex mutex;
    FatalErrorDisplay::Handler handler;
    // Mirrors the handler for readers that may not take the lock.
    std::atomic<bool> showsBoxes{true};
};

HandlerSlot& handlerSlot()
{
    static HandlerSlot slot;
    return slot;
}

}

void FatalErrorDisplay::setHandler(Handler handler, bool handlerShowsBox)
{
    HandlerSlot& slot = handlerSlot();
    std::lock_guard lock(slot.mutex);
    // Must precede the move below, which leaves the handler parameter in an unspecified state.
    slot.showsBoxes = !handler || handlerShowsBox;
    slot.handler = std::move(handler);
}

bool FatalErrorDisplay::showsBoxes()
{
    return handlerSlot().showsBoxes.load();
}

void FatalErrorDisplay::showBox(std::string_view title, std::string_view message)
{
    showX11MessageBox(title, message);
}

void FatalErrorDisplay::show(std::string_view message)
{
    Handler handler;
    {
        HandlerSlot& slot = handlerSlot();
        std::lock_guard lock(slot.mutex);
        // Copied so that the lock is released before the call: a handler may then call setHandler
        // itself, or block, without holding up other threads.
        handler = slot.handler;
    }
    if (handler) {
        handler(message);
        return;
    }
    std::cerr << "FATAL ERROR: " << message << std::endl;
    showX11MessageBox("FATAL ERROR", message);
}

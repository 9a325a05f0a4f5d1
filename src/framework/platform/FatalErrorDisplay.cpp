#include "framework/platform/FatalErrorDisplay.h"

#include <iostream>
#include <mutex>

#include "framework/platform/x11/X11MessageBox.h"

namespace {

// Function-local so that a handler installed during static initialisation stays.
struct HandlerSlot
{
    std::mutex mutex;
    FatalErrorDisplay::Handler handler;
};

HandlerSlot& handlerSlot()
{
    static HandlerSlot slot;
    return slot;
}

}

void FatalErrorDisplay::setHandler(Handler handler)
{
    HandlerSlot& slot = handlerSlot();
    std::lock_guard lock(slot.mutex);
    slot.handler = std::move(handler);
}

void FatalErrorDisplay::show(std::string_view message)
{
    Handler handler;
    {
        HandlerSlot& slot = handlerSlot();
        std::lock_guard lock(slot.mutex);
        handler = slot.handler;
    }
    if (handler) {
        handler(message);
        return;
    }
    std::cerr << "FATAL ERROR: " << message << std::endl;
    showX11MessageBox(message);
}

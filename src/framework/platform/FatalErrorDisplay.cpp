#include "framework/platform/FatalErrorDisplay.h"

#include <iostream>
#include <mutex>

namespace {

std::mutex s_mutex;
FatalErrorDisplay::Handler s_handler;

}

void FatalErrorDisplay::setHandler(Handler handler)
{
    std::lock_guard lock(s_mutex);
    s_handler = std::move(handler);
}

void FatalErrorDisplay::show(std::string_view message)
{
    Handler handler;
    {
        std::lock_guard lock(s_mutex);
        handler = s_handler;
    }
    if (handler) {
        handler(message);
        return;
    }
    std::cerr << "FATAL ERROR: " << message << std::endl;
}

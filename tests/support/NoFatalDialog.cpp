// Linked into every test program: a fatal line must never wait for someone to
// close a dialog, so it only goes to standard error, where death tests read it.
// The logger reaches the display as in the program, through the platform's hooks.
#include "framework/platform/FatalErrorDisplay.h"
#include "framework/platform/Platform.h"

#include <iostream>

namespace {

const bool s_installed = [] {
    Platform::installLoggerHooks();
    FatalErrorDisplay::setHandler([](std::string_view message) { std::cerr << "FATAL ERROR: " << message << std::endl; });
    return true;
}();

}

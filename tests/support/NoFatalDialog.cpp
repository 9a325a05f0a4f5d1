// Linked into every test program: a fatal line must never wait for someone to
// close a dialog, so it only goes to standard error, where death tests read it.
#include "framework/platform/FatalErrorDisplay.h"

#include <iostream>

namespace {

const bool s_installed = [] {
    FatalErrorDisplay::setHandler([](std::string_view message) { std::cerr << "FATAL ERROR: " << message << std::endl; });
    return true;
}();

}

#pragma once

#include <functional>
#include <string_view>

// Shows a fatal error to the user before the process ends. The window shows it
// through here, and tests install their own handler so that nothing ever waits
// for a person to close a dialog.
class FatalErrorDisplay
{
public:
    using Handler = std::function<void(std::string_view message)>;

    // Replaces the way fatal errors are shown; an empty handler restores the default.
    static void setHandler(Handler handler);

    // Writes the message to standard error and, without an installed handler and
    // with a display available, shows a modal box titled "FATAL ERROR" until the
    // user closes it. With a handler installed, only the handler runs.
    static void show(std::string_view message);
};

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

    // Replaces the way fatal errors are shown; an empty handler restores the
    // default. A handler that ends by showing the default box says so, so that
    // other boxes of the program are still shown while it is installed.
    static void setHandler(Handler handler, bool handlerShowsBox = false);

    // True while a fatal error would reach a box on the display: no handler is
    // installed, or the installed one shows the box too. Safe to call from a
    // signal handler.
    static bool showsBoxes();

    // Writes the message to standard error and, without an installed handler and
    // with a display available, shows a modal box titled "FATAL ERROR" until the
    // user closes it. With a handler installed, only the handler runs.
    static void show(std::string_view message);

    // The same modal box with another title, whatever handler is installed;
    // returns at once when no display can be opened.
    static void showBox(std::string_view title, std::string_view message);
};

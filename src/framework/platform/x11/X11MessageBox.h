#pragma once

#include <string_view>

// A small modal box with this title: error icon, the message, an OK button.
// Returns when the user presses OK, Return, Escape or closes the window, or at
// once when no display can be opened.
void showX11MessageBox(std::string_view title, std::string_view message);

#pragma once

#include "framework/platform/x11/X11Window.h"

#include <X11/Xlib.h>

// The atoms the window uses, interned once at init; shared by the window's
// files (state, icon, clipboard).
struct X11Window::Atoms
{
    Atom wmProtocols;
    Atom wmDeleteWindow;
    Atom netWmName;
    Atom netWmIcon;
    Atom netWmState;
    Atom netWmStateMaximizedVert;
    Atom netWmStateMaximizedHorz;
    Atom netWmStateFullscreen;
    Atom netSupported;
    Atom netSupportingWmCheck;
    Atom utf8String;
    Atom clipboard;
    Atom targets;
    Atom text;
    Atom incr;
    Atom clipboardProperty;
};

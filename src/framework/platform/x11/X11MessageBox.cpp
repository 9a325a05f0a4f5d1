/*
 * Shows a modal message on an X connection of its own, so it needs nothing from the program's main
 * window. The message is first split into lines and measured, because the window's fixed size and
 * the button's place follow from the text. After the window is mapped, one loop waits for events:
 * exposures repaint everything through draw, and a key, a click or the close button ends it. The
 * calling thread is blocked until then.
 */
#include "framework/platform/x11/X11MessageBox.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

void showX11MessageBox(std::string_view title, std::string_view message)
{
    const char* displayName = std::getenv("DISPLAY");
    if (!displayName || !*displayName)
        return;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;

    // Very long messages are cut rather than growing the box past the screen.
    constexpr size_t MaxLines = 40;
    constexpr size_t MaxLineLength = 160;
    std::vector<std::string> lines;
    // An empty message still gives one empty line, since start may equal the size. "a\nb" gives
    // "a" from 0 and "b" from 2, then start becomes 4 and the loop ends. What exceeds
    // MaxLineLength in a line is dropped, not wrapped.
    for (size_t start = 0; start <= message.size() && lines.size() < MaxLines;) {
        size_t end = message.find('\n', start);
        if (end == std::string_view::npos)
            end = message.size();
        lines.emplace_back(message.substr(start, std::min(end - start, MaxLineLength)));
        start = end + 1;
    }

    const int screen = DefaultScreen(display);
    const Window rootWindow = RootWindow(display, screen);
    XFontStruct* font = XLoadQueryFont(display, "fixed");

    // The font may be missing; the fixed numbers here and the 7 pixels a character below then
    // stand in for its measures.
    const int lineHeight = font ? font->ascent + font->descent + 2 : 14;
    const int ascent = font ? font->ascent : 11;
    int textWidth = 200;
    for (const std::string& line : lines) {
        const int width = font ? XTextWidth(font, line.data(), static_cast<int>(line.size())) : static_cast<int>(line.size()) * 7;
        textWidth = std::max(textWidth, width);
    }
    constexpr int Margin = 16, IconSize = 32, ButtonWidth = 80, ButtonHeight = 26;
    // With one short line and no font: textLeft is 16 + 32 + 16 = 64, width 64 + 200 + 16 = 280
    // and height 16 + 32 + 16 + 26 + 16 = 106, which puts the button at 100, 64.
    const int textLeft = Margin + IconSize + Margin;
    const int width = textLeft + textWidth + Margin;
    const int textHeight = std::max(IconSize, static_cast<int>(lines.size()) * lineHeight);
    const int height = Margin + textHeight + Margin + ButtonHeight + Margin;
    const int buttonX = (width - ButtonWidth) / 2, buttonY = height - Margin - ButtonHeight;

    const unsigned long black = BlackPixel(display, screen), white = WhitePixel(display, screen);
    const Window window = XCreateSimpleWindow(display, rootWindow, 0, 0, width, height, 1, black, white);
    // The copy supplies the terminating zero that Xlib needs and a string_view does not promise.
    XStoreName(display, window, std::string(title).c_str());
    XSizeHints* hints = XAllocSizeHints();
    if (hints) {
        // Equal minimum and maximum sizes ask the window manager not to let the user resize the
        // box; the layout is computed only once.
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
        XSetWMNormalHints(display, window, hints);
        XFree(hints);
    }
    // With this protocol set, the window manager's close button sends a ClientMessage, which the
    // loop handles, instead of cutting the connection.
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    const Atom windowType = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    Atom dialogType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(display, window, windowType, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dialogType), 1);
    // Selected before the window is mapped, so that the first Expose, which triggers the first
    // drawing, is not missed.
    XSelectInput(display, window, ExposureMask | KeyPressMask | ButtonPressMask);

    GC gc = XCreateGC(display, window, 0, nullptr);
    if (font)
        XSetFont(display, gc, font->fid);
    XColor red, exact;
    const unsigned long iconColour =
        XAllocNamedColor(display, DefaultColormap(display, screen), "red3", &red, &exact) ? red.pixel : black;

    XMapRaised(display, window);

    auto draw = [&] {
        XClearWindow(display, window);
        XSetForeground(display, gc, iconColour);
        // Xlib counts angles in 64ths of a degree, so 360 * 64 is the full circle.
        XFillArc(display, window, gc, Margin, Margin, IconSize, IconSize, 0, 360 * 64);
        XSetForeground(display, gc, white);
        XSetLineAttributes(display, gc, 3, LineSolid, CapRound, JoinRound);
        XDrawLine(display, window, gc, Margin + 10, Margin + 10, Margin + IconSize - 10, Margin + IconSize - 10);
        XDrawLine(display, window, gc, Margin + IconSize - 10, Margin + 10, Margin + 10, Margin + IconSize - 10);
        XSetLineAttributes(display, gc, 1, LineSolid, CapButt, JoinMiter);
        XSetForeground(display, gc, black);
        // XDrawString takes the baseline, not the top, hence the ascent added to the margin.
        for (size_t i = 0; i < lines.size(); ++i)
            XDrawString(display, window, gc, textLeft, Margin + ascent + static_cast<int>(i) * lineHeight, lines[i].data(),
                        static_cast<int>(lines[i].size()));
        XDrawRectangle(display, window, gc, buttonX, buttonY, ButtonWidth, ButtonHeight);
        const int okWidth = font ? XTextWidth(font, "OK", 2) : 14;
        XDrawString(display, window, gc, buttonX + (ButtonWidth - okWidth) / 2, buttonY + (ButtonHeight + ascent) / 2 - 1, "OK", 2);
        XFlush(display);
    };

    for (bool closed = false; !closed;) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
            case Expose:
                // One exposure may come as several rectangles; count tells how many still follow.
                // As draw repaints the whole window, only the last one matters.
                if (event.xexpose.count == 0)
                    draw();
                break;
            case KeyPress: {
                // Index 0 is the unshifted symbol, so a held Shift does not change which keys
                // close the box.
                const KeySym key = XLookupKeysym(&event.xkey, 0);
                closed = key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space;
                break;
            }
            case ButtonPress:
                // The press itself closes, without waiting for the release, and the button's edges
                // count as inside.
                closed = event.xbutton.x >= buttonX && event.xbutton.x <= buttonX + ButtonWidth && event.xbutton.y >= buttonY &&
                         event.xbutton.y <= buttonY + ButtonHeight;
                break;
            case ClientMessage:
                closed = static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow;
                break;
            default:
                break;
        }
    }

    // The server's resources go first, while the connection they belong to is still open.
    XFreeGC(display, gc);
    if (font)
        XFreeFont(display, font);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

#pragma once

// Drives a program's window from outside, as a user would: finds the
// top-level window by its title, reads its pixels back through the X server
// and sends real pointer and key input through the XTest extension. The
// program handles input on its own threads, so every step that must have
// been handled waits for what it changes on screen (waitFor).
//
// Include it after the program's headers: it brings Xlib's macros.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ProgramWindow
{
public:
    struct Rgb
    {
        int r = 0, g = 0, b = 0;
        bool operator==(const Rgb&) const = default;
        bool near(const Rgb& other, int tolerance) const
        {
            return std::abs(r - other.r) <= tolerance && std::abs(g - other.g) <= tolerance &&
                std::abs(b - other.b) <= tolerance;
        }
    };

    // A box of the window's pixels, rows top to bottom.
    struct Capture
    {
        int width = 0;
        int height = 0;
        std::vector<Rgb> pixels;

        const Rgb& at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
        bool operator==(const Capture&) const = default;
    };

    ProgramWindow() : m_display(XOpenDisplay(nullptr))
    {
        if (m_display) {
            ::Window root = 0, child = 0;
            int x = 0, y = 0;
            unsigned mask = 0;
            XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &m_pointerX, &m_pointerY, &x, &y,
                          &mask);
        }
    }
    // The pointer goes back where it was: the display outlives the test.
    ~ProgramWindow()
    {
        if (m_display) {
            releaseKeys();
            XTestFakeMotionEvent(m_display, DefaultScreen(m_display), m_pointerX, m_pointerY, CurrentTime);
            XSync(m_display, False);
            XCloseDisplay(m_display);
        }
    }
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    bool connected() const { return m_display != nullptr; }
    // Whether the server offers XTest; without it no input can be sent.
    bool canSendInput() const
    {
        int event = 0, error = 0, major = 0, minor = 0;
        return m_display && XTestQueryExtension(m_display, &event, &error, &major, &minor);
    }

    // Waits until a viewable top-level window has that title.
    bool find(const std::string& title, std::chrono::milliseconds timeout)
    {
        return waitFor([&] { return lookUp(title); }, timeout);
    }

    int width() const { return m_width; }
    int height() const { return m_height; }

    std::optional<Capture> capture(int x, int y, int width, int height) const
    {
        XImage* image = XGetImage(m_display, m_window, x, y, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!image)
            return std::nullopt;
        Capture result{width, height, {}};
        result.pixels.reserve(static_cast<size_t>(width * height));
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                const unsigned long pixel = XGetPixel(image, column, row);
                result.pixels.push_back({static_cast<int>((pixel & image->red_mask) >> 16),
                                         static_cast<int>((pixel & image->green_mask) >> 8),
                                         static_cast<int>(pixel & image->blue_mask)});
            }
        }
        XDestroyImage(image);
        return result;
    }
    std::optional<Capture> capture() const { return capture(0, 0, m_width, m_height); }
    std::optional<Rgb> pixel(int x, int y) const
    {
        const auto one = capture(x, y, 1, 1);
        return one ? std::optional<Rgb>(one->pixels.front()) : std::nullopt;
    }

    // Pointer and buttons, in window coordinates.
    void move(int x, int y)
    {
        int rootX = 0, rootY = 0;
        ::Window child = 0;
        XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(m_display, DefaultScreen(m_display), rootX, rootY, CurrentTime);
        XSync(m_display, False);
    }
    void button(unsigned number, bool down)
    {
        XTestFakeButtonEvent(m_display, number, down ? True : False, CurrentTime);
        XSync(m_display, False);
    }
    void click(int x, int y)
    {
        move(x, y);
        button(1, true);
        button(1, false);
    }

    // Keys by keysym; held ones stay down until released.
    void key(KeySym keysym, bool down)
    {
        const KeyCode code = XKeysymToKeycode(m_display, keysym);
        XTestFakeKeyEvent(m_display, code, down ? True : False, CurrentTime);
        XSync(m_display, False);
        if (down)
            m_held.push_back(keysym);
        else
            std::erase(m_held, keysym);
    }
    void tap(KeySym keysym)
    {
        key(keysym, true);
        key(keysym, false);
    }
    // A key with modifiers held around it (XK_Control_L, XK_Shift_L ...).
    void chord(std::initializer_list<KeySym> modifiers, KeySym keysym)
    {
        for (KeySym modifier : modifiers)
            key(modifier, true);
        tap(keysym);
        for (KeySym modifier : modifiers)
            key(modifier, false);
    }
    // Lower-case letters, digits and blanks, one key each.
    void type(const std::string& text)
    {
        for (char c : text)
            tap(c == ' ' ? XK_space : static_cast<KeySym>(static_cast<unsigned char>(c)));
    }
    void releaseKeys()
    {
        while (!m_held.empty())
            key(m_held.back(), false);
    }

    // Polls until the condition holds or the time is up.
    static bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // Until the box of the window shows something else than before.
    bool waitForChange(const Capture& before, int x, int y, std::chrono::milliseconds timeout) const
    {
        return waitFor(
            [&] {
                const auto now = capture(x, y, before.width, before.height);
                return now && !(*now == before);
            },
            timeout);
    }

    Display* display() const { return m_display; }

private:
    bool lookUp(const std::string& title)
    {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
            return false;
        bool found = false;
        for (unsigned i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            if (XFetchName(m_display, children[i], &name) && name) {
                XWindowAttributes attributes{};
                if (title == name && XGetWindowAttributes(m_display, children[i], &attributes) &&
                    attributes.map_state == IsViewable) {
                    m_window = children[i];
                    m_width = attributes.width;
                    m_height = attributes.height;
                    found = true;
                }
                XFree(name);
            }
        }
        if (children)
            XFree(children);
        return found;
    }

    Display* m_display = nullptr;
    ::Window m_window = 0;
    int m_width = 0;
    int m_height = 0;
    std::vector<KeySym> m_held;
    int m_pointerX = 0;
    int m_pointerY = 0;
};

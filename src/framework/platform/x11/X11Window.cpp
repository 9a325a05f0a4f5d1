#include "framework/platform/x11/X11Window.h"

// GLEW must come before any other OpenGL header.
#include <GL/glew.h>
#include <GL/glx.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/stdext/StringUtils.h"
#include "framework/platform/FatalErrorDisplay.h"
#include "framework/platform/Platform.h"
#include "framework/platform/x11/X11Atoms.h"

namespace {

// Mesa's software rasterizer starts a thread per core and wakes each of them
// several times a frame; our frames are small enough that rasterizing on the
// drawing thread costs less CPU and a small fraction of the wake-ups. The
// renderer reads the setting when the display's GL screen is made. It is set
// before the constructors of other globals run: the worker pool's threads
// start in one of them, and the environment may not change once a thread may
// read it.
__attribute__((constructor(101))) void rasterizeOnTheDrawingThread()
{
    Platform::setOwnEnvironmentDefault("LP_NUM_THREADS", "0");
}

// The rate of a display mode, rounded to whole frames; 0 for a mode the
// server does not describe.
int modeRefreshRate(const XRRScreenResources& resources, RRMode id)
{
    for (int i = 0; i < resources.nmode; ++i) {
        const XRRModeInfo& mode = resources.modes[i];
        if (mode.id != id)
            continue;
        const double lines = static_cast<double>(mode.hTotal) * mode.vTotal;
        return lines > 0 ? static_cast<int>(static_cast<double>(mode.dotClock) / lines + 0.5) : 0;
    }
    return 0;
}

// Closing the display unloads the GL driver, whose globals hold its caches of
// compiled drawing code: a leak checker would report them as lost. Unloading
// gains nothing, the driver stays loaded until the process ends.
void keepGlDriverLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (std::string_view(info->dlpi_name).ends_with("_dri.so"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

X11Window s_window;

constexpr int MaxIconSide = 1024;

// Xlib's default handler ends the process; a stray error (a clipboard requestor
// that went away, a request a window manager refused) is only worth a line.
int onXError(Display* display, XErrorEvent* error)
{
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof(text) - 1);
    g_logger.error("X error: {} (request {}.{})", text, static_cast<int>(error->request_code),
                   static_cast<int>(error->minor_code));
    return 0;
}

// Xlib's default for a lost connection (the server ended, the link broke)
// ends the process on the spot, with nothing saved. This first handler leaves
// the decision to each display's exit handler, which Xlib calls next; once the
// window's returns, Xlib answers every call on that display without the server.
int onXIOError(Display*)
{
    return 0;
}

void onXConnectionLost(Display*, void* window)
{
    static_cast<X11Window*>(window)->handleDisplayLost();
}

bool hasExtension(const char* extensions, std::string_view name)
{
    if (!extensions)
        return false;
    const std::string_view list(extensions);
    size_t pos = 0;
    while ((pos = list.find(name, pos)) != std::string_view::npos) {
        const size_t end = pos + name.size();
        if ((pos == 0 || list[pos - 1] == ' ') && (end == list.size() || list[end] == ' '))
            return true;
        pos = end;
    }
    return false;
}

}

PlatformWindow& g_window = s_window;

X11Window::X11Window()
{
    m_size = Size(600, 480);
    m_minimumSize = Size(600, 480);
    m_configuredSize = m_size;
    m_hidden = true;
    m_currentCursorId = -1;

    fillKeyMap();
}

X11Window::~X11Window()
{
    // The process may end without terminate (a fatal error): free what is ours,
    // but leave the display to the system.
    for (NativeCursor& cursor : m_cursors) {
        for (XcursorImage* image : cursor.pendingImages)
            XcursorImageDestroy(image);
    }
    delete m_atoms;
}

// ---------------------------------------------------------------------------
// Creation and teardown

void X11Window::init()
{
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        g_logger.fatal("Unable to open X display");
    m_displayLost = false;
    XSetErrorHandler(onXError);
    XSetIOErrorHandler(onXIOError);
    XSetIOErrorExitHandler(m_display, onXConnectionLost, this);
    m_screen = DefaultScreen(m_display);
    m_rootWindow = RootWindow(m_display, m_screen);

    // Held keys must not be reported as released and pressed again by the
    // server's own repetition: repetition is ours (repeatHeldKeys).
    Bool supported = False;
    XkbSetDetectableAutoRepeat(m_display, True, &supported);

    internAtoms();
    detectWindowManager();
    refreshDisplaySize();
    createWindow();
    createGLContext();
    makeContextCurrent();

    glewExperimental = GL_TRUE;
    const GLenum glewResult = glewInit();
    if (glewResult != GLEW_OK)
        g_logger.fatal("Unable to initialise GLEW: {}", reinterpret_cast<const char*>(glewGetErrorString(glewResult)));

    // The arrow is the default cursor; an empty one hides the pointer.
    m_defaultCursor = XcursorLibraryLoadCursor(m_display, "default");
    if (!m_defaultCursor)
        m_defaultCursor = XCreateFontCursor(m_display, XC_left_ptr);
    static const char emptyBits[1] = {0};
    const Pixmap emptyPixmap = XCreateBitmapFromData(m_display, m_window, emptyBits, 1, 1);
    XColor black{};
    m_blankCursor = XCreatePixmapCursor(m_display, emptyPixmap, emptyPixmap, &black, &black, 0, 0);
    XFreePixmap(m_display, emptyPixmap);

    realizePendingCursors();
    applyCursor();
    XFlush(m_display);
}

void X11Window::handleDisplayLost()
{
    endDisplay("Lost the connection to the X display");
}

void X11Window::endDisplay(std::string_view reason)
{
    if (m_displayLost)
        return;
    m_displayLost = true;
    g_logger.error(reason);
    if (m_onDisplayLost)
        m_onDisplayLost();
}

void X11Window::internAtoms()
{
    static const char* names[] = {
        "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME", "_NET_WM_ICON", "_NET_WM_STATE",
        "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_FULLSCREEN",
        "_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK", "UTF8_STRING", "CLIPBOARD", "TARGETS", "TEXT", "INCR",
        "ZRC_CLIPBOARD",
    };
    constexpr int count = sizeof(names) / sizeof(names[0]);
    static_assert(count * sizeof(Atom) == sizeof(Atoms));
    Atom atoms[count] = {};
    XInternAtoms(m_display, const_cast<char**>(names), count, False, atoms);
    delete m_atoms;
    m_atoms = new Atoms;
    std::memcpy(static_cast<void*>(m_atoms), atoms, sizeof(atoms));
}

void X11Window::detectWindowManager()
{
    // A compliant window manager names a child window of its own on the root.
    m_hasWindowManager = false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, m_rootWindow, m_atoms->netSupportingWmCheck, 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &remaining, &data) == Success
        && data) {
        m_hasWindowManager = type == XA_WINDOW && count == 1 && *reinterpret_cast<Window*>(data) != None;
        XFree(data);
    }
}

void X11Window::createWindow()
{
    const int attributes[] = {
        GLX_X_RENDERABLE, True,
        GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
        GLX_RENDER_TYPE, GLX_RGBA_BIT,
        GLX_X_VISUAL_TYPE, GLX_TRUE_COLOR,
        GLX_DOUBLEBUFFER, True,
        GLX_RED_SIZE, 8,
        GLX_GREEN_SIZE, 8,
        GLX_BLUE_SIZE, 8,
        None,
    };
    int configCount = 0;
    GLXFBConfig* configs = glXChooseFBConfig(m_display, m_screen, attributes, &configCount);
    if (!configs || configCount == 0)
        g_logger.fatal("Could not find a suitable pixel format");

    // Prefer 8 bits of alpha with no depth or stencil; a display without an
    // alpha visual still gets the best opaque one.
    int best = 0;
    int bestScore = -1;
    for (int i = 0; i < configCount; ++i) {
        int alpha = 0;
        int depth = 0;
        int stencil = 0;
        glXGetFBConfigAttrib(m_display, configs[i], GLX_ALPHA_SIZE, &alpha);
        glXGetFBConfigAttrib(m_display, configs[i], GLX_DEPTH_SIZE, &depth);
        glXGetFBConfigAttrib(m_display, configs[i], GLX_STENCIL_SIZE, &stencil);
        XVisualInfo* visual = glXGetVisualFromFBConfig(m_display, configs[i]);
        if (!visual)
            continue;
        XFree(visual);
        const int score = (alpha == 8 ? 4 : 0) + (depth == 0 ? 2 : 0) + (stencil == 0 ? 1 : 0);
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    if (bestScore < 0) {
        XFree(configs);
        g_logger.fatal("Could not find a suitable pixel format");
    }
    m_fbConfig = configs[best];
    XFree(configs);

    XVisualInfo* visual = glXGetVisualFromFBConfig(m_display, m_fbConfig);
    if (!visual)
        g_logger.fatal("Could not set the pixel format");

    m_colormap = XCreateColormap(m_display, m_rootWindow, visual->visual, AllocNone);

    // Centred on the display.
    const Size display = getDisplaySize();
    m_position = Point((display.width() - m_size.width()) / 2, (display.height() - m_size.height()) / 2);
    rememberWindowedGeometry();

    XSetWindowAttributes windowAttributes{};
    windowAttributes.colormap = m_colormap;
    windowAttributes.border_pixel = 0;
    windowAttributes.background_pixel = WhitePixel(m_display, m_screen);
    windowAttributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask
                                  | PointerMotionMask | StructureNotifyMask | FocusChangeMask | PropertyChangeMask
                                  | ExposureMask | VisibilityChangeMask;
    m_window = XCreateWindow(m_display, m_rootWindow, m_position.x, m_position.y,
                             static_cast<unsigned>(m_size.width()), static_cast<unsigned>(m_size.height()), 0,
                             visual->depth, InputOutput, visual->visual,
                             CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &windowAttributes);
    XFree(visual);
    if (!m_window)
        g_logger.fatal("Unable to create window");

    Atom protocols[] = {m_atoms->wmDeleteWindow};
    XSetWMProtocols(m_display, m_window, protocols, 1);
    updateSizeHints();
    // Display changes arrive as configurations of the root window.
    XSelectInput(m_display, m_rootWindow, StructureNotifyMask);
    m_configuredSize = m_size;
    m_hidden = true;
    m_mapped = false;
}

void X11Window::createGLContext()
{
    m_glContext = glXCreateNewContext(m_display, m_fbConfig, GLX_RGBA_TYPE, nullptr, True);
    if (!m_glContext)
        g_logger.fatal("Unable to create GL context");
}

void X11Window::makeContextCurrent()
{
    if (!glXMakeContextCurrent(m_display, m_window, m_window, m_glContext))
        g_logger.fatal("Unable to make current GLX context");
}

void X11Window::releaseGLContext()
{
    if (!m_glContext)
        return;
    if (!glXMakeContextCurrent(m_display, None, None, nullptr))
        g_logger.error("Release of dc and rc failed.");
    glXDestroyContext(m_display, m_glContext);
    m_glContext = nullptr;
}

void X11Window::terminate()
{
    {
        std::lock_guard lock(m_cursorMutex);
        for (NativeCursor& cursor : m_cursors) {
            for (XcursorImage* image : cursor.pendingImages)
                XcursorImageDestroy(image);
            if (m_display) {
                for (XId frame : cursor.frames)
                    XFreeCursor(m_display, frame);
            }
        }
        m_cursors.clear();
    }
    m_currentCursor = 0;
    m_currentCursorId = -1;
    m_currentCursorFrame = 0;

    if (!m_display)
        return;

    if (m_window)
        XUndefineCursor(m_display, m_window);
    for (const auto& [name, cursor] : m_systemCursors)
        XFreeCursor(m_display, cursor);
    m_systemCursors.clear();
    if (m_defaultCursor)
        XFreeCursor(m_display, m_defaultCursor);
    if (m_blankCursor)
        XFreeCursor(m_display, m_blankCursor);
    m_defaultCursor = m_blankCursor = 0;

    releaseGLContext();
    if (m_window) {
        XDestroyWindow(m_display, m_window);
        m_window = 0;
    }
    if (m_colormap) {
        XFreeColormap(m_display, m_colormap);
        m_colormap = 0;
    }
    {
        std::lock_guard lock(m_sharedMutex);
        m_ownsClipboard = false;
    }
    keepGlDriverLoaded();
    XCloseDisplay(m_display);
    m_display = nullptr;
    m_fbConfig = nullptr;
    m_mapped = false;
    m_hidden = true;
}

// ---------------------------------------------------------------------------
// Geometry and state

void X11Window::updateSizeHints()
{
    XSizeHints* hints = XAllocSizeHints();
    if (!hints)
        return;
    // Static gravity: a requested position is that of the client area, not of
    // the frame a window manager puts around it.
    hints->flags = PMinSize | PWinGravity | PPosition;
    hints->min_width = std::max(1, m_minimumSize.width());
    hints->min_height = std::max(1, m_minimumSize.height());
    hints->win_gravity = StaticGravity;
    hints->x = m_position.x;
    hints->y = m_position.y;
    XSetWMNormalHints(m_display, m_window, hints);
    XFree(hints);
}

void X11Window::refreshDisplaySize()
{
    Size size(DisplayWidth(m_display, m_screen), DisplayHeight(m_display, m_screen));
    int refreshRate = 0;
    // The primary output's size when the display has several.
    if (XRRScreenResources* resources = XRRGetScreenResourcesCurrent(m_display, m_rootWindow)) {
        const RROutput primary = XRRGetOutputPrimary(m_display, m_rootWindow);
        if (primary) {
            if (XRROutputInfo* output = XRRGetOutputInfo(m_display, resources, primary)) {
                if (output->crtc) {
                    if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(m_display, resources, output->crtc)) {
                        if (crtc->width > 0 && crtc->height > 0)
                            size = Size(static_cast<int>(crtc->width), static_cast<int>(crtc->height));
                        refreshRate = modeRefreshRate(*resources, crtc->mode);
                        XRRFreeCrtcInfo(crtc);
                    }
                }
                XRRFreeOutputInfo(output);
            }
        }
        XRRFreeScreenResources(resources);
    }
    std::lock_guard lock(m_sharedMutex);
    m_displaySize = size;
    m_displayRefreshRate = refreshRate;
}

Size X11Window::getDisplaySize()
{
    std::lock_guard lock(m_sharedMutex);
    return m_displaySize;
}

int X11Window::getDisplayRefreshRate()
{
    std::lock_guard lock(m_sharedMutex);
    return m_displayRefreshRate;
}

Point X11Window::queryClientPosition()
{
    int x = 0;
    int y = 0;
    Window child = None;
    XTranslateCoordinates(m_display, m_window, m_rootWindow, 0, 0, &x, &y, &child);
    return {x, y};
}

void X11Window::move(const Point& pos)
{
    g_mainDispatcher.addEvent([this, pos] {
        if (!m_display)
            return;
        XMoveWindow(m_display, m_window, pos.x, pos.y);
        XFlush(m_display);
    });
}

void X11Window::resize(const Size& size)
{
    g_mainDispatcher.addEvent([this, size] {
        if (!m_display)
            return;
        if (size.width() < m_minimumSize.width() || size.height() < m_minimumSize.height())
            return;
        // The server takes sizes as 16-bit; larger ones are cut to what it accepts
        // (the stored size is limited further when the configuration arrives).
        const unsigned width = static_cast<unsigned>(std::min(size.width(), 32767));
        const unsigned height = static_cast<unsigned>(std::min(size.height(), 32767));
        XResizeWindow(m_display, m_window, width, height);
        XFlush(m_display);
    });
}

void X11Window::show()
{
    g_mainDispatcher.addEvent([this] {
        if (!m_display)
            return;
        m_hidden = false;
        XMapRaised(m_display, m_window);
        if (m_maximized)
            applyMaximize();
        XFlush(m_display);
    });
}

void X11Window::hide()
{
    g_mainDispatcher.addEvent([this] {
        if (!m_display)
            return;
        m_hidden = true;
        XUnmapWindow(m_display, m_window);
        XFlush(m_display);
    });
}

void X11Window::maximize()
{
    g_mainDispatcher.addEvent([this] {
        if (!m_display)
            return;
        // A hidden window is maximized when it is next shown.
        if (m_hidden) {
            m_maximized = true;
            return;
        }
        applyMaximize();
        XFlush(m_display);
    });
}

void X11Window::applyMaximize()
{
    m_maximized = true;
    m_forceResize = true;
    if (m_hasWindowManager) {
        setNetWmState(m_atoms->netWmStateMaximizedVert, m_atoms->netWmStateMaximizedHorz, true);
        return;
    }
    const Size display = getDisplaySize();
    XMoveResizeWindow(m_display, m_window, 0, 0, static_cast<unsigned>(display.width()),
                      static_cast<unsigned>(display.height()));
}

void X11Window::setFullscreen(bool fullscreen)
{
    if (fullscreen == m_fullscreen)
        return;
    m_fullscreen = fullscreen;
    g_mainDispatcher.addEvent([this, fullscreen] {
        if (!m_display)
            return;
        applyFullscreen(fullscreen);
        XFlush(m_display);
    });
}

void X11Window::applyFullscreen(bool on)
{
    if (on) {
        m_savedPosition = m_position;
        m_savedSize = m_configuredSize;
    }
    if (m_hasWindowManager) {
        setNetWmState(m_atoms->netWmStateFullscreen, None, on);
        return;
    }
    if (on) {
        const Size display = getDisplaySize();
        XMoveResizeWindow(m_display, m_window, 0, 0, static_cast<unsigned>(display.width()),
                          static_cast<unsigned>(display.height()));
        XRaiseWindow(m_display, m_window);
    } else {
        XMoveResizeWindow(m_display, m_window, m_savedPosition.x, m_savedPosition.y,
                          static_cast<unsigned>(std::max(1, m_savedSize.width())),
                          static_cast<unsigned>(std::max(1, m_savedSize.height())));
    }
}

void X11Window::setNetWmState(XId state1, XId state2, bool on)
{
    if (m_mapped) {
        // A mapped window asks the window manager.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_window;
        event.xclient.message_type = m_atoms->netWmState;
        event.xclient.format = 32;
        event.xclient.data.l[0] = on ? 1 : 0;
        event.xclient.data.l[1] = static_cast<long>(state1);
        event.xclient.data.l[2] = static_cast<long>(state2);
        event.xclient.data.l[3] = 1;
        XSendEvent(m_display, m_rootWindow, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        return;
    }
    // An unmapped window states its wish in its own property.
    std::vector<Atom> states = readNetWmState();
    for (Atom state : {static_cast<Atom>(state1), static_cast<Atom>(state2)}) {
        if (state == None)
            continue;
        std::erase(states, state);
        if (on)
            states.push_back(state);
    }
    XChangeProperty(m_display, m_window, m_atoms->netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(states.data()), static_cast<int>(states.size()));
}

// The window's _NET_WM_STATE atoms; empty when the property is missing or is
// not a list of 32-bit atoms (another client may have written anything there).
std::vector<X11Window::XId> X11Window::readNetWmState()
{
    std::vector<Atom> states;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, m_window, m_atoms->netWmState, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &remaining, &data) == Success
        && data) {
        if (type == XA_ATOM && format == 32)
            states.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
        XFree(data);
    }
    return states;
}

void X11Window::handleWindowStateChange()
{
    if (!m_hasWindowManager)
        return;
    bool vertical = false;
    bool horizontal = false;
    for (Atom state : readNetWmState()) {
        vertical |= state == m_atoms->netWmStateMaximizedVert;
        horizontal |= state == m_atoms->netWmStateMaximizedHorz;
    }
    const bool maximized = vertical && horizontal;
    if (maximized != m_maximized) {
        m_maximized = maximized;
        m_forceResize = true;
    }
}

void X11Window::setMinimumSize(const Size& minimumSize)
{
    g_mainDispatcher.addEvent([this, minimumSize] {
        m_minimumSize = minimumSize;
        if (!m_display)
            return;
        updateSizeHints();
        XFlush(m_display);
    });
}

void X11Window::setTitle(std::string_view title)
{
    g_mainDispatcher.addEvent([this, title = std::string(title)] {
        if (!m_display)
            return;
        // WM_NAME is Latin-1 by definition; _NET_WM_NAME is UTF-8.
        XChangeProperty(m_display, m_window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
        const std::string utf8 = stdext::latin1ToUtf8(title);
        XChangeProperty(m_display, m_window, m_atoms->netWmName, m_atoms->utf8String, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
        XFlush(m_display);
    });
}

void X11Window::setIcon(const std::string& file)
{
    g_mainDispatcher.addEvent([this, file] {
        if (!m_display)
            return;
        if (const auto icon = loadIconImage(file))
            applyIcon(*icon);
    });
}

void X11Window::setIconImage(const WindowImage& icon)
{
    g_mainDispatcher.addEvent([this, icon] { applyIcon(icon); });
}

void X11Window::applyIcon(const WindowImage& icon)
{
    if (!m_display)
        return;
    if (icon.bytesPerPixel != 4) {
        g_logger.error("The app icon must have 4 channels");
        return;
    }
    const int width = icon.size.width();
    const int height = icon.size.height();
    if (width < 1 || height < 1 || width > MaxIconSide || height > MaxIconSide
        || icon.pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        g_logger.error("The app icon's pixels do not match its size {}x{}", width, height);
        return;
    }
    // Width, height, then one ARGB value a pixel, each in a C long.
    std::vector<unsigned long> data;
    data.reserve(2 + static_cast<size_t>(width) * static_cast<size_t>(height));
    data.push_back(static_cast<unsigned long>(width));
    data.push_back(static_cast<unsigned long>(height));
    for (size_t i = 0; i < icon.pixels.size(); i += 4) {
        const unsigned long r = icon.pixels[i];
        const unsigned long g = icon.pixels[i + 1];
        const unsigned long b = icon.pixels[i + 2];
        const unsigned long a = icon.pixels[i + 3];
        data.push_back(a << 24 | r << 16 | g << 8 | b);
    }
    XChangeProperty(m_display, m_window, m_atoms->netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
    XFlush(m_display);
}

void X11Window::setVerticalSync(bool enable)
{
    m_verticalSync = enable;
    g_mainDispatcher.addEvent([this, enable] {
        if (!m_display || !m_glContext)
            return;
        const char* extensions = glXQueryExtensionsString(m_display, m_screen);
        if (hasExtension(extensions, "GLX_EXT_swap_control")) {
            using SwapIntervalEXT = void (*)(Display*, GLXDrawable, int);
            if (auto swapInterval = reinterpret_cast<SwapIntervalEXT>(
                    glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT"))))
                swapInterval(m_display, m_window, enable ? 1 : 0);
        } else if (hasExtension(extensions, "GLX_MESA_swap_control")) {
            using SwapIntervalMESA = int (*)(unsigned);
            if (auto swapInterval = reinterpret_cast<SwapIntervalMESA>(
                    glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA"))))
                swapInterval(enable ? 1 : 0);
        }
    });
}

void X11Window::swapBuffers()
{
    if (m_display && m_window && !m_displayLost)
        glXSwapBuffers(m_display, m_window);
}

void X11Window::displayFatalError(std::string_view message)
{
    FatalErrorDisplay::show(message);
}

/*
 * Runs the program's X11 window: its creation with a GLX context, its geometry and window-manager
 * state, keyboard and mouse input, cursors, and the clipboard. init opens the display and builds
 * these in a fixed order; poll then drains the event queue through handleEvent, whose handlers
 * translate raw events and pass the results to listeners. Requests such as move, setTitle and
 * setMouseCursor post a task to g_mainDispatcher, since the connection belongs to the main thread,
 * and a task that finds m_display null does no X work. m_sharedMutex guards the display size and
 * the clipboard state, m_cursorMutex the list of image cursors; both can be reached from other
 * threads. Geometry and visibility are updated from the server's events rather than when a request
 * is made.
 */
#include "framework/platform/X11Window.h"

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

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/Stats.h"
#include "framework/core/ThreadRoles.h"
#include "framework/core/stdext/StringUtils.h"
#include "framework/core/stdext/ThreadId.h"
#include "framework/platform/FatalErrorDisplay.h"

namespace {

// Being a static object, it is constructed before main and destroyed at process exit, so the
// constructor must not need a display.
X11Window s_window;

// A clipboard owner that does not answer within this time is taken to be empty.
constexpr std::chrono::milliseconds ClipboardOwnerTimeout{250};
// How long the logic thread waits for the main thread to fetch the clipboard.
constexpr std::chrono::milliseconds ClipboardReplyTimeout{1000};
// Larger clipboard contents would need the incremental transfer protocol.
constexpr long MaxClipboardBytes = 4 * 1024 * 1024;
// Longest side of a cursor frame in pixels, which bounds one frame at 1024 * 1024 * 4 bytes, or 4
// MiB.
constexpr int MaxCursorSide = 1024;
// Longest side of the window icon in pixels, which bounds the icon property at 2 + 1024 * 1024
// items.
constexpr int MaxIconSide = 1024;

// Xlib's default handler ends the process; a stray error (a clipboard requestor
// that went away, a request a window manager refused) is only worth a line.
int onXError(Display* display, XErrorEvent* error)
{
    // Zero-filled, with one byte held back in the call below, so the text is terminated whatever
    // its length.
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof(text) - 1);
    g_logger.error("X error: {} (request {}.{})", text, static_cast<int>(error->request_code),
                   static_cast<int>(error->minor_code));
    // Xlib ignores the value returned by an error handler.
    return 0;
}

// Looks for name as a whole word in a space-separated list, because one extension's name may begin
// another's. In "GLX_EXT_swap_control_tear GLX_EXT_swap_control" the first hit for
// "GLX_EXT_swap_control" ends at index 20 on '_' and is passed over; the second ends at the end of
// the list and counts. The name must not be empty, as the search advances by its length.
bool hasExtension(const char* extensions, std::string_view name)
{
    // A string_view must not be built from a null pointer.
    if (!extensions)
        return false;
    const std::string_view list(extensions);
    size_t pos = 0;
    while ((pos = list.find(name, pos)) != std::string_view::npos) {
        const size_t end = pos + name.size();
        if ((pos == 0 || list[pos - 1] == ' ') && (end == list.size() || list[end] == ' '))
            return true;
        // A partial match is skipped whole and the search goes on behind it.
        pos = end;
    }
    return false;
}

// Tells the keys that are reported as modifier bits rather than as keys of their own; the lock
// keys are not among them.
bool isModifierKey(Fw::Key key)
{
    return key == Fw::KeyCtrl || key == Fw::KeyShift || key == Fw::KeyAlt || key == Fw::KeyMeta;
}

}

// The rest of the program reaches the window through this base-class reference.
PlatformWindow& g_window = s_window;

// Identifiers of the X atoms used here, filled in one copy by internAtoms. The fields must stay in
// the same order as the names array there: the copy goes by position, so exchanging two fields on
// one side only would still compile but mix up the atoms.
struct X11Window::Atoms
{
    Atom wmProtocols;
    Atom wmDeleteWindow;
    // The title in UTF-8, beside the Latin-1 WM_NAME.
    Atom netWmName;
    Atom netWmIcon;
    Atom netWmState;
    Atom netWmStateMaximizedVert;
    Atom netWmStateMaximizedHorz;
    Atom netWmStateFullscreen;
    Atom netSupported;
    // Root window property by which detectWindowManager recognises a running window manager.
    Atom netSupportingWmCheck;
    Atom utf8String;
    Atom clipboard;
    // Target with which a requestor asks which formats the clipboard can be had in.
    Atom targets;
    Atom text;
    // Type an owner gives to a property that only announces an incremental transfer; readClipboard
    // takes no text from it.
    Atom incr;
    // Property on our own window into which a clipboard owner is asked to write its text.
    Atom clipboardProperty;
};

// Sets the state of a window that does not exist yet and fills the key map. No X call is made
// here; the connection is opened in init.
X11Window::X11Window()
{
    m_size = Size(600, 480);
    m_minimumSize = Size(600, 480);
    m_configuredSize = m_size;
    m_hidden = true;
    // -1 means that no image cursor is selected, so animateCursor has nothing to do.
    m_currentCursorId = -1;

    // Several symbols may share one key, as both Shift keys do, but a symbol listed twice would
    // keep only its later entry.
    const std::pair<KeySym, Fw::Key> keys[] = {
        {XK_Escape, Fw::KeyEscape},
        {XK_Tab, Fw::KeyTab},
        {XK_ISO_Left_Tab, Fw::KeyTab},
        {XK_BackSpace, Fw::KeyBackspace},
        {XK_Return, Fw::KeyEnter},
        {XK_KP_Enter, Fw::KeyEnter},
        {XK_Insert, Fw::KeyInsert},
        {XK_Delete, Fw::KeyDelete},
        {XK_KP_Delete, Fw::KeyDelete},
        {XK_Pause, Fw::KeyPause},
        {XK_Print, Fw::KeyPrintScreen},
        {XK_Home, Fw::KeyHome},
        {XK_End, Fw::KeyEnd},
        {XK_Prior, Fw::KeyPageUp},
        {XK_Next, Fw::KeyPageDown},
        {XK_Up, Fw::KeyUp},
        {XK_Down, Fw::KeyDown},
        {XK_Left, Fw::KeyLeft},
        {XK_Right, Fw::KeyRight},
        {XK_Num_Lock, Fw::KeyNumLock},
        {XK_Scroll_Lock, Fw::KeyScrollLock},
        {XK_Caps_Lock, Fw::KeyCapsLock},
        {XK_Control_L, Fw::KeyCtrl},
        {XK_Control_R, Fw::KeyCtrl},
        {XK_Shift_L, Fw::KeyShift},
        {XK_Shift_R, Fw::KeyShift},
        {XK_Alt_L, Fw::KeyAlt},
        {XK_Alt_R, Fw::KeyAlt},
        {XK_Meta_L, Fw::KeyAlt},
        {XK_Meta_R, Fw::KeyAlt},
        {XK_ISO_Level3_Shift, Fw::KeyAlt},
        {XK_Super_L, Fw::KeyMeta},
        {XK_Super_R, Fw::KeyMeta},
        {XK_Menu, Fw::KeyMenu},
        {XK_space, Fw::KeySpace},
        {XK_apostrophe, Fw::KeyApostrophe},
        {XK_comma, Fw::KeyComma},
        {XK_minus, Fw::KeyMinus},
        {XK_period, Fw::KeyPeriod},
        {XK_slash, Fw::KeySlash},
        {XK_semicolon, Fw::KeySemicolon},
        {XK_equal, Fw::KeyEqual},
        {XK_bracketleft, Fw::KeyLeftBracket},
        {XK_backslash, Fw::KeyBackslash},
        {XK_bracketright, Fw::KeyRightBracket},
        {XK_grave, Fw::KeyGrave},
        // Without Num Lock the keypad digits are cursor keys of their own.
        {XK_KP_Insert, Fw::KeyNumpad0},
        {XK_KP_End, Fw::KeyNumpad1},
        {XK_KP_Down, Fw::KeyNumpad2},
        {XK_KP_Next, Fw::KeyNumpad3},
        {XK_KP_Left, Fw::KeyNumpad4},
        {XK_KP_Begin, Fw::KeyNumpad5},
        {XK_KP_Right, Fw::KeyNumpad6},
        {XK_KP_Home, Fw::KeyNumpad7},
        {XK_KP_Up, Fw::KeyNumpad8},
        {XK_KP_Prior, Fw::KeyNumpad9},
    };
    // The map is keyed by int, and translateKeySym makes the same cast when it looks a symbol up.
    for (const auto& [keySym, key] : keys)
        m_keyMap[static_cast<int>(keySym)] = key;
    // Relies on consecutive values on both sides: XK_0 + 7 is the symbol for 7 and becomes Key0 +
    // 7.
    for (int i = 0; i < 10; ++i)
        m_keyMap[XK_0 + i] = static_cast<Fw::Key>(Fw::Key0 + i);
    // Both letter cases lead to the same key: for i = 2, XK_c and XK_C both become KeyA + 2.
    for (int i = 0; i < 26; ++i) {
        m_keyMap[XK_a + i] = static_cast<Fw::Key>(Fw::KeyA + i);
        m_keyMap[XK_A + i] = static_cast<Fw::Key>(Fw::KeyA + i);
    }
    // F1 to F5 and F6 to F12 are filled as two runs, so the Fw values need to be consecutive only
    // within each run.
    for (int i = 0; i < 5; ++i)
        m_keyMap[XK_F1 + i] = static_cast<Fw::Key>(Fw::KeyF1 + i);
    for (int i = 0; i < 7; ++i)
        m_keyMap[XK_F6 + i] = static_cast<Fw::Key>(Fw::KeyF6 + i);
}

X11Window::~X11Window()
{
    // The process may end without terminate (a fatal error): free what is ours,
    // but leave the display to the system.
    for (NativeCursor& cursor : m_cursors) {
        // Pending images are client memory and can be freed without a display. After terminate the
        // list is empty and this loop does nothing.
        for (XcursorImage* image : cursor.pendingImages)
            XcursorImageDestroy(image);
    }
    // The atoms are freed here and not in terminate; a repeated init replaces them in internAtoms.
    delete m_atoms;
}

// ---------------------------------------------------------------------------
// Creation and teardown

void X11Window::init()
{
    // A null name makes Xlib take the display from the DISPLAY environment variable.
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        g_logger.fatal("Unable to open X display");
    // The handler applies to the whole process and is installed before the first requests that
    // could fail.
    XSetErrorHandler(onXError);
    m_screen = DefaultScreen(m_display);
    m_rootWindow = RootWindow(m_display, m_screen);

    // Held keys must not be reported as released and pressed again by the
    // server's own repetition: repetition is ours (repeatHeldKeys).
    Bool supported = False;
    // The answer is not consulted: handleKeyEvent recognises the server's repetition itself where
    // this mode is missing.
    XkbSetDetectableAutoRepeat(m_display, True, &supported);

    // The order matters. detectWindowManager reads an atom, createWindow centres on the display
    // size and chooses the m_fbConfig that createGLContext needs, and glewInit works only with a
    // current context.
    internAtoms();
    detectWindowManager();
    refreshDisplaySize();
    createWindow();
    createGLContext();
    makeContextCurrent();

    // Must be set before glewInit; it makes GLEW look up entry points even for extensions the
    // driver does not list.
    glewExperimental = GL_TRUE;
    const GLenum glewResult = glewInit();
    if (glewResult != GLEW_OK)
        g_logger.fatal("Unable to initialise GLEW: {}", reinterpret_cast<const char*>(glewGetErrorString(glewResult)));

    // The arrow is the default cursor; an empty one hides the pointer.
    m_defaultCursor = XcursorLibraryLoadCursor(m_display, "default");
    // Without a usable theme the arrow of the server's built-in cursor font serves instead.
    if (!m_defaultCursor)
        m_defaultCursor = XCreateFontCursor(m_display, XC_left_ptr);
    // A single zero bit serves as both shape and mask. A zero in the mask leaves the pixel
    // undrawn, so the whole cursor is transparent.
    static const char emptyBits[1] = {0};
    const Pixmap emptyPixmap = XCreateBitmapFromData(m_display, m_window, emptyBits, 1, 1);
    XColor black{};
    m_blankCursor = XCreatePixmapCursor(m_display, emptyPixmap, emptyPixmap, &black, &black, 0, 0);
    // The pixmap may go at once, since the cursor does not depend on it after creation.
    XFreePixmap(m_display, emptyPixmap);

    // Image cursors created before the display was open have been waiting in pendingImages until
    // now.
    realizePendingCursors();
    applyCursor();
    XFlush(m_display);
}

// Resolves the sixteen names in a single call and stores the result as an Atoms object, which this
// class owns.
void X11Window::internAtoms()
{
    static const char* names[] = {
        "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME", "_NET_WM_ICON", "_NET_WM_STATE",
        "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_FULLSCREEN",
        "_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK", "UTF8_STRING", "CLIPBOARD", "TARGETS", "TEXT", "INCR",
        "ZRC_CLIPBOARD",
    };
    constexpr int count = sizeof(names) / sizeof(names[0]);
    // Catches a name added without a field, or the reverse; it cannot see a difference in order.
    static_assert(count * sizeof(Atom) == sizeof(Atoms));
    Atom atoms[count] = {};
    // False for only_if_exists: the server creates names it does not know yet, so every field ends
    // up with a real atom.
    XInternAtoms(m_display, const_cast<char**>(names), count, False, atoms);
    // Frees the set left by an earlier init; terminate keeps it.
    delete m_atoms;
    m_atoms = new Atoms;
    std::memcpy(static_cast<void*>(m_atoms), atoms, sizeof(atoms));
}

// The result decides how maximizing and fullscreen work: by asking the window manager, or by
// moving and resizing the window directly. It also decides whether the window takes the keyboard
// focus itself when mapped.
void X11Window::detectWindowManager()
{
    // A compliant window manager names a child window of its own on the root.
    m_hasWindowManager = false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Offset and length count 32-bit units, so this reads one window id. A missing property also
    // returns Success, with type None, which is why the type and count are checked next.
    if (XGetWindowProperty(m_display, m_rootWindow, m_atoms->netSupportingWmCheck, 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &remaining, &data) == Success
        && data) {
        // Xlib delivers 32-bit items as C longs, the size of Window, so the first item can be read
        // directly.
        m_hasWindowManager = type == XA_WINDOW && count == 1 && *reinterpret_cast<Window*>(data) != None;
        XFree(data);
    }
}

// Chooses a framebuffer configuration and creates an unmapped window with the matching visual. The
// window becomes visible only through show.
void X11Window::createWindow()
{
    // Pairs of name and value, closed by None. The colour sizes are minimums, while alpha, depth
    // and stencil are left open and judged by the score below.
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
    // Lower than any real score, so the first configuration with a visual is accepted even if it
    // scores 0.
    int bestScore = -1;
    for (int i = 0; i < configCount; ++i) {
        int alpha = 0;
        int depth = 0;
        int stencil = 0;
        glXGetFBConfigAttrib(m_display, configs[i], GLX_ALPHA_SIZE, &alpha);
        glXGetFBConfigAttrib(m_display, configs[i], GLX_DEPTH_SIZE, &depth);
        glXGetFBConfigAttrib(m_display, configs[i], GLX_STENCIL_SIZE, &stencil);
        XVisualInfo* visual = glXGetVisualFromFBConfig(m_display, configs[i]);
        // A configuration without an X visual cannot be used to create a window.
        if (!visual)
            continue;
        // Fetched only to see that it exists; the winner's visual is fetched again after the loop.
        XFree(visual);
        // The weights make alpha count for more than the other two together: 8 bits of alpha with
        // depth and stencil buffers scores 4, no alpha with neither buffer scores 2 + 1 = 3.
        const int score = (alpha == 8 ? 4 : 0) + (depth == 0 ? 2 : 0) + (stencil == 0 ? 1 : 0);
        // A strict comparison keeps the earliest of equal candidates, and with it the preference
        // order in which GLX returns them.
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
    // Only the array is released; the configuration handle copied from it stays valid.
    XFree(configs);

    XVisualInfo* visual = glXGetVisualFromFBConfig(m_display, m_fbConfig);
    if (!visual)
        g_logger.fatal("Could not set the pixel format");

    // The chosen visual may differ from the root window's, and a window needs a colormap made for
    // its own visual.
    m_colormap = XCreateColormap(m_display, m_rootWindow, visual->visual, AllocNone);

    // Centred on the display.
    const Size display = getDisplaySize();
    // Half of the free space goes on either side: a 600x480 window on a 1920x1080 display is
    // placed at (660, 300). On a display smaller than the window the result is negative.
    m_position = Point((display.width() - m_size.width()) / 2, (display.height() - m_size.height()) / 2);
    rememberWindowedGeometry();

    XSetWindowAttributes windowAttributes{};
    windowAttributes.colormap = m_colormap;
    // Must be given explicitly: the default copies the parent's border, which the server refuses
    // when the depths differ.
    windowAttributes.border_pixel = 0;
    windowAttributes.background_pixel = WhitePixel(m_display, m_screen);
    // Structure changes drive the configure and map handling, and property changes reveal what the
    // window manager does to the state. Client messages and selection requests arrive without
    // being selected.
    windowAttributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask
                                  | PointerMotionMask | StructureNotifyMask | FocusChangeMask | PropertyChangeMask;
    m_window = XCreateWindow(m_display, m_rootWindow, m_position.x, m_position.y,
                             static_cast<unsigned>(m_size.width()), static_cast<unsigned>(m_size.height()), 0,
                             visual->depth, InputOutput, visual->visual,
                             CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &windowAttributes);
    // Released only now, because the creation call still reads its depth and visual.
    XFree(visual);
    if (!m_window)
        g_logger.fatal("Unable to create window");

    // Announces that the window handles close requests itself. Without this a window manager would
    // typically cut the connection when the user closes the window.
    Atom protocols[] = {m_atoms->wmDeleteWindow};
    XSetWMProtocols(m_display, m_window, protocols, 1);
    updateSizeHints();
    // Display changes arrive as configurations of the root window.
    XSelectInput(m_display, m_rootWindow, StructureNotifyMask);
    // From here on these values follow the events; they describe a window that exists but has not
    // been mapped.
    m_configuredSize = m_size;
    m_hidden = true;
    m_mapped = false;
}

// Creates a context that shares no objects with another and asks for direct rendering. It needs
// m_fbConfig, so createWindow must have run.
void X11Window::createGLContext()
{
    m_glContext = glXCreateNewContext(m_display, m_fbConfig, GLX_RGBA_TYPE, nullptr, True);
    if (!m_glContext)
        g_logger.fatal("Unable to create GL context");
}

// Binds the context to the calling thread, with the window for both drawing and reading.
// handleEvent calls it again whenever the window is mapped.
void X11Window::makeContextCurrent()
{
    if (!glXMakeContextCurrent(m_display, m_window, m_window, m_glContext))
        g_logger.fatal("Unable to make current GLX context");
}

// Unbinds the context before destroying it, since GLX puts off the destruction of a context that
// is still current. A second call returns at once.
void X11Window::releaseGLContext()
{
    if (!m_glContext)
        return;
    // A failure is only logged, so the rest of the teardown still goes ahead.
    if (!glXMakeContextCurrent(m_display, None, None, nullptr))
        g_logger.error("Release of dc and rc failed.");
    glXDestroyContext(m_display, m_glContext);
    m_glContext = nullptr;
}

// Releases things in the order of their dependence: cursors, GL context, window, colormap and
// finally the connection. Cursor images held in client memory are freed even if the display was
// never opened.
void X11Window::terminate()
{
    {
        // Another thread may be adding a cursor through createMouseCursorFromImage.
        std::lock_guard lock(m_cursorMutex);
        for (NativeCursor& cursor : m_cursors) {
            for (XcursorImage* image : cursor.pendingImages)
                XcursorImageDestroy(image);
            // Finished frames exist on the server only, so there are none to free without a
            // display.
            if (m_display) {
                for (XId frame : cursor.frames)
                    XFreeCursor(m_display, frame);
            }
        }
        m_cursors.clear();
    }
    // This may name a frame freed just above or a system cursor freed below, so it is forgotten in
    // both cases.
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

    // The context goes before the window it draws into.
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
        // Closing the connection gives up the selection; with the flag cleared getClipboardText no
        // longer answers from the stored text.
        std::lock_guard lock(m_sharedMutex);
        m_ownsClipboard = false;
    }
    XCloseDisplay(m_display);
    // Tasks still waiting in the dispatcher test this pointer and then leave the server alone.
    m_display = nullptr;
    m_fbConfig = nullptr;
    m_mapped = false;
    m_hidden = true;
}

// ---------------------------------------------------------------------------
// Geometry and state

void X11Window::updateSizeHints()
{
    // Returns null only when memory runs out; the window then keeps its former hints.
    XSizeHints* hints = XAllocSizeHints();
    if (!hints)
        return;
    // Static gravity: a requested position is that of the client area, not of
    // the frame a window manager puts around it.
    hints->flags = PMinSize | PWinGravity | PPosition;
    // Keeps the announced minimum positive even if a zero or negative size was set.
    hints->min_width = std::max(1, m_minimumSize.width());
    hints->min_height = std::max(1, m_minimumSize.height());
    hints->win_gravity = StaticGravity;
    hints->x = m_position.x;
    hints->y = m_position.y;
    // The hints guide a window manager; resize checks the minimum itself.
    XSetWMNormalHints(m_display, m_window, hints);
    XFree(hints);
}

void X11Window::refreshDisplaySize()
{
    // Starts with the whole screen, which stays the answer if one of the RandR steps below yields
    // nothing. With two 1920x1080 monitors side by side the screen is 3840x1080, while the primary
    // output gives 1920x1080.
    Size size(DisplayWidth(m_display, m_screen), DisplayHeight(m_display, m_screen));
    // The primary output's size when the display has several.
    if (XRRScreenResources* resources = XRRGetScreenResourcesCurrent(m_display, m_rootWindow)) {
        const RROutput primary = XRRGetOutputPrimary(m_display, m_rootWindow);
        if (primary) {
            if (XRROutputInfo* output = XRRGetOutputInfo(m_display, resources, primary)) {
                // An output that is switched off has no CRTC and therefore no size.
                if (output->crtc) {
                    if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(m_display, resources, output->crtc)) {
                        if (crtc->width > 0 && crtc->height > 0)
                            size = Size(static_cast<int>(crtc->width), static_cast<int>(crtc->height));
                        XRRFreeCrtcInfo(crtc);
                    }
                }
                XRRFreeOutputInfo(output);
            }
        }
        XRRFreeScreenResources(resources);
    }
    // Taken only for the store, so other threads do not wait while the server is being queried.
    std::lock_guard lock(m_sharedMutex);
    m_displaySize = size;
}

// Hands out a copy made under the lock, so threads other than the main one may call it.
Size X11Window::getDisplaySize()
{
    std::lock_guard lock(m_sharedMutex);
    return m_displaySize;
}

// Translates the client area's corner (0, 0) into root coordinates, which leaves out the frame of
// a window manager. The child window is a mandatory output and is not used.
Point X11Window::queryClientPosition()
{
    int x = 0;
    int y = 0;
    Window child = None;
    XTranslateCoordinates(m_display, m_window, m_rootWindow, 0, 0, &x, &y, &child);
    return {x, y};
}

// Only asks for the move. m_position changes when the matching ConfigureNotify is handled, and
// that may carry a different place if the window manager decides so.
void X11Window::move(const Point& pos)
{
    g_mainDispatcher.addEvent([this, pos] {
        if (!m_display)
            return;
        XMoveWindow(m_display, m_window, pos.x, pos.y);
        // The request would otherwise stay in Xlib's output buffer until a later call sends it.
        XFlush(m_display);
    });
}

// A size below the minimum in either direction is ignored as a whole, not raised to it: with a
// minimum of 600x480 a request for 800x400 does nothing.
void X11Window::resize(const Size& size)
{
    g_mainDispatcher.addEvent([this, size] {
        if (!m_display)
            return;
        // Checked inside the task, so a setMinimumSize posted earlier is already in force.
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

// Maps the window on top of the others. m_mapped and m_visible change later, when MapNotify
// arrives.
void X11Window::show()
{
    g_mainDispatcher.addEvent([this] {
        if (!m_display)
            return;
        m_hidden = false;
        XMapRaised(m_display, m_window);
        // Set when maximize was called while the window was hidden.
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
        // Set before the unmapping, so that the UnmapNotify handler can tell this from the user
        // minimizing the window.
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
            // Only noted here; the task posted by show reads the flag and applies it.
            m_maximized = true;
            return;
        }
        applyMaximize();
        XFlush(m_display);
    });
}

// Asks the window manager for both maximized states or, without one, stretches the window over the
// display. Runs on the main thread with an open display.
void X11Window::applyMaximize()
{
    m_maximized = true;
    // handleConfigure passes this on to fireResize with the next configuration and then clears it.
    m_forceResize = true;
    if (m_hasWindowManager) {
        setNetWmState(m_atoms->netWmStateMaximizedVert, m_atoms->netWmStateMaximizedHorz, true);
        return;
    }
    const Size display = getDisplaySize();
    XMoveResizeWindow(m_display, m_window, 0, 0, static_cast<unsigned>(display.width()),
                      static_cast<unsigned>(display.height()));
}

// The flag changes at once in the caller's thread, so repeating the same request posts nothing.
// The task works with its own captured value and not with the flag.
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

// Enters or leaves fullscreen. The geometry saved on entry is used for the way back only when
// there is no window manager to restore it.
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
        // Without a window manager nothing else lifts the window above its neighbours.
        XRaiseWindow(m_display, m_window);
    } else {
        // A width or height of 0 is an error to the server, hence the lower bound of 1.
        XMoveResizeWindow(m_display, m_window, m_savedPosition.x, m_savedPosition.y,
                          static_cast<unsigned>(std::max(1, m_savedSize.width())),
                          static_cast<unsigned>(std::max(1, m_savedSize.height())));
    }
}

// Adds or removes one or two _NET_WM_STATE atoms; state2 is None when only one is meant. m_mapped
// selects the way: the window manager owns the property of a mapped window and must be asked,
// while before mapping the window writes it itself.
void X11Window::setNetWmState(XId state1, XId state2, bool on)
{
    if (m_mapped) {
        // A mapped window asks the window manager.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_window;
        event.xclient.message_type = m_atoms->netWmState;
        event.xclient.format = 32;
        // The protocol's action code: 1 adds the states, 0 removes them.
        event.xclient.data.l[0] = on ? 1 : 0;
        event.xclient.data.l[1] = static_cast<long>(state1);
        event.xclient.data.l[2] = static_cast<long>(state2);
        // Marks the request as coming from a normal application.
        event.xclient.data.l[3] = 1;
        // Sent to the root window with these masks because that is where a window manager listens
        // for such requests.
        XSendEvent(m_display, m_rootWindow, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        return;
    }
    // An unmapped window states its wish in its own property.
    std::vector<Atom> states = readNetWmState();
    // The atom is erased before it is added again, so it is not listed twice; states not named in
    // the call are kept.
    for (Atom state : {static_cast<Atom>(state1), static_cast<Atom>(state2)}) {
        if (state == None)
            continue;
        std::erase(states, state);
        if (on)
            states.push_back(state);
    }
    // With format 32 Xlib expects an array of C longs, which Atom is. An empty list clears the
    // property's contents.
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
    // Reads up to 64 atoms, since the length counts 32-bit units; entries beyond that are left
    // unread.
    if (XGetWindowProperty(m_display, m_window, m_atoms->netWmState, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &remaining, &data) == Success
        && data) {
        if (type == XA_ATOM && format == 32)
            states.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
        // The buffer is released even if its type was rejected.
        XFree(data);
    }
    return states;
}

// Follows changes made by the window manager or the user, such as a click on the maximize button,
// so that m_maximized matches what is on the screen.
void X11Window::handleWindowStateChange()
{
    // Without a window manager applyMaximize sets the flag and leaves the property alone, so
    // reading it would wrongly reset the flag.
    if (!m_hasWindowManager)
        return;
    bool vertical = false;
    bool horizontal = false;
    for (Atom state : readNetWmState()) {
        vertical |= state == m_atoms->netWmStateMaximizedVert;
        horizontal |= state == m_atoms->netWmStateMaximizedHorz;
    }
    // A window stretched along one axis only does not count as maximized.
    const bool maximized = vertical && horizontal;
    if (maximized != m_maximized) {
        m_maximized = maximized;
        // The configuration that goes with the new state is to be reported as a forced resize.
        m_forceResize = true;
    }
}

void X11Window::setMinimumSize(const Size& minimumSize)
{
    g_mainDispatcher.addEvent([this, minimumSize] {
        // Stored even without a display; createWindow announces it later through updateSizeHints.
        m_minimumSize = minimumSize;
        if (!m_display)
            return;
        updateSizeHints();
        XFlush(m_display);
    });
}

void X11Window::setTitle(std::string_view title)
{
    // The view may no longer be valid when the task runs, so the text is copied into it.
    g_mainDispatcher.addEvent([this, title = std::string(title)] {
        if (!m_display)
            return;
        // WM_NAME is Latin-1 by definition; _NET_WM_NAME is UTF-8.
        XChangeProperty(m_display, m_window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
        // Titles are held in Latin-1: the single byte E9 becomes the two bytes C3 A9.
        const std::string utf8 = stdext::latin1ToUtf8(title);
        XChangeProperty(m_display, m_window, m_atoms->netWmName, m_atoms->utf8String, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
        XFlush(m_display);
    });
}

void X11Window::setIcon(const std::string& file)
{
    // The file is loaded when the task runs, on the main thread. If no image comes back, the
    // window keeps its present icon.
    g_mainDispatcher.addEvent([this, file] {
        if (!m_display)
            return;
        if (const auto icon = loadIconImage(file))
            applyIcon(*icon);
    });
}

void X11Window::setIconImage(const WindowImage& icon)
{
    // The task holds its own copy of the pixels, so the caller may drop the image at once.
    g_mainDispatcher.addEvent([this, icon] { applyIcon(icon); });
}

// Checks an RGBA image and publishes it as _NET_WM_ICON. An image that fails a check is logged and
// leaves the old icon in place.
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
    // The sides are bounded before they are multiplied, and the pixel count must fit exactly,
    // because the loop below reads four bytes at a time.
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
        // Reorders RGBA bytes into one number: 11, 22, 33 with alpha FF, in hexadecimal, becomes
        // FF112233.
        data.push_back(a << 24 | r << 16 | g << 8 | b);
    }
    XChangeProperty(m_display, m_window, m_atoms->netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
    XFlush(m_display);
}

// Records the wish at once and sets the swap interval in a task, which does nothing while there is
// no GL context.
void X11Window::setVerticalSync(bool enable)
{
    m_verticalSync = enable;
    g_mainDispatcher.addEvent([this, enable] {
        if (!m_display || !m_glContext)
            return;
        const char* extensions = glXQueryExtensionsString(m_display, m_screen);
        if (hasExtension(extensions, "GLX_EXT_swap_control")) {
            using SwapIntervalEXT = void (*)(Display*, GLXDrawable, int);
            // The extension list is consulted first because GLX may return a non-null address even
            // for a function the driver does not support.
            if (auto swapInterval = reinterpret_cast<SwapIntervalEXT>(
                    glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT"))))
                swapInterval(m_display, m_window, enable ? 1 : 0);
        } else if (hasExtension(extensions, "GLX_MESA_swap_control")) {
            using SwapIntervalMESA = int (*)(unsigned);
            // This variant takes no window: it acts on the context current in the calling thread,
            // which makeContextCurrent bound on the main thread.
            if (auto swapInterval = reinterpret_cast<SwapIntervalMESA>(
                    glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA"))))
                swapInterval(enable ? 1 : 0);
        }
    });
}

// Not posted like the window requests: it swaps at once in the calling thread and does nothing
// without a display or window.
void X11Window::swapBuffers()
{
    if (m_display && m_window)
        glXSwapBuffers(m_display, m_window);
}

void X11Window::displayFatalError(std::string_view message)
{
    FatalErrorDisplay::show(message);
}

// ---------------------------------------------------------------------------
// Events

void X11Window::poll()
{
    // Xlib is only ever touched by the main thread.
    if (!isMainThread()) {
        // A call from another thread comes back here as a task and returns without waiting for the
        // events to be handled.
        g_mainDispatcher.addEvent([this] { poll(); });
        return;
    }
    StatsScope scope(STATS_RENDER, "PollWindow");
    // Runs before the queue is read, so it works with the held keys as the previous poll left
    // them.
    repeatHeldKeys();
    if (m_display) {
        // XPending also sends buffered requests and reads what has arrived, so events coming in
        // during this loop are handled in the same poll.
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            handleEvent(event);
        }
    }
    // Comes after the queue, when position and size reflect the events just handled.
    rememberWindowedGeometry();
    animateCursor();
}

// Sorts an event first by window and then by type. The root window is watched only for changes of
// the display size, and events of other windows are ignored.
void X11Window::handleEvent(XEvent& event)
{
    if (event.xany.window == m_rootWindow) {
        if (event.type == ConfigureNotify)
            refreshDisplaySize();
        return;
    }
    if (event.xany.window != m_window)
        return;

    switch (event.type) {
        case ConfigureNotify:
            // A window manager's synthetic notice carries root coordinates; the
            // server's own is relative to the frame.
            m_position = event.xconfigure.send_event ? Point(event.xconfigure.x, event.xconfigure.y)
                                                     : queryClientPosition();
            // The position is stored first, so it is already current when the new size is
            // reported.
            handleConfigure(event.xconfigure.width, event.xconfigure.height);
            notifyKeyListeners(false);
            break;
        case MapNotify:
            // From now on setNetWmState sends its requests to the window manager.
            m_mapped = true;
            m_visible = true;
            makeContextCurrent();
            // handleConfigure reports nothing while the window is not visible, so the last size it
            // noted is reported here, forced.
            fireResize(m_configuredSize, true);
            m_forceResize = false;
            // Nobody else hands out the keyboard when no window manager runs.
            if (!m_hasWindowManager)
                XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
            notifyKeyListeners(false);
            break;
        case UnmapNotify:
            m_mapped = false;
            // Hidden by the program: the flags stay; hidden by the user: minimized.
            if (!m_hidden)
                m_visible = false;
            break;
        case FocusIn:
        case FocusOut:
            // The first arises from the pointer's place while the root has the focus, the second
            // from a move between this window and a child. Neither changes whether this window has
            // the keyboard.
            if (event.xfocus.detail == NotifyPointer || event.xfocus.detail == NotifyInferior)
                break;
            m_focused = event.type == FocusIn;
            // The release of a key goes to the window that has the focus by then. Without this a
            // key held while switching away would stay down and go on repeating.
            releaseAllKeys();
            notifyInputListeners();
            break;
        case KeyPress:
        case KeyRelease:
            m_lastEventTime = event.xkey.time;
            handleKeyEvent(event);
            break;
        case ButtonPress:
        case ButtonRelease:
            m_lastEventTime = event.xbutton.time;
            processButton(event.type == ButtonPress, event.xbutton.button, event.xbutton.state);
            break;
        case MotionNotify:
            m_lastEventTime = event.xmotion.time;
            processMotion(event.xmotion.x, event.xmotion.y, event.xmotion.state);
            break;
        case ClientMessage:
            handleClientMessage(event);
            break;
        case PropertyNotify:
            m_lastEventTime = event.xproperty.time;
            if (event.xproperty.atom == m_atoms->netWmState)
                handleWindowStateChange();
            break;
        case SelectionRequest:
            handleSelectionRequest(event);
            break;
        case SelectionClear:
            // Another program has taken the clipboard. Clearing the flag is enough: the stored
            // text remains but is no longer handed out.
            if (event.xselectionclear.selection == m_atoms->clipboard) {
                std::lock_guard lock(m_sharedMutex);
                m_ownsClipboard = false;
            }
            break;
        default:
            break;
    }
}

// Limits the size to the allowed client range and notes it even while the window is not visible,
// because MapNotify reports the noted size.
void X11Window::handleConfigure(int width, int height)
{
    const Size size(std::clamp(width, MinimumClientSize.width(), MaximumClientSize.width()),
                    std::clamp(height, MinimumClientSize.height(), MaximumClientSize.height()));
    m_configuredSize = size;
    // The forced-resize flag is left set here; MapNotify clears it.
    if (!m_visible)
        return;
    fireResize(size, m_forceResize);
    m_forceResize = false;
}

void X11Window::handleClientMessage(XEvent& event)
{
    // The long values read below are meaningful only in a message of format 32.
    if (event.xclient.message_type != m_atoms->wmProtocols || event.xclient.format != 32)
        return;
    // The close button asks; the application decides, the window stays.
    if (static_cast<Atom>(event.xclient.data.l[0]) == m_atoms->wmDeleteWindow && m_onClose)
        m_onClose();
}

// Turns a raw key event into an unshifted symbol, the modifier state and the typed text, and gives
// them to processKey.
void X11Window::handleKeyEvent(XEvent& event)
{
    XKeyEvent& keyEvent = event.xkey;

    // Without detectable repetition the server repeats a held key as a release
    // immediately followed by a press of the same time.
    if (event.type == KeyRelease && XEventsQueued(m_display, QueuedAfterReading) > 0) {
        // The next event is only looked at and stays in the queue, so a repetition loses its
        // release while the press is handled normally. A release and a press of one keycode both
        // stamped 5000 are a repetition; a press stamped 5040 is a new one.
        XEvent next;
        XPeekEvent(m_display, &next);
        if (next.type == KeyPress && next.xkey.keycode == keyEvent.keycode && next.xkey.time == keyEvent.time)
            return;
    }

    char text[32] = {};
    KeySym lookedUp = NoSymbol;
    // Yields the symbol with modifiers applied and its text in Latin-1. The text is not
    // terminated, so the returned length must be used.
    int length = XLookupString(&keyEvent, text, sizeof(text), &lookedUp, nullptr);
    length = std::clamp(length, 0, static_cast<int>(sizeof(text)));

    // The unshifted symbol names the key; on the keypad Num Lock decides which
    // of its two symbols counts.
    const KeySym base = XLookupKeysym(&keyEvent, 0);
    const KeySym keySym = IsKeypadKey(base) ? lookedUp : base;
    // A release carries no text, so characters come from presses alone.
    processKey(event.type == KeyPress, keySym, keyEvent.state,
               event.type == KeyPress ? std::string_view(text, static_cast<size_t>(length)) : std::string_view());
}

// Maps an X symbol to a framework key, giving KeyUnknown for symbols that are not in the map.
Fw::Key X11Window::translateKeySym(XId keySym) const
{
    const auto it = m_keyMap.find(static_cast<int>(keySym));
    if (it == m_keyMap.end())
        return Fw::KeyUnknown;
    // Modifier keys only ever show as modifier bits.
    if (isModifierKey(it->second))
        return Fw::KeyUnknown;
    return it->second;
}

// X reports the modifiers as they were just before the event, so a modifier's own press is not yet
// in state and its release still is. The switch corrects this: pressing Left Ctrl arrives with
// state 0 and gives Ctrl, releasing it arrives with ControlMask set and gives none.
int X11Window::modifiersFromState(unsigned state, XId keySym, bool pressed)
{
    bool ctrl = state & ControlMask;
    bool shift = state & ShiftMask;
    // By convention Mod1 carries Alt and Mod4 the Super keys.
    bool alt = state & Mod1Mask;
    bool meta = state & Mod4Mask;
    switch (keySym) {
        case XK_Control_L:
        case XK_Control_R:
            ctrl = pressed;
            break;
        case XK_Shift_L:
        case XK_Shift_R:
            shift = pressed;
            break;
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Meta_L:
        case XK_Meta_R:
            alt = pressed;
            break;
        case XK_Super_L:
        case XK_Super_R:
            meta = pressed;
            break;
        default:
            break;
    }
    int modifiers = Fw::KeyboardNoModifier;
    // Ctrl sets two flags together, unlike the other modifiers.
    if (ctrl)
        modifiers |= Fw::KeyboardCtrlModifier | Fw::KeyboardCtrlDownModifier;
    if (alt)
        modifiers |= Fw::KeyboardAltModifier;
    if (shift)
        modifiers |= Fw::KeyboardShiftModifier;
    if (meta)
        modifiers |= Fw::KeyboardMetaModifier;
    return modifiers;
}

// Delivers a key in two stages: first the key itself, then its characters one by one. Releases and
// commands stop before the second stage.
void X11Window::processKey(bool pressed, XId keySym, unsigned state, std::string_view text)
{
    // Set before any listener is called, because they receive m_inputEvent.
    m_inputEvent.keyboardModifiers = modifiersFromState(state, keySym, pressed);
    const Fw::Key key = translateKeySym(keySym);
    if (!pressed) {
        handleKeyUp(key);
        notifyKeyListeners(true);
        notifyInputListeners();
        return;
    }
    // Alt+F4 is the keyboard's close request, as the close button's.
    if (keySym == XK_F4 && (m_inputEvent.keyboardModifiers & Fw::KeyboardAltModifier)) {
        // The key is swallowed even if no close handler is set, so F4 with Alt is not reported as
        // pressed.
        if (m_onClose)
            m_onClose();
        return;
    }
    handleKeyDown(key);
    notifyKeyListeners(true);
    notifyInputListeners();
    // A key typed with Alt is a command (a menu accelerator), not text.
    if (m_inputEvent.keyboardModifiers & Fw::KeyboardAltModifier)
        return;
    // Latin-1 has one byte a character, so each byte is an input event of its own. The cast keeps
    // bytes above 127 from turning negative.
    for (char character : text) {
        handleKeyText(static_cast<uint8_t>(character));
        notifyKeyListeners(false);
        notifyInputListeners();
    }
}

// Translates X button numbers, among them the wheel, which X reports as buttons 4 and 5. NoSymbol
// leaves the modifiers exactly as state gives them.
void X11Window::processButton(bool pressed, unsigned button, unsigned state)
{
    m_inputEvent.keyboardModifiers = modifiersFromState(state, NoSymbol, pressed);
    switch (button) {
        case Button1: handleMouseButton(Fw::MouseLeftButton, pressed); break;
        case Button2: handleMouseButton(Fw::MouseMidButton, pressed); break;
        case Button3: handleMouseButton(Fw::MouseRightButton, pressed); break;
        // X names no buttons beyond the fifth; 8 and 9 are by convention the side buttons.
        case 8: handleMouseButton(Fw::MouseXButton1, pressed); break;
        case 9: handleMouseButton(Fw::MouseXButton2, pressed); break;
        case Button4:
        case Button5:
            // A wheel step is a press and a release; one event is enough.
            if (!pressed)
                return;
            // Button4 is a step up and gives true, Button5 a step down.
            handleMouseWheel(button == Button4);
            break;
        default:
            // Sideways wheel and unknown buttons.
            return;
    }
    notifyKeyListeners(false);
    notifyInputListeners();
}

// No key is involved here, so the modifiers come from state alone and the pressed argument has no
// effect.
void X11Window::processMotion(int x, int y, unsigned state)
{
    m_inputEvent.keyboardModifiers = modifiersFromState(state, NoSymbol, false);
    handleMouseMove(x, y);
    notifyKeyListeners(false);
    notifyInputListeners();
}

// ---------------------------------------------------------------------------
// Cursors

int X11Window::createMouseCursorFromImage(const std::vector<WindowImage>& frames, const Point& hotSpot)
{
    // Builds the frames in client memory and returns the cursor's id, or -1 on failure. No server
    // call is made, so this works on any thread and before init. The frames are all checked before
    // the first image is allocated, which keeps the checks free of cleanup.
    if (frames.empty()) {
        g_logger.error("Failed to create colored cursor");
        return -1;
    }
    for (const WindowImage& frame : frames) {
        if (frame.bytesPerPixel != 4) {
            g_logger.error("The cursor image must have 4 channels");
            return -1;
        }
        const int width = frame.size.width();
        const int height = frame.size.height();
        // As with the icon, the sides are bounded before the multiplication and the pixel count
        // must fit exactly.
        if (width < 1 || height < 1 || width > MaxCursorSide || height > MaxCursorSide
            || frame.pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
            g_logger.error("Failed to create colored cursor");
            return -1;
        }
    }

    NativeCursor cursor;
    for (const WindowImage& frame : frames) {
        const int width = frame.size.width();
        const int height = frame.size.height();
        XcursorImage* image = XcursorImageCreate(width, height);
        if (!image) {
            // The images made for earlier frames are plain pointers that nothing else would
            // release.
            for (XcursorImage* made : cursor.pendingImages)
                XcursorImageDestroy(made);
            g_logger.error("Failed to create colored cursor");
            return -1;
        }
        // The server refuses a hot spot outside the image.
        image->xhot = static_cast<XcursorDim>(std::clamp(hotSpot.x, 0, width - 1));
        // On a frame 32 pixels high a hot spot at y = 40 becomes 31.
        image->yhot = static_cast<XcursorDim>(std::clamp(hotSpot.y, 0, height - 1));
        image->delay = static_cast<XcursorUInt>(std::max(0, frame.delay));
        // Cursor pixels are premultiplied ARGB.
        for (size_t i = 0, count = static_cast<size_t>(width) * static_cast<size_t>(height); i < count; ++i) {
            const uint32_t a = frame.pixels[i * 4 + 3];
            // Red 200 with alpha 128 becomes 200 * 128 / 255 = 100. The products fit easily, being
            // at most 255 * 255.
            const uint32_t r = frame.pixels[i * 4] * a / 255;
            const uint32_t g = frame.pixels[i * 4 + 1] * a / 255;
            const uint32_t b = frame.pixels[i * 4 + 2] * a / 255;
            image->pixels[i] = a << 24 | r << 16 | g << 8 | b;
        }
        cursor.pendingImages.push_back(image);
        // Runs parallel to the images and later to the frames made from them; animateCursor uses
        // the same index for both.
        cursor.frameDelays.push_back(std::max(0, frame.delay));
    }

    int id = 0;
    {
        std::lock_guard lock(m_cursorMutex);
        // The id is the cursor's place in the list. Reading the size and appending happen under
        // one lock, so two threads cannot get the same id, and ids hold until terminate clears the
        // list.
        id = static_cast<int>(m_cursors.size());
        m_cursors.push_back(std::move(cursor));
    }
    // The platform cursors are made on the main thread; a setMouseCursor posted
    // after this call by the same thread finds them made.
    g_mainDispatcher.addEvent([this] { realizePendingCursors(); });
    return id;
}

// Turns waiting images into server cursors, on the main thread. Without a display they go on
// waiting, and init calls this again.
void X11Window::realizePendingCursors()
{
    if (!m_display)
        return;
    std::lock_guard lock(m_cursorMutex);
    for (NativeCursor& cursor : m_cursors) {
        // Already converted, or failed earlier; repeated calls therefore leave such a cursor
        // alone.
        if (cursor.pendingImages.empty())
            continue;
        bool failed = false;
        for (XcursorImage* image : cursor.pendingImages) {
            // After one failure the remaining images are no longer loaded, only destroyed.
            const Cursor made = failed ? None : XcursorImageLoadCursor(m_display, image);
            XcursorImageDestroy(image);
            if (made == None) {
                failed = true;
                continue;
            }
            cursor.frames.push_back(made);
        }
        // The images have been destroyed, so their pointers must not survive for terminate or the
        // destructor to free again.
        cursor.pendingImages.clear();
        if (failed) {
            // A cursor with a missing frame is never shown.
            g_logger.error("Failed to create colored cursor");
            for (XId frame : cursor.frames)
                XFreeCursor(m_display, frame);
            // The entry stays in the list so that later ids keep their places; setMouseCursor
            // ignores a cursor without frames.
            cursor.frames.clear();
        }
    }
}

// Shows the cursor that follows from the current state: blank while the show count is negative,
// else the selected cursor, or the default if none is selected. It takes no lock, because
// animateCursor calls it while holding m_cursorMutex.
void X11Window::applyCursor()
{
    if (!m_display || !m_window)
        return;
    if (m_cursorShowCount < 0)
        XDefineCursor(m_display, m_window, m_blankCursor);
    else
        XDefineCursor(m_display, m_window, m_currentCursor ? m_currentCursor : m_defaultCursor);
    XFlush(m_display);
}

// Selects an image cursor by its id. An unknown id or a cursor without frames changes nothing, not
// even the show count.
void X11Window::setMouseCursor(int cursorId)
{
    g_mainDispatcher.addEvent([this, cursorId] {
        realizePendingCursors();
        {
            std::lock_guard lock(m_cursorMutex);
            if (cursorId < 0 || cursorId >= static_cast<int>(m_cursors.size()))
                return;
            const NativeCursor& cursor = m_cursors[static_cast<size_t>(cursorId)];
            if (cursor.frames.empty())
                return;
            m_currentCursorId = cursorId;
            m_currentCursorFrame = 0;
            m_currentCursor = cursor.frames.front();
            // Gives the first frame its full delay; a single frame needs no timing.
            if (cursor.frames.size() > 1)
                m_cursorAnimationTimer.restart();
        }
        // Selecting a cursor also counts as one show, so it offsets one earlier hideMouse.
        ++m_cursorShowCount;
        applyCursor();
    });
}

void X11Window::restoreMouseCursor()
{
    g_mainDispatcher.addEvent([this] {
        // With no cursor selected there is nothing to restore, and the show count stays as it is.
        if (!m_currentCursor)
            return;
        m_currentCursor = 0;
        m_currentCursorId = -1;
        ++m_cursorShowCount;
        applyCursor();
    });
}

// Translates a cursor name into a theme cursor and a fallback from the core cursor font. Names
// must match exactly, including case.
X11Window::SystemCursorShape X11Window::systemCursorShape(std::string_view name)
{
    struct Entry
    {
        std::string_view name;
        SystemCursorShape shape;
    };
    // Names with the same meaning share a theme name, and so a single cached cursor in
    // setSystemCursor. The arrow must stay in the first row, which is also the answer for unknown
    // names.
    static constexpr Entry table[] = {
        {"arrow", {"default", XC_left_ptr}},
        {"default", {"default", XC_left_ptr}},
        {"horizontal", {"ew-resize", XC_sb_h_double_arrow}},
        {"sizewe", {"ew-resize", XC_sb_h_double_arrow}},
        {"vertical", {"ns-resize", XC_sb_v_double_arrow}},
        {"sizens", {"ns-resize", XC_sb_v_double_arrow}},
        {"diagonal1", {"nwse-resize", XC_bottom_right_corner}},
        {"sizenwse", {"nwse-resize", XC_bottom_right_corner}},
        {"diagonal2", {"nesw-resize", XC_bottom_left_corner}},
        {"sizenesw", {"nesw-resize", XC_bottom_left_corner}},
        {"move", {"all-scroll", XC_fleur}},
        {"sizeall", {"all-scroll", XC_fleur}},
        {"text", {"text", XC_xterm}},
        {"ibeam", {"text", XC_xterm}},
        {"textselect", {"text", XC_xterm}},
        {"hand", {"pointer", XC_hand2}},
        {"pointer", {"pointer", XC_hand2}},
        {"link", {"pointer", XC_hand2}},
        {"linkselect", {"pointer", XC_hand2}},
        {"cross", {"crosshair", XC_crosshair}},
        {"precision", {"crosshair", XC_crosshair}},
        {"precisionselect", {"crosshair", XC_crosshair}},
        {"wait", {"wait", XC_watch}},
        {"hourglass", {"wait", XC_watch}},
        {"no", {"not-allowed", XC_X_cursor}},
        {"forbidden", {"not-allowed", XC_X_cursor}},
        {"unavailable", {"not-allowed", XC_X_cursor}},
        {"help", {"help", XC_question_arrow}},
        {"appstarting", {"progress", XC_watch}},
        {"uparrow", {"up-arrow", XC_sb_up_arrow}},
    };
    for (const Entry& entry : table) {
        if (entry.name == name)
            return entry.shape;
    }
    return table[0].shape;
}

void X11Window::setSystemCursor(const std::string& name)
{
    g_mainDispatcher.addEvent([this, name] {
        if (!m_display)
            return;
        const SystemCursorShape shape = systemCursorShape(name);
        XId cursor = 0;
        // Cached by theme name and not by the requested name: "ibeam" and "textselect" both find
        // the entry for "text". The cached cursors are freed in terminate.
        if (const auto it = m_systemCursors.find(shape.themeName); it != m_systemCursors.end()) {
            cursor = it->second;
        } else {
            // The theme's cursor when a theme is installed, else the core font's.
            cursor = XcursorLibraryLoadCursor(m_display, shape.themeName);
            if (!cursor)
                cursor = XCreateFontCursor(m_display, shape.fontShape);
            if (!cursor)
                return;
            m_systemCursors[shape.themeName] = cursor;
        }
        m_currentCursor = cursor;
        // Keeps animateCursor from replacing the system cursor with a frame of the image cursor
        // selected before.
        m_currentCursorId = -1;
        ++m_cursorShowCount;
        applyCursor();
    });
}

// Moves an animated cursor on by at most one frame a poll. The id is checked against the list
// again because terminate may have emptied it.
void X11Window::animateCursor()
{
    if (!m_display)
        return;
    std::lock_guard lock(m_cursorMutex);
    if (m_currentCursorId < 0 || m_currentCursorId >= static_cast<int>(m_cursors.size()))
        return;
    const NativeCursor& cursor = m_cursors[static_cast<size_t>(m_currentCursorId)];
    if (cursor.frames.size() < 2)
        return;
    // The delay belongs to the frame now on the screen, not to the one that follows.
    if (m_cursorAnimationTimer.elapsedTicks() < cursor.frameDelays[static_cast<size_t>(m_currentCursorFrame)])
        return;
    m_cursorAnimationTimer.restart();
    // Wraps round at the end: three frames run 0, 1, 2, 0.
    m_currentCursorFrame = (m_currentCursorFrame + 1) % static_cast<int>(cursor.frames.size());
    m_currentCursor = cursor.frames[static_cast<size_t>(m_currentCursorFrame)];
    applyCursor();
}

// Showing and hiding are counted, so two calls to hideMouse take two shows to undo.
void X11Window::showMouse()
{
    g_mainDispatcher.addEvent([this] {
        ++m_cursorShowCount;
        applyCursor();
    });
}

void X11Window::hideMouse()
{
    g_mainDispatcher.addEvent([this] {
        // The pointer disappears once the count falls below 0, so from a count of 1 a single call
        // does not hide it.
        --m_cursorShowCount;
        applyCursor();
    });
}

// ---------------------------------------------------------------------------
// Clipboard

bool X11Window::ownsClipboard() const
{
    std::lock_guard lock(m_sharedMutex);
    return m_ownsClipboard;
}

void X11Window::setClipboardText(std::string_view text)
{
    // The text is copied because the view may not outlive the call; mutable lets the task move
    // that copy on. The clipboard changes only when the task runs.
    g_mainDispatcher.addEvent([this, text = std::string(text)]() mutable { claimClipboard(std::move(text)); });
}

// X keeps no clipboard contents of its own: the owner holds the text and hands it out on request,
// which handleSelectionRequest does. This claims the ownership and stores the text.
void X11Window::claimClipboard(std::string text)
{
    if (!m_display)
        return;
    XSetSelectionOwner(m_display, m_atoms->clipboard, m_window, CurrentTime);
    // The claim itself returns no result, so the server is asked who the owner is now.
    const bool owner = XGetSelectionOwner(m_display, m_atoms->clipboard) == m_window;
    std::lock_guard lock(m_sharedMutex);
    // Flag and text change under one lock, so a reader cannot pair the new ownership with the old
    // text. If the claim failed, the old text stays but is not handed out.
    m_ownsClipboard = owner;
    if (owner)
        m_clipboardText = std::move(text);
}

// Serves another program that pastes: the data goes into a property on its window, then a
// SelectionNotify reports the outcome. The notice is sent in every case, so a refused requestor is
// not left waiting.
void X11Window::handleSelectionRequest(XEvent& event)
{
    const XSelectionRequestEvent& request = event.xselectionrequest;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = request.display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // None means refused, and it stays so unless one of the branches below has written the data.
    reply.xselection.property = None;

    // Old clients name no property: the target is the property then.
    const Atom property = request.property != None ? request.property : request.target;
    // A copy is taken under the lock, so the lock is not held during the server calls.
    std::string text;
    bool owner = false;
    {
        std::lock_guard lock(m_sharedMutex);
        owner = m_ownsClipboard;
        if (owner)
            text = m_clipboardText;
    }
    // Request sizes count units of four bytes, and 1024 bytes are kept free for the request
    // itself. A limit of 65535 units gives 65535 * 4 - 1024 = 261116 bytes. The extended size is 0
    // on a server without big requests.
    const long maxBytes = std::min(MaxClipboardBytes, XExtendedMaxRequestSize(m_display) > 0
                                                          ? XExtendedMaxRequestSize(m_display) * 4 - 1024
                                                          : XMaxRequestSize(m_display) * 4 - 1024);
    if (owner && request.selection == m_atoms->clipboard) {
        // The requestor first wants to know the formats; the list must match the targets accepted
        // in the next branch.
        if (request.target == m_atoms->targets) {
            Atom targets[] = {m_atoms->targets, m_atoms->utf8String, XA_STRING, m_atoms->text};
            XChangeProperty(m_display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(targets), 4);
            reply.xselection.property = property;
        } else if (request.target == m_atoms->utf8String || request.target == XA_STRING
                   || request.target == m_atoms->text) {
            // The stored text is Latin-1: it is converted for UTF8_STRING and goes out unchanged,
            // typed as STRING, for the other two targets.
            const bool utf8 = request.target == m_atoms->utf8String;
            const std::string data = utf8 ? stdext::latin1ToUtf8(text) : text;
            // Larger contents would need the incremental protocol: refused.
            if (static_cast<long>(data.size()) <= maxBytes) {
                XChangeProperty(m_display, request.requestor, property, utf8 ? m_atoms->utf8String : XA_STRING, 8,
                                PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                                static_cast<int>(data.size()));
                reply.xselection.property = property;
            }
        }
    }
    // With an empty mask the event goes to the client that created the requestor window.
    XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
    XFlush(m_display);
}

std::string X11Window::getClipboardText()
{
    {
        std::lock_guard lock(m_sharedMutex);
        // While we own the clipboard the stored text is the answer, and no thread has to involve
        // the server.
        if (m_ownsClipboard)
            return m_clipboardText;
    }
    if (isMainThread())
        return readClipboard();

    // Another thread asks the main thread, which alone speaks to the server.
    auto reply = std::make_shared<std::promise<std::string>>();
    // The promise is shared with the task, so it still exists if the task answers after this call
    // has given up.
    std::future<std::string> result = reply->get_future();
    g_mainDispatcher.addEvent([this, reply] { reply->set_value(readClipboard()); });
    // Longer than the two waits of 250 ms that readClipboard can make. A late answer is dropped
    // and the caller gets an empty text. If the main thread is itself waiting for this thread, the
    // call lasts the full second.
    if (result.wait_for(ClipboardReplyTimeout) != std::future_status::ready)
        return {};
    return result.get();
}

// Asks the clipboard's owner for its text and waits for the answer, on the main thread. Every
// failure, from a missing owner to a timeout, gives an empty string.
std::string X11Window::readClipboard()
{
    if (!m_display)
        return {};
    const Window owner = XGetSelectionOwner(m_display, m_atoms->clipboard);
    if (owner == None)
        return {};
    // Asking ourselves would end in the timeout, since the request would be answered only by a
    // later poll.
    if (owner == m_window) {
        std::lock_guard lock(m_sharedMutex);
        return m_clipboardText;
    }

    // UTF-8 is tried first, as it can hold any character; plain STRING follows only if the owner
    // refuses that.
    for (const Atom target : {m_atoms->utf8String, static_cast<Atom>(XA_STRING)}) {
        // Removes what an earlier transfer may have left, so old data is not taken for the new
        // answer.
        XDeleteProperty(m_display, m_window, m_atoms->clipboardProperty);
        XConvertSelection(m_display, m_atoms->clipboard, target, m_atoms->clipboardProperty, m_window, CurrentTime);
        XFlush(m_display);

        // Only the answer is taken from the queue; every other event stays for poll.
        XEvent notice{};
        bool answered = false;
        // Each target gets a time limit of its own. The steady clock keeps a change of the system
        // time from stretching or cutting it.
        const auto deadline = std::chrono::steady_clock::now() + ClipboardOwnerTimeout;
        while (!(answered = XCheckTypedWindowEvent(m_display, m_window, SelectionNotify, &notice))) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            // Sleeps until the connection has data instead of spinning, at most 10 ms at a time,
            // after which the queue is checked again.
            pollfd descriptor{ConnectionNumber(m_display), POLLIN, 0};
            ::poll(&descriptor, 1, static_cast<int>(std::min<int64_t>(left.count(), 10)));
        }
        // An owner that did not answer at all is not asked for the second format.
        if (!answered)
            return {};
        // The owner cannot supply this format, so the next one is tried.
        if (notice.xselection.property == None)
            continue;

        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        // The length counts units of four bytes, so this asks for up to 4 MiB. True deletes the
        // property once it has been read completely.
        if (XGetWindowProperty(m_display, m_window, m_atoms->clipboardProperty, 0, MaxClipboardBytes / 4, True,
                               AnyPropertyType, &type, &format, &count, &remaining, &data) != Success)
            return {};
        std::string bytes;
        // Anything but a complete 8-bit text leaves bytes empty: a remainder means that the
        // contents exceed the limit, and INCR announces a transfer in pieces.
        if (data && format == 8 && remaining == 0 && type != m_atoms->incr)
            bytes.assign(reinterpret_cast<const char*>(data), count);
        if (data)
            XFree(data);
        // Latin-1 holds only part of what other programs put there: the rest is dropped.
        if (type == m_atoms->utf8String)
            return stdext::utf8ToLatin1(bytes);
        // Other types are read as Latin-1 and sent through UTF-8, so both formats pass the same
        // final conversion.
        return stdext::utf8ToLatin1(stdext::latin1ToUtf8(bytes));
    }
    // The owner refused both formats, as it may when the clipboard holds something other than
    // text.
    return {};
}

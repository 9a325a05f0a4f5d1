/*
 * Makes mouse cursors from images, picks themed system cursors, and shows, hides and animates
 * them. An image cursor is stored first as pending images and turned into server cursors by
 * realizeCursor, at once when the display is open or later through realizePendingCursors. Its id
 * is its index in m_cursors, which m_cursorMutex guards. Changes of the shown cursor run as main
 * dispatcher events and end in applyCursor, which derives the visible cursor from the show count
 * and the current cursor.
 */
#include "framework/platform/x11/X11Window.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/ThreadRoles.h"

namespace {

constexpr int MaxCursorSide = 1024;
// How long another thread waits for the main thread to make its cursor.
constexpr std::chrono::milliseconds CursorReplyTimeout{1000};

// While a cursor is made, the errors the server answers its requests with
// (from this serial on, on that display) refuse it; every error is still
// handed on to the handler that was set.
Display* s_cursorDisplay = nullptr;
unsigned long s_cursorRequestsFrom = 0;
bool s_cursorRefused = false;
XErrorHandler s_outerErrorHandler = nullptr;

// Xlib calls this for every error while it is installed. The serial separates the cursor's
// requests from earlier ones still in flight: with 500 as the first serial, an error for 498 is
// only passed on, while one for 501 also marks the cursor refused.
int onCursorError(Display* display, XErrorEvent* error)
{
    if (display == s_cursorDisplay && error->serial >= s_cursorRequestsFrom)
        s_cursorRefused = true;
    return s_outerErrorHandler ? s_outerErrorHandler(display, error) : 0;
}
}

// Returns the new cursor's id, or -1 on failure. All frames are checked before the first image is
// allocated. A cursor made before the display is open gets its id right away, and its frames
// follow later.
int X11Window::createMouseCursorFromImage(const std::vector<WindowImage>& frames, const Point& hotSpot)
{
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
        // The side limits come first, so the product stays small; a 32 x 32 frame must then bring
        // exactly 4096 bytes.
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
            // The pending images are raw pointers that nothing else frees yet. Once the cursor is
            // stored, realizeCursor destroys them.
            for (XcursorImage* made : cursor.pendingImages)
                XcursorImageDestroy(made);
            g_logger.error("Failed to create colored cursor");
            return -1;
        }
        // The server refuses a hot spot outside the image.
        image->xhot = static_cast<XcursorDim>(std::clamp(hotSpot.x, 0, width - 1));
        image->yhot = static_cast<XcursorDim>(std::clamp(hotSpot.y, 0, height - 1));
        image->delay = static_cast<XcursorUInt>(std::max(0, frame.delay));
        // Cursor pixels are premultiplied ARGB.
        for (size_t i = 0, count = static_cast<size_t>(width) * static_cast<size_t>(height); i < count; ++i) {
            // Source bytes are in the order R, G, B, A. A red of 200 with alpha 128 becomes 200 *
            // 128 / 255 = 100, and with no green or blue the packed pixel is 0x80640000.
            const uint32_t a = frame.pixels[i * 4 + 3];
            const uint32_t r = frame.pixels[i * 4] * a / 255;
            const uint32_t g = frame.pixels[i * 4 + 1] * a / 255;
            const uint32_t b = frame.pixels[i * 4 + 2] * a / 255;
            image->pixels[i] = a << 24 | r << 16 | g << 8 | b;
        }
        cursor.pendingImages.push_back(image);
        // The delays are kept apart because the images are destroyed once loaded; a delay and its
        // frame share the same index.
        cursor.frameDelays.push_back(std::max(0, frame.delay));
    }

    int id = 0;
    {
        // The id is read and the cursor added under one lock, so two threads cannot get the same
        // index. The lock ends here because realizeCursor takes it again.
        std::lock_guard lock(m_cursorMutex);
        id = static_cast<int>(m_cursors.size());
        m_cursors.push_back(std::move(cursor));
    }
    // Only the display tells whether it takes the frames, and only the main
    // thread speaks to it: another thread waits for its answer, so that a
    // refused cursor is never handed out.
    if (isMainThread())
        return realizeCursor(id) ? id : -1;
    auto reply = std::make_shared<std::promise<bool>>();
    std::future<bool> made = reply->get_future();
    g_mainDispatcher.addEvent([this, id, reply] { reply->set_value(realizeCursor(id)); });
    if (made.wait_for(CursorReplyTimeout) != std::future_status::ready) {
        g_logger.error("Failed to create colored cursor: the window did not answer");
        return -1;
    }
    return made.get() ? id : -1;
}

void X11Window::realizePendingCursors()
{
    for (int id = 0; id < cursorCount(); ++id)
        realizeCursor(id);
}

int X11Window::cursorCount() const
{
    std::lock_guard lock(m_cursorMutex);
    return static_cast<int>(m_cursors.size());
}

// Turns the pending images into server cursors, and returns false if the cursor is gone or was
// refused. It can be called again: without pending images it only reports whether frames exist. A
// refused cursor keeps its empty slot, so other ids do not shift.
bool X11Window::realizeCursor(int id)
{
    std::lock_guard lock(m_cursorMutex);
    // Gone with a terminate since it was asked for.
    if (id >= static_cast<int>(m_cursors.size()))
        return false;
    NativeCursor& cursor = m_cursors[static_cast<size_t>(id)];
    // Before the window exists its init makes the frames.
    if (!m_display)
        return true;
    if (cursor.pendingImages.empty())
        return !cursor.frames.empty();

    bool refused = m_displayLost;
    s_cursorDisplay = m_display;
    // The serial must be taken before the first request of this cursor, or its errors would fall
    // below the range that onCursorError watches.
    s_cursorRequestsFrom = NextRequest(m_display);
    s_cursorRefused = false;
    s_outerErrorHandler = XSetErrorHandler(onCursorError);
    // After the first failure the loop goes on only to free the remaining images.
    for (XcursorImage* image : cursor.pendingImages) {
        const Cursor made = refused ? None : XcursorImageLoadCursor(m_display, image);
        XcursorImageDestroy(image);
        if (made == None)
            refused = true;
        else
            cursor.frames.push_back(made);
    }
    cursor.pendingImages.clear();
    // The server's refusal is an error, which a round trip brings in.
    if (!refused)
        XSync(m_display, False);
    // The old handler returns only after the sync, so that late errors of these requests still
    // reach onCursorError.
    XSetErrorHandler(s_outerErrorHandler);
    s_cursorDisplay = nullptr;
    refused |= s_cursorRefused;

    if (refused) {
        // A cursor with a missing frame is never shown.
        g_logger.error("Failed to create colored cursor");
        if (!m_displayLost) {
            for (XId frame : cursor.frames)
                XFreeCursor(m_display, frame);
        }
        cursor.frames.clear();
    }
    return !refused;
}

// A negative show count wins over any chosen cursor: hiding once from 0 gives -1 and the blank
// cursor. Otherwise the chosen cursor is used, or the default when it is 0.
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

void X11Window::setMouseCursor(int cursorId)
{
    g_mainDispatcher.addEvent([this, cursorId] {
        {
            std::lock_guard lock(m_cursorMutex);
            // The id is checked when the event runs, as the list can change after the call. A bad
            // id or a cursor without frames leaves the current cursor and the show count
            // untouched.
            if (cursorId < 0 || cursorId >= static_cast<int>(m_cursors.size()))
                return;
            const NativeCursor& cursor = m_cursors[static_cast<size_t>(cursorId)];
            if (cursor.frames.empty())
                return;
            m_currentCursorId = cursorId;
            m_currentCursorFrame = 0;
            m_currentCursor = cursor.frames.front();
            // Restarting gives the first frame its full delay.
            if (cursor.frames.size() > 1)
                m_cursorAnimationTimer.restart();
        }
        ++m_cursorShowCount;
        applyCursor();
    });
}

void X11Window::restoreMouseCursor()
{
    g_mainDispatcher.addEvent([this] {
        if (!m_currentCursor)
            return;
        // Zero makes applyCursor fall back to the default cursor, and the id of -1 stops
        // animateCursor from bringing the old one back.
        m_currentCursor = 0;
        m_currentCursorId = -1;
        ++m_cursorShowCount;
        applyCursor();
    });
}

// Names must match exactly, including case. Several names share a shape, and an unknown name gets
// the first row, so the arrow has to stay there.
X11Window::SystemCursorShape X11Window::systemCursorShape(std::string_view name)
{
    struct Entry
    {
        std::string_view name;
        SystemCursorShape shape;
    };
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
        // The cache is keyed by theme name, so "hand" and "link" share one "pointer" cursor and
        // the theme is searched once.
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
        m_currentCursorId = -1;
        ++m_cursorShowCount;
        applyCursor();
    });
}

// Moves the current image cursor on by at most one frame per call, so it needs regular calls, and
// late ones skip no frames. With three frames the index runs 0, 1, 2, 0; a delay of 0 advances on
// every call.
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
    if (m_cursorAnimationTimer.elapsedTicks() < cursor.frameDelays[static_cast<size_t>(m_currentCursorFrame)])
        return;
    m_cursorAnimationTimer.restart();
    m_currentCursorFrame = (m_currentCursorFrame + 1) % static_cast<int>(cursor.frames.size());
    m_currentCursor = cursor.frames[static_cast<size_t>(m_currentCursorFrame)];
    applyCursor();
}

void X11Window::showMouse()
{
    g_mainDispatcher.addEvent([this] {
        ++m_cursorShowCount;
        applyCursor();
    });
}

// Hides are counted: two calls from 0 give -2, and two calls of showMouse are needed to bring the
// cursor back.
void X11Window::hideMouse()
{
    g_mainDispatcher.addEvent([this] {
        --m_cursorShowCount;
        applyCursor();
    });
}

#pragma once

#include <deque>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "framework/core/Point.h"
#include "framework/platform/InputEvent.h"
#include "framework/platform/PlatformWindow.h"

// The named custom cursors and the stack of pushed ones: nested hover states
// push a cursor and pop it again, and the pointer shows the stack's top.
// Used from the logic thread; the window shows the cursors on the main thread.
class Mouse
{
public:
    void init() {}
    void terminate();

    // Reads a cursors document (".zrml" added when missing): every child of its
    // "Cursors" node is a cursor named by its tag with an "image" and a
    // "hot-spot"; a cursor named "default" is shown afterwards.
    void loadCursors(const std::string& file);
    // Loads an image file as a cursor through the window and registers it under
    // name, replacing an earlier cursor of that name.
    void addCursor(const std::string& name, const std::string& file, const Point& hotSpot);
    // The same for frames already in memory.
    void addCursor(const std::string& name, const std::vector<WindowImage>& frames, const Point& hotSpot);
    bool pushCursor(const std::string& name);
    void popCursor(const std::string& name);
    bool isCursorChanged() const { return !m_cursorStack.empty(); }
    int getCursorId(const std::string& name) const;

    // Tells the interface to use the system's named cursors instead of pushing
    // custom ones; the mouse itself never reads it.
    void setUseNativeCursor(bool use) { m_useNativeCursor = use; }
    bool isUsingNativeCursor() const { return m_useNativeCursor; }

    bool isPressed(Fw::MouseButton button) const;

private:
    absl::flat_hash_map<std::string, int> m_cursors;
    std::deque<int> m_cursorStack;
    bool m_useNativeCursor = false;
};

extern Mouse g_mouse;

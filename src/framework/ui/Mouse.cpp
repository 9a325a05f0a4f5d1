/*
 * Maps cursor names to the ids the window hands out and keeps the ids of pushed cursors in a stack
 * whose last entry is the one shown. Loading or adding a cursor fills the name map and pushing
 * reads it, so a cursor must be registered before it can be pushed. Popping shows the entry now on
 * top or, once the stack is empty, the cursor named "default" or else the window's own.
 */
#include "framework/ui/Mouse.h"

#include <algorithm>

#include "framework/core/Logger.h"
#include "framework/core/stdext/StringUtils.h"
#include "framework/markup/ZRMLDocument.h"
#include "framework/resources/ResourceManager.h"

Mouse g_mouse;

void Mouse::terminate()
{
    m_cursors.clear();
}

void Mouse::loadCursors(const std::string& file)
{
    // One try covers the whole document: an exception ends the loading there and the cursors
    // registered before it stay. An image the window rejects with a negative id is only logged by
    // addCursor, and the next cursor follows.
    try {
        const ZRMLDocumentPtr document = ZRMLDocument::parse(g_resources.guessFilePath(file, "zrml"), {});
        for (const ZRMLNodePtr& cursor : document->getChildByTag("Cursors")->getChildren()) {
            const Point hotSpot = cursor->valueAt<Point>("hot-spot");
            const ZRMLNodePtr image = cursor->getChildByTag("image");
            addCursor(cursor->tag(), stdext::resolvePath(image->valueAs<std::string>(), image->source()), hotSpot);
        }
        if (const int defaultId = getCursorId("default"); defaultId >= 0)
            g_window.setMouseCursor(defaultId);
    } catch (const std::exception& e) {
        g_logger.error("Unable to load cursors file: {}", e.what());
    }
}

void Mouse::addCursor(const std::string& name, const std::string& file, const Point& hotSpot)
{
    const int id = g_window.loadMouseCursor(file, hotSpot);
    if (id < 0) {
        g_logger.error("Unable to load cursor {}", name);
        return;
    }
    m_cursors[name] = id;
}

void Mouse::addCursor(const std::string& name, const std::vector<WindowImage>& frames, const Point& hotSpot)
{
    const int id = g_window.createMouseCursorFromImage(frames, hotSpot);
    if (id < 0) {
        g_logger.error("Unable to load cursor {}", name);
        return;
    }
    m_cursors[name] = id;
}

bool Mouse::pushCursor(const std::string& name)
{
    const auto it = m_cursors.find(name);
    if (it == m_cursors.end())
        return false;
    g_window.setMouseCursor(it->second);
    m_cursorStack.push_back(it->second);
    return true;
}

void Mouse::popCursor(const std::string& name)
{
    if (m_cursorStack.empty())
        return;

    const auto it = name.empty() ? m_cursors.end() : m_cursors.find(name);
    if (it == m_cursors.end()) {
        m_cursorStack.pop_back();
    } else {
        // The entry nearest the top: nested pushes of one name unwind in order.
        const auto found = std::find(m_cursorStack.rbegin(), m_cursorStack.rend(), it->second);
        if (found == m_cursorStack.rend())
            return;
        // The reverse iterator is turned into a forward one for the erase. With ids 5, 7, 5, 9 on
        // the stack and 5 to pop, the third entry goes and 5, 7, 9 remain, so 9 stays shown.
        m_cursorStack.erase(std::next(found).base());
    }

    if (!m_cursorStack.empty()) {
        g_window.setMouseCursor(m_cursorStack.back());
        return;
    }
    if (const int defaultId = getCursorId("default"); defaultId >= 0)
        g_window.setMouseCursor(defaultId);
    else
        g_window.restoreMouseCursor();
}

int Mouse::getCursorId(const std::string& name) const
{
    const auto it = m_cursors.find(name);
    return it == m_cursors.end() ? -1 : it->second;
}

bool Mouse::isPressed(Fw::MouseButton button) const
{
    return g_window.isMouseButtonPressed(button);
}

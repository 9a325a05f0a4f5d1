#include "framework/ui/UIWidget.h"

#include "framework/core/Logger.h"
#include "framework/core/Stats.h"
#include "framework/graphics/FontManager.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/lua/LuaInterface.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidgetHooks.h"

#include <array>
#include <atomic>
#include <string_view>
#include <utility>

namespace {

// Frames of the script libraries: a widget made there is charged to the
// script that called the library.
bool isLibraryLocation(std::string_view location)
{
    constexpr std::array<std::string_view, 4> libraries = {"corelib", "gamelib", "game_bot/functions/ui", "[C]"};
    for (const std::string_view library : libraries) {
        if (location.find(library) != std::string_view::npos)
            return true;
    }
    return false;
}

// The innermost script location from stack level 2 outward, up to level 7,
// that does not lie in a script library.
std::string scriptCreationSource()
{
    if (!g_lua.hasState())
        return ":0";
    std::string source = g_lua.getSourceLocation(2);
    for (int level = 3; level <= 7 && isLibraryLocation(source); ++level) {
        std::string outer = g_lua.getSourceLocation(level);
        // ":0" and the like: no script function at that level.
        if (outer.size() <= 3)
            break;
        source = std::move(outer);
    }
    return source;
}

std::atomic<uint64_t> lastAutomaticId{0};

}

UIWidget::UIWidget()
    : m_creationSource(scriptCreationSource())
{
    m_propertyFlags = PropEnabled | PropVisible | PropFocusable | PropFirstOnStyle;
    m_clickTimer.stop();
    m_font = g_fonts.getDefaultWidgetFont();
    const Color black(0, 0, 0, 255);
    m_borderColor = {black, black, black, black};
    m_id = "widget" + std::to_string(lastAutomaticId.fetch_add(1, std::memory_order_relaxed) + 1);
    g_stats.onWidgetCreated(this);
}

UIWidget::~UIWidget()
{
    g_stats.onWidgetDestroyed(this);
}

void UIWidget::setId(const std::string& id)
{
    if (id == m_id)
        return;
    // Only a custom id was ever stored as a field of the parent.
    const bool hadCustomId = hasPropertyFlag(PropCustomId);
    setPropertyFlag(PropCustomId, true);
    const std::string oldId = m_id;
    m_id = id;
    if (const UIWidgetPtr parent = m_parent) {
        const UIWidgetPtr self = asWidgetPtr();
        // The field and the index entry of the old id stay with whatever
        // other object holds them; a renamed child never takes them over.
        if (hadCustomId)
            parent->clearChildField(self, oldId);
        const auto entry = parent->m_childrenById.find(oldId);
        if (entry != parent->m_childrenById.end() && entry->second == self)
            parent->m_childrenById.erase(entry);
        parent->setChildField(self);
        parent->m_childrenById[id] = self;
        if (const UILayoutPtr layout = parent->m_layout)
            layout->childRenamed(self, oldId);
    }
    callLuaField("onIdChange", id);
}

void UIWidget::assignHtmlId()
{
    if (!m_htmlNode)
        return;
    // Logic thread only, like every widget.
    static uint32_t lastHtmlId = 0;
    m_htmlId = "html_" + std::to_string(++lastHtmlId);

    const std::string idAttribute = m_htmlNode->getAttribute("id");
    if (idAttribute.empty())
        return;
    // An id the document does not know yet (a fragment still being built) is no duplicate.
    bool duplicate = false;
    if (m_parent && m_parent->m_htmlNode) {
        const HtmlNodePtr named = m_parent->m_htmlNode->getElementById(idAttribute);
        duplicate = named && named != m_htmlNode;
    }
    if (!duplicate) {
        setId(idAttribute);
        return;
    }
    setId(m_htmlId);
    if (const auto& findName = uiWidgetHooks().findHtmlDocumentName) {
        if (const std::optional<std::string> documentName = findName(m_htmlDocumentId))
            g_logger.warning("[{}] Duplicate id '{}' detected. Widget id reassigned to '{}'.", *documentName,
                             idAttribute, m_htmlId);
    }
}

void UIWidget::destroy()
{
    if (isDestroyed())
        g_logger.warning("Attempt to destroy widget '{}' ({}) two times", m_id, m_creationSource);
    const UIWidgetPtr self = asWidgetPtr();
    setPropertyFlag(PropDestroyed, true);
    if (const UIWidgetPtr parent = m_parent)
        parent->removeChild(self);
    internalDestroy();
}

void UIWidget::internalDestroy()
{
    const UIWidgetPtr self = asWidgetPtr();
    m_propertyFlags |= PropDestroyed;
    m_propertyFlags &= ~(PropVisible | PropEnabled);
    m_focusedChild = nullptr;
    if (m_layout) {
        m_layout->setParent(nullptr);
        m_layout = nullptr;
    }
    m_parent = nullptr;
    g_ui.onDrawnTreeChange();
    m_lockedChildren.clear();
    m_childrenById.clear();

    // The handlers of the descendants may change this widget's children. A
    // leaf skips the copy, which allocates even for an empty list.
    if (!m_children.empty()) {
        const UIWidgetList children = m_children;
        for (const UIWidgetPtr& child : children)
            child->internalDestroy();
        m_children.clear();
    }

    auto callbacks = std::move(m_destroyCallbacks);
    m_destroyCallbacks.clear();
    for (auto& [key, callback] : callbacks)
        callback();

    callLuaField("onDestroy");
    releaseFieldsTable();
    g_ui.onWidgetDestroy(self);

    if (m_htmlNode) {
        m_htmlNode->remove();
        m_htmlNode = nullptr;
    }
}

void UIWidget::addOnDestroyCallback(const std::string& key, std::function<void()> callback)
{
    m_destroyCallbacks.try_emplace(key, std::move(callback));
}

void UIWidget::removeOnDestroyCallback(const std::string& key)
{
    if (isDestroyed())
        return;
    m_destroyCallbacks.erase(key);
}

void UIWidget::addSound(int kind, int soundId)
{
    if (kind <= 0)
        return;
    if (soundId > 0)
        m_sounds[kind] = soundId;
    else
        m_sounds.erase(kind);
}

void UIWidget::removeSound(int kind)
{
    if (kind > 0)
        m_sounds.erase(kind);
    else
        m_sounds.clear();
}

void UIWidget::playSound(int kind)
{
    if (kind <= 0)
        return;
    const auto it = m_sounds.find(kind);
    if (it == m_sounds.end() || it->second <= 0)
        return;
    if (const auto& play = uiWidgetHooks().playUiSound)
        play(it->second);
}

void UIWidget::setVirtualOffset(const Point& offset)
{
    m_virtualOffset = offset;
    if (const UILayoutPtr layout = m_layout)
        layout->update();
}

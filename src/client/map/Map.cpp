#include "client/map/Map.h"

#include "client/world/AttachableObject.h"
#include "framework/graphics/Painter.h"
#include "framework/ui/UIWidget.h"

Map g_map;

void Map::registerAttachedWidget(const UIWidgetPtr& widget, const AttachableObjectPtr& owner)
{
    m_attachedObjectWidgetMap.try_emplace(widget, owner);
}

bool Map::unregisterAttachedWidget(const UIWidgetPtr& widget)
{
    const auto it = m_attachedObjectWidgetMap.find(widget);
    if (it == m_attachedObjectWidgetMap.end())
        return false;
    // The owner may die with the entry; the widget's destroy handlers may
    // come back here, so the entry goes first.
    const AttachableObjectPtr owner = std::move(it->second);
    m_attachedObjectWidgetMap.erase(it);
    if (!widget->isDestroyed())
        widget->destroy();
    return true;
}

void Map::beginGhostMode(float opacity)
{
    if (g_painter)
        g_painter->setOpacity(opacity);
}

void Map::endGhostMode()
{
    if (g_painter)
        g_painter->resetOpacity();
}

#pragma once

#include <absl/container/flat_hash_map.h>

#include <memory>

class AttachableObject;
class UIWidget;
using AttachableObjectPtr = std::shared_ptr<AttachableObject>;
using UIWidgetPtr = std::shared_ptr<UIWidget>;

// The client's model of the part of the world the server revealed (g_map).
// Here so far: the widgets attached to map objects, with their owners, which
// the map view places over the owners each frame.
class Map
{
public:
    using AttachedWidgetMap = absl::flat_hash_map<UIWidgetPtr, AttachableObjectPtr>;

    // Keeps the owner alive while the widget is registered; a widget already
    // in the table keeps its first owner.
    void registerAttachedWidget(const UIWidgetPtr& widget, const AttachableObjectPtr& owner);
    // Destroys the widget (unless it already is) and forgets it; false when it
    // was not registered.
    bool unregisterAttachedWidget(const UIWidgetPtr& widget);
    bool isWidgetAttached(const UIWidgetPtr& widget) const { return m_attachedObjectWidgetMap.contains(widget); }
    const AttachedWidgetMap& getAttachedWidgets() const { return m_attachedObjectWidgetMap; }

private:
    AttachedWidgetMap m_attachedObjectWidgetMap;
};

extern Map g_map;

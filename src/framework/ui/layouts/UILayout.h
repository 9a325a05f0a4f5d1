#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <absl/container/inlined_vector.h>
#include <absl/functional/function_ref.h>

#include "framework/lua/LuaObject.h"
#include "framework/markup/ZRMLNode.h"

class UIWidget;
using UIWidgetPtr = std::shared_ptr<UIWidget>;

// Places the children of one widget. The layout and its widget hold each other;
// the widget breaks the cycle when it replaces its layout or is destroyed.
// The base places nothing; the kinds of layout override internalUpdate.
class UILayout : public LuaObject
{
public:
    explicit UILayout(UIWidgetPtr parentWidget) : m_parentWidget(std::move(parentWidget)) {}

    // Places the children now, unless updates are disabled; a request made
    // while an update runs becomes one deferred update.
    void update();
    // At most one deferred update per layout, at the end of the current poll.
    void updateLater();
    // A child asks for the deferred update: something of its own that its
    // siblings' places may follow has changed.
    void childChanged(const UIWidgetPtr& child);
    // Something of the child's own changed (its margins, its visibility):
    // places again what that can move, now.
    virtual void updateAround(const UIWidgetPtr& /*child*/) { update(); }

    virtual void applyStyle(const ZRMLNodePtr& /*styleNode*/) {}
    // The parent gained or is losing a child.
    virtual void addWidget(const UIWidgetPtr& /*widget*/) {}
    virtual void removeWidget(const UIWidgetPtr& /*widget*/) {}
    // A child's id changed: for the layouts that find siblings by id.
    virtual void childRenamed(const UIWidgetPtr& /*child*/, const std::string& /*oldId*/) {}

    // Nested: each disable needs its enable. Enabling runs no missed update.
    void disableUpdates();
    void enableUpdates();
    bool isUpdateDisabled() const { return m_updateDisabled > 0; }
    bool isUpdating() const { return m_updating; }

    void setParent(UIWidgetPtr parentWidget)
    {
        m_parentWidget = std::move(parentWidget);
        m_unplaced = true;
    }
    const UIWidgetPtr& getParentWidget() const { return m_parentWidget; }

    // While one lives, the caller holds the layout's parent widget of the
    // moment for the whole of its call: an update run meanwhile for that
    // parent takes no owner of it of its own.
    class ParentHeld
    {
    public:
        explicit ParentHeld(UILayout& layout) : m_layout(layout), m_was(layout.m_heldParent)
        {
            layout.m_heldParent = layout.m_parentWidget.get();
        }
        ~ParentHeld() { m_layout.m_heldParent = m_was; }
        ParentHeld(const ParentHeld&) = delete;
        ParentHeld& operator=(const ParentHeld&) = delete;

    private:
        UILayout& m_layout;
        const UIWidget* m_was;
    };

    virtual bool isUIAnchorLayout() const { return false; }
    virtual bool isUIBoxLayout() const { return false; }
    virtual bool isUIHorizontalLayout() const { return false; }
    virtual bool isUIVerticalLayout() const { return false; }
    virtual bool isUIGridLayout() const { return false; }

protected:
    // Places the children; whether any child's rectangle changed.
    virtual bool internalUpdate() { return false; }

    // An update that places only what a change of one child can move: with
    // the guards and the notification of update, place in the stead of
    // internalUpdate. Where the children may not stand where the last update
    // put them, it is a whole update.
    void updatePart(absl::FunctionRef<bool()> place);
    // The children whose own change asked for an update since the last one,
    // in the order they asked; cleared by every update.
    const absl::InlinedVector<UIWidgetPtr, 1>& changedChildren() const { return m_changedChildren; }

    // The setters of the kinds of layout: they place again also when the
    // value is unchanged.
    template<typename T>
    void setAndUpdate(T& field, T value)
    {
        field = value;
        update();
    }

    // Asks for the parent's height (or width) to become size, at the end of
    // the poll, where a fit-children layout found its children need it; a
    // request still waiting takes the size instead. Two owners of one size
    // (the fit and a style or a script that puts the size back) would set it
    // back and forth without the poll ever ending: a layout asks at most
    // MaxFitsPerPoll times a poll and leaves the size as it is after that,
    // until a later poll.
    void fitParent(int32_t size, bool vertical);

    // The parent's children for one pass, from the first one asked for on,
    // in a buffer kept between passes: a handler run by a child's setRect may
    // add or remove siblings while the pass walks them. Empties the buffer
    // again when the pass ends.
    class ChildrenSnapshot
    {
    public:
        ChildrenSnapshot(UILayout& layout, const UIWidget& parent, size_t first = 0);
        ~ChildrenSnapshot() { m_children.clear(); }
        ChildrenSnapshot(const ChildrenSnapshot&) = delete;
        ChildrenSnapshot& operator=(const ChildrenSnapshot&) = delete;
        const std::vector<UIWidgetPtr>& list() const { return m_children; }

    private:
        std::vector<UIWidgetPtr>& m_children;
    };

private:
    void runUpdate(absl::FunctionRef<bool()> place);

    uint8_t m_updateDisabled = 0;
    bool m_updating = false;
    bool m_updateScheduled = false;
    // The children may not stand where the last update put them: a request
    // was dropped while updates were disabled, the layout was attached anew,
    // or too many children changed to be told apart.
    bool m_unplaced = true;
    static constexpr uint8_t MaxFitsPerPoll = 16;
    uint8_t m_fitsThisPoll = 0;
    // A bit for each side whose request waits (1 the width, 2 the height),
    // and the sizes they will set.
    uint8_t m_fitsPending = 0;
    std::array<int32_t, 2> m_fitSizes{};
    UIWidgetPtr m_parentWidget;
    const UIWidget* m_heldParent = nullptr;
    std::vector<UIWidgetPtr> m_childrenSnapshot;
    // Mostly one child between two updates: kept in the layout itself.
    absl::InlinedVector<UIWidgetPtr, 1> m_changedChildren;
};

using UILayoutPtr = std::shared_ptr<UILayout>;

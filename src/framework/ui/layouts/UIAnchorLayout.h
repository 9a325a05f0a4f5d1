#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include "framework/core/Rect.h"
#include "framework/ui/layouts/UIAnchorGroup.h"
#include "framework/ui/layouts/UILayout.h"

// Places each child by anchors: its edges bound to edges of the parent or of
// siblings. The layout every widget gets with its first child; for widgets
// built from HTML it also applies the CSS flow rules (collapsing margins,
// inline lines, centred inline runs, auto margins, offsets).
class UIAnchorLayout : public UILayout
{
public:
    using UILayout::UILayout;

    // Adds or retargets one anchor of the widget (its group is made when
    // missing, and stays); updates when that changed anything.
    void addAnchor(const UIWidgetPtr& widget, Fw::AnchorEdge anchoredEdge, const std::string& targetId,
                   Fw::AnchorEdge targetEdge);
    // One anchor of a batch given to addAnchors.
    struct AnchorSpec
    {
        Fw::AnchorEdge anchoredEdge = Fw::AnchorNone;
        std::string targetId;
        Fw::AnchorEdge targetEdge = Fw::AnchorNone;
    };
    // Adds or retargets the anchors in order, as addAnchor would, with one
    // update after the last when any of them changed anything.
    void addAnchors(const UIWidgetPtr& widget, std::span<const AnchorSpec> anchors);
    // Drops the widget's group; updates when there was one.
    void removeAnchors(const UIWidgetPtr& widget);
    // Left, right, top and bottom to the same edges of the target, in that order.
    void fill(const UIWidgetPtr& widget, const std::string& targetId);
    // The horizontal centre, then the vertical centre, to those of the target.
    void centerIn(const UIWidgetPtr& widget, const std::string& targetId);

    // Whether the layout holds a group of anchors for the widget.
    bool hasAnchors(const UIWidgetPtr& widget) const { return getAnchorGroup(widget.get()) != nullptr; }
    UIAnchorGroupPtr getAnchorGroup(const UIWidget* widget) const;
    // For anchors of other kinds, which are added to the group directly.
    const UIAnchorGroupPtr& getOrCreateAnchorGroup(const UIWidgetPtr& widget);

    // Places what the new child can move: the siblings anchored to it or
    // reading it in their HTML line.
    void addWidget(const UIWidgetPtr& widget) override;
    void updateAround(const UIWidgetPtr& child) override;
    // Also a child without anchors: siblings anchored to "prev" or "next"
    // find another one, and HTML siblings read it in their line.
    void removeWidget(const UIWidgetPtr& widget) override;
    // Places the siblings anchored to the child's old id and to its new one.
    void childRenamed(const UIWidgetPtr& child, const std::string& oldId) override;
    bool isUIAnchorLayout() const override { return true; }

    // Places one widget after the targets of its anchors that are children
    // of the same layout; first is the widget whose placement started the
    // chain. A widget reached again while its targets are being placed is
    // anchored in a cycle: logged, and not placed by that call.
    virtual bool updateWidget(const UIWidgetPtr& widget, const UIAnchorGroupPtr& group, UIWidgetPtr first);

protected:
    bool internalUpdate() override;

    // Puts the anchored edge at the target point, the widget's margin term
    // (marginTerm) added for top, left and the centres, taken off for bottom
    // and right; the first anchor of an axis moves the rectangle, a later
    // one on the opposite edge stretches it.
    static void placeEdge(Rect& rect, Fw::AnchorEdge edge, int32_t point, int32_t margin, bool& verticalDone,
                          bool& horizontalDone);
    // What the widget keeps from the target point: the margin for an edge
    // (added for top and left, taken off for bottom and right), the offset of
    // the centre for the centres.
    static int32_t marginTerm(const UIWidget& widget, Fw::AnchorEdge edge);
    // Where the group stands in the current pass (UIAnchorGroup::Placement).
    // A partial pass leaves the groups it has not queued where they are.
    UIAnchorGroup::Placement placementOf(const UIAnchorGroup& group) const
    {
        if (group.m_pass == m_pass)
            return group.m_placement;
        return m_partialPass ? UIAnchorGroup::Placement::Resolved : UIAnchorGroup::Placement::Pending;
    }
    void setPlacement(UIAnchorGroup& group, UIAnchorGroup::Placement placement) const
    {
        group.m_pass = m_pass;
        group.m_placement = placement;
    }
    bool isResolved(const UIAnchorGroup& group) const
    {
        return placementOf(group) == UIAnchorGroup::Placement::Resolved;
    }
    // Whether the group's targets are being placed: a placement that reaches
    // it now is a cycle.
    bool isPlacingTargetsOf(const UIAnchorGroup& group) const
    {
        return placementOf(group) == UIAnchorGroup::Placement::Exploring;
    }
    void markPlaced(UIAnchorGroup& group)
    {
        setPlacement(group, UIAnchorGroup::Placement::Resolved);
        group.m_placedAt = ++m_placements;
    }

private:
    // Keyed by the child itself; found by pointer too.
    struct WidgetHash
    {
        using is_transparent = void;
        size_t operator()(const UIWidget* widget) const { return absl::Hash<const UIWidget*>{}(widget); }
        size_t operator()(const UIWidgetPtr& widget) const { return (*this)(widget.get()); }
    };
    struct WidgetEqual
    {
        using is_transparent = void;
        static const UIWidget* raw(const UIWidget* widget) { return widget; }
        static const UIWidget* raw(const UIWidgetPtr& widget) { return widget.get(); }
        template<typename A, typename B>
        bool operator()(const A& a, const B& b) const
        {
            return raw(a) == raw(b);
        }
    };
    using AnchorGroups = absl::flat_hash_map<UIWidgetPtr, UIAnchorGroupPtr, WidgetHash, WidgetEqual>;

    struct PendingWidget
    {
        UIWidgetPtr widget;
        UIAnchorGroupPtr group;
        // The next anchor whose target is to be looked at.
        size_t nextAnchor = 0;
    };

    // The values of an inline line that the margin rules of HTML widgets use.
    struct HtmlLine
    {
        int32_t lineTopMargin = 0;
        int32_t runOffset = 0;
        int32_t inlineCentre = 0;
    };

    // What an anchor's target asks of the widget's placement: nothing; to be
    // placed first; or nothing, its placement being under way (a cycle).
    enum class TargetState : uint8_t { None, Unplaced, Cycle };
    TargetState findUnplacedTarget(const UIAnchor& anchor, const UIWidgetPtr& widget, const UIWidgetPtr& parent,
                                   PendingWidget& target) const;
    // Places the unplaced targets of the widget's anchors from anchorIndex on,
    // target first when it is given, and theirs, depth first on a work stack
    // rather than the thread's stack, in the order a recursive walk would
    // place them; leaves the group ready to be placed. Logs the cycles.
    void placeTargets(const UIWidgetPtr& widget, const UIAnchorGroupPtr& group, const UIWidgetPtr& parent,
                      const UIWidgetPtr& first, size_t anchorIndex, PendingWidget target);
    // Sets the widget's rectangle from its anchors, its targets placed. A
    // handler run by its setRect may change it (resize it from its layout's
    // update handler): then it is placed again from its new rectangle, as a
    // whole pass would place it.
    bool place(const UIWidgetPtr& widget, UIAnchorGroup& group, const UIWidgetPtr& parent, bool afterWalk = false);
    // Up to MaxPlacementsAgain times while it goes on changing itself; after
    // that the update at the end of the poll places it.
    bool placeAgain(const UIWidget* widget, bool afterWalk);
    static constexpr int MaxPlacementsAgain = 3;
    // The rectangle the anchors give the widget now. After a walk over its
    // targets (afterWalk), which may have met a cycle, an anchor on the widget
    // itself or on a widget whose placement is under way is left out:
    // applied, it would read a rectangle that moves with every pass, so the
    // passes would never settle.
    Rect anchoredRect(const UIWidgetPtr& widget, const UIAnchorGroup& group, const UIWidgetPtr& parent,
                      bool afterWalk) const;
    bool closesCycle(const UIWidgetPtr& target, const UIWidgetPtr& widget) const;
    // The rest of a pass in which a handler added or removed a group.
    bool placeRestFromCopy();
    // Logged by a whole pass; a partial one that meets a cycle hands over to one.
    void logCycle(const UIWidget& widget, const UIWidget& parent);

    // A change of one child (its anchors, its arrival, its id, or what it
    // asked the update for) moves only the widgets placed from it: those
    // anchored to it (to a renamed child's former id too), in turn those
    // anchored to them when they move, and for HTML the inline siblings
    // before it whose line rules read it. A partial pass places those, each
    // after its targets; where one would have to be placed twice (a cycle, or
    // a path that reaches it again after it was placed), a whole pass takes over.
    bool placeAround(const UIWidgetPtr& child, const std::string* formerId = nullptr);
    // Queues the group for the partial pass, unless it waits already or was
    // placed after the widget it is queued for (placed at source; 0 for a
    // change made before the pass).
    void queueForPass(const UIWidgetPtr& widget, const UIAnchorGroupPtr& group, uint64_t source);
    void queueIfAnchored(const UIWidgetPtr& widget, uint64_t source);
    // The groups anchored to the widget: by its id, as "next" of the one
    // before it, as "prev" of the one after it.
    void queueAnchoredTo(const UIWidgetPtr& widget, uint64_t source);
    // The groups listed as anchored to the sibling id.
    void queueListedUnder(const std::string& id, uint64_t source);
    // The inline HTML siblings before the widget whose line values may read
    // its size or its anchors.
    void queueLineReaders(const UIWidgetPtr& widget, uint64_t source);
    // Lists the group under the sibling id it is anchored to.
    void listTarget(const UIWidgetPtr& widget, UIAnchorGroup& group, const std::string& targetId);
    void unlistTargets(const UIWidget* widget, UIAnchorGroup& group);

    // The parent the anchor's target is looked for in (UIAnchorLayoutHtml.cpp):
    // the containing block for an edge an absolutely positioned HTML widget
    // has an offset for, kept in holder, else the layout's parent, which the
    // callers take for widgets not built from HTML without the call.
    static const UIWidgetPtr& referenceParent(const UIWidgetPtr& widget, const UIWidgetPtr& parent,
                                              Fw::AnchorEdge edge, UIWidgetPtr& holder);
    // The anchor's target: the reference itself for an anchor that targets
    // its parent (no copy), else what the anchor resolves, kept in holder.
    static const UIWidgetPtr& resolveTarget(const UIAnchor& anchor, const UIWidgetPtr& widget,
                                            const UIWidgetPtr& reference, UIWidgetPtr& holder);
    HtmlLine htmlLine(const UIWidgetPtr& widget, const UIAnchorGroup& group, const UIWidget& parent) const;
    static int32_t htmlMarginTerm(const UIWidget& widget, const UIAnchor& anchor, const UIWidget& target,
                                  const UIWidget& reference, const HtmlLine& line);
    static bool centresByAutoMargins(const UIWidget& widget, const UIWidget& parent);
    static void placeByAutoMargins(Rect& rect, const UIWidget& widget, const UIWidget& reference);

    AnchorGroups m_anchorGroups;
    // Counts the groups added and removed: a pass that walks the map sees
    // from it that the entries moved.
    uint64_t m_groupsGeneration = 0;
    // Counts the passes: what a group's placement was set in.
    uint64_t m_pass = 0;

    // The running pass places only the groups queued for it.
    bool m_partialPass = false;
    // The partial pass met what it cannot place alone.
    bool m_partialPassFailed = false;
    struct QueuedWidget
    {
        UIWidgetPtr widget;
        UIAnchorGroupPtr group;
        // Its rectangle when queued: what moved is what its dependents read.
        Rect before;
    };
    // The queue of the running partial pass, on a buffer lent for the pass.
    std::vector<QueuedWidget> m_passQueue;
    // Counts the placements: a group's m_placedAt.
    uint64_t m_placements = 0;
    // By sibling id, the widgets listed as anchored to it; a widget whose
    // group no longer is, is taken off when met. A sibling mostly has one
    // follower (the next in a flow), kept in the entry itself.
    using AnchoredWidgets = absl::InlinedVector<const UIWidget*, 1>;
    absl::flat_hash_map<std::string, AnchoredWidgets> m_anchoredToId;
    // Groups of widgets built from HTML, whose line rules read their siblings.
    size_t m_htmlGroups = 0;
};

using UIAnchorLayoutPtr = std::shared_ptr<UIAnchorLayout>;

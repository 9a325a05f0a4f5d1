// The rules of the position pass: a widget built from HTML is placed only by
// anchors in its parent's anchor layout.
#include "framework/ui/html/HtmlPositionPass.h"

#include "framework/ui/layouts/UIAnchorLayout.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

// The siblings before a widget as the flow rules see them.
struct HtmlSiblingInfo
{
    // The last earlier sibling in flow that does not float.
    UIWidgetPtr prev;
    // Indices count each earlier child of the parent, out-of-flow ones too, so they can be
    // compared; -1 means none was found. applyFloatAnchors compares prevIndex with leftFloatIndex
    // to see which sibling comes later.
    int32_t prevIndex = -1;
    UIWidgetPtr leftFloat;
    int32_t leftFloatIndex = -1;
    UIWidgetPtr rightFloat;
    int32_t rightFloatIndex = -1;
    // The last earlier float on the side given to collectSiblingInfo. It stays null when that side
    // is None.
    UIWidgetPtr sameSideFloat;
    bool hasLeftFloat = false;
    bool hasRightFloat = false;
    // The current line of inline siblings: its outer width and its tallest item.
    int64_t lineWidth = 0;
    // The first one wins among equal heights. Null when the sibling before in flow is a block,
    // since a block ends the line.
    UIWidgetPtr tallest;
};

namespace {

constexpr Fw::AnchorEdge Top = Fw::AnchorTop;
constexpr Fw::AnchorEdge Bottom = Fw::AnchorBottom;
constexpr Fw::AnchorEdge Left = Fw::AnchorLeft;
constexpr Fw::AnchorEdge Right = Fw::AnchorRight;
constexpr Fw::AnchorEdge VerticalCenter = Fw::AnchorVerticalCenter;
constexpr Fw::AnchorEdge HorizontalCenter = Fw::AnchorHorizontalCenter;

const std::string Parent = "parent";
const std::string Next = "next";

// The anchors of one decision of the pass, which reads nothing between them:
// added together, the widget is placed once instead of once per anchor.
class AnchorBatch
{
public:
    // The array has room for four anchors and the count is not tested here, so one decision must
    // not add more than four.
    void add(Fw::AnchorEdge anchoredEdge, const std::string& targetId, Fw::AnchorEdge targetEdge)
    {
        m_anchors[m_count++] = {anchoredEdge, targetId, targetEdge};
    }
    void addTo(UIWidget& widget) const
    {
        // applyAlignmentAnchors relies on this: when no alignment applies it hands over an empty
        // batch and the widget stays as it was.
        if (m_count == 0)
            return;
        const UIAnchorLayoutPtr layout = widget.isDestroyed() ? nullptr : widget.getAnchoredLayout();
        if (!layout) {
            // One at a time, for the widget's own refusal.
            for (size_t i = 0; i < m_count; ++i)
                widget.addAnchor(m_anchors[i].anchoredEdge, m_anchors[i].targetId, m_anchors[i].targetEdge);
            return;
        }
        // The layout takes a shared pointer to the widget, which lock() gives only while a shared
        // pointer owns it; otherwise the batch is dropped.
        if (const auto self = std::static_pointer_cast<UIWidget>(widget.weak_from_this().lock()))
            layout->addAnchors(self, std::span(m_anchors.data(), m_count));
    }

private:
    // An absolutely positioned widget takes up to two edges on each axis.
    std::array<UIAnchorLayout::AnchorSpec, 4> m_anchors;
    size_t m_count = 0;
};

// The edge a table cell's content holds to the same edge of the cell, by the
// cell's text-align and by its vertical-align (0 top, 1 middle, 2 bottom).
Fw::AnchorEdge textAlignEdge(Fw::AlignmentFlag align)
{
    if (align == Fw::AlignCenter)
        return HorizontalCenter;
    return align == Fw::AlignRight ? Right : Left;
}

Fw::AnchorEdge verticalAlignEdge(int32_t code)
{
    if (code == 1)
        return VerticalCenter;
    return code == 2 ? Bottom : Top;
}

bool isInlineLevel(const UIWidget& widget)
{
    return isInlineLevel(widget.getDisplay());
}

// The sibling walks skip such a child, so it is not taken as the previous item, as a float to sit
// beside or as part of an inline line.
bool isOutOfFlow(const UIWidget& widget)
{
    return widget.getDisplay() == DisplayType::None || !widget.isInFlow() ||
           widget.getPositionType() == PositionType::Absolute;
}

// Inline-start floats left and inline-end right.
FloatMode floatSide(FloatMode mode)
{
    if (mode == FloatMode::InlineStart)
        return FloatMode::Left;
    if (mode == FloatMode::InlineEnd)
        return FloatMode::Right;
    return mode;
}

bool inFlowNotFloating(const UIWidget& widget)
{
    return !isOutOfFlow(widget) && widget.getFloat() == FloatMode::None;
}

// Sizes, margins and paddings come from documents: sums are taken in 64 bits.
int64_t contentWidth(const UIWidget& widget)
{
    // Clamped at 0, which both line-break tests read as "do not wrap": a width of 100 with
    // paddings of 60 and 50 gives 0, not -10.
    return std::max<int64_t>(0, int64_t{widget.getWidth()} - widget.getPaddingLeft() - widget.getPaddingRight());
}

int64_t outerWidth(const UIWidget& widget)
{
    return int64_t{widget.getWidth()} + widget.getMarginLeft() + widget.getMarginRight() + widget.getPaddingLeft() +
           widget.getPaddingRight();
}

int64_t outerHeight(const UIWidget& widget)
{
    return int64_t{widget.getHeight()} + widget.getMarginTop() + widget.getMarginBottom() + widget.getPaddingTop() +
           widget.getPaddingBottom();
}

// The line of inline siblings as a walk from the first child sees it: a new
// one starts where an item sits below the top of the line so far.
class InlineLineWalk
{
public:
    explicit InlineLineWalk(HtmlSiblingInfo& info)
        : m_info(info)
    {
    }

    // Lines are read from where the items stand now, not worked out from widths. With tops 0, 0
    // and 20 the third item starts a line, and only its width is left in lineWidth. An item above
    // the current top stays on the line.
    void add(const UIWidgetPtr& child)
    {
        const int32_t top = child->getRect().y1;
        if (m_top == TopUnset)
            m_top = top;
        else if (top > m_top)
            startLine(top);
        // Runs after a possible startLine(), so an item that opens a line is counted in that line
        // and not in the one before.
        m_info.lineWidth += outerWidth(*child);
        if (const int64_t height = outerHeight(*child); height > m_tallestHeight) {
            m_tallest = &child;
            m_tallestHeight = height;
        }
    }

    // A block between the items ends the line.
    void endLine() { startLine(TopUnset); }

    // The child list the walk reads holds the pointer.
    const UIWidgetPtr* tallest() const { return m_tallest; }

private:
    // Marks a line without items. The next item then only sets the top, as startLine() has already
    // cleared the width and the tallest.
    static constexpr int32_t TopUnset = std::numeric_limits<int32_t>::min();

    void startLine(int32_t top)
    {
        m_info.lineWidth = 0;
        m_top = top;
        m_tallest = nullptr;
        // Below zero, so that an item of height 0 can still become the tallest.
        m_tallestHeight = -1;
    }

    // The width goes straight into the caller's info, which must outlive the walk. The tallest is
    // only pointed at, and the caller copies it once the walk is over.
    HtmlSiblingInfo& m_info;
    int32_t m_top = TopUnset;
    const UIWidgetPtr* m_tallest = nullptr;
    int64_t m_tallestHeight = -1;
};

// The vertical anchor of aligned flow: the parent's top for the first item, the
// tallest of the line above after a wrap, the previous inline item's centre on
// its line, else below the previous item.
void anchorVertically(AnchorBatch& batch, const UIWidgetPtr& prev, const UIWidgetPtr& above, bool wrapped,
                      bool inlinePair)
{
    // A wrapped item is an inline pair too, so the wrap is tested before the pair. "above" must be
    // set whenever "wrapped" is true; findInlineLineBreak keeps to that by returning true only
    // with a widget in it.
    if (!prev)
        batch.add(Top, Parent, Top);
    else if (wrapped)
        batch.add(Top, above->getId(), Bottom);
    else if (inlinePair)
        batch.add(VerticalCenter, prev->getId(), VerticalCenter);
    else
        batch.add(Top, prev->getId(), Bottom);
}

std::string nodeStyle(const UIWidget& widget, std::string_view property)
{
    // Empty both for a widget without a node and for a property that is not set, so callers can
    // compare with a keyword straight away.
    const HtmlNodePtr& node = widget.getHtmlNode();
    return node ? node->getStyle(property) : std::string();
}

}

HtmlPositionPass::HtmlPositionPass(UIWidget& widget)
    : m_widget(widget)
    , m_parent(widget.getParent())
{
}

// Picks one set of rules, and the first match wins: an explicit placement, then the content of a
// table cell, then absolute position, then normal flow. An absolute widget inside a cell is
// therefore anchored as cell content.
void HtmlPositionPass::run()
{
    // Returns before clearAnchors(), so a widget that is not from HTML or not in flow keeps the
    // anchors it has.
    if (!m_widget.isOnHtml() || !m_widget.isInFlow() || !m_parent)
        return;
    // Cleared before the display test, so a widget that turns to display none does not hold on to
    // old anchors. The rules below only add, and count on starting from none.
    m_widget.clearAnchors();
    if (m_widget.getDisplay() == DisplayType::None || !m_widget.hasAnchoredLayout())
        return;
    if (m_widget.getPlacement() != Fw::AlignNone)
        applyPlacementAnchors();
    else if (m_parent->getDisplay() == DisplayType::TableCell)
        applyTableCellContentAnchors();
    else if (m_widget.getPositionType() == PositionType::Absolute)
        applyAbsoluteAnchors();
    else
        applyNormalFlowAnchors();
}

void HtmlPositionPass::applyPlacementAnchors()
{
    // Each placement holds two edges to the same edges of the parent.
    struct PlacementEdges
    {
        Fw::AlignmentFlag placement;
        Fw::AnchorEdge first;
        Fw::AnchorEdge second;
    };
    static constexpr PlacementEdges placements[] = {
        {Fw::AlignTopLeft, Left, Top},
        {Fw::AlignTopRight, Right, Top},
        {Fw::AlignBottomLeft, Left, Bottom},
        {Fw::AlignBottomRight, Right, Bottom},
        {Fw::AlignTopCenter, Top, HorizontalCenter},
        {Fw::AlignBottomCenter, Bottom, HorizontalCenter},
        {Fw::AlignLeftCenter, Left, VerticalCenter},
        {Fw::AlignRightCenter, Right, VerticalCenter},
        {Fw::AlignCenter, VerticalCenter, HorizontalCenter},
    };
    // A placement that is not in the table adds nothing, which leaves the widget without anchors
    // as run() has cleared them. AlignTopRight, for one, holds Right to the parent's Right and Top
    // to its Top.
    for (const PlacementEdges& edges : placements) {
        if (edges.placement == m_widget.getPlacement()) {
            AnchorBatch batch;
            batch.add(edges.first, Parent, edges.first);
            batch.add(edges.second, Parent, edges.second);
            batch.addTo(m_widget);
            return;
        }
    }
}

// vertical-align counts only for the lone content of a cell. As soon as there is another item in
// flow, the first hangs from the cell's top and the others follow it through anchorVertically.
void HtmlPositionPass::applyTableCellContentAnchors()
{
    const Fw::AlignmentFlag textAlign = getTableTextAlign();
    const int32_t verticalAlign = getTableVerticalAlign();
    const HtmlSiblingInfo info = collectSiblingInfo(FloatMode::None);
    const UIWidgetPtr& prev = info.prev;

    const UIWidgetList& siblings = m_parent->getChildrenList();
    const auto self = std::find_if(siblings.begin(), siblings.end(),
                                   [this](const UIWidgetPtr& sibling) { return sibling.get() == &m_widget; });
    // The test against end() must come first, as std::next may not step past it. Hidden, absolute
    // and floating siblings do not count as company.
    const bool hasNext = self != siblings.end() &&
        std::any_of(std::next(self), siblings.end(), [](const UIWidgetPtr& s) { return inFlowNotFloating(*s); });
    if (!prev && !hasNext) {
        // The lone content of a cell: both edges at once, placed once.
        AnchorBatch batch;
        batch.add(textAlignEdge(textAlign), Parent, textAlignEdge(textAlign));
        batch.add(verticalAlignEdge(verticalAlign), Parent, verticalAlignEdge(verticalAlign));
        batch.addTo(m_widget);
        return;
    }

    const bool inlinePair = prev && isInlineLevel(m_widget) && isInlineLevel(*prev);
    UIWidgetPtr above;
    // "above" is filled in only when the search runs and finds a break; for the first item or a
    // block it stays null and anchorVertically does not read it.
    const bool wrapped = inlinePair && findInlineLineBreak(above);
    AnchorBatch batch;
    // Only the item that opens a line takes the text-align edge; the ones after it on that line
    // hook to the right side of the item before.
    if (inlinePair && !wrapped) {
        batch.add(Left, prev->getId(), Right);
    } else {
        const Fw::AnchorEdge edge = textAlignEdge(textAlign);
        batch.add(edge, Parent, edge);
    }
    anchorVertically(batch, prev, above, wrapped, inlinePair);
    batch.addTo(m_widget);
}

// Climbs from the widget itself and returns the first value that is not empty, so the nearest one
// wins. The climb goes on only while the parent is a table part and does not look at what
// surrounds the table.
std::string HtmlPositionPass::getTableInheritedStyle(const std::string& property) const
{
    for (const UIWidget* widget = &m_widget; widget;) {
        if (std::string value = nodeStyle(*widget, property); !value.empty())
            return value;
        const UIWidget* parent = widget->getParent().get();
        widget = parent && isTablePart(parent->getDisplay()) ? parent : nullptr;
    }
    return {};
}

Fw::AlignmentFlag HtmlPositionPass::getTableTextAlign() const
{
    // Other keywords, such as "justify", and an unset value fall through to left.
    const std::string align = getTableInheritedStyle("text-align");
    if (align == "center")
        return Fw::AlignCenter;
    if (align == "right")
        return Fw::AlignRight;
    return Fw::AlignLeft;
}

int32_t HtmlPositionPass::getTableVerticalAlign() const
{
    // Gives the codes verticalAlignEdge reads. "center" is taken like "middle"; "baseline" or no
    // value gives 0, the top.
    const std::string align = getTableInheritedStyle("vertical-align");
    if (align == "middle" || align == "center")
        return 1;
    if (align == "bottom")
        return 2;
    return 0;
}

// Chooses the edges only: the offsets are read here for their unit, not for their amount.
void HtmlPositionPass::applyAbsoluteAnchors()
{
    AnchorBatch batch;
    // An offset never set is 0 px, which counts as set.
    const auto isSet = [this](size_t side) { return m_widget.getCssOffsets()[side].unit != CssUnit::Auto; };
    // The offsets are stored in the order top, right, bottom, left.
    const bool top = isSet(0);
    const bool right = isSet(1);
    const bool bottom = isSet(2);
    const bool left = isSet(3);
    // With both sides set the widget is held at both and spans the parent. With left auto and
    // right set only Right is held, and with both auto it falls back to Left. The vertical axis
    // below works the same way, with Top as its fallback.
    if (left && right) {
        batch.add(Left, Parent, Left);
        batch.add(Right, Parent, Right);
    } else if (right) {
        batch.add(Right, Parent, Right);
    } else {
        batch.add(Left, Parent, Left);
    }
    if (top && bottom) {
        batch.add(Top, Parent, Top);
        batch.add(Bottom, Parent, Bottom);
    } else if (bottom) {
        batch.add(Bottom, Parent, Bottom);
    } else {
        batch.add(Top, Parent, Top);
    }
    batch.addTo(m_widget);
}

// Tries alignment, then clear, then one of the float, context, inline and block rules.
// clearApplied tells the last step that a Top anchor is already there, so that it does not add a
// second one.
void HtmlPositionPass::applyNormalFlowAnchors()
{
    const DisplayType parentDisplay = m_parent->getDisplay();
    FloatMode side = floatSide(m_widget.getFloat());
    // Floats have no effect on the children of these containers, so the side is dropped before the
    // siblings are collected and the float rules are passed over below.
    if (isFlexDisplay(parentDisplay) || isGridDisplay(parentDisplay) || isTableBox(parentDisplay))
        side = FloatMode::None;
    // The side is passed on so that sameSideFloat names the float this widget has to sit beside.
    const HtmlSiblingInfo info = collectSiblingInfo(side);

    // Alignment comes before floats and clear.
    if ((parentDisplay == DisplayType::Block || parentDisplay == DisplayType::InlineBlock) &&
        applyAlignmentAnchors(info))
        return;

    ClearMode clearSide = m_widget.getClear();
    // The logical sides become physical ones just as in floatSide, so that clear and float agree
    // on what left and right are.
    if (clearSide == ClearMode::InlineStart)
        clearSide = ClearMode::Left;
    else if (clearSide == ClearMode::InlineEnd)
        clearSide = ClearMode::Right;
    const bool clearApplied = applyClearAnchor(info, clearSide);

    // A flex child takes no anchors from the flow rules; the branch after this one leaves at once.
    // Grids and table parts go to the context rules before the inline test, so there the child's
    // own display does not choose between inline and block flow.
    if (side == FloatMode::Left || side == FloatMode::Right)
        applyFloatAnchors(info, side, clearApplied);
    else if (isFlexDisplay(parentDisplay))
        return;
    else if (isGridDisplay(parentDisplay) || isTablePart(parentDisplay))
        applyContextAnchors(info, clearApplied);
    else if (isInlineLevel(m_widget))
        applyInlineFlowAnchors(info, clearApplied);
    else
        applyBlockFlowAnchors(info, clearApplied);
}

// True means the widget is placed and the flow rules must be skipped. False means that no anchor
// was added, so they can start afresh.
bool HtmlPositionPass::applyAlignmentAnchors(const HtmlSiblingInfo& info)
{
    const UIWidget& parent = *m_parent;
    const UIWidgetPtr& prev = info.prev;
    const bool inl = isInlineLevel(m_widget);
    const bool inlinePair = inl && prev && isInlineLevel(*prev);
    UIWidgetPtr above;
    const bool wrapped = inlinePair && findInlineLineBreak(above);
    const bool sameLine = inlinePair && !wrapped;

    enum class Align : uint8_t { None, Centre, Start, End };
    Align align = Align::None;
    if (inl) {
        // Inline widgets follow the parent's text alignment.
        const Fw::AlignmentFlag textAlign = parent.getTextAlign();
        // Any other text alignment leaves None, which hands the widget to normal flow unless the
        // parent centres it vertically.
        if (textAlign == Fw::AlignCenter)
            align = Align::Centre;
        else if (textAlign == Fw::AlignLeft)
            align = Align::Start;
        else if (textAlign == Fw::AlignRight)
            align = Align::End;
    } else {
        // Blocks do not follow text-align here; their side comes from the parent's justify-items.
        const JustifyItems justify = parent.getJustifyItems();
        if (justify == JustifyItems::Center)
            align = Align::Centre;
        else if (justify == JustifyItems::Start)
            align = Align::Start;
        else if (justify == JustifyItems::End)
            align = Align::End;
    }

    // The anchors below read nothing the placement changes: added together,
    // the widget is placed once.
    AnchorBatch batch;
    switch (align) {
        case Align::Centre:
            if (sameLine)
                batch.add(Left, prev->getId(), Right);
            else
                batch.add(HorizontalCenter, Parent, HorizontalCenter);
            break;
        case Align::Start:
            if (sameLine)
                batch.add(Left, prev->getId(), Right);
            else
                batch.add(Left, Parent, Left);
            break;
        case Align::End:
            // A right-aligned line hangs from its last item: each hooks the one after it.
            if (sameLine)
                batch.add(Right, Next, Left);
            else
                batch.add(Right, Parent, Right);
            break;
        case Align::None: break;
    }

    // An inline-block parent centres by its own vertical-align, a block parent by align-items.
    // Both are read from the node's styles and need the exact keyword.
    const bool centredVertically = parent.getDisplay() == DisplayType::InlineBlock
        ? nodeStyle(parent, "vertical-align") == "middle"
        : nodeStyle(parent, "align-items") == "center";
    // Leaves before anchorVertically: the parent's centre takes the place of the anchor to the
    // item before, and the widget must not get both.
    if (centredVertically) {
        batch.add(VerticalCenter, Parent, VerticalCenter);
        batch.addTo(m_widget);
        return true;
    }
    if (align == Align::None) {
        batch.addTo(m_widget);
        return false;
    }
    anchorVertically(batch, prev, above, wrapped, inlinePair);
    batch.addTo(m_widget);
    return true;
}

void HtmlPositionPass::applyContextAnchors(const HtmlSiblingInfo& info, bool clearApplied)
{
    const DisplayType parentDisplay = m_parent->getDisplay();
    const UIWidgetPtr& prev = info.prev;
    // Each case reads nothing between its anchors: added together, the
    // widget is placed once.
    AnchorBatch batch;
    // Holding both sides ties the row's width to the parent's. Rows stack, each below the sibling
    // before it, unless clear has already set the top.
    const auto placeInRows = [&] {
        batch.add(Left, Parent, Left);
        batch.add(Right, Parent, Right);
        if (!prev)
            batch.add(Top, Parent, Top);
        else if (!clearApplied)
            batch.add(Top, prev->getId(), Bottom);
    };

    if (parentDisplay == DisplayType::Table) {
        if (m_widget.getDisplay() == DisplayType::TableCaption) {
            batch.add(Left, Parent, Left);
            batch.add(Right, Parent, Right);
            batch.add(Top, Parent, Top);
        } else if (m_widget.getDisplay() == DisplayType::TableColumnGroup || m_widget.getDisplay() == DisplayType::TableColumn) {
            // Held at the top and the bottom, so the column runs the table's full height. No right
            // edge is held, which leaves the width free.
            batch.add(Left, Parent, Left);
            batch.add(Top, Parent, Top);
            batch.add(Bottom, Parent, Bottom);
        } else {
            placeInRows();
        }
    } else if (isRowGroup(parentDisplay)) {
        placeInRows();
    } else if (parentDisplay == DisplayType::TableRow) {
        // Cells stand side by side: the first at the row's left edge, each later one at the right
        // edge of the cell before, all from the row's top.
        batch.add(Top, Parent, Top);
        if (prev)
            batch.add(Left, prev->getId(), Right);
        else
            batch.add(Left, Parent, Left);
    } else if (prev) {
        // Grids, and the column groups, columns and captions of tables.
        batch.add(Left, prev->getId(), Right);
        if (!clearApplied)
            batch.add(Top, prev->getId(), Top);
    } else {
        batch.add(Left, Parent, Left);
        batch.add(Top, Parent, Top);
    }
    batch.addTo(m_widget);
}

// The short way for the common case, which reads back only as far as the current line. False means
// that no earlier sibling is in flow or that the child index does not fit; the caller then walks
// from the first child.
bool HtmlPositionPass::collectNearSiblingInfo(HtmlSiblingInfo& info) const
{
    const UIWidgetList& children = m_parent->getChildrenList();
    const int32_t own = m_widget.getChildIndex();
    // Child indices start at 1, so the widget must stand at children[own - 1]. The test for less
    // than 1 comes first to keep the cast and the subtraction in range.
    if (own < 1 || static_cast<size_t>(own) > children.size() || children[own - 1].get() != &m_widget)
        return false;
    // Back to the sibling before in flow, and past it while the line of
    // inline siblings it ends goes on: a block before them starts that line.
    // The walk runs no script: the child list holds every pointer kept here.
    const UIWidgetPtr* prev = nullptr;
    std::vector<const UIWidgetPtr*> line;
    // The test lowers the index before the body runs. With own = 3 the loop starts at 2 and the
    // body sees 1, then 0: the siblings before the widget, nearest first.
    for (int32_t index = own - 1; index-- > 0;) {
        const UIWidgetPtr& child = children[index];
        if (!inFlowNotFloating(*child))
            continue;
        if (!prev) {
            prev = &child;
            info.prevIndex = index;
        }
        // When the nearest sibling is itself a block the line stays empty: width 0 and no tallest,
        // the same result as the full walk gives after endLine().
        if (!isInlineLevel(*child))
            break;
        line.push_back(&child);
    }
    if (!prev)
        return false;
    info.prev = *prev;

    InlineLineWalk walk(info);
    // Collected backwards, so read in reverse: the walk finds a new line by a top lower on the
    // page than the last, which needs the items in document order.
    for (auto it = line.rbegin(); it != line.rend(); ++it)
        walk.add(**it);
    if (walk.tallest())
        info.tallest = *walk.tallest();
    return true;
}

HtmlSiblingInfo HtmlPositionPass::collectSiblingInfo(FloatMode side) const
{
    HtmlSiblingInfo info;
    // An absolute widget has no flow siblings, so it gets the empty info and counts as a first
    // item.
    if (m_widget.getPositionType() == PositionType::Absolute || !m_parent)
        return info;
    // Floats are looked for by a widget that floats or clears, or that has
    // no sibling in flow before it; the others need only the siblings near.
    if (side == FloatMode::None && m_widget.getClear() == ClearMode::None) {
        HtmlSiblingInfo near;
        // The float fields are empty in this result. That is enough here, because the inline and
        // block rules look at floats only when there is no previous sibling, and in that case the
        // full walk runs.
        if (collectNearSiblingInfo(near))
            return near;
    }

    // The walk runs no script: the child list holds every pointer kept here.
    const UIWidgetPtr* prev = nullptr;
    const UIWidgetPtr* leftFloat = nullptr;
    const UIWidgetPtr* rightFloat = nullptr;
    const UIWidgetPtr* sameSideFloat = nullptr;
    InlineLineWalk walk(info);
    int32_t index = 0;
    for (const UIWidgetPtr& child : m_parent->getChildrenList()) {
        if (child.get() == &m_widget)
            break;
        // Counted before the child can be skipped, so that the index is the place in the child
        // list, as it is in collectNearSiblingInfo.
        const int32_t childIndex = index++;
        if (isOutOfFlow(*child))
            continue;
        const FloatMode childSide = floatSide(child->getFloat());
        if (childSide == FloatMode::None) {
            prev = &child;
            info.prevIndex = childIndex;
        } else if (childSide == FloatMode::Left) {
            leftFloat = &child;
            info.leftFloatIndex = childIndex;
        } else if (childSide == FloatMode::Right) {
            rightFloat = &child;
            info.rightFloatIndex = childIndex;
        }
        if (childSide != FloatMode::None && childSide == side)
            sameSideFloat = &child;
        // A float neither ends the line of inline siblings nor adds to its width.
        if (childSide != FloatMode::None)
            continue;

        if (isInlineLevel(*child))
            walk.add(child);
        else
            walk.endLine();
    }

    const auto take = [](const UIWidgetPtr* widget) { return widget ? *widget : nullptr; };
    info.prev = take(prev);
    info.leftFloat = take(leftFloat);
    info.rightFloat = take(rightFloat);
    info.sameSideFloat = take(sameSideFloat);
    info.tallest = take(walk.tallest());
    info.hasLeftFloat = leftFloat != nullptr;
    info.hasRightFloat = rightFloat != nullptr;
    return info;
}

// Tells whether the widget opens a new line after a wrap, and sets "above" to the tallest item of
// the line before. Lines are rebuilt from the widths: with 100 available and items of 40, 50 and
// 30, the first two make 90, the third would make 120 and so wraps below the taller of them. A
// floating or absolute widget is not met in the walk and gives false.
bool HtmlPositionPass::findInlineLineBreak(UIWidgetPtr& above) const
{
    above = nullptr;
    if (!m_parent)
        return false;
    const int64_t available = contentWidth(*m_parent);
    if (available <= 0)
        return false;

    int64_t lineWidth = 0;
    const UIWidgetPtr* tallest = nullptr;
    const UIWidgetPtr* previousTallest = nullptr;
    const auto extent = [](const UIWidget& widget) {
        return int64_t{widget.getHeight()} + widget.getMarginTop() + widget.getMarginBottom();
    };
    for (const UIWidgetPtr& child : m_parent->getChildrenList()) {
        if (!inFlowNotFloating(*child))
            continue;
        if (!isInlineLevel(*child)) {
            // A block closes the line, so the next inline item starts from 0 and cannot count as
            // wrapped.
            lineWidth = 0;
            previousTallest = nullptr;
            tallest = nullptr;
            if (child.get() == &m_widget)
                return false;
            continue;
        }
        const int64_t width = int64_t{std::max(0, child->getWidth())} + child->getMarginLeft() + child->getMarginRight();
        // An item that opens a line does not wrap, however wide it is, or an item wider than the
        // parent would break on an empty line. One that fits exactly stays.
        const bool broke = lineWidth > 0 && available < lineWidth + width;
        if (broke) {
            // The tallest must be saved before it is reset, since it becomes the item to hang
            // below.
            previousTallest = tallest;
            lineWidth = 0;
            tallest = nullptr;
        }
        lineWidth += width;
        // The strict comparison keeps the first of equal items.
        if (!tallest || extent(**tallest) < extent(*child))
            tallest = &child;
        // Decided at the widget itself; what comes after it has no say in where it wraps.
        if (child.get() == &m_widget) {
            above = broke && previousTallest ? *previousTallest : nullptr;
            return broke && above;
        }
    }
    return false;
}

bool HtmlPositionPass::applyClearAnchor(const HtmlSiblingInfo& info, ClearMode clearSide)
{
    UIWidgetPtr target;
    switch (clearSide) {
        case ClearMode::Left: target = info.leftFloat; break;
        case ClearMode::Right: target = info.rightFloat; break;
        case ClearMode::Both:
            // Clearing both sides means going below the float that reaches lower. With bottoms at
            // 80 and 120 the second is the target; the left one wins a tie. The bottoms are those
            // of the floats' present rectangles.
            if (info.leftFloat && info.rightFloat)
                target = info.rightFloat->getRect().y2 > info.leftFloat->getRect().y2 ? info.rightFloat
                                                                                       : info.leftFloat;
            else
                target = info.leftFloat ? info.leftFloat : info.rightFloat;
            break;
        default: return false;
    }
    // With no float to clear, false leaves the top to the rules of the flow.
    if (!target)
        return false;
    m_widget.addAnchor(Top, target->getId(), Bottom);
    return true;
}

void HtmlPositionPass::applyFloatAnchors(const HtmlSiblingInfo& info, FloatMode side, bool clearApplied)
{
    AnchorBatch batch;
    // A right float that follows a left float and then a block lines up with that block. With the
    // left float at index 0 and the block at 1, 1 > 0 holds and the right float takes the block's
    // top instead of the parent's.
    const bool blockAfterLeftFloat = side == FloatMode::Right && info.prev && info.leftFloat &&
                                     info.prevIndex > info.leftFloatIndex && !isInlineLevel(*info.prev);
    // Floats of one side form a chain: a left float starts at the right edge of the last left one,
    // a right float ends at the left edge of the last right one, with their tops level.
    if (const UIWidgetPtr& last = info.sameSideFloat) {
        if (side == FloatMode::Left)
            batch.add(Left, last->getId(), Right);
        else
            batch.add(Right, last->getId(), Left);
        if (!clearApplied)
            batch.add(Top, last->getId(), Top);
    } else if (side == FloatMode::Left || !blockAfterLeftFloat) {
        if (side == FloatMode::Left)
            batch.add(Left, Parent, Left);
        else
            batch.add(Right, Parent, Right);
        if (!clearApplied)
            batch.add(Top, Parent, Top);
    } else {
        batch.add(Right, Parent, Right);
        if (!clearApplied)
            batch.add(Top, info.prev->getId(), Top);
    }
    batch.addTo(m_widget);
}

void HtmlPositionPass::applyBlockFlowAnchors(const HtmlSiblingInfo& info, bool clearApplied)
{
    AnchorBatch batch;
    const UIWidgetPtr& prev = info.prev;
    if (prev && isInlineLevel(*prev) && info.tallest) {
        // Goes below the tallest item of the line, not the last one. After items 20, 50 and 20
        // high, hanging from the last would let the block overlap the middle one.
        batch.add(Left, Parent, Left);
        if (!clearApplied)
            batch.add(Top, info.tallest->getId(), Bottom);
    } else if (prev) {
        batch.add(Left, Parent, Left);
        if (!clearApplied)
            batch.add(Top, prev->getId(), Bottom);
    } else if (const UIWidgetPtr& leftFloat = info.leftFloat) {
        // The first block beside a left float fills the space from the float's right edge to the
        // parent's.
        batch.add(Left, leftFloat->getId(), Right);
        batch.add(Right, Parent, Right);
        if (!clearApplied)
            batch.add(Top, Parent, Top);
    } else if (info.rightFloat) {
        // With only a right float before it, the block is held to the parent's right edge and its
        // left stays free.
        batch.add(Right, Parent, Right);
        if (!clearApplied)
            batch.add(Top, Parent, Top);
    } else {
        // Top needs no look at clearApplied: no float came before, so clear had no target.
        batch.add(Left, Parent, Left);
        batch.add(Top, Parent, Top);
    }
    batch.addTo(m_widget);
}

void HtmlPositionPass::applyInlineFlowAnchors(const HtmlSiblingInfo& info, bool clearApplied)
{
    AnchorBatch batch;
    const UIWidgetPtr& prev = info.prev;
    const int64_t available = contentWidth(*m_parent);
    // Wraps when the item does not fit in what the line has left: with 300 available, 250 used and
    // an outer width of 60, 310 is too much. An exact fit stays, and an available width of 0 turns
    // wrapping off.
    if (available > 0 && outerWidth(m_widget) + info.lineWidth > available) {
        batch.add(Left, Parent, Left);
        if (!clearApplied) {
            // There is no previous sibling when the very first item is already too wide; it then
            // starts at the parent's top left corner.
            if (prev)
                batch.add(Top, prev->getId(), Bottom);
            else
                batch.add(Top, Parent, Top);
        }
    } else if (!prev && info.leftFloat) {
        // With no item in flow before it, the first inline item starts beside the left float. That
        // float is looked at before a right one.
        batch.add(Left, info.leftFloat->getId(), Right);
        if (!clearApplied)
            batch.add(Top, Parent, Top);
    } else if (!prev && info.rightFloat) {
        batch.add(Right, Parent, Right);
        if (!clearApplied)
            batch.add(Top, Parent, Top);
    } else if (!prev) {
        batch.add(Left, Parent, Left);
        batch.add(Top, Parent, Top);
    } else if (isInlineLevel(*prev)) {
        // The same line goes on: to the right of the item before, with the tops level.
        batch.add(Left, prev->getId(), Right);
        if (!clearApplied)
            batch.add(Top, prev->getId(), Top);
    } else {
        // After a block the item opens a new line below it, at the parent's left edge.
        batch.add(Left, Parent, Left);
        if (!clearApplied)
            batch.add(Top, prev->getId(), Bottom);
    }
    batch.addTo(m_widget);
}

// The flex pass: a flex container's in-flow children laid out in lines along
// its main axis, with this system's own rules for sizing, rounding and
// re-measuring content that wraps.
#include "framework/ui/layouts/UIFlexLayout.h"

#include "framework/core/Logger.h"
#include "framework/ui/UIWidget.h"
#include "framework/ui/html/HtmlLayoutQueue.h"
#include "framework/ui/layouts/FlexLayoutPass.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

using namespace flexpass;

namespace {

// What a finished pass left, to know whether a nested pass may be skipped.
struct FlexPassMemo
{
    // Weak, so a memo keeps no widget alive. Memos are keyed by address, and an expired owner
    // shows that a new widget at the same address is not the one remembered.
    std::weak_ptr<UIWidget> owner;
    // The container's rectangle after the pass: another size rules out skipping, another position
    // only shifts the descendants.
    Rect rect;
    uint64_t fingerprint = 0;
};

// Kept per thread, so passes on different threads share no depth, marks or memos.
struct FlexThreadState
{
    // The number of passes now running inside one another, 0 outside a pass. It also selects the
    // entry of marks and markSets in use.
    int32_t depth = 0;
    // Per depth level 1 to 32: the widgets whose subtrees wait for invalidation.
    std::array<std::vector<UIWidgetPtr>, MaxFlexDepth + 1> marks;
    // Holds the same widgets as the non-null entries of marks at that level, for quick lookup;
    // whoever drops a widget from one must drop it from the other.
    std::array<absl::flat_hash_set<const UIWidget*>, MaxFlexDepth + 1> markSets;
    absl::flat_hash_map<const UIWidget*, FlexPassMemo> memos;
    // The layout epoch the memos belong to; when the current one differs, they are all cleared.
    int32_t memoEpoch = -1;
    uint64_t passes = 0;
    bool skipping = true;
};

thread_local FlexThreadState flexState;

// The running hash goes into each step, so the order of the values counts: the same children in
// another order give another fingerprint.
void mix(uint64_t& hash, uint64_t value)
{
    hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
}

}


// Climbs to the root because an ancestor's pass rests on what lies below it: a change in a
// grandchild makes the memos of its parent and grandparent stale as well.
void FlexLayoutPass::forget(const UIWidget* widget)
{
    if (flexState.memos.empty())
        return;
    for (; widget; widget = parentOf(widget))
        flexState.memos.erase(widget);
}

uint64_t flexPassCount()
{
    return flexState.passes;
}

// Only trySkip looks at this switch. Passes go on being remembered while it is off, so turning it
// on again can use them at once.
void setFlexPassSkipping(bool enabled)
{
    flexState.skipping = enabled;
}

void forgetFlexPasses(const UIWidget* widget)
{
    FlexLayoutPass::forget(widget);
}

FlexStyle UIWidget::getFlexStyle() const
{
    return FlexLayoutPass::styleOf(*this);
}

void UIWidget::layoutFlex()
{
    FlexLayoutPass::run(*this);
}

FlexStyle FlexLayoutPass::styleOf(const UIWidget& widget)
{
    FlexStyle style;
    style.display = widget.m_css.display;
    style.position = widget.m_css.positionType;
    style.direction = widget.m_css.flexDirection;
    style.wrap = widget.m_css.flexWrap;
    style.justifyContent = widget.m_css.justifyContent;
    style.alignItems = widget.m_css.alignItems;
    style.alignContent = widget.m_css.alignContent;
    style.rowGap = widget.m_css.rowGap;
    style.columnGap = widget.m_css.columnGap;
    style.order = widget.m_css.order;
    style.grow = widget.m_css.flexGrow;
    style.shrink = widget.m_css.flexShrink;
    style.basis = widget.m_css.flexBasis;
    style.alignSelf = widget.m_css.alignSelf;
    style.width = widget.m_css.width;
    style.height = widget.m_css.height;
    style.minWidth = widget.m_minSize.width();
    style.minHeight = widget.m_minSize.height();
    style.maxWidth = widget.m_maxSize.width();
    style.maxHeight = widget.m_maxSize.height();
    style.autoMarginTop = widget.m_autoMargin.top;
    style.autoMarginBottom = widget.m_autoMargin.bottom;
    style.autoMarginLeft = widget.m_autoMargin.left;
    style.autoMarginRight = widget.m_autoMargin.right;
    return style;
}

// Runs one pass unless the container is already in one, the nesting is too deep or a remembered
// result still holds. The work itself is done by layout(); this method keeps the depth, the flag
// and the memos right around it.
void FlexLayoutPass::run(UIWidget& container)
{
    // Measuring or placing children can ask for this container again while its pass is running;
    // the flag ends that recursion.
    if (container.m_css.inFlexLayout)
        return;
    // Refusing at 32 also keeps depth within the indexes of marks and markSets, which run from 0
    // to 32.
    if (flexState.depth >= MaxFlexDepth) {
        g_logger.warning("LayoutFlex: maximum nesting depth ({}) exceeded, skipping layout", MaxFlexDepth);
        return;
    }
    if (flexState.depth > 0 && trySkip(container))
        return;

    // Held for the whole pass: a script run by setRect may drop the last other reference.
    const UIWidgetPtr self = container.asWidgetPtr();
    container.m_css.inFlexLayout = true;
    ++flexState.depth;
    ++flexState.passes;
    // The ancestors' last passes read sizes this one may change. The climb starts at the parent
    // because a nested pass replaces the container's own memo at its end.
    forgetFlexPasses(parentOf(&container));
    struct ExitActions
    {
        UIWidget& container;
        // Runs on each way out, exceptions included. The flush must come before the depth goes
        // down, since depth selects the list to flush. Declared after self, this object is
        // destroyed first, so the container is still alive here.
        ~ExitActions()
        {
            flushRelayoutMarks();
            container.m_css.inFlexLayout = false;
            --flexState.depth;
        }
    } exitActions{container};

    FlexLayoutPass pass(container);
    pass.layout();
    // Only a nested pass may be skipped later, and only one that ran nested
    // is likely to be asked for again.
    if (flexState.depth > 1)
        remember(container);
}

// Returns true when the container's last pass still holds, after shifting its descendants if the
// container has only moved. On false the caller has to run the pass.
bool FlexLayoutPass::trySkip(UIWidget& container)
{
    if (!flexState.skipping)
        return false;
    if (flexState.memoEpoch != htmlLayoutEpoch()) {
        flexState.memos.clear();
        flexState.memoEpoch = htmlLayoutEpoch();
        return false;
    }
    const auto found = flexState.memos.find(&container);
    if (found == flexState.memos.end())
        return false;
    FlexPassMemo& memo = found->second;
    // The cheap comparisons come first; the fingerprint, which visits every child, is worked out
    // only when owner and size match.
    if (memo.owner.lock().get() != &container || memo.rect.getSize() != container.m_rect.getSize() ||
        memo.fingerprint != fingerprintOf(container))
        return false;
    // Only moved: what the pass placed moves with it, as a pass would place it.
    if (memo.rect.getTopLeft() != container.m_rect.getTopLeft()) {
        // A container that went from (10, 10) to (30, 15) shifts its descendants by (20, 5). The
        // memo then takes the new rectangle, or the next skip would shift them by the same
        // distance again.
        container.shiftDescendants(container.m_rect.getTopLeft() - memo.rect.getTopLeft());
        memo.rect = container.m_rect;
    }
    return true;
}

// Everything of the container and its children a pass reads, other than
// what lies deeper: changes there forget the pass instead.
uint64_t FlexLayoutPass::fingerprintOf(const UIWidget& container)
{
    uint64_t hash = container.m_children.size();
    const auto mixLength = [&hash](const CssLength& length) {
        // The unit lies in the low 16 bits and the value above it. The pending flag, epoch and
        // resolved pixels are left out, so a change in those alone does not alter the fingerprint.
        mix(hash, static_cast<uint64_t>(length.unit) | (static_cast<uint64_t>(static_cast<uint32_t>(length.value)) << 16));
    };
    const auto mixEdges = [&hash](const UIWidget::Edges& edges) {
        // Going through uint32_t keeps a negative edge in its own half: -1 sets 32 bits, where
        // direct widening would set all 64 and hide the other edge.
        mix(hash, static_cast<uint64_t>(static_cast<uint32_t>(edges.top)) << 32 | static_cast<uint32_t>(edges.bottom));
        mix(hash, static_cast<uint64_t>(static_cast<uint32_t>(edges.left)) << 32 | static_cast<uint32_t>(edges.right));
    };
    // The container's own lengths are left out: a follow-up pass lays it out
    // with its size as pixels, which gives what its last pass gave.
    const auto mixWidget = [&](const UIWidget& widget, bool withLengths) {
        // Sizes only, no positions: a container that merely moved must still match, so that
        // trySkip can shift it.
        mix(hash, static_cast<uint64_t>(static_cast<uint32_t>(widget.m_rect.getWidth())) << 32 |
                      static_cast<uint32_t>(widget.m_rect.getHeight()));
        // Eight fields of 8 bits fill the 64 exactly; a value above 255 in one of them would run
        // into its neighbour.
        mix(hash, static_cast<uint64_t>(widget.m_css.display) | static_cast<uint64_t>(widget.m_css.positionType) << 8 |
                      static_cast<uint64_t>(widget.m_css.inFlow) << 16 | static_cast<uint64_t>(widget.m_css.flexDirection) << 24 |
                      static_cast<uint64_t>(widget.m_css.flexWrap) << 32 | static_cast<uint64_t>(widget.m_css.justifyContent) << 40 |
                      static_cast<uint64_t>(widget.m_css.alignItems) << 48 | static_cast<uint64_t>(widget.m_css.alignContent) << 56);
        mix(hash, static_cast<uint64_t>(static_cast<uint32_t>(widget.m_css.rowGap)) << 32 |
                      static_cast<uint32_t>(widget.m_css.columnGap));
        mix(hash, static_cast<uint64_t>(static_cast<uint32_t>(widget.m_css.order)) << 32 |
                      static_cast<uint32_t>(widget.m_css.alignSelf));
        // The exact bits of the floats are used, since converting to integers would make 0.25 and
        // 0.5 both 0.
        mix(hash, static_cast<uint64_t>(std::bit_cast<uint32_t>(widget.m_css.flexGrow)) << 32 |
                      std::bit_cast<uint32_t>(widget.m_css.flexShrink));
        mix(hash, static_cast<uint64_t>(std::bit_cast<uint32_t>(widget.m_css.flexBasis.value)) << 8 |
                      static_cast<uint64_t>(widget.m_css.flexBasis.unit));
        mix(hash, static_cast<uint64_t>(static_cast<uint32_t>(widget.m_minSize.width())) << 32 |
                      static_cast<uint32_t>(widget.m_minSize.height()));
        mix(hash, static_cast<uint64_t>(static_cast<uint32_t>(widget.m_maxSize.width())) << 32 |
                      static_cast<uint32_t>(widget.m_maxSize.height()));
        mix(hash, static_cast<uint64_t>(widget.m_autoMargin.top) | static_cast<uint64_t>(widget.m_autoMargin.bottom) << 1 |
                      static_cast<uint64_t>(widget.m_autoMargin.left) << 2 |
                      static_cast<uint64_t>(widget.m_autoMargin.right) << 3);
        if (withLengths) {
            mixLength(widget.m_css.width);
            mixLength(widget.m_css.height);
        }
        mixEdges(widget.m_margin);
        mixEdges(widget.m_padding);
        mixEdges(widget.m_borderWidth);
    };
    mixWidget(container, false);
    for (const UIWidgetPtr& child : container.m_children) {
        // The address tells a replaced or moved child from the one before, even when their styles
        // are equal. A null child still mixes in a value.
        mix(hash, reinterpret_cast<uintptr_t>(child.get()));
        if (child)
            mixWidget(*child, true);
    }
    return hash;
}

// Runs after the pass, so the fingerprint includes the sizes the pass itself gave the children,
// which is the state trySkip will find if nothing changes.
void FlexLayoutPass::remember(UIWidget& container)
{
    // Checked here as well as in trySkip, which returns before its own check while skipping is
    // off.
    if (flexState.memoEpoch != htmlLayoutEpoch()) {
        flexState.memos.clear();
        flexState.memoEpoch = htmlLayoutEpoch();
    }
    FlexPassMemo& memo = flexState.memos[&container];
    memo.owner = container.asWidgetPtr();
    memo.rect = container.m_rect;
    memo.fingerprint = fingerprintOf(container);
}

// Records a widget whose descendants must be measured again, at the current depth. A widget at or
// below a recorded one adds nothing; one above recorded ones replaces them: with two siblings
// recorded, marking their parent leaves just the parent. Outside a pass nothing is recorded.
void FlexLayoutPass::markForRelayout(const UIWidgetPtr& widget)
{
    const int32_t d = flexState.depth;
    if (d <= 0 || d > MaxFlexDepth || !widget || widget->isDestroyed())
        return;
    auto& list = flexState.marks[d];
    auto& set = flexState.markSets[d];
    if (set.contains(widget.get()))
        return;
    for (const UIWidget* ancestor = parentOf(widget.get()); ancestor; ancestor = parentOf(ancestor)) {
        if (set.contains(ancestor))
            return;
    }
    // Only the topmost recorded widgets stay: their flush covers the rest.
    for (UIWidgetPtr& entry : list) {
        if (!entry)
            continue;
        bool below = false;
        for (const UIWidget* ancestor = parentOf(entry.get()); ancestor && !below; ancestor = parentOf(ancestor))
            below = ancestor == widget.get();
        // A dropped entry is set to null instead of being erased, so the loop can go on over the
        // list; the flush passes over nulls.
        if (entry->isDestroyed() || below) {
            set.erase(entry.get());
            entry.reset();
        }
    }
    list.push_back(widget);
    set.insert(widget.get());
}

// Empties the current level's marks, both at the end of a pass and in the middle of one, when
// stretchColumnItem needs the sizes renewed at once.
void FlexLayoutPass::flushRelayoutMarks()
{
    const int32_t d = flexState.depth;
    if (d <= 0 || d > MaxFlexDepth)
        return;
    // Invalidation runs no script, so the level's list stays as it is.
    auto& list = flexState.marks[d];
    auto& set = flexState.markSets[d];
    for (const UIWidgetPtr& entry : list) {
        if (entry && set.erase(entry.get()) > 0 && !entry->isDestroyed())
            invalidateDescendantSizes(*entry);
    }
    list.clear();
    set.clear();
}

// Sets the sizes below the widget pending again, walking the tree with a list instead of
// recursion. The widget's own width and height stay as they are.
void FlexLayoutPass::invalidateDescendantSizes(const UIWidget& widget)
{
    forgetFlexPasses(&widget);
    std::vector<const UIWidget*> pending{&widget};
    while (!pending.empty()) {
        const UIWidget* current = pending.back();
        pending.pop_back();
        for (const UIWidgetPtr& child : current->m_children) {
            // A child that is not displayed is passed over together with everything below it.
            if (!child || child->isDestroyed() || child->m_css.display == DisplayType::None)
                continue;
            // Just the lengths that follow from content or from a surrounding size are reset;
            // others, such as pixels, keep their result.
            for (CssLength* length : {&child->m_css.width, &child->m_css.height}) {
                if (length->unit == CssUnit::Auto || length->unit == CssUnit::FitContent ||
                    length->unit == CssUnit::Percent) {
                    length->pending = true;
                    length->epoch = 0;
                }
            }
            if (!child->m_children.empty())
                pending.push_back(child.get());
        }
    }
}

// Runs the pass in steps that build on each other: items are collected and broken into lines,
// sized along the main axis, then across it, and only then placed. Cross sizes are computed before
// the main axis and, for a row, once more after it.
void FlexLayoutPass::layout()
{
    setup();
    collectItems();
    // Without items in the flow there are no lines to build, which lines.front() and the later
    // steps count on; only absolute children are left to size.
    if (items.empty()) {
        sizeAbsoluteChildren();
        return;
    }
    // Items mostly come in order: sorting would only move them about.
    const auto byOrder = [](const FlexItem& a, const FlexItem& b) {
        return a.order != b.order ? a.order < b.order : a.index < b.index;
    };
    if (!std::ranges::is_sorted(items, byOrder))
        std::ranges::stable_sort(items, byOrder);
    buildLines();
    computeLineCrossSizes();

    const CssLength& crossLength = row ? c.m_css.height : c.m_css.width;
    crossContentSized = isContentSizedAxis(c.m_css.display, row, crossLength);
    // Inside a flex parent, a cross size the container already has counts as given and is not
    // replaced by that of its content.
    if (inFlexParent && crossSize > 0)
        crossContentSized = false;
    if (crossContentSized) {
        // The limits include the paddings and the lines do not, so the paddings come off first: a
        // minimum of 80 with paddings of 10 and 10 raises lines totalling 45 to 60.
        double v = linesTotal;
        const double crossPaddings = crossStartPadding + crossEndPadding;
        const int32_t minimum = row ? c.m_minSize.height() : c.m_minSize.width();
        const int32_t maximum = row ? c.m_maxSize.height() : c.m_maxSize.width();
        if (minimum > 0)
            v = std::max(v, std::max(0.0, minimum - crossPaddings));
        if (maximum > 0)
            v = std::min(v, std::max(0.0, maximum - crossPaddings));
        availableCross = std::max(0.0, v);
    }
    // A single line takes the whole given cross size, so its items align within the container and
    // not just within the tallest of them.
    if (!crossContentSized && lines.size() == 1)
        lines.front().crossSize = std::max(0.0, availableCross);

    double largestUsed = 0;
    for (FlexLine& line : lines) {
        layoutMainAxis(line);
        largestUsed = std::max(largestUsed, line.usedMain);
    }
    // A main axis sized by its content is as long as its longest line: lines using 120 and 90 give
    // 120.
    if (mainContentSized)
        availableMain = largestUsed;

    // In a row the widths are settled only now, and content that wraps can change height with
    // them, so items and lines are measured across again.
    if (row) {
        remeasureRowCrossSizes();
        computeLineCrossSizes();
    }
    // For a row the line sizes have just been computed anew, so the single line is given the full
    // cross size again.
    if (!crossContentSized && lines.size() == 1)
        lines.front().crossSize = std::max(0.0, availableCross);
    // The gap lies only between lines: three lines of 20 with a gap of 5 total 70.
    linesTotal = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        linesTotal += lines[i].crossSize + (i > 0 ? crossGap : 0);

    distributeLines();
    placeCrossAxis();
    applyRects();
    sizeContainerFromContent();
    followUp();
}

// Translates the container's style into main and cross terms, so that later steps need not ask
// about the direction each time. The available sizes are without paddings and never negative.
void FlexLayoutPass::setup()
{
    const bool column = isColumnDirection(c.m_css.flexDirection);
    row = !column;
    reverse = c.m_css.flexDirection == FlexDirection::RowReverse || c.m_css.flexDirection == FlexDirection::ColumnReverse;
    wrapReverse = c.m_css.flexWrap == FlexWrap::WrapReverse;
    wraps = c.m_css.flexWrap != FlexWrap::NoWrap;
    const UIWidget* parent = parentOf(&c);
    // An absolutely positioned container is out of its parent's flow and so does not count as a
    // flex item.
    inFlexParent = parent && c.m_css.positionType != PositionType::Absolute && isFlexDisplay(parent->m_css.display);
    parentIsColumn = inFlexParent && isColumnDirection(parent->m_css.flexDirection);

    mainSize = row ? c.getWidth() : c.getHeight();
    crossSize = row ? c.getHeight() : c.getWidth();
    const double minMain = row ? c.m_minSize.width() : c.m_minSize.height();
    const double maxMain = row ? c.m_maxSize.width() : c.m_maxSize.height();
    mainStartPadding = row ? c.m_padding.left : c.m_padding.top;
    mainEndPadding = row ? c.m_padding.right : c.m_padding.bottom;
    crossStartPadding = row ? c.m_padding.top : c.m_padding.left;
    crossEndPadding = row ? c.m_padding.bottom : c.m_padding.right;
    const double mainPaddings = mainStartPadding + mainEndPadding;
    // A limit below 1 means none: the minimum becomes 0 and the maximum unbounded. Others lose the
    // paddings, so a minimum of 100 with paddings of 20 leaves 80.
    innerMinMain = minMain < 1 ? 0 : std::max(0.0, minMain - mainPaddings);
    innerMaxMain = maxMain < 1 ? Unbounded : std::max(0.0, maxMain - mainPaddings);

    mainContentSized = isContentSizedAxis(c.m_css.display, column, row ? c.m_css.width : c.m_css.height);
    // When parent and container run the same way, a size already present along that axis counts as
    // given.
    if (inFlexParent && mainSize > 0 && column == parentIsColumn)
        mainContentSized = false;
    availableMain = std::max(0.0, mainSize - mainPaddings);
    availableCross = std::max(0.0, crossSize - crossStartPadding - crossEndPadding);

    const auto widthFromAncestors = [this, mainPaddings] {
        double width = ancestorAvailableWidth();
        // Negative margins count as 0, so they do not widen the room taken from the ancestors.
        width -= std::max(0, c.m_margin.left) + std::max(0, c.m_margin.right);
        width = std::max(0.0, width);
        return std::max(0.0, width - mainPaddings);
    };
    const auto widthGiven = [this] {
        if (!c.m_htmlNode)
            return false;
        // Asks the node's style text because measureByContent and stretchColumnItem change
        // m_css.width for a time.
        const std::string width = c.m_htmlNode->getStyle("width");
        return !width.empty() && width != "auto";
    };
    // A flex row outside a flex parent and without a width of its own fills the width its
    // ancestors offer. If they offer none, the room from its present size stays.
    if (row && c.m_css.display == DisplayType::Flex && !inFlexParent && !widthGiven()) {
        if (const double width = widthFromAncestors(); width > 0)
            availableMain = width;
        mainContentSized = false;
    }
    // Lines cannot be broken sensibly against no room at all, so a wrapping row falls back to the
    // width of its ancestors.
    if (wraps && row && availableMain <= 0) {
        if (const double width = widthFromAncestors(); width > 0)
            availableMain = width;
    }
    // Items in a row are separated by the column gap and its lines by the row gap; in a column it
    // is the other way round.
    mainGap = row ? c.m_css.columnGap : c.m_css.rowGap;
    crossGap = row ? c.m_css.rowGap : c.m_css.columnGap;
}

// Finds the narrowest positive inner width among the ancestors, up to and including the nearest
// with a width in pixels or percent. An automatic parent with 300 inside a pixel-sized one with
// 250 gives 250; no positive width gives 0.
int32_t FlexLayoutPass::ancestorAvailableWidth()
{
    // A negative value means not worked out yet, so a result of 0 is kept for the pass as well.
    if (cachedAncestorWidth >= 0)
        return cachedAncestorWidth;
    int32_t result = 0;
    for (const UIWidget* ancestor = parentOf(&c); ancestor; ancestor = parentOf(ancestor)) {
        const int64_t inner =
            std::max<int64_t>(0, int64_t{ancestor->getWidth()} - ancestor->m_padding.left - ancestor->m_padding.right);
        if (inner > 0)
            result = result == 0 ? static_cast<int32_t>(inner) : static_cast<int32_t>(std::min<int64_t>(result, inner));
        // Tested after the minimum is taken, so that the ancestor ending the climb still counts.
        if (ancestor->m_css.width.unit == CssUnit::Px || ancestor->m_css.width.unit == CssUnit::Percent)
            break;
    }
    cachedAncestorWidth = result;
    return result;
}

// Measures the child as if the chosen length were fit-content. Just the unit is put back
// afterwards; the size found stays for the caller to read.
void FlexLayoutPass::measureByContent(UIWidget& child, bool width) const
{
    CssLength& length = width ? child.m_css.width : child.m_css.height;
    const CssUnit unit = length.unit;
    length.pending = true;
    length.epoch = 0;
    length.unit = CssUnit::FitContent;
    child.computeHtmlSize();
    CssLength& after = width ? child.m_css.width : child.m_css.height;
    after.unit = unit;
}

// Measures a column's stretched item at the width it will get, so that its height fits the content
// wrapped at that width. Items aligned otherwise are left alone.
void FlexLayoutPass::stretchColumnItem(UIWidget& child, const FlexItem& item, double crossBorder) const
{
    const AlignSelf align = effectiveAlignSelf(item.alignSelf, c.m_css.alignItems);
    if (align != AlignSelf::Stretch)
        return;
    const double marginLeft = child.m_margin.left;
    const double marginRight = child.m_margin.right;
    // With 200 available, margins of 10 and 10 and borders of 4, the width set is 176.
    const int32_t stretched =
        std::max(0, roundToInt(roundToInt(std::max(0.0, availableCross - marginLeft - marginRight)) - crossBorder));
    // Put back at the end, so the pixel width set here for measuring does not pass for the item's
    // own style later.
    const CssLength saved = child.m_css.width;
    child.setWidth(stretched);
    child.m_css.width.unit = CssUnit::Px;
    child.m_css.width.value = stretched;
    child.m_css.width.pixels = stretched;
    child.m_css.width.pending = false;
    if (isAutoLength(child.m_css.height)) {
        child.m_css.height.pending = true;
        child.m_css.height.epoch = 0;
    }
    // Flushed at once instead of at the end of the pass, because computeHtmlSize right after it
    // needs the descendants' sizes pending.
    markForRelayout(child.asWidgetPtr());
    flushRelayoutMarks();
    child.computeHtmlSize();
    child.m_css.width = saved;
}

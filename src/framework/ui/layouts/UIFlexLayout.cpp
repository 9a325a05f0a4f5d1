// The flex pass: a flex container's in-flow children laid out in lines along
// its main axis, with this system's own rules for sizing, rounding and
// re-measuring content that wraps.
#include "framework/ui/layouts/UIFlexLayout.h"

#include "framework/core/Logger.h"
#include "framework/ui/UIWidget.h"
#include "framework/ui/html/HtmlLayoutQueue.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace {

bool isColumnDirection(FlexDirection direction)
{
    return direction == FlexDirection::Column || direction == FlexDirection::ColumnReverse;
}

// Auto or fit-content: a length the content decides.
bool isAutoLength(const CssLength& length)
{
    return length.unit == CssUnit::Auto || length.unit == CssUnit::FitContent;
}

constexpr double Unbounded = std::numeric_limits<double>::max();

// Rounds half away from zero, held in the int range first.
int32_t roundToInt(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double low = std::numeric_limits<int32_t>::min();
    constexpr double high = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::lround(std::clamp(value, low, high)));
}

// The maximum wins when the minimum exceeds it.
double clampSize(double value, double low, double high)
{
    return std::min(std::max(value, low), high);
}

double maxSizeOrUnbounded(int32_t size)
{
    return size <= 0 ? Unbounded : size;
}

double minSizeOrZero(int32_t size)
{
    return std::max(size, 0);
}

double resolveCssLength(const CssLength& length, double available)
{
    switch (length.unit) {
        case CssUnit::Px: return length.value;
        case CssUnit::Percent: return available > 0 ? available * length.value / 100.0 : 0;
        default: return -1;
    }
}

// Whether a container's size along one axis follows its content; the flag
// makes an auto length content-sized.
bool isContentSizedAxis(DisplayType display, bool flag, const CssLength& length)
{
    switch (length.unit) {
        case CssUnit::FitContent: return true;
        case CssUnit::Auto: return flag || display == DisplayType::InlineFlex;
        default: return false;
    }
}

AlignSelf effectiveAlignSelf(AlignSelf own, AlignItems containerAlign)
{
    return own == AlignSelf::Auto ? alignItemsToAlignSelf(containerAlign) : own;
}

struct FlexItem
{
    UIWidgetPtr widget;
    uint64_t index = 0;
    int32_t order = 0;
    float grow = 0.0f;
    float shrink = 0.0f;
    FlexBasis basis;
    AlignSelf alignSelf = AlignSelf::Auto;
    double baseSize = 0;
    double mainSize = 0;
    double minMain = 0;
    double maxMain = Unbounded;
    double contentCrossSize = 0;
    double minCross = 0;
    double maxCross = Unbounded;
    double mainStartMargin = 0;
    double mainEndMargin = 0;
    double crossStartMargin = 0;
    double crossEndMargin = 0;
    bool autoMainStart = false;
    bool autoMainEnd = false;
    double contentMainSize = 0;
    double mainPosition = 0;
    double crossPosition = 0;
    double crossSize = 0;
    bool stretchable = false;
    bool rectChanged = false;

    double outerMain() const { return mainStartMargin + mainSize + mainEndMargin; }
};

struct FlexLine
{
    std::vector<size_t> items;
    double crossSize = 0;
    double usedMain = 0;
    double crossPosition = 0;
};

// What a finished pass left, to know whether a nested pass may be skipped.
struct FlexPassMemo
{
    std::weak_ptr<UIWidget> owner;
    Rect rect;
    uint64_t fingerprint = 0;
};

struct FlexThreadState
{
    int32_t depth = 0;
    // Per depth level 1 to 32: the widgets whose subtrees wait for invalidation.
    std::array<std::vector<UIWidgetPtr>, MaxFlexDepth + 1> marks;
    std::array<absl::flat_hash_set<const UIWidget*>, MaxFlexDepth + 1> markSets;
    absl::flat_hash_map<const UIWidget*, FlexPassMemo> memos;
    int32_t memoEpoch = -1;
    uint64_t passes = 0;
    bool skipping = true;
};

thread_local FlexThreadState flexState;

void mix(uint64_t& hash, uint64_t value)
{
    hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
}

}

// The pass and its helpers reach the widget's CSS and flex state directly.
class FlexLayoutPass
{
public:
    static void run(UIWidget& container);
    static FlexStyle styleOf(const UIWidget& widget);
    static void invalidateDescendantSizes(const UIWidget& widget);
    static void markForRelayout(const UIWidgetPtr& widget);
    static void flushRelayoutMarks();
    static void forget(const UIWidget* widget)
    {
        if (flexState.memos.empty())
            return;
        for (; widget; widget = parentOf(widget))
            flexState.memos.erase(widget);
    }
    static const UIWidget* parentOf(const UIWidget* widget) { return widget->m_parent.get(); }

private:
    explicit FlexLayoutPass(UIWidget& container) : c(container) {}

    void layout();
    void setup();
    int32_t ancestorAvailableWidth();
    void collectItems();
    void measureByContent(UIWidget& child, bool width) const;
    void stretchColumnItem(UIWidget& child, const FlexItem& item, double crossBorder) const;
    void buildLines();
    void computeLineCrossSizes();
    void layoutMainAxis(FlexLine& line);
    void resolveFlexibleLengths(const FlexLine& line, int32_t autoMargins, double free);
    void growFlexItems(const FlexLine& line, double free);
    void shrinkFlexItems(const FlexLine& line, double free);
    void remeasureRowCrossSizes();
    void distributeLines();
    void placeCrossAxis();
    void applyRects();
    void sizeContainerFromContent();
    void followUp();
    void sizeAbsoluteChildren() const;
    double usedMainOf(const FlexLine& line) const;

    static bool trySkip(UIWidget& container);
    static uint64_t fingerprintOf(const UIWidget& container);
    static void remember(UIWidget& container);

    UIWidget& c;
    bool row = true;
    bool reverse = false;
    bool wraps = false;
    bool wrapReverse = false;
    bool inFlexParent = false;
    bool parentIsColumn = false;
    double mainSize = 0;
    double crossSize = 0;
    double innerMinMain = 0;
    double innerMaxMain = Unbounded;
    bool mainContentSized = false;
    bool crossContentSized = false;
    double availableMain = 0;
    double availableCross = 0;
    double mainGap = 0;
    double crossGap = 0;
    double mainStartPadding = 0;
    double mainEndPadding = 0;
    double crossStartPadding = 0;
    double crossEndPadding = 0;
    int32_t cachedAncestorWidth = -1;
    double linesTotal = 0;
    std::vector<FlexItem> items;
    std::vector<FlexLine> lines;
};

uint64_t flexPassCount()
{
    return flexState.passes;
}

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

void FlexLayoutPass::run(UIWidget& container)
{
    if (container.m_css.inFlexLayout)
        return;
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
    forgetFlexPasses(parentOf(&container));
    struct ExitActions
    {
        UIWidget& container;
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
    if (memo.owner.lock().get() != &container || memo.rect.getSize() != container.m_rect.getSize() ||
        memo.fingerprint != fingerprintOf(container))
        return false;
    // Only moved: what the pass placed moves with it, as a pass would place it.
    if (memo.rect.getTopLeft() != container.m_rect.getTopLeft()) {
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
        mix(hash, static_cast<uint64_t>(length.unit) | (static_cast<uint64_t>(static_cast<uint32_t>(length.value)) << 16));
    };
    const auto mixEdges = [&hash](const UIWidget::Edges& edges) {
        mix(hash, static_cast<uint64_t>(static_cast<uint32_t>(edges.top)) << 32 | static_cast<uint32_t>(edges.bottom));
        mix(hash, static_cast<uint64_t>(static_cast<uint32_t>(edges.left)) << 32 | static_cast<uint32_t>(edges.right));
    };
    // The container's own lengths are left out: a follow-up pass lays it out
    // with its size as pixels, which gives what its last pass gave.
    const auto mixWidget = [&](const UIWidget& widget, bool withLengths) {
        mix(hash, static_cast<uint64_t>(static_cast<uint32_t>(widget.m_rect.getWidth())) << 32 |
                      static_cast<uint32_t>(widget.m_rect.getHeight()));
        mix(hash, static_cast<uint64_t>(widget.m_css.display) | static_cast<uint64_t>(widget.m_css.positionType) << 8 |
                      static_cast<uint64_t>(widget.m_css.inFlow) << 16 | static_cast<uint64_t>(widget.m_css.flexDirection) << 24 |
                      static_cast<uint64_t>(widget.m_css.flexWrap) << 32 | static_cast<uint64_t>(widget.m_css.justifyContent) << 40 |
                      static_cast<uint64_t>(widget.m_css.alignItems) << 48 | static_cast<uint64_t>(widget.m_css.alignContent) << 56);
        mix(hash, static_cast<uint64_t>(static_cast<uint32_t>(widget.m_css.rowGap)) << 32 |
                      static_cast<uint32_t>(widget.m_css.columnGap));
        mix(hash, static_cast<uint64_t>(static_cast<uint32_t>(widget.m_css.order)) << 32 |
                      static_cast<uint32_t>(widget.m_css.alignSelf));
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
        mix(hash, reinterpret_cast<uintptr_t>(child.get()));
        if (child)
            mixWidget(*child, true);
    }
    return hash;
}

void FlexLayoutPass::remember(UIWidget& container)
{
    if (flexState.memoEpoch != htmlLayoutEpoch()) {
        flexState.memos.clear();
        flexState.memoEpoch = htmlLayoutEpoch();
    }
    FlexPassMemo& memo = flexState.memos[&container];
    memo.owner = container.asWidgetPtr();
    memo.rect = container.m_rect;
    memo.fingerprint = fingerprintOf(container);
}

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
        if (entry->isDestroyed() || below) {
            set.erase(entry.get());
            entry.reset();
        }
    }
    list.push_back(widget);
    set.insert(widget.get());
}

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

void FlexLayoutPass::invalidateDescendantSizes(const UIWidget& widget)
{
    forgetFlexPasses(&widget);
    std::vector<const UIWidget*> pending{&widget};
    while (!pending.empty()) {
        const UIWidget* current = pending.back();
        pending.pop_back();
        for (const UIWidgetPtr& child : current->m_children) {
            if (!child || child->isDestroyed() || child->m_css.display == DisplayType::None)
                continue;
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

void FlexLayoutPass::layout()
{
    setup();
    collectItems();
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
    if (inFlexParent && crossSize > 0)
        crossContentSized = false;
    if (crossContentSized) {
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
    if (!crossContentSized && lines.size() == 1)
        lines.front().crossSize = std::max(0.0, availableCross);

    double largestUsed = 0;
    for (FlexLine& line : lines) {
        layoutMainAxis(line);
        largestUsed = std::max(largestUsed, line.usedMain);
    }
    if (mainContentSized)
        availableMain = largestUsed;

    if (row) {
        remeasureRowCrossSizes();
        computeLineCrossSizes();
    }
    if (!crossContentSized && lines.size() == 1)
        lines.front().crossSize = std::max(0.0, availableCross);
    linesTotal = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        linesTotal += lines[i].crossSize + (i > 0 ? crossGap : 0);

    distributeLines();
    placeCrossAxis();
    applyRects();
    sizeContainerFromContent();
    followUp();
}

void FlexLayoutPass::setup()
{
    const bool column = isColumnDirection(c.m_css.flexDirection);
    row = !column;
    reverse = c.m_css.flexDirection == FlexDirection::RowReverse || c.m_css.flexDirection == FlexDirection::ColumnReverse;
    wrapReverse = c.m_css.flexWrap == FlexWrap::WrapReverse;
    wraps = c.m_css.flexWrap != FlexWrap::NoWrap;
    const UIWidget* parent = parentOf(&c);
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
    innerMinMain = minMain < 1 ? 0 : std::max(0.0, minMain - mainPaddings);
    innerMaxMain = maxMain < 1 ? Unbounded : std::max(0.0, maxMain - mainPaddings);

    mainContentSized = isContentSizedAxis(c.m_css.display, column, row ? c.m_css.width : c.m_css.height);
    if (inFlexParent && mainSize > 0 && column == parentIsColumn)
        mainContentSized = false;
    availableMain = std::max(0.0, mainSize - mainPaddings);
    availableCross = std::max(0.0, crossSize - crossStartPadding - crossEndPadding);

    const auto widthFromAncestors = [this, mainPaddings] {
        double width = ancestorAvailableWidth();
        width -= std::max(0, c.m_margin.left) + std::max(0, c.m_margin.right);
        width = std::max(0.0, width);
        return std::max(0.0, width - mainPaddings);
    };
    const auto widthGiven = [this] {
        if (!c.m_htmlNode)
            return false;
        const std::string width = c.m_htmlNode->getStyle("width");
        return !width.empty() && width != "auto";
    };
    if (row && c.m_css.display == DisplayType::Flex && !inFlexParent && !widthGiven()) {
        if (const double width = widthFromAncestors(); width > 0)
            availableMain = width;
        mainContentSized = false;
    }
    if (wraps && row && availableMain <= 0) {
        if (const double width = widthFromAncestors(); width > 0)
            availableMain = width;
    }
    mainGap = row ? c.m_css.columnGap : c.m_css.rowGap;
    crossGap = row ? c.m_css.rowGap : c.m_css.columnGap;
}

int32_t FlexLayoutPass::ancestorAvailableWidth()
{
    if (cachedAncestorWidth >= 0)
        return cachedAncestorWidth;
    int32_t result = 0;
    for (const UIWidget* ancestor = parentOf(&c); ancestor; ancestor = parentOf(ancestor)) {
        const int64_t inner =
            std::max<int64_t>(0, int64_t{ancestor->getWidth()} - ancestor->m_padding.left - ancestor->m_padding.right);
        if (inner > 0)
            result = result == 0 ? static_cast<int32_t>(inner) : static_cast<int32_t>(std::min<int64_t>(result, inner));
        if (ancestor->m_css.width.unit == CssUnit::Px || ancestor->m_css.width.unit == CssUnit::Percent)
            break;
    }
    cachedAncestorWidth = result;
    return result;
}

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

void FlexLayoutPass::stretchColumnItem(UIWidget& child, const FlexItem& item, double crossBorder) const
{
    const AlignSelf align = effectiveAlignSelf(item.alignSelf, c.m_css.alignItems);
    if (align != AlignSelf::Stretch)
        return;
    const double marginLeft = child.m_margin.left;
    const double marginRight = child.m_margin.right;
    const int32_t stretched =
        std::max(0, roundToInt(roundToInt(std::max(0.0, availableCross - marginLeft - marginRight)) - crossBorder));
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
    markForRelayout(child.asWidgetPtr());
    flushRelayoutMarks();
    child.computeHtmlSize();
    child.m_css.width = saved;
}

void FlexLayoutPass::collectItems()
{
    const UIWidgetList children = c.m_children;
    items.reserve(children.size());
    for (const UIWidgetPtr& child : children) {
        if (!child || child->m_css.display == DisplayType::None || child->m_css.positionType == PositionType::Absolute ||
            !child->m_css.inFlow)
            continue;
        child->computeHtmlSize();
        // The size pass may run scripts that took the child away.
        if (child->isDestroyed())
            continue;

        FlexItem item;
        item.widget = child;
        item.index = items.size();
        item.order = child->m_css.order;
        item.grow = std::max(0.0f, child->m_css.flexGrow);
        item.shrink = std::max(0.0f, child->m_css.flexShrink);
        item.basis = child->m_css.flexBasis;
        item.alignSelf = child->m_css.alignSelf;

        const double mainBorder = row ? child->m_borderWidth.left + child->m_borderWidth.right
                                      : child->m_borderWidth.top + child->m_borderWidth.bottom;
        const double crossBorder = row ? child->m_borderWidth.top + child->m_borderWidth.bottom
                                       : child->m_borderWidth.left + child->m_borderWidth.right;
        const bool crossAuto = isAutoLength(row ? child->m_css.height : child->m_css.width);

        if (!row && wraps && crossAuto)
            measureByContent(*child, true);
        if (!row && !wraps && availableCross > 0 && crossAuto)
            stretchColumnItem(*child, item, crossBorder);
        if ((item.basis.unit == FlexBasisUnit::Auto || item.basis.unit == FlexBasisUnit::Content) &&
            isAutoLength(row ? child->m_css.width : child->m_css.height))
            measureByContent(*child, row);

        const CssLength& mainLength = row ? child->m_css.width : child->m_css.height;
        const CssLength& crossLength = row ? child->m_css.height : child->m_css.width;
        item.contentMainSize = resolveCssLength(mainLength, availableMain);
        if (item.contentMainSize < 0)
            item.contentMainSize = (row ? child->getWidth() : child->getHeight()) + mainBorder;
        double contentCross = resolveCssLength(crossLength, availableCross);
        if (contentCross < 0)
            contentCross = (row ? child->getHeight() : child->getWidth()) + crossBorder;
        item.contentCrossSize = contentCross;

        switch (item.basis.unit) {
            case FlexBasisUnit::Pixels: item.baseSize = item.basis.value; break;
            case FlexBasisUnit::Percent:
                item.baseSize = availableMain > 0 ? availableMain * item.basis.value / 100.0 : 0;
                break;
            default: item.baseSize = item.contentMainSize; break;
        }
        item.minMain = minSizeOrZero(row ? child->m_minSize.width() : child->m_minSize.height());
        item.maxMain = maxSizeOrUnbounded(row ? child->m_maxSize.width() : child->m_maxSize.height());
        item.mainSize = clampSize(item.baseSize, item.minMain, item.maxMain);

        item.stretchable = crossAuto;
        if (!item.stretchable && child->m_htmlNode) {
            const std::string style = child->m_htmlNode->getStyle(row ? "height" : "width");
            item.stretchable = style.empty() || style == "auto";
        }
        item.minCross = minSizeOrZero(row ? child->m_minSize.height() : child->m_minSize.width());
        item.maxCross = maxSizeOrUnbounded(row ? child->m_maxSize.height() : child->m_maxSize.width());
        item.crossSize = clampSize(item.contentCrossSize, item.minCross, item.maxCross);

        if (row) {
            item.mainStartMargin = child->m_margin.left;
            item.mainEndMargin = child->m_margin.right;
            item.crossStartMargin = child->m_margin.top;
            item.crossEndMargin = child->m_margin.bottom;
            item.autoMainStart = child->m_autoMargin.left;
            item.autoMainEnd = child->m_autoMargin.right;
        } else {
            item.mainStartMargin = child->m_margin.top;
            item.mainEndMargin = child->m_margin.bottom;
            item.crossStartMargin = child->m_margin.left;
            item.crossEndMargin = child->m_margin.right;
            item.autoMainStart = child->m_autoMargin.top;
            item.autoMainEnd = child->m_autoMargin.bottom;
        }
        if (reverse) {
            std::swap(item.mainStartMargin, item.mainEndMargin);
            std::swap(item.autoMainStart, item.autoMainEnd);
        }
        items.push_back(std::move(item));
    }
}

void FlexLayoutPass::buildLines()
{
    FlexLine current;
    double running = 0;
    const bool breakLines = wraps && availableMain > 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const double outer = items[i].outerMain();
        if (breakLines && !current.items.empty()) {
            // Half a pixel of rounding noise does not push an item to the next line.
            if (running + mainGap + outer - 0.5 > availableMain) {
                lines.push_back(std::move(current));
                current = FlexLine();
                running = 0;
            } else {
                running += mainGap;
            }
        }
        current.items.push_back(i);
        running += outer;
    }
    if (!current.items.empty())
        lines.push_back(std::move(current));
}

void FlexLayoutPass::computeLineCrossSizes()
{
    linesTotal = 0;
    for (size_t l = 0; l < lines.size(); ++l) {
        FlexLine& line = lines[l];
        line.crossSize = 0;
        for (const size_t i : line.items) {
            const FlexItem& item = items[i];
            line.crossSize = std::max(line.crossSize, item.crossSize + item.crossStartMargin + item.crossEndMargin);
        }
        linesTotal += line.crossSize + (l > 0 ? crossGap : 0);
    }
}

double FlexLayoutPass::usedMainOf(const FlexLine& line) const
{
    double used = 0;
    for (const size_t i : line.items)
        used += items[i].outerMain();
    return used + mainGap * (static_cast<double>(line.items.size()) - 1);
}

void FlexLayoutPass::layoutMainAxis(FlexLine& line)
{
    double used = usedMainOf(line);
    int32_t autoMargins = 0;
    for (const size_t i : line.items)
        autoMargins += (items[i].autoMainStart ? 1 : 0) + (items[i].autoMainEnd ? 1 : 0);
    const auto targetFor = [this](double usedMain) {
        return mainContentSized ? std::min(std::max(usedMain, innerMinMain), innerMaxMain) : availableMain;
    };
    double target = targetFor(used);
    double free = target - used;
    if (mainContentSized) {
        for (const size_t i : line.items) {
            FlexItem& item = items[i];
            if (item.contentMainSize > item.mainSize)
                item.mainSize = clampSize(item.contentMainSize, item.minMain, item.maxMain);
        }
        used = usedMainOf(line);
        target = targetFor(used);
        free = target - used;
    }
    resolveFlexibleLengths(line, autoMargins, free);
    used = usedMainOf(line);
    free = target - used;
    line.usedMain = used;

    double spacing = mainGap;
    double offset = 0;
    const auto n = static_cast<double>(line.items.size());
    const double positive = std::max(0.0, free);
    switch (c.m_css.justifyContent) {
        case JustifyContent::FlexEnd: offset = free; break;
        case JustifyContent::Center: offset = free / 2; break;
        case JustifyContent::SpaceBetween:
            if (n > 1)
                spacing = mainGap + positive / (n - 1);
            break;
        case JustifyContent::SpaceAround:
            if (n > 0) {
                spacing = mainGap + positive / n;
                offset = spacing / 2;
            }
            break;
        case JustifyContent::SpaceEvenly:
            spacing = mainGap + positive / (n + 1);
            offset = spacing;
            break;
        default: break;
    }

    // The margins were swapped for a reversed direction, so each side's
    // margin still lies toward its own edge.
    double cursor = reverse ? target - offset : offset;
    for (size_t k = 0; k < line.items.size(); ++k) {
        FlexItem& item = items[line.items[k]];
        if (k > 0)
            cursor += reverse ? -spacing : spacing;
        if (!reverse) {
            cursor += item.mainStartMargin;
            item.mainPosition = cursor;
            cursor += item.mainSize + item.mainEndMargin;
        } else {
            cursor -= item.mainStartMargin;
            cursor -= item.mainSize;
            item.mainPosition = cursor;
            cursor -= item.mainEndMargin;
        }
    }
}

void FlexLayoutPass::resolveFlexibleLengths(const FlexLine& line, int32_t autoMargins, double free)
{
    // Auto margins take all positive free space before anything grows.
    if (autoMargins > 0 && free > 0) {
        const double share = free / autoMargins;
        for (const size_t i : line.items) {
            FlexItem& item = items[i];
            if (item.autoMainStart)
                item.mainStartMargin = share;
            if (item.autoMainEnd)
                item.mainEndMargin = share;
        }
        free = 0;
    }
    if (free > 0)
        growFlexItems(line, free);
    else if (free < 0)
        shrinkFlexItems(line, free);
}

void FlexLayoutPass::growFlexItems(const FlexLine& line, double free)
{
    std::vector<bool> frozen(line.items.size(), false);
    while (free > 0.1) {
        double sum = 0;
        for (size_t k = 0; k < line.items.size(); ++k)
            sum += frozen[k] ? 0 : items[line.items[k]].grow;
        if (sum <= 0)
            return;
        const double share = free / sum;
        bool frozeAny = false;
        for (size_t k = 0; k < line.items.size(); ++k) {
            if (frozen[k])
                continue;
            FlexItem& item = items[line.items[k]];
            double add = item.grow * share;
            double grown = item.mainSize + add;
            if (grown > item.maxMain) {
                add = item.maxMain - item.mainSize;
                grown = item.maxMain;
                frozen[k] = true;
                frozeAny = true;
            }
            item.mainSize = grown;
            free -= add;
            if (free <= 0.1)
                break;
        }
        if (!frozeAny)
            return;
    }
}

void FlexLayoutPass::shrinkFlexItems(const FlexLine& line, double free)
{
    double need = -free;
    std::vector<bool> frozen(line.items.size(), false);
    while (need > 0.1) {
        double scaled = 0;
        for (size_t k = 0; k < line.items.size(); ++k) {
            const FlexItem& item = items[line.items[k]];
            scaled += frozen[k] ? 0 : item.shrink * item.baseSize;
        }
        if (scaled <= 0)
            return;
        const double ratio = need / scaled;
        bool frozeAny = false;
        for (size_t k = 0; k < line.items.size(); ++k) {
            if (frozen[k])
                continue;
            FlexItem& item = items[line.items[k]];
            double cut = item.shrink * item.baseSize * ratio;
            double shrunk = item.mainSize - cut;
            if (shrunk < item.minMain) {
                cut = item.mainSize - item.minMain;
                shrunk = item.minMain;
                frozen[k] = true;
                frozeAny = true;
            }
            item.mainSize = shrunk;
            need -= cut;
            if (need <= 0.1)
                break;
        }
        if (!frozeAny)
            return;
    }
}

void FlexLayoutPass::remeasureRowCrossSizes()
{
    std::vector<bool> widthChanged(items.size(), false);
    for (size_t i = 0; i < items.size(); ++i) {
        FlexItem& item = items[i];
        if (!item.widget || !item.stretchable)
            continue;
        UIWidget& child = *item.widget;
        const int32_t width =
            std::max(0, roundToInt(roundToInt(item.mainSize) - static_cast<double>(child.m_borderWidth.left) - child.m_borderWidth.right));
        if (width != child.getWidth()) {
            widthChanged[i] = true;
            child.setWidth(width);
            markForRelayout(item.widget);
        }
    }
    flushRelayoutMarks();

    for (size_t i = 0; i < items.size(); ++i) {
        FlexItem& item = items[i];
        if (!item.widget || !item.stretchable)
            continue;
        UIWidget& child = *item.widget;
        if (widthChanged[i] || child.getHeight() < 1) {
            if (isFlexDisplay(child.m_css.display)) {
                const bool widthPending = child.m_css.width.pending;
                child.m_css.width.pending = false;
                child.layoutFlex();
                child.m_css.width.pending = widthPending;
            } else {
                child.updateText();
                const UIWidgetList grandchildren = child.m_children;
                for (const UIWidgetPtr& grandchild : grandchildren)
                    grandchild->computeHtmlSize();
            }
        }
        item.contentCrossSize = child.getHeight() + static_cast<double>(child.m_borderWidth.top) + child.m_borderWidth.bottom;
        item.crossSize = clampSize(item.contentCrossSize, item.minCross, item.maxCross);
    }
}

void FlexLayoutPass::distributeLines()
{
    const double free = availableCross - linesTotal;
    double spacing = crossGap;
    double offset = 0;
    const auto n = static_cast<double>(lines.size());
    const double positive = std::max(0.0, free);
    switch (c.m_css.alignContent) {
        case AlignContent::Stretch:
            if (!lines.empty() && positive > 0) {
                for (FlexLine& line : lines)
                    line.crossSize += positive / n;
            }
            break;
        case AlignContent::FlexEnd: offset = free; break;
        case AlignContent::Center: offset = free / 2; break;
        case AlignContent::SpaceBetween:
            if (n > 1)
                spacing = crossGap + positive / (n - 1);
            break;
        case AlignContent::SpaceAround:
            if (n > 0) {
                spacing = crossGap + positive / n;
                offset = spacing / 2;
            }
            break;
        case AlignContent::SpaceEvenly:
            spacing = crossGap + positive / (n + 1);
            offset = spacing;
            break;
        default: break;
    }
    double cursor = offset;
    for (size_t k = 0; k < lines.size(); ++k) {
        FlexLine& line = lines[wrapReverse ? lines.size() - 1 - k : k];
        if (k > 0)
            cursor += spacing;
        line.crossPosition = cursor;
        cursor += line.crossSize;
    }
}

void FlexLayoutPass::placeCrossAxis()
{
    for (const FlexLine& line : lines) {
        for (const size_t i : line.items) {
            FlexItem& item = items[i];
            const AlignSelf align = effectiveAlignSelf(item.alignSelf, c.m_css.alignItems);
            const double available = std::max(0.0, line.crossSize - item.crossStartMargin - item.crossEndMargin);
            if (align == AlignSelf::Stretch && item.stretchable)
                item.crossSize = clampSize(available, item.minCross, item.maxCross);
            else
                item.crossSize = std::min(clampSize(item.crossSize, item.minCross, item.maxCross), available);
            switch (align) {
                case AlignSelf::FlexEnd:
                    item.crossPosition = line.crossPosition + line.crossSize - item.crossEndMargin - item.crossSize;
                    break;
                case AlignSelf::Center:
                    item.crossPosition = line.crossPosition +
                                         (line.crossSize - item.crossSize - item.crossStartMargin - item.crossEndMargin) / 2 +
                                         item.crossStartMargin;
                    break;
                // Baseline is laid out as flex-start.
                default: item.crossPosition = line.crossPosition + item.crossStartMargin; break;
            }
        }
    }
}

void FlexLayoutPass::applyRects()
{
    const Rect& box = c.m_rect;
    const int64_t originX = int64_t{box.x1} + c.m_padding.left;
    const int64_t originY = int64_t{box.y1} + c.m_padding.top;
    for (FlexItem& item : items) {
        if (!item.widget)
            continue;
        const UIWidget& child = *item.widget;
        // Each value is rounded on its own: neighbours may be a pixel apart.
        const int32_t width = std::max(
            0, roundToInt(roundToInt(row ? item.mainSize : item.crossSize) - static_cast<double>(child.m_borderWidth.left) -
                          child.m_borderWidth.right));
        const int32_t height = std::max(
            0, roundToInt(roundToInt(row ? item.crossSize : item.mainSize) - static_cast<double>(child.m_borderWidth.top) -
                          child.m_borderWidth.bottom));
        const int32_t x = roundToInt(static_cast<double>(originX) + roundToInt(row ? item.mainPosition : item.crossPosition));
        const int32_t y = roundToInt(static_cast<double>(originY) + roundToInt(row ? item.crossPosition : item.mainPosition));
        item.rectChanged = item.widget->setRect(Rect(x, y, width, height));
    }
}

void FlexLayoutPass::sizeContainerFromContent()
{
    bool changed = false;
    const auto limit = [](double size, int32_t minimum, int32_t maximum) {
        if (minimum >= 0)
            size = std::max(size, static_cast<double>(minimum));
        if (maximum > 0)
            size = std::min(size, static_cast<double>(maximum));
        return roundToInt(size);
    };
    const auto apply = [this, &changed](bool width, int32_t size) {
        if (size == (width ? c.getWidth() : c.getHeight()))
            return;
        if (width)
            c.setWidth(size);
        else
            c.setHeight(size);
        changed = true;
    };
    if (mainContentSized) {
        const int32_t size = std::max(0, roundToInt(availableMain + mainStartPadding + mainEndPadding));
        apply(row, row ? limit(size, c.m_minSize.width(), c.m_maxSize.width())
                       : limit(size, c.m_minSize.height(), c.m_maxSize.height()));
    }
    if (crossContentSized) {
        const int32_t size = std::max(0, roundToInt(linesTotal + crossStartPadding + crossEndPadding));
        apply(!row, row ? limit(size, c.m_minSize.height(), c.m_maxSize.height())
                        : limit(size, c.m_minSize.width(), c.m_maxSize.width()));
    }
    const UIWidgetPtr parent = c.getParent();
    if (!changed || c.m_css.positionType == PositionType::Absolute || !parent)
        return;
    for (CssLength* length : {&parent->m_css.width, &parent->m_css.height}) {
        if (isAutoLength(*length)) {
            length->pending = true;
            length->epoch = 0;
        }
    }
    parent->scheduleHtmlUpdate(PropHtmlSizeDirty);
}

void FlexLayoutPass::followUp()
{
    for (const FlexItem& item : items) {
        if (item.widget && item.rectChanged && !item.widget->m_children.empty())
            markForRelayout(item.widget);
    }
    flushRelayoutMarks();
    for (const FlexItem& item : items) {
        if (!item.widget || !item.rectChanged || item.widget->m_children.empty())
            continue;
        UIWidget& child = *item.widget;
        if (isFlexDisplay(child.m_css.display)) {
            const CssLength savedWidth = child.m_css.width;
            const CssLength savedHeight = child.m_css.height;
            const int32_t width = std::max(0, child.getWidth());
            const int32_t height = std::max(0, child.getHeight());
            child.m_css.width = CssLength{CssUnit::Px, width, width, savedWidth.epoch, false};
            child.m_css.height = CssLength{CssUnit::Px, height, height, savedHeight.epoch, false};
            child.layoutFlex();
            child.m_css.width = savedWidth;
            child.m_css.height = savedHeight;
        } else {
            const UIWidgetList grandchildren = child.m_children;
            for (const UIWidgetPtr& grandchild : grandchildren)
                grandchild->computeHtmlSize();
        }
    }
    sizeAbsoluteChildren();
}

void FlexLayoutPass::sizeAbsoluteChildren() const
{
    const auto isAbsolute = [](const UIWidgetPtr& child) {
        return child && child->m_css.positionType == PositionType::Absolute;
    };
    if (std::ranges::none_of(c.m_children, isAbsolute))
        return;
    const UIWidgetList children = c.m_children;
    for (const UIWidgetPtr& child : children) {
        if (child && child->m_css.positionType == PositionType::Absolute)
            child->computeHtmlSize();
    }
}

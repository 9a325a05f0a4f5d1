/*
 * Supports laying out the children of one flex container: small helpers turn CSS lengths and
 * limits into numbers, two structs carry the working figures, and FlexLayoutPass holds the
 * container's state that its private steps share. Sizes and positions are named main and cross,
 * not width and height, so the same arithmetic can serve rows and columns. The lengths in both
 * structs are doubles, and roundToInt brings such a value back to 32-bit pixels.
 */
#pragma once
// The flex pass's own types, shared by the files that make it up; nothing
// outside the pass includes this.
#include "framework/ui/UIWidget.h"
#include "framework/ui/layouts/UIFlexLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace flexpass {

inline bool isColumnDirection(FlexDirection direction)
{
    return direction == FlexDirection::Column || direction == FlexDirection::ColumnReverse;
}

// Auto or fit-content: a length the content decides.
inline bool isAutoLength(const CssLength& length)
{
    return length.unit == CssUnit::Auto || length.unit == CssUnit::FitContent;
}

// A finite number, not infinity, so subtracting it from itself gives 0 where infinity would give
// NaN. It is inline so that several source files can include this header and share one definition.
inline constexpr double Unbounded = std::numeric_limits<double>::max();

// Rounds half away from zero, held in the int range first.
inline int32_t roundToInt(double value)
{
    // NaN must leave here: clamp passes it through, because every comparison with it is false, and
    // converting it to an integer is undefined.
    if (std::isnan(value))
        return 0;
    constexpr double low = std::numeric_limits<int32_t>::min();
    constexpr double high = std::numeric_limits<int32_t>::max();
    // Clamping has to come before the integer conversion, which is undefined for a double outside
    // the 64-bit range. Unbounded, for instance, comes out as 2147483647.
    const double held = std::clamp(value, low, high);
    // As lround, without a library call: the fraction left by truncating is exact.
    auto whole = static_cast<int64_t>(held);
    const double fraction = held - static_cast<double>(whole);
    // For 2.5 the whole part is 2 and the fraction 0.5, giving 3; for -2.5 they are -2 and -0.5,
    // giving -3.
    if (fraction >= 0.5)
        ++whole;
    else if (fraction <= -0.5)
        --whole;
    return static_cast<int32_t>(std::clamp<int64_t>(whole, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// The maximum wins when the minimum exceeds it.
inline double clampSize(double value, double low, double high)
{
    // With value 50, low 80 and high 60 the inner max gives 80 and the outer min gives 60.
    // std::clamp can't replace this, as it is undefined when low exceeds high.
    return std::min(std::max(value, low), high);
}

inline double maxSizeOrUnbounded(int32_t size)
{
    // A maximum of zero or less means no limit, not a size of nothing.
    return size <= 0 ? Unbounded : size;
}

inline double minSizeOrZero(int32_t size)
{
    return std::max(size, 0);
}

inline double resolveCssLength(const CssLength& length, double available)
{
    switch (length.unit) {
        case CssUnit::Px: return length.value;
        // 25 percent of 200 gives 50. An available size of zero or less gives 0, so a percentage
        // never scales a negative space.
        case CssUnit::Percent: return available > 0 ? available * length.value / 100.0 : 0;
        // Auto and fit-content have no number of their own, so -1 tells the caller that the length
        // is still undecided.
        default: return -1;
    }
}

// Whether a container's size along one axis follows its content; the flag
// makes an auto length content-sized.
inline bool isContentSizedAxis(DisplayType display, bool flag, const CssLength& length)
{
    switch (length.unit) {
        case CssUnit::FitContent: return true;
        // The flag matters for auto alone: fit-content follows the content without it, and a pixel
        // or percentage length ignores it.
        case CssUnit::Auto: return flag || display == DisplayType::InlineFlex;
        default: return false;
    }
}

inline AlignSelf effectiveAlignSelf(AlignSelf own, AlignItems containerAlign)
{
    // The result is never Auto, because alignItemsToAlignSelf has no case that returns it.
    return own == AlignSelf::Auto ? alignItemsToAlignSelf(containerAlign) : own;
}

// The working figures of one child. The default limits, 0 and Unbounded, let any non-negative size
// through clampSize unchanged.
struct FlexItem
{
    UIWidgetPtr widget;
    uint64_t index = 0;
    int32_t order = 0;
    float grow = 0.0f;
    // Starts at 0, unlike FlexShorthand, where shrink defaults to 1.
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

    // The room the item takes along the main axis, without any gap: margins of 4 and 6 around a
    // size of 100 give 110.
    double outerMain() const { return mainStartMargin + mainSize + mainEndMargin; }
};

struct FlexLine
{
    // Holds numbers rather than FlexItem copies, so a line owns no item data.
    std::vector<size_t> items;
    double crossSize = 0;
    double usedMain = 0;
    double crossPosition = 0;
};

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
    static void forget(const UIWidget* widget);
    static const UIWidget* parentOf(const UIWidget* widget) { return widget->m_parent.get(); }

private:
    // Private, so outside code starts from the static functions. The pass keeps only a reference,
    // and the container must outlive it.
    explicit FlexLayoutPass(UIWidget& container) : c(container) {}

    void layout();
    void setup();
    int32_t ancestorAvailableWidth();
    void collectItems();
    // The const covers the pass's own fields only; the child comes in by plain reference and can
    // be changed.
    void measureByContent(UIWidget& child, bool width) const;
    void stretchColumnItem(UIWidget& child, const flexpass::FlexItem& item, double crossBorder) const;
    void buildLines();
    void computeLineCrossSizes();
    void layoutMainAxis(flexpass::FlexLine& line);
    void resolveFlexibleLengths(const flexpass::FlexLine& line, int32_t autoMargins, double free);
    void growFlexItems(const flexpass::FlexLine& line, double free);
    void shrinkFlexItems(const flexpass::FlexLine& line, double free);
    void remeasureRowCrossSizes();
    void distributeLines();
    void placeCrossAxis();
    void applyRects();
    void sizeContainerFromContent();
    void followUp();
    void sizeAbsoluteChildren() const;
    double usedMainOf(const flexpass::FlexLine& line) const;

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
    double innerMaxMain = flexpass::Unbounded;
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
    std::vector<flexpass::FlexItem> items;
    std::vector<flexpass::FlexLine> lines;
};

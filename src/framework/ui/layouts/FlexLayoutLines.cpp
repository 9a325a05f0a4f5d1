// The flex pass's line work: items gathered, broken into lines, sized along
// the main axis, then placed across it and written back to the widgets.
#include "framework/ui/layouts/FlexLayoutPass.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace flexpass;

// Sizes each child that takes part in the flow, then copies what the later steps need into a
// FlexItem. Main and cross values are picked by row here, so the line work can mostly ignore the
// direction. All item sizes include the borders, while the widgets' own widths and heights do not.
void FlexLayoutPass::collectItems()
{
    // Held while the pass runs: the size pass may run scripts that change the
    // child list. Each item takes over its child's hold.
    std::vector<UIWidgetPtr> children(c.m_children.begin(), c.m_children.end());
    // There is at most one item per child, so the vector never has to move its items while it is
    // filled.
    items.reserve(children.size());
    for (UIWidgetPtr& held : children) {
        UIWidget* const child = held.get();
        // Absolute children take no place in a line; sizeAbsoluteChildren deals with them at the
        // end of followUp.
        if (!child || child->m_css.display == DisplayType::None || child->m_css.positionType == PositionType::Absolute ||
            !child->m_css.inFlow)
            continue;
        // Has to come before the reads below, which take the child's styles and sizes as this pass
        // leaves them.
        child->computeHtmlSize();
        // The size pass may run scripts that took the child away.
        if (child->isDestroyed())
            continue;

        // Filled in place: nothing below leaves the loop early.
        FlexItem& item = items.emplace_back();
        // The raw child pointer stays valid after the move because the item now holds the
        // reference.
        item.widget = std::move(held);
        item.index = items.size() - 1;
        item.order = child->m_css.order;
        // Negative factors count as zero, so one item cannot cancel another's weight in the sums
        // of the grow and shrink steps.
        item.grow = std::max(0.0f, child->m_css.flexGrow);
        item.shrink = std::max(0.0f, child->m_css.flexShrink);
        item.basis = child->m_css.flexBasis;
        item.alignSelf = child->m_css.alignSelf;

        const double mainBorder = row ? child->m_borderWidth.left + child->m_borderWidth.right
                                      : child->m_borderWidth.top + child->m_borderWidth.bottom;
        const double crossBorder = row ? child->m_borderWidth.top + child->m_borderWidth.bottom
                                       : child->m_borderWidth.left + child->m_borderWidth.right;
        const bool crossAuto = isAutoLength(row ? child->m_css.height : child->m_css.width);

        // In a column the cross size is the width. With wrapping, an automatic width is measured
        // from the content; in a single column of known width the next step deals with it instead.
        if (!row && wraps && crossAuto)
            measureByContent(*child, true);
        if (!row && !wraps && availableCross > 0 && crossAuto)
            stretchColumnItem(*child, item, crossBorder);
        // The base size will come from the content size here, so an automatic main length is
        // measured before that size is read.
        if ((item.basis.unit == FlexBasisUnit::Auto || item.basis.unit == FlexBasisUnit::Content) &&
            isAutoLength(row ? child->m_css.width : child->m_css.height))
            measureByContent(*child, row);

        const CssLength& mainLength = row ? child->m_css.width : child->m_css.height;
        const CssLength& crossLength = row ? child->m_css.height : child->m_css.width;
        item.contentMainSize = resolveCssLength(mainLength, availableMain);
        // A negative result means the length did not resolve. The widget's present size then
        // stands in, with borders added: 100 wide with borders of 2 on both sides gives 104.
        if (item.contentMainSize < 0)
            item.contentMainSize = (row ? child->getWidth() : child->getHeight()) + mainBorder;
        double contentCross = resolveCssLength(crossLength, availableCross);
        if (contentCross < 0)
            contentCross = (row ? child->getHeight() : child->getWidth()) + crossBorder;
        item.contentCrossSize = contentCross;

        switch (item.basis.unit) {
            case FlexBasisUnit::Pixels: item.baseSize = item.basis.value; break;
            case FlexBasisUnit::Percent:
                // A percentage needs a known main size: 25 percent of 400 gives 100, but without a
                // positive size the base is 0.
                item.baseSize = availableMain > 0 ? availableMain * item.basis.value / 100.0 : 0;
                break;
            default: item.baseSize = item.contentMainSize; break;
        }
        item.minMain = minSizeOrZero(row ? child->m_minSize.width() : child->m_minSize.height());
        item.maxMain = maxSizeOrUnbounded(row ? child->m_maxSize.width() : child->m_maxSize.height());
        // Only mainSize is clamped. baseSize keeps the unclamped value, which shrinkFlexItems uses
        // as a weight.
        item.mainSize = clampSize(item.baseSize, item.minMain, item.maxMain);

        item.stretchable = crossAuto;
        // The css length may hold a size although the node's own style gives none or says auto.
        // Such an item still counts as stretchable.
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
        // Start means the edge the cursor meets first. In a reversed row with margins of 5 left
        // and 10 right, the start margin becomes 10, and layoutMainAxis takes it off first when
        // coming from the right.
        if (reverse) {
            std::swap(item.mainStartMargin, item.mainEndMargin);
            std::swap(item.autoMainStart, item.autoMainEnd);
        }
    }
}

// Walks the items in their present order and stores indices, not items, so the items must not be
// reordered or removed afterwards.
void FlexLayoutPass::buildLines()
{
    FlexLine current;
    double running = 0;
    // Without a positive main size there is nothing to break against, and all items share one
    // line.
    const bool breakLines = wraps && availableMain > 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const double outer = items[i].outerMain();
        // The first item of a line is taken whatever its size, so no line is ever empty. With 300
        // available, a gap of 10 and items of 100, two items use 210; a third would need 320 and
        // starts a new line.
        if (breakLines && !current.items.empty()) {
            // Half a pixel of rounding noise does not push an item to the next line.
            if (running + mainGap + outer - 0.5 > availableMain) {
                // Read before the move, which leaves the old line's contents unspecified.
                const size_t count = current.items.size();
                lines.push_back(std::move(current));
                current = FlexLine();
                // Lines of one row are mostly alike: one allocation each.
                current.items.reserve(count + 1);
                // A new line starts without a gap, since gaps only lie between items.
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

// Makes each line as thick as its thickest item with margins, and adds up lines and gaps: lines of
// 40 and 30 with a gap of 10 give 80. Both results start from zero, so it can run again after item
// cross sizes have changed.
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

// There is one gap fewer than items: three items of 50 with a gap of 10 use 170. The count becomes
// a double before 1 is taken off, so the unsigned size cannot wrap around.
double FlexLayoutPass::usedMainOf(const FlexLine& line) const
{
    double used = 0;
    for (const size_t i : line.items)
        used += items[i].outerMain();
    return used + mainGap * (static_cast<double>(line.items.size()) - 1);
}

// Settles the sizes on one line first, then spreads the space still free, then walks the items to
// set their positions. Each step reads what the one before left, so used and free are worked out
// anew whenever sizes may have changed.
void FlexLayoutPass::layoutMainAxis(FlexLine& line)
{
    double used = usedMainOf(line);
    int32_t autoMargins = 0;
    for (const size_t i : line.items)
        autoMargins += (items[i].autoMainStart ? 1 : 0) + (items[i].autoMainEnd ? 1 : 0);
    // A container sized by its content aims for what the line uses, held between its inner limits;
    // the maximum wins if the two conflict. With 250 used and a minimum of 300 the target is 300,
    // leaving 50 free.
    const auto targetFor = [this](double usedMain) {
        return mainContentSized ? std::min(std::max(usedMain, innerMinMain), innerMaxMain) : availableMain;
    };
    double target = targetFor(used);
    double free = target - used;
    // A small flex basis must not make a content-sized container narrower than its content calls
    // for, so items are first raised to their content size within their limits. The sums are then
    // taken again.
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
    // Sizes and margins may both have changed. What is free now is positive if nothing could take
    // the space, and negative if items could not shrink enough.
    used = usedMainOf(line);
    free = target - used;
    line.usedMain = used;

    double spacing = mainGap;
    double offset = 0;
    const auto n = static_cast<double>(line.items.size());
    // The spacing modes share out positive space only, so an overfull line keeps the plain gap.
    // FlexEnd and Center use the signed value: with -40 free, centring starts at -20 and the
    // overflow is split over both ends.
    const double positive = std::max(0.0, free);
    switch (c.m_css.justifyContent) {
        case JustifyContent::FlexEnd: offset = free; break;
        case JustifyContent::Center: offset = free / 2; break;
        case JustifyContent::SpaceBetween:
            // With a single item there is no space between, and the division would be by zero.
            if (n > 1)
                spacing = mainGap + positive / (n - 1);
            break;
        // With no gap, 60 free and three items, this gives 20 between items and 10 at the ends,
        // while SpaceEvenly gives 15 in all four places.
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
            // Walks back from the far edge, but mainPosition is still the left or top edge of the
            // item. From 300, a start margin of 10 and a size of 100 give position 190.
            cursor -= item.mainStartMargin;
            cursor -= item.mainSize;
            item.mainPosition = cursor;
            cursor -= item.mainEndMargin;
        }
    }
}

// Works on its own copy of free; the caller measures the line again to learn what is left.
void FlexLayoutPass::resolveFlexibleLengths(const FlexLine& line, int32_t autoMargins, double free)
{
    // Auto margins take all positive free space before anything grows.
    if (autoMargins > 0 && free > 0) {
        // Each automatic side gets an equal part: 90 free over three sides gives 30 each, so an
        // item with both sides automatic gets 60.
        const double share = free / autoMargins;
        for (const size_t i : line.items) {
            FlexItem& item = items[i];
            if (item.autoMainStart)
                item.mainStartMargin = share;
            if (item.autoMainEnd)
                item.mainEndMargin = share;
        }
        // Nothing is left to hand out, so the items neither grow nor shrink.
        free = 0;
    }
    if (free > 0)
        growFlexItems(line, free);
    else if (free < 0)
        shrinkFlexItems(line, free);
}

// Hands out the space in rounds by grow factor. An item that reaches its maximum is frozen, and
// what it could not take goes to the others in the next round. With 100 free, two items of factor
// 1 and room for only 20 in the first, round one gives 20 and 50, and round two gives the second
// item the last 30.
void FlexLayoutPass::growFlexItems(const FlexLine& line, double free)
{
    std::vector<bool> frozen(line.items.size(), false);
    while (free > 0.1) {
        double sum = 0;
        for (size_t k = 0; k < line.items.size(); ++k)
            sum += frozen[k] ? 0 : items[line.items[k]].grow;
        // No unfrozen item wants to grow, so the space stays free for layoutMainAxis to place.
        // This also keeps the division below from dividing by zero.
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
                // Only the part really taken is charged against the free space.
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
        // Without a new frozen item this round has given out all it could. Otherwise one item
        // fewer takes part next time, so the loop must end.
        if (!frozeAny)
            return;
    }
}

// The mirror of growFlexItems, but weighted by shrink factor times base size, so large items give
// up more. Bases of 300 and 100 with factor 1 and 80 too much lose 60 and 20.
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
        // All remaining weights are zero, through the factor, the base size or freezing, so the
        // line stays overfull.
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
            // The item stops at its minimum, and the rest of its cut stays in need for the next
            // round to take from the others.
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

// Row items may change height once their final widths are known, for instance when text wraps. All
// widths are set first and the marks flushed together, and only then are heights read. It needs
// the main sizes from layoutMainAxis, and line cross sizes taken before it are out of date
// afterwards.
void FlexLayoutPass::remeasureRowCrossSizes()
{
    // Remembered here because the second loop can no longer see the old width.
    std::vector<bool> widthChanged(items.size(), false);
    for (size_t i = 0; i < items.size(); ++i) {
        FlexItem& item = items[i];
        // An item with a height of its own keeps the cross size from collectItems.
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
        // An item with an unchanged width and a real height needs no new layout; its present
        // height is simply read below.
        if (widthChanged[i] || child.getHeight() < 1) {
            if (isFlexDisplay(child.m_css.display)) {
                // The pending mark is lifted for the nested pass and put back after it, so a width
                // still waiting to be resolved is not forgotten.
                const bool widthPending = child.m_css.width.pending;
                child.m_css.width.pending = false;
                child.layoutFlex();
                child.m_css.width.pending = widthPending;
            } else {
                child.updateText();
                // A copy, because sizing may run scripts that change the child list during the
                // loop.
                const UIWidgetList grandchildren = child.m_children;
                for (const UIWidgetPtr& grandchild : grandchildren)
                    grandchild->computeHtmlSize();
            }
        }
        item.contentCrossSize = child.getHeight() + static_cast<double>(child.m_borderWidth.top) + child.m_borderWidth.bottom;
        item.crossSize = clampSize(item.contentCrossSize, item.minCross, item.maxCross);
    }
}

// Places the lines across the container using linesTotal, so computeLineCrossSizes must have run
// on the final item sizes.
void FlexLayoutPass::distributeLines()
{
    const double free = availableCross - linesTotal;
    double spacing = crossGap;
    double offset = 0;
    const auto n = static_cast<double>(lines.size());
    const double positive = std::max(0.0, free);
    switch (c.m_css.alignContent) {
        case AlignContent::Stretch:
            // Every line gets an equal part on top of its own size: 60 free over two lines adds 30
            // to each. Lines that already fill the space keep their size.
            if (!lines.empty() && positive > 0) {
                for (FlexLine& line : lines)
                    line.crossSize += positive / n;
            }
            break;
        // Signed, as on the main axis, so lines that do not fit run over the start edge.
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
        // For wrap-reverse only the order of placing turns round: of three lines the last is
        // placed first. The lines themselves stay in order in the vector.
        FlexLine& line = lines[wrapReverse ? lines.size() - 1 - k : k];
        if (k > 0)
            cursor += spacing;
        line.crossPosition = cursor;
        cursor += line.crossSize;
    }
}

// Needs the final line sizes and positions from distributeLines, since each item is fitted into
// its own line.
void FlexLayoutPass::placeCrossAxis()
{
    for (const FlexLine& line : lines) {
        for (const size_t i : line.items) {
            FlexItem& item = items[i];
            const AlignSelf align = effectiveAlignSelf(item.alignSelf, c.m_css.alignItems);
            const double available = std::max(0.0, line.crossSize - item.crossStartMargin - item.crossEndMargin);
            // Stretching fills the line but obeys the item's limits, so a maximum may leave a gap
            // and a minimum may stick out. Other items keep their size, cut down to the room in
            // the line as the last step.
            if (align == AlignSelf::Stretch && item.stretchable)
                item.crossSize = clampSize(available, item.minCross, item.maxCross);
            else
                item.crossSize = std::min(clampSize(item.crossSize, item.minCross, item.maxCross), available);
            switch (align) {
                case AlignSelf::FlexEnd:
                    item.crossPosition = line.crossPosition + line.crossSize - item.crossEndMargin - item.crossSize;
                    break;
                case AlignSelf::Center:
                    // Centres the item together with its margins. For a line at 50 of size 100, an
                    // item of 40 and a start margin of 10, half of the remaining 50 plus the
                    // margin gives 85.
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

// Turns the results into pixel rectangles. Positions count from inside the padding, and the
// borders come off the sizes again because collectItems added them.
void FlexLayoutPass::applyRects()
{
    const Rect& box = c.m_rect;
    // Widened to 64 bits so that adding the padding cannot overflow near the limits of the
    // coordinates.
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
        // followUp uses this to leave alone the contents of items that did not move or change
        // size.
        item.rectChanged = item.widget->setRect(Rect(x, y, width, height));
    }
}

// Fits the container to its content on the axes that follow it, and tells the parent only if a
// size really changed. It reads availableMain and linesTotal as they stand, so both must be final
// by now.
void FlexLayoutPass::sizeContainerFromContent()
{
    bool changed = false;
    // A negative minimum and a maximum of zero or less mean no limit. The maximum is applied last
    // and wins over a larger minimum.
    const auto limit = [](double size, int32_t minimum, int32_t maximum) {
        if (minimum >= 0)
            size = std::max(size, static_cast<double>(minimum));
        if (maximum > 0)
            size = std::min(size, static_cast<double>(maximum));
        return roundToInt(size);
    };
    const auto apply = [this, &changed](bool width, int32_t size) {
        // An equal size must not set changed, or the parent would be scheduled again for nothing.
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
        // The cross axis is the height for a row and the width for a column, hence the negated
        // flag.
        apply(!row, row ? limit(size, c.m_minSize.height(), c.m_maxSize.height())
                        : limit(size, c.m_minSize.width(), c.m_maxSize.width()));
    }
    const UIWidgetPtr parent = c.getParent();
    if (!changed || c.m_css.positionType == PositionType::Absolute || !parent)
        return;
    // Only lengths that follow the content are marked to be resolved again; a fixed parent length
    // does not depend on this container.
    for (CssLength* length : {&parent->m_css.width, &parent->m_css.height}) {
        if (isAutoLength(*length)) {
            length->pending = true;
            length->epoch = 0;
        }
    }
    // Scheduled instead of computed here, so the parent is not sized in the middle of its child's
    // pass.
    parent->scheduleHtmlUpdate(PropHtmlSizeDirty);
}

// Lays out the contents of items whose rectangle changed, so it has to follow applyRects. All
// items are marked and flushed once before the first of them is laid out.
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
            // The nested flex pass must take the size this pass gave the item and not work out its
            // own from the style. The lengths are therefore replaced by plain pixels for that call
            // and restored afterwards.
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
    // Comes last, when the items in the flow have been placed and their contents laid out.
    sizeAbsoluteChildren();
}

void FlexLayoutPass::sizeAbsoluteChildren() const
{
    const auto isAbsolute = [](const UIWidgetPtr& child) {
        return child && child->m_css.positionType == PositionType::Absolute;
    };
    // Saves copying the child list in the case where nothing is absolute.
    if (std::ranges::none_of(c.m_children, isAbsolute))
        return;
    const UIWidgetList children = c.m_children;
    for (const UIWidgetPtr& child : children) {
        // Tested again for each child, because sizing an earlier one may have run a script that
        // changed its position type.
        if (child && child->m_css.positionType == PositionType::Absolute)
            child->computeHtmlSize();
    }
}

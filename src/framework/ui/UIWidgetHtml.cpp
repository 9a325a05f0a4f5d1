/*
 * Connects a widget to its HTML document: building children from markup, finding widgets by
 * selector and applying CSS sizes, offsets and display modes. Markup is built by an installed
 * hook, and selectors are answered by the widget's HTML node. Size texts are parsed and end in
 * applyCssSize, which sets fixed lengths at once and marks the others as pending. Scheduled HTML
 * updates and the refresh of auto-sized ancestors then carry the change through the tree.
 */
#include "framework/ui/UIWidget.h"

#include "framework/core/stdext/StringUtils.h"
#include "framework/ui/UIWidgetHooks.h"

#include <algorithm>
#include <limits>

namespace {

// The number a stored length was set from: a pixel or em length holds the
// paddings in its value, which applying it again would add a second time.
int32_t reappliedNumber(const CssLength& length)
{
    // On HTML, "100px" with paddings of 10 and 10 is stored with value 120 and pixels 100.
    // Returning 100 lets applyCssSize arrive at 120 again, where 120 would grow to 140.
    return (length.unit == CssUnit::Px || length.unit == CssUnit::Em) && length.pixels >= 0 ? length.pixels
                                                                                              : length.value;
}

}

UIWidgetPtr UIWidget::append(const std::string& html)
{
    if (!isOnHtml())
        return nullptr;
    // Without an installed hook nothing is built and the answer is null.
    const auto& create = uiWidgetHooks().createWidgetFromHTML;
    return create ? create(html, asWidgetPtr(), m_htmlDocumentId) : nullptr;
}

UIWidgetPtr UIWidget::insert(int32_t index, const std::string& html)
{
    if (!isOnHtml())
        return nullptr;
    // The creation hook has no parameter for an index, so the index is left in the widget before
    // append runs.
    m_insertIndex = index;
    return append(html);
}

UIWidgetPtr UIWidget::html(const std::string& markup)
{
    destroyChildren();
    return append(markup);
}

UIWidgetPtr UIWidget::querySelector(const std::string& selector) const
{
    if (!m_htmlNode)
        return nullptr;
    const HtmlNodePtr node = m_htmlNode->querySelector(selector);
    // A node may have no widget; the caller then gets null, just as for no match.
    return node ? node->getWidget() : nullptr;
}

UIWidgetList UIWidget::querySelectorAll(const std::string& selector) const
{
    UIWidgetList widgets;
    if (!m_htmlNode)
        return widgets;
    for (const HtmlNodePtr& node : m_htmlNode->querySelectorAll(selector)) {
        if (const UIWidgetPtr& widget = node->getWidget())
            widgets.push_back(widget);
    }
    return widgets;
}

int32_t UIWidget::remove(const std::string& selector)
{
    if (!isOnHtml())
        return 0;
    // The matches are collected before the first one is destroyed, so the search never runs over a
    // tree that is being taken apart. A match inside another match stays in the list and is
    // counted too.
    const UIWidgetList widgets = querySelectorAll(selector);
    for (const UIWidgetPtr& widget : widgets)
        widget->destroy();
    return static_cast<int32_t>(widgets.size());
}

void UIWidget::setDisplay(DisplayType display)
{
    if (display == m_css.display)
        return;
    const DisplayType oldDisplay = m_css.display;
    m_css.display = display;
    // Visibility changes only on entering or leaving None. A switch such as block to flex leaves a
    // widget hidden by other means hidden.
    if (display == DisplayType::None)
        setVisible(false);
    else if (oldDisplay == DisplayType::None)
        setVisible(true);
    scheduleHtmlUpdate(PropHtmlPositionDirty);
}

void UIWidget::setPositionType(PositionType positionType)
{
    m_css.positionType = positionType;
    // Both sizes are applied again because an automatic size means something else here:
    // applyCssSize turns it into fit-content. The new position type must already be stored for
    // that.
    if (positionType == PositionType::Absolute) {
        applyCssSize(true, m_css.width.unit, reappliedNumber(m_css.width));
        applyCssSize(false, m_css.height.unit, reappliedNumber(m_css.height));
    }
    refreshAutoSizedAncestors(false);
}

void UIWidget::setCssSize(bool isWidth, std::string text)
{
    stdext::trim(text);
    stdext::toLowerInPlace(text);
    applyCssSize(isWidth, parseCssUnit(text), parseCssNumber(text));
    // Later style applications keep the size set here.
    if (m_htmlNode)
        m_htmlNode->getRuleStyles()["styles"][isWidth ? "width" : "height"] = HtmlStyleValue{text, {}, false, false};
}

void UIWidget::applyCssSize(bool isWidth, CssUnit unit, int32_t value)
{
    int32_t pixels = -1;
    bool pending = false;
    bool applied = false;
    // An absolute widget does not fill its parent, so an automatic size is taken from the content.
    if (m_css.positionType == PositionType::Absolute && unit == CssUnit::Auto)
        unit = CssUnit::FitContent;

    switch (unit) {
    case CssUnit::Auto:
        // An automatic width on a filling display waits for the parent's width, and without a
        // parent there is nothing to wait for. Automatic heights and other displays fit the
        // content instead.
        if (isWidth && isFillDisplay(m_css.display)) {
            pending = m_parent != nullptr;
        } else {
            unit = CssUnit::FitContent;
            pending = true;
        }
        break;
    case CssUnit::FitContent:
        pending = true;
        break;
    case CssUnit::Percent:
        // A percentage on an inline widget is recorded but not queued for resolving.
        pending = m_css.display != DisplayType::Inline;
        break;
    default: {
        // Pixels and em alike; on HTML the paddings of the axis are part of the size.
        pixels = value;
        if (isOnHtml()) {
            // Added in 64 bits and clamped, since a large length plus paddings could overflow 32
            // bits. pixels keeps the number without paddings, so 100 with paddings of 10 and 10
            // leaves pixels 100 and value 120.
            const int64_t paddings = isWidth ? int64_t{m_padding.left} + m_padding.right
                                             : int64_t{m_padding.top} + m_padding.bottom;
            value = static_cast<int32_t>(std::clamp<int64_t>(value + paddings, std::numeric_limits<int32_t>::min(),
                                                             std::numeric_limits<int32_t>::max()));
        }
        if (isWidth)
            setWidth(value);
        else
            setHeight(value);
        applied = true;
        break;
    }
    }

    (isWidth ? m_css.width : m_css.height).set(unit, value, pixels, pending);
    if (isOnHtml()) {
        // A flex container given a fixed size is not pending itself, but its items must be laid
        // out again within the new size.
        if (pending || (applied && isFlexDisplay(m_css.display)))
            scheduleHtmlUpdate(PropHtmlSizeDirty);
        refreshAutoSizedAncestors(true);
    }
}

void UIWidget::setCssOffset(const std::string& edge, std::string text)
{
    stdext::trim(text);
    stdext::toLowerInPlace(text);
    // The index follows the edge order of setCssOffsetPixels. An unknown edge name returns without
    // changing anything.
    size_t index = 0;
    if (edge == "top")
        index = 0;
    else if (edge == "right")
        index = 1;
    else if (edge == "bottom")
        index = 2;
    else if (edge == "left")
        index = 3;
    else
        return;
    m_css.offsets[index].unit = parseCssUnit(text);
    m_css.offsets[index].value = parseCssNumber(text);
}

void UIWidget::setLineHeight(std::string text)
{
    stdext::trim(text);
    stdext::toLowerInPlace(text);
    const int32_t number = parseCssNumber(text);
    // The number is stored both as value and as pixels, and is marked pending whatever its unit.
    m_css.lineHeight.set(parseCssUnit(text), number, number, true);
}

// The flex properties of a widget. A change only tells the layouts; the flex
// pass itself runs with the container's next size pass.
#include "framework/ui/UIWidget.h"

#include <algorithm>
#include <cmath>

namespace {

// Differences below this are rounding, not a change.
constexpr float FlexEpsilon = 0.000001f;

// Stores the value when it differs and tells whether it did.
template<typename T>
bool store(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

// Like store, but for grow and shrink: a negative factor counts as 0, so -1 over a stored 0 is no
// change.
bool storeFactor(float& field, float value)
{
    // The order of the arguments matters: std::max returns the first when the comparison fails, so
    // a NaN becomes 0.
    value = std::max(0.0f, value);
    if (std::fabs(field - value) < FlexEpsilon)
        return false;
    field = value;
    return true;
}

}

void UIWidget::setFlexDirection(FlexDirection direction)
{
    // Container properties, down to the gaps, concern this widget's own children, hence
    // updateLayout. The item properties from setOrder on concern its place among its siblings,
    // hence updateParentLayout.
    if (store(m_css.flexDirection, direction))
        updateLayout();
}

void UIWidget::setFlexWrap(FlexWrap wrap)
{
    if (store(m_css.flexWrap, wrap))
        updateLayout();
}

void UIWidget::setJustifyContent(JustifyContent justify)
{
    if (store(m_css.justifyContent, justify))
        updateLayout();
}

void UIWidget::setAlignItems(AlignItems align)
{
    if (store(m_css.alignItems, align))
        updateLayout();
}

void UIWidget::setAlignContent(AlignContent align)
{
    if (store(m_css.alignContent, align))
        updateLayout();
}

void UIWidget::setRowGap(int32_t gap)
{
    if (store(m_css.rowGap, std::max(0, gap)))
        updateLayout();
}

void UIWidget::setColumnGap(int32_t gap)
{
    if (store(m_css.columnGap, std::max(0, gap)))
        updateLayout();
}

void UIWidget::setGap(int32_t rowGap, int32_t columnGap)
{
    // Both gaps are stored before either result is tested. Joining the calls with || would skip
    // the column gap whenever the row gap changed.
    const bool rowChanged = store(m_css.rowGap, std::max(0, rowGap));
    const bool columnChanged = store(m_css.columnGap, std::max(0, columnGap));
    if (rowChanged || columnChanged)
        updateLayout();
}

void UIWidget::setOrder(int32_t order)
{
    // Not clamped, unlike the gaps: a negative order is valid.
    if (store(m_css.order, order))
        updateParentLayout();
}

void UIWidget::setFlexGrow(float grow)
{
    if (storeFactor(m_css.flexGrow, grow))
        updateParentLayout();
}

void UIWidget::setFlexShrink(float shrink)
{
    if (storeFactor(m_css.flexShrink, shrink))
        updateParentLayout();
}

void UIWidget::setFlexBasis(const FlexBasis& basis)
{
    // The units are compared too, since equal numbers in different units are different sizes.
    if (basis.unit == m_css.flexBasis.unit && std::fabs(basis.value - m_css.flexBasis.value) < FlexEpsilon)
        return;
    m_css.flexBasis = basis;
    updateParentLayout();
}

void UIWidget::setAlignSelf(AlignSelf align)
{
    if (store(m_css.alignSelf, align))
        updateParentLayout();
}

void UIWidget::applyFlexShorthand(const std::string& text)
{
    // Text that does not parse leaves grow, shrink and basis as they were.
    const std::optional<FlexShorthand> shorthand = parseFlexShorthand(text);
    if (!shorthand)
        return;
    setFlexGrow(shorthand->grow);
    setFlexShrink(shorthand->shrink);
    setFlexBasis(shorthand->basis);
}

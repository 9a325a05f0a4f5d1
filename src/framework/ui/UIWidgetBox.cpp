/*
 * Holds a widget's margins, paddings, borders and background rectangle. Each setter stores its
 * value unchecked and then, through widget(), tells the owning widget what has to follow:
 * marginChanged, updateParentLayout, updateLayout or repaint. Old and new values aren't compared,
 * so setting the same number again still triggers that work. Setters for several sides write them
 * all before notifying once, which is cheaper than calling the single ones in turn.
 */
#include "framework/ui/UIWidgetBox.h"

#include "framework/ui/UIWidget.h"

// Margins move the widget among its siblings, paddings and whole borders
// move its content; a single border side or colour is only drawn again.

void UIWidgetBox::setMarginTop(int32_t margin)
{
    // A fixed margin ends the automatic one on the same side, so setAutoMarginTop(true) has to
    // come after this call, as UIWidget::setMarginSide does it. The right, bottom and left setters
    // work alike.
    m_margin.top = margin;
    m_autoMargin.top = false;
    widget().marginChanged();
}

void UIWidgetBox::setMarginRight(int32_t margin)
{
    m_margin.right = margin;
    m_autoMargin.right = false;
    widget().marginChanged();
}

void UIWidgetBox::setMarginBottom(int32_t margin)
{
    m_margin.bottom = margin;
    m_autoMargin.bottom = false;
    widget().marginChanged();
}

void UIWidgetBox::setMarginLeft(int32_t margin)
{
    m_margin.left = margin;
    m_autoMargin.left = false;
    widget().marginChanged();
}

void UIWidgetBox::setMargin(int32_t margin)
{
    m_margin = {margin, margin, margin, margin};
    // Resets the automatic flags of all four sides, even those set just before.
    m_autoMargin = {};
    widget().marginChanged();
}

// Ends automatic margins on the left and right only; top and bottom keep both number and flag.
void UIWidgetBox::setMarginHorizontal(int32_t margin)
{
    m_margin.right = m_margin.left = margin;
    m_autoMargin.right = m_autoMargin.left = false;
    widget().marginChanged();
}

void UIWidgetBox::setMarginVertical(int32_t margin)
{
    m_margin.top = m_margin.bottom = margin;
    m_autoMargin.top = m_autoMargin.bottom = false;
    widget().marginChanged();
}

void UIWidgetBox::setAutoMarginTop(bool automatic)
{
    // Changes the flag alone. The stored margin number stays, and is still there when the flag is
    // switched off again.
    m_autoMargin.top = automatic;
    widget().marginChanged();
}

void UIWidgetBox::setAutoMarginBottom(bool automatic)
{
    m_autoMargin.bottom = automatic;
    widget().marginChanged();
}

void UIWidgetBox::setAutoMarginLeft(bool automatic)
{
    m_autoMargin.left = automatic;
    // The horizontal flags ask for the parent's layout directly, while the vertical ones go
    // through marginChanged.
    widget().updateParentLayout();
}

void UIWidgetBox::setAutoMarginRight(bool automatic)
{
    m_autoMargin.right = automatic;
    widget().updateParentLayout();
}

void UIWidgetBox::setPaddingTop(int32_t padding)
{
    m_padding.top = padding;
    widget().updateLayout();
}

void UIWidgetBox::setPaddingRight(int32_t padding)
{
    m_padding.right = padding;
    widget().updateLayout();
}

void UIWidgetBox::setPaddingBottom(int32_t padding)
{
    m_padding.bottom = padding;
    widget().updateLayout();
}

void UIWidgetBox::setPaddingLeft(int32_t padding)
{
    m_padding.left = padding;
    widget().updateLayout();
}

void UIWidgetBox::setPadding(int32_t padding)
{
    m_padding = {padding, padding, padding, padding};
    widget().updateLayout();
}

void UIWidgetBox::setPaddingHorizontal(int32_t padding)
{
    m_padding.right = m_padding.left = padding;
    widget().updateLayout();
}

void UIWidgetBox::setPaddingVertical(int32_t padding)
{
    m_padding.top = m_padding.bottom = padding;
    widget().updateLayout();
}

// Overwrites widths set for single sides, so a differing side must be set after this call.
void UIWidgetBox::setBorderWidth(int32_t width)
{
    m_borderWidth = {width, width, width, width};
    widget().updateLayout();
}

void UIWidgetBox::setBorderWidthTop(int32_t width)
{
    m_borderWidth.top = width;
    widget().repaint();
}

void UIWidgetBox::setBorderWidthRight(int32_t width)
{
    m_borderWidth.right = width;
    widget().repaint();
}

void UIWidgetBox::setBorderWidthBottom(int32_t width)
{
    m_borderWidth.bottom = width;
    widget().repaint();
}

void UIWidgetBox::setBorderWidthLeft(int32_t width)
{
    m_borderWidth.left = width;
    widget().repaint();
}

void UIWidgetBox::setBorderColor(const Color& color)
{
    m_borderColor = {color, color, color, color};
    widget().updateLayout();
}

void UIWidgetBox::setBorderColorTop(const Color& color)
{
    m_borderColor.top = color;
    widget().repaint();
}

void UIWidgetBox::setBorderColorRight(const Color& color)
{
    m_borderColor.right = color;
    widget().repaint();
}

void UIWidgetBox::setBorderColorBottom(const Color& color)
{
    m_borderColor.bottom = color;
    widget().repaint();
}

void UIWidgetBox::setBorderColorLeft(const Color& color)
{
    m_borderColor.left = color;
    widget().repaint();
}

void UIWidgetBox::setBackgroundColor(const Color& color)
{
    m_backgroundColor = color;
    widget().repaint();
}

void UIWidgetBox::setBackgroundOffsetX(int32_t x)
{
    m_backgroundRect.setLeft(x);
    widget().repaint();
}

void UIWidgetBox::setBackgroundOffsetY(int32_t y)
{
    m_backgroundRect.setTop(y);
    widget().repaint();
}

// Writes both coordinates before a single repaint, where the two separate setters would ask for
// two.
void UIWidgetBox::setBackgroundOffset(const Point& pos)
{
    m_backgroundRect.moveTopLeft(pos);
    widget().repaint();
}

void UIWidgetBox::setBackgroundWidth(int32_t width)
{
    m_backgroundRect.setWidth(width);
    widget().repaint();
}

void UIWidgetBox::setBackgroundHeight(int32_t height)
{
    m_backgroundRect.setHeight(height);
    widget().repaint();
}

void UIWidgetBox::setBackgroundSize(const Size& size)
{
    m_backgroundRect.setSize(size);
    widget().repaint();
}

// Replaces offset and size together, so whatever the single background setters stored before is
// gone.
void UIWidgetBox::setBackgroundRect(const Rect& rect)
{
    m_backgroundRect = rect;
    widget().repaint();
}

UIWidget& UIWidgetBox::widget()
{
    // An unchecked downcast: it holds only while every UIWidgetBox is the base part of a UIWidget.
    // A box created on its own would make each setter undefined behaviour, and so would a call
    // from the box's constructor or destructor, when the UIWidget around it doesn't exist. The
    // cast also needs the full UIWidget definition, hence the include.
    return static_cast<UIWidget&>(*this);
}

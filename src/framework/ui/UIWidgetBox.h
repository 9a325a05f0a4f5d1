#pragma once

#include <cstdint>

#include "framework/core/Color.h"
#include "framework/core/Point.h"
#include "framework/core/Rect.h"
#include "framework/core/Size.h"

class UIWidget;

// The box of a widget: the margins around it, its borders, the paddings inside
// them, and the background colour painted over the box. A base of UIWidget:
// these are the widget's own methods, and scripts reach them on the widget.
class UIWidgetBox
{
public:
    struct Edges
    {
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
        int32_t left = 0;
    };
    struct EdgeColors
    {
        Color top;
        Color right;
        Color bottom;
        Color left;
    };
    struct AutoMargins
    {
        bool top = false;
        bool bottom = false;
        bool left = false;
        bool right = false;
    };

    // Margins, paddings and borders: top, right, bottom, left.
    void setMarginTop(int32_t margin);
    void setMarginRight(int32_t margin);
    void setMarginBottom(int32_t margin);
    void setMarginLeft(int32_t margin);
    void setMargin(int32_t margin);
    void setMarginHorizontal(int32_t margin);
    void setMarginVertical(int32_t margin);
    void setAutoMarginTop(bool automatic);
    void setAutoMarginBottom(bool automatic);
    void setAutoMarginLeft(bool automatic);
    void setAutoMarginRight(bool automatic);
    bool hasAutoMarginTop() const { return m_autoMargin.top; }
    bool hasAutoMarginBottom() const { return m_autoMargin.bottom; }
    bool hasAutoMarginLeft() const { return m_autoMargin.left; }
    bool hasAutoMarginRight() const { return m_autoMargin.right; }
    void setPaddingTop(int32_t padding);
    void setPaddingRight(int32_t padding);
    void setPaddingBottom(int32_t padding);
    void setPaddingLeft(int32_t padding);
    void setPadding(int32_t padding);
    void setPaddingHorizontal(int32_t padding);
    void setPaddingVertical(int32_t padding);
    void setBorderWidth(int32_t width);
    void setBorderWidthTop(int32_t width);
    void setBorderWidthRight(int32_t width);
    void setBorderWidthBottom(int32_t width);
    void setBorderWidthLeft(int32_t width);
    void setBorderColor(const Color& color);
    void setBorderColorTop(const Color& color);
    void setBorderColorRight(const Color& color);
    void setBorderColorBottom(const Color& color);
    void setBorderColorLeft(const Color& color);
    int32_t getMarginTop() const { return m_margin.top; }
    int32_t getMarginRight() const { return m_margin.right; }
    int32_t getMarginBottom() const { return m_margin.bottom; }
    int32_t getMarginLeft() const { return m_margin.left; }
    int32_t getPaddingTop() const { return m_padding.top; }
    int32_t getPaddingRight() const { return m_padding.right; }
    int32_t getPaddingBottom() const { return m_padding.bottom; }
    int32_t getPaddingLeft() const { return m_padding.left; }
    int32_t getBorderTopWidth() const { return m_borderWidth.top; }
    int32_t getBorderRightWidth() const { return m_borderWidth.right; }
    int32_t getBorderBottomWidth() const { return m_borderWidth.bottom; }
    int32_t getBorderLeftWidth() const { return m_borderWidth.left; }
    const Color& getBorderTopColor() const { return m_borderColor.top; }
    const Color& getBorderRightColor() const { return m_borderColor.right; }
    const Color& getBorderBottomColor() const { return m_borderColor.bottom; }
    const Color& getBorderLeftColor() const { return m_borderColor.left; }

    // The background colour, and the part of the widget it fills (invalid: all of it).
    void setBackgroundColor(const Color& color);
    void setBackgroundOffsetX(int32_t x);
    void setBackgroundOffsetY(int32_t y);
    void setBackgroundOffset(const Point& pos);
    void setBackgroundWidth(int32_t width);
    void setBackgroundHeight(int32_t height);
    void setBackgroundSize(const Size& size);
    void setBackgroundRect(const Rect& rect);
    const Color& getBackgroundColor() const { return m_backgroundColor; }
    int32_t getBackgroundOffsetX() const { return m_backgroundRect.x1; }
    int32_t getBackgroundOffsetY() const { return m_backgroundRect.y1; }
    Point getBackgroundOffset() const { return m_backgroundRect.getTopLeft(); }
    int32_t getBackgroundWidth() const { return m_backgroundRect.getWidth(); }
    int32_t getBackgroundHeight() const { return m_backgroundRect.getHeight(); }
    Size getBackgroundSize() const { return m_backgroundRect.getSize(); }
    const Rect& getBackgroundRect() const { return m_backgroundRect; }

protected:
    UIWidgetBox() = default;
    ~UIWidgetBox() = default;
    UIWidgetBox(const UIWidgetBox&) = delete;
    UIWidgetBox& operator=(const UIWidgetBox&) = delete;

    // The CSS margins of an absolutely positioned widget while its size pass
    // has put its offsets in their place, so a later pass does not count the
    // offsets as margins.
    struct OffsetMargins
    {
        Edges css;
        Edges applied;
        bool active = false;
    };

    EdgeColors m_borderColor;
    Edges m_borderWidth;
    AutoMargins m_autoMargin;
    OffsetMargins m_offsetMargins;
    Color m_backgroundColor = Color::alpha;
    Rect m_backgroundRect;
    // Last: the widget's own first members follow, and a layout pass reads
    // these with them.
    Edges m_margin;
    Edges m_padding;

private:
    // The widget this box is part of.
    UIWidget& widget();
};

/*
 * Shows one item with its count, duration and charges as text. The item comes from setItemId or
 * setItem, and both mirror its pointer and id into m_kept. Before each frame preDraw uses that
 * copy to put the widget's id and colour back on the item; drawSelf then draws the item and its
 * texts.
 */
#include "client/ui/UIItem.h"

#include "client/core/GameConfig.h"
#include "client/ui/ThingFrameDraw.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/markup/ZRMLNode.h"
#include "framework/ui/UIManager.h"

#include <algorithm>
#include <array>
#include <charconv>


namespace {

const Color ItemCountColor(191, 191, 191, 255);

// The texts of every slot are written each frame: whole numbers go straight
// to digits, without a format string to read. out holds at least 16 bytes,
// more than a 32-bit number and its mark need.
char* writeNumber(char* out, int64_t value)
{
    // The result points just past the last digit. No terminator is written, so callers work out
    // lengths from it.
    return std::to_chars(out, out + 16, value).ptr;
}

// value (below 10^digits) with leading zeros.
char* writeDigits(char* out, uint32_t value, int digits)
{
    // Filled from the right, so short values gain leading zeros: 5 with three digits becomes
    // "005".
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + digits;
}

}

UIItem::UIItem()
{
    setPropertyFlag(PropDraggable, true, false);
    m_kept.color = getColor();
    // The step is registered under this widget's address, so the destructor has to remove it
    // before the object is gone.
    g_ui.addPreDrawStep(this, &UIItem::preDraw);
}

UIItem::~UIItem()
{
    g_ui.removePreDrawStep(this);
}

// Thousands are cut, not rounded: 1005 gives "1,005" and 19999 gives "19K".
size_t UIItem::formatCount(int count, char* out)
{
    char* end = nullptr;
    if (count < 1000) {
        end = writeNumber(out, count);
    } else if (count < 10000) {
        end = writeNumber(out, count / 1000);
        *end++ = ',';
        end = writeDigits(end, static_cast<uint32_t>(count % 1000), 3);
    } else {
        end = writeNumber(out, count / 1000);
        *end++ = 'K';
    }
    return static_cast<size_t>(end - out);
}

// From an hour up the seconds are dropped: 3725 gives 1 hour and 125 / 60 = 2 minutes, "1h02m".
// The largest input gives "1193046h28m", 11 characters, which fits in out.
size_t UIItem::formatDuration(uint32_t seconds, char* out)
{
    char* end = nullptr;
    if (seconds >= 3600) {
        end = writeNumber(out, seconds / 3600);
        *end++ = 'h';
        end = writeDigits(end, seconds % 3600 / 60, 2);
        *end++ = 'm';
    } else if (seconds >= 60) {
        end = writeNumber(out, seconds / 60);
        *end++ = 'm';
        end = writeDigits(end, seconds % 60, 2);
    } else {
        end = writeNumber(out, seconds);
        *end++ = 's';
    }
    return static_cast<size_t>(end - out);
}

void UIItem::setItemId(int id)
{
    m_kept.id = id;
    // A number set for the previous item must not appear on the new one.
    m_displayCount = 0;
    if (id == 0)
        m_item = nullptr;
    else if (m_item)
        m_item->setId(static_cast<uint32_t>(id));
    else
        m_item = Item::create(id);
    // m_kept.item is a raw pointer, so it has to follow every change of m_item; otherwise preDraw
    // could reach a destroyed item.
    m_kept.item = m_item.get();
    if (m_item)
        m_item->setShader(m_shaderName);
    // Called last, so that a script's handler already sees the new item.
    callLuaField("onItemChange");
}

void UIItem::setItem(const ItemPtr& item)
{
    m_item = item;
    m_kept.item = m_item.get();
    m_displayCount = 0;
    if (m_item)
        m_kept.id = static_cast<int>(m_item->getId());
    callLuaField("onItemChange");
}

void UIItem::setItemCount(int count)
{
    if (m_item)
        m_item->setCount(count);
    callLuaField("onItemChange");
}

void UIItem::setShowDuration(bool show)
{
    m_showDuration = show;
    repaint();
}

void UIItem::setShowCharges(bool show)
{
    m_showCharges = show;
    repaint();
}

void UIItem::setFlipDirection(uint8_t direction)
{
    m_flipDirection = direction;
    repaint();
}

void UIItem::setShader(const std::string& name)
{
    // The name is kept even without an item, because setItemId applies it to the one it creates
    // later.
    m_shaderName = name;
    if (m_item)
        m_item->setShader(name);
}

bool UIItem::hasShader() const
{
    return m_item && m_item->getShader() != nullptr;
}

void UIItem::setColor(const Color& color)
{
    UIWidget::setColor(color);
    m_kept.color = getColor();
}

void UIItem::preDraw(UIWidget& widget)
{
    // The cast holds because only the UIItem constructor registers this step, with its own object.
    const KeptOnItem& kept = static_cast<UIItem&>(widget).m_kept;
    if (!kept.itemVisible || !kept.item)
        return;
    Item& item = *kept.item;
    if (static_cast<int>(item.getId()) != kept.id)
        item.setId(static_cast<uint32_t>(kept.id));
    // Every slot runs this every frame: most colours are already there.
    if (item.getColor() != kept.color)
        item.setColor(kept.color);
}

void UIItem::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != FOREGROUND_UI)
        return;
    if (getBackgroundColor().getAlphaF() > MinBackgroundAlpha)
        drawBackground(m_rect);
    drawImage(m_rect);
    if (m_kept.itemVisible && m_item) {
        drawThingInFrameBuffer(*m_item, m_item->getExactSize(0), getPaddingRect(), m_flipDirection);
        drawTexts();
    }
    drawBorder(m_rect);
    drawIcon(m_rect);
    drawText(m_rect);
}

// Needs a non-null m_item, which drawSelf checks before calling.
void UIItem::drawTexts()
{
    BitmapFontPtr font = g_gameConfig.getItemCountFont();
    if (!font)
        font = getFontPtr();
    if (!font)
        return;
    std::array<char, 24> text{};

    const int count = m_displayCount > 0 ? m_displayCount : (m_item->isStackable() ? m_item->getCount() : 0);
    // A display count of 1 is shown, but a stack of 1 is not. Items that do not stack count as 0
    // and show nothing unless a display count is set.
    if (m_showCount && (m_displayCount > 0 ? count >= 1 : count > 1)) {
        m_countText.setFont(font);
        m_countText.setAlign(Fw::AlignBottomRight);
        m_countText.setText({text.data(), formatCount(count, text.data())});
        m_countText.draw(m_rect, ItemCountColor);
    }

    if (m_showDuration) {
        if (const uint32_t seconds = m_item->getDurationTime(); seconds > 0) {
            m_durationText.setFont(font);
            m_durationText.setAlign(Fw::AlignBottomLeft);
            m_durationText.setText({text.data(), formatDuration(seconds, text.data())});
            m_durationText.draw(m_rect, Color::white);
        }
    }

    if (m_showCharges) {
        if (const uint32_t charges = m_item->getCharges(); charges > 0) {
            m_chargesText.setFont(font);
            m_chargesText.setAlign(Fw::AlignTopLeft);
            const char* end = writeNumber(text.data(), charges);
            m_chargesText.setText({text.data(), static_cast<size_t>(end - text.data())});
            m_chargesText.draw(Rect(m_rect.getTopLeft() + Point(2, 2), m_rect.getSize()), Color::white);
        }
    }
}

void UIItem::onStyleApply(const std::string& styleName, const ZRMLNodePtr& styleNode)
{
    // Nodes apply in the order written, so an item-count placed before the item-id finds no item
    // on a new widget and sets no count.
    for (const ZRMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "item-id")
            setItemId(node->valueAs<int>());
        else if (tag == "item-count")
            setItemCount(node->valueAs<int>());
        else if (tag == "item-visible")
            setItemVisible(node->valueAs<bool>());
        else if (tag == "virtual")
            setVirtual(node->valueAs<bool>());
        else if (tag == "show-id")
            m_showId = node->valueAs<bool>();
        else if (tag == "always-show-count")
            m_showCount = node->valueAs<bool>();
        else if (tag == "flip-direction")
            setFlipDirection(static_cast<uint8_t>(node->valueAs<int>()));
    }
    UIWidget::onStyleApply(styleName, styleNode);
}

#include "client/ui/UIItem.h"

#include "client/core/GameConfig.h"
#include "client/ui/ThingFrameDraw.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/markup/ZRMLNode.h"
#include "framework/ui/UIManager.h"

#include <algorithm>
#include <array>
#include <charconv>

#include <fmt/format.h>

namespace {

const Color ItemCountColor(191, 191, 191, 255);

}

UIItem::UIItem()
{
    setPropertyFlag(PropDraggable, true, false);
    m_kept.color = getColor();
    g_ui.addPreDrawStep(this, &UIItem::preDraw);
}

UIItem::~UIItem()
{
    g_ui.removePreDrawStep(this);
}

size_t UIItem::formatCount(int count, char* out)
{
    // Written at every frame of every slot: plain digit conversions, no
    // format string to parse. Sixteen bytes hold the longest.
    char* end = nullptr;
    if (count < 1000) {
        end = std::to_chars(out, out + 16, count).ptr;
    } else if (count < 10000) {
        end = std::to_chars(out, out + 16, count / 1000).ptr;
        const int rest = count % 1000;
        *end++ = ',';
        *end++ = static_cast<char>('0' + rest / 100);
        *end++ = static_cast<char>('0' + rest / 10 % 10);
        *end++ = static_cast<char>('0' + rest % 10);
    } else {
        end = std::to_chars(out, out + 16, count / 1000).ptr;
        *end++ = 'K';
    }
    return static_cast<size_t>(end - out);
}

size_t UIItem::formatDuration(uint32_t seconds, char* out)
{
    char* end = nullptr;
    if (seconds >= 3600)
        end = fmt::format_to(out, "{}h{:02}m", seconds / 3600, seconds % 3600 / 60);
    else if (seconds >= 60)
        end = fmt::format_to(out, "{}m{:02}", seconds / 60, seconds % 60);
    else
        end = fmt::format_to(out, "{}s", seconds);
    return static_cast<size_t>(end - out);
}

void UIItem::setItemId(int id)
{
    m_kept.id = id;
    m_displayCount = 0;
    if (id == 0)
        m_item = nullptr;
    else if (m_item)
        m_item->setId(static_cast<uint32_t>(id));
    else
        m_item = Item::create(id);
    m_kept.item = m_item.get();
    if (m_item)
        m_item->setShader(m_shaderName);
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

void UIItem::drawTexts()
{
    BitmapFontPtr font = g_gameConfig.getItemCountFont();
    if (!font)
        font = getFontPtr();
    if (!font)
        return;
    std::array<char, 24> text{};

    const int count = m_displayCount > 0 ? m_displayCount : (m_item->isStackable() ? m_item->getCount() : 0);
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
            const char* end = fmt::format_to(text.data(), "{}", charges);
            m_chargesText.setText({text.data(), static_cast<size_t>(end - text.data())});
            m_chargesText.draw(Rect(m_rect.getTopLeft() + Point(2, 2), m_rect.getSize()), Color::white);
        }
    }
}

void UIItem::onStyleApply(const std::string& styleName, const ZRMLNodePtr& styleNode)
{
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

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/world/Item.h"
#include "framework/graphics/RenderedText.h"
#include "framework/ui/UIWidget.h"

class UIItem;
using UIItemPtr = std::shared_ptr<UIItem>;

// One item in the interface (inventory slots, containers, trade lists),
// drawn by the item's own routine into a frame buffer stretched into the
// padding rect, with its stack count, remaining duration and charges over it.
// The item is the widget's own after setItemId and shared with the game after
// setItem; either way the widget keeps showing its own id on it.
class UIItem : public UIWidget
{
public:
    UIItem();
    ~UIItem() override;

    void drawSelf(DrawPoolType drawPane) override;
    void setShader(const std::string& name) override;
    bool hasShader() const override;
    void onStyleApply(const std::string& styleName, const ZRMLNodePtr& styleNode) override;
    void setColor(const Color& color) override;

    void setItemId(int id);
    void clearItem() { setItemId(0); }
    void setItem(const ItemPtr& item);
    const ItemPtr& getItem() const { return m_item; }
    // The item keeps one count-or-subtype value; both set it.
    void setItemCount(int count);
    void setItemSubType(int subType) { setItemCount(subType); }

    int getItemId() const { return m_item ? static_cast<int>(m_item->getId()) : 0; }
    int getItemCount() const { return m_item ? m_item->getCount() : 0; }
    int getItemSubType() const { return m_item ? m_item->getSubType() : 0; }
    int getItemCountOrSubType() const { return m_item ? m_item->getCountOrSubType() : 0; }

    void setItemVisible(bool visible) { m_kept.itemVisible = visible; }
    bool isItemVisible() const { return m_kept.itemVisible; }
    void setVirtual(bool isVirtual) { m_virtual = isVirtual; }
    bool isVirtual() const { return m_virtual; }
    // Taken at the next frame; asks for none.
    void setShowCount(bool show) { m_showCount = show; }
    bool isShowingCount() const { return m_showCount; }
    void setShowDuration(bool show);
    void setShowCharges(bool show);
    // Above 0 the count text shows this number.
    void setDisplayCount(int count) { m_displayCount = count; }
    int getDisplayCount() const { return m_displayCount; }
    // 1 mirrors left-right, 2 top-bottom, anything else nothing.
    void setFlipDirection(uint8_t direction);
    uint8_t getFlipDirection() const { return m_flipDirection; }

    // The texts as drawn: counts from 1,000 with a thousands comma, from
    // 10,000 in thousands ("10K"); durations as "59s", "1m15", "1h02m".
    // Written into out, which holds at least 16 bytes; the length.
    static size_t formatCount(int count, char* out);
    static size_t formatDuration(uint32_t seconds, char* out);

private:
    // Before the frame, on the logic thread: a shared item changed elsewhere
    // takes the widget's id back, and the widget's colour.
    static void preDraw(UIWidget& widget);
    void drawTexts();

    // What the step before each frame reads, on one cache line: a screen of
    // slots runs it every frame, and the rest of the widget stays cold.
    struct alignas(64) KeptOnItem
    {
        // m_item's, and the widget's colour, copied wherever they change.
        Item* item = nullptr;
        Color color;
        int id = 0;
        bool itemVisible = true;
    };

    KeptOnItem m_kept;
    std::string m_shaderName;
    ItemPtr m_item;
    bool m_virtual = false;
    bool m_showId = false;
    bool m_showCount = true;
    bool m_showDuration = false;
    bool m_showCharges = false;
    int m_displayCount = 0;
    uint8_t m_flipDirection = 0;
    // Laid out again only when their text changes.
    RenderedText m_countText;
    RenderedText m_durationText;
    RenderedText m_chargesText;
};

/*
 * Keeps the items of the shown page in step with the server's add, update and remove messages and
 * reports the changes to scripts. Incoming slots are made page slots by subtracting m_firstIndex,
 * while m_size counts the items of the whole container. onAddItem and onRemoveItem call each other
 * when an item crosses the page's end, so each corrects the total for the other's count.
 */
#include "client/world/Container.h"

#include "client/world/Item.h"
#include "framework/core/Logger.h"
#include "framework/lua/LuaCallbacks.h"

Container::Container(uint8_t id, uint8_t capacity, const std::string& name, const ItemPtr& containerItem,
                     bool hasParent, bool isUnlocked, bool hasPages, uint16_t size, uint16_t firstIndex)
    : m_id(id), m_capacity(capacity), m_containerItem(containerItem), m_name(name), m_hasParent(hasParent),
      m_unlocked(isUnlocked), m_hasPages(hasPages), m_size(size), m_firstIndex(firstIndex)
{}

void Container::onAddItems(const std::vector<ItemPtr>& items)
{
    // Appends without touching m_size, which the constructor already received as the total.
    m_items.insert(m_items.end(), items.begin(), items.end());
    updateItemsPositions();
}

void Container::onAddItem(int slot, const ItemPtr& item)
{
    slot -= m_firstIndex;
    // The item lies on a later page, so only the total grows. With a first index of 20 and a
    // capacity of 20, server slot 45 becomes 25 and ends here.
    if (m_hasPages && slot >= m_capacity) {
        ++m_size;
        callLuaField("onSizeChange", m_size);
        return;
    }
    if (static_cast<int>(m_items.size()) >= m_capacity) {
        // The page is full: its last item moves to the next page.
        onRemoveItem(m_firstIndex + m_capacity - 1, nullptr);
        // onRemoveItem took one off the total, though the item only left the page. A total of 45
        // goes to 44, back to 45 here, and to 46 once the new item is in.
        ++m_size;
    }
    // The server names a slot the page does not have: the item goes at its end.
    if (slot < 0 || slot > static_cast<int>(m_items.size())) {
        g_logger.error("container {} has no slot {} for an added item; it goes at the end", m_id, slot);
        slot = static_cast<int>(m_items.size());
    }
    m_items.insert(m_items.begin() + slot, item);
    ++m_size;
    updateItemsPositions();
    callLuaField("onSizeChange", m_size);
    callLuaField("onAddItem", slot, item);
}

void Container::onRemoveItem(int slot, const ItemPtr& lastItem)
{
    slot -= m_firstIndex;
    if (m_hasPages && slot >= static_cast<int>(m_items.size())) {
        --m_size;
        callLuaField("onSizeChange", m_size);
        return;
    }
    if (slot < 0 || slot >= static_cast<int>(m_items.size())) {
        g_logger.traceError("slot not found");
        return;
    }
    const ItemPtr removed = m_items[slot];
    m_items.erase(m_items.begin() + slot);
    // The item that moves up from the next page fills the last slot. onAddItem counts it as new,
    // so that one is taken off again: 45 becomes 46, 45 and finally 44.
    if (lastItem) {
        onAddItem(m_firstIndex + m_capacity - 1, lastItem);
        --m_size;
    }
    --m_size;
    updateItemsPositions();
    callLuaField("onSizeChange", m_size);
    callLuaField("onRemoveItem", slot, removed);
}

void Container::onUpdateItem(int slot, const ItemPtr& item)
{
    slot -= m_firstIndex;
    if (slot < 0 || slot >= static_cast<int>(m_items.size())) {
        g_logger.traceError("slot not found");
        return;
    }
    // The old item is held for the event; the new one must not be null, since its position is set.
    const ItemPtr old = m_items[slot];
    m_items[slot] = item;
    item->setPosition(getSlotPosition(slot));
    callLuaField("onUpdateItem", slot, item, old);
}

void Container::onOpen(const ContainerPtr& previous)
{
    callLuaField("onOpen", previous);
}

void Container::onClose()
{
    // Set before the event, so a handler already sees the container as closed.
    m_closed = true;
    callLuaField("onClose");
}

ItemPtr Container::findItemById(uint32_t itemId, int subType, uint8_t tier) const
{
    for (const ItemPtr& item : m_items)
        if (item->getId() == itemId && item->getTier() == tier && (subType == -1 || item->getSubType() == subType))
            return item;
    return nullptr;
}

ItemPtr Container::getItem(int slot) const
{
    // Takes a page slot, so m_firstIndex is not subtracted here.
    if (slot < 0 || slot >= static_cast<int>(m_items.size()))
        return nullptr;
    return m_items[slot];
}

// An item's position contains its page slot, so this must run after an insert or erase has shifted
// the items behind it.
void Container::updateItemsPositions()
{
    for (size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->setPosition(getSlotPosition(static_cast<int>(i)));
}

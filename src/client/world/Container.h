#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "client/map/Position.h"
#include "framework/lua/LuaObject.h"

class Container;
class Item;
using ContainerPtr = std::shared_ptr<Container>;
using ItemPtr = std::shared_ptr<Item>;

// One open container window: the items of its current page, the total over
// all pages, and the events scripts draw the window from. Slots given by the
// server count from the container's first item; events get page slots.
class Container : public LuaObject
{
public:
    Container(uint8_t id, uint8_t capacity, const std::string& name, const ItemPtr& containerItem, bool hasParent,
              bool isUnlocked, bool hasPages, uint16_t size, uint16_t firstIndex);

    // Where an item in a page slot of this container is.
    Position getSlotPosition(int slot) const { return {65535, 0x40 | m_id, static_cast<uint8_t>(slot)}; }

    void onAddItems(const std::vector<ItemPtr>& items);
    void onAddItem(int slot, const ItemPtr& item);
    void onUpdateItem(int slot, const ItemPtr& item);
    void onRemoveItem(int slot, const ItemPtr& lastItem);
    void onOpen(const ContainerPtr& previous);
    void onClose();

    // The first item of the page with the id and tier, and the sub type
    // unless it is -1.
    ItemPtr findItemById(uint32_t itemId, int subType, uint8_t tier) const;

    ItemPtr getItem(int slot) const;
    std::deque<ItemPtr> getItems() const { return m_items; }
    int getItemsCount() const { return static_cast<int>(m_items.size()); }
    const std::string& getName() const { return m_name; }
    int getId() const { return m_id; }
    int getCapacity() const { return m_capacity; }
    const ItemPtr& getContainerItem() const { return m_containerItem; }
    bool hasParent() const { return m_hasParent; }
    bool isClosed() const { return m_closed; }
    bool isUnlocked() const { return m_unlocked; }
    bool hasPages() const { return m_hasPages; }
    int getSize() const { return m_size; }
    int getFirstIndex() const { return m_firstIndex; }

private:
    void updateItemsPositions();

    uint8_t m_id;
    uint8_t m_capacity;
    ItemPtr m_containerItem;
    std::string m_name;
    bool m_hasParent;
    bool m_closed = false;
    bool m_unlocked;
    bool m_hasPages;
    uint16_t m_size;
    uint16_t m_firstIndex;
    std::deque<ItemPtr> m_items;
};

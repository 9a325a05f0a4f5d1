#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Item;
using ItemPtr = std::shared_ptr<Item>;

// An item an imbuement consumes, and what the server says of it.
struct ImbuementSource
{
    ItemPtr item;
    std::string description;
};

// One imbuement as the imbuing window offers it.
struct Imbuement
{
    uint32_t id = 0;
    std::string name;
    std::string description;
    std::string group;
    // Not shown to scripts: the group names it.
    uint8_t tier = 0;
    uint16_t imageId = 0;
    uint32_t duration = 0;
    bool premiumOnly = false;
    std::vector<ImbuementSource> sources;
    uint32_t cost = 0;
    uint8_t successRate = 0;
    uint32_t protectionCost = 0;
};

#pragma once

#include "client/map/Map.h"
#include "client/map/Minimap.h"
#include "client/world/Item.h"

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// Lays squares of one floor out from rows of characters, the first character
// of the first row at the top-left position. Each character stands for a tile
// of the map holding a list of items, or for what the minimap remembers of a
// square; a space leaves the square as it is.
class MapGrid
{
public:
    MapGrid& tile(char key, std::vector<uint16_t> items)
    {
        m_tiles[key] = std::move(items);
        return *this;
    }
    MapGrid& minimap(char key, MinimapTile square)
    {
        m_minimap[key] = square;
        return *this;
    }

    // What a minimap square holds: seen ground of a speed, or blocking.
    static MinimapTile seen(int speed = 100) { return {MinimapTileSeen, 24, static_cast<uint8_t>(speed / 10)}; }
    static MinimapTile blocking() { return {MinimapTileSeen | MinimapTileNotWalkable, 86, 10}; }

    void build(const Position& topLeft, const std::vector<std::string>& rows) const
    {
        for (size_t row = 0; row < rows.size(); ++row) {
            for (size_t column = 0; column < rows[row].size(); ++column) {
                const char key = rows[row][column];
                if (key == ' ')
                    continue;
                const Position position = topLeft.offsetBy(static_cast<int32_t>(column), static_cast<int32_t>(row), 0);
                if (const auto it = m_tiles.find(key); it != m_tiles.end()) {
                    g_map.ensureTile(position);
                    for (const uint16_t id : it->second)
                        g_map.addThing(Item::create(id), position, -1);
                } else if (const auto square = m_minimap.find(key); square != m_minimap.end()) {
                    g_minimap.recordTile(position, square->second);
                } else {
                    throw std::invalid_argument(std::string("no square for '") + key + "'");
                }
            }
        }
    }

private:
    std::map<char, std::vector<uint16_t>> m_tiles;
    std::map<char, MinimapTile> m_minimap;
};

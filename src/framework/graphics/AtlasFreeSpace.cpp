#include "framework/graphics/AtlasFreeSpace.h"

#include <tuple>

bool AtlasFreeRegion::operator<(const AtlasFreeRegion& other) const
{
    return std::make_tuple(layer, area(), y, x) < std::make_tuple(other.layer, other.area(), other.y, other.x);
}

std::optional<AtlasFreeRegion> AtlasFreeSpace::findRegion(int width, int height) const
{
    for (auto it = m_freeByArea.lower_bound(width * height); it != m_freeByArea.end(); ++it) {
        for (const AtlasFreeRegion& region : it->second) {
            if (region.width >= width && region.height >= height)
                return region;
        }
    }
    return std::nullopt;
}

void AtlasFreeSpace::placeInRegion(const AtlasFreeRegion& region, int width, int height)
{
    m_freeRegions.erase(region);
    if (auto it = m_freeByArea.find(region.area()); it != m_freeByArea.end()) {
        it->second.erase(region);
        // An empty area would only lengthen every later search.
        if (it->second.empty())
            m_freeByArea.erase(it);
    }
    addFreeRegion(region.x + width, region.y, region.width - width, height, region.layer);
    addFreeRegion(region.x, region.y + height, width, region.height - height, region.layer);
    addFreeRegion(region.x + width, region.y + height, region.width - width, region.height - height, region.layer);
}

void AtlasFreeSpace::addFreeRegion(int x, int y, int width, int height, int layer)
{
    if (width <= 0 || height <= 0)
        return;
    const AtlasFreeRegion region{x, y, width, height, layer};
    m_freeRegions.insert(region);
    m_freeByArea[region.area()].insert(region);
}

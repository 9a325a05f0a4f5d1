#include "framework/graphics/AtlasFreeSpace.h"

#include <algorithm>
#include <bit>
#include <tuple>

bool AtlasFreeRegion::operator<(const AtlasFreeRegion& other) const
{
    return std::make_tuple(layer, area(), y, x) < std::make_tuple(other.layer, other.area(), other.y, other.x);
}

bool AtlasFreeSpace::Preference::operator()(const AtlasFreeRegion& a, const AtlasFreeRegion& b) const
{
    return std::make_tuple(a.area(), a.layer, a.y, a.x) < std::make_tuple(b.area(), b.layer, b.y, b.x);
}

int AtlasFreeSpace::sideClass(int side)
{
    return std::min(static_cast<int>(std::bit_width(static_cast<unsigned>(std::max(side, 1)))) - 1, SideClasses - 1);
}

AtlasFreeSpace::Bucket& AtlasFreeSpace::bucketOf(const AtlasFreeRegion& region)
{
    return m_buckets[bucketIndex(sideClass(region.width), sideClass(region.height))];
}

std::optional<AtlasFreeRegion> AtlasFreeSpace::findRegion(int width, int height) const
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    const int firstWidthClass = sideClass(width);
    const int firstHeightClass = sideClass(height);
    const Preference prefer;
    const AtlasFreeRegion* best = nullptr;

    // Buckets whose every region fits: their first region is a candidate.
    for (int wc = firstWidthClass; wc < SideClasses; ++wc) {
        for (int hc = firstHeightClass; hc < SideClasses; ++hc) {
            const size_t index = bucketIndex(wc, hc);
            if (!m_used[index] || (1 << wc) < width || (1 << hc) < height)
                continue;
            const AtlasFreeRegion& first = *m_buckets[index].begin();
            if (!best || prefer(first, *best))
                best = &first;
        }
    }
    // Buckets that may hold regions too narrow or too low: walked in order of
    // preference, no further than the best candidate so far.
    for (int wc = firstWidthClass; wc < SideClasses; ++wc) {
        for (int hc = firstHeightClass; hc < SideClasses; ++hc) {
            const size_t index = bucketIndex(wc, hc);
            if (!m_used[index] || ((1 << wc) >= width && (1 << hc) >= height))
                continue;
            for (const AtlasFreeRegion& region : m_buckets[index]) {
                if (best && !prefer(region, *best))
                    break;
                if (region.width >= width && region.height >= height) {
                    best = &region;
                    break;
                }
            }
        }
    }
    if (!best)
        return std::nullopt;
    return *best;
}

void AtlasFreeSpace::placeInRegion(const AtlasFreeRegion& region, int width, int height)
{
    Bucket& bucket = bucketOf(region);
    if (bucket.erase(region) != 0) {
        --m_count;
        if (bucket.empty())
            m_used.reset(bucketIndex(sideClass(region.width), sideClass(region.height)));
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
    if (bucketOf(region).insert(region).second)
        ++m_count;
    m_used.set(bucketIndex(sideClass(width), sideClass(height)));
}

std::vector<AtlasFreeRegion> AtlasFreeSpace::getFreeRegions() const
{
    std::vector<AtlasFreeRegion> regions;
    regions.reserve(m_count);
    for (const Bucket& bucket : m_buckets)
        regions.insert(regions.end(), bucket.begin(), bucket.end());
    std::sort(regions.begin(), regions.end());
    return regions;
}

#include "framework/graphics/AtlasFreeSpace.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <tuple>

bool AtlasFreeRegion::operator<(const AtlasFreeRegion& other) const
{
    return std::make_tuple(layer, area(), y, x) < std::make_tuple(other.layer, other.area(), other.y, other.x);
}

namespace {

// Without a population count instruction in the target, std::has_single_bit
// is a library call; this is the hot test of every region added and removed.
bool isPowerOfTwo(int side)
{
    const auto value = static_cast<unsigned>(side);
    return value != 0 && (value & (value - 1)) == 0;
}

}

int AtlasFreeSpace::sideClass(int side)
{
    return std::min(static_cast<int>(std::bit_width(static_cast<unsigned>(std::max(side, 1)))) - 1, SideClasses - 1);
}

std::optional<AtlasFreeRegion> AtlasFreeSpace::findRegion(int width, int height) const
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    // The first classes all of whose sides reach the request.
    const int wideClass = static_cast<int>(std::bit_width(static_cast<unsigned>(width - 1)));
    const int tallClass = static_cast<int>(std::bit_width(static_cast<unsigned>(height - 1)));
    const Preference prefer;
    const AtlasFreeRegion* best = nullptr;
    const auto consider = [&](const AtlasFreeRegion& region) {
        if (!best || prefer(region, *best))
            best = &region;
    };

    // A bucket's regions have at least 2^(wc + hc) pixels: once that passes
    // the best area, the rest of the row holds nothing better.
    for (int wc = wideClass; wc < SideClasses; ++wc) {
        for (unsigned row = m_used[wc] >> tallClass << tallClass; row != 0; row &= row - 1) {
            const int hc = std::countr_zero(row);
            if (best && (int64_t{1} << (wc + hc)) > best->area())
                break;
            consider(m_bucketFirst[bucketIndex(wc, hc)]);
        }
    }
    // The sets of one exact side from the requested one up to the first whole
    // class, each asked for its first region that reaches the other side; a
    // side whose area at the other requested side already exceeds the best
    // cannot hold a better one.
    const auto searchBySide = [&](const auto& bySide, const std::vector<int>& longest, int side, int wholeClass,
                                  int otherSide, const AtlasFreeRegion& reaching) {
        const int64_t end = std::min<int64_t>(int64_t{1} << wholeClass, static_cast<int64_t>(bySide.size()));
        for (int exact = side; exact < end; ++exact) {
            if (best && static_cast<int64_t>(exact) * otherSide > best->area())
                break;
            if (longest[exact] < otherSide)
                continue;
            if (const auto it = bySide[exact].lower_bound(reaching); it != bySide[exact].end())
                consider(*it);
        }
    };
    // Narrower regions, one width at a time, then lower ones, one height at a time.
    searchBySide(m_byWidth, m_tallestOfWidth, width, wideClass, height,
                 AtlasFreeRegion{INT_MIN, INT_MIN, 0, height, INT_MIN});
    searchBySide(m_byHeight, m_widestOfHeight, height, tallClass, width,
                 AtlasFreeRegion{INT_MIN, INT_MIN, width, 0, INT_MIN});
    if (!best)
        return std::nullopt;
    return *best;
}

void AtlasFreeSpace::removeFreeRegion(const AtlasFreeRegion& region)
{
    const size_t index = bucketIndex(sideClass(region.width), sideClass(region.height));
    Bucket& bucket = m_buckets[index];
    if (bucket.erase(region) == 0)
        return;
    --m_count;
    if (bucket.empty())
        m_used[sideClass(region.width)] &= ~(1u << sideClass(region.height));
    else if (m_bucketFirst[index] == region)
        m_bucketFirst[index] = *bucket.begin();
    if (!isPowerOfTwo(region.width)) {
        auto& sameWidth = m_byWidth[region.width];
        sameWidth.erase(region);
        if (m_tallestOfWidth[region.width] == region.height)
            m_tallestOfWidth[region.width] = sameWidth.empty() ? 0 : sameWidth.rbegin()->height;
    }
    if (!isPowerOfTwo(region.height)) {
        auto& sameHeight = m_byHeight[region.height];
        sameHeight.erase(region);
        if (m_widestOfHeight[region.height] == region.width)
            m_widestOfHeight[region.height] = sameHeight.empty() ? 0 : sameHeight.rbegin()->width;
    }
}

void AtlasFreeSpace::placeInRegion(const AtlasFreeRegion& region, int width, int height)
{
    removeFreeRegion(region);
    addFreeRegion(region.x + width, region.y, region.width - width, height, region.layer);
    addFreeRegion(region.x, region.y + height, width, region.height - height, region.layer);
    addFreeRegion(region.x + width, region.y + height, region.width - width, region.height - height, region.layer);
}

void AtlasFreeSpace::addFreeRegion(int x, int y, int width, int height, int layer)
{
    if (width <= 0 || height <= 0)
        return;
    const AtlasFreeRegion region{x, y, width, height, layer};
    const int widthClass = sideClass(width);
    const int heightClass = sideClass(height);
    const size_t index = bucketIndex(widthClass, heightClass);
    if (!m_buckets[index].insert(region).second)
        return;
    ++m_count;
    const uint16_t bit = static_cast<uint16_t>(1u << heightClass);
    if (!(m_used[widthClass] & bit) || Preference{}(region, m_bucketFirst[index]))
        m_bucketFirst[index] = region;
    m_used[widthClass] |= bit;
    // A side of a power of two is the smallest of its class: every request
    // it fits finds its bucket whole, never walks to it side by side.
    if (!isPowerOfTwo(width)) {
        if (m_byWidth.size() <= static_cast<size_t>(width)) {
            m_byWidth.resize(width + 1);
            m_tallestOfWidth.resize(width + 1);
        }
        m_byWidth[width].insert(region);
        m_tallestOfWidth[width] = std::max(m_tallestOfWidth[width], height);
    }
    if (!isPowerOfTwo(height)) {
        if (m_byHeight.size() <= static_cast<size_t>(height)) {
            m_byHeight.resize(height + 1);
            m_widestOfHeight.resize(height + 1);
        }
        m_byHeight[height].insert(region);
        m_widestOfHeight[height] = std::max(m_widestOfHeight[height], width);
    }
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

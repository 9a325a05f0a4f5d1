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

namespace {

uint64_t field(int value)
{
    return static_cast<uint16_t>(value);
}

}

// Area in bits 64..95, then layer, y, x and width in 16 bits each.
AtlasFreeSpace::PreferenceKey AtlasFreeSpace::preferenceKey(const AtlasFreeRegion& region)
{
    const uint64_t area = static_cast<uint64_t>(region.width) * static_cast<uint64_t>(region.height);
    return PreferenceKey{area} << 64 | PreferenceKey{field(region.layer) << 48 | field(region.y) << 32 |
                                                     field(region.x) << 16 | field(region.width)};
}

AtlasFreeRegion AtlasFreeSpace::fromPreferenceKey(PreferenceKey key)
{
    const auto low = static_cast<uint64_t>(key);
    const int width = static_cast<int>(low & 0xFFFF);
    const auto area = static_cast<uint64_t>(key >> 64);
    return {static_cast<int>(low >> 16 & 0xFFFF), static_cast<int>(low >> 32 & 0xFFFF), width,
            static_cast<int>(area / static_cast<uint64_t>(width)), static_cast<int>(low >> 48)};
}

AtlasFreeSpace::SideKey AtlasFreeSpace::sideKey(int otherSide, const AtlasFreeRegion& region)
{
    return field(otherSide) << 48 | field(region.layer) << 32 | field(region.y) << 16 | field(region.x);
}

std::optional<AtlasFreeRegion> AtlasFreeSpace::findRegion(int width, int height) const
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    // The first classes all of whose sides reach the request.
    const int wideClass = static_cast<int>(std::bit_width(static_cast<unsigned>(width - 1)));
    const int tallClass = static_cast<int>(std::bit_width(static_cast<unsigned>(height - 1)));
    // Nothing found yet is the largest key, whose area no region reaches.
    constexpr PreferenceKey None = ~PreferenceKey{0};
    PreferenceKey best = None;
    const auto bestArea = [&best] { return static_cast<uint64_t>(best >> 64); };

    // A bucket's regions have at least 2^(wc + hc) pixels: once that passes
    // the best area, the rest of the row holds nothing better.
    for (int wc = wideClass; wc < SideClasses; ++wc) {
        for (unsigned row = m_used[wc] >> tallClass << tallClass; row != 0; row &= row - 1) {
            const int hc = std::countr_zero(row);
            if ((uint64_t{1} << (wc + hc)) > bestArea())
                break;
            best = std::min(best, m_bucketFirst[bucketIndex(wc, hc)]);
        }
    }
    // The sets of one exact side from the requested one up to the first whole
    // class, each asked for its first region that reaches the other side; a
    // side whose area at the other requested side already exceeds the best
    // cannot hold a better one.
    const auto searchBySide = [&](const std::vector<SideSet>& bySide, const std::vector<int>& longest, int side,
                                  int wholeClass, int otherSide, bool byWidth) {
        const int64_t end = std::min<int64_t>(int64_t{1} << wholeClass, static_cast<int64_t>(bySide.size()));
        const SideKey reaching = field(otherSide) << 48;
        for (int exact = side; exact < end; ++exact) {
            if (static_cast<uint64_t>(exact) * static_cast<uint64_t>(otherSide) > bestArea())
                break;
            if (longest[exact] < otherSide)
                continue;
            const auto it = bySide[exact].lower_bound(reaching);
            if (it == bySide[exact].end())
                continue;
            const SideKey key = *it;
            const int other = static_cast<int>(key >> 48);
            const AtlasFreeRegion region{static_cast<int>(key & 0xFFFF), static_cast<int>(key >> 16 & 0xFFFF),
                                         byWidth ? exact : other, byWidth ? other : exact,
                                         static_cast<int>(key >> 32 & 0xFFFF)};
            best = std::min(best, preferenceKey(region));
        }
    };
    // Narrower regions, one width at a time, then lower ones, one height at a time.
    searchBySide(m_byWidth, m_tallestOfWidth, width, wideClass, height, true);
    searchBySide(m_byHeight, m_widestOfHeight, height, tallClass, width, false);
    if (best == None)
        return std::nullopt;
    return fromPreferenceKey(best);
}

void AtlasFreeSpace::removeFreeRegion(const AtlasFreeRegion& region)
{
    const size_t index = bucketIndex(sideClass(region.width), sideClass(region.height));
    Bucket& bucket = m_buckets[index];
    const PreferenceKey key = preferenceKey(region);
    if (bucket.erase(key) == 0)
        return;
    --m_count;
    if (bucket.empty())
        m_used[sideClass(region.width)] &= ~(1u << sideClass(region.height));
    else if (m_bucketFirst[index] == key)
        m_bucketFirst[index] = *bucket.begin();
    if (!isPowerOfTwo(region.width)) {
        SideSet& sameWidth = m_byWidth[region.width];
        sameWidth.erase(sideKey(region.height, region));
        if (m_tallestOfWidth[region.width] == region.height)
            m_tallestOfWidth[region.width] = sameWidth.empty() ? 0 : static_cast<int>(*sameWidth.rbegin() >> 48);
    }
    if (!isPowerOfTwo(region.height)) {
        SideSet& sameHeight = m_byHeight[region.height];
        sameHeight.erase(sideKey(region.width, region));
        if (m_widestOfHeight[region.height] == region.width)
            m_widestOfHeight[region.height] = sameHeight.empty() ? 0 : static_cast<int>(*sameHeight.rbegin() >> 48);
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
    const PreferenceKey key = preferenceKey(region);
    if (!m_buckets[index].insert(key).second)
        return;
    ++m_count;
    const uint16_t bit = static_cast<uint16_t>(1u << heightClass);
    if (!(m_used[widthClass] & bit) || key < m_bucketFirst[index])
        m_bucketFirst[index] = key;
    m_used[widthClass] |= bit;
    // A side of a power of two is the smallest of its class: every request
    // it fits finds its bucket whole, never walks to it side by side.
    if (!isPowerOfTwo(width)) {
        if (m_byWidth.size() <= static_cast<size_t>(width)) {
            m_byWidth.resize(width + 1);
            m_tallestOfWidth.resize(width + 1);
        }
        m_byWidth[width].insert(sideKey(height, region));
        m_tallestOfWidth[width] = std::max(m_tallestOfWidth[width], height);
    }
    if (!isPowerOfTwo(height)) {
        if (m_byHeight.size() <= static_cast<size_t>(height)) {
            m_byHeight.resize(height + 1);
            m_widestOfHeight.resize(height + 1);
        }
        m_byHeight[height].insert(sideKey(width, region));
        m_widestOfHeight[height] = std::max(m_widestOfHeight[height], width);
    }
}

std::vector<AtlasFreeRegion> AtlasFreeSpace::getFreeRegions() const
{
    std::vector<AtlasFreeRegion> regions;
    regions.reserve(m_count);
    for (const Bucket& bucket : m_buckets)
        for (const PreferenceKey key : bucket)
            regions.push_back(fromPreferenceKey(key));
    std::sort(regions.begin(), regions.end());
    return regions;
}

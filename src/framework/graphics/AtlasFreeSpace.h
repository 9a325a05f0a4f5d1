#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Xlib defines Bool as a macro, which breaks a template parameter of that
// name in the B-tree's comparison helpers when Xlib was included first.
#pragma push_macro("Bool")
#undef Bool
#include <absl/container/btree_set.h>
#pragma pop_macro("Bool")

// One free rectangle of an atlas layer, in layer pixels.
struct AtlasFreeRegion
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int layer = 0;

    int area() const { return width * height; }
    bool operator==(const AtlasFreeRegion&) const = default;
    // By layer, then area (smaller first), then y, then x.
    bool operator<(const AtlasFreeRegion& other) const;
};

// The free space of one group of atlas layers: which rectangles are free and
// how they split when a texture is placed. It touches no GL, so placement runs
// and is measured without a context.
class AtlasFreeSpace
{
public:
    // A new layer is free as a whole.
    void addLayer(int layer, int width, int height) { addFreeRegion(0, 0, width, height, layer); }

    // The smallest free region in which width x height fits; among equal areas
    // the lowest layer, then y, then x.
    std::optional<AtlasFreeRegion> findRegion(int width, int height) const;
    // Takes the region and gives back, in this order, the parts right of,
    // below and diagonally past a width x height block at its corner.
    void placeInRegion(const AtlasFreeRegion& region, int width, int height);
    // Nothing for an empty rectangle. Layers, positions and sides are within
    // 0..65535, as the atlas's layers are.
    void addFreeRegion(int x, int y, int width, int height, int layer);

    size_t size() const { return m_count; }
    // In layer, area, y, x order.
    std::vector<AtlasFreeRegion> getFreeRegions() const;

private:
    // Sides up to 65535, grouped by their highest set bit.
    static constexpr int SideClasses = 16;

    // Regions are kept as packed integers of their 16-bit fields, in the order
    // they are compared, so that an index compares single integers and holds
    // three or four times as many regions in a cache line as the structs.
    //
    // The order in which regions are preferred: area, then layer, y and x
    // (width last, so that no two different regions ever compare equal).
    using PreferenceKey = unsigned __int128;
    // Regions of one exact width by height, then layer, y and x (or of one
    // exact height by width): the first at or above a side is the preferred
    // one of that side that reaches it.
    using SideKey = uint64_t;

    static PreferenceKey preferenceKey(const AtlasFreeRegion& region);
    static AtlasFreeRegion fromPreferenceKey(PreferenceKey key);
    // The other side, layer, y and x of a region.
    static SideKey sideKey(int otherSide, const AtlasFreeRegion& region);

    // B-trees: a large atlas holds hundreds of thousands of free regions, and
    // a node per region made every search a walk through cache misses.
    using Bucket = absl::btree_set<PreferenceKey>;
    using SideSet = absl::btree_set<SideKey>;

    static int sideClass(int side);
    static size_t bucketIndex(int widthClass, int heightClass) { return widthClass * SideClasses + heightClass; }
    void removeFreeRegion(const AtlasFreeRegion& region);

    // A region lives in the bucket of its width and height classes, and in the
    // sets of its exact width and of its exact height. Every region of a
    // bucket whose smallest sides reach the request fits, so such a bucket
    // offers its first region; the regions narrower than those buckets are
    // searched width by width, the lower ones height by height, so no region
    // that does not fit is ever looked at.
    std::array<Bucket, SideClasses * SideClasses> m_buckets;
    // The first region of each bucket that is not empty, kept beside the
    // trees: a search asks many buckets for it, and walking a large tree to
    // its first leaf was a chain of cache misses.
    std::array<PreferenceKey, SideClasses * SideClasses> m_bucketFirst{};
    // Per width class, a bit for each height class whose bucket is not empty.
    std::array<uint16_t, SideClasses> m_used{};
    std::vector<SideSet> m_byWidth;
    std::vector<SideSet> m_byHeight;
    // Per exact side, the longest other side among its regions (0 for none):
    // a set with nothing long enough is passed over without a search.
    std::vector<int> m_tallestOfWidth;
    std::vector<int> m_widestOfHeight;
    size_t m_count = 0;
};

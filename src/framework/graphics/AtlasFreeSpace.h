#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <optional>
#include <set>
#include <vector>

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
    // Nothing for an empty rectangle.
    void addFreeRegion(int x, int y, int width, int height, int layer);

    size_t size() const { return m_count; }
    // In layer, area, y, x order.
    std::vector<AtlasFreeRegion> getFreeRegions() const;

private:
    // Sides up to 65535, grouped by their highest set bit.
    static constexpr int SideClasses = 16;

    // The order in which regions are preferred: area, then layer, y and x.
    struct Preference
    {
        bool operator()(const AtlasFreeRegion& a, const AtlasFreeRegion& b) const;
    };
    using Bucket = std::set<AtlasFreeRegion, Preference>;

    static int sideClass(int side);
    static size_t bucketIndex(int widthClass, int heightClass) { return widthClass * SideClasses + heightClass; }
    Bucket& bucketOf(const AtlasFreeRegion& region);

    // A region lives in the bucket of its width and height classes: every
    // region of a bucket whose smallest sides reach the request fits, so only
    // the buckets on the request's own classes are searched one by one.
    std::array<Bucket, SideClasses * SideClasses> m_buckets;
    std::bitset<SideClasses * SideClasses> m_used;
    size_t m_count = 0;
};

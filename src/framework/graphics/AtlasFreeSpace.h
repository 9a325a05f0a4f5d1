#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>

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

    size_t size() const { return m_freeRegions.size(); }
    const std::set<AtlasFreeRegion>& getFreeRegions() const { return m_freeRegions; }

private:
    std::set<AtlasFreeRegion> m_freeRegions;
    std::map<int, std::set<AtlasFreeRegion>> m_freeByArea;
};

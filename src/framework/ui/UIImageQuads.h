#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "framework/core/Rect.h"
#include "framework/core/Size.h"
#include "framework/ui/UIDrawTarget.h"

// How a widget's image covers its rectangle: stretched, tiled, as a centred
// crop of the rectangle's aspect, or as nine slices of fixed borders.
struct ImageQuadLayout
{
    Rect drawRect;
    Size textureSize;
    // Invalid: the whole texture.
    Rect clip;
    // Nine-slice border widths in texture pixels: top, right, bottom, left.
    std::array<int32_t, 4> border{};
    bool bordered = false;
    bool repeated = false;
    bool fixedRatio = false;
    // The part of the screen that can show the image: pieces and tiles outside
    // it are not built. None: all of it may show.
    std::optional<Rect> visibleArea;
};

// The most quads one image is built of. A tiled piece whose visible tiles
// would pass it is stretched over its destination instead: a tiny tile over
// a huge widget must not cost millions of quads a frame.
// Valid while the visible tiles fit it: every image tiled at 4x4 pixels or more over 3840x2160 does.
constexpr size_t MaxImageQuads = size_t{1} << 19;
// Such an image's centre touches at most (3840 / 4 + 1) x (2160 / 4 + 1) tiles
// where its grid is off the screen's; its tiled edges add a row or column
// each, its corners one quad each.
static_assert((3840 / 4 + 1) * (2160 / 4 + 1) + 2 * (3840 / 4 + 1) + 2 * (2160 / 4 + 1) + 4 <= MaxImageQuads);

// Appends the quads of the image to out. Tiles repeat from the top-left of
// their destination and are cut at its right and bottom edges; an empty piece
// (destination or source) adds nothing.
void buildImageQuads(const ImageQuadLayout& layout, std::vector<TexturedQuad>& out);

/*
 * Turns an image layout into textured quads appended to the caller's list. buildImageQuads picks
 * the source area, splits a bordered image into nine pieces and hands each piece to a
 * PieceBuilder, which drops, stretches or tiles it. One builder serves the whole image, so all its
 * pieces draw on the same quad cap.
 */
#include "framework/ui/UIImageQuads.h"

#include <algorithm>

namespace {

// Adds the pieces of one image: the visible area skips what cannot show, and
// the cap counts the quads added since the image began.
class PieceBuilder
{
public:
    PieceBuilder(std::vector<TexturedQuad>& quads, const std::optional<Rect>& visibleArea)
        : m_quads(quads), m_visibleArea(visibleArea), m_start(quads.size())
    {}

    // Stretches src over dest, or, tiled, repeats it from dest's top-left and
    // cuts the last row and column; tiles that would pass the cap give way to
    // one stretched quad. Empty pieces add nothing.
    void add(const Rect& dest, const Rect& src, bool tiled)
    {
        if (dest.getWidth() <= 0 || dest.getHeight() <= 0 || src.getWidth() <= 0 || src.getHeight() <= 0)
            return;
        Rect shown = dest;
        if (m_visibleArea) {
            // The intersection only decides whether the piece is built and which tiles are. A
            // stretched quad keeps its full dest, since cutting dest alone would change the scale
            // of the image.
            shown = dest.intersection(*m_visibleArea);
            if (!shown.isValid())
                return;
        }
        if (!tiled) {
            m_quads.push_back({dest, src});
            return;
        }
        // The tiles that hold any of the shown part, by column and row.
        const int64_t tileWidth = src.getWidth();
        const int64_t tileHeight = src.getHeight();
        // Right and bottom edges are inclusive. With dest from 10 to 34 and tiles 10 wide, the
        // last column is (34 - 10) / 10 = 2; it starts at 30 and is cut to 34 - 30 + 1 = 5. If the
        // visible area begins at 25, the first column is (25 - 10) / 10 = 1.
        const int64_t firstColumn = (int64_t{shown.getLeft()} - dest.getLeft()) / tileWidth;
        const int64_t lastColumn = (int64_t{shown.getRight()} - dest.getLeft()) / tileWidth;
        const int64_t firstRow = (int64_t{shown.getTop()} - dest.getTop()) / tileHeight;
        const int64_t lastRow = (int64_t{shown.getBottom()} - dest.getTop()) / tileHeight;
        const int64_t tiles = (lastColumn - firstColumn + 1) * (lastRow - firstRow + 1);
        const size_t used = m_quads.size() - m_start;
        // The first test keeps the unsigned subtraction in the second from wrapping once the cap
        // is reached.
        if (used >= MaxImageQuads || static_cast<uint64_t>(tiles) > MaxImageQuads - used) {
            m_quads.push_back({dest, src});
            return;
        }
        for (int64_t row = firstRow; row <= lastRow; ++row) {
            const int64_t y = dest.getTop() + row * tileHeight;
            const auto height = static_cast<int32_t>(std::min(tileHeight, int64_t{dest.getBottom()} - y + 1));
            for (int64_t column = firstColumn; column <= lastColumn; ++column) {
                const int64_t x = dest.getLeft() + column * tileWidth;
                const auto width = static_cast<int32_t>(std::min(tileWidth, int64_t{dest.getRight()} - x + 1));
                m_quads.push_back({Rect(static_cast<int32_t>(x), static_cast<int32_t>(y), width, height),
                                   Rect(src.getLeft(), src.getTop(), width, height)});
            }
        }
    }

private:
    std::vector<TexturedQuad>& m_quads;
    const std::optional<Rect>& m_visibleArea;
    // Where this image's quads begin: out may already hold quads of other images, which must not
    // count against the cap.
    size_t m_start;
};

// The centred part of a texture of size (W, H) with the aspect of a (w, h) rectangle.
Rect fixedRatioCrop(const Size& drawSize, const Size& textureSize)
{
    const int32_t w = drawSize.width();
    const int32_t h = drawSize.height();
    const int32_t textureWidth = textureSize.width();
    const int32_t textureHeight = textureSize.height();
    Size crop = textureSize;
    if (w > 0 && h > 0) {
        // The width the texture would need at its full height to match the aspect. A 64x64 texture
        // drawn at 200x100 gives 64 * 200 / 100 = 128, more than it has, so the full width is
        // kept, the height becomes 64 * 100 / 200 = 32 and the crop starts at y = 16. An empty
        // rectangle skips this and keeps the whole texture.
        const int64_t d = static_cast<int64_t>(textureHeight) * w / h;
        if (textureWidth >= d)
            crop = Size(static_cast<int32_t>(d), textureHeight);
        else
            crop = Size(textureWidth, static_cast<int32_t>(static_cast<int64_t>(textureWidth) * h / w));
    }
    Point offset;
    if (crop.height() < textureHeight)
        offset.y = (textureHeight - crop.height()) / 2;
    else if (crop.width() < textureWidth)
        offset.x = (textureWidth - crop.width()) / 2;
    return Rect(offset, crop);
}

}

void buildImageQuads(const ImageQuadLayout& layout, std::vector<TexturedQuad>& out)
{
    const Rect& drawRect = layout.drawRect;
    Rect clip = layout.clip.isValid() ? layout.clip : Rect(Point(), layout.textureSize);
    PieceBuilder pieces(out, layout.visibleArea);
    // Without borders, a fixed ratio replaces any clip given. With borders, the repeated and
    // fixedRatio flags are not read: the nine pieces are always tiled.
    if (!layout.bordered) {
        if (layout.fixedRatio)
            clip = fixedRatioCrop(drawRect.getSize(), layout.textureSize);
        pieces.add(drawRect, clip, layout.repeated);
        return;
    }

    const auto [top, right, bottom, left] = layout.border;
    const int32_t x = clip.getLeft();
    const int32_t y = clip.getTop();
    const int32_t innerWidth = clip.getWidth() - left - right;
    const int32_t innerHeight = clip.getHeight() - top - bottom;
    const int32_t rightX = clip.getRight() - right + 1;
    const int32_t bottomY = clip.getBottom() - bottom + 1;
    const int32_t dx = drawRect.getLeft();
    const int32_t dy = drawRect.getTop();
    // Negative when the rectangle is narrower than its two borders. At width 6 with borders of 4
    // it is -2: the top and bottom edges then add nothing, and the right corners start at dx + 2,
    // overlapping the left ones but still ending at the rectangle's edge.
    const int32_t centreWidth = drawRect.getWidth() - (left + right);
    const int32_t centreHeight = drawRect.getHeight() - (top + bottom);
    const int32_t destRightX = dx + left + centreWidth;
    const int32_t destBottomY = dy + top + centreHeight;

    // The centre goes first and so has first claim on the quad cap.
    if (static_cast<int64_t>(centreWidth) * centreHeight > 0)
        pieces.add(Rect(dx + left, dy + top, centreWidth, centreHeight),
                 Rect(x + left, y + top, innerWidth, innerHeight), true);
    pieces.add(Rect(dx, dy, left, top), Rect(x, y, left, top), true);
    pieces.add(Rect(dx + left, dy, centreWidth, top), Rect(x + left, y, innerWidth, top), true);
    pieces.add(Rect(destRightX, dy, right, top), Rect(rightX, y, right, top), true);
    pieces.add(Rect(dx, dy + top, left, centreHeight), Rect(x, y + top, left, innerHeight), true);
    pieces.add(Rect(destRightX, dy + top, right, centreHeight), Rect(rightX, y + top, right, innerHeight), true);
    pieces.add(Rect(dx, destBottomY, left, bottom), Rect(x, bottomY, left, bottom), true);
    pieces.add(Rect(dx + left, destBottomY, centreWidth, bottom), Rect(x + left, bottomY, innerWidth, bottom), true);
    pieces.add(Rect(destRightX, destBottomY, right, bottom), Rect(rightX, bottomY, right, bottom), true);
}

#include "framework/ui/UIImageQuads.h"

#include <algorithm>

namespace {

// Stretches src over dest, or, tiled, repeats it from dest's top-left and cuts
// the last row and column. Empty pieces add nothing.
void addPiece(std::vector<TexturedQuad>& quads, const Rect& dest, const Rect& src, bool tiled)
{
    if (dest.getWidth() <= 0 || dest.getHeight() <= 0 || src.getWidth() <= 0 || src.getHeight() <= 0)
        return;
    if (!tiled) {
        quads.push_back({dest, src});
        return;
    }
    for (int32_t y = dest.getTop(); y <= dest.getBottom(); y += src.getHeight()) {
        const int32_t height = std::min(src.getHeight(), dest.getBottom() - y + 1);
        for (int32_t x = dest.getLeft(); x <= dest.getRight(); x += src.getWidth()) {
            const int32_t width = std::min(src.getWidth(), dest.getRight() - x + 1);
            quads.push_back({Rect(x, y, width, height), Rect(src.getLeft(), src.getTop(), width, height)});
        }
    }
}

// The centred part of a texture of size (W, H) with the aspect of a (w, h) rectangle.
Rect fixedRatioCrop(const Size& drawSize, const Size& textureSize)
{
    const int32_t w = drawSize.width();
    const int32_t h = drawSize.height();
    const int32_t textureWidth = textureSize.width();
    const int32_t textureHeight = textureSize.height();
    Size crop = textureSize;
    if (w > 0 && h > 0) {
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
    if (!layout.bordered) {
        if (layout.fixedRatio)
            clip = fixedRatioCrop(drawRect.getSize(), layout.textureSize);
        addPiece(out, drawRect, clip, layout.repeated);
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
    const int32_t centreWidth = drawRect.getWidth() - (left + right);
    const int32_t centreHeight = drawRect.getHeight() - (top + bottom);
    const int32_t destRightX = dx + left + centreWidth;
    const int32_t destBottomY = dy + top + centreHeight;

    if (static_cast<int64_t>(centreWidth) * centreHeight > 0)
        addPiece(out, Rect(dx + left, dy + top, centreWidth, centreHeight),
                 Rect(x + left, y + top, innerWidth, innerHeight), true);
    addPiece(out, Rect(dx, dy, left, top), Rect(x, y, left, top), true);
    addPiece(out, Rect(dx + left, dy, centreWidth, top), Rect(x + left, y, innerWidth, top), true);
    addPiece(out, Rect(destRightX, dy, right, top), Rect(rightX, y, right, top), true);
    addPiece(out, Rect(dx, dy + top, left, centreHeight), Rect(x, y + top, left, innerHeight), true);
    addPiece(out, Rect(destRightX, dy + top, right, centreHeight), Rect(rightX, y + top, right, innerHeight), true);
    addPiece(out, Rect(dx, destBottomY, left, bottom), Rect(x, bottomY, left, bottom), true);
    addPiece(out, Rect(dx + left, destBottomY, centreWidth, bottom), Rect(x + left, bottomY, innerWidth, bottom), true);
    addPiece(out, Rect(destRightX, destBottomY, right, bottom), Rect(rightX, bottomY, right, bottom), true);
}

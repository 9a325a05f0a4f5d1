/*
 * Turns rectangles into matching runs of positions and texture coordinates, so that the n-th
 * vertex of one array belongs to the n-th of the other. Outlines add positions only and are drawn
 * untextured.
 */
#include "framework/graphics/CoordsBuffer.h"

void CoordsBuffer::addQuad(const Rect& dest, const Rect& src, int flip)
{
    m_vertexArray.addRect(dest);
    // Only the source is mirrored; other flip values leave it as it is.
    if (flip == 1)
        m_textureCoordArray.addHorizontallyFlippedRect(src);
    else if (flip == 2)
        m_textureCoordArray.addVerticallyFlippedRect(src);
    else
        m_textureCoordArray.addRect(src);
}

void CoordsBuffer::addRepeatedRects(const Rect& dest, const Rect& src)
{
    // The loops step by the source's size, so a zero size would never end.
    if (dest.isEmpty() || src.isEmpty())
        return;
    const int tileWidth = src.getWidth();
    const int tileHeight = src.getHeight();
    for (int y = 0; y < dest.getHeight(); y += tileHeight) {
        for (int x = 0; x < dest.getWidth(); x += tileWidth) {
            Rect tile(x, y, tileWidth, tileHeight);
            Rect tileSource = src;
            // Edges are inclusive. With dest 100 high and tiles of 32, the fourth row spans 96 to
            // 127 and loses 28; the source loses the same 28, so the tile is cut, not squeezed.
            if (const int overBottom = tile.getBottom() - (dest.getHeight() - 1); overBottom > 0) {
                tile.setBottom(tile.getBottom() - overBottom);
                tileSource.setBottom(tileSource.getBottom() - overBottom);
            }
            if (const int overRight = tile.getRight() - (dest.getWidth() - 1); overRight > 0) {
                tile.setRight(tile.getRight() - overRight);
                tileSource.setRight(tileSource.getRight() - overRight);
            }
            tile.translate(dest.getTopLeft());
            m_vertexArray.addRect(tile);
            m_textureCoordArray.addRect(tileSource);
        }
    }
}

void CoordsBuffer::addBoundingRect(const Rect& dest, int innerLineWidth)
{
    const int w = innerLineWidth;
    const int left = dest.getLeft();
    const int top = dest.getTop();
    const int right = dest.getRight();
    const int bottom = dest.getBottom();
    const int width = dest.getWidth();
    const int height = dest.getHeight();
    // Each edge leaves one corner to its neighbour: a 10 by 10 outline of width 1 has four edges
    // of 9 pixels, 36 in all.
    m_vertexArray.addRect(Rect(left, top, width - w, w));
    m_vertexArray.addRect(Rect(right - w + 1, top, w, height - w));
    m_vertexArray.addRect(Rect(left + w, bottom - w + 1, width - w, w));
    m_vertexArray.addRect(Rect(left, top + w, w, height - w));
}

/*
 * Lays out and draws text from a texture that holds a font's glyphs. The glyph tables come either
 * from load, which reads a markup node and measures the sheet, or ready-made through fill, and the
 * other methods only read them. Text passes through two steps: placeGlyphs gives each character a
 * pen position inside a text box, then forEachGlyphQuad aligns that box on the screen rectangle,
 * clips each glyph and hands it on. The callers either collect those quads in buffers or draw them
 * at once. Without a texture nothing is drawn, though texts can still be measured.
 */
#include "framework/graphics/BitmapFont.h"

#include "framework/core/ThreadRoles.h"
#include "framework/core/stdext/StringUtils.h"
#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureAtlas.h"
#include "framework/graphics/TextureManager.h"
#include "framework/markup/ZRMLNode.h"

#include <algorithm>

namespace {

// Each thread lays texts out in a list of its own, grown as needed and never
// shrunk, so that placing allocates nothing once warm.
std::vector<int>& threadLineWidths()
{
    // Starts with one entry because placeGlyphs writes entry 0 without checking the size.
    thread_local std::vector<int> lineWidths(1);
    return lineWidths;
}

std::vector<Point>& threadGlyphPositions()
{
    // The list may hold positions of an earlier, longer text, so readers must stop at the length
    // of their own text.
    thread_local std::vector<Point> positions;
    return positions;
}

// Where a texture's pixels start in its atlas; the origin for no place.
Point placeOf(const AtlasRegion* region)
{
    return region ? Point(region->x, region->y) : Point();
}

// Layout adds these values once per glyph and line; beyond this a sheet's
// numbers are no font's and would only overflow the sums.
constexpr int MaxMetric = 65535;

// Negative values down to -65535 pass, as offsets and spacing may need them; anything outside the
// range throws with the node for context.
int readMetric(const ZRMLNodePtr& node, std::string_view key, int defaultValue)
{
    const int value = node->valueAt<int>(key, defaultValue);
    if (value < -MaxMetric || value > MaxMetric)
        throw ZRMLException(node, fmt::format("'{}' of {} is out of range", key, value));
    return value;
}

Size readSizeMetric(const ZRMLNodePtr& node, std::string_view key, const Size& defaultValue)
{
    const Size value = node->valueAt<Size>(key, defaultValue);
    if (std::abs(value.width()) > MaxMetric || std::abs(value.height()) > MaxMetric)
        throw ZRMLException(node, fmt::format("'{}' of {} {} is out of range", key, value.width(), value.height()));
    return value;
}

}

BitmapFont::BitmapFont(std::string name) : m_name(std::move(name)) {}

// Fills the tables in a fixed order: sizes first, then the special characters, then texture cells
// and advances derived from those sizes. A texture that cannot be had ends the load early, with
// the metrics read but the glyph tables untouched.
void BitmapFont::load(const ZRMLNodePtr& fontNode)
{
    const std::string file = stdext::resolvePath(fontNode->valueAt<std::string>("texture"), fontNode->source());
    const Size cellSize = readSizeMetric(fontNode, "glyph-size", fontNode->valueAt<Size>("glyph-size"));
    // Without its own entry a space is as wide as a whole cell.
    const int spaceWidth = readMetric(fontNode, "space-width", cellSize.width());
    m_glyphHeight = readMetric(fontNode, "height", fontNode->valueAt<int>("height"));
    m_yOffset = readMetric(fontNode, "y-offset", 0);
    m_firstGlyph = readMetric(fontNode, "first-glyph", 32);
    m_glyphSpacing = readSizeMetric(fontNode, "spacing", Size(0, 0));
    // Cell sizes are divisors further down, so zero must not get past here.
    if (cellSize.width() <= 0 || cellSize.height() <= 0)
        throw ZRMLException(fontNode, fmt::format("glyph size {} {} is empty", cellSize.width(), cellSize.height()));

    m_texture = g_textures.getTexture(file, false);
    if (!m_texture)
        return;
    // Only the main thread has the GL context; elsewhere (scripts on the logic
    // thread) the size is known from the image and the draw uploads it.
    if (isMainThread() && g_graphics.isOk())
        m_texture->upload();
    const Size sheetSize = m_texture->getSize();
    // Guarantees at least one column and one row in the sheet, so the column count below is not
    // zero.
    if (cellSize.width() > sheetSize.width() || cellSize.height() > sheetSize.height())
        throw ZRMLException(fontNode, fmt::format("glyph size {} {} does not fit the {}x{} sheet '{}'",
                                                  cellSize.width(), cellSize.height(), sheetSize.width(),
                                                  sheetSize.height(), file));

    // Clamped for use as an array index only. The cell number is still counted from the unclamped
    // m_firstGlyph: with -2, character 0 takes cell 2. A value past the table leaves the loops
    // from first with nothing to do.
    const int first = std::clamp(m_firstGlyph, 0, GlyphCount);
    if (const ZRMLNodePtr fixed = fontNode->findChild("fixed-glyph-width")) {
        const int width = readMetric(fontNode, "fixed-glyph-width", 0);
        for (int c = first; c < GlyphCount; ++c)
            m_glyphsSize[c] = Size(width, m_glyphHeight);
    } else {
        measureGlyphWidths(file, cellSize);
    }

    // Must follow the measuring, where a space without pixels came out as wide as its cell, and
    // precede the loop that copies widths into the advances. The newline gets a width of 1 here
    // too.
    m_glyphsSize[32].setWidth(spaceWidth);
    m_glyphsSize[127].setWidth(1);
    m_glyphsSize[10] = Size(1, m_glyphHeight);

    const int columns = sheetSize.width() / cellSize.width();
    for (int c = first; c < GlyphCount; ++c) {
        // Cells run left to right, then down. With 16x16 cells, 16 columns and a first glyph of
        // 32, 'A' (65) is cell 33: column 1, row 2, so its rectangle starts at (16, 32).
        const int k = c - m_firstGlyph;
        m_glyphsTextureCoords[c] = Rect(cellSize.width() * (k % columns), cellSize.height() * (k / columns),
                                        m_glyphsSize[c].width(), m_glyphHeight);
        m_glyphsOffset[c] = Point(0, 0);
        m_glyphsAdvance[c] = m_glyphsSize[c].width();
    }
    // Characters before the first glyph do not move the pen. Their sizes are left alone, and
    // wrapAdvance falls back on those.
    for (int c = 0; c < first; ++c) {
        m_glyphsOffset[c] = Point(0, 0);
        m_glyphsAdvance[c] = 0;
    }
}

// Finds each glyph's width by scanning its cell from the right edge for the first column with a
// pixel that is not fully transparent. Empty space on the left stays part of the glyph: in a cell
// starting at x = 16 whose last such column is 24, the width is 9.
void BitmapFont::measureGlyphWidths(const std::string& file, const Size& cellSize)
{
    // The pixels are read from the image file because the texture offers no access to them here.
    // If that fails, the sizes stay as they were.
    const ImagePtr image = Image::load(file);
    if (!image)
        return;
    const int columns = image->getWidth() / cellSize.width();
    const int bpp = image->getBpp();
    const uint8_t* pixels = image->getPixelData();
    const int first = std::clamp(m_firstGlyph, 0, GlyphCount);
    for (int c = first; c < GlyphCount; ++c) {
        // A cell beyond the image, or one without any pixel, is a blank as
        // wide as the cell.
        int width = cellSize.width();
        const int k = c - m_firstGlyph;
        // The 64-bit products keep large cell numbers and sizes from overflowing. The maximum with
        // 1 avoids a division by zero when the image is narrower than a cell; the scan is then
        // skipped.
        const int64_t left = int64_t{cellSize.width()} * (k % std::max(columns, 1));
        const int64_t top = int64_t{cellSize.height()} * (k / std::max(columns, 1));
        // Both ends are cut to the image. For a cell wholly outside it the scan finds nothing, and
        // the width remains that of the cell.
        const int64_t right = std::min<int64_t>(left + cellSize.width(), image->getWidth());
        const int64_t bottom = std::min<int64_t>(top + m_glyphHeight, image->getHeight());
        // Only four-byte pixels are scanned, with the last byte taken as alpha. Images of other
        // depths give each glyph the full cell width.
        if (columns > 0 && bpp == 4) {
            for (int64_t x = right - 1; x >= left; --x) {
                bool inked = false;
                for (int64_t y = top; y < bottom && !inked; ++y)
                    inked = pixels[(y * image->getWidth() + x) * 4 + 3] != 0;
                if (inked) {
                    width = static_cast<int>(x - left + 1);
                    break;
                }
            }
        }
        m_glyphsSize[c] = Size(width, m_glyphHeight);
    }
}

// Takes over finished tables without measuring or checking them, so sizes, offsets, advances and
// texture rectangles must already agree with the texture.
void BitmapFont::fill(const TexturePtr& texture, int glyphHeight, int firstGlyph, int yOffset,
                      const Size& glyphSpacing, const Glyphs& glyphs)
{
    m_texture = texture;
    m_glyphHeight = glyphHeight;
    m_firstGlyph = firstGlyph;
    m_yOffset = yOffset;
    m_glyphSpacing = glyphSpacing;
    m_glyphsTextureCoords = glyphs.textureCoords;
    m_glyphsSize = glyphs.sizes;
    m_glyphsOffset = glyphs.offsets;
    m_glyphsAdvance = glyphs.advances;
}

// Positions are relative to the text box and have one entry per byte of text, so index i always
// belongs to text[i]. A first pass measures the lines when alignment or the box size needs it; the
// second moves the pen.
void BitmapFont::placeGlyphs(std::string_view text, int align, std::vector<Point>& glyphsPositions,
                             Size* textBoxSize) const
{
    const size_t length = text.size();
    if (textBoxSize && length == 0) {
        *textBoxSize = Size(0, m_glyphHeight + m_yOffset);
        return;
    }
    // Grows only. Entries of newlines and other control characters are not written and may hold
    // old values; forEachGlyphQuad skips those characters.
    if (glyphsPositions.size() < length)
        glyphsPositions.resize(length);

    std::vector<int>& lineWidths = threadLineWidths();
    int longestWidth = 0;
    // For left-aligned text without a box size neither the line widths nor the longest one is read
    // later, so the pass is left out.
    if ((align & (Fw::AlignRight | Fw::AlignHorizontalCenter)) || textBoxSize) {
        size_t line = 0;
        lineWidths[0] = 0;
        for (size_t i = 0; i < length; ++i) {
            const auto code = static_cast<uint8_t>(text[i]);
            if (code == '\n') {
                // Reuses the entries of earlier texts, which is why each is reset to 0 when its
                // line begins.
                if (++line == lineWidths.size())
                    lineWidths.push_back(0);
                else
                    lineWidths[line] = 0;
            } else if (code >= 32) {
                lineWidths[line] += m_glyphsAdvance[code];
                // Spacing goes between glyphs, not after the last of a line: advances 6 and 7 with
                // a spacing of 1 make 14.
                if (i + 1 < length && text[i + 1] != '\n')
                    lineWidths[line] += m_glyphSpacing.width();
            }
            longestWidth = std::max(longestWidth, lineWidths[line]);
        }
    }

    Point pen(0, 0);
    size_t line = 0;
    for (size_t i = 0; i < length; ++i) {
        const auto code = static_cast<uint8_t>(text[i]);
        if (code == '\n' || i == 0) {
            if (code == '\n') {
                pen.y += m_glyphHeight + m_glyphSpacing.height();
                ++line;
            }
            // With a longest line of 14, a line of 6 starts at 8 when aligned right and at 4 when
            // centred.
            if (align & Fw::AlignRight)
                pen.x = longestWidth - lineWidths[line];
            else if (align & Fw::AlignHorizontalCenter)
                pen.x = (longestWidth - lineWidths[line]) / 2;
            else
                pen.x = 0;
        }
        if (code >= 32) {
            glyphsPositions[i] = pen;
            pen.x += m_glyphsAdvance[code] + m_glyphSpacing.width();
        }
    }

    // pen.y is the top of the last line, so one glyph height is added. Two lines of height 10 with
    // line spacing 2 and no offset give 12 + 10 = 22; a trailing newline counts as a line.
    if (textBoxSize)
        *textBoxSize = Size(longestWidth, pen.y + m_glyphHeight + m_yOffset);
}

// The width rules must stay in step with the first pass of placeGlyphs, or measured boxes would
// differ from drawn ones. Empty text gives width 0 and the height of one line, as it does there.
Size BitmapFont::calculateTextSize(std::string_view text) const
{
    // The box placeGlyphs gives for left and top, in its first pass alone:
    // no pen positions are needed to know it.
    const size_t length = text.size();
    const int spacing = m_glyphSpacing.width();
    int lineWidth = 0;
    int longestWidth = 0;
    int lineBreaks = 0;
    for (size_t i = 0; i < length; ++i) {
        const auto code = static_cast<uint8_t>(text[i]);
        if (code == '\n') {
            ++lineBreaks;
            lineWidth = 0;
        } else if (code >= 32) {
            lineWidth += m_glyphsAdvance[code];
            if (i + 1 < length && text[i + 1] != '\n')
                lineWidth += spacing;
        }
        longestWidth = std::max(longestWidth, lineWidth);
    }
    return {longestWidth, lineBreaks * (m_glyphHeight + m_glyphSpacing.height()) + m_glyphHeight + m_yOffset};
}

// Takes a glyph relative to the box and leaves it in screen coordinates, cut to the box. The
// source loses the same number of pixels on the same side, so the glyph is cropped and not
// squeezed. On false both rectangles may be half changed and must not be used.
bool BitmapFont::clipGlyph(Rect& glyph, Rect& source, const Rect& box)
{
    if (glyph.getBottom() < 0 || glyph.getRight() < 0)
        return false;
    // A glyph starting at -3 loses its top 3 rows: a source top of 32 becomes 35.
    if (glyph.getTop() < 0) {
        source.setTop(source.getTop() - glyph.getTop());
        glyph.setTop(0);
    }
    if (glyph.getLeft() < 0) {
        source.setLeft(source.getLeft() - glyph.getLeft());
        glyph.setLeft(0);
    }
    // The left and top cuts were made relative to the box's corner; the right and bottom ones
    // below compare with its screen edges, so the shift has to happen between them.
    glyph = Rect(glyph.getTopLeft() + box.getTopLeft(), glyph.getBottomRight() + box.getTopLeft());
    if (!glyph.intersects(box))
        return false;
    // The difference is negative: a glyph ending at 105 in a box ending at 100 moves the source's
    // bottom up by 5.
    if (glyph.getBottom() > box.getBottom()) {
        source.setBottom(source.getBottom() + (box.getBottom() - glyph.getBottom()));
        glyph.setBottom(box.getBottom());
    }
    if (glyph.getRight() > box.getRight()) {
        source.setRight(source.getRight() + (box.getRight() - glyph.getRight()));
        glyph.setRight(box.getRight());
    }
    return true;
}

// Calls emit with the index in the text, the clipped screen rectangle and the matching part of the
// sheet. Characters that are clipped away or have no glyph are skipped, so the indices rise but
// may have gaps.
template<typename Emit>
void BitmapFont::forEachGlyphQuad(std::string_view text, const Size& textBoxSize, int align, const Rect& screenCoords,
                                  const std::vector<Point>& glyphsPositions, Emit&& emit) const
{
    if (!screenCoords.isValid() || !m_texture)
        return;
    // The lines are already aligned with each other inside the text box; these offsets move the
    // box as a whole. They turn negative when the text is larger than the rectangle: 30 high in
    // 20, aligned to the bottom, gives -10, and the top is clipped.
    int dy = 0;
    if (align & Fw::AlignBottom)
        dy = screenCoords.getHeight() - textBoxSize.height();
    else if (align & Fw::AlignVerticalCenter)
        dy = (screenCoords.getHeight() - textBoxSize.height()) / 2;
    int dx = 0;
    if (align & Fw::AlignRight)
        dx = screenCoords.getWidth() - textBoxSize.width();
    else if (align & Fw::AlignHorizontalCenter)
        dx = (screenCoords.getWidth() - textBoxSize.width()) / 2;

    // Positions the caller did not lay out are not read.
    const size_t length = std::min(text.size(), glyphsPositions.size());
    for (size_t i = 0; i < length; ++i) {
        const auto code = static_cast<uint8_t>(text[i]);
        const Size& size = m_glyphsSize[code];
        // Sizes of (-1, -1) are glyphs a sheet never gave: not drawn either.
        if (code < 32 || size.width() <= 0 || size.height() <= 0)
            continue;
        Rect glyph(glyphsPositions[i] + Point(dx, dy) + m_glyphsOffset[code], size);
        // A copy, because clipping trims it and the table must keep the full glyph.
        Rect source = m_glyphsTextureCoords[code];
        if (clipGlyph(glyph, source, screenCoords))
            emit(i, glyph, source);
    }
}

// The source rectangles are in the sheet's own coordinates, without an atlas offset.
std::vector<GlyphQuad> BitmapFont::getDrawTextCoords(std::string_view text, const Size& textBoxSize, int align,
                                                     const Rect& screenCoords,
                                                     const std::vector<Point>& glyphsPositions) const
{
    std::vector<GlyphQuad> quads;
    if (!screenCoords.isValid() || !m_texture)
        return quads;
    quads.reserve(text.size());
    forEachGlyphQuad(text, textBoxSize, align, screenCoords, glyphsPositions,
                     [&](size_t, const Rect& glyph, const Rect& source) { quads.emplace_back(glyph, source); });
    return quads;
}

// Null without a current pool, without a texture, or while no region is ready. The fill methods
// then use plain sheet coordinates, so the region given to them must match the texture drawn with.
const AtlasRegion* BitmapFont::getAtlasRegion() const
{
    const DrawPool* pool = g_drawPool.getCurrentPool();
    return pool && m_texture ? pool->getReadyAtlasRegion(*m_texture) : nullptr;
}

void BitmapFont::fillTextCoords(CoordsBuffer& coords, std::string_view text, const Size& textBoxSize, int align,
                                const Rect& screenCoords, const std::vector<Point>& glyphsPositions,
                                const AtlasRegion* region) const
{
    // Cleared before the checks, so that an early return leaves an empty buffer and not the
    // previous text.
    coords.clear();
    if (!screenCoords.isValid() || !m_texture)
        return;
    const Point atlasOffset = placeOf(region);
    forEachGlyphQuad(text, textBoxSize, align, screenCoords, glyphsPositions,
                     [&](size_t, const Rect& glyph, Rect source) {
                         source.translate(atlasOffset);
                         coords.addRect(glyph, source);
                     });
}

// Collects glyphs of one colour in one buffer, however often that colour returns in the text.
// Buffers are in the order in which their colours first appear on a visible glyph.
void BitmapFont::fillTextColorCoords(ColorCoordsBuffers& colorCoords, std::string_view text,
                                     const TextColors& textColors, const Size& textBoxSize, int align,
                                     const Rect& screenCoords, const std::vector<Point>& glyphsPositions,
                                     const AtlasRegion* region) const
{
    colorCoords.clear();
    if (!screenCoords.isValid() || !m_texture)
        return;
    const Point atlasOffset = placeOf(region);

    const size_t length = text.size();
    size_t entry = 0;
    size_t nextChange = 0;
    // Stays in force for the whole text when textColors is empty.
    Color color{uint32_t{0}};
    CoordsBuffer* buffer = nullptr;
    forEachGlyphQuad(
        text, textBoxSize, align, screenCoords, glyphsPositions, [&](size_t i, const Rect& glyph, Rect source) {
            // Entries sharing a position leave the last of them in force.
            while (i >= nextChange && nextChange < length) {
                if (entry < textColors.size()) {
                    color = textColors[entry].second;
                    buffer = nullptr;
                }
                ++entry;
                nextChange =
                    entry < textColors.size() ? static_cast<size_t>(std::max(textColors[entry].first, 0)) : length;
            }
            // Looked up only after a colour change; glyphs in between reuse the pointer. It
            // survives growth of the list because the buffer is a separate object held by a shared
            // pointer.
            if (!buffer) {
                const auto same = std::find_if(colorCoords.begin(), colorCoords.end(), [&](const auto& pair) {
                    return pair.first.getRgba() == color.getRgba();
                });
                if (same != colorCoords.end()) {
                    buffer = same->second.get();
                } else {
                    colorCoords.emplace_back(color, std::make_shared<CoordsBuffer>());
                    buffer = colorCoords.back().second.get();
                }
            }
            source.translate(atlasOffset);
            buffer->addRect(glyph, source);
        });
}

void BitmapFont::drawText(std::string_view text, const Rect& screenCoords, const Color& color, int align) const
{
    if (!screenCoords.isValid() || !m_texture)
        return;
    // The thread's shared list is enough here, as the positions are used up before this call
    // returns.
    std::vector<Point>& positions = threadGlyphPositions();
    Size textBoxSize;
    placeGlyphs(text, align, positions, &textBoxSize);
    forEachGlyphQuad(text, textBoxSize, align, screenCoords, positions,
                     [&](size_t, const Rect& glyph, const Rect& source) {
                         g_drawPool.addTexturedRect(glyph, m_texture, source, color);
                     });
}

// Falls back on the glyph's size where the advance is zero or less. In a loaded sheet that starts
// at 32, the newline has advance 0 but width 1, so with a spacing of 2 it counts as 3. Spacing is
// always included, unlike at a line's end in placeGlyphs.
int BitmapFont::wrapAdvance(uint8_t code) const
{
    const int advance = m_glyphsAdvance[code] > 0 ? m_glyphsAdvance[code] : m_glyphsSize[code].width();
    return advance + m_glyphSpacing.width();
}

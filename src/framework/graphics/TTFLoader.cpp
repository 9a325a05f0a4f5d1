/*
 * Turns a TrueType or OpenType file into a bitmap font, optionally with a coloured outline. After
 * init has started FreeType, load calls loadFace, which finds and opens the file, measures the
 * glyphs, and then draws them into one atlas of equal cells. The measuring pass fixes the cell
 * size, so the drawing pass loads every glyph it draws a second time. The metrics are then changed
 * from FreeType's baseline terms into offsets from the top of a line and handed to the font with
 * the texture. Failures are logged and give null, apart from a missing stroker, which only costs
 * the outline.
 */
#include "framework/graphics/TTFLoader.h"

#include "framework/core/Logger.h"
#include "framework/core/stdext/StringUtils.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Texture.h"
#include "framework/resources/ResourceManager.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

namespace {

FT_Library s_library = nullptr;
bool s_initialized = false;

// Tables are indexed by the character code itself, not by its distance from this one; entries
// below it keep their empty defaults.
constexpr int FirstCode = 32;
constexpr int Codes = BitmapFont::GlyphCount;
constexpr int AtlasColumns = 16;
// Empty pixels to the right of and below each cell, so that smooth sampling at a glyph's edge does
// not reach its neighbour.
constexpr int CellPadding = 2;
// Before the graphics start the card's limit is unknown; OpenGL promises
// every card at least this much.
constexpr int GuaranteedTextureSize = 1024;

// One glyph's measures in whole pixels. left runs from the pen to the bitmap's left edge, top from
// the baseline up to its first row. A code that fails to load keeps zeros, which later means no
// cell.
struct GlyphMetrics
{
    Size size{0, 0};
    int advance = 0;
    int left = 0;
    int top = 0;
};

// Frees the FreeType objects on every way out of loadFace, so its early returns need no cleanup. A
// pointer must be null or own its object.
struct FaceGuard
{
    FT_Face face = nullptr;
    FT_Stroker stroker = nullptr;
    ~FaceGuard()
    {
        if (stroker)
            FT_Stroker_Done(stroker);
        if (face)
            FT_Done_Face(face);
    }
};

// Owns the glyph copy that strokedBitmap makes and replaces, whether or not the stroke succeeds.
struct GlyphGuard
{
    FT_Glyph glyph = nullptr;
    ~GlyphGuard()
    {
        if (glyph)
            FT_Done_Glyph(glyph);
    }
};

// A channel as a byte, whatever the float holds.
int channelByte(int channel)
{
    return std::clamp(channel, 0, 255);
}

int maxTextureSide()
{
    const int max = g_graphics.getMaxTextureSize();
    return max > 0 ? max : GuaranteedTextureSize;
}

// Only the text is lowered, so the suffix has to be given in lower case: "A.TTF" matches ".ttf",
// but not ".TTF".
bool endsWithIgnoringCase(const std::string& text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char suffixChar, char textChar) {
                          return std::tolower(static_cast<unsigned char>(textChar)) == suffixChar;
                      });
}

// The slot's glyph stroked on its outside and rendered; false when the
// stroke or its rendering fails or gives no bitmap.
bool strokedBitmap(FT_GlyphSlot slot, FT_Stroker stroker, GlyphGuard& out)
{
    // Works on a copy, which leaves the slot's own outline intact for a later plain rendering. A
    // null glyph after false tells the caller that even the copy failed.
    if (FT_Get_Glyph(slot, &out.glyph) != 0) {
        out.glyph = nullptr;
        return false;
    }
    // The 0 picks the outside border. The 1 frees the old glyph on success and puts the new one in
    // its place; on failure the old one stays and the guard frees it.
    if (FT_Glyph_StrokeBorder(&out.glyph, stroker, 0, 1) != 0)
        return false;
    if (out.glyph->format == FT_GLYPH_FORMAT_OUTLINE &&
        FT_Glyph_To_Bitmap(&out.glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0)
        return false;
    return out.glyph->format == FT_GLYPH_FORMAT_BITMAP;
}

// Source over destination, channels 0..255.
void blendOver(uint8_t* pixel, int red, int green, int blue, int alpha)
{
    if (alpha == 0)
        return;
    const float sa = static_cast<float>(alpha) / 255.0f;
    const float da = static_cast<float>(pixel[3]) / 255.0f;
    // The source covers sa and the destination shows through the rest: half over half gives 0.5 +
    // 0.5 * 0.5 = 0.75.
    const float oa = sa + da * (1.0f - sa);
    if (oa <= 0.0f) {
        std::fill_n(pixel, 4, uint8_t{0});
        return;
    }
    const auto toByte = [](float value) { return static_cast<uint8_t>(std::clamp(value * 255.0f, 0.0f, 255.0f)); };
    const std::array<int, 3> source{red, green, blue};
    for (int channel = 0; channel < 3; ++channel) {
        const float s = static_cast<float>(source[channel]) / 255.0f;
        const float d = static_cast<float>(pixel[channel]) / 255.0f;
        // The pixels hold colours not multiplied by alpha, so the mix is divided by the resulting
        // alpha. Over an empty pixel oa equals sa, and the source colour comes back undimmed.
        pixel[channel] = toByte((s * sa + d * da * (1.0f - sa)) / oa);
    }
    pixel[3] = toByte(oa);
}

// Where row r of a bitmap starts: bitmaps with a negative pitch run bottom up.
const uint8_t* bitmapRow(const FT_Bitmap& bitmap, int row)
{
    const int pitch = bitmap.pitch;
    if (pitch > 0)
        return bitmap.buffer + static_cast<ptrdiff_t>(row) * pitch;
    // With 5 rows and a pitch of -8, row 0 starts at byte 32 and row 4 at byte 0.
    return bitmap.buffer + static_cast<ptrdiff_t>(static_cast<int>(bitmap.rows) - row - 1) * -pitch;
}

// Draws glyph bitmaps into the cells of an atlas it only refers to, so the image must outlive it.
// A plain glyph needs copyCoverage alone; an outlined one needs blendStroke first and blendFill
// after it, on the same cell.
class AtlasPainter
{
public:
    explicit AtlasPainter(Image& atlas) : m_atlas(atlas) {}

    // Four bytes per pixel and no bounds check: callers keep x and y inside the atlas. The cast to
    // size_t comes first so that the product is not computed in int.
    uint8_t* pixel(int x, int y) { return m_atlas.getPixelData() + (static_cast<size_t>(y) * m_atlas.getWidth() + x) * 4; }

    // The plain glyph in white, its coverage as alpha.
    void copyCoverage(const FT_Bitmap& bitmap, const Point& cell, const Size& glyph)
    {
        if (!bitmap.buffer || bitmap.pitch == 0)
            return;
        // Limited by the measured size as well as by the bitmap, so a glyph cannot spill out of
        // its cell.
        const int columns = std::min({std::abs(bitmap.pitch), static_cast<int>(bitmap.width), glyph.width()});
        const int rows = std::min(glyph.height(), static_cast<int>(bitmap.rows));
        for (int row = 0; row < rows; ++row) {
            const uint8_t* source = bitmapRow(bitmap, row);
            for (int column = 0; column < columns; ++column) {
                uint8_t* target = pixel(cell.x + column, cell.y + row);
                // White is written even where the coverage is 0, so smoothing at the glyph's edge
                // mixes in white and not the black of an empty pixel.
                std::fill_n(target, 3, uint8_t{255});
                target[3] = source[column];
            }
        }
    }

    void blendStroke(const FT_Bitmap& border, const Point& cell, const Size& glyph, const Color& color)
    {
        if (!border.buffer || border.pitch == 0)
            return;
        const int columns = std::min({std::abs(border.pitch), static_cast<int>(border.width), glyph.width()});
        const int rows = std::min(glyph.height(), static_cast<int>(border.rows));
        for (int row = 0; row < rows; ++row) {
            const uint8_t* source = bitmapRow(border, row);
            for (int column = 0; column < columns; ++column) {
                // Scales the coverage by the colour's alpha, rounding to the nearest: 200 at alpha
                // 200 gives 40127 / 255 = 157, where plain division would give 156. At alpha 255
                // the coverage is unchanged.
                const int alpha = (source[column] * channelByte(color.getAlpha()) + 127) / 255;
                if (alpha != 0)
                    blendOver(pixel(cell.x + column, cell.y + row), channelByte(color.getRed()),
                              channelByte(color.getGreen()), channelByte(color.getBlue()), alpha);
            }
        }
    }

    // The plain glyph in white over its stroke, lined up by the two bearings.
    void blendFill(const FT_Bitmap& fill, const Point& fillBearing, const Point& borderBearing, const Point& cell,
                   const Size& glyph)
    {
        if (!fill.buffer || fill.pitch == 0 || fill.width == 0 || fill.rows == 0 || glyph.width() <= 0 ||
            glyph.height() <= 0)
            return;
        // The cell's corner is the stroke bitmap's corner. With lefts of 1 and -1 and tops of 10
        // and 12 for fill and stroke, dx and dy are both 2: the fill starts two pixels right and
        // two down. The vertical difference is reversed because top counts upwards and rows count
        // downwards.
        const int dx = fillBearing.x - borderBearing.x;
        const int dy = borderBearing.y - fillBearing.y;
        // A negative offset would start the fill outside the cell, so that many columns or rows
        // are skipped in the source instead: dx = -1 reads from column 1 and draws at the cell's
        // edge.
        const Point source(std::max(0, -dx), std::max(0, -dy));
        const Point target(cell.x + std::max(0, dx), cell.y + std::max(0, dy));
        // A row of the bitmap holds no more than its pitch.
        const int width = std::min({static_cast<int>(fill.width) - source.x, std::abs(fill.pitch) - source.x,
                                    glyph.width() - std::max(0, dx), m_atlas.getWidth() - target.x});
        const int height = std::min({static_cast<int>(fill.rows) - source.y, glyph.height() - std::max(0, dy),
                                     m_atlas.getHeight() - target.y});
        // The limits above can come out zero or negative when the offsets exceed the sizes; the
        // loops then draw nothing.
        for (int row = 0; row < height; ++row) {
            const int y = target.y + row;
            if (y < 0 || y >= m_atlas.getHeight())
                continue;
            const uint8_t* coverage = bitmapRow(fill, source.y + row) + source.x;
            for (int column = 0; column < width; ++column) {
                const int x = target.x + column;
                if (x < 0 || x >= m_atlas.getWidth() || coverage[column] == 0)
                    continue;
                blendOver(pixel(x, y), 255, 255, 255, coverage[column]);
            }
        }
    }

private:
    Image& m_atlas;
};

// Checks the sizes, finds and opens the file, measures, draws, and fills the font, in that order.
// It needs the library started, which load checks first. Exceptions pass through to load.
BitmapFontPtr loadFace(const std::string& file, int size, int strokeWidth, const Color& strokeColor)
{
    // Sizes past this would ask for an atlas beyond the card's limit anyway;
    // they fail before FreeType rasterises anything.
    const int maxSide = maxTextureSide();
    // With the guaranteed side of 1024 the allowed sizes are 1 to 64.
    if (size < 1 || size > maxSide / 16) {
        g_logger.error("Failed to set font size: {} (size {} outside 1..{})", file, size, maxSide / 16);
        return nullptr;
    }
    // Only the upper end is checked: a width of zero or less means no outline from here on.
    if (strokeWidth > maxSide / 16) {
        g_logger.error("Failed to load TTF font: {} (stroke width {} above {})", file, strokeWidth, maxSide / 16);
        return nullptr;
    }

    std::string fileName = file;
    if (!endsWithIgnoringCase(fileName, ".ttf") && !endsWithIgnoringCase(fileName, ".otf"))
        fileName += ".ttf";
    // The name as given is tried first, then the font directory: "small" becomes "small.ttf", then
    // "/data/fonts/ttf/small.ttf". A name starting with a slash is tried only as it is.
    std::vector<std::string> candidates{fileName};
    if (!fileName.starts_with('/')) {
        candidates.push_back("/data/fonts/ttf/" + fileName);
        candidates.push_back("data/fonts/ttf/" + fileName);
    }
    const auto found = std::find_if(candidates.begin(), candidates.end(),
                                    [](const std::string& path) { return g_resources.fileExists(path); });
    if (found == candidates.end()) {
        g_logger.error("TTF font file not found: {} (searched in /data/fonts/ and other locations)", file);
        return nullptr;
    }

    // FreeType reads the face from this buffer for as long as the face lives.
    const std::string content = g_resources.readFileContents(*found);
    if (content.empty()) {
        g_logger.error("Failed to read TTF file: " + file);
        return nullptr;
    }
    // Declared after the content, so it is destroyed before it and the face is closed while its
    // buffer still exists.
    FaceGuard guard;
    if (FT_New_Memory_Face(s_library, reinterpret_cast<const FT_Byte*>(content.data()),
                           static_cast<FT_Long>(content.size()), 0, &guard.face) != 0) {
        guard.face = nullptr;
        g_logger.error("Failed to load TTF font: " + file);
        return nullptr;
    }
    // A width of 0 tells FreeType to use the height for both.
    if (FT_Set_Pixel_Sizes(guard.face, 0, static_cast<FT_UInt>(size)) != 0) {
        g_logger.error("Failed to set font size: " + file);
        return nullptr;
    }

    auto font = std::make_shared<BitmapFont>(TTFLoader::fontName(file, size, strokeWidth, strokeColor));

    if (strokeWidth > 0) {
        // Without a stroker the font is still made, only plain: the width is set to 0 so that both
        // passes below take the unstroked path.
        if (FT_Stroker_New(s_library, &guard.stroker) != 0) {
            guard.stroker = nullptr;
            g_logger.error("Failed to create FreeType stroker");
            strokeWidth = 0;
        } else {
            // The radius is in 64ths of a pixel: a width of 2 is passed as 128.
            FT_Stroker_Set(guard.stroker, static_cast<FT_Fixed>(strokeWidth) * 64, FT_STROKER_LINECAP_ROUND,
                           FT_STROKER_LINEJOIN_ROUND, 0);
        }
    }
    const bool stroked = strokeWidth > 0;
    // A face has a single slot that each load overwrites, so nothing in it may be used after the
    // next FT_Load_Char.
    FT_GlyphSlot slot = guard.face->glyph;

    std::array<GlyphMetrics, Codes> metrics;
    int maxWidth = 0;
    int maxHeight = 0;
    // First pass: only the measures are kept, since the size of a cell is not known until the
    // largest glyph is.
    for (int code = FirstCode; code < Codes; ++code) {
        if (FT_Load_Char(guard.face, static_cast<FT_ULong>(code), FT_LOAD_DEFAULT) != 0)
            continue;
        GlyphMetrics& glyph = metrics[code];
        // The advance comes in 64ths of a pixel and is rounded to the nearest: 480, or 7.5 pixels,
        // gives 512 >> 6 = 8. A stroke widens the glyph, so its width is added to keep outlines
        // apart.
        glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6) + (stroked ? strokeWidth : 0);
        if (stroked) {
            GlyphGuard border;
            if (!strokedBitmap(slot, guard.stroker, border)) {
                // A glyph whose copy could not even be taken keeps its advance.
                if (border.glyph)
                    glyph.advance = 0;
                // The size stays 0 by 0, so the second pass gives this glyph no cell.
                continue;
            }
            const auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(border.glyph);
            glyph.size = Size(static_cast<int>(bitmapGlyph->bitmap.width), static_cast<int>(bitmapGlyph->bitmap.rows));
            glyph.left = bitmapGlyph->left;
            glyph.top = bitmapGlyph->top;
        } else if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
            glyph.size = Size(static_cast<int>(slot->bitmap.width), static_cast<int>(slot->bitmap.rows));
            glyph.left = slot->bitmap_left;
            glyph.top = slot->bitmap_top;
        }
        maxWidth = std::max(maxWidth, glyph.size.width());
        maxHeight = std::max(maxHeight, glyph.size.height());
    }

    // Counted in 64 bits so that the limit is tested on the true size. A widest glyph of 20 pixels
    // gives 16 * 20 + 16 * 2 = 352. The height allows for as many rows as there are columns.
    const int64_t atlasWidth = int64_t{AtlasColumns} * maxWidth + AtlasColumns * CellPadding;
    const int64_t atlasHeight = int64_t{AtlasColumns} * maxHeight + AtlasColumns * CellPadding;
    if (atlasWidth > maxSide || atlasHeight > maxSide) {
        g_logger.error("Failed to load TTF font: {} (its {}x{} atlas exceeds the maximum texture size {})", file,
                       atlasWidth, atlasHeight, maxSide);
        return nullptr;
    }
    Image atlas(Size(static_cast<int>(atlasWidth), static_cast<int>(atlasHeight)), 4);
    AtlasPainter painter(atlas);

    BitmapFont::Glyphs glyphs;
    // Second pass: each glyph with pixels is loaded again and drawn into its cell. The loading and
    // stroking repeat the first pass, so the bitmaps match the measured sizes.
    for (int code = FirstCode; code < Codes; ++code) {
        const GlyphMetrics& glyph = metrics[code];
        if (glyph.size.width() == 0 || glyph.size.height() == 0 ||
            FT_Load_Char(guard.face, static_cast<FT_ULong>(code), FT_LOAD_DEFAULT) != 0)
            continue;
        // Code 65 lies in column 1, row 4; with a largest glyph of 20 by 24 its cell starts at
        // (22, 104).
        const Point cell((code % AtlasColumns) * (maxWidth + CellPadding),
                         (code / AtlasColumns) * (maxHeight + CellPadding));
        // Covers the glyph's own pixels only, without the padding or the rest of the cell.
        glyphs.textureCoords[code] = Rect(cell, glyph.size);
        if (!stroked) {
            if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0)
                painter.copyCoverage(slot->bitmap, cell, glyph.size);
            continue;
        }
        GlyphGuard border;
        if (!strokedBitmap(slot, guard.stroker, border))
            continue;
        const auto* borderGlyph = reinterpret_cast<FT_BitmapGlyph>(border.glyph);
        // The stroke goes down first, because the white fill has to lie over it.
        painter.blendStroke(borderGlyph->bitmap, cell, glyph.size, strokeColor);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0)
            painter.blendFill(slot->bitmap, Point(slot->bitmap_left, slot->bitmap_top),
                              Point(borderGlyph->left, borderGlyph->top), cell, glyph.size);
    }

    auto texture = std::make_shared<Texture>(std::make_shared<Image>(atlas.getSize(), 4, atlas.getPixelData()));
    texture->setSmooth(true);

    // These are in 64ths of a pixel too; the shift drops the fraction.
    const int ascender = static_cast<int>(guard.face->size->metrics.ascender >> 6);
    const int lineHeight = static_cast<int>(guard.face->size->metrics.height >> 6);
    int minTop = 0;
    int maxBottom = 0;
    for (int code = FirstCode; code < Codes; ++code) {
        if (metrics[code].size.height() <= 0)
            continue;
        // How far the glyph's first row lies below the ascender line; negative for a glyph rising
        // above it. An ascender of 15 and a top of 17 give -2.
        const int topOffset = ascender - metrics[code].top;
        minTop = std::min(minTop, topOffset);
        maxBottom = std::max(maxBottom, metrics[code].size.height() + topOffset);
    }
    // Moves all glyphs down so that the highest one starts at 0 or below. With a minTop of -2 this
    // is 2, and if the lowest glyph ends at 19 the height is at least 21.
    const int adjust = minTop < 0 ? -minTop : 0;
    const int glyphHeight = std::max(lineHeight, maxBottom - minTop);

    // Runs from 0, not FirstCode, so the codes below it get explicit zero entries as well.
    for (int code = 0; code < Codes; ++code) {
        const GlyphMetrics& glyph = metrics[code];
        glyphs.sizes[code] = glyph.size;
        // The baseline offset turned into one from the line's top: with ascender 15 and adjust 2,
        // a top of 17 gives 0 and a top of 11 gives 6.
        glyphs.offsets[code] = glyph.size.height() < 1 ? Point(0, 0) : Point(glyph.left, ascender + adjust - glyph.top);
        // A glyph with pixels but no advance moves the pen past its right edge instead, so that
        // the next one does not cover it.
        if (glyph.advance >= 1)
            glyphs.advances[code] = glyph.advance;
        else if (glyph.size.width() >= 1)
            glyphs.advances[code] = glyph.size.width() + std::max(0, glyph.left);
        else
            glyphs.advances[code] = 0;
    }
    // A face without a usable space still separates words: size 12 gives 4 pixels.
    if (glyphs.advances[' '] < 1)
        glyphs.advances[' '] = size / 3;
    glyphs.sizes[' '] = Size(0, 0);
    glyphs.offsets[' '] = Point(0, 0);
    glyphs.sizes[127].setWidth(1);
    glyphs.advances[127] = 1;
    // Set after the loop, so these entries win over what the face holds. The line feed carries the
    // full line height but does not move the pen.
    glyphs.sizes['\n'] = Size(1, glyphHeight);
    glyphs.advances['\n'] = 0;

    font->fill(texture, glyphHeight, FirstCode, adjust, Size(0, 0), glyphs);
    return font;
}

}

namespace TTFLoader {

// Must succeed before load can be used. Repeated calls do nothing once it has, and after a failure
// it can be tried again.
void init()
{
    if (s_initialized)
        return;
    if (FT_Init_FreeType(&s_library) != 0) {
        s_library = nullptr;
        g_logger.error("Failed to initialize FreeType library");
        return;
    }
    s_initialized = true;
}

void terminate()
{
    if (!s_initialized)
        return;
    // No face can be open here from an earlier load: loadFace closes its own before it returns.
    FT_Done_FreeType(s_library);
    s_library = nullptr;
    s_initialized = false;
}

bool isInitialized()
{
    return s_initialized;
}

BitmapFontPtr load(const std::string& file, int size, int strokeWidth, const Color& strokeColor)
{
    if (!s_initialized) {
        g_logger.error("FreeType library not initialized. Call TTFLoader::init() first");
        return nullptr;
    }
    // Reading the file or making the image may throw; callers get null for that as for any other
    // failure.
    try {
        return loadFace(file, size, strokeWidth, strokeColor);
    } catch (const std::exception& e) {
        g_logger.error("Exception loading TTF font " + file + ": " + e.what());
        return nullptr;
    }
}

// Builds the name from all that changes the font's look: "/data/fonts/ttf/small.ttf" at size 12
// with an opaque red stroke of 2 becomes "small_12_s2_ff0000ff".
std::string fontName(const std::string& file, int size, int strokeWidth, const Color& strokeColor)
{
    std::string name = file;
    if (const size_t dot = name.rfind('.'); dot != std::string::npos)
        name.resize(dot);
    if (const size_t slash = name.find_last_of("/\\"); slash != std::string::npos)
        name.erase(0, slash + 1);
    name += fmt::format("_{}", size);
    // Without a stroke the colour has no effect, so it is left out and the name is the same for
    // every colour. Clamped channels keep each to two hex digits.
    if (strokeWidth > 0)
        name += fmt::format("_s{}_{:02x}{:02x}{:02x}{:02x}", strokeWidth, channelByte(strokeColor.getRed()),
                            channelByte(strokeColor.getGreen()), channelByte(strokeColor.getBlue()),
                            channelByte(strokeColor.getAlpha()));
    return name;
}

}

#pragma once

// Writes zrfont glyph sheets as their description gives them: an RGBA image
// cut into equal cells, row after row, the first glyph's cell at the top
// left; a glyph's width is read from the rightmost column holding a pixel
// that is not fully transparent.

#include "support/PngFixture.h"

#include <map>
#include <string>

namespace glyph_sheet {

struct Sheet
{
    int cellWidth = 8;
    int cellHeight = 10;
    int columns = 4;
    int rows = 2;
    // Cell index -> how many columns from its left are inked (white, opaque,
    // in the cell's top row); other cells stay transparent.
    std::map<int, int> inked;
};

inline std::string png(const Sheet& sheet)
{
    const int width = sheet.cellWidth * sheet.columns;
    const int height = sheet.cellHeight * sheet.rows;
    std::string pixels(static_cast<size_t>(width * height) * 4, '\0');
    for (const auto& [cell, columns] : sheet.inked) {
        const int left = (cell % sheet.columns) * sheet.cellWidth;
        const int top = (cell / sheet.columns) * sheet.cellHeight;
        for (int x = left; x < left + columns; ++x)
            pixels.replace(static_cast<size_t>(top * width + x) * 4, 4, "\xFF\xFF\xFF\xFF");
    }
    return png_fixture::rgbaFile(static_cast<uint32_t>(width), static_cast<uint32_t>(height), pixels);
}

// A zrfont document: the "Font" node with the given keys, one a line.
inline std::string document(const std::map<std::string, std::string>& keys)
{
    std::string text = "Font\n";
    for (const auto& [key, value] : keys)
        text += "  " + key + ": " + value + "\n";
    return text;
}

// The files of a font of the name whose glyphs are all 6 pixels wide and 10
// high, on a sheet of 16 x 14 cells: "text.png" and "text.zrfont", to write
// into a font directory and import as "<directory>/text".
inline std::map<std::string, std::string> fixedWidthFont(const std::string& name)
{
    Sheet sheet;
    sheet.columns = 16;
    sheet.rows = 14;
    return {{"text.png", png(sheet)},
            {"text.zrfont", document({{"name", name},
                                      {"texture", "text.png"},
                                      {"glyph-size", "8 10"},
                                      {"height", "10"},
                                      {"space-width", "6"},
                                      {"fixed-glyph-width", "6"}})}};
}

}

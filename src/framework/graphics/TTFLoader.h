#pragma once

#include "framework/core/Color.h"

#include <memory>
#include <string>

class BitmapFont;
using BitmapFontPtr = std::shared_ptr<BitmapFont>;

// Turns a TrueType or OpenType file at one pixel size, optionally outlined by a
// stroke, into a BitmapFont: FreeType renders the glyphs of codes 32..255 into
// one RGBA atlas of 16 x 16 cells, a cell per code. One FreeType library
// serves the whole process, from init to terminate.
namespace TTFLoader {

void init();
void terminate();
bool isInitialized();

// Null on any failure, with an error line saying why.
BitmapFontPtr load(const std::string& file, int size, int strokeWidth, const Color& strokeColor);

// The name a font of these arguments gets: the file's base name without its
// extension, "_" and the size, then for a stroke "_s", its width, "_" and its
// colour as eight lower-case hexadecimal digits (red, green, blue, alpha).
std::string fontName(const std::string& file, int size, int strokeWidth, const Color& strokeColor);

}

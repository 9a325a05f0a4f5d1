// fuzz-target: ttf
// fuzz-max-len: 1048576
// fuzz-seeds: tests/fuzz/corpus/ttf /usr/share/fonts/truetype/dejavu
// Loads arbitrary bytes as a TrueType file through FreeType into a bitmap
// font, at a pixel size and stroke taken from the last two bytes, then lays
// a text out with it: a font that comes out has glyphs inside their cells of
// its atlas grid and texts that measure at least one line high.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "framework/core/Logger.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/TTFLoader.h"
#include "framework/resources/ResourceManager.h"

namespace {

std::filesystem::path directory;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    std::string pattern = (std::filesystem::temp_directory_path() / "zrc-ttf-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    directory = pattern;
    g_resources.init("ttf_fuzz");
    if (!g_resources.addSearchPath(directory.string()))
        std::abort();
    TTFLoader::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The face first, so that whole font files serve as seeds.
    const int pixelSize = 1 + data[size - 1] % 32;
    const int strokeWidth = data[size - 2] % 3;
    std::ofstream(directory / "fuzz.ttf", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size - 2));
    const BitmapFontPtr font = TTFLoader::load("/fuzz.ttf", pixelSize, strokeWidth, Color::black);
    if (!font)
        return 0;

    // The atlas is a 16 x 16 grid of cells 2 pixels larger than the largest
    // glyph measured. The space and glyph 127 are resized after measuring, so
    // the cell is read off the glyphs' places: code c sits at column c mod 16
    // and row c div 16, which is at least 2; with glyphs in column 0 only,
    // no width is known.
    const auto& sizes = font->getGlyphSizes();
    const auto& sources = font->getGlyphsTextureCoords();
    Size cell(std::numeric_limits<int>::max(), 0);
    for (int code = 32; code < BitmapFont::GlyphCount; ++code) {
        if (sizes[code].width() < 0 || sizes[code].height() < 0 || font->getGlyphAdvances()[code] < 0)
            fail("negative glyph metrics");
        if (!sources[code].isValid())
            continue;
        cell.setHeight(sources[code].getTop() / (code / 16));
        if (code % 16 != 0)
            cell.setWidth(sources[code].getLeft() / (code % 16));
    }
    for (int code = 32; code < BitmapFont::GlyphCount; ++code) {
        if (!sources[code].isValid())
            continue;
        if (sources[code].getLeft() != (code % 16) * cell.width() ||
            sources[code].getTop() != (code / 16) * cell.height() || sources[code].getWidth() > cell.width() - 2 ||
            sources[code].getHeight() > cell.height() - 2)
            fail("glyph outside its atlas cell");
        if (code != ' ' && code != 127 && sizes[code] != sources[code].getSize())
            fail("glyph drawn at another size than its atlas place");
    }
    const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 64));
    if (font->calculateTextSize(text).height() < font->getGlyphHeight())
        fail("text lower than one line");
    font->wrapText(text, 40, TextWrapOptions());
    return 0;
}

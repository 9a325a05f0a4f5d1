// fuzz-target: zrfont
// Imports arbitrary bytes as a zrfont document through the font manager:
// the import ends in true with a font of that name registered, or in false
// with the registry as it was. Without a GL context the sheet cannot become
// a texture, so the keys and their checks are what this run reaches.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/core/Logger.h"
#include "framework/graphics/FontManager.h"
#include "framework/resources/ResourceManager.h"

namespace {

std::filesystem::path directory;

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    std::string pattern = (std::filesystem::temp_directory_path() / "zrc-zrfont-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    directory = pattern;
    g_resources.init("zrfont_fuzz");
    if (!g_resources.addSearchPath(directory.string()))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::ofstream(directory / "fuzz.zrfont", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const size_t before = g_fonts.getFonts().size();
    const bool imported = g_fonts.importFont("/fuzz");
    if (!imported && g_fonts.getFonts().size() > before) {
        std::fprintf(stderr, "a failed import registered a font\n");
        std::abort();
    }
    g_fonts.clearFonts();
    return 0;
}

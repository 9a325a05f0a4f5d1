// fuzz-target: cwm
// fuzz-libs: zrc_client
// Loads arbitrary bytes as a CWM file at sprite size 64, then decodes the
// pictures of the first ids: the load ends in true or false with its error
// line, and no entry is read outside the file.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/assets/SpriteManager.h"
#include "client/core/GameConfig.h"
#include "client/game/Game.h"
#include "framework/core/Logger.h"
#include "framework/resources/ResourceManager.h"

namespace {

std::filesystem::path directory;

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    std::string pattern = (std::filesystem::temp_directory_path() / "zrc-cwm-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    directory = pattern;
    g_resources.init("cwm_fuzz");
    if (!g_resources.addSearchPath(directory.string()))
        std::abort();
    std::filesystem::create_directories(directory / "data");
    std::ofstream(directory / "data" / "setup.zrml") << "game:\n  sprite-size: 64\n";
    g_gameConfig.loadConfig();
    if (g_gameConfig.getSpriteSize() != 64)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::ofstream(directory / "fuzz.cwm", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!g_sprites.loadSpr("/fuzz", g_game.getProfile()))
        return 0;
    for (int32_t id = -1; id < 8; ++id)
        g_sprites.getSpriteImage(id);
    return 0;
}

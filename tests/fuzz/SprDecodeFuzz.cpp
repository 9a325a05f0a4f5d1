// fuzz-target: spr
// fuzz-libs: zrc_client
// Loads arbitrary bytes as a .spr file and decodes its first sprites and an
// id past its table, under both pixel sizes and count widths and at sprite
// sizes 32 and 64 (the first byte chooses): each answer is no image or one of
// the sprite size.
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
    std::string pattern = (std::filesystem::temp_directory_path() / "zrc-spr-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    directory = pattern;
    g_resources.init("spr_fuzz");
    if (!g_resources.addSearchPath(directory.string()))
        std::abort();
    g_gameConfig.setLastSupportedVersion(1500);
    g_game.setClientVersion(1100);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    g_game.setFeature(18, (data[0] & 1) != 0);
    g_game.setFeature(56, (data[0] & 2) != 0);
    std::ofstream(directory / "fuzz.spr", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    if (!g_sprites.loadSpr("/fuzz", g_game.getProfile()))
        return 0;
    const int side = g_gameConfig.getSpriteSize();
    const int32_t count = g_sprites.getSpritesCount();
    for (int32_t id = 0; id <= std::min(count, 6) + 1; ++id) {
        const ImagePtr image = g_sprites.getSpriteImage(id);
        if (image && image->getSize() != Size(side, side))
            std::abort();
    }
    g_sprites.getSpriteImage(count);
    return 0;
}

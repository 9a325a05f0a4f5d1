// fuzz-target: appearances
// fuzz-libs: zrc_client
// Loads arbitrary bytes as the appearances file of an asset directory with
// two sheets, or in hybrid mode over a small .dat load (the first byte
// chooses): the load ends in true or false with its error line, and no type
// holds more than 4096 sprites.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/assets/SpriteAppearances.h"
#include "client/assets/ThingTypeManager.h"
#include "client/core/GameConfig.h"
#include "client/game/Game.h"
#include "framework/core/Logger.h"
#include "framework/resources/ResourceManager.h"

#include <google/protobuf/stubs/logging.h>

namespace {

std::filesystem::path directory;

void write(const std::string& name, const void* bytes, size_t size)
{
    std::ofstream(directory / name, std::ios::binary | std::ios::trunc)
        .write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    // Text fields of invalid UTF-8 are reported by the library on every parse.
    google::protobuf::SetLogHandler(nullptr);
    std::string pattern = (std::filesystem::temp_directory_path() / "zrc-appearances-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    directory = pattern;
    g_resources.init("appearances_fuzz");
    if (!g_resources.addSearchPath(directory.string()))
        std::abort();
    const std::string catalog =
        R"([{"type": "appearances", "file": "appearances.dat"},
            {"type": "sprite", "file": "a.bin", "firstspriteid": 1, "lastspriteid": 200, "spritetype": 0},
            {"type": "sprite", "file": "b.bin", "firstspriteid": 201, "lastspriteid": 236, "spritetype": 3}])";
    write("catalog-content.json", catalog.data(), catalog.size());
    // A .dat file of items 100 and 101, one sprite each, for hybrid mode.
    const uint8_t dat[] = {1, 0, 0, 0, 101, 0, 0,   0, 0, 0, 0, 0, 255, 1, 1, 1,
                           1, 1, 1, 1, 1,   0, 255, 1, 1, 1, 1, 1, 1,   1, 2, 0};
    write("things.dat", dat, sizeof dat);
    g_gameConfig.setLastSupportedVersion(1500);
    g_game.setClientVersion(1100);
    g_things.init();
    g_spriteAppearances.init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool hybrid = (data[0] & 1) != 0;
    g_game.setFeature(100, false);
    g_game.setFeature(135, (data[0] & 2) != 0);
    write("appearances.dat", data + 1, size - 1);
    if (hybrid) {
        if (!g_things.loadDat("/things.dat", g_game.getProfile()))
            std::abort();
        g_game.setFeature(100, true);
        g_things.loadAppearances("/appearances", g_game.getProfile());
    } else {
        g_things.loadAppearances("/", g_game.getProfile());
    }
    for (uint8_t category = 0; category < ThingCategoryInvalid; ++category) {
        for (const ThingTypePtr& type : g_things.getThingTypes(category)) {
            if (type->getSprites().size() > ThingType::MaxSprites)
                std::abort();
        }
    }
    return 0;
}

// fuzz-target: dat
// fuzz-libs: zrc_client
// Runs the .dat reader over arbitrary bytes under every client-version band
// and feature combination it reads differently: the load must end in true or
// in false with its error line, and a type it kept never holds more than 4096
// sprites. The first two bytes choose the band and the features; the rest is
// the file, its four category counts taken modulo 512: lists of up to 65536
// entries add time, not paths (the unit tests load the largest).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/assets/ThingTypeManager.h"
#include "client/core/GameConfig.h"
#include "client/game/Game.h"
#include "framework/core/Logger.h"
#include "framework/resources/ResourceManager.h"

namespace {

constexpr uint16_t Versions[] = {0, 740, 750, 755, 780, 790, 860, 1000, 1100};
constexpr Zrc::GameFeature Features[] = {Zrc::GameFeatureExtendedSprites, Zrc::GameFeatureAnimationBlocks,
                                         Zrc::GameFeatureIdleAnimations, Zrc::GameFeatureSignedDisplacement};

std::filesystem::path directory;

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    std::string pattern = (std::filesystem::temp_directory_path() / "zrc-dat-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    directory = pattern;
    g_resources.init("dat_reader_fuzz");
    if (!g_resources.addSearchPath(directory.string()))
        std::abort();
    g_gameConfig.setLastSupportedVersion(1500);
    g_things.init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    g_game.setClientVersion(0);
    g_game.setClientVersion(Versions[data[0] % std::size(Versions)]);
    for (size_t i = 0; i < std::size(Features); ++i)
        g_game.setFeature(Features[i], (data[1] >> i & 1) != 0);

    std::string file(reinterpret_cast<const char*>(data + 2), size - 2);
    for (size_t high = 5; high < 12 && high < file.size(); high += 2)
        file[high] = static_cast<char>(file[high] & 0x01);
    std::ofstream(directory / "fuzz.dat", std::ios::binary | std::ios::trunc)
        .write(file.data(), static_cast<std::streamsize>(file.size()));
    g_things.loadDat("/fuzz.dat", g_game.getProfile());

    for (uint8_t category = 0; category < ThingCategoryInvalid; ++category) {
        for (const ThingTypePtr& type : g_things.getThingTypes(category)) {
            if (type->getSprites().size() > ThingType::MaxSprites)
                std::abort();
        }
    }
    return 0;
}

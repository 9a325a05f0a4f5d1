// fuzz-target: world
// fuzz-libs: zrc_client
// fuzz-max-len: 8192
// Feeds arbitrary bytes to the game protocol's dispatch loop as the world's
// messages (things, map descriptions, creature and effect messages) over a
// small table of thing types: the first byte picks a version profile, the
// rest is split into messages, each after its u16 length. Every message must
// be parsed or dropped with its error line, never a fault.
#include "client/assets/ThingTypeManager.h"
#include "client/creatures/LocalPlayer.h"
#include "client/game/Client.h"
#include "client/game/Game.h"
#include "client/game/GameConfig.h"
#include "client/map/Map.h"
#include "client/protocol/ProtocolGame.h"
#include "framework/app/FrameworkBindings.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/lua/LuaInterface.h"
#include "framework/net/InputMessage.h"
#include "framework/resources/ResourceManager.h"
#include "support/WorldItemTable.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

struct Profile
{
    uint16_t client;
    uint16_t protocol;
    std::vector<uint8_t> features;
};

// The gates the world's records read differently on either side of.
const std::array<Profile, 6> Profiles = {{
    {860, 860, {}},
    {750, 750, {4, 13, 70}},
    {1100, 1100, {12, 14, 15, 16, 31, 41, 42, 44, 54, 77, 124}},
    {1280, 1280, {41, 42, 83, 84, 85, 86, 87, 88, 89, 104}},
    {1332, 1332, {12, 42, 95, 101, 102, 103, 105, 106, 112, 117, 118, 128, 132}},
    {1320, 1320, {13, 22, 31, 42, 70, 105}},
}};

constexpr uint8_t PendingGame = 35;

// The item table the server's writers made the seeds with, three creature
// looks, effects 1 to 30 and missiles 1 to 10.
std::string datFile()
{
    WorldTypes world;
    worldwire::ItemTable::describe(world);
    for (uint16_t look = 1; look <= 3; ++look)
        world.creature(look, WorldTypes::patterns(4, 1, 1, 3));
    for (uint16_t id = 1; id <= 30; ++id)
        world.effect(id);
    for (uint16_t id = 1; id <= 10; ++id)
        world.missile(id);
    return world.datFile();
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    std::string pattern = (std::filesystem::temp_directory_path() / "zrc-world-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    const std::filesystem::path directory = pattern;
    std::ofstream(directory / "world.dat", std::ios::binary) << datFile();
    g_resources.init("world_fuzz");
    if (!g_resources.addSearchPath(directory.string()))
        std::abort();
    g_gameConfig.setLastSupportedVersion(1500);
    g_things.init();
    g_game.setClientVersion(WorldTypes::DatVersion);
    if (!g_things.loadDat("/world.dat"))
        std::abort();
    std::filesystem::remove_all(directory);
    g_dispatcher.init();
    g_lua.init();
    registerFrameworkLuaFunctions();
    g_client.registerLuaFunctions();
    g_map.init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const Profile& profile = Profiles[data[0] % Profiles.size()];
    for (size_t feature = 0; feature < Zrc::GameFeatureCount; ++feature)
        g_game.setFeature(static_cast<uint8_t>(feature), false);
    g_game.setClientVersion(profile.client);
    g_game.setProtocolVersion(profile.protocol);
    g_game.enableFeature(PendingGame);
    for (const uint8_t feature : profile.features)
        g_game.enableFeature(feature);
    g_map.setAwareArea({8, 6, 9, 7});
    g_map.setCentralPosition({100, 100, 7});
    const auto player = std::make_shared<LocalPlayer>();
    player->setId(0x10000001);
    player->setName("Knight");
    g_game.setLocalPlayer(player);

    const auto protocol = std::make_shared<ProtocolGame>();
    auto message = std::make_shared<InputMessage>();
    size_t at = 1;
    while (at + 2 <= size) {
        const size_t length = std::min<size_t>(data[at] | size_t{data[at + 1]} << 8, size - at - 2);
        message->setBuffer(std::string_view(reinterpret_cast<const char*>(data + at + 2), length));
        message->setReadPos(message->getHeaderPos());
        protocol->parseMessage(message);
        g_dispatcher.poll();
        at += 2 + length;
    }
    // A dispatcher once shut stays shut (later runs could schedule nothing and a
    // walking creature would keep its own refused event): it lives for the
    // whole process, and timed removals run in the polls of later runs.
    g_map.clean();
    g_dispatcher.poll();
    // An input that entered the game leaves it: versions change only offline.
    g_game.processDisconnect();
    g_game.setLocalPlayer(nullptr);
    g_lua.fullGarbageCollect();
    return 0;
}

// fuzz-target: player
// fuzz-libs: zrc_client
// fuzz-max-len: 8192
// fuzz-leaks: off
// Leak checks are off for the reason the world target gives: creatures and
// their tiles can keep one another alive once the map lets them go.
// Feeds arbitrary bytes to the game protocol's dispatch loop as the player's
// messages (status, containers, equipment, inventory totals, trades, talk,
// channels, text messages, text windows and dialogs) over a small table of
// thing types, with a handler for every script event so that each argument
// is converted: the first byte picks a version profile, the rest is split
// into messages, each after its u16 length. Every message must be parsed or
// dropped with its error line, never a fault.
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

// The gates the player's messages read differently on either side of.
const std::array<Profile, 8> Profiles = {{
    {860, 860, {}},
    {970, 970, {5, 11, 39, 45, 46}},
    {1009, 1009, {22, 40, 51, 98, 101}},
    {1100, 1100, {11, 22, 39, 40, 45, 46, 51, 98, 113}},
    {1281, 1281, {5, 40, 45, 46, 51, 113}},
    {1334, 1334, {39, 40, 45, 113}},
    {1340, 1500, {22, 39, 40, 45, 46, 51, 113}},
    {1200, 1200, {40, 41, 68, 104}},
}};

constexpr uint8_t PendingGame = 35;

// Every event a message raises on g_game finds a handler that takes its
// arguments.
constexpr const char* EventHandlers = R"(
g_game = setmetatable({}, {__index = function(_, name)
    return function(...) return select('#', ...) end
end})
)";

// The item table the seeds were made with, three creature looks, effects 1
// to 30 and missiles 1 to 10.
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
    std::string pattern = (std::filesystem::temp_directory_path() / "zrc-player-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    const std::filesystem::path directory = pattern;
    std::ofstream(directory / "world.dat", std::ios::binary) << datFile();
    g_resources.init("player_fuzz");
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
    g_lua.loadBuffer(EventHandlers, "=handlers");
    if (g_lua.pcall(0, 0) != 0)
        std::abort();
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
    // Containers opened by this input close with it.
    for (int id = 0; id <= Game::MaxContainerId; ++id)
        g_game.processCloseContainer(static_cast<uint8_t>(id));
    g_map.clean();
    g_dispatcher.poll();
    // An input that entered the game leaves it: versions change only offline.
    g_game.processDisconnect();
    g_game.setLocalPlayer(nullptr);
    g_lua.fullGarbageCollect();
    return 0;
}

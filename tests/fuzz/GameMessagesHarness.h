#pragma once

// What the fuzz targets of the game's server messages share: the test item
// table, three creature looks, effects 1 to 30 and missiles 1 to 10 loaded,
// the scripts, the dispatcher and the map started, and one input fed to a
// fresh protocol as messages under a version profile.
#include "client/assets/ThingTypeManager.h"
#include "client/world/LocalPlayer.h"
#include "client/game/Client.h"
#include "client/game/Game.h"
#include "client/core/GameConfig.h"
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
#include <string>
#include <vector>

namespace gamefuzz {

struct Profile
{
    uint16_t client;
    uint16_t protocol;
    std::vector<uint8_t> features;
};

inline std::string datFile()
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

// Once per process; aborts when the types do not load.
inline void initialise(const std::string& name)
{
    g_logger.setLevel(Fw::LogFatal);
    std::string pattern = (std::filesystem::temp_directory_path() / ("zrc-" + name + "-fuzz-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    const std::filesystem::path directory = pattern;
    std::ofstream(directory / "world.dat", std::ios::binary) << datFile();
    g_resources.init((name + "_fuzz").c_str());
    if (!g_resources.addSearchPath(directory.string()))
        std::abort();
    g_gameConfig.setLastSupportedVersion(1600);
    g_things.init();
    g_game.setClientVersion(WorldTypes::DatVersion);
    if (!g_things.loadDat("/world.dat", g_game.getProfile()))
        std::abort();
    std::filesystem::remove_all(directory);
    g_dispatcher.init();
    g_lua.init();
    registerFrameworkLuaFunctions();
    g_client.registerLuaFunctions();
    g_map.init();
}

// Every event a message raises on g_game finds a handler that takes its
// arguments, so that each argument is converted.
inline void handleEveryGameEvent()
{
    g_lua.loadBuffer("g_game = setmetatable({}, {__index = function(_, name)\n"
                     "    return function(...) return select('#', ...) end\n"
                     "end})",
                     "=handlers");
    if (g_lua.pcall(0, 0) != 0)
        std::abort();
}

// The profile's gates and a local player, then the messages of the input,
// each after its u16 length (a length past the end takes the rest); then
// the game is left, as versions change only offline.
inline void feedMessages(const Profile& profile, const uint8_t* data, size_t size)
{
    for (size_t feature = 0; feature < Zrc::GameFeatureCount; ++feature)
        g_game.setFeature(static_cast<uint8_t>(feature), false);
    g_game.setClientVersion(profile.client);
    g_game.setProtocolVersion(profile.protocol);
    g_game.enableFeature(Zrc::GameFeaturePendingGame);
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
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t length = std::min<size_t>(data[at] | size_t{data[at + 1]} << 8, size - at - 2);
        message->setBuffer(std::string_view(reinterpret_cast<const char*>(data + at + 2), length));
        message->setReadPos(message->getHeaderPos());
        protocol->parseMessage(message);
        g_dispatcher.poll();
        at += 2 + length;
    }
    // Containers the input opened close with it.
    for (int id = 0; id <= Game::MaxContainerId; ++id)
        g_game.processCloseContainer(static_cast<uint8_t>(id));
    // A dispatcher once shut stays shut (later runs could schedule nothing and a
    // walking creature would keep its own refused event): it lives for the
    // whole process, and timed removals run in the polls of later runs.
    g_map.clean();
    g_dispatcher.poll();
    g_game.processDisconnect();
    g_game.setLocalPlayer(nullptr);
    g_lua.fullGarbageCollect();
}

// Every event a message raises on g_game finds a handler that takes its
// arguments, so that each argument is converted (the events without "on"
// among them).
inline void handleEveryEvent()
{
    g_lua.loadBuffer("g_game = setmetatable({}, {__index = function(_, name)\n"
                     "    return function(...) return select('#', ...) end\n"
                     "end})\n",
                     "=handlers");
    if (g_lua.pcall(0, 0) != 0)
        std::abort();
}

// The input's first byte picks one of the profiles; the rest is its messages.
template<size_t N>
void feedInput(const std::array<Profile, N>& profiles, const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    feedMessages(profiles[data[0] % N], data + 1, size - 1);
}

}

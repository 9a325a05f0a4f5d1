// fuzz-target: session
// fuzz-libs: zrc_client
// Feeds arbitrary bytes to the game protocol's receive hook as server
// messages of one connection: the first byte picks a version profile, the
// rest is split into messages at each length byte. Every message must be
// parsed, reported as unhandled or dropped with its error line, never a fault.
#include "client/core/ClientLuaFunctions.h"
#include "client/core/GameConfig.h"
#include "client/game/Client.h"
#include "client/game/Game.h"
#include "client/map/Map.h"
#include "client/protocol/ProtocolGame.h"
#include "framework/app/FrameworkBindings.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/lua/LuaBindings.h"
#include "framework/net/InputMessage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct Profile
{
    uint16_t version;
    std::vector<uint8_t> features;
};

// Versions and features at the edges of the session's gates.
const std::array<Profile, 8> Profiles = {{
    {1100, {}},
    {1100, {1, 2, 3, 24, 35, 36, 50, 62, 63, 64, 67}},
    {1300, {2, 3, 25, 63, 64, 65, 73, 90}},
    {1340, {2, 3, 35, 63, 64, 65, 69, 90, 111, 136}},
    {1404, {3, 24, 61, 63, 69, 90}},
    {1405, {3, 24, 63, 69, 90, 92}},
    {845, {}},
    {1530, {3, 35, 63, 69, 90}},
}};

}

// The receive hook, reached as a connection would.
class SessionFuzzProtocol : public ProtocolGame
{
public:
    using ProtocolGame::onRecv;
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        g_logger.setLevel(Fw::LogFatal);
        // Messages now create creatures and tiles, which scripts see: bind
        // what the program binds, and give the map and dispatcher a life.
        g_dispatcher.init();
        g_lua.init();
        registerFrameworkLuaFunctions();
        g_client.registerLuaFunctions();
        g_map.init();
        g_lua.registerClass<SessionFuzzProtocol, ProtocolGame>();
        g_gameConfig.setLastSupportedVersion(1600);
        return true;
    }();
    (void)ready;
    if (size < 1)
        return 0;

    const Profile& profile = Profiles[data[0] % Profiles.size()];
    g_game.processDisconnect();
    g_game.terminate();
    g_game.setClientVersion(profile.version);
    g_game.setProtocolVersion(profile.version);
    for (const uint8_t feature : profile.features)
        g_game.enableFeature(feature);

    const auto protocol = std::make_shared<SessionFuzzProtocol>();
    auto message = std::make_shared<InputMessage>();
    size_t at = 1;
    while (at < size && !protocol->isDisconnected()) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        message->setBuffer(std::string_view(reinterpret_cast<const char*>(data + at + 1), length));
        message->setReadPos(message->getHeaderPos());
        protocol->onRecv(message);
        at += 1 + length;
    }
    g_game.processDisconnect();
    g_map.clean();
    // Scripts may hold the protocol until their state collects it.
    g_lua.fullGarbageCollect();
    return 0;
}

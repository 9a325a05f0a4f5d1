// A player action from the game to the framed bytes in the connection's
// output buffer, against building the same message in an output message and
// handing it to the protocol's send directly: 1,000 single steps north, and
// 100 auto-walks of 127 steps. Both sides write to one connection to a local
// socket whose far end drains it; each round ends with one poll of the
// network on both sides, which sends what the round wrote. Then the same
// actions reached from scripts through g_game: a gated call while offline and
// a step while online.
#include "client/world/LocalPlayer.h"
#include "client/core/ClientLuaFunctions.h"
#include "client/game/Game.h"
#include "client/core/GameConfig.h"
#include "client/map/Position.h"
#include "client/protocol/ProtocolGame.h"
#include "framework/net/Connection.h"
#include "framework/lua/LuaBindings.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/net/OutputMessage.h"
#include "support/AlternatingRounds.h"
#include "support/BenchLuaState.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr int Steps = 1000;
constexpr int Walks = 100;
constexpr uint8_t WalkNorth = 0x65;
constexpr uint8_t AutoWalk = 0x64;
constexpr uint8_t EastCode = 1;

// A listening socket on the loopback whose one accepted connection is read
// and dropped on a thread of its own.
class DrainingPeer
{
public:
    DrainingPeer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(m_listener, 1);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            const int peer = ::accept(m_listener, nullptr, nullptr);
            std::vector<char> buffer(1 << 16);
            while (peer >= 0 && ::read(peer, buffer.data(), buffer.size()) > 0) {
            }
            if (peer >= 0)
                ::close(peer);
        });
    }
    ~DrainingPeer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }

    uint16_t port = 0;

private:
    int m_listener = -1;
    std::thread m_thread;
};

// The game online for a local player, its protocol connected to the peer.
class ActionSetup
{
public:
    ActionSetup()
    {
        m_lastVersion = g_gameConfig.getLastSupportedVersion();
        g_gameConfig.setLastSupportedVersion(1100);
        g_game.setClientVersion(1100);
        g_game.setProtocolVersion(1100);
        connection->connect("127.0.0.1", peer.port, [] {});
        while (!connection->isConnected() && connection->isConnecting())
            Connection::poll();
        protocol->setConnection(connection);
        g_game.setProtocolGame(protocol);
        g_game.setLocalPlayer(std::make_shared<LocalPlayer>());
        g_game.processGameStart();
        Connection::poll();
    }
    ~ActionSetup()
    {
        g_game.processGameEnd();
        g_game.setProtocolGame(nullptr);
        g_game.setLocalPlayer(nullptr);
        g_game.terminate();
        connection->close();
        Connection::poll();
        g_game.setClientVersion(0);
        g_game.setProtocolVersion(0);
        g_gameConfig.setLastSupportedVersion(m_lastVersion);
    }

    bool ready() const { return g_game.isActionAllowed(); }

    BenchState lua;
    DrainingPeer peer;
    ConnectionPtr connection = std::make_shared<Connection>();
    std::shared_ptr<ProtocolGame> protocol = std::make_shared<ProtocolGame>();

private:
    uint16_t m_lastVersion = 0;
};

void BM_StepAction_AgainstDirectSend(benchmark::State& state)
{
    ActionSetup setup;
    if (!setup.ready()) {
        state.SkipWithError("the game did not come online");
        return;
    }
    bench::compareInRounds(
        state, "a step from the action to the connection / the message sent directly", 2.0, Steps,
        [&] {
            for (int i = 0; i < Steps; ++i)
                g_game.walk(Zrc::North);
            Connection::poll();
        },
        [&] {
            for (int i = 0; i < Steps; ++i) {
                const auto message = std::make_shared<OutputMessage>();
                message->addU8(WalkNorth);
                setup.protocol->send(message);
            }
            Connection::poll();
        });
}
BENCHMARK(BM_StepAction_AgainstDirectSend);

void BM_AutoWalkAction_AgainstDirectSend(benchmark::State& state)
{
    ActionSetup setup;
    if (!setup.ready()) {
        state.SkipWithError("the game did not come online");
        return;
    }
    const std::vector<Zrc::Direction> path(127, Zrc::East);
    const Position start = g_game.getLocalPlayer()->getPosition();
    bench::compareInRounds(
        state, "a 127-step auto-walk from the action to the connection / the message sent directly", 2.0, Walks,
        [&] {
            for (int i = 0; i < Walks; ++i)
                g_game.autoWalk(path, start);
            Connection::poll();
        },
        [&] {
            for (int i = 0; i < Walks; ++i) {
                const auto message = std::make_shared<OutputMessage>();
                message->addU8(AutoWalk);
                message->addU8(static_cast<uint8_t>(path.size()));
                for (size_t step = 0; step < path.size(); ++step)
                    message->addU8(EastCode);
                setup.protocol->send(message);
            }
            Connection::poll();
        });
}
BENCHMARK(BM_AutoWalkAction_AgainstDirectSend);

// A script loop of calls to g_game, against the same loop calling a bound
// entry of the same arity that does nothing.
struct ScriptNoOp
{
    void call(uint8_t, uint8_t, uint16_t) {}
};
ScriptNoOp scriptNoOp;

constexpr int ScriptCalls = 10000;

void runScript(const char* code)
{
    g_lua.loadBuffer(code, "=bench");
    g_lua.pcall(0, 0);
}

void BM_GatedScriptCallOffline_AgainstBoundNoOp(benchmark::State& state)
{
    BenchState lua;
    bindings::registerGame();
    LuaSingletonTable table("benchNoOp", scriptNoOp);
    table.bind("call", &ScriptNoOp::call);
    runScript("function gatedLoop(n) for i = 1, n do g_game.preyAction(1, 2, 3) end end\n"
              "function noOpLoop(n) for i = 1, n do benchNoOp.call(1, 2, 3) end end");
    if (g_game.isOnline()) {
        state.SkipWithError("the game is online");
        return;
    }
    bench::compareInRounds(
        state, "a gated g_game call from a script while offline / a bound no-op of the same arity", 1.5,
        ScriptCalls, [] { g_lua.callGlobalField("_G", "gatedLoop", ScriptCalls); },
        [] { g_lua.callGlobalField("_G", "noOpLoop", ScriptCalls); });
    runScript("g_game = nil benchNoOp = nil gatedLoop = nil noOpLoop = nil");
}
BENCHMARK(BM_GatedScriptCallOffline_AgainstBoundNoOp);

void BM_ScriptWalk_AgainstNativeWalk(benchmark::State& state)
{
    ActionSetup setup;
    if (!setup.ready()) {
        state.SkipWithError("the game did not come online");
        return;
    }
    bindings::registerGame();
    runScript("function walkLoop(n) for i = 1, n do g_game.walk(0) end end");
    bench::compareInRounds(
        state, "g_game.walk from a script online / Game::walk from native code", 1.5, Steps,
        [] {
            g_lua.callGlobalField("_G", "walkLoop", Steps);
            Connection::poll();
        },
        [] {
            for (int i = 0; i < Steps; ++i)
                g_game.walk(Zrc::North);
            Connection::poll();
        });
    runScript("g_game = nil walkLoop = nil");
}
BENCHMARK(BM_ScriptWalk_AgainstNativeWalk);

}

#pragma once

#include "client/world/LocalPlayer.h"
#include "client/core/ClientLuaFunctions.h"
#include "client/game/Game.h"
#include "client/core/GameConfig.h"
#include "client/protocol/ProtocolGame.h"
#include "framework/app/FrameworkBindings.h"
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/lua/LuaBindings.h"
#include "framework/net/Crypt.h"
#include "framework/net/SessionInfo.h"
#include "framework/net/NetworkTestSupport.h"
#include "support/GameSessionWire.h"
#include "support/LogCapture.h"
#include "support/LoopbackGameServer.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Keeps what a protocol sends, as whole message bodies.
class SentMessages : public PacketRecording
{
public:
    std::vector<std::string> sent;
    void recordSent(const OutputMessage& message) override { sent.emplace_back(message.getBuffer()); }
    void recordReceived(const InputMessage&) override {}
};

// The game session on the loopback server, with the script table "g_game"
// keeping each event it is told as "name(arg,arg)" in the list "events".
class SessionTest : public testing::Test
{
protected:
    static constexpr const char* EventNames[] = {
        "onLogin", "onPendingGame", "onEnterGame", "onGameStart", "onGameEnd", "onConnectionFailing", "onDeath",
        "onSessionEnd", "onLoginError", "onLoginAdvice", "onLoginWait", "onUpdateNeeded", "onPing", "onPingBack",
        "onConnectionError", "onStoreInit", "onNpcChatWindow", "onNpcChatWindowClose", "onGMActions",
        "onResourcesBalanceChange"};

    // Once a dispatcher shuts down it stays shut for the process, and one test
    // program holds several suites of this fixture: it lives until the end.
    static void SetUpTestSuite() { g_dispatcher.init(); }

    void SetUp() override
    {
        g_lua.init();
        bindings::registerProtocol();
        bindings::registerInputMessage();
        bindings::registerOutputMessage();
        bindings::registerProtocolGame();
        bindings::registerAttachableObject();
        bindings::registerThing();
        bindings::registerCreature();
        bindings::registerPlayerClasses();
        g_lua.bindGlobalFunction("cancelLogin", [] { g_game.cancelLogin(); });
        g_lua.bindGlobalFunction("playerPending", [] {
            const LocalPlayerPtr& player = g_game.getLocalPlayer();
            return player && player->isPending();
        });
        g_gameConfig.setLastSupportedVersion(1600);
        g_game.installSessionInfo();
        g_crypt.rsaSetPublicKey(key.n, key.e);
        g_game.setPingClock([this] { return pingMicros; });
        run(R"(
            events = {}
            local function text(value)
                if type(value) ~= 'table' then return tostring(value) end
                local parts = {}
                for k, v in pairs(value) do parts[#parts + 1] = tostring(k) .. '=' .. text(v) end
                table.sort(parts)
                return '{' .. table.concat(parts, ' ') .. '}'
            end
            g_game = {}
            for _, name in ipairs({...}) do
                g_game[name] = function(...)
                    local args = {}
                    for i = 1, select('#', ...) do args[i] = text(select(i, ...)) end
                    events[#events + 1] = name .. '(' .. table.concat(args, ',') .. ')'
                end
            end
        )",
            eventNames());
    }

    void TearDown() override
    {
        g_game.processDisconnect();
        g_game.terminate();
        pollSome();
        g_game.setClientVersion(0);
        g_game.setProtocolVersion(0);
        g_game.setCustomOs(0);
        g_game.setPingClock({});
        g_gameConfig.setLastSupportedVersion(740);
        g_sessionInfo.setClientVersionLookup({});
        g_sessionInfo.setWorldNameLookup({});
        g_lua.terminate();
    }

    static std::vector<std::string> eventNames() { return {std::begin(EventNames), std::end(EventNames)}; }

    // A script error fails the test. The arguments reach the chunk as "...".
    static void run(const std::string& code, const std::vector<std::string>& args = {})
    {
        g_lua.loadBuffer(code, "=test");
        for (const std::string& arg : args)
            g_lua.pushString(arg);
        if (g_lua.pcall(static_cast<int>(args.size()), 0) != 0)
            ADD_FAILURE() << g_lua.popString();
    }

    // The events told so far; taking them empties the list.
    static std::vector<std::string> takeEvents()
    {
        g_lua.getGlobal("events");
        std::vector<std::string> events;
        luavalue_cast(-1, events);
        g_lua.pop();
        run("events = {}");
        return events;
    }

    void use(const sessionwire::Profile& profile)
    {
        g_game.setClientVersion(profile.client);
        g_game.setProtocolVersion(profile.protocol);
        for (const uint8_t feature : profile.features)
            g_game.enableFeature(feature);
    }

    void loginTo(const std::string& host, uint16_t port, const std::string& account = "12345",
                 const std::string& record = {})
    {
        g_game.loginWorld(account, "secret", "Meridian", host, port, "Knight", "token", "session-key", record);
    }

    // Logged in on the loopback server under the profile, as far as the
    // login packet; the script's further steps follow.
    std::shared_ptr<sessionwire::LoginPacket> connect(const sessionwire::Profile& profile, ServerScript script = {},
                                                      const std::string& account = "12345",
                                                      const std::function<void()>& beforeConnect = {})
    {
        use(profile);
        auto login = std::make_shared<sessionwire::LoginPacket>();
        ServerScript full = sessionwire::loginScript(profile, key, login);
        loginSteps = full.steps().size();
        for (const ServerScript::Step& step : script.steps())
            full.step(step);
        server.addScript(std::move(full));
        connection = scriptsAdded++;
        loginTo("game.test", server.port(), account);
        if (beforeConnect)
            beforeConnect();
        EXPECT_TRUE(pollUntil([&] { return server.record(connection).stepsDone >= loginSteps; }))
            << server.record(connection).failure;
        pollSome();
        return login;
    }

    // A session whose connection never comes up: the protocol exists and
    // parses what the test hands it, and what it sends is kept.
    ProtocolGamePtr logging(const sessionwire::Profile& profile)
    {
        use(profile);
        loginTo("hang.test", 7171);
        const ProtocolGamePtr protocol = g_game.getProtocolGame();
        protocol->recordTo(sent);
        return protocol;
    }

    // The session's protocol as the script global "protocol".
    static void exposeProtocol()
    {
        luavalue_push(g_game.getProtocolGame());
        g_lua.setGlobal("protocol");
    }

    // Attaches the keeper of sent messages to the session's protocol.
    void keepSent() { g_game.getProtocolGame()->recordTo(sent); }

    static void feed(const ProtocolGamePtr& protocol, const std::string& body)
    {
        auto message = std::make_shared<InputMessage>();
        message->setBuffer(body);
        // The script form leaves the read position behind what it set.
        message->setReadPos(message->getHeaderPos());
        protocol->parseMessage(message);
    }

    // Polls the network and the logic dispatcher.
    template<typename Condition>
    [[nodiscard]] static bool pollBoth(Condition condition)
    {
        return pollUntil([&] {
            g_dispatcher.poll();
            return condition();
        });
    }

    const TestRsaKey& key = sharedTestRsaKey();
    // The server's connection of the last connect.
    size_t connection = 0;
    size_t scriptsAdded = 0;
    // The steps of its script up to the login packet.
    size_t loginSteps = 0;
    int64_t pingMicros = 0;
    std::shared_ptr<SentMessages> sent = std::make_shared<SentMessages>();
    LoopbackGameServer server;
    TableResolver resolver{{{"game.test", {"127.0.0.1"}}}};
    LogCapture log;
};

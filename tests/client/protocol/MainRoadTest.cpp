// The main road from a script: a module logs in on the loopback server with a
// record name, receives its world, steps, walks, talks, opens its backpack and
// logs out, while the window shows the map; the record then replays to the
// same game state.
#include "client/world/Container.h"
#include "client/world/Item.h"
#include "framework/lua/LuaBindings.h"
#include "framework/modules/ModuleManager.h"
#include "support/ClientMessageWire.h"
#include "support/GameEventRecorder.h"
#include "support/PlayerItemsWire.h"
#include "support/PlayerStatusWire.h"
#include "support/TalkWire.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <filesystem>
#include <fstream>
#include <sstream>

// Last: the fixture brings in Xlib, whose macros would break the headers above.
#include "WorldOnScreenFixture.h"

namespace {

namespace sw = sessionwire;
using worldwire::ItemTable;
using worldwire::ServerItem;

class MainRoad : public WorldOnScreen
{
protected:
    static constexpr uint32_t RatId = 0x40000010;
    static constexpr uint8_t BackpackSlot = 3;
    static constexpr const char* Password = "road-secret-7";

    void SetUp() override
    {
        WorldOnScreen::SetUp();
        if (IsSkipped())
            return;
        // Records go to "records" under the current directory.
        previousDirectory = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        recorder = std::make_unique<GameEventRecorder>();
        g_lua.bindGlobalFunction("takeGameState", [this] { states.push_back(gameState()); });
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            g_modules.clear();
            g_modules.setCurrentModule(nullptr);
        }
        recorder.reset();
        WorldOnScreen::TearDown();
        if (!previousDirectory.empty())
            std::filesystem::current_path(previousDirectory);
    }

    // The module: it sets the profile's versions and features and logs in on
    // load; the test calls its steps once the server answered the last one.
    void writeModule(const sw::Profile& profile)
    {
        dir.write("road/road.zrmod", "Module\n  name: road\n  scripts: [road]\n  @onLoad: Road.login()\n");
        dir.write("road/road.lua", fmt::format(R"(
Road = {{}}
function Road.login()
  g_game.setClientVersion({0})
  g_game.setProtocolVersion({1})
  for _, feature in ipairs({{{2}}}) do g_game.enableFeature(feature) end
  g_game.onGameEnd = function() takeGameState() end
  g_game.loginWorld('fenwick', '{3}', 'Meridian', 'game.test', {4}, 'Knight', '', '', 'road')
end
function Road.step() return g_game.walk(0) end
function Road.walkAround()
  g_game.autoWalk({{1, 1, 2}}, g_game.getLocalPlayer():getPosition())
end
function Road.say() g_game.talk('hello road') end
function Road.openBackpack()
  return g_game.open(g_game.getLocalPlayer():getInventoryItem({5}), nil)
end
function Road.leave() g_game.safeLogout() end
function Road.replay() g_game.playRecord('road') end
)",
                                               profile.client, profile.protocol, fmt::join(profile.features, ", "),
                                               Password, server.port(), BackpackSlot));
    }

    // The events the work raises itself are the client's, set apart from
    // those the server's messages raise.
    template<typename Work>
    std::vector<std::string> during(Work work)
    {
        collect();
        work();
        return recorder->takeLines();
    }

    // One of the module's steps.
    std::vector<std::string> act(const std::string& step)
    {
        return during([&] {
            g_lua.loadBuffer("Road." + step + "()", "=road");
            if (g_lua.pcall(0, 0) != 0)
                ADD_FAILURE() << g_lua.popString();
        });
    }

    // Every event the server's messages raised so far. The connection check
    // is the client's own timer over real time, which a loaded machine
    // stretches: its event is no server's.
    std::vector<std::string> collect()
    {
        for (std::string& line : recorder->takeLines())
            if (!line.starts_with("onConnectionFailing("))
                serverEvents.push_back(std::move(line));
        return serverEvents;
    }

    // Polls until the condition holds, the events collected on the way.
    template<typename Condition>
    bool until(Condition condition)
    {
        return pollUntil([&] {
            g_dispatcher.poll();
            collect();
            return condition();
        });
    }

    bool heard(const std::string& prefix)
    {
        return std::ranges::any_of(serverEvents, [&](const std::string& line) { return line.starts_with(prefix); });
    }

    // The state a session leaves behind, as lines: the player's values, the
    // squares around it, the creatures, the open containers. The character
    // and world names stay out: a replay is "Player" on "Record".
    static std::vector<std::string> gameState()
    {
        std::vector<std::string> lines;
        const LocalPlayerPtr player = g_game.getLocalPlayer();
        if (!player)
            return {"no player"};
        const Position at = player->getPosition();
        lines.push_back(fmt::format("player {} at {},{},{} facing {} health {}/{} mana {}/{} level {} {}% "
                                    "experience {} capacity {}/{} soul {} stamina {} magic {} speed {}",
                                    player->getId(), at.x, at.y, at.z, static_cast<int>(player->getDirection()),
                                    player->getHealth(), player->getMaxHealth(), player->getMana(),
                                    player->getMaxMana(), player->getLevel(), player->getLevelPercent(),
                                    player->getExperience(), player->getFreeCapacity(), player->getTotalCapacity(),
                                    player->getSoul(), player->getStamina(), player->getMagicLevel(),
                                    player->getBaseSpeed()));
        std::string skills = "skills";
        for (uint8_t skill = 0; skill < 7; ++skill)
            skills += fmt::format(" {}/{}/{}", player->getSkillLevel(skill), player->getSkillBaseLevel(skill),
                                  player->getSkillLevelPercent(skill));
        lines.push_back(skills);
        for (uint8_t slot = 1; slot <= 10; ++slot)
            if (const ItemPtr item = player->getInventoryItem(slot))
                lines.push_back(fmt::format("slot {}: {} x{}", slot, item->getId(), item->getCountOrSubType()));
        lines.push_back(fmt::format("modes {} {} {} {}", g_game.getFightMode(), g_game.getChaseMode(),
                                    g_game.isSafeFight(), g_game.getPVPMode()));
        for (int y = at.y - 6; y <= at.y + 7; ++y) {
            std::string row = fmt::format("row {}:", y);
            for (int x = at.x - 8; x <= at.x + 9; ++x) {
                const TilePtr& tile = g_map.getTile(Position(x, y, at.z));
                row += " ";
                if (!tile) {
                    row += "-";
                    continue;
                }
                for (const ThingPtr& thing : tile->getThings())
                    row += thing->isCreature() ? fmt::format("c{}", thing->getId()) : fmt::format("{}", thing->getId());
            }
            lines.push_back(row);
        }
        for (const CreaturePtr& creature : g_map.getSpectators(at, true)) {
            const Position p = creature->getPosition();
            // The local player's name is the character name on the live road.
            const std::string name = creature == player ? "" : creature->getName();
            lines.push_back(fmt::format("creature {} '{}' at {},{},{} facing {} health {}% look {} speed {}",
                                        creature->getId(), name, p.x, p.y, p.z,
                                        static_cast<int>(creature->getDirection()), creature->getHealthPercent(),
                                        creature->getOutfit().getType(), creature->getSpeed()));
        }
        for (const auto& [id, container] : g_game.getContainers()) {
            std::string items;
            for (const ItemPtr& item : container->getItems())
                items += fmt::format(" {} x{}", item->getId(), item->getCountOrSubType());
            lines.push_back(fmt::format("container {} '{}' of {} capacity {}:{}", id, container->getName(),
                                        container->getContainerItem() ? container->getContainerItem()->getId() : 0,
                                        container->getCapacity(), items));
        }
        return lines;
    }

    static std::string readFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path previousDirectory;
    std::unique_ptr<GameEventRecorder> recorder;
    std::vector<std::string> serverEvents;
    std::vector<std::vector<std::string>> states;
};

TEST_F(MainRoad, AScriptModuleWalksTalksOpensItsBackpackAndItsRecordReplaysToTheSameState)
{
    const auto mapWidget = showMapWidget();
    const Light lightBefore = g_map.getAmbientLight();
    // Account names, the challenge, the pending game, the PvP mode byte,
    // RSA and XTEA, and the client version in the login.
    const sw::Profile profile{"road", 1100, 1100, {2, 3, 35, 50, 63, 64}};
    writeModule(profile);
    // The module sets these gates itself; the server's writers need them now.
    g_game.setClientVersion(profile.client);
    g_game.setProtocolVersion(profile.protocol);
    for (const uint8_t feature : profile.features)
        g_game.enableFeature(feature);
    const worldwire::ThingWriter things(clientGates(profile));
    g_game.setClientVersion(WorldTypes::DatVersion);

    // Grass all around, with a hole north-west of the player and a blue
    // knight south-east of it.
    worldwire::ServerWorld world;
    for (int x = 80; x <= 120; ++x)
        for (int y = 85; y <= 115; ++y)
            if (x != 98 || y != 99)
                world.put(x, y, 7, {ServerItem{.id = Grass}});
    worldwire::ServerCreature knight{.id = PlayerId, .name = "Knight", .direction = 2, .speed = 400};
    knight.outfit.lookType = Knight;
    world.put(100, 100, 7, {ServerItem{.id = Grass}, knight});
    worldwire::ServerCreature rat{.id = RatId, .type = 1, .name = "Rat", .direction = 3, .speed = 150};
    rat.outfit.lookType = BlueKnight;
    rat.health = 60;
    world.put(103, 101, 7, {ServerItem{.id = Grass}, rat});
    const worldwire::AreaWriter area(things, world);

    playerwire::Stats stats{.health = 150, .maxHealth = 200, .freeCapacity = 38000, .totalCapacity = 40000,
                            .experience = 4200, .level = 8, .levelPercent = 40};
    stats.rates = {100, 100, 100, 100, 100};
    stats.mana = 35;
    stats.maxMana = 50;
    stats.magicLevel = 3;
    stats.soul = 100;
    stats.stamina = 2520;
    stats.baseSpeed = 220;
    playerwire::Skills skills;
    for (size_t i = 0; i < 7; ++i)
        skills.skills[i] = {static_cast<uint16_t>(10 + i), static_cast<uint16_t>(10 + i), static_cast<uint16_t>(5 * i)};

    const auto login = std::make_shared<sw::LoginPacket>();
    ServerScript script = sw::loginScript(profile, key, login);
    script.send(sw::body({sw::loginAnswer(profile), sw::pendingGame()}));
    // The client asks to enter; the world, the player's numbers and belongings follow.
    script.expectFrame();
    script.send(sw::body({sw::enterGame()}) + area.mapDescription(100, 100, 7) + worldwire::worldLight(255, 215) +
                playerwire::stats(things.profile(), stats) + playerwire::skills(things.profile(), skills) +
                worldwire::setInventorySlot(things, 1, ServerItem{.id = ItemTable::Plain}) +
                worldwire::setInventorySlot(things, BackpackSlot, ServerItem{.id = ItemTable::Container}) +
                playerwire::playerModes(things.profile(), 2, 1, true, 0));
    // The client's fight modes, then a step north.
    script.expectFrame();
    script.expectFrame();
    script.send(worldwire::creatureMove(worldwire::mappedAt(100, 100, 7, 1), 100, 99, 7) +
                area.mapSlice(0x65, 100, 100, 7));
    // The auto-walk: east, east, south.
    script.expectFrame();
    script.send(worldwire::creatureMove(worldwire::mappedAt(100, 99, 7, 1), 101, 99, 7) +
                area.mapSlice(0x66, 100, 99, 7));
    script.send(worldwire::creatureMove(worldwire::mappedAt(101, 99, 7, 1), 102, 99, 7) +
                area.mapSlice(0x66, 101, 99, 7));
    script.send(worldwire::creatureMove(worldwire::mappedAt(102, 99, 7, 1), 102, 100, 7) +
                area.mapSlice(0x67, 102, 99, 7));
    // The line, said back.
    script.expectFrame();
    script.send(worldwire::talk(things.profile(), {.name = "Knight", .mode = 1, .code = 1, .x = 102, .y = 100,
                                                   .text = "hello road"}));
    // The backpack opens, and an item drops into it.
    script.expectFrame();
    script.send(worldwire::openContainer(things, {.id = 0, .name = "backpack", .capacity = 8,
                                                  .items = {ServerItem{.id = ItemTable::Plain}}}) +
                worldwire::containerAddItem(things, 0, 0, ServerItem{.id = ItemTable::Stackable, .count = 5}));
    // The logout, and the server lets go.
    script.expectFrame();
    script.close();
    server.addScript(std::move(script));

    recorder->take();
    const ModulePtr module = g_modules.discoverModule("/road/road.zrmod");
    ASSERT_TRUE(module);
    bool loaded = false;
    EXPECT_EQ(during([&] { loaded = module->load(); }), (std::vector<std::string>{"onClientVersionChange(1100)"}));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(g_game.getClientVersion(), profile.client);
    EXPECT_TRUE(g_game.getFeature(35));

    // Online, the player on the map, and the fight modes at the server.
    ASSERT_TRUE(until([&] {
        const LocalPlayerPtr& local = g_game.getLocalPlayer();
        return g_game.isOnline() && local && local->getTile() && server.record(0).received.size() >= 3;
    })) << server.record(0).failure;
    const LocalPlayerPtr local = g_game.getLocalPlayer();
    EXPECT_EQ(local->getPosition(), Position(100, 100, 7));
    EXPECT_EQ(local->getHealth(), 150u);
    EXPECT_EQ(local->getSkillLevel(2), 12);

    // The map after login: half size, each square 16 pixels, the camera's
    // square at (112, 80); the blue knight three squares east and one south.
    mapWidget->getMapView()->setCameraPosition({100, 100, 7});
    frame();
    frame();
    EXPECT_TRUE(pixelsMatch({{{120, 88}, {200, 30, 30, 0}},
                             {{168, 104}, {40, 60, 210, 0}},
                             {{136, 88}, {60, 150, 60, 0}},
                             {{88, 72}, {39, 76, 165, 0}}},
                            2));
    EXPECT_TRUE(frameMatches("main-road-after-login"));

    EXPECT_EQ(act("step"), (std::vector<std::string>{"onWalk(0)", "onForceWalk(0)"}));
    ASSERT_TRUE(until([&] { return local->getPosition() == Position(100, 99, 7); })) << server.record(0).failure;
    finishWalking(local);
    ASSERT_FALSE(local->isWalking());

    EXPECT_EQ(act("walkAround"), (std::vector<std::string>{"onAutoWalk(LocalPlayer(268435457), {1, 1, 2})"}));
    ASSERT_TRUE(until([&] { return local->getPosition() == Position(102, 100, 7); })) << server.record(0).failure;
    finishWalking(local);
    ASSERT_FALSE(local->isWalking());

    EXPECT_EQ(act("say"), std::vector<std::string>{});
    ASSERT_TRUE(until([&] { return heard("onTalk("); })) << server.record(0).failure;

    EXPECT_EQ(act("openBackpack"), std::vector<std::string>{});
    ASSERT_TRUE(until([&] {
        const ContainerPtr backpack = g_game.getContainer(0);
        return backpack && backpack->getItemsCount() == 2;
    })) << server.record(0).failure;

    act("leave");
    ASSERT_TRUE(until([] { return !g_game.getProtocolGame(); })) << server.record(0).failure;
    ASSERT_EQ(states.size(), 1u);
    const std::vector<std::string> liveEvents = collect();

    // What the server read: the fight modes, the step, the auto-walk, the
    // line, the use of the backpack's slot and the logout, in order.
    const ConnectionRecord connection = server.record(0);
    EXPECT_EQ(connection.failure, "");
    clientwire::Gates gates(profile.client, profile.protocol);
    for (const uint8_t feature : profile.features)
        gates.features.set(feature);
    std::vector<std::string> read;
    EXPECT_EQ(login->problem, "");
    EXPECT_EQ(login->accountName, "fenwick");
    EXPECT_EQ(login->password, Password) << "the server has the password";
    // After the login packet.
    for (size_t i = 1; i < connection.received.size(); ++i)
        read.push_back(clientwire::describe(gates, connection.received[i].frame.body));
    EXPECT_EQ(read, (std::vector<std::string>{"enter", "modes 2 0 1 0", "walk north", "autowalk 3 112",
                                              "talk 1 \"hello road\"", "use 65535,3,0 107 0 0", "logout"}));

    // The record keeps no password, neither as text nor as hex.
    // The record takes its name once the session's protocol lets go of it.
    const std::filesystem::path recordFile = dir.path() / "records" / "road";
    ASSERT_TRUE(until([&] { return std::filesystem::exists(recordFile); }));
    const std::string record = readFile(recordFile);
    ASSERT_FALSE(record.empty());
    std::string hex;
    for (const char c : std::string(Password))
        hex += fmt::format("{:02x}", static_cast<unsigned char>(c));
    EXPECT_EQ(record.find(Password), std::string::npos);
    EXPECT_EQ(record.find(hex), std::string::npos);

    // The replay, at the recorded times as the clock moves on. The world's
    // light is back as it was, so its change is raised again.
    g_map.setAmbientLight(lightBefore);
    collect();
    serverEvents.clear();
    EXPECT_EQ(act("replay"), std::vector<std::string>{});
    EXPECT_EQ(g_game.getCharacterName(), "Player");
    EXPECT_EQ(g_game.getWorldName(), "Record");
    ASSERT_TRUE(until([] {
        advanceFrameClockTo(g_clock.millis() + 50);
        return !g_game.getProtocolGame();
    }));
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[1], states[0]);
    EXPECT_EQ(collect(), liveEvents);
}

}

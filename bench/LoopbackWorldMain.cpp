// A game scene on the loopback server for the measuring script: it writes a
// work directory whose init.lua logs the client in on 127.0.0.1, with a map
// widget over the whole window, and serves the session: grass around the
// player and knights walking east and west, one step each in turn, for as
// long as the client stays. The client notes its game's start in
// "events.txt" and its frame rate of each second in "fps.txt" there.
//
//   zrc_loopback_world <work directory>
//
// Prints "ready <port>" once the directory is written and the server listens;
// ends when its standard input closes.
#include "support/GameSessionWire.h"
#include "support/LoopbackGameServer.h"
#include "support/SpriteFileWriter.h"
#include "support/TestRsaKey.h"
#include "support/WorldTypes.h"
#include "support/WorldWire.h"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

namespace sw = sessionwire;
namespace ww = worldwire;
using namespace std::chrono_literals;

constexpr uint16_t Grass = ww::ItemTable::Ground;
constexpr uint16_t RedKnight = 1;
constexpr uint16_t BlueKnight = 2;
constexpr uint32_t PlayerId = 0x10000001;
constexpr int CentreX = 100, CentreY = 100, Floor = 7;
// The walkers' speed; a step on grass then takes about half a second, and
// each walker steps again as soon as its step is done.
constexpr uint16_t WalkerSpeed = 300;
constexpr auto StepInterval = 550ms;

struct Walker
{
    uint32_t id;
    int x, y;
    bool east = true;
};

std::vector<Walker> walkers()
{
    std::vector<Walker> list;
    uint32_t id = 0x40000001;
    for (int row = -5; row <= 5; row += 2)
        for (int column = -6; column <= 5; column += 4)
            list.push_back({id++, CentreX + column + (row & 2), CentreY + row});
    return list;
}

bool writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

// Thing types in the numbering the client reads with version 860, switched to
// the session's version before the login.
bool writeAssets(const std::filesystem::path& dir)
{
    const std::vector<std::optional<std::string>> sprites = {
        sprite_file::run(0, 1024, sprite_file::solid(60, 150, 60, 1024)),
        sprite_file::run(0, 1024, sprite_file::solid(200, 30, 30, 1024)),
        sprite_file::run(0, 1024, sprite_file::solid(40, 60, 210, 1024)),
    };
    WorldTypes types;
    ww::ItemTable::describe(types);
    DatFrameGroup red = WorldTypes::patterns(4, 1);
    red.sprites.assign(4, 2);
    DatFrameGroup blue = WorldTypes::patterns(4, 1);
    blue.sprites.assign(4, 3);
    types.item(Grass, {{dat_code::Ground, {150}}}, DatFrameGroup::single(1))
        .creature(RedKnight, red)
        .creature(BlueKnight, blue);
    return writeFile(dir / "things.spr", sprite_file::sprFile(1, sprites, false)) &&
        writeFile(dir / "world.dat", types.datFile()) && writeFile(dir / "config.ini", "") &&
        writeFile(dir / "data/setup.zrml", "game:\n  sprite-size: 32\n");
}

bool writeStartScript(const std::filesystem::path& dir, const sw::Profile& profile, const TestRsaKey& key,
                      uint16_t port)
{
    return writeFile(dir / "init.lua", fmt::format(R"(-- Logs in on the loopback scene server with the map over the window.
g_gameConfig.setLastSupportedVersion({client})
g_game.setClientVersion({datVersion})
g_things.loadDat('/world.dat')
g_sprites.loadSpr('/things')
g_game.setClientVersion({client})
g_game.setProtocolVersion({protocol})
g_crypt.rsaSetPublicKey('{n}', '{e}')
local map = UIMap.create()
map:setId('gameMapPanel')
g_ui.getRootWidget():addChild(map)
map:fill('parent')
-- What the measuring script reads: the game's start and each second's frame rate.
local function note(file, text)
    local out = io.open(file, 'a')
    out:write(text, '\n')
    out:close()
end
g_game.onGameStart = function()
    map:followCreature(g_game.getLocalPlayer())
    note('events.txt', 'in game')
end
g_app.onFps = function(fps) note('fps.txt', tostring(fps)) end
g_game.loginWorld('12345', 'secret', 'Meridian', '127.0.0.1', {port}, 'Knight', '', '', '')
)",
                                                   fmt::arg("client", profile.client),
                                                   fmt::arg("datVersion", WorldTypes::DatVersion),
                                                   fmt::arg("protocol", profile.protocol), fmt::arg("n", key.n),
                                                   fmt::arg("e", key.e), fmt::arg("port", port)));
}

// Ends the walking when the program ends.
struct Stop
{
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;

    // False once stopping.
    bool waitFor(std::chrono::steady_clock::time_point until)
    {
        std::unique_lock lock(mutex);
        return !changed.wait_until(lock, until, [this] { return stopping; });
    }
    void stop()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
    }
};

ServerScript sceneScript(const sw::Profile& profile, const TestRsaKey& key, const std::shared_ptr<Stop>& stop)
{
    const ww::ThingWriter things(ww::Profile{profile.name, profile.client, profile.protocol});
    ww::ServerWorld world;
    const std::vector<Walker> start = walkers();
    for (int x = CentreX - 9; x <= CentreX + 10; ++x) {
        for (int y = CentreY - 7; y <= CentreY + 8; ++y) {
            std::vector<ww::ServerThing> stack{ww::ServerItem{.id = Grass}};
            if (x == CentreX && y == CentreY) {
                ww::ServerCreature player{.id = PlayerId, .name = "Knight", .direction = 1};
                player.outfit.lookType = RedKnight;
                stack.emplace_back(player);
            }
            for (const Walker& walker : start) {
                if (walker.x == x && walker.y == y) {
                    ww::ServerCreature knight{.id = walker.id, .name = "Walker", .direction = 1, .speed = WalkerSpeed};
                    knight.outfit.lookType = BlueKnight;
                    stack.emplace_back(knight);
                }
            }
            world.put(x, y, Floor, stack);
        }
    }
    const ww::AreaWriter area(things, world);

    ServerScript script = sw::loginScript(profile, key, std::make_shared<sw::LoginPacket>());
    script.send(sw::body({sw::loginAnswer(profile, {.playerId = PlayerId}), sw::ignoredU32(1)}) +
                area.mapDescription(CentreX, CentreY, Floor) + ww::worldLight(255, 215));
    script.step([stop, start](ServerSession& session) {
        std::vector<Walker> walking = start;
        auto next = std::chrono::steady_clock::now();
        for (size_t turn = 0;; ++turn) {
            // One walker after the other, so that some are always on their way.
            next += StepInterval / static_cast<int>(walking.size());
            if (!stop->waitFor(next))
                return;
            Walker& walker = walking[turn % walking.size()];
            const int to = walker.east ? walker.x + 1 : walker.x - 1;
            session.writeAll(session.writer.frame(
                session.format, ww::creatureMove(ww::mappedCreature(walker.id), to, walker.y, Floor)));
            walker.x = to;
            walker.east = !walker.east;
            // What the client says (pings, its fight modes) is read and dropped.
            char drained[4096];
            while (::recv(session.socket(), drained, sizeof(drained), MSG_DONTWAIT) > 0) {
            }
        }
    });
    return script;
}

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <work directory>\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        const sw::Profile& profile = sw::profile("1100 bare");
        const TestRsaKey& key = sharedTestRsaKey();
        if (!writeAssets(dir)) {
            std::fprintf(stderr, "cannot write the scene's files in %s\n", argv[1]);
            return 1;
        }
        auto stop = std::make_shared<Stop>();
        LoopbackGameServer server;
        server.addScript(sceneScript(profile, key, stop));
        if (!writeStartScript(dir, profile, key, server.port())) {
            std::fprintf(stderr, "cannot write init.lua in %s\n", argv[1]);
            return 1;
        }
        std::printf("ready %u\n", static_cast<unsigned>(server.port()));
        std::fflush(stdout);
        char ignored[256];
        while (::read(STDIN_FILENO, ignored, sizeof(ignored)) > 0) {
        }
        stop->stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

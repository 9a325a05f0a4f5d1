#pragma once

#include "../world/WorldFixture.h"
#include "client/world/LocalPlayer.h"
#include "client/game/Client.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "client/world/Item.h"
#include "framework/app/FrameworkBindings.h"
#include "framework/core/EventDispatcher.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/lua/LuaInterface.h"
#include "framework/lua/LuaValueCasts.h"
#include "support/ClientPacketSink.h"

#include <string>
#include <vector>

// A world of grounds and creature looks on the map around (100, 100, 7), with
// scripts running, a logic dispatcher the tests poll, a frame clock they move
// (now), and a recorder of script events: record(name, object, events) makes
// each named event of the object note "<event> <arguments...>" (positions as
// x,y,z, outfits by look type, objects by id) into a list that events() takes.
class CreatureFixture : public WorldFixture
{
protected:
    static constexpr uint16_t Grass = 100;    // ground speed 150
    static constexpr uint16_t Stone = 101;    // ground speed 300
    static constexpr uint16_t Wall = 102;     // not walkable, blocks sight
    static constexpr uint16_t Rug = 103;      // no ground
    static constexpr uint16_t Walker = 1;     // 4 directions, 3 phases
    static constexpr uint16_t Horse = 2;      // 4 directions, 5 phases, mounted pattern
    static constexpr uint16_t Statue = 3;     // 4 directions, 1 phase
    static constexpr uint16_t Invisible = 13; // effect

    static void SetUpTestSuite() { g_dispatcher.init(); }

    void describe(WorldTypes& world) override
    {
        using namespace dat_code;
        world.item(Grass, {{Ground, {150}}})
            .item(Stone, {{Ground, {300}}})
            .item(Wall, {{OnBottom}, {NotWalkable}, {BlockProjectile}})
            .item(Rug)
            .creature(Walker, WorldTypes::patterns(4, 1, 1, 3))
            .creature(Horse, WorldTypes::patterns(4, 1, 2, 5))
            .creature(Statue, WorldTypes::patterns(4, 1))
            .effect(Invisible);
    }

    void SetUp() override
    {
        WorldFixture::SetUp();
        g_lua.init();
        registerFrameworkLuaFunctions();
        g_client.registerLuaFunctions();
        g_map.init();
        g_map.setCentralPosition(center);
        g_game.enableFeature(32);
        sender->connect();
        now = nextSecond();
        // The game's table, for the events raised on it.
        run("g_game = {}\n"
            "events = {}\n"
            "local function show(v)\n"
            "  if type(v) == 'table' then\n"
            "    if v.x then return v.x .. ',' .. v.y .. ',' .. v.z end\n"
            "    if v.type then return 'look' .. v.type end\n"
            "    local parts = {} for _, e in ipairs(v) do parts[#parts + 1] = show(e) end\n"
            "    return '[' .. table.concat(parts, ' ') .. ']'\n"
            "  end\n"
            "  if type(v) == 'userdata' then return 'obj' .. v:getId() end\n"
            "  return tostring(v)\n"
            "end\n"
            "function record(object, names)\n"
            "  for _, name in ipairs(names) do\n"
            "    object[name] = function(self, ...)\n"
            "      local parts = {name}\n"
            "      for i = 1, select('#', ...) do parts[#parts + 1] = show(select(i, ...)) end\n"
            "      events[#events + 1] = table.concat(parts, ' ')\n"
            "    end\n"
            "  end\n"
            "end");
    }

    void TearDown() override
    {
        // Versions change only offline; a test may have set them.
        if (g_game.isOnline())
            g_game.processGameEnd();
        g_game.setProtocolVersion(0);
        g_game.setClientVersion(0);
        g_game.setProtocolGame(nullptr);
        g_game.setLocalPlayer(nullptr);
        g_game.terminate();
        g_map.terminate();
        g_map.setCentralPosition({});
        // What the tests posted runs before the types and the scripts go: a
        // pending event and its creature hold each other until it runs, and
        // an ending step posts one more.
        advance(70000);
        advance(70000);
        g_lua.terminate();
        LuaInterface::ownerThreadId = -1;
        for (const uint8_t feature : {32, 36, 59, 115, 116, 118})
            g_game.setFeature(feature, false);
        Creature::speedA = Creature::speedB = Creature::speedC = 0;
        WorldFixture::TearDown();
    }

    // The clock moved on by the time, then one poll of the dispatcher.
    void advance(int64_t millis)
    {
        now += millis;
        advanceFrameClockTo(now);
        g_dispatcher.poll();
    }

    static void run(const std::string& code)
    {
        g_lua.loadBuffer(code, "=test");
        if (g_lua.pcall(0, 0) != 0)
            ADD_FAILURE() << g_lua.popString();
    }
    template<typename T>
    static T eval(const std::string& expression)
    {
        g_lua.loadBuffer("return " + expression, "=test");
        g_lua.protectedCall(0, 1);
        return g_lua.popValue<T>();
    }

    template<typename T>
    static void record(const std::string& name, const std::shared_ptr<T>& object, const std::string& events)
    {
        luavalue_push(object);
        g_lua.setGlobal(name);
        run("record(" + name + ", {" + events + "})");
    }
    // The events noted since the last call.
    static std::vector<std::string> events()
    {
        const auto noted = eval<std::vector<std::string>>("events");
        run("events = {}");
        return noted;
    }

    // A square of the ground given on the map.
    static TilePtr ground(const Position& position, uint16_t id = Grass)
    {
        g_map.addThing(Item::create(id), position, -1);
        return g_map.getTile(position);
    }
    // A 5 x 5 field of grass around the centre.
    void field()
    {
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy)
                ground(center.offsetBy(dx, dy, 0));
    }

    template<typename Kind = Monster>
    static std::shared_ptr<Kind> being(uint32_t id, uint16_t look = Walker)
    {
        auto creature = std::make_shared<Kind>();
        Outfit outfit;
        outfit.setCategory(ThingCategoryCreature);
        outfit.setType(look);
        creature->setOutfit(outfit);
        creature->setId(id);
        return creature;
    }

    // The game online for the local player, its sends recorded.
    LocalPlayerPtr goOnline(const Position& at)
    {
        auto player = being<LocalPlayer>(7);
        g_game.setLocalPlayer(player);
        g_game.processGameStart();
        sender->take();
        g_map.addThing(player, at, -1);
        return player;
    }

    const Position center{100, 100, 7};
    // Feature 32 makes attack and follow requests carry their sequence.
    std::shared_ptr<RecordingProtocol> sender = std::make_shared<RecordingProtocol>();
    int64_t now = 0;
};

#pragma once

// The world of the protocol benchmarks: the test item table and a creature
// look loaded from a .dat file written for them, the map around
// (1000, 1000, 7) with the usual aware area, and no script state (what is
// measured is the reading and the map); everything is put back after, in the
// reverse order of the set-up. The logic thread's dispatcher is the program's:
// it is drained, never shut down, so that later benchmarks keep their events.

#include "client/assets/ThingTypeManager.h"
#include "client/core/GameConfig.h"
#include "client/game/Game.h"
#include "client/map/Map.h"
#include "client/world/Creature.h"
#include "client/world/Item.h"
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/lua/LuaInterface.h"
#include "framework/resources/ResourceManager.h"
#include "support/WorldWire.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

struct WorldSetup
{
    static constexpr uint16_t Look = 1;

    explicit WorldSetup(const std::string& name)
    {
        if (g_lua.hasState())
            g_lua.terminate();
        std::string pattern = (std::filesystem::temp_directory_path() / ("zrc-" + name + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        WorldTypes types;
        worldwire::ItemTable::describe(types);
        types.creature(Look, WorldTypes::patterns(4, 1, 1, 3));
        std::ofstream(dir / "world.dat", std::ios::binary) << types.datFile();

        g_resources.init(name.c_str());
        g_resources.addSearchPath(dir.string());
        g_gameConfig.setLastSupportedVersion(1500);
        g_things.init();
        g_game.setClientVersion(WorldTypes::DatVersion);
        g_game.setProtocolVersion(WorldTypes::DatVersion);
        g_game.enableFeature(Zrc::GameFeaturePendingGame);
        g_things.loadDat("/world.dat", g_game.getProfile());
        g_map.init();
        g_map.setAwareArea({8, 6, 9, 7});
        g_map.setCentralPosition(centre);
    }
    ~WorldSetup()
    {
        // What the benchmark scheduled runs while the world it refers to is there.
        g_clock.advanceTo(g_clock.micros() + 10'000'000);
        g_dispatcher.poll();
        g_map.clean();
        // A description may have put the game online; versions change only offline.
        g_game.terminate();
        // The version clears the features the benchmark enabled.
        g_game.setClientVersion(0);
        g_game.setProtocolVersion(0);
        g_things.terminate();
        g_gameConfig.setLastSupportedVersion(740);
        g_resources.terminate();
        std::filesystem::remove_all(dir);
    }
    // A creature of the look on the grounds of the centre and the square
    // east of it, standing at the centre: it walks east and back.
    static CreaturePtr placeWalker(uint32_t id, const Position& centre)
    {
        for (const Position& square : {centre, centre.offsetBy(1, 0, 0)})
            g_map.addThing(Item::create(worldwire::ItemTable::Ground), square, -1);
        const auto walker = std::make_shared<Monster>();
        Outfit outfit;
        outfit.setCategory(ThingCategoryCreature);
        outfit.setType(Look);
        walker->setOutfit(outfit);
        walker->setId(id);
        walker->setSpeed(220);
        g_map.addCreature(walker);
        g_map.addThing(walker, centre, -1);
        return walker;
    }

    WorldSetup(const WorldSetup&) = delete;
    WorldSetup& operator=(const WorldSetup&) = delete;

    std::filesystem::path dir;
    const Position centre{1000, 1000, 7};
};

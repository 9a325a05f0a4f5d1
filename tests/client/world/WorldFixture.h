#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "client/assets/ThingTypeManager.h"
#include "client/core/GameConfig.h"
#include "client/game/Game.h"
#include "client/world/LocalPlayer.h"
#include "framework/core/Clock.h"
#include "framework/resources/ResourceManager.h"
#include "support/FrameClock.h"
#include "support/LogCapture.h"
#include "support/TemporaryDirectory.h"
#include "support/WorldTypes.h"

// The thing types of a test world loaded into g_things at client version 860;
// tests may switch the version after the load. Everything is put back
// afterwards.
class WorldFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        g_resources.init("test_world");
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
        g_gameConfig.setLastSupportedVersion(1500);
        g_things.init();
        g_game.setClientVersion(WorldTypes::DatVersion);
        describe(types);
        dir.write("world.dat", types.datFile());
        ASSERT_TRUE(g_things.loadDat("/world.dat", g_game.getProfile()));
    }
    void TearDown() override
    {
        g_things.terminate();
        g_game.setClientVersion(0);
        g_gameConfig.setLastSupportedVersion(740);
        g_resources.terminate();
    }

    // The types of the world; a test fixture adds its own.
    virtual void describe(WorldTypes& world) = 0;

    // A creature of the kind wearing creature look 1, which a test world names.
    template<typename Kind = Monster>
    static std::shared_ptr<Kind> creature(uint32_t id = 1)
    {
        auto creature = std::make_shared<Kind>();
        Outfit outfit;
        outfit.setCategory(ThingCategoryCreature);
        outfit.setType(1);
        creature->setOutfit(outfit);
        creature->setId(id);
        return creature;
    }

    // The frame clock moved on to a coming whole second, plus the offset. The
    // sample is taken afresh first: a stale one could name a second that real
    // time has already passed, and the clock cannot go back to it.
    static int64_t nextSecond(int64_t offset = 0)
    {
        g_clock.update();
        const int64_t at = (g_clock.millis() / 1000 + 2) * 1000 + offset;
        advanceFrameClockTo(at);
        return at;
    }

    WorldTypes types;
    TemporaryDirectory dir{"zrc-world"};
    LogCapture log;
};

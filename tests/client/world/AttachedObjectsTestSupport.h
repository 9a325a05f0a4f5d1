#pragma once

#include "../assets/AssetTestSupport.h"
#include "client/world/AttachableObject.h"
#include "client/world/AttachedEffectManager.h"
#include "client/game/Client.h"
#include "client/game/Game.h"
#include "framework/app/FrameworkBindings.h"
#include "framework/core/EventDispatcher.h"
#include "framework/lua/LuaCallbacks.h"
#include "client/assets/SpriteManager.h"
#include "support/FrameClock.h"
#include "support/SpriteFileWriter.h"

#include <string>
#include <vector>

// An owner of attached things standing in for a thing or a tile: it notes
// each hook call.
class TestOwner : public AttachableObject
{
public:
    LuaObjectPtr asLuaObject() override { return shared_from_this(); }
    void beforeAttachEffect(const AttachedEffectPtr& effect) override { note("before attach", effect); }
    void afterAttachEffect(const AttachedEffectPtr& effect) override { note("after attach", effect); }
    void beforeDetachEffect(const AttachedEffectPtr& effect) override { note("before detach", effect); }

    std::vector<std::string> hooks;

private:
    void note(const std::string& what, const AttachedEffectPtr& effect)
    {
        hooks.push_back(what + " " + std::to_string(effect->getId()));
    }
};

// Thing types to attach, drawn by opaque 32 x 32 sprites: item 100 (one
// phase), creature 1 and missile 1 (eight directions each), effect 1 (four
// phases of 75 ms, no animator),
// on a Lua state whose "events" table gathers what handlers report, and a
// frame clock the tests move.
class AttachedObjects : public AssetFiles
{
protected:
    void SetUp() override
    {
        AssetFiles::SetUp();
        g_lua.init();
        registerFrameworkLuaFunctions();
        g_client.registerLuaFunctions();
        g_lua.registerClass<TestOwner, AttachableObject>();
        g_dispatcher.init();
        setGame(860);
        // The objects read the session's version as they draw.
        g_game.setClientVersion(860);
        DatFrameGroup directions;
        directions.patternX = 8;
        directions.numberSprites(10);
        DatFrameGroup phases;
        phases.phases = 4;
        phases.numberSprites(20);
        DatWriter dat;
        dat.header(1, 100, 1, 1, 1).plainType(1);
        dat.endAttributes().frames(directions);
        dat.endAttributes().frames(phases);
        dat.endAttributes().frames(directions);
        ASSERT_TRUE(loadDat(dat.str()));
        std::vector<std::optional<std::string>> sprites;
        for (int i = 0; i < 30; ++i)
            sprites.emplace_back(sprite_file::run(0, 32 * 32, std::string(32 * 32 * 3, '\x60')));
        dir.write("things.spr", sprite_file::sprFile(1, sprites, false));
        g_sprites.init();
        ASSERT_TRUE(g_sprites.loadSpr("/things", profile));
        now = g_clock.millis() + 1000;
        advanceFrameClockTo(now);
        run("events = {}");
    }
    void TearDown() override
    {
        g_attachedEffects.clear();
        // Events posted by a test hold their objects: let them go first.
        g_dispatcher.poll();
        g_lua.terminate();
        LuaInterface::ownerThreadId = -1;
        g_sprites.terminate();
        g_game.setClientVersion(0);
        AssetFiles::TearDown();
    }

    void advance(int64_t millis)
    {
        now += millis;
        advanceFrameClockTo(now);
    }

    static void run(std::string_view code)
    {
        g_lua.loadBuffer(code, "=test");
        if (g_lua.pcall(0, 0) != 0)
            ADD_FAILURE() << g_lua.popString();
    }
    template<typename T>
    static T eval(std::string_view expression)
    {
        g_lua.loadBuffer("return " + std::string(expression), "=test");
        g_lua.protectedCall(0, 1);
        return g_lua.popValue<T>();
    }
    // What the handlers put into "events", joined by spaces.
    static std::string events() { return eval<std::string>("table.concat(events, ' ')"); }

    // A template's handlers note "<event> <effect id>" into "events".
    static void noteEvents(const AttachedEffectPtr& effect, const std::string& name)
    {
        luavalue_push(effect);
        g_lua.setGlobal(name);
        run(name + ".onAttach = function(e, owner) events[#events + 1] = 'attach ' .. e:getId() end\n" + name +
            ".onDetach = function(e, owner) events[#events + 1] = 'detach ' .. e:getId() end");
    }

    static AttachedEffectPtr effect(uint16_t id, uint16_t thingId = 1, ThingCategory category = ThingCategoryEffect)
    {
        g_attachedEffects.registerByThing(id, "effect " + std::to_string(id), thingId, category);
        return g_attachedEffects.getById(id);
    }

    int64_t now = 0;
};

/*
 * Runs Lua scripts against the real sound classes, with C++ setting the stage and the checks made
 * in the scripts. Each SetUp opens a device, loads the helpers of support.lua and then puts
 * objects and small functions into Lua's globals, and the test body runs one script. The first
 * fixture uses a device of its own, the others the global sound manager, and the last adds catalog
 * files before the channel setup runs.
 */
#include "framework/bindings/BindingsTestSupport.h"

#include "GameHookDouble.h"
#include "SoundTestSupport.h"
#include "support/SoundCatalogWriter.h"
#include "framework/lua/LuaValueCasts.h"
#include "support/OggVorbisWriter.h"
#include "framework/sound/CombinedSoundSource.h"
#include "framework/sound/SoundChannel.h"
#include "framework/sound/SoundEffect.h"
#include "framework/sound/StreamSoundSource.h"

namespace {

// The sound classes from a script, with a device open. Besides the helpers of
// support.lua the script gets an effect, a stream source and a combined source
// as globals, and gainOf, positionOf, updateSource and setClock (seconds).
class SoundScripts : public BindingsTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(device.isOpen());
        BindingsTest::SetUp();
        // The helpers are loaded before the test script, which is a separate chunk and can reach
        // them only as globals.
        runScript(readScript("support.lua"), "=support.lua");
        publish("effect", std::make_shared<SoundEffect>(device.device()));
        publish("stream", std::make_shared<StreamSoundSource>());
        publish("combined", std::make_shared<CombinedSoundSource>());
        g_lua.bindGlobalFunction("gainOf", [](const SoundSourcePtr& source) { return source->getGain(); });
        g_lua.bindGlobalFunction("positionOf", [](const SoundSourcePtr& source) { return source->getPosition(); });
        g_lua.bindGlobalFunction("updateSource", [](const SoundSourcePtr& source) { source->update(); });
        // Scripts give seconds and the clock counts whole milliseconds, so 1.5 becomes 1500.
        g_lua.bindGlobalFunction("setClock",
                                 [](double seconds) { ManualClock::millis = static_cast<int64_t>(seconds * 1000); });
    }

    static void publish(const char* name, const LuaObjectPtr& object)
    {
        // setGlobal takes the value on top of the Lua stack, so the push has to come right before
        // it.
        luavalue_push(object);
        g_lua.setGlobal(name);
    }

    AudioDevice device;
    ManualClock clock;
};

TEST_F(SoundScripts, SourcesAndEffectsRunWithoutScriptErrors)
{
    runScript(readScript("sound.lua"), "=sound.lua");
}

// A channel from a script, on g_sounds.
class SoundChannelScripts : public BindingsTest
{
protected:
    void SetUp() override
    {
        g_resources.init("test_sound");
        // The folder has to be on the search path before the preload below, which looks the clip
        // up as /click.ogg.
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
        dir.write("click.ogg", ogg_fixture::encodeSine(1, 48000, 4800));
        g_sounds.setAudioEnabled(true);
        g_sounds.openDevice();
        g_sounds.preload("/click.ogg");
        BindingsTest::SetUp();
        runScript(readScript("support.lua"), "=support.lua");
        luavalue_push(LuaObjectPtr(g_sounds.getChannel(3)));
        g_lua.setGlobal("channel");
        g_lua.bindGlobalFunction("gainOf", [](const SoundSourcePtr& source) { return source->getGain(); });
        g_lua.bindGlobalFunction("currentOf",
                                 [](const SoundChannelPtr& channel) { return channel->getCurrentSource(); });
        g_lua.bindGlobalFunction("pollSounds", [] {
            // The clock moves first: a poll within the same interval as the last one does no work,
            // and the script would see no change.
            ManualClock::millis += SoundManager::PollInterval;
            g_sounds.poll();
        });
    }
    void TearDown() override
    {
        // The script side goes down first, while the manager behind its channel and sources still
        // exists. The resources go last, after the manager that reads files through them.
        BindingsTest::TearDown();
        g_sounds.release();
        g_resources.terminate();
    }

    ManualClock clock;
    TemporaryDirectory dir{"zrc-sound"};
};

TEST_F(SoundChannelScripts, ChannelRunsWithoutScriptErrors)
{
    runScript(readScript("sound_channel.lua"), "=sound_channel.lua");
}

// g_sounds from a script, with a catalog to load and the game at version 1320.
class SoundManagerScripts : public SoundChannelScripts
{
protected:
    void SetUp() override
    {
        using namespace sound_catalog_fixture;
        // Both files are written before the base SetUp, so they are in place when the script
        // starts. Effect 100 draws from sounds 7 and 9, of which the bank defines only 7.
        dir.write("things/bank",
                  Soundbank()
                      .sound(7, "seven.ogg")
                      .effect(Effect(100).type(12).randomSounds({7, 9}))
                      .effect(Effect(101).simpleSound(7))
                      .bytes());
        dir.write("things/catalog-sound.json", catalog({soundbankElement("bank")}));
        SoundChannelScripts::SetUp();
    }

    GameHookDouble game;
};

TEST_F(SoundManagerScripts, TheSoundTableRunsWithoutScriptErrors)
{
    runScript(readScript("sound_manager.lua"), "=sound_manager.lua");
}
}

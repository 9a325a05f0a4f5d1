// Files opened on the worker pool while the logic thread polls, and scripts
// start sounds and drop them. The test script runs this program again under
// ThreadSanitizer: a load task shares nothing with the manager but its future.
#include "SoundTestSupport.h"

#include "framework/app/FrameworkBindings.h"
#include "framework/lua/LuaBindings.h"
#include "support/OggVorbisWriter.h"

namespace {

TEST_F(SoundManagerTest, TwoHundredLoadsOfGoodAndBadFilesWhilePollsRunAndScriptsDropSources)
{
    const struct
    {
        std::string path;
        const char* error; // logged by each load, or none
    } files[] = {
        {put("good.ogg", tone(1, 2400)), nullptr},
        {put("noise.ogg", ogg_fixture::oggsAndNoise(3000)), "Ogg file not supported: /noise.ogg"},
        {"/missing.ogg", "unable to open file '/missing.ogg'"},
        {put("wav.ogg", wav(480)), "unknown sound file format /wav.ogg"},
        {put("three.ogg", tone(3, 480)), "Unable to determine sample format for '/three.ogg'"},
    };
    constexpr int Plays = 200;

    g_lua.init();
    registerFrameworkLuaFunctions();
    g_lua.bindGlobalFunction("playSound", [](const std::string& name) { return g_sounds.play(name, 0, 1, 1); });
    // Some sources are kept a while by the script, the others dropped at once.
    g_lua.loadBuffer("local kept = {}\n"
                     "function step(name, keep)\n"
                     "    local source = playSound(name)\n"
                     "    if keep then kept[#kept + 1] = source end\n"
                     "    if #kept > 8 then kept = {} end\n"
                     "end\n",
                     "=loads");
    g_lua.protectedCall(0, 0);

    for (int i = 0; i < Plays; ++i) {
        g_lua.getGlobal("step");
        g_lua.pushString(files[i % std::size(files)].path);
        g_lua.pushBoolean(i % 3 == 0);
        g_lua.protectedCall(2, 0);
        pollNext();
    }
    g_threadPool->waitForTasks();
    EXPECT_TRUE(waitUntil([&] {
        pollNext();
        return g_sounds.getSources().empty();
    })) << "every sound ended";
    g_lua.terminate();

    for (const auto& file : files) {
        if (file.error) {
            EXPECT_EQ(log.count(Fw::LogError, file.error), Plays / static_cast<int>(std::size(files))) << file.path;
        }
    }
    EXPECT_EQ(log.count(Fw::LogError), 4 * Plays / static_cast<int>(std::size(files)));
}

}

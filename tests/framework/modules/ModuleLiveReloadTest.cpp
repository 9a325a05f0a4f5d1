#include "ModuleTestSupport.h"

#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/WorkerPool.h"

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <thread>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class LiveReloadTest : public ModuleTest
{
protected:
    // Gives a file a modification time later than any it had.
    void touchLater(std::string_view relative, int seconds = 10) const
    {
        const std::filesystem::path file = root / relative;
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(seconds));
    }

    static std::vector<std::string> watchedPaths(const ModuleManager::WatchedModule& watched)
    {
        std::vector<std::string> paths;
        for (const ModuleManager::FileInfoPtr& file : watched.files)
            paths.push_back(file->path);
        return paths;
    }
};

TEST_F(LiveReloadTest, EveryReloadableModuleIsWatchedThroughTheDirectoryNamedAfterIt)
{
    writeRecordingModule("w");
    root.write("w/sub/x.lua", "");
    writeRecordingModule("fixed", {"reloadable: false"});
    // Found in /pack, but watched through /elsewhere, which does not exist.
    writeDescriptor("pack/elsewhere.zrmod", {"name: elsewhere"});
    g_modules.discoverModules();

    const ModuleManager::WatchList watchList = g_modules.buildWatchList();

    ASSERT_EQ(watchList.size(), 1u);
    EXPECT_EQ(watchList[0].module, g_modules.getModule("w"));
    EXPECT_THAT(watchedPaths(watchList[0]), ElementsAre("/w/sub/x.lua", "/w/w.lua", "/w/w.zrmod"));
    EXPECT_EQ(log.count(Fw::LogWarning, "ERROR: unable to find any file for module(elsewhere)"), 1);
    EXPECT_EQ(log.count(Fw::LogWarning), 1);
}

TEST_F(LiveReloadTest, EachCheckReportsTheFirstChangedModuleOnce)
{
    writeRecordingModule("a");
    writeRecordingModule("b");
    g_modules.discoverModules();
    const ModuleManager::WatchList watchList = g_modules.buildWatchList();
    ASSERT_EQ(watchList.size(), 2u);
    const ModulePtr first = watchList[0].module;
    const ModulePtr second = watchList[1].module;

    EXPECT_EQ(ModuleManager::findChangedModule(watchList), nullptr);

    touchLater(second->getName() + "/" + second->getName() + ".lua");
    touchLater(first->getName() + "/" + first->getName() + ".zrmod");
    // Files created after the list was built are not watched.
    root.write(first->getName() + "/new.lua", "");

    EXPECT_EQ(ModuleManager::findChangedModule(watchList), first);
    // A copy of the list shares the recorded times.
    const ModuleManager::WatchList copy = watchList;
    EXPECT_EQ(ModuleManager::findChangedModule(copy), second);
    EXPECT_EQ(ModuleManager::findChangedModule(watchList), nullptr);

    touchLater(first->getName() + "/" + first->getName() + ".lua");
    EXPECT_EQ(ModuleManager::findChangedModule(watchList), first);
}

// Live reload stays on for the rest of the process, so one test covers it from
// start to end: the check runs on the worker pool and the reload on the thread
// that polls g_dispatcher, here the test's own.
TEST_F(LiveReloadTest, AChangedFileReloadsItsModuleOnThePollingThread)
{
    g_dispatcher.init();
    writeRecordingModule("live");
    writeRecordingModule("idle");
    g_modules.discoverModules();
    ASSERT_TRUE(g_modules.getModule("live")->load());
    takeEvents();

    EXPECT_FALSE(g_modules.isAutoReloadEnabled());
    g_modules.enableAutoReload();
    g_modules.enableAutoReload();
    EXPECT_TRUE(g_modules.isAutoReloadEnabled());

    // Polls until the condition holds or a generous bound passes.
    const auto pollUntil = [](const std::function<bool()>& done, std::chrono::milliseconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            g_clock.update();
            g_dispatcher.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    const auto reloadsOf = [this](const std::string& name) { return log.count(Fw::LogInfo, "Reloading " + name); };

    // Nothing changed: a few checks pass without a reload.
    pollUntil([] { return false; }, std::chrono::milliseconds(1200));
    EXPECT_THAT(takeEvents(), IsEmpty());

    touchLater("live/live.lua");
    ASSERT_TRUE(pollUntil([&] { return reloadsOf("live") > 0; }, std::chrono::seconds(20)));
    EXPECT_THAT(takeEvents(), ElementsAre("live:unload", "live:load"));

    // The module that was not loaded is loaded by its reload.
    touchLater("idle/idle.zrmod");
    ASSERT_TRUE(pollUntil([&] { return reloadsOf("idle") > 0; }, std::chrono::seconds(20)));
    EXPECT_THAT(takeEvents(), ElementsAre("idle:load"));
    EXPECT_TRUE(g_modules.getModule("idle")->isLoaded());

    // Watched once although enabled twice: each change reloads once.
    pollUntil([] { return false; }, std::chrono::milliseconds(1500));
    EXPECT_EQ(reloadsOf("live"), 1);
    EXPECT_EQ(reloadsOf("idle"), 1);
    EXPECT_THAT(takeEvents(), IsEmpty());

    // No check may outlive the file system it reads.
    g_threadPool->waitForTasks();
}

} // namespace

#include "BindingsTestSupport.h"

#include "framework/core/EventDispatcher.h"
#include "framework/markup/ConfigManager.h"
#include "framework/resources/ResourceManager.h"
#include "support/FrameClock.h"
#include "support/TemporaryDirectory.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string readScript(const std::string& name)
{
    std::ifstream file(std::string(BINDINGS_SCRIPT_DIR) + "/" + name);
    EXPECT_TRUE(file.is_open()) << name;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// One script per group calls the group's entries with valid and invalid
// arguments. Besides takeLog() the scripts get pollDispatcher(),
// advanceClock(ms) and writeDir, the virtual file system's write directory on
// disk (ending in "/").
class GroupScripts : public BindingsTest, public testing::WithParamInterface<std::string>
{
protected:
    static void SetUpTestSuite() { g_dispatcher.init(); }

    void SetUp() override
    {
        BindingsTest::SetUp();
        g_resources.init("test_bindings");
        ASSERT_TRUE(g_resources.setWriteDir(dir.path().string()));
        g_configs.init();
        g_clock.update();

        g_lua.bindGlobalFunction("pollDispatcher", [] { g_dispatcher.poll(); });
        g_lua.bindGlobalFunction("advanceClock", [](int millis) { advanceFrameClockTo(g_clock.millis() + millis); });
        g_lua.pushString(dir.slashed());
        g_lua.setGlobal("writeDir");
        runScript(readScript("support.lua"), "=support.lua");
    }

    void TearDown() override
    {
        g_dispatcher.poll();
        g_logger.setOnLog({});
        g_logger.setLevel(Fw::LogDebug);
        g_configs.terminate();
        g_resources.terminate();
        BindingsTest::TearDown();
    }

    TemporaryDirectory dir{"zrc-bindings"};
};

TEST_P(GroupScripts, RunWithoutScriptErrors)
{
    runScript(readScript(GetParam()), "=" + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Groups, GroupScripts,
                         testing::Values("platform.lua", "application.lua", "clock.lua", "config_manager.lua",
                                         "logger.lua", "dispatcher.lua", "config.lua", "event.lua"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param.substr(0, info.param.find('.'));
                         });

}

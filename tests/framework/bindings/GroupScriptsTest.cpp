/*
 * Runs one Lua script for each group of the script API; the script does the checking, and an error
 * it raises fails the test with its message. Around each script the fixture sets up the resources,
 * configurations and interface on a temporary write directory, and the script drives the
 * dispatcher, the network and the frame clock itself. These parts are globals shared by the tests,
 * so TearDown has to undo what a script left in them before the Lua state goes.
 */
#include "BindingsTestSupport.h"

#include "framework/core/EventDispatcher.h"
#include "framework/markup/ConfigManager.h"
#include "framework/modules/ModuleManager.h"
#include "framework/net/Connection.h"
#include "framework/resources/ResourceManager.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/html/HtmlManager.h"
#include "support/FrameClock.h"
#include "support/TemporaryDirectory.h"

#include <string>

namespace {

// One script per group calls the group's entries with valid and invalid
// arguments. Besides takeLog() the scripts get pollDispatcher(), pollNetwork(),
// advanceClock(ms) and writeDir, the virtual file system's write directory on
// disk (ending in "/"). The write directory holds three modules: "sample"
// (auto-loaded at priority 5, its script sets sampleLoaded), "boxed"
// (sandboxed, needs sample, its script sets boxedValue) and "broken" (needs a
// module that does not exist).
class GroupScripts : public BindingsTest, public testing::WithParamInterface<std::string>
{
protected:
    // Runs once before the first script of the suite, so the same dispatcher serves all of them.
    static void SetUpTestSuite() { g_dispatcher.init(); }

    void SetUp() override
    {
        BindingsTest::SetUp();
        g_resources.init("test_bindings");
        writeModules();
        ASSERT_TRUE(g_resources.setWriteDir(dir.path().string()));
        g_configs.init();
        g_clock.update();

        g_lua.bindGlobalFunction("pollDispatcher", [] { g_dispatcher.poll(); });
        g_lua.bindGlobalFunction("pollNetwork", [] { Connection::poll(); });
        g_lua.bindGlobalFunction("advanceClock", [](int millis) { advanceFrameClockTo(g_clock.millis() + millis); });
        g_lua.pushString(dir.slashed());
        g_lua.setGlobal("writeDir");
        // Runs in the same Lua state as the group's script and before it, so its globals are there
        // for that script. The equals sign makes Lua show the name as it stands in error messages.
        runScript(readScript("support.lua"), "=support.lua");
        g_ui.init();
        g_html.init();
    }

    void TearDown() override
    {
        g_html.terminate();
        g_ui.terminate();
        // Runs the events that are due, forwarded log lines among them, while the Lua state they
        // may call into still exists.
        g_dispatcher.poll();
        // A log callback or level set by one script would otherwise carry over to the next, the
        // callback belonging to a Lua state that is gone.
        g_logger.setOnLog({});
        g_logger.setLevel(Fw::LogDebug);
        g_modules.clear();
        g_modules.setCurrentModule(nullptr);
        g_configs.terminate();
        g_resources.terminate();
        // Last, because it ends the Lua state that the parts above may still use.
        BindingsTest::TearDown();
    }

    void writeModules()
    {
        dir.write("sample/sample.zrmod", "Module\n  name: sample\n  description: a sample\n  autoload: true\n"
                                         "  autoload-priority: 5\n  scripts: [sample]\n");
        // Counts its runs instead of setting a flag, so a script can tell a second load from the
        // first.
        dir.write("sample/sample.lua", "sampleLoaded = (sampleLoaded or 0) + 1\n");
        dir.write("boxed/boxed.zrmod", "Module\n  name: boxed\n  sandboxed: true\n  dependencies: [sample]\n"
                                       "  scripts: [boxed]\n");
        dir.write("boxed/boxed.lua", "boxedValue = 7\n");
        dir.write("broken/broken.zrmod", "Module\n  name: broken\n  dependencies: [ghost]\n");
    }

    TemporaryDirectory dir{"zrc-bindings"};
};

TEST_P(GroupScripts, RunWithoutScriptErrors)
{
    runScript(readScript(GetParam()), "=" + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Groups, GroupScripts,
                         testing::Values("platform.lua", "application.lua", "crypt.lua", "clock.lua",
                                         "config_manager.lua", "logger.lua", "module_manager.lua", "dispatcher.lua",
                                         "config.lua", "module.lua", "event.lua", "input_message.lua",
                                         "output_message.lua", "graphics.lua", "fonts.lua", "particles.lua",
                                         "server.lua", "proxy.lua", "ui.lua", "widget.lua", "html.lua"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // Drops the extension, because a GoogleTest name may hold only
                             // letters, digits and underscores: "input_message.lua" becomes
                             // "input_message".
                             return info.param.substr(0, info.param.find('.'));
                         });

}

/*
 * Runs the start-up script of the shipped work directory against the real global managers and
 * checks what it leaves behind: the client module loaded in its sandbox, the html module with the
 * styles and script functions it relies on, and no error lines. It then unloads everything and
 * shuts the managers down, since they are shared by the whole process.
 */
#include "framework/app/FrameworkBindings.h"
#include "framework/lua/LuaBindings.h"
#include "framework/lua/LuaTestSupport.h"
#include "framework/modules/ModuleManager.h"
#include "framework/resources/ResourceManager.h"
#include "framework/ui/UIManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using ::testing::ElementsAre;

namespace {

// The work directory that ships with the program.
std::string bundledWorkDir()
{
    // The path is built relative to the test data directory and resolved, and the slash at the end
    // marks it as a directory.
    return std::filesystem::weakly_canonical(std::filesystem::path(ZRC_TEST_DATA_DIR) / "../../game_data").generic_string() + "/";
}

TEST(BundledWorkDirectory, TheStartUpScriptLoadsTheClientModuleAndShutdownUnloadsIt)
{
    g_resources.init("test_modules");
    ASSERT_TRUE(g_resources.findWorkDirectoryAmong({bundledWorkDir()}, "init.lua"));
    g_lua.init();
    registerFrameworkLuaFunctions();
    LogCapture log;

    EXPECT_TRUE(g_lua.tryRunScript("init.lua"));

    const ModulePtr client = g_modules.getModule("client");
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(client->isLoaded());
    EXPECT_TRUE(client->isSandboxed());
    EXPECT_EQ(log.count(Fw::LogInfo, "is starting"), 1);
    EXPECT_EQ(log.count(Fw::LogError), 0);
    // The module's functions stay in its sandbox.
    g_lua.getGlobal("init");
    // A nil is still a value on the Lua stack, so it has to be popped as well.
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();

    // HTML documents find the styles, radio groups and scroll bars they are built from.
    const ModulePtr html = g_modules.getModule("html");
    ASSERT_NE(html, nullptr);
    EXPECT_TRUE(html->isLoaded());
    for (const char* style : {"UIHTML", "TextEdit", "MultilineTextEdit", "HorizontalSeparator", "QtCheckBox", "QtComboBox",
                              "VerticalScrollBar"})
        EXPECT_EQ(g_ui.getStyleName(style), style);
    // Overflow scroll's bar, and the widget method it is handed to.
    for (const auto& [table, field] : {std::pair{"UIRadioGroup", "create"}, std::pair{"UIVerticalScrollBar", "create"},
                                       std::pair{"UIWidget", "setVerticalScrollBar"}}) {
        g_lua.getGlobalField(table, field);
        EXPECT_TRUE(g_lua.isFunction()) << table << "." << field;
        g_lua.pop();
    }
    g_ui.clearStyles();

    g_modules.unloadModules();
    // The pointer taken earlier keeps the module object alive, so its state can be read after
    // unloading.
    EXPECT_FALSE(client->isLoaded());
    EXPECT_EQ(log.count(Fw::LogInfo, "client module unloaded"), 1);

    // Modules go before the Lua state and the resources they were loaded from.
    g_modules.clear();
    g_lua.terminate();
    g_resources.terminate();
}

} // namespace

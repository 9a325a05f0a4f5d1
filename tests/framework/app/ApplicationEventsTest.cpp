/*
 * Checks how closing, exiting and restarting an application call the handlers that Lua keeps in
 * the global g_app table, and what each handler's answer does to the stopping flag. One script
 * state serves the whole suite, so SetUp rebuilds the Lua tables and rebinds the native function
 * before each test. Handlers append names to a Lua list, which the tests read back as one
 * comma-separated string, and log lines are counted from a mark set at the end of SetUp. Two plain
 * tests then cover the build texts and the default names.
 */
#include "framework/app/GraphicalApplication.h"

#include "framework/core/Logger.h"
#include "framework/core/stdext/ThreadId.h"
#include "framework/lua/LuaBindings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Close, exit and restart of an application against script handlers in the
// g_app table, on a script state owned by the test's thread.
class ApplicationEventsTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!g_lua.hasState())
            g_lua.init();
    }
    static void TearDownTestSuite() { g_lua.terminate(); }

    void SetUp() override
    {
        LuaInterface::ownerThreadId = -1;
        // Bound again for every test because the lambda captures this fixture, while the script
        // state outlives it.
        g_lua.setGlobalFunction("testIsOnInputEvent", [this](LuaInterface* lua) {
            lua->pushBoolean(app.isOnInputEvent());
            return 1;
        });
        // Replacing g_app also drops an onClose left by the previous test.
        run("calls = {}\n"
            "function record(name) calls[#calls + 1] = name end\n"
            "g_app = { onExit = function() record('onExit') end,\n"
            "          onRestart = function() record('onRestart') end }");
        // Taken last, so lines logged during the setup are not counted.
        m_logMark = g_logger.getHistory().size();
    }

    void TearDown() override { LuaInterface::ownerThreadId = -1; }

    static void run(const std::string& code)
    {
        g_lua.loadBuffer(code, "=test");
        g_lua.protectedCall(0, 0);
    }

    static std::string calls()
    {
        // Joining in Lua brings the list over as one string: onClose then onExit gives
        // "onClose,onExit", and an empty list gives "". The pop removes what getGlobal pushed, so
        // the stack stays balanced.
        run("callsText = table.concat(calls, ',')");
        g_lua.getGlobal("callsText");
        return g_lua.popString();
    }

    // Lines logged since the test started that contain the fragment.
    int logged(Fw::LogLevel level, std::string_view fragment) const
    {
        const auto history = g_logger.getHistory();
        int count = 0;
        // Starts at the mark, and each line adds 0 or 1, so earlier tests' messages don't matter.
        for (size_t i = m_logMark; i < history.size(); ++i)
            count += history[i].level == level && history[i].text.find(fragment) != std::string::npos;
        return count;
    }

    GraphicalApplication app;
    size_t m_logMark = 0;
};

TEST_F(ApplicationEventsTest, OnlyAHandlerAnsweringTrueKeepsTheApplicationRunning)
{
    struct Case
    {
        const char* handler; // Lua statement that sets g_app.onClose
        bool keepsRunning;
        const char* calls;
    };
    // Lua treats only false and nil as untrue, so 0 and '' keep the application running. A value
    // that can't be called, such as 5, records nothing. A list runs in order until one handler
    // answers true, which is why "second" is missing from the last case.
    const Case cases[] = {
        {"g_app.onClose = function() record('onClose') return true end", true, "onClose"},
        {"g_app.onClose = function() record('onClose') return 0 end", true, "onClose"},
        {"g_app.onClose = function() record('onClose') return '' end", true, "onClose"},
        {"g_app.onClose = function() record('onClose') return false end", false, "onClose,onExit"},
        {"g_app.onClose = function() record('onClose') return nil end", false, "onClose,onExit"},
        {"g_app.onClose = function() record('onClose') end", false, "onClose,onExit"},
        {"g_app.onClose = function() record('onClose') error('close failed') end", false, "onClose,onExit"},
        {"g_app.onClose = nil", false, "onExit"},
        {"g_app.onClose = 5", false, "onExit"},
        {"g_app.onClose = { function() record('first') return false end,"
         " function() record('second') return true end }", true, "first,second"},
        {"g_app.onClose = { function() record('first') return true end,"
         " function() record('second') return true end }", true, "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        // A stopping application stays stopping, so reusing one would spoil the cases after the
        // first that exits.
        GraphicalApplication fresh;
        run("calls = {}");
        run(c.handler);
        fresh.close();
        EXPECT_EQ(fresh.isStopping(), !c.keepsRunning);
        EXPECT_EQ(calls(), c.calls);
    }
}

TEST_F(ApplicationEventsTest, AFailingCloseHandlerIsLoggedAndTheApplicationExits)
{
    run("g_app.onClose = function() error('close failed') end");
    app.close();
    EXPECT_TRUE(app.isStopping());
    EXPECT_GE(logged(Fw::LogError, "close failed"), 1);
}

TEST_F(ApplicationEventsTest, WithoutAnyAppTableCloseStillExits)
{
    run("g_app = nil");
    app.close();
    EXPECT_TRUE(app.isStopping());
}

TEST_F(ApplicationEventsTest, CloseHandlerRunsWhileTheApplicationIsHandlingInput)
{
    // Returning true keeps onExit from running, so the record holds just the flag's value.
    run("g_app.onClose = function() record(tostring(testIsOnInputEvent())) return true end");
    EXPECT_FALSE(app.isOnInputEvent());
    app.close();
    EXPECT_EQ(calls(), "true");
    EXPECT_FALSE(app.isOnInputEvent());
}

TEST_F(ApplicationEventsTest, AResizeInsideAHandlerLeavesItHandlingInput)
{
    g_lua.setGlobalFunction("testResize", [this](LuaInterface*) {
        app.resize(Size(640, 480));
        return 0;
    });
    // The flag is recorded after the nested resize, so a resize that cleared it on return instead
    // of restoring it would record "false".
    run("g_app.onClose = function() testResize() record(tostring(testIsOnInputEvent())) return true end");
    app.close();
    EXPECT_EQ(calls(), "true");
    EXPECT_FALSE(app.isOnInputEvent());
}

TEST_F(ApplicationEventsTest, CloseFromAThreadThatDoesNotOwnTheScriptsIsRefusedAndExits)
{
    run("g_app.onClose = function() record('onClose') return true end");
    // Any id other than this thread's makes the calls below look foreign.
    LuaInterface::ownerThreadId = static_cast<int16_t>(stdext::currentThreadId() + 1);
    app.close();
    // Reset before calls(), which itself runs a script on this thread.
    LuaInterface::ownerThreadId = -1;

    EXPECT_TRUE(app.isStopping());
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(logged(Fw::LogWarning,
                     "CallGlobalField(g_app, onClose) is being called outside the context of the lua call."),
              1);
    // The refused close goes on to exit, whose onExit call is refused too, hence a second warning
    // and an empty record.
    EXPECT_EQ(logged(Fw::LogWarning, "CallGlobalField(g_app, onExit)"), 1);
}

TEST_F(ApplicationEventsTest, ExitTwiceRaisesOnExitEachTimeAndStaysStopping)
{
    app.exit();
    app.exit();
    EXPECT_TRUE(app.isStopping());
    EXPECT_EQ(calls(), "onExit,onExit");
}

TEST_F(ApplicationEventsTest, RestartThatCannotStartTheProgramLogsAndStillExits)
{
    // No executable path is known in a test program, so the start fails.
    app.restart();
    EXPECT_TRUE(app.isStopping());
    // onRestart comes before the attempt to start, and the failure doesn't skip the exit.
    EXPECT_EQ(calls(), "onRestart,onExit");
    EXPECT_EQ(logged(Fw::LogError, "Unable to restart"), 1);
}

TEST_F(ApplicationEventsTest, TheScriptStackIsLeftAsItWas)
{
    run("g_app.onClose = function() return 1, 2, true end\n"
        "g_app.onExit = function() return 'a', 'b' end");
    // Measured after the handlers are set, so a difference can only come from close and exit
    // leaving some of the returned values behind.
    const int before = g_lua.stackSize();
    app.close();
    app.exit();
    EXPECT_EQ(g_lua.stackSize(), before);
}

TEST(ApplicationBuildInformation, ConstantTexts)
{
    EXPECT_EQ(Application::getVersion(), "4.x");
    EXPECT_EQ(Application::getBuildRevision(), "0.000");
    EXPECT_EQ(Application::getBuildCommit(), "desenv");
    EXPECT_EQ(Application::getBuildArch(), "x64");
    // A fixed text, whatever configuration the program was built in.
    EXPECT_EQ(Application::getBuildType(), "Release");
    EXPECT_FALSE(Application::isEncrypted());
    const std::string date = Application::getBuildDate();
    // A single-digit day must not be padded: "Jan 5 2024" has 10 characters and "Jan 15 2024" has
    // 11.
    EXPECT_EQ(date.find("  "), std::string::npos) << date;
    EXPECT_EQ(date.size() >= 10 && date.size() <= 11, true) << date;
}

TEST(ApplicationNames, DefaultsAndSetters)
{
    GraphicalApplication app;
    EXPECT_EQ(app.getName(), "Talvuren - Meridune");
    EXPECT_EQ(app.getCompactName(), "talvuren");
    EXPECT_EQ(app.getOrganizationName(), "qelt");
    EXPECT_EQ(app.getCharset(), "cp1252");
    EXPECT_FALSE(app.isRunning());
    EXPECT_FALSE(app.isStopping());
    EXPECT_FALSE(app.isTerminated());
    app.setName("Other");
    app.setCompactName("other");
    EXPECT_EQ(app.getName(), "Other");
    EXPECT_EQ(app.getCompactName(), "other");
}

}

/*
 * Checks the statistics functions from Lua, above all the text of g_stats.getWidgetsInfo with and
 * without a census writer installed. The writer is shared state that outlasts a test, so the
 * fixture clears it afterwards, and counter values are compared with a snapshot taken at the
 * start.
 */
#include "BindingsTestSupport.h"

#include "framework/core/Stats.h"
#include "framework/core/WidgetCensus.h"
#include "framework/ui/UIWidget.h"

#include <fstream>
#include <sstream>

namespace {

class StatsBindings : public BindingsTest
{
protected:
    void TearDown() override
    {
        // The test's writer refers to locals that are gone by now, so it must not be called again.
        setWidgetCensusWriter({});
        BindingsTest::TearDown();
    }
};

TEST_F(StatsBindings, ScriptRunsWithoutErrors)
{
    // Both files become one chunk, so locals of support.lua stay visible to stats.lua.
    std::stringstream script;
    for (const char* name : {"support.lua", "stats.lua"}) {
        std::ifstream file(std::string(BINDINGS_SCRIPT_DIR) + "/" + name);
        ASSERT_TRUE(file.is_open()) << name;
        script << file.rdbuf() << "\n";
    }
    runScript(script.str(), "=stats.lua");
}

// The census report comes from the installed writer, which sees every live
// widget and the object counters; without one no widget is listed.
TEST_F(StatsBindings, TheWidgetCensusIsWrittenByTheInstalledWriter)
{
    // Widgets count themselves in and out.
    const Stats::Counters before = g_stats.getCounters();
    const auto first = std::make_shared<UIWidget>();
    auto second = std::make_shared<UIWidget>();
    // Kept only to compare addresses; the widget is destroyed on the next line.
    UIWidget* const gone = second.get();
    second.reset();

    const std::string unlisted = eval<std::string>("g_stats.getWidgetsInfo(5, false)");
    // The first line reads live, destroyed, created. With 10 created and 4 destroyed before, it
    // must be 7|5|12|0.
    EXPECT_EQ(unlisted.substr(0, unlisted.find('\n')),
              fmt::format("{}|{}|{}|0", before.createdWidgets + 1 - before.destroyedWidgets,
                          before.destroyedWidgets + 1, before.createdWidgets + 2));
    EXPECT_EQ(unlisted.substr(unlisted.find("Active widgets")),
              "Active widgets (Widget|Childerns)\nAllWidgets|Source|Widgets|UseCount\n"
              "UnusedWidgets|Source|Widgets|UseCount\n");

    std::set<UIWidget*> seen;
    setWidgetCensusWriter([&](const std::set<UIWidget*>& live, const Stats::Counters& counters, int limit,
                              bool pretty) {
        seen = live;
        return fmt::format("{} {} {}", counters.createdWidgets - before.createdWidgets, limit, pretty);
    });
    EXPECT_EQ(eval<std::string>("g_stats.getWidgetsInfo(7, true)"), "2 7 true");
    EXPECT_TRUE(seen.contains(first.get()));
    EXPECT_FALSE(seen.contains(gone));
}

}

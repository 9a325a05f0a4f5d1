// Scripts drive a graph through its class: indexes from 1, values kept, and
// a bad index warned about.
#include "client/core/ClientLuaFunctions.h"
#include "client/ui/UIGraph.h"
#include "support/LogCapture.h"
#include "support/WidgetTest.h"

namespace {

// Runs a Lua script against a graph widget, whose class is registered once the base fixture is set
// up, then takes the same object back into C++ to compare what it holds.
class GraphScriptTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        bindings::registerUIGraph();
    }
};

TEST_F(GraphScriptTest, ScriptsAddressGraphsFromOne)
{
    LogCapture log;
    run(R"(
        graph = UIGraph.create()
        assert(graph:getGraphsCount() == 0, 'no graphs')
        assert(graph:createGraph() == 1 and graph:createGraph() == 2, 'indexes')
        graph:setCapacity(2)
        for value = 1, 3 do graph:addValue(2, value, false) end
        graph:setLineColor(1, '#ff0000')
        graph:setLineWidth(1, 2)
        graph:setInfoText(2, 'Mana:')
        graph:setTitle('mana')
        graph:addValue(0, 1, false)
    )");
    const auto widget = eval<std::shared_ptr<UIGraph>>("graph");
    ASSERT_NE(widget, nullptr);
    const auto& graphs = widget->getGraphs();
    ASSERT_EQ(graphs.size(), 2u);
    // Script index 2 is element 1 here. With a capacity of 2, adding 1, 2 and 3 drops the 1 and
    // leaves 2, 3.
    EXPECT_EQ(graphs[1].values, (std::deque<int32_t>{2, 3}));
    EXPECT_EQ(graphs[0].lineColor, Color(255, 0, 0, 255));
    EXPECT_EQ(graphs[0].lineWidth, 2);
    EXPECT_EQ(graphs[1].infoText, "Mana:");
    // Only the addValue call with index 0 is refused, so one warning is expected.
    EXPECT_EQ(log.count(Fw::LogWarning, "Graph of index 0 out of bounds. Use:"), 1);
    run("graph:clear() assert(graph:getGraphsCount() == 0, 'cleared')");
}

}

/*
 * Produces the widget report through an installed writer or, while none is set, through the shared
 * formatter with no widgets and no root, so only the counters carry data.
 */
#include "framework/core/WidgetCensus.h"

#include <utility>

namespace {

// Stands for the interface while there is none: no root and no children.
struct NoWidget : std::enable_shared_from_this<NoWidget>
{
    std::vector<std::shared_ptr<NoWidget>> getChildren() const { return {}; }
    std::string getId() const { return {}; }
    std::string getSource() const { return {}; }
};

WidgetCensusWriter s_writer;

}

void setWidgetCensusWriter(WidgetCensusWriter writer)
{
    s_writer = std::move(writer);
}

std::string Stats::getWidgetsInfo(int limit, bool pretty)
{
    // The copy into a std::set gives the writer the widgets in pointer order.
    if (s_writer)
        return s_writer(std::set<UIWidget*>(m_widgets.begin(), m_widgets.end()), getCounters(), limit, pretty);
    return formatWidgetCensus<NoWidget>({}, nullptr, getCounters(), limit, pretty);
}

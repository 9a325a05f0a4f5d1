/*
 * Times scopes and tracks widgets, yet keeps no timings: StatsScope measures its own lifetime and
 * passes the result to g_stats, which frees it. The text queries return empty strings and the
 * clear calls do nothing, while widget creation and destruction do update counters and a set.
 */
#include "framework/app/Stats.h"

Stats g_stats;

Stats::~Stats()
{
    clearAll();
}

void Stats::add(int type, SlowCall* call)
{
    // Ownership ends here: the scope allocated the call and does not touch it after add.
    delete call;
    (void)type;
}

std::string Stats::get(int, int, bool) { return {}; }
std::string Stats::getSlow(int, int, unsigned, bool) { return {}; }
void Stats::clear(int) {}
void Stats::clearSlow(int) {}
void Stats::clearAll() {}
std::string Stats::getWidgetsInfo(int, bool) { return {}; }
void Stats::onWidgetCreated(UIWidget* widget) { ++m_createdWidgets; m_widgets.insert(widget); }
void Stats::onWidgetDestroyed(UIWidget* widget) { ++m_destroyedWidgets; m_widgets.erase(widget); }

StatsScope::StatsScope(int type, std::string_view name, std::string_view detail) : m_type(type)
{
    // Pausing is checked only at the start, so a scope already running when a pause begins still
    // reports.
    if (g_stats.isPaused())
        return;
    m_call = new Stats::SlowCall{ 0, std::string(name), std::string(detail) };
    // Taken after the allocation and string copies, which keeps their cost out of the measured
    // time.
    m_start = std::chrono::steady_clock::now();
}

StatsScope::~StatsScope()
{
    if (!m_call)
        return;
    m_call->time = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - m_start).count();
    g_stats.add(m_type, m_call);
}

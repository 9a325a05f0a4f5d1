expectEq(g_stats.types(), 7)

-- Paused at start: nothing is timed until resumed.
g_stats.clearAll()
local before = g_stats.get(4, 10, false)
g_stats.resume()
g_stats.pause()
expectEq(type(before), 'string')
expectEq(type(g_stats.getSlow(4, 10, 0, true)), 'string')
g_stats.clear(4)
g_stats.clearSlow(4)

g_stats.resetSleepTime()
expectEq(g_stats.getSleepTime(), 0)

-- Without an interface the census lists no widgets.
local info = g_stats.getWidgetsInfo(10, false)
assert(info:find('Active widgets (Widget|Childerns)\n', 1, true), info)
assert(info:find('AllWidgets|Source|Widgets|UseCount\nUnusedWidgets|Source|Widgets|UseCount\n$'), info)

expectEq(linesLoggedBy(2, 'plain info', g_logger.info, 'plain info'), 1)
expectEq(linesLoggedBy(3, 'a warning', g_logger.warning, 'a warning'), 1)
expectEq(linesLoggedBy(4, 'an error', g_logger.error, 'an error'), 1)
expectEq(linesLoggedBy(3, 'by level', g_logger.log, 3, 'by level'), 1)
-- Debug lines are always dropped.
expectEq(linesLoggedBy(1, nil, g_logger.debug, 'never seen'), 0)
expectEq(linesLoggedBy(1, nil, g_logger.log, 1, 'never seen'), 0)
-- Text with braces is logged as it is, never as a format.
expectEq(linesLoggedBy(2, '{} {0}', g_logger.info, '{} {0}'), 1)

expectEq(g_logger.getLevel(), 1)
g_logger.setLevel(4)
expectEq(g_logger.getLevel(), 4)
expectEq(linesLoggedBy(3, nil, g_logger.warning, 'below the level'), 0)
expectEq(linesLoggedBy(4, 'at the level', g_logger.error, 'at the level'), 1)
g_logger.setLevel(1)

-- The script callback sees each line as (level, text, seconds since 1970).
local seen = {}
local onLog = function(level, text, time) seen[#seen + 1] = {level, text, time} end
g_logger.setOnLog(onLog)
g_logger.warning('to the callback')
pollDispatcher()
local last = seen[#seen]
assert(last, 'the callback was called')
expectEq(last[1], 3)
expectEq(last[2], 'to the callback')
assert(last[3] > 1600000000, 'wall-clock time')

-- Old lines are replayed to the callback in order.
seen = {}
g_logger.fireOldMessages()
pollDispatcher()
assert(#seen >= 5, 'kept lines replayed')
local replayed = false
for _, line in ipairs(seen) do replayed = replayed or line[2] == 'plain info' end
assert(replayed, 'an earlier line is among the replayed ones')
g_logger.setOnLog(nil)

g_logger.setLogFile(writeDir .. 'script.log')
g_logger.warning('into the file')
pollDispatcher()
local file = io.open(writeDir .. 'script.log')
assert(file, 'log file made')
local text = file:read('*a')
file:close()
assert(text:find('into the file', 1, true), 'line in the log file')

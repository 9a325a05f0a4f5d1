-- Callbacks hold their functions weakly: the script keeps them here.
local runs = {}
local keep = {}
local function note(name)
    local callback = function() runs[#runs + 1] = name end
    keep[#keep + 1] = callback
    return callback
end

local event = g_dispatcher.addEvent(note('added'))
expectEq(event:getClassName(), 'Event')
expectEq(event:isExecuted(), false, 'before the poll')
local named = g_dispatcher.addEventEx('named', note('named'))
expectEq(named:getClassName(), 'Event')
expectEq(select('#', g_dispatcher.deferEvent(note('deferred'))), 0, 'deferEvent returns nothing')
expectEq(select('#', g_dispatcher.deferEventEx('later', note('deferred named'))), 0)

local scheduled = g_dispatcher.scheduleEvent(note('scheduled'), 10)
expectEq(scheduled:getClassName(), 'ScheduledEvent')
expectEq(scheduled:delay(), 10)
expectEq(scheduled:maxCycles(), 1)
local scheduledNamed = g_dispatcher.scheduleEventEx('scheduled named', note('scheduled named'), 10)
expectEq(scheduledNamed:delay(), 10)
local cycle = g_dispatcher.cycleEvent(note('cycle'), 10)
expectEq(cycle:maxCycles(), 0, 'a cycle has no limit')
local cycleNamed = g_dispatcher.cycleEventEx('cycle named', note('cycle named'), 20)
expectEq(cycleNamed:delay(), 20)

pollDispatcher()
expectEq(event:isExecuted(), true, 'after the poll')
expectList(runs, {'added', 'named', 'deferred', 'deferred named'}, 'first poll')
expectEq(scheduled:isExecuted(), false, 'not yet due')

runs = {}
advanceClock(25)
pollDispatcher()
local count = {}
for _, name in ipairs(runs) do count[name] = (count[name] or 0) + 1 end
expectEq(count['scheduled'], 1)
expectEq(count['scheduled named'], 1)
assert((count['cycle'] or 0) >= 1 and (count['cycle named'] or 0) >= 1, 'cycles ran')
cycle:cancel()
cycleNamed:cancel()

-- A value that is no function is a script error; nil gives an event that does nothing.
expectError(nil, g_dispatcher.addEvent, 'not a function')
expectError(nil, g_dispatcher.scheduleEvent, 42, 10)
local empty = g_dispatcher.addEvent(nil)
pollDispatcher()
expectEq(empty:isExecuted(), false, 'an event without callback never runs')

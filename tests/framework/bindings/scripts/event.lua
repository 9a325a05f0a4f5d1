-- Events run by hand: execute runs the callback once, cancel prevents it.
-- Callbacks hold their functions weakly: the locals keep them.
local runs = 0
local countRun = function() runs = runs + 1 end
local event = g_dispatcher.addEvent(countRun)
event:execute()
event:execute()
expectEq(runs, 1, 'runs of a twice-executed event')
expectEq(event:isExecuted(), true)
expectEq(event:isCanceled(), false)

local neverRun = function() runs = runs + 100 end
local canceled = g_dispatcher.addEvent(neverRun)
canceled:cancel()
canceled:execute()
pollDispatcher()
expectEq(runs, 1, 'a canceled event never runs')
expectEq(canceled:isCanceled(), true)
expectEq(canceled:isExecuted(), false)

-- Scheduled events: the timing fields, cycles and their limit.
local now = g_clock.millis()
local ticks = 0
local countTick = function() ticks = ticks + 1 end
local scheduled = g_dispatcher.scheduleEvent(countTick, 50)
expectEq(scheduled:ticks(), now + 50, 'deadline')
local remaining = scheduled:remainingTicks()
assert(remaining <= 50 and remaining > 40, 'remaining ticks ' .. remaining)
expectEq(scheduled:cyclesExecuted(), 0)
scheduled:execute()
expectEq(ticks, 1)
expectEq(scheduled:cyclesExecuted(), 1)
expectEq(scheduled:nextCycle(), false, 'a one-shot event after its cycle')
scheduled:execute()
expectEq(ticks, 1, 'no run past the limit')
expectEq(scheduled:cyclesExecuted(), 2, 'every execute counts a cycle')

local cycle = g_dispatcher.cycleEvent(countTick, 30)
local deadline = cycle:ticks()
cycle:execute()
expectEq(cycle:nextCycle(), true, 'a cycle goes on')
expectEq(cycle:ticks(), deadline + 30, 'the next deadline')
cycle:cancel()
expectEq(cycle:nextCycle(), false, 'not after cancel')

local overdue = g_dispatcher.scheduleEvent(countTick, 1)
advanceClock(5)
assert(overdue:remainingTicks() < 0, 'an overdue event has negative remaining ticks')
overdue:cancel()

-- Inherited entries reach a scheduled event through its base class.
expectEq(rawget(ScheduledEvent, 'isCanceled'), nil, 'no copy in the derived table')
expectEq(overdue:isCanceled(), true)

-- On nil every entry is skipped with the warning and gives its default.
expectEq(callOnNil(Event.cancel), nil)
expectEq(callOnNil(Event.execute), nil)
expectEq(callOnNil(Event.isCanceled), false)
expectEq(callOnNil(Event.isExecuted), false)
expectEq(callOnNil(ScheduledEvent.nextCycle), false)
expectEq(callOnNil(ScheduledEvent.ticks), 0)
expectEq(callOnNil(ScheduledEvent.remainingTicks), 0)
expectEq(callOnNil(ScheduledEvent.delay), 0)
expectEq(callOnNil(ScheduledEvent.cyclesExecuted), 0)
expectEq(callOnNil(ScheduledEvent.maxCycles), 0)
-- An event is no scheduled event.
expectEq(callOnNil(function() return ScheduledEvent.delay(event) end), 0)

-- The sampled values stand still between clock updates; the real ones move on.
local millis = g_clock.millis()
local micros = g_clock.micros()
expectEq(type(millis), 'number')
expectEq(math.floor(micros / 1000), millis, 'micros and millis of one sample')
assert(math.abs(g_clock.seconds() - millis / 1000) < 0.01, 'seconds of the sample')

local realMillis = g_clock.realMillis()
local realMicros = g_clock.realMicros()
assert(realMillis >= millis, 'the real clock is not behind the sample')
assert(realMicros >= micros, 'the real clock is not behind the sample')

local waitUntil = g_clock.realMillis() + 3
while g_clock.realMillis() < waitUntil do end
expectEq(g_clock.millis(), millis, 'sample between updates')
assert(g_clock.realMillis() >= waitUntil, 'real clock after waiting')
assert(g_clock.realMicros() > realMicros, 'real micros after waiting')

advanceClock(5)
assert(g_clock.millis() >= millis + 5, 'sample after an update')

-- Surplus arguments are dropped.
expectEq(g_clock.millis(1, 'two', {}), g_clock.millis())

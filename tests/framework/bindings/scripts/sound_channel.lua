-- A sound channel from a script, with the sound device open. The test gives
-- channel (id 3), the preloaded file '/click.ogg', and gainOf, currentOf
-- (the channel's current sound) and pollSounds (one working poll).

expectEq(channel:getClassName(), 'SoundChannel')
expectEq(channel:getId(), 3)
expectEq(channel:isEnabled(), true)
expectEq(channel:getGain(), 1)

channel:setGain(0.5)
expectEq(channel:getGain(), 0.5)
local played = channel:play('/click', 0, 0, 0)
expectEq(played:getClassName(), 'SoundSource', 'a preloaded file plays from its buffer')
expectEq(gainOf(played), 0.5, 'the channel gain times a given 0, which stands for 1')
expectEq(currentOf(channel), played)

channel:disable()
expectEq(channel:isEnabled(), false)
expectEq(played:isPlaying(), false)
expectEq(channel:play('/click', 0, 1, 1), nil, 'a disabled channel plays nothing')
channel:setEnabled(true)
expectEq(channel:isEnabled(), true)

-- The playlist starts at the next poll, and stop empties it.
channel:enqueue('/click', 0, 1, 1)
expectEq(currentOf(channel), nil)
pollSounds()
local queued = currentOf(channel)
expectEq(queued:isPlaying(), true)
channel:stop(0)
expectEq(queued:isPlaying(), false)
pollSounds()
expectEq(currentOf(channel), nil)

channel:enable()
channel:disable()
expectEq(channel:isEnabled(), false)

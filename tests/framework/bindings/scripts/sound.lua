-- Sound sources and effects, with a device open.

-- A source made by a script has no sound data.
local source = SoundSource.create()
expectEq(source:getClassName(), 'SoundSource')
expectEq(source:isPlaying(), true, 'a new source is initial, which counts as playing')
source:play()
expectEq(source:isPlaying(), false, 'nothing to play: stopped at once')
source:stop()
expectEq(source:isPlaying(), false)

source:setName('click')
source:setPosition({x = 3, y = -4})
local position = positionOf(source)
expectEq(position.x, 3)
expectEq(position.y, -4)
source:setVelocity({x = 1, y = 0})
source:setLooping(true)
source:setRelative(true)
source:setReferenceDistance(10)

-- Fading in from gain 0 up to the gain the source had.
source:setGain(0.5)
setClock(10)
source:setFading(1, 2)
expectEq(gainOf(source), 0, 'fading in starts from 0')
setClock(11)
updateSource(source)
expectEq(gainOf(source), 0.25)
setClock(12)
updateSource(source)
expectEq(gainOf(source), 0.5)

-- Effects: presets by their exact names, routed through sources.
expectEq(effect:getClassName(), 'SoundEffect')
expectEq(linesLoggedBy(LogError, 'Failed to find preset: Generic', effect.setPreset, effect, 'Generic'), 1)
expectEq(linesLoggedBy(LogError, nil, effect.setPreset, effect, 'cave'), 0)
expectEq(linesLoggedBy(LogError, nil, source.setEffect, source, effect), 0)
expectEq(linesLoggedBy(LogError, nil, source.removeEffect, source), 0)
expectEq(linesLoggedBy(LogError, nil, source.removeEffect, source), 0, 'removing no effect')

-- A stream answers the same entries with its own implementation: without a
-- file it waits, and reports playing while playback is asked.
expectEq(stream:getClassName(), 'StreamSoundSource')
expectEq(rawget(StreamSoundSource, 'play'), nil, 'no entry of its own')
stream:play()
expectEq(stream:isPlaying(), true, 'a stream waiting for its file')
stream:stop()
expectEq(stream:isPlaying(), false)

expectEq(combined:getClassName(), 'CombinedSoundSource')
combined:setGain(0.25)
expectEq(gainOf(combined), 0.25)

-- g_sounds from a script, with the sound device open. The test gives the
-- preloaded file '/click.ogg' and a catalog in '/things/': sound 7 is
-- 'seven.ogg', effect 100 (kind 12) picks 7 or 9, effect 101 plays sound 7.

expectEq(type(g_sounds), 'table')
expectEq(g_sounds.isAudioEnabled(), true)

-- The catalog: lists and kinds arrive as numbers.
expectEq(g_sounds.loadClientFiles('/things/'), true)
expectEq(g_sounds.getAudioFileNameById(7), 'seven.ogg')
expectEq(g_sounds.getAudioFileNameById(8), '')
expectEq(g_sounds.getAudioFileNameById(-7), '', 'a negative id is unknown')
expectList(g_sounds.getRandomSoundIds(100), {7, 9})
expectList(g_sounds.getRandomSoundIds(101), {7})
expectList(g_sounds.getRandomSoundIds(5), {})
expectEq(g_sounds.getSoundEffectType(100), 12)
expectEq(g_sounds.getSoundEffectType(5), 0)
expectEq(linesLoggedBy(LogWarning, "Failed to load '/nowhere/' (Sounds): ", g_sounds.loadClientFiles, '/nowhere/'), 1)
expectEq(g_sounds.loadClientFiles('/nowhere/'), false)
g_sounds.refreshProtocolSoundSettings()

expectEq(g_sounds.isDebugMode(), false)
g_sounds.toggleDebugMode()
expectEq(g_sounds.isDebugMode(), true)
g_sounds.toggleDebugMode()
expectEq(g_sounds.isDebugMode(), false)

-- Playing and channels.
local source = g_sounds.play('/click', 0, 0, 0)
expectEq(source:getClassName(), 'SoundSource')
local channel = g_sounds.getChannel(4)
expectEq(channel:getId(), 4)
expectEq(g_sounds.getChannel(4), channel, 'one channel per id')
g_sounds.stopAll()
expectEq(source:isPlaying(), false)
g_sounds.setPosition({x = 2, y = 3})
g_sounds.preload('/click')
expectError('unable to open', g_sounds.preload, '/missing')

g_sounds.disableAudio()
expectEq(g_sounds.isAudioEnabled(), false)
expectEq(g_sounds.play('/click', 0, 1, 1), nil)
g_sounds.enableAudio()
g_sounds.setAudioEnabled(false)
expectEq(g_sounds.isAudioEnabled(), false)
g_sounds.setAudioEnabled(true)
expectEq(g_sounds.isAudioEnabled(), true)

-- Devices and effects.
expectEq(type(g_sounds.getAudioDevices()), 'table')
expectEq(g_sounds.setAudioDevice('auto'), true)
expectEq(g_sounds.getAudioDevice(), '')
expectEq(type(g_sounds.isEaxEnabled()), 'boolean')
expectEq(g_sounds.createSoundEffect():getClassName(), 'SoundEffect')

-- An effect type made by a script is empty; the effect types of an imported
-- document are read back by name, with their names and descriptions.
local made = ParticleEffectType.create()
expectEq(made:getName(), '')
expectEq(made:getDescription(), '')

g_resources.addSearchPath(writeDir)
expectEq(g_resources.writeFileContents('sparks.zrps',
    'Particle\n  name: spark\n' ..
    'Effect\n  name: glow\n  description: a soft glow\n' ..
    'Effect\n  name: flash\n  description: "bright, brief"\n'), true)
expectEq(g_particles.importParticle('/sparks'), true)

local types = g_particles.getEffectsTypes()
local names = {}
for name, effectType in pairs(types) do
    expectEq(effectType:getName(), name)
    names[#names + 1] = name
end
table.sort(names)
expectList(names, {'flash', 'glow'})
expectEq(types.glow:getDescription(), 'a soft glow')
expectEq(types.flash:getDescription(), 'bright, brief')

expectEq(linesLoggedBy(LogError, 'Could not load particles file /nothing.zrps: ', g_particles.importParticle,
                       '/nothing'), 1)
g_particles.terminate()
expectEq(next(g_particles.getEffectsTypes()), nil)

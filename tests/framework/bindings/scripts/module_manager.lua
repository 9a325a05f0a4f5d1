expectEq(g_modules.getModule('sample'), nil, 'before discovery')
expectList(g_modules.getModules(), {})
expectEq(g_modules.getCurrentModule(), nil)

g_modules.discoverModules()
local names = {}
for _, module in ipairs(g_modules.getModules()) do names[#names + 1] = module:getName() end
table.sort(names)
expectList(names, {'boxed', 'broken', 'sample'})
local sample = g_modules.getModule('sample')
expectEq(sample:getClassName(), 'Module')
expectEq(g_modules.getModule('ghost'), nil)
expectEq(g_modules.getModule(''), nil)

-- The list is a copy: changing it changes nothing.
local list = g_modules.getModules()
list[1] = nil
expectEq(#g_modules.getModules(), 3)

expectEq(linesLoggedBy(LogError, 'Unable to discover module from file', function()
    expectEq(g_modules.discoverModule('/nothing/nothing.zrmod'), nil)
end), 1)
expectEq(g_modules.discoverModule('/sample/sample.zrmod'), sample, 'rediscovery updates the same module')

-- Only auto-load modules up to the priority load.
g_modules.autoLoadModules(4)
expectEq(sample:isLoaded(), false, 'priority 5 is above 4')
g_modules.autoLoadModules(5)
expectEq(sample:isLoaded(), true)
expectEq(sampleLoaded, 1)

g_modules.ensureModuleLoaded('boxed')
expectEq(g_modules.getModule('boxed'):isLoaded(), true)

g_modules.reloadModules()
expectEq(sample:isLoaded(), true, 'reloaded')
expectEq(sampleLoaded, 2, 'its script ran again')

g_modules.unloadModules()
expectEq(sample:isLoaded(), false)
expectEq(g_modules.getModule('boxed'):isLoaded(), false)
expectEq(g_modules.isAutoReloadEnabled(), false)

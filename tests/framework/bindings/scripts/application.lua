g_app.setName('Binding Tester')
expectEq(g_app.getName(), 'Binding Tester')
g_app.setCompactName('bindingtester')
expectEq(g_app.getCompactName(), 'bindingtester')
g_app.setOrganizationName('testers')
g_app.setName(42)
expectEq(g_app.getName(), '42', 'a number is taken as its text')

expectEq(g_app.getVersion(), '4.x')
expectEq(g_app.getBuildRevision(), '0.000')
expectEq(g_app.getBuildCommit(), 'desenv')
expectEq(g_app.getBuildType(), 'Release')
expectEq(g_app.getBuildArch(), 'x64')
expectEq(g_app.getOs(), g_platform.getOsShortName(0))
assert(#g_app.getBuildCompiler() > 0 and #g_app.getBuildDate() > 0)
expectEq(g_app.getStartupOptions(), '')
expectEq(g_app.isRunning(), false)

-- exit raises onExit first, then marks the application as stopping.
local stoppingSeenByHandler
g_app.onExit = function() stoppingSeenByHandler = g_app.isStopping() end
expectEq(g_app.isStopping(), false)
g_app.exit()
expectEq(stoppingSeenByHandler, false, 'stopping flag inside onExit')
expectEq(g_app.isStopping(), true)

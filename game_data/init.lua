-- Start-up script of the bundled work directory. The engine runs it once,
-- after its services are initialised and before its loops start.
--
-- Everything past the engine's own start-up is decided here: the user
-- directory and the search paths, the settings, the log file, the modules and
-- the game data. Each part is added here as the script interface that it
-- needs becomes available to scripts.

-- Modules live below "modules", one directory per module named after it. That
-- directory goes first in the search path, so that every descriptor sits one
-- level below the root, where discovery looks for them.
g_resources.addSearchPath(g_resources.getWorkDir() .. 'modules', true)

g_modules.discoverModules()
-- The client cannot run without its first module: failing to load it is fatal.
g_modules.ensureModuleLoaded('client')
g_modules.autoLoadModules(9999)

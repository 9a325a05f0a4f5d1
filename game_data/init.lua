-- Start-up script of the bundled work directory. The engine runs it once,
-- after its services are initialised and before its loops start.
--
-- Everything past the engine's own start-up is decided here: the user
-- directory and the search paths, the settings, the log file, the modules and
-- the game data. Each part is added here as the script interface that it
-- needs becomes available to scripts.

-- The user's own files (settings, logs) go to the per-user directory, which
-- is also searched, after the work directory, so that saved files read back.
if not g_resources.setupUserWriteDir('') then
  g_logger.warning('No user directory: settings and logs will not be kept')
end

-- From here on every line also goes to the log file in the user directory.
local userDir = g_resources.getWriteDir()
if userDir ~= '' then
  if userDir:sub(-1) ~= '/' then userDir = userDir .. '/' end
  g_logger.setLogFile(userDir .. g_app.getCompactName() .. '.log')
end

-- Settings saved by the previous run; a first run starts with none and the
-- file is written at shutdown.
g_configs.loadSettings('/settings.zrml')

-- Modules live below "modules", one directory per module named after it. That
-- directory goes first in the search path, so that every descriptor sits one
-- level below the root, where discovery looks for them.
g_resources.addSearchPath(g_resources.getWorkDir() .. 'modules', true)

g_modules.discoverModules()
-- The client cannot run without its first module: failing to load it is fatal.
g_modules.ensureModuleLoaded('client')
g_modules.autoLoadModules(9999)

-- The first event the loops run: from here on the client is up, which is what
-- a watcher of the log (and a close request) can rely on.
g_dispatcher.addEvent(function()
  g_logger.info(g_app.getName() .. ' is running')
end)

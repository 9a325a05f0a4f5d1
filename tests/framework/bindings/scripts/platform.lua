assert(g_platform.getProcessId() > 0, 'process id')

local device = g_platform.getDevice()
expectEq(device.type, 1, 'device type')
expectEq(device.os, 2, 'operating system')
assert(g_platform.isDesktop() and not g_platform.isMobile() and not g_platform.isBrowser() and not g_platform.isConsole())
expectEq(g_platform.getDeviceShortName(0), 'desktop')
expectEq(g_platform.getDeviceShortName(), 'desktop', 'nil is the running device')
expectEq(g_platform.getDeviceShortName(2), 'mobile')
expectEq(g_platform.getDeviceShortName(3), '', 'a type without a name')
expectEq(g_platform.getOsShortName(0), 'linux')
expectEq(g_platform.getOsShortName(3), 'macos')
expectEq(g_platform.getOsShortName(99), '', 'an unknown system')

assert(#g_platform.getTempPath() > 0, 'temporary directory')
assert(#g_platform.getOSName() > 0, 'system name')
expectEq(type(g_platform.getCPUName()), 'string')
assert(g_platform.getTotalSystemMemory() > 0, 'total memory')
assert(g_platform.getMemoryUsage() > 0, 'memory usage')

-- Files outside the virtual file system.
local missing = writeDir .. 'no-such-file'
local present = writeDir .. 'present.txt'
local copy = writeDir .. 'copy.txt'
local f = io.open(present, 'w') f:write('x') f:close()
expectEq(g_platform.fileExists(missing), false)
expectEq(g_platform.fileExists(present), true)
expectEq(g_platform.fileExists(writeDir), false, 'a directory is no file')
expectEq(g_platform.getFileModificationTime(missing), 0)
assert(g_platform.getFileModificationTime(present) > 0, 'modification time')
expectEq(g_platform.copyFile(missing, copy), false)
expectEq(g_platform.copyFile(present, copy), true)
expectEq(g_platform.fileExists(copy), true)
expectEq(g_platform.removeFile(copy), true)
expectEq(g_platform.removeFile(copy), false)

-- Programs start only from an argument vector, never through a shell.
expectEq(g_platform.spawnProcess(writeDir .. 'no-such-program', {'--flag', '; touch ' .. writeDir .. 'pwned'}), false)
expectEq(g_platform.fileExists(writeDir .. 'pwned'), false)
expectEq(g_platform.isProcessRunning('no-such-window-class-xyz'), false)
expectEq(g_platform.killProcess('no-such-window-class-xyz'), false)

-- Only http and https addresses and existing directories reach the desktop.
expectEq(g_platform.openUrl('file:///etc/passwd', true), false)
expectEq(g_platform.openUrl('ftp://host/file', false), false)
expectEq(g_platform.openDir(missing, true), false)
expectEq(g_platform.openDir(present, false), false, 'a file is no directory')

-- A list argument that is no list is a script error.
expectError(nil, g_platform.spawnProcess, 'x', 5)

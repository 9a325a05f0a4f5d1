-- The work directory holds init.lua, abc.txt ("abc") and mods/a.lua ("c");
-- the downloads are "plain.txt" ("downloaded"), "update.zip" (top/x.lua and
-- top/../../evil) and "broken.zip" (not an archive).

expectEq(g_resources.getWorkDir(), workDir)
expectEq(g_resources.getWriteDir(), writeDir)
expectEq(g_resources.fileExists('/abc.txt'), true)
expectEq(g_resources.fileExistsInWorkDir('../abc.txt'), false)
expectEq(g_resources.directoryExists('/mods'), true)
expectEq(g_resources.guessFilePath('font', 'png'), 'font.png')
expectEq(g_resources.isFileType('a.PNG', 'png'), false)
expectEq(g_resources.getFileName('/a/b/c.lua'), 'c.lua')
expectEq(g_resources.resolvePath('/a//b'), '/a/b')
expectList(g_resources.listDirectoryFiles('/mods', true, false, true), {'/mods/a.lua'})
expectList(g_resources.getSearchPaths(), {writeDir})

-- Reading: a file that cannot be read is a script error.
expectEq(g_resources.readFileContents('/abc.txt'), 'abc')
expectEq(g_resources.readFileContentsFromWorkDir('mods/a.lua'), 'c')
expectError('unable to open file', g_resources.readFileContents, '/missing.txt')
expectError("invalid workdir file path '../abc.txt'", g_resources.readFileContentsFromWorkDir, '../abc.txt')

-- Writing keeps every byte, zero bytes included.
expectEq(g_resources.writeFileContents('zero.bin', 'a\0b\0'), true)
expectEq(g_resources.readFileContents('/zero.bin'), 'a\0b\0')
expectEq(#g_resources.readFileContents('/zero.bin'), 4)
expectEq(g_resources.writeFileContentsToWorkDir('new/w.txt', 'w\0w'), true)
expectEq(g_resources.readFileContentsFromWorkDir('new/w.txt'), 'w\0w')

-- Checksums.
expectEq(g_resources.fileChecksum('/abc.txt'), '352441c2')
expectEq(g_resources.fileChecksum('/missing.txt'), '')
expectEq(g_resources.fileSha256('/abc.txt'), 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad')
expectEq(g_resources.fileSha256('/missing.txt'), '')
expectEq(g_resources.fileSha256InWorkDir('abc.txt'), 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad')
expectEq(g_resources.fileSha256InWorkDir('../abc.txt'), '')
assert(g_resources.selfChecksum():match('^%x+$'), 'the program has a checksum')

local function count(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n end
local all = g_resources.filesChecksums()
expectEq(all['/abc.txt'], '352441c2')
expectEq(all['/mods/a.lua'], '6b9df6f')
local withNil = g_resources.filesChecksums(nil)
expectEq(count(withNil), count(all), 'nil asks for every file')
for path, crc in pairs(all) do expectEq(withNil[path], crc, path) end
expectEq(count(g_resources.filesChecksums({'missing.txt'})), 0)
local some = g_resources.filesChecksums({'mods', '/abc.txt'}, 'ignored', 42)
expectEq(count(some), 2)
expectEq(some['/mods/a.lua'], '6b9df6f')
expectError("attempt to cast a 'string' lua value", g_resources.filesChecksums, 'abc.txt')

-- Downloads.
expectEq(g_resources.writeDownloadedFile('plain.txt', 'got/plain.txt', false), true)
expectEq(g_resources.readFileContents('/got/plain.txt'), 'downloaded')
expectEq(linesLoggedBy(LogError, "Cannot find downloaded file 'none.txt'", function()
    expectEq(g_resources.writeDownloadedFile('none.txt', 'none.txt', false), false)
end), 1)
expectEq(g_resources.writeDownloadedFile('plain.txt', 'bad.txt', true), false, 'no LZMA stream')
expectEq(g_resources.writeDownloadedFileToWorkDir('plain.txt', 'fromdl/plain.txt', false), true)
expectEq(g_resources.readFileContentsFromWorkDir('fromdl/plain.txt'), 'downloaded')

for _, extract in ipairs({g_resources.extractDownloadedArchive, g_resources.extractDownloadedZip}) do
    expectEq(extract('update.zip', 'unpacked', '', true), true)
    expectEq(extract('broken.zip', 'unpacked', '', true), false)
    expectEq(extract('none.zip', 'unpacked', '', true), false)
end
expectEq(g_resources.readFileContents('/unpacked/x.lua'), 'x')
expectEq(g_resources.fileExists('/evil'), false)
expectEq(g_resources.extractDownloadedArchiveToWorkDir('update.zip', 'modules', '', true), true)
expectEq(g_resources.readFileContentsFromWorkDir('modules/x.lua'), 'x')

-- An array of names, taken as a set.
expectEq(linesLoggedBy(LogError, 'Cannot find file: none.txt in downloads', function()
    g_resources.updateFiles({'plain.txt', '/plain.txt', 'none.txt'})
end), 1)
expectEq(g_resources.readFileContentsFromWorkDir('plain.txt'), 'downloaded')
expectEq(g_resources.getSearchPaths()[1], workDir, 'the work directory is searched first afterwards')
expectEq(g_resources.getWriteDir(), writeDir)

expectEq(g_resources.createArchive({a = 'b'}), '')
expectEq(next(g_resources.decompressArchive('anything')), nil)

-- Search paths and the write directory.
expectEq(g_resources.makeDir('made'), true)
expectEq(g_resources.directoryExists('/made'), true)
expectEq(g_resources.deleteFile('/zero.bin'), true)
expectEq(g_resources.fileExists('/zero.bin'), false)
expectEq(g_resources.addSearchPath(workDir .. 'mods', true), true)
expectEq(g_resources.fileExists('/a.lua'), true)
expectEq(g_resources.removeSearchPath(workDir .. 'mods'), true)
expectEq(g_resources.fileExists('/a.lua'), false)
expectEq(g_resources.setWriteDir(workDir .. 'no/such/dir'), false)
expectEq(g_resources.getWriteDir(), writeDir)

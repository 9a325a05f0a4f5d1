/*
 * Publishes the global g_resources object to Lua as a singleton table of the same name. Each bound
 * entry ties a script name to the ResourceManager method of that name, so the method's C++
 * signature is also the script's interface, and changing a parameter changes what scripts must
 * pass. filesChecksums is the exception: it goes through a hand-written function that works on the
 * Lua stack, because its argument may be missing.
 */
#include "framework/lua/LuaBindings.h"
#include "framework/resources/ResourceManager.h"

namespace bindings {

// filesChecksums reads its optional list itself: nil, or no argument at all,
// asks for every file.
void registerResourceManager()
{
    LuaSingletonTable table("g_resources", g_resources);
    table.bind("addSearchPath", &ResourceManager::addSearchPath);
    table.bind("setupUserWriteDir", &ResourceManager::setupUserWriteDir);
    table.bind("setWriteDir", &ResourceManager::setWriteDir);
    table.bind("searchAndAddPackages", &ResourceManager::searchAndAddPackages);
    table.bind("removeSearchPath", &ResourceManager::removeSearchPath);
    table.bind("fileExists", &ResourceManager::fileExists);
    table.bind("fileExistsInWorkDir", &ResourceManager::fileExistsInWorkDir);
    table.bind("directoryExists", &ResourceManager::directoryExists);
    table.bind("getRealDir", &ResourceManager::getRealDir);
    table.bind("getWorkDir", &ResourceManager::getWorkDir);
    table.bind("getUserDir", &ResourceManager::getUserDir);
    table.bind("getWriteDir", &ResourceManager::getWriteDir);
    table.bind("getSearchPaths", &ResourceManager::getSearchPaths);
    table.bind("getRealPath", &ResourceManager::getRealPath);
    table.bind("listDirectoryFiles", &ResourceManager::listDirectoryFiles);
    table.bind("getDirectoryFiles", &ResourceManager::getDirectoryFiles);
    table.bind("readFileContents", &ResourceManager::readFileContents);
    table.bind("readFileContentsFromWorkDir", &ResourceManager::readFileContentsFromWorkDir);
    table.bind("writeFileContents", &ResourceManager::writeFileContents);
    table.bind("guessFilePath", &ResourceManager::guessFilePath);
    table.bind("isFileType", &ResourceManager::isFileType);
    table.bind("getFileName", &ResourceManager::getFileName);
    table.bind("getFileTime", &ResourceManager::getFileTime);
    table.bind("makeDir", &ResourceManager::makeDir);
    table.bind("deleteFile", &ResourceManager::deleteFile);
    table.bind("resolvePath", &ResourceManager::resolvePath);
    table.bind("fileChecksum", &ResourceManager::fileChecksum);
    table.bind("fileSha256", &ResourceManager::fileSha256);
    table.bind("fileSha256InWorkDir", &ResourceManager::fileSha256InWorkDir);
    // Writes below the current write directory, while the ToWorkDir variant makes the work
    // directory the write directory for the length of the call; the archive functions below differ
    // in the same way.
    table.bind("writeDownloadedFile", &ResourceManager::writeDownloadedFile);
    table.bind("writeDownloadedFileToWorkDir", &ResourceManager::writeDownloadedFileToWorkDir);
    table.bind("extractDownloadedArchive", &ResourceManager::extractDownloadedArchive);
    table.bind("extractDownloadedArchiveToWorkDir", &ResourceManager::extractDownloadedArchiveToWorkDir);
    // Forwards to extractDownloadedArchive, so it takes the same formats as that one and not zip
    // alone.
    table.bind("extractDownloadedZip", &ResourceManager::extractDownloadedZip);
    table.bind("writeFileContentsToWorkDir", &ResourceManager::writeFileContentsToWorkDir);
    table.setFunction("filesChecksums", [](LuaInterface* lua) {
        std::vector<std::string> names;
        // The stack size is tested first, so slot 1 is looked at just when the script passed
        // something. An empty list gives the same empty vector as nil and so also asks for every
        // file.
        if (lua->stackSize() > 0 && !lua->isNil(1))
            names = lua->castValue<std::vector<std::string>>(1);
        // The argument is already copied into names, so the stack can be emptied before the result
        // is pushed.
        lua->clearStack();
        return luavalue_push(g_resources.filesChecksums(names));
    });
    table.bind("selfChecksum", &ResourceManager::selfChecksum);
    table.bind("updateFiles", &ResourceManager::updateFiles);
    table.bind("updateExecutable", &ResourceManager::updateExecutable);
    table.bind("createArchive", &ResourceManager::createArchive);
    table.bind("decompressArchive", &ResourceManager::decompressArchive);
}

}

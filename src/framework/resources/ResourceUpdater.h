#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class ResourceManager;

// The self-update (g_resources forwards to it): downloaded files written over
// the installed ones, a downloaded executable placed beside this one for the
// launcher, and the digests the scripts compare installed files by. None
// throws: failures are logged and reported as false or an empty result.
class ResourceUpdater
{
public:
    explicit ResourceUpdater(ResourceManager& resources) : m_resources(resources) {}

    // The start-up hand-over to a newer copy (ExecutableLauncher), given the
    // whole argument list.
    bool relaunchNewestExecutable(const std::vector<std::string>& args);
    void updateExecutable(std::string fileName);
    void updateFiles(const std::set<std::string>& fileNames);
    bool writeDownloadedFile(std::string_view name, std::string_view destination, bool lzma);

    std::string fileChecksum(const std::string& path);
    std::map<std::string, std::string> filesChecksums(const std::vector<std::string>& paths);
    std::string selfChecksum();
    std::string fileSha256(std::string_view path);
    std::string fileSha256InWorkDir(std::string_view path);

private:
    ResourceManager& m_resources;
    // CRC-32 texts for the process's lifetime: the executable's, and each
    // path's as first given to fileChecksum.
    std::string m_selfChecksum;
    std::map<std::string, std::string> m_fileChecksums;
};

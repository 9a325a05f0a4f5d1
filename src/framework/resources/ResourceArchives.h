#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

class ResourceManager;

// Downloaded archives and compressed downloads turned into files of the write
// directory (g_resources forwards to it). None throws: failures are logged and
// reported as false or an empty result.
class ResourceArchives
{
public:
    explicit ResourceArchives(ResourceManager& resources) : m_resources(resources) {}

    // Extracts every plain file of a downloaded zip or rar archive below
    // destination; true when at least one file was written.
    bool extractDownloadedArchive(std::string_view name, std::string_view destination, std::string_view rootFilter,
                                  bool stripRoot);
    std::map<std::string, std::string> decompressArchive(std::string_view data);
    std::string createArchive(const std::map<std::string, std::string>& files);

    // Where an archive entry lands below the extraction's destination, or
    // empty when the entry is skipped: outside the root filter, or a path that
    // would leave the destination.
    static std::string mapArchiveEntryPath(std::string_view entryName, std::string_view rootFilter, bool stripRoot);
    // Decodes an .xz or .lzma stream of at most LzmaOutputLimit bytes.
    static bool decompressLzma(std::string_view input, std::string& output);
    static constexpr size_t LzmaOutputLimit = 268435456;

private:
    ResourceManager& m_resources;
};

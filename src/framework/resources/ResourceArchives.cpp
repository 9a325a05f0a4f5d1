/*
 * Unpacks downloaded data in memory: libarchive reads archives entry by entry, and liblzma decodes
 * a single compressed stream. An extraction fetches the archive's bytes from ResourceManager,
 * turns each entry's name into a path below the destination, and hands the unpacked bytes back to
 * ResourceManager to be written. Decoding a stream touches no files and works from string to
 * string. The same limit holds for one decoded stream and for one entry. The write directory must
 * be set before an extraction, because the paths it makes are relative to it.
 */
#include "framework/resources/ResourceArchives.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>
#include <lzma.h>

#include "framework/core/Logger.h"
#include "framework/resources/ResourceManager.h"

namespace {

// Read and decode in steps of this size.
constexpr size_t ChunkSize = 8192;

// One extracted entry is held in memory before it is written; an entry may
// not grow past what a compressed download may expand to, so that a small
// archive cannot exhaust memory.
constexpr size_t ArchiveEntryLimit = ResourceArchives::LzmaOutputLimit;

// The decoder may use no more memory than a dictionary as large as the whole
// permitted output needs, whatever the stream's header asks for.
constexpr uint64_t LzmaMemoryLimit = ResourceArchives::LzmaOutputLimit + 16 * 1024 * 1024;

bool hasDriveLetter(std::string_view path)
{
    // "C:x" counts as well as "C:/x": it has no slash after the colon but still names a place on
    // another drive. The cast is needed because isalpha is undefined for negative char values.
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

using ArchiveReader = std::unique_ptr<archive, decltype(&archive_read_free)>;

std::string archiveErrorText(archive* reader)
{
    const char* text = archive_error_string(reader);
    return text ? text : "unknown error";
}

}

bool ResourceArchives::decompressLzma(std::string_view input, std::string& output)
{
    // Cleared here and on each failure below, so that a caller never sees part of the data.
    output.clear();
    lzma_stream stream = LZMA_STREAM_INIT;
    // The decoder tells .xz from .lzma by the stream's header. Without the flag for concatenated
    // streams it stops at the end of the first one.
    lzma_ret code = lzma_auto_decoder(&stream, LzmaMemoryLimit, 0);
    if (code != LZMA_OK) {
        g_logger.error("Unable to initialize LZMA decoder: {}", static_cast<int>(code));
        return false;
    }

    // The whole input is handed over at once, which is why each lzma_code call can already say
    // LZMA_FINISH.
    stream.next_in = reinterpret_cast<const uint8_t*>(input.data());
    stream.avail_in = input.size();
    uint8_t buffer[ChunkSize];
    while (true) {
        stream.next_out = buffer;
        stream.avail_out = sizeof(buffer);
        // A truncated stream ends here too: once no progress is possible the
        // decoder answers with an error instead of asking for more input.
        code = lzma_code(&stream, LZMA_FINISH);
        if (code != LZMA_OK && code != LZMA_STREAM_END) {
            // The decoder's memory is released only by lzma_end, so each way out after the
            // initialization has to call it.
            lzma_end(&stream);
            output.clear();
            g_logger.error("LZMA decompression failed: {}", static_cast<int>(code));
            return false;
        }
        const size_t produced = sizeof(buffer) - stream.avail_out;
        // Checked before the bytes are added, so output never grows past the limit; exactly
        // LzmaOutputLimit bytes still pass.
        if (output.size() + produced > LzmaOutputLimit) {
            lzma_end(&stream);
            output.clear();
            g_logger.error("LZMA decompression output exceeded limit ({} bytes)", LzmaOutputLimit);
            return false;
        }
        output.append(reinterpret_cast<const char*>(buffer), produced);
        // The call that reports the end may also deliver the last bytes, so this test comes after
        // the append.
        if (code == LZMA_STREAM_END) {
            lzma_end(&stream);
            return true;
        }
    }
}

std::string ResourceArchives::mapArchiveEntryPath(std::string_view entryName, std::string_view rootFilter,
                                                  bool stripRoot)
{
    std::string entry(entryName);
    std::string filter(rootFilter);
    std::replace(entry.begin(), entry.end(), '\\', '/');
    std::replace(filter.begin(), filter.end(), '\\', '/');
    // Removed so that stripRoot finds a real directory first: "./top/a.lua" would otherwise lose
    // only its ".".
    while (entry.starts_with("./"))
        entry.erase(0, 2);
    // A filter made of slashes only gives npos; the smaller value then erases all of it, and it
    // counts as no filter.
    filter.erase(0, std::min(filter.find_first_not_of('/'), filter.size()));
    // A filter without an extension is taken as a directory. The closing slash lets "data" match
    // "data/a.lua" but not "database/a.lua".
    if (!filter.empty() && !std::filesystem::path(filter).has_extension() && !filter.ends_with('/'))
        filter += '/';

    std::string relative;
    if (filter.empty()) {
        relative = entry;
        // The root is the first component, whatever its name: "top/a/b.lua" becomes "a/b.lua",
        // while "b.lua" has none and stays.
        if (stripRoot) {
            const size_t slash = relative.find('/');
            if (slash != std::string::npos)
                relative.erase(0, slash + 1);
        }
    } else {
        // The filter may match at any depth but only at the start of a component: "data/" is found
        // in "pack/data/x.lua" and not in "mydata/x.lua".
        size_t match = entry.find(filter);
        while (match != std::string::npos && match != 0 && entry[match - 1] != '/')
            match = entry.find(filter, match + 1);
        if (match == std::string::npos)
            return {};
        // What stands before the match is always dropped. For "data/" in "pack/data/x.lua" the
        // result is "x.lua" with stripRoot and "data/x.lua" without.
        relative = entry.substr(stripRoot ? match + filter.size() : match);
    }
    if (relative.empty())
        return {};

    // Whatever the archive says, an entry lands below the destination: no
    // absolute path, no drive, no climbing out with "..", and no name that
    // only names a directory.
    const std::string normal = std::filesystem::path(relative).lexically_normal().generic_string();
    // The test needs the normalized text: "a/../x" has become "x" and is accepted, "a/../../x" has
    // become "../x" and is skipped.
    if (normal.empty() || normal == "." || normal == ".." || normal.starts_with("../") || normal.starts_with('/') ||
        hasDriveLetter(normal) || normal.ends_with('/'))
        return {};
    return normal;
}

bool ResourceArchives::extractDownloadedArchive(std::string_view name, std::string_view destination,
                                                std::string_view rootFilter, bool stripRoot)
{
    // The archive is read straight from these bytes, so body is declared before reader and
    // outlives it.
    const std::optional<std::string> body = m_resources.getDownloadedFile(name);
    if (!body) {
        g_logger.error("Cannot find downloaded archive '{}'", name);
        return false;
    }
    if (body->empty()) {
        g_logger.error("Downloaded archive '{}' is empty", name);
        return false;
    }

    const ArchiveReader reader(archive_read_new(), &archive_read_free);
    if (!reader) {
        g_logger.error("Unable to initialize archive reader for '{}'", name);
        return false;
    }
    archive_read_support_format_zip(reader.get());
    archive_read_support_format_rar(reader.get());
    archive_read_support_format_rar5(reader.get());
    archive_read_support_filter_all(reader.get());
    if (archive_read_open_memory(reader.get(), body->data(), body->size()) != ARCHIVE_OK) {
        g_logger.error("Unable to open downloaded archive '{}': {}", name, archiveErrorText(reader.get()));
        return false;
    }

    std::string target = ResourceManager::normalizeRelativePath(destination);
    // An empty destination means the write directory itself; otherwise "mods" and "a.lua" must
    // join as "mods/a.lua".
    if (!target.empty() && !target.ends_with('/'))
        target += '/';

    bool extracted = false;
    while (true) {
        archive_entry* entry = nullptr;
        const int code = archive_read_next_header(reader.get(), &entry);
        if (code == ARCHIVE_EOF)
            return extracted;
        // Even a warning from libarchive ends the extraction. Files written for earlier entries
        // stay.
        if (code != ARCHIVE_OK) {
            g_logger.error("Unable to read archive '{}': {}", name, archiveErrorText(reader.get()));
            return false;
        }

        const char* pathname = archive_entry_pathname_utf8(entry);
        // The UTF-8 name is null when it cannot be converted, and the raw one is tried then. With
        // neither, the name is empty and the entry is skipped.
        if (!pathname)
            pathname = archive_entry_pathname(entry);
        const std::string entryName = pathname ? pathname : "";
        const bool directory = entryName.ends_with('/') || entryName.ends_with('\\');
        // Only plain files are made: a link could point the next entry's
        // write anywhere, and devices or pipes have no place in an update.
        const auto type = archive_entry_filetype(entry);
        // Type 0 means that the archive states no type; such an entry is treated as a plain file.
        const bool plainFile = type == 0 || type == AE_IFREG;
        const std::string relative = mapArchiveEntryPath(entryName, rootFilter, stripRoot);
        if (directory || !plainFile || relative.empty()) {
            archive_read_data_skip(reader.get());
            continue;
        }

        std::string data;
        char buffer[ChunkSize];
        while (true) {
            const la_ssize_t read = archive_read_data(reader.get(), buffer, sizeof(buffer));
            if (read < 0) {
                g_logger.error("Unable to read archive entry '{}' from '{}': {}", entryName, name,
                               archiveErrorText(reader.get()));
                return false;
            }
            if (read == 0)
                break;
            // Counts the bytes really unpacked, not the size the entry's header states.
            if (data.size() + static_cast<size_t>(read) > ArchiveEntryLimit) {
                g_logger.error("Unable to read archive entry '{}' from '{}': {}", entryName, name,
                               fmt::format("entry exceeds {} bytes", ArchiveEntryLimit));
                return false;
            }
            data.append(buffer, static_cast<size_t>(read));
        }
        // Reached only when the entry was read to its end, so a damaged entry writes nothing.
        if (!m_resources.writeFileBytes(target + relative, data.data(), data.size(), true))
            return false;
        extracted = true;
    }
}

std::map<std::string, std::string> ResourceArchives::decompressArchive(std::string_view /*data*/)
{
    return {};
}

std::string ResourceArchives::createArchive(const std::map<std::string, std::string>& /*files*/)
{
    return {};
}

/*
 * Builds a zip in memory in one pass over the entries. Each entry goes to two strings: its local
 * header, name and data to the archive, and a matching central directory record to a second
 * string. That second string is appended after the last entry, followed by the end record that
 * tells a reader where the directory starts.
 */
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

// Builds a zip archive whose entries are stored without compression: enough
// for tests that mount an archive, written from the zip format's description.
inline std::string makeStoredZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string archive;
    std::string directory;
    const auto put16 = [](std::string& out, uint32_t value) {
        out.push_back(static_cast<char>(value & 0xFF));
        out.push_back(static_cast<char>((value >> 8) & 0xFF));
    };
    // Low half first, so the bytes come out little-endian on any host: 0x04034b50 becomes 50 4B 03
    // 04, the "PK" signature.
    const auto put32 = [&](std::string& out, uint32_t value) {
        put16(out, value & 0xFFFF);
        put16(out, value >> 16);
    };

    for (const auto& [name, data] : entries) {
        const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        // Taken before the local header is appended, because the directory record must point at
        // that header. After a first entry with a 5-byte name and 10 bytes of data, the second
        // offset is 30 + 5 + 10 = 45.
        const uint32_t offset = static_cast<uint32_t>(archive.size());
        const uint32_t size = static_cast<uint32_t>(data.size());

        put32(archive, 0x04034b50);
        put16(archive, 20); // version needed
        put16(archive, 0);  // flags
        put16(archive, 0);  // stored
        put16(archive, 0);  // time
        put16(archive, 0x21); // date: 1980-01-01
        put32(archive, crc);
        // Compressed and uncompressed size; they are equal because the data are stored as they
        // are.
        put32(archive, size);
        put32(archive, size);
        put16(archive, static_cast<uint32_t>(name.size()));
        put16(archive, 0);
        archive += name;
        archive += data;

        put32(directory, 0x02014b50);
        put16(directory, 20); // version made by
        put16(directory, 20); // version needed
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, static_cast<uint32_t>(name.size()));
        put16(directory, 0); // extra
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, offset);
        directory += name;
    }

    // Must be read before the directory is appended, or it would point past it.
    const uint32_t directoryOffset = static_cast<uint32_t>(archive.size());
    archive += directory;
    put32(archive, 0x06054b50);
    put16(archive, 0);
    put16(archive, 0);
    // Entries on this disk, then entries in total. With no entries, the 22-byte end record is the
    // whole archive.
    put16(archive, static_cast<uint32_t>(entries.size()));
    put16(archive, static_cast<uint32_t>(entries.size()));
    put32(archive, static_cast<uint32_t>(directory.size()));
    put32(archive, directoryOffset);
    put16(archive, 0);
    return archive;
}

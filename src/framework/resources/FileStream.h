#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/ByteReader.h"

struct PHYSFS_File;

// A binary file of the virtual file system, opened by ResourceManager, with
// little-endian typed reads and writes through the byte cursor. loadIntoMemory switches it to a copy
// in memory (cached mode): reads then never touch the file again, and writes
// collect in memory until flush. Every failure throws stdext::exception
// naming the file.
class FileStream : public std::enable_shared_from_this<FileStream>
{
public:
    // Strings are a 16-bit byte count followed by the bytes; the reader takes
    // at most this many bytes less one.
    static constexpr uint32_t MaxStringLength = 8192;

    FileStream(std::string name, PHYSFS_File* fileHandle, bool writeable);
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;
    ~FileStream();

    void loadIntoMemory();
    bool isCached() const { return m_caching; }
    bool isWriteable() const { return m_writeable; }
    const std::string& getName() const { return m_name; }

    int64_t tell();
    int64_t size();
    void seek(uint32_t position);
    void skip(int32_t count);

    uint8_t getU8();
    uint16_t getU16();
    uint32_t getU32();
    int8_t get8();
    int16_t get16();
    int32_t get32();
    std::string getString();
    // Reads up to count records of size bytes; returns what the file
    // delivered (bytes in file mode, whole records in cached mode).
    uint32_t read(void* buffer, uint32_t size, uint32_t count = 1);

    void addU8(uint8_t value);
    void addU16(uint16_t value);
    void addU32(uint32_t value);
    void write(const void* bytes, uint32_t size);
    void addString(std::string_view text);

    void flush();
    void close();

private:
    [[noreturn]] void fail(std::string_view what) const;
    [[noreturn]] void failWithFileError(std::string_view what) const;
    // One value read by read from a cursor over its bytes: in cached mode the
    // copy's own cursor, in file mode one over the bytes read from the file.
    // Fails with "read failed" when they are not all there.
    template<typename T, typename Read>
    T readValue(Read read);
    void cachedStore(const void* bytes, uint32_t width);

    // Cached mode: the copy and the cursor over it.
    std::vector<uint8_t> m_data;
    stdext::ByteReader m_cursor;
    std::string m_name;
    PHYSFS_File* m_fileHandle;
    bool m_writeable;
    bool m_caching = false;
};

using FileStreamPtr = std::shared_ptr<FileStream>;

/*
 * Reads and writes one PhysFS file in either of two modes: directly on its handle, or on the bytes
 * in m_data with m_cursor as the position. loadIntoMemory switches to the second mode and, for a
 * read-only stream, closes the handle once the bytes are held. Typed values pass through the byte
 * cursor in both modes, so the mode does not change what a value means. A writeable stream keeps
 * its handle when cached, and its bytes reach the file only through flush, which must therefore
 * come before close.
 */
#include "framework/resources/FileStream.h"

#include <algorithm>
#include <limits>

#include "framework/core/ByteWriter.h"
#include "framework/core/Logger.h"
#include "framework/core/stdext/Exception.h"
#include "framework/resources/PhysfsGuard.h"

namespace {

// Shutting PhysFS down closes every handle it gave out: a handle is usable
// only while PhysFS still runs.
bool usable(PHYSFS_File* handle)
{
    return handle && physfsRunning();
}

} // namespace

FileStream::FileStream(std::string name, PHYSFS_File* fileHandle, bool writeable)
    : m_name(std::move(name)), m_fileHandle(fileHandle), m_writeable(writeable)
{}

FileStream::~FileStream()
{
    // An exception that leaves a destructor ends the program, so a failed close is only logged
    // here.
    try {
        close();
    } catch (const std::exception& e) {
        g_logger.error("{}", e.what());
    }
}

// For failures PhysFS knows nothing of, such as a broken limit or an early end of the data;
// failWithFileError adds PhysFS's own reason.
void FileStream::fail(std::string_view what) const
{
    throw stdext::exception("in file '{}': {}", m_name, what);
}

void FileStream::failWithFileError(std::string_view what) const
{
    throw stdext::exception("in file '{}': {}: {}", m_name, what, physfsErrorText());
}

void FileStream::loadIntoMemory()
{
    // The mode changes even when nothing is loaded: a writeable stream begins with an empty copy
    // at position 0. A second call on a loaded read-only stream finds no handle and keeps the
    // copy.
    m_caching = true;
    if (m_writeable || !m_fileHandle)
        return;
    if (!physfsRunning())
        failWithFileError("unable to read file data");

    // Taken before the seek to 0, so that the copy's cursor can stand where the file's did: a
    // stream at byte 10 goes on at byte 10.
    const PHYSFS_sint64 position = PHYSFS_tell(m_fileHandle);
    const PHYSFS_sint64 length = PHYSFS_fileLength(m_fileHandle);
    // The cursor of a copy is 32-bit.
    if (position < 0 || length < 0 || length > std::numeric_limits<uint32_t>::max() || !PHYSFS_seek(m_fileHandle, 0))
        failWithFileError("unable to read file data");
    std::vector<uint8_t> data(static_cast<size_t>(length));
    const PHYSFS_sint64 read = PHYSFS_readBytes(m_fileHandle, data.data(), data.size());
    if (read < 0)
        failWithFileError("unable to read file data");
    // A negative count is an error with a text from PhysFS; a short count is merely an early end
    // and has none.
    if (read != length)
        fail("unable to read file data");
    m_data = std::move(data);
    // The cursor looks into m_data, so it is made only after the bytes have moved there.
    m_cursor = stdext::ByteReader(m_data, static_cast<size_t>(std::min(position, length)));
    PHYSFS_close(m_fileHandle);
    m_fileHandle = nullptr;
}

int64_t FileStream::tell()
{
    if (m_caching)
        return static_cast<int64_t>(m_cursor.position());
    return usable(m_fileHandle) ? PHYSFS_tell(m_fileHandle) : -1;
}

int64_t FileStream::size()
{
    if (m_caching)
        return static_cast<int64_t>(m_data.size());
    return usable(m_fileHandle) ? PHYSFS_fileLength(m_fileHandle) : -1;
}

void FileStream::seek(uint32_t position)
{
    if (m_caching) {
        // Standing exactly at the end is allowed, one byte past it is not.
        if (position > m_cursor.size())
            fail("seek failed");
        m_cursor.seek(position);
        return;
    }
    if (!usable(m_fileHandle) || !PHYSFS_seek(m_fileHandle, position))
        failWithFileError("seek failed");
}

void FileStream::skip(int32_t count)
{
    // Added in 64 bits, so that a target out of range is refused and does not wrap: at position 4
    // a count of -5 gives -1 and fails.
    const int64_t target = tell() + count;
    if (target < 0 || target > std::numeric_limits<uint32_t>::max())
        fail("seek failed");
    seek(static_cast<uint32_t>(target));
}

template<typename T, typename Read>
T FileStream::readValue(Read read)
{
    if (m_caching) {
        if (!m_cursor.canRead(sizeof(T)))
            fail("read failed");
        return read(m_cursor);
    }
    uint8_t bytes[sizeof(T)];
    // Three bytes left for a getU32 fail as a whole, though the file's position may have moved
    // past them; in cached mode the check comes first and the cursor stays.
    if (!usable(m_fileHandle) || PHYSFS_readBytes(m_fileHandle, bytes, sizeof(T)) != static_cast<PHYSFS_sint64>(sizeof(T)))
        failWithFileError("read failed");
    stdext::ByteReader cursor(bytes);
    return read(cursor);
}

uint8_t FileStream::getU8() { return readValue<uint8_t>([](stdext::ByteReader& bytes) { return bytes.readU8(); }); }
uint16_t FileStream::getU16() { return readValue<uint16_t>([](stdext::ByteReader& bytes) { return bytes.readU16(); }); }
uint32_t FileStream::getU32() { return readValue<uint32_t>([](stdext::ByteReader& bytes) { return bytes.readU32(); }); }
// The signed reads keep the bits of the unsigned ones: 0xFF from getU8 becomes -1.
int8_t FileStream::get8() { return static_cast<int8_t>(getU8()); }
int16_t FileStream::get16() { return static_cast<int16_t>(getU16()); }
int32_t FileStream::get32() { return static_cast<int32_t>(getU32()); }

std::string FileStream::getString()
{
    const uint16_t length = getU16();
    if (length == 0)
        return {};
    if (length >= MaxStringLength)
        fail("[FileStream::getString] - Read failed because string is too big");

    // In file mode getU16 above has already thrown if the handle was not usable.
    if (m_fileHandle && !m_caching) {
        std::string text(length, '\0');
        const PHYSFS_sint64 read = PHYSFS_readBytes(m_fileHandle, text.data(), length);
        if (read < 0)
            failWithFileError("read failed");
        // A string cut short by the end of the file is not a string.
        if (read != length)
            fail("read failed");
        return text;
    }

    if (!m_cursor.canRead(length))
        fail("[FileStream::getString] - Read failed");
    return std::string(m_cursor.readView(length));
}

uint32_t FileStream::read(void* buffer, uint32_t size, uint32_t count)
{
    if (!m_caching) {
        // Multiplied in 64 bits, as 65536 records of 65536 bytes already pass the 32-bit range.
        const uint64_t total = static_cast<uint64_t>(size) * count;
        const PHYSFS_sint64 read = usable(m_fileHandle) ? PHYSFS_readBytes(m_fileHandle, buffer, total) : -1;
        if (read < 0)
            failWithFileError("read failed");
        return static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(read), std::numeric_limits<uint32_t>::max()));
    }
    if (size == 0)
        return count;
    uint32_t records = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    // Only whole records are copied: with 10 bytes left and a size of 4, two are delivered and the
    // last 2 bytes stay unread.
    while (records < count && m_cursor.canRead(size)) {
        m_cursor.read(out, size);
        out += size;
        ++records;
    }
    return records;
}

void FileStream::cachedStore(const void* bytes, uint32_t width)
{
    // The cursor of a copy is 32-bit.
    const size_t position = m_cursor.position();
    if (static_cast<uint64_t>(position) + width > std::numeric_limits<uint32_t>::max())
        fail("write failed");
    // Reads and writes share one position: the writer starts at the read cursor, which is then set
    // to where the writer ended.
    stdext::ByteWriter writer(m_data);
    writer.seek(position);
    writer.write(bytes, width);
    // The copy may have moved: the read cursor follows it.
    m_cursor = stdext::ByteReader(m_data, writer.position());
}

void FileStream::addU8(uint8_t value)
{
    write(&value, 1);
}

void FileStream::addU16(uint16_t value)
{
    uint8_t bytes[2];
    stdext::ByteWriter(bytes).writeU16(value);
    write(bytes, sizeof(bytes));
}

void FileStream::addU32(uint32_t value)
{
    uint8_t bytes[4];
    stdext::ByteWriter(bytes).writeU32(value);
    write(bytes, sizeof(bytes));
}

void FileStream::write(const void* bytes, uint32_t size)
{
    if (m_caching) {
        cachedStore(bytes, size);
        return;
    }
    if (!usable(m_fileHandle) || PHYSFS_writeBytes(m_fileHandle, bytes, size) != static_cast<PHYSFS_sint64>(size))
        failWithFileError("write failed");
}

void FileStream::addString(std::string_view text)
{
    // The length field is 16 bits: a longer string would be read back wrong.
    if (text.size() > std::numeric_limits<uint16_t>::max())
        fail("string is too long to be written");
    // No terminator is written: "abc" becomes the bytes 3, 0, 97, 98, 99.
    addU16(static_cast<uint16_t>(text.size()));
    write(text.data(), static_cast<uint32_t>(text.size()));
}

void FileStream::flush()
{
    if (!m_writeable)
        fail("filestream is not writeable");
    // Without a handle, as after close, there is nowhere to write and no error is reported.
    if (!m_fileHandle)
        return;
    if (!physfsRunning())
        failWithFileError("flush failed");
    if (m_caching) {
        // Each flush writes the whole copy again from the start of the file, not just what has
        // changed.
        if (!PHYSFS_seek(m_fileHandle, 0))
            failWithFileError("flush seek failed");
        if (PHYSFS_writeBytes(m_fileHandle, m_data.data(), m_data.size()) != static_cast<PHYSFS_sint64>(m_data.size()))
            failWithFileError("flush write failed");
    }
    if (!PHYSFS_flush(m_fileHandle))
        failWithFileError("flush failed");
}

void FileStream::close()
{
    // A handle that PhysFS closed by shutting down is only forgotten. When PHYSFS_close fails, the
    // file stays open, so the exception leaves before the handle is dropped and the destructor
    // tries once more.
    if (usable(m_fileHandle)) {
        if (!PHYSFS_close(m_fileHandle))
            failWithFileError("close failed");
    }
    m_fileHandle = nullptr;
    m_cursor = {};
    m_data.clear();
}

#include "framework/net/PacketRecorder.h"

#include "framework/core/Clock.h"
#include "framework/core/Logger.h"
#include "framework/net/InputMessage.h"
#include "framework/net/OutputMessage.h"
#include "framework/net/PacketRecordFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lines are collected up to this much before they go to the file.
constexpr size_t WriteSize = 256 * 1024;

// A directory of the current one, made when missing, opened without following
// a symbolic link in its place.
int openRecordsDirectory()
{
    const std::string path(PacketRecordFile::Directory);
    ::mkdir(path.c_str(), 0700);
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A new file under an unused name; O_EXCL also refuses a symbolic link there.
int createTemporaryFile(int directory, const std::string& fileName, std::string& temporaryName)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        uint32_t suffix = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&suffix), sizeof(suffix)) != 1)
            return -1;
        temporaryName = "." + fileName + "." + std::to_string(suffix) + ".part";
        const int file =
            ::openat(directory, temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file >= 0 || errno != EEXIST)
            return file;
    }
    return -1;
}

}

PacketRecorder::PacketRecorder(std::string_view fileName) : m_startTime(g_clock.millis()), m_fileName(fileName)
{
    if (!PacketRecordFile::isPlainFileName(fileName)) {
        g_logger.error("Refused packet record file name '{}': only a plain file name is accepted", fileName);
        return;
    }
    m_directory = openRecordsDirectory();
    if (m_directory < 0)
        return;
    m_file = createTemporaryFile(m_directory, m_fileName, m_temporaryName);
    if (m_file < 0)
        return;
    m_pending.reserve(WriteSize + 1024);
}

PacketRecorder::~PacketRecorder()
{
    finish();
}

void PacketRecorder::recordSent(const OutputMessage& message)
{
    if (m_firstSentPending) {
        m_firstSentPending = false;
        return;
    }
    writeLine('>', message.getBuffer());
}

void PacketRecorder::recordReceived(const InputMessage& message)
{
    // What the parser reads: from the read position to the end.
    const std::string_view buffer = message.getBuffer();
    const auto read = static_cast<size_t>(std::max(message.getReadSize(), 0));
    writeLine('<', buffer.substr(std::min(read, buffer.size())));
}

void PacketRecorder::writeLine(char kind, std::string_view bytes)
{
    if (m_file < 0 || bytes.empty())
        return;
    m_pending.push_back(kind);
    m_pending.push_back(' ');
    char time[24];
    const auto [end, error] = std::to_chars(time, time + sizeof(time), g_clock.millis() - m_startTime);
    m_pending.append(time, end);
    m_pending.push_back(' ');
    PacketRecordFile::appendHex(m_pending, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    m_pending.push_back('\n');
    if (m_pending.size() >= WriteSize)
        writeOut();
}

void PacketRecorder::writeOut()
{
    std::string_view rest = m_pending;
    while (!rest.empty() && !m_failed) {
        const ssize_t written = ::write(m_file, rest.data(), rest.size());
        if (written > 0)
            rest.remove_prefix(static_cast<size_t>(written));
        else if (written < 0 && errno != EINTR)
            fail();
    }
    m_pending.clear();
}

void PacketRecorder::fail()
{
    if (!m_failed)
        m_error = errno;
    m_failed = true;
}

void PacketRecorder::finish()
{
    if (m_file >= 0) {
        writeOut();
        if (!m_failed && ::fsync(m_file) != 0)
            fail();
        if (::close(m_file) != 0 && !m_failed)
            fail();
        m_file = -1;
        if (!m_failed && ::renameat(m_directory, m_temporaryName.c_str(), m_directory, m_fileName.c_str()) != 0)
            fail();
        if (m_failed) {
            ::unlinkat(m_directory, m_temporaryName.c_str(), 0);
            g_logger.error("Unable to write packet record '{}': {}", m_fileName, std::strerror(m_error));
        }
    }
    if (m_directory >= 0) {
        ::close(m_directory);
        m_directory = -1;
    }
}

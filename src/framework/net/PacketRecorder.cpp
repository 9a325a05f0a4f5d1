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
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A directory of the current one, made when missing, opened without following
// a symbolic link in its place.
int openRecordsDirectory()
{
    const std::string path(PacketRecordFile::Directory);
    ::mkdir(path.c_str(), 0700);
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A new file under the name. What had the name before goes first: an older
// record is replaced, and a symbolic link or a hard link there is never
// written through. O_EXCL refuses whatever got there in between.
int createRecordFile(int directory, const std::string& fileName)
{
    ::unlinkat(directory, fileName.c_str(), 0);
    return ::openat(directory, fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC,
                    0600);
}

bool writeAll(int file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(file, bytes.data(), bytes.size());
        if (written > 0)
            bytes.remove_prefix(static_cast<size_t>(written));
        else if (written == 0 || errno != EINTR)
            return false;
    }
    return true;
}

}

PacketRecorder::PacketRecorder(std::string_view fileName) : m_startTime(g_clock.millis()), m_fileName(fileName)
{
    if (!PacketRecordFile::isPlainFileName(fileName)) {
        g_logger.error("Refused packet record file name '{}': only a plain file name is accepted", fileName);
        return;
    }
    const int directory = openRecordsDirectory();
    if (directory < 0)
        return;
    m_file = createRecordFile(directory, m_fileName);
    ::close(directory);
}

PacketRecorder::~PacketRecorder()
{
    if (m_file >= 0) {
        ::fsync(m_file);
        ::close(m_file);
    }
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
    m_line.clear();
    m_line.push_back(kind);
    m_line.push_back(' ');
    char time[24];
    const auto [end, error] = std::to_chars(time, time + sizeof(time), g_clock.millis() - m_startTime);
    m_line.append(time, end);
    m_line.push_back(' ');
    PacketRecordFile::appendHex(m_line, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    m_line.push_back('\n');

    // A longer record would not be replayed at all.
    if (m_written + m_line.size() > PacketRecordFile::MaxFileSize) {
        g_logger.warning("Packet record '{}' reached the {} bytes a replay reads: recording stops", m_fileName,
                         PacketRecordFile::MaxFileSize);
        stopWriting();
        return;
    }
    if (!writeAll(m_file, m_line)) {
        g_logger.error("Unable to write packet record '{}': {}", m_fileName, std::strerror(errno));
        stopWriting();
        return;
    }
    m_written += m_line.size();
}

void PacketRecorder::stopWriting()
{
    ::close(m_file);
    m_file = -1;
    m_line = {};
}

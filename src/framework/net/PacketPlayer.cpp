/*
 * Turns a record file into timed callbacks. The constructor reads and parses the whole file, start
 * fixes the time base and schedules the first step, and each step hands over the entries that are
 * due before it schedules the next. When the received queue is empty or the client logs out, end
 * reports end-of-file and stop then releases the callbacks. The player must be owned by a shared
 * pointer before start, since its scheduled steps refer to it weakly.
 */
#include "framework/net/PacketPlayer.h"

#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/net/NetworkError.h"
#include "framework/net/OutputMessage.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The whole record, or nothing when it cannot be read as a plain file of
// the records directory, or is too large to replay.
std::string readRecord(std::string_view fileName)
{
    // Checked before anything is opened, since a separator or ".." in the name could lead openat
    // out of the records directory.
    if (!PacketRecordFile::isPlainFileName(fileName)) {
        g_logger.error("Refused packet record file name '{}': only a plain file name is accepted", fileName);
        return {};
    }
    // The file is looked up relative to this descriptor, so both opens concern the same directory
    // even if its path is changed in between. O_NOFOLLOW makes either open fail on a symbolic link
    // as the last path component.
    const int directory =
        ::open(std::string(PacketRecordFile::Directory).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0)
        return {};
    // Not blocking: a FIFO in its place must not hang the logic thread.
    const int file = ::openat(directory, std::string(fileName).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    ::close(directory);
    if (file < 0)
        return {};

    std::string text;
    struct stat status = {};
    // Asked of the open descriptor, not the path, so the answer holds for the very file that is
    // read.
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(file);
        return {};
    }
    // Tested before the resize, which allocates as much as the file claims to hold.
    if (static_cast<uint64_t>(status.st_size) > PacketRecordFile::MaxFileSize) {
        g_logger.error("Packet record '{}' is larger than {} bytes: not replayed", fileName,
                       PacketRecordFile::MaxFileSize);
        ::close(file);
        return {};
    }
    text.resize(static_cast<size_t>(status.st_size));
    size_t done = 0;
    // One read may return less than asked for. An interrupted call is repeated; another error or
    // an early end keeps the bytes read so far.
    while (done < text.size()) {
        const ssize_t n = ::read(file, text.data() + done, text.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    // A file that shrank meanwhile gives what it still held.
    text.resize(done);
    ::close(file);
    return text;
}

int64_t saturatingAdd(int64_t a, int64_t b)
{
    int64_t sum;
    // A sum overflows only when both operands have the same sign, so the sign of b tells which
    // limit to return.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

}

PacketPlayer::PacketPlayer(std::string_view fileName)
{
    PacketRecordFile::Contents contents = PacketRecordFile::parse(readRecord(fileName));
    if (contents.tornEnd)
        g_logger.warning("Packet record '{}' ends inside a message: its last line is left out", fileName);
    m_received = std::move(contents.received);
    m_sent = std::move(contents.sent);
}

PacketPlayer::~PacketPlayer()
{
    if (m_pendingEvent)
        m_pendingEvent->cancel();
}

void PacketPlayer::start(PacketCallback onPacket, DisconnectCallback onDisconnect)
{
    m_startTime = g_clock.millis();
    m_packetCallback = std::move(onPacket);
    m_disconnectCallback = std::move(onDisconnect);
    scheduleStep(FirstStepDelay);
}

void PacketPlayer::scheduleStep(int64_t delay)
{
    // An overdue step runs at once. A wait too long for an int is cut short; that step then finds
    // nothing due and schedules another.
    const auto millis = static_cast<int>(std::clamp<int64_t>(delay, 0, std::numeric_limits<int32_t>::max()));
    // Weak, so that a pending event does not keep the player alive.
    const std::weak_ptr<PacketPlayer> weak = static_self_cast<PacketPlayer>();
    m_pendingEvent = g_dispatcher.scheduleEventEx(
        "PacketPlayer::processPackets",
        [weak] {
            if (const auto player = weak.lock())
                player->processPackets();
        },
        millis);
}

void PacketPlayer::processPackets()
{
    int64_t wait = 1;
    while (!m_received.empty()) {
        const PacketRecordFile::Entry& entry = m_received.front();
        // Measured from the start, so late steps do not add up: started at 1000 with an entry at
        // 500, a step at 1200 waits 300. The sum saturates because the file can hold any 64-bit
        // time.
        wait = saturatingAdd(m_startTime, entry.time) - g_clock.millis();
        if (wait > 1)
            break;
        // The callback may stop the replay; the entry leaves the queue first.
        const PacketBytes bytes = entry.bytes;
        m_received.pop_front();
        if (m_packetCallback)
            m_packetCallback(bytes);
    }
    if (m_received.empty()) {
        end();
        return;
    }
    scheduleStep(wait);
}

void PacketPlayer::onClientPacket(const std::shared_ptr<OutputMessage>& message)
{
    // The size is tested before the opcode, because an empty message has no first byte to compare.
    if (message && message->getMessageSize() > 0 && message->getBuffer()[0] == static_cast<char>(LogoutOpcode))
        end();
}

void PacketPlayer::end()
{
    // Called before stop, which clears this callback.
    if (m_disconnectCallback)
        m_disconnectCallback(NetworkError::endOfFile());
    stop();
}

void PacketPlayer::stop()
{
    if (m_pendingEvent) {
        m_pendingEvent->cancel();
        m_pendingEvent = nullptr;
    }
    // The callbacks hold the protocol, which holds this player.
    m_packetCallback = nullptr;
    m_disconnectCallback = nullptr;
}

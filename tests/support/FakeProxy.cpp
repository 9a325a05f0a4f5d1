/*
 * Relays game traffic between one client and game servers on the loopback interface, wrapping it
 * in numbered packets per session. A single thread polls the listener, the client and a socket per
 * session: client packets are recorded, then answered, or forwarded to the session's game socket,
 * and game frames go back as packets. Tests steer it from their own thread with cues that hold
 * pongs, silence it, disturb one relayed frame or send packets directly. The mutex guards the
 * client socket, the links and the records between the two threads.
 */
#include "support/FakeProxy.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::runtime_error systemError(const char* what)
{
    return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Little-endian, so 01 02 00 00 reads as 513. The caller makes sure that four bytes are there. The
// inner cast to uint8_t keeps a byte above 127 from being sign-extended over the higher bits.
uint32_t u32At(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return value;
}

// Loops because send may take only part of the bytes. MSG_NOSIGNAL makes a closed peer an error
// return, not a SIGPIPE that would end the test program; what is left is then dropped.
void writeAll(int socket, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return;
    }
}

constexpr uint32_t CloseId = 0xFFFFFFFF;

}

// The size counts what follows the size field: three 4-byte numbers and the rest. With 5 bytes of
// rest the field holds 17 and the packet is 19 bytes long.
std::string FakeProxy::packet(uint32_t sessionId, uint32_t packetId, uint32_t third, const std::string& rest)
{
    return gamewire::u16(static_cast<uint16_t>(12 + rest.size())) + gamewire::u32(sessionId) + gamewire::u32(packetId) +
        gamewire::u32(third) + rest;
}

std::string FakeProxy::carried(const std::string& bytesAfterSizeField)
{
    return gamewire::u16(static_cast<uint16_t>(bytesAfterSizeField.size())) + bytesAfterSizeField;
}

FakeProxy::FakeProxy()
{
    m_stopEvent = eventfd(0, EFD_CLOEXEC);
    m_wakeEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_stopEvent < 0 || m_wakeEvent < 0 || m_listener < 0)
        throw systemError("socket");
    // The port stays 0, so the kernel picks a free one and getsockname below reads it back.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_listener, 4) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw systemError("listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    // Started last, since serve() uses the descriptors made above at once.
    m_thread = std::thread([this] { serve(); });
}

FakeProxy::~FakeProxy()
{
    // The event wakes the poll, which has no timeout. Only after the join are the sockets closed,
    // so the thread never polls or reads a closed descriptor.
    m_stopping = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_stopEvent, &one, sizeof(one));
    m_thread.join();
    for (auto& [id, link] : m_links)
        if (link.socket >= 0)
            ::close(link.socket);
    if (m_client >= 0)
        ::close(m_client);
    ::close(m_listener);
    ::close(m_stopEvent);
    ::close(m_wakeEvent);
}

// Cues

void FakeProxy::holdPongs(bool held)
{
    std::lock_guard lock(m_mutex);
    m_holdPongs = held;
    // Each ping held back gets its own pong now, so the client receives as many as it asked for.
    if (!held) {
        for (; m_heldPongs > 0; --m_heldPongs)
            writeToClient(packet(0, 0, 0, ""));
    }
}

void FakeProxy::goSilent(bool silent)
{
    std::lock_guard lock(m_mutex);
    m_silent = silent;
}

// Waits for the next frame relayed from a game server, whichever session it belongs to.
void FakeProxy::faultNextRelay(RelayFault fault)
{
    std::lock_guard lock(m_mutex);
    m_fault = fault;
}

// Recorded on arrival, so opening and closing packets are included, as are those dropped for their
// sequence number or ignored while silent.
std::vector<FakeProxy::Packet> FakeProxy::sessionPackets() const
{
    std::lock_guard lock(m_mutex);
    std::vector<Packet> packets;
    for (const Packet& packet : m_received)
        if (packet.sessionId != 0)
            packets.push_back(packet);
    return packets;
}

std::vector<FakeProxy::Packet> FakeProxy::pings() const
{
    std::lock_guard lock(m_mutex);
    std::vector<Packet> packets;
    for (const Packet& packet : m_received)
        if (packet.sessionId == 0)
            packets.push_back(packet);
    return packets;
}

size_t FakeProxy::pingCount() const
{
    return pings().size();
}

// Counts accepted connections since the start, not those open now.
size_t FakeProxy::connectionCount() const
{
    std::lock_guard lock(m_mutex);
    return m_connections;
}

bool FakeProxy::clientClosed() const
{
    std::lock_guard lock(m_mutex);
    return m_clientClosed;
}

void FakeProxy::sendData(uint32_t sessionId, uint32_t sequence, uint32_t acknowledged, const std::string& gameFrame)
{
    sendPacket(sessionId, sequence, acknowledged, gameFrame);
}

void FakeProxy::sendClose(uint32_t sessionId)
{
    sendPacket(sessionId, CloseId, 0, "");
}

void FakeProxy::sendPacket(uint32_t sessionId, uint32_t packetId, uint32_t third, const std::string& rest)
{
    sendRaw(packet(sessionId, packetId, third, rest));
}

void FakeProxy::sendRaw(const std::string& bytes)
{
    std::lock_guard lock(m_mutex);
    writeToClient(bytes);
}

// Shuts down without closing: the serving thread then reads the end of the stream, closes the
// descriptor itself and sets m_clientClosed.
void FakeProxy::dropClient()
{
    std::lock_guard lock(m_mutex);
    if (m_client >= 0)
        ::shutdown(m_client, SHUT_RDWR);
}

// The caller holds m_mutex. Without a client the bytes are dropped.
void FakeProxy::writeToClient(const std::string& bytes)
{
    if (m_client >= 0)
        writeAll(m_client, bytes);
}

// Serving

void FakeProxy::serve()
{
    while (!m_stopping) {
        // Rebuilt each round, as clients and links come and go. The order is fixed: stop, wake,
        // listener, client, then the links from index 4 on, matching the ids in links.
        std::vector<pollfd> fds = {{m_stopEvent, POLLIN, 0}, {m_wakeEvent, POLLIN, 0}, {m_listener, POLLIN, 0}};
        std::vector<uint32_t> links;
        {
            std::lock_guard lock(m_mutex);
            // Without a client this is -1, which poll skips; the entry still keeps its place, so
            // the links' indexes hold.
            fds.push_back({m_client, POLLIN, 0});
            for (const auto& [id, link] : m_links) {
                fds.push_back({link.socket, POLLIN, 0});
                links.push_back(id);
            }
        }
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        if (fds[0].revents)
            return;
        // Reading resets the event's counter; left unread, it would make every later poll return
        // at once.
        if (fds[1].revents) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(m_wakeEvent, &count, sizeof(count));
        }
        if (fds[2].revents) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                const int on = 1;
                setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
                std::lock_guard lock(m_mutex);
                // A new client replaces the old one, and half a packet left from the old one must
                // not be joined to the new stream. The game links stay open.
                if (m_client >= 0)
                    ::close(m_client);
                m_client = client;
                m_clientPending.clear();
                m_clientClosed = false;
                ++m_connections;
            }
            // The descriptors polled may include the client just closed, so the list is built anew
            // before anything is read.
            continue;
        }
        if (fds[3].fd >= 0 && fds[3].revents)
            onClientBytes();
        for (size_t i = 0; i < links.size(); ++i) {
            if (!fds[4 + i].revents)
                continue;
            // Looked up again by id, because a client packet handled just before may have closed
            // the link.
            std::lock_guard lock(m_mutex);
            const auto link = m_links.find(links[i]);
            if (link != m_links.end())
                onGameBytes(link->first, link->second);
        }
    }
}

void FakeProxy::onClientBytes()
{
    std::lock_guard lock(m_mutex);
    char chunk[65536];
    const ssize_t n = ::recv(m_client, chunk, sizeof(chunk), 0);
    if (n <= 0) {
        ::close(m_client);
        m_client = -1;
        m_clientClosed = true;
        return;
    }
    m_clientPending.append(chunk, static_cast<size_t>(n));
    // A read may end inside a packet or hold several. With a size field of 17, the loop waits
    // until 19 bytes are there, takes them off and goes on with the rest.
    while (m_clientPending.size() >= 2) {
        const size_t count = static_cast<uint8_t>(m_clientPending[0]) |
            static_cast<size_t>(static_cast<uint8_t>(m_clientPending[1])) << 8;
        if (m_clientPending.size() < 2 + count)
            break;
        const std::string body = m_clientPending.substr(2, count);
        m_clientPending.erase(0, 2 + count);
        // Too short for the three numbers; skipped without being recorded.
        if (body.size() < 12)
            continue;
        const Packet packet{u32At(body, 0), u32At(body, 4), u32At(body, 8), body.substr(12)};
        m_received.push_back(packet);
        onPacket(packet);
    }
}

// Runs under the lock taken in onClientBytes(). Session 0 is a ping; otherwise the packet id tells
// an opening (0), a close (CloseId) or game data, where it is the sequence number.
void FakeProxy::onPacket(const Packet& packet)
{
    if (m_silent)
        return;
    if (packet.sessionId == 0) {
        if (m_holdPongs)
            ++m_heldPongs;
        else
            writeToClient(FakeProxy::packet(0, 0, 0, ""));
        return;
    }
    if (packet.packetId == CloseId) {
        closeLink(packet.sessionId);
        return;
    }
    if (packet.packetId == 0) {
        // Opening a session id again replaces its link, so the sequence numbers start over.
        closeLink(packet.sessionId);
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // An opening packet carries the game server's port in its third number.
        address.sin_port = htons(static_cast<uint16_t>(packet.third));
        if (packet.third == 0 || ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(socket);
            return;
        }
        m_links[packet.sessionId].socket = socket;
        wake();
        return;
    }
    const auto link = m_links.find(packet.sessionId);
    // Only the next number in order is forwarded. If 3 is expected, 2 and 4 are dropped, while 3
    // passes and makes 4 the next.
    if (link == m_links.end() || packet.packetId != link->second.nextClientSequence)
        return;
    ++link->second.nextClientSequence;
    writeAll(link->second.socket, packet.rest);
}

// The caller holds m_mutex. Takes whole game frames off the link's stream and relays each as one
// packet.
void FakeProxy::onGameBytes(uint32_t sessionId, GameLink& link)
{
    char chunk[65536];
    const ssize_t n = ::recv(link.socket, chunk, sizeof(chunk), 0);
    if (n <= 0) {
        // This erases the link, so the reference must not be used afterwards; sessionId is a copy
        // and still good for the close packet.
        closeLink(sessionId);
        if (!m_silent)
            writeToClient(packet(sessionId, CloseId, 0, ""));
        return;
    }
    link.pending.append(chunk, static_cast<size_t>(n));
    while (link.pending.size() >= 2) {
        const auto sizeField =
            static_cast<uint16_t>(static_cast<uint8_t>(link.pending[0]) | static_cast<uint8_t>(link.pending[1]) << 8);
        // The game's size field need not be a plain byte count, so the wire format's helper
        // converts it; carried() then writes a field that is one.
        const size_t after = gamewire::bytesAfterSizeField(gamewire::WireFormat(), sizeField);
        if (link.pending.size() < 2 + after)
            break;
        const std::string frame = link.pending.substr(2, after);
        link.pending.erase(0, 2 + after);
        relay(sessionId, link, carried(frame));
    }
}

void FakeProxy::relay(uint32_t sessionId, GameLink& link, const std::string& frame)
{
    // Frames arriving while silent are lost: they use up no sequence number and leave a pending
    // fault in place.
    if (m_silent)
        return;
    // The third number acknowledges the last client packet forwarded, one below the next expected.
    const std::string data = packet(sessionId, link.nextServerSequence++, link.nextClientSequence - 1, frame);
    // Taking the fault resets it, so it affects one frame only.
    const RelayFault fault = std::exchange(m_fault, RelayFault::None);
    switch (fault) {
        case RelayFault::Duplicate: writeToClient(data + data); break;
        // The held packet already has its number: if it is 5, the client gets 6 and then 5, once
        // the next frame is relayed without a fault.
        case RelayFault::SwapWithNext: link.heldBack = data; break;
        case RelayFault::None: writeToClient(data + std::exchange(link.heldBack, std::string())); break;
    }
}

// The caller holds m_mutex. An unknown session is left alone, so a repeated close does no harm.
void FakeProxy::closeLink(uint32_t sessionId)
{
    const auto link = m_links.find(sessionId);
    if (link == m_links.end())
        return;
    ::close(link->second.socket);
    m_links.erase(link);
}

void FakeProxy::wake()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeEvent, &one, sizeof(one));
}

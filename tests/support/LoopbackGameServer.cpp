/*
 * Plays scripted TCP connections for tests and records what the client sent. The ServerScript
 * methods only store closures; acceptLoop gives each new connection a copy of the next script and
 * a thread in serve, which runs the closures in order against a ServerSession. Reads and writes
 * wait in poll on the socket together with a stop event, so the destructor can end them. A step
 * leaves early by throwing, and serve turns the exception into fields of the connection's record.
 * Scripts, cues and records are shared between the threads under one mutex.
 */
#include "support/LoopbackGameServer.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The server is stopping: the step in progress ends the script.
struct Stopped
{};

// The client closed or reset the connection.
struct PeerClosed
{
    // What the interrupted readExactly had gathered; serve keeps it as a last Bytes item unless it
    // is empty.
    std::string partial;
};

void setNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Takes its text from errno, so it has to run before another call can change that.
std::runtime_error systemError(const char* what)
{
    return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}

// Script steps

ServerScript& ServerScript::step(Step step)
{
    // Steps run later on the connection's thread and are copied along with the script, so the
    // closures capture their data by value.
    m_steps.push_back(std::move(step));
    return *this;
}

// Takes effect when the step is played, so a script can change the framing halfway.
ServerScript& ServerScript::wire(const gamewire::WireFormat& format)
{
    return step([format](ServerSession& session) { session.format = format; });
}

ServerScript& ServerScript::expectLine()
{
    return step([](ServerSession& session) { session.record({ReceivedItem::Kind::Line, session.readLine(), {}}); });
}

ServerScript& ServerScript::expectFrame()
{
    return step([](ServerSession& session) {
        std::string wire = session.readExactly(2);
        // The low byte comes first: 05 01 on the wire gives 0x0105, which is 261. The casts to
        // uint8_t keep bytes from 0x80 up from turning negative where char is signed.
        const auto sizeField =
            static_cast<uint16_t>(static_cast<uint8_t>(wire[0]) | static_cast<uint8_t>(wire[1]) << 8);
        wire += session.readExactly(gamewire::bytesAfterSizeField(session.format, sizeField));
        session.record({ReceivedItem::Kind::Frame, wire, gamewire::decodeFrame(session.format, wire)});
    });
}

ServerScript& ServerScript::expectFrames(int count)
{
    // Each frame is a step of its own, so stepsDone grows by count, not by one.
    for (int i = 0; i < count; ++i)
        expectFrame();
    return *this;
}

ServerScript& ServerScript::expectBytes(size_t count)
{
    return step([count](ServerSession& session) {
        session.record({ReceivedItem::Kind::Bytes, session.readExactly(count), {}});
    });
}

// The body is framed when the step runs, with the format then in force and the session's single
// writer.
ServerScript& ServerScript::send(std::string body, gamewire::Compression compression)
{
    return step([body = std::move(body), compression](ServerSession& session) {
        session.writeAll(session.writer.frame(session.format, body, compression));
    });
}

ServerScript& ServerScript::sendFault(gamewire::Fault fault, std::string body)
{
    return step([body = std::move(body), fault](ServerSession& session) {
        session.writeAll(session.writer.frame(session.format, body, gamewire::Compression::None, fault));
    });
}

ServerScript& ServerScript::sendTogether(const std::vector<std::string>& bodies)
{
    // The frames are joined first, so the client may find several of them in one read.
    return step([bodies](ServerSession& session) {
        std::string frames;
        for (const std::string& body : bodies)
            frames += session.writer.frame(session.format, body);
        session.writeAll(frames);
    });
}

ServerScript& ServerScript::drip(std::string body)
{
    return step([body = std::move(body)](ServerSession& session) {
        const std::string frame = session.writer.frame(session.format, body);
        // The size field is split too, so the client has to cope with a frame of which it has only
        // one byte.
        for (const char byte : frame) {
            session.writeAll(std::string_view(&byte, 1));
            // Apart in time, so that each byte travels in a segment of its own.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

ServerScript& ServerScript::sendRaw(std::string bytes)
{
    return step([bytes = std::move(bytes)](ServerSession& session) { session.writeAll(bytes); });
}

ServerScript& ServerScript::awaitCue()
{
    return step([](ServerSession& session) { session.waitForCue(); });
}

// No sending step can follow this one, as its send would fail with EPIPE. Expecting steps still
// work.
ServerScript& ServerScript::halfClose()
{
    return step([](ServerSession& session) { ::shutdown(session.socket(), SHUT_WR); });
}

ServerScript& ServerScript::reset()
{
    return step([](ServerSession& session) {
        // Closing with a zero linger time sends a reset instead of an orderly end.
        const linger abort = {1, 0};
        setsockopt(session.socket(), SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
        // The socket is closed at the end of serve. Because the step throws, it is not counted:
        // after expectLine and reset, stepsDone stays 1, scriptDone stays false and failure stays
        // empty.
        throw Stopped{};
    });
}

ServerScript& ServerScript::close()
{
    return step([](ServerSession& session) {
        ::shutdown(session.socket(), SHUT_RDWR);
        throw Stopped{};
    });
}

// Session

bool ServerSession::waitFor(short events)
{
    pollfd fds[2] = {{m_socket, events, 0}, {m_server.m_stopEvent, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw systemError("poll");
        }
        // Checked before the socket, so a stop wins even while data keeps arriving.
        if (fds[1].revents)
            return false;
        // This may also be an error or a hang-up, which poll reports unasked; the recv or send
        // that follows then tells which.
        if (fds[0].revents)
            return true;
    }
}

std::string ServerSession::readExactly(size_t count)
{
    std::string bytes;
    // A count of zero returns at once without touching the socket.
    while (bytes.size() < count) {
        if (!waitFor(POLLIN))
            throw Stopped{};
        char chunk[65536];
        // Never asks for more than is still missing: with 4 of 10 bytes read it asks for at most
        // 6, and the rest waits for the next step.
        const ssize_t n = ::recv(m_socket, chunk, std::min(sizeof(chunk), count - bytes.size()), 0);
        if (n > 0)
            bytes.append(chunk, static_cast<size_t>(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            throw PeerClosed{bytes};
    }
    return bytes;
}

std::string ServerSession::readSome()
{
    for (;;) {
        if (!waitFor(POLLIN))
            throw Stopped{};
        char chunk[65536];
        const ssize_t n = ::recv(m_socket, chunk, sizeof(chunk), 0);
        if (n > 0)
            return std::string(chunk, static_cast<size_t>(n));
        // EAGAIN and EINTR only mean waiting again; an end of stream or any other error means the
        // client is gone.
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            throw PeerClosed{};
    }
}

std::string ServerSession::readLine()
{
    std::string line;
    // Reads byte by byte, since anything taken past the line feed would be lost to the next step.
    while (line.empty() || line.back() != '\n')
        line += readExactly(1);
    return line;
}

void ServerSession::writeAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (!waitFor(POLLOUT))
            throw Stopped{};
        // The kernel may take only part of the bytes, so the loop goes on with the rest.
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the test program.
        const ssize_t n = ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0)
            bytes.remove_prefix(static_cast<size_t>(n));
        else if (errno != EAGAIN && errno != EINTR)
            throw PeerClosed{};
    }
}

void ServerSession::waitForCue()
{
    std::unique_lock lock(m_server.m_mutex);
    // Cues are counted, so one given before the step is reached is not lost: with one cue and none
    // taken the wait ends at once. Connections share the count, and each cue lets a single step
    // pass.
    m_server.m_cueChanged.wait(lock, [this] { return m_server.m_stopping || m_server.m_cuesTaken < m_server.m_cues; });
    if (m_server.m_stopping)
        throw Stopped{};
    ++m_server.m_cuesTaken;
}

void ServerSession::record(ReceivedItem item)
{
    std::lock_guard lock(m_server.m_mutex);
    // Found by index under the lock, because accepting another connection can move the vector's
    // elements.
    m_server.m_records[m_index].received.push_back(std::move(item));
}

// Server

LoopbackGameServer::LoopbackGameServer()
{
    m_stopEvent = eventfd(0, EFD_CLOEXEC);
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_stopEvent < 0 || m_listener < 0)
        throw systemError("socket");
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname then reports.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_listener, 16) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw systemError("listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    setNonBlocking(m_listener);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

LoopbackGameServer::~LoopbackGameServer()
{
    {
        // Changed under the lock, so that a session between testing the flag and falling asleep
        // cannot miss the notification.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_cueChanged.notify_all();
    const uint64_t one = 1;
    // Nobody reads the event, so it stays readable and wakes every polling thread, however late it
    // looks.
    [[maybe_unused]] const ssize_t written = ::write(m_stopEvent, &one, sizeof(one));
    // The acceptor goes first, as it is what adds to m_sessions; after that the list can be walked
    // without the lock. Holding it here would deadlock with sessions that still write to their
    // records.
    m_acceptor.join();
    for (std::thread& session : m_sessions)
        session.join();
    ::close(m_listener);
    ::close(m_stopEvent);
}

void LoopbackGameServer::addScript(ServerScript script)
{
    std::lock_guard lock(m_mutex);
    m_scripts.push_back(std::move(script));
}

void LoopbackGameServer::cue()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_cues;
    }
    m_cueChanged.notify_all();
}

void LoopbackGameServer::limitReceiveBuffer(int bytes)
{
    // Set on the listener, so that the connection starts with the window it
    // can keep.
    setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
}

size_t LoopbackGameServer::connectionCount() const
{
    std::lock_guard lock(m_mutex);
    return m_records.size();
}

ConnectionRecord LoopbackGameServer::record(size_t connection) const
{
    std::lock_guard lock(m_mutex);
    return connection < m_records.size() ? m_records[connection] : ConnectionRecord{};
}

void LoopbackGameServer::acceptLoop()
{
    pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_stopEvent, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        // The listener does not block, so if the connection vanished after poll, or poll was
        // interrupted, this fails and the loop goes back to waiting.
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (socket < 0)
            continue;
        std::lock_guard lock(m_mutex);
        // With two scripts the third connection gets an empty one and goes straight to the silent
        // tail. m_nextScript then stays at 2, so a script added later goes to the connection after
        // that.
        ServerScript script = m_nextScript < m_scripts.size() ? m_scripts[m_nextScript++] : ServerScript();
        const size_t index = m_records.size();
        m_records.emplace_back();
        m_sessions.emplace_back([this, socket, index, script = std::move(script)] { serve(socket, index, script); });
    }
}

void LoopbackGameServer::serve(int socket, size_t index, ServerScript script)
{
    ServerSession session(*this, socket, index);
    const auto note = [&](auto change) {
        std::lock_guard lock(m_mutex);
        change(m_records[index]);
    };
    try {
        for (const ServerScript::Step& step : script.steps()) {
            step(session);
            // Counted after the step has stored its item, so a test that sees the count also finds
            // the item.
            note([](ConnectionRecord& record) { ++record.stepsDone; });
        }
        note([](ConnectionRecord& record) { record.scriptDone = true; });
        // Silent from here on: what still arrives is kept as it comes.
        bool tailStarted = false;
        for (;;) {
            const std::string chunk = session.readSome();
            // The first chunk opens a new item and later ones are appended to it, so the whole
            // tail is one Bytes item.
            note([&](ConnectionRecord& record) {
                if (!tailStarted)
                    record.received.push_back({ReceivedItem::Kind::Bytes, "", {}});
                record.received.back().bytes += chunk;
            });
            tailStarted = true;
        }
    } catch (const Stopped&) {
    } catch (const PeerClosed& closed) {
        note([&](ConnectionRecord& record) {
            record.peerClosed = true;
            // Leaving after the last step is the normal end and no failure.
            if (!record.scriptDone)
                record.failure = "the client closed the connection";
            if (!closed.partial.empty())
                record.received.push_back({ReceivedItem::Kind::Bytes, closed.partial, {}});
        });
    } catch (const std::exception& e) {
        note([&](ConnectionRecord& record) { record.failure = e.what(); });
    }
    ::close(socket);
}

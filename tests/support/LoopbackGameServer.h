#pragma once

#include "support/GameWire.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A game server on 127.0.0.1 for tests: it runs on threads of its own over
// plain POSIX sockets and speaks the wire framing of support/GameWire.h. Each
// accepted connection plays the next script given to the server: a list of
// steps (expect a frame, send a body, misbehave) run in order, recording what
// the client sent. After its last step a connection stays open and silent,
// keeping whatever else arrives, until the client closes it or the server
// stops. Scripts take message bodies as bytes, so the game protocol's tests
// write their opcodes into the bodies and read them out of the record.
//
//     ServerScript script;
//     script.wire(format).expectLine().expectFrame().send(body);
//     LoopbackGameServer server;
//     server.addScript(std::move(script));
//     ... connect to 127.0.0.1:server.port(), poll until server.record(0).stepsDone == 3 ...
//     EXPECT_EQ(server.record(0).received[1].frame.body, ...);
class ServerScript;

struct ReceivedItem
{
    enum class Kind { Line, Frame, Bytes };

    Kind kind;
    // A line with its line feed, raw bytes, or a frame as it came on the wire.
    std::string bytes;
    // For a frame: taken apart under the wire format of its step.
    gamewire::DecodedFrame frame;
};

// What one connection did so far.
struct ConnectionRecord
{
    std::vector<ReceivedItem> received;
    size_t stepsDone = 0;
    bool scriptDone = false;
    // The client closed its side (end of stream, or a reset).
    bool peerClosed = false;
    // Why the script stopped early, or empty.
    std::string failure;
};

class ServerSession;

class ServerScript
{
public:
    using Step = std::function<void(ServerSession&)>;

    // The framing of the steps after this one (default: byte-count layout,
    // no checksum or sequence number, no XTEA).
    ServerScript& wire(const gamewire::WireFormat& format);
    // Reads up to and including a line feed (the world-name line).
    ServerScript& expectLine();
    ServerScript& expectFrame();
    ServerScript& expectFrames(int count);
    ServerScript& expectBytes(size_t count);
    // Frames the body and writes the frame.
    ServerScript& send(std::string body, gamewire::Compression compression = gamewire::Compression::None);
    ServerScript& sendFault(gamewire::Fault fault, std::string body = "\x01");
    // Frames each body and writes them all with one write.
    ServerScript& sendTogether(const std::vector<std::string>& bodies);
    // One framed body, written one byte at a time.
    ServerScript& drip(std::string body);
    ServerScript& sendRaw(std::string bytes);
    // Waits until the test calls LoopbackGameServer::cue.
    ServerScript& awaitCue();
    // Ends the server's sending side; reading goes on.
    ServerScript& halfClose();
    // Drops the connection with a reset.
    ServerScript& reset();
    // Closes the connection in order.
    ServerScript& close();
    // Any step of a test's own.
    ServerScript& step(Step step);

    const std::vector<Step>& steps() const { return m_steps; }

private:
    std::vector<Step> m_steps;
};

class LoopbackGameServer
{
public:
    LoopbackGameServer();
    ~LoopbackGameServer();
    LoopbackGameServer(const LoopbackGameServer&) = delete;
    LoopbackGameServer& operator=(const LoopbackGameServer&) = delete;

    uint16_t port() const { return m_port; }
    // The next accepted connection plays this script; one without a script
    // stays silent.
    void addScript(ServerScript script);
    // Lets one awaitCue step go on.
    void cue();
    // Connections accepted from now on get a receive buffer of about this
    // size, so that a client's large write stays in flight while the server
    // reads nothing.
    void limitReceiveBuffer(int bytes);

    size_t connectionCount() const;
    // A copy of the record of the connection accepted in this place (an empty
    // record before it is accepted).
    ConnectionRecord record(size_t connection) const;

private:
    friend class ServerSession;

    void acceptLoop();
    void serve(int socket, size_t index, ServerScript script);

    int m_listener = -1;
    // Readable once the server stops: every wait of every thread watches it.
    int m_stopEvent = -1;
    uint16_t m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_cueChanged;
    uint64_t m_cues = 0;
    uint64_t m_cuesTaken = 0;
    bool m_stopping = false;
    std::vector<ServerScript> m_scripts;
    size_t m_nextScript = 0;
    std::vector<ConnectionRecord> m_records;
    std::vector<std::thread> m_sessions;
    std::thread m_acceptor;
};

// One connection being served; what a step works with.
class ServerSession
{
public:
    ServerSession(LoopbackGameServer& server, int socket, size_t index)
        : m_server(server), m_socket(socket), m_index(index)
    {}

    gamewire::WireFormat format;
    gamewire::FrameWriter writer;

    // Each throws when the server stops or the client goes away.
    std::string readExactly(size_t count);
    std::string readLine();
    void writeAll(std::string_view bytes);
    // Whatever has arrived, at least one byte.
    std::string readSome();
    void waitForCue();
    void record(ReceivedItem item);
    int socket() const { return m_socket; }

private:
    // Waits until the socket is ready for the events; false once the server stops.
    bool waitFor(short events);

    LoopbackGameServer& m_server;
    int m_socket;
    size_t m_index;
};

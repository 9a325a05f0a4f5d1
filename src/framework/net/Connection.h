#pragma once

#include "framework/lua/LuaObject.h"
#include "framework/net/HostResolver.h"
#include "framework/net/NetworkClock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

class Connection;
using ConnectionPtr = std::shared_ptr<Connection>;

// One TCP connection of the game network. It resolves and connects, reads
// exactly the number of bytes it is asked for, collects everything written
// between two runs of its flush into one socket write, and guards the connect
// phase, each read and each write with a 30-second timer. Every connection
// lives on one shared I/O context that is polled, never run: every callback
// runs inside Connection::poll, on the polling thread. A failure goes to the
// error callback and closes the connection.
class Connection : public LuaObject
{
public:
    using ConnectCallback = std::function<void()>;
    using ErrorCallback = std::function<void(const std::error_code&)>;
    // The bytes stay valid until the callback returns.
    using ReadCallback = std::function<void(const uint8_t* bytes, uint16_t count)>;

    static constexpr std::chrono::seconds Timeout{30};

    Connection();
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void connect(const std::string& host, uint16_t port, ConnectCallback callback);
    // Ignored unless connected. The callback may start the next read.
    void read(uint16_t count, ReadCallback callback);
    // Queues the bytes for the next flush; dropped unless connected.
    void write(const uint8_t* bytes, size_t count);
    // Output already queued still goes out (within the write timer) before
    // the socket shuts down; no callback runs any more.
    void close();

    void setErrorCallback(ErrorCallback callback) { m_errorCallback = std::move(callback); }
    // A read callback the owner can no longer serve is dropped with this.
    void clearReadCallback() { m_readCallback = nullptr; }

    bool isConnected() const { return m_connected; }
    bool isConnecting() const { return m_connecting; }
    const std::error_code& getError() const { return m_error; }
    // Milliseconds since the last completed connect or read; -1 unless connected.
    int64_t ticksSinceLastRead() const;
    // The remote IPv4 address with its first octet in the lowest byte; 0, with
    // an error logged, when the remote end is unknown.
    uint32_t getIp() const;
    // Socket writes started since construction: each flush of collected output is one.
    uint64_t getSocketWriteCount() const { return m_socketWrites; }

    // Runs every ready handler of the shared context, waiting for none. Nothing
    // a handler throws leaves it: such an exception is logged.
    static void poll();
    // Stops the context and drops the pooled output buffers; at shutdown.
    static void stopService();
    // Whether an operation, a timer or posted work is still under way after
    // the last poll: the polling loop polls again soon while it is.
    static bool hasWork();
    // Runs the work in the next poll, on the polling thread, and wakes the
    // logic loop for it. Any thread may post.
    static void post(std::function<void()> work);
    // Where connections get their resolvers; empty for the system's.
    static void setResolverFactory(HostResolver::Factory factory);
    // Tests only: moves the network clock on; timers due by then fire at the
    // next poll.
    static void advanceClock(NetworkClock::duration by);
    // Tests only: the network clock stands still but for advanceClock.
    static void holdClock(bool held);

private:
    friend class Server;

    struct Io;
    using Buffer = std::shared_ptr<std::vector<uint8_t>>;
    // A timer's deadline moves with each operation it guards; the wait itself
    // is only renewed when it fires early, so a busy connection does not
    // cancel and restart a wait for every read.
    struct Deadline
    {
        NetworkClock::time_point at = NetworkClock::time_point::max();
        bool waiting = false;
    };
    enum class TimerKind { Read, Write };

    ConnectionPtr self() { return static_self_cast<Connection>(); }
    // Server side: a connection waiting for an accept counts as connecting;
    // an accepted socket makes it connected.
    void beginAccept();
    void onAccepted(const std::error_code& error, int nativeSocket);
    void onResolved(const std::error_code& error, const std::vector<std::string>& addresses);
    void onConnected(const std::error_code& error);
    void onReadCompleted(const std::error_code& error, size_t buffer);
    void onWriteDelayElapsed();
    void flushPendingWrite();
    void startWrite(Buffer buffer);
    void onWriteCompleted(const std::error_code& error, Buffer buffer);
    // Sets the deadline 30 seconds ahead, and waits for it unless a wait runs.
    void armTimer(TimerKind kind);
    void startWait(TimerKind kind);
    void onTimerExpired(TimerKind kind, const std::error_code& error);
    void reportError(const std::error_code& error);
    // Shuts the socket down once the last queued write has gone out.
    void finishClose();

    ConnectCallback m_connectCallback;
    ErrorCallback m_errorCallback;
    ReadCallback m_readCallback;
    std::unique_ptr<Io> m_io;
    std::unique_ptr<HostResolver> m_resolver;
    Deadline m_readDeadline;
    Deadline m_writeDeadline;
    // Output collected since the last flush, none when empty.
    Buffer m_outputStream;
    // Flushed output waiting behind the write in flight.
    std::vector<Buffer> m_writeQueue;
    bool m_writing = false;
    // Two buffers in turn, so that a read started from a read callback never
    // overwrites the bytes that callback is still looking at.
    std::array<std::vector<uint8_t>, 2> m_inputStreams;
    std::array<uint16_t, 2> m_readSizes{};
    size_t m_nextInput = 0;
    uint16_t m_port = 0;
    bool m_connected = false;
    bool m_connecting = false;
    // Closed by the owner while a write was in flight: the socket stays open
    // for that write and is shut down when it ends.
    bool m_closing = false;
    std::error_code m_error;
    NetworkClock::time_point m_lastActivity;
    uint64_t m_socketWrites = 0;
};

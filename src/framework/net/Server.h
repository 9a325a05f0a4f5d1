#pragma once

#include "framework/lua/LuaObject.h"

#include <cstdint>
#include <memory>

class Server;
using ServerPtr = std::shared_ptr<Server>;

// A listening TCP socket for scripts, on the game network's polled I/O
// context: it listens on every IPv4 address of the machine at the port the
// script asks for, and each acceptNext hands the next incoming connection to
// the script event "onAccept" (connection, error text, error value) as an
// ordinary Connection. Scripts call acceptNext again to take the next one;
// until then further clients wait in the system's backlog.
class Server : public LuaObject
{
public:
    // Made by create; not listening before.
    Server();
    ~Server() override;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Null, with the error line "Failed to initialize server: {}", when the
    // socket cannot be opened, bound or set listening, or the port is outside
    // 0 to 65,535.
    static ServerPtr create(int port);

    void acceptNext();
    // Cancels a pending accept (which then completes with the cancellation
    // error) and closes the socket; throws naming the step that failed.
    void close();
    bool isOpen() const { return m_open; }
    // The port listened on, which the system chose when 0 was asked for.
    uint16_t getLocalPort() const;

private:
    struct Io;

    bool m_open = true;
    std::unique_ptr<Io> m_io;
};

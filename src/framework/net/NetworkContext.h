#pragma once

// The one I/O context of the game network, for the network layer's own
// sources: every connection, resolver and timer lives on it, and
// Connection::poll is the only place that runs its handlers.
namespace boost::asio {
class io_context;
}

boost::asio::io_context& networkContext();

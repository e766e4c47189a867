#pragma once
// The asio socket behind a SocketChannel, for the code that accepts connections.
//
// Every connection has an io_context of its own. On Windows its reads and writes run on that context, on the
// thread that owns the channel, and another thread ends the connection by posting to it (a blocking system
// call that one thread waits in cannot be ended from another on every platform: Wine's sockets, for one,
// ignore a shutdown from outside while a receive waits). On POSIX systems they are plain blocking calls,
// which a shutdown from another thread ends (socket_io_blocking.cpp).

#include <asio.hpp>

#include <atomic>
#include <memory>
#include <mutex>

#include "datasnap/net/socket_channel.h"

namespace brevant::datasnap {

struct SocketChannel::Socket {
  Socket(std::shared_ptr<asio::io_context> ownContext, asio::ip::tcp::socket s)
      : context(std::move(ownContext)), socket(std::move(s)) {}

  // The socket's own; outlives it. Shared with the code that accepted the socket, which may still hold the
  // object it was moved out of: on Windows even a moved-from socket takes its service's lock when it is
  // destroyed, so the context must outlive that object too, on whichever thread it ends.
  std::shared_ptr<asio::io_context> context;
  asio::ip::tcp::socket socket;
  std::atomic<bool> ended{false};
  std::mutex closing;  // POSIX: a shutdown from another thread never meets a socket being closed
};

}  // namespace brevant::datasnap

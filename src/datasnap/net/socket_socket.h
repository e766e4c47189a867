#pragma once
// The asio socket behind a SocketChannel, for the code that accepts connections.
//
// Every connection runs its reads and writes on an io_context of its own, on the thread that owns the
// channel; another thread ends the connection by posting to that context (a blocking system call that one
// thread waits in cannot be ended from another on every platform: Wine's sockets, for one, ignore a shutdown
// from outside while a receive waits).

#include <asio.hpp>

#include <atomic>
#include <memory>

#include "datasnap/net/socket_channel.h"

namespace brevant::datasnap {

struct SocketChannel::Socket {
  Socket(std::unique_ptr<asio::io_context> ownContext, asio::ip::tcp::socket s)
      : context(std::move(ownContext)), socket(std::move(s)) {}

  std::unique_ptr<asio::io_context> context;  // the socket's own; outlives it
  asio::ip::tcp::socket socket;
  std::atomic<bool> ended{false};
};

}  // namespace brevant::datasnap

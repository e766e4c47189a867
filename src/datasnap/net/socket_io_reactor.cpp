// How a connection waits for its bytes, where another thread cannot end a blocking receive reliably (Wine's
// sockets ignore a shutdown from outside while a receive waits): every read and write runs on the socket's
// own io_context, and shutdown() posts its end into that context's wait.

#include <system_error>

#include "datasnap/net/socket_channel.h"
#include "datasnap/net/socket_socket.h"

namespace brevant::datasnap {

using asio::ip::tcp;

std::size_t SocketChannel::readSome(std::span<std::uint8_t> buffer) {
  if (socket_->ended || buffer.empty()) return 0;
  asio::error_code error = asio::error::operation_aborted;
  std::size_t received = 0;
  socket_->socket.async_read_some(asio::buffer(buffer.data(), buffer.size()),
                                  [&](const asio::error_code& e, std::size_t n) {
                                    error = e;
                                    received = n;
                                  });
  socket_->context->restart();
  socket_->context->run();
  return error ? 0 : received;
}

bool SocketChannel::writeAll(std::span<const std::uint8_t> bytes) {
  if (socket_->ended) return false;
  asio::error_code error = asio::error::operation_aborted;
  asio::async_write(socket_->socket, asio::buffer(bytes.data(), bytes.size()),
                    [&](const asio::error_code& e, std::size_t) { error = e; });
  socket_->context->restart();
  socket_->context->run();
  return !error;
}

void SocketChannel::shutdown() noexcept {
  socket_->ended = true;
  try {
    // Runs on the owner's thread, inside its next (or current) wait, which it ends.
    asio::post(*socket_->context, [socket = socket_.get()] {
      asio::error_code ignored;
      socket->socket.cancel(ignored);
      socket->socket.shutdown(tcp::socket::shutdown_both, ignored);
    });
  } catch (...) {
    // Out of memory for the handler: the owner still sees `ended` before its next read or write.
  }
}

void SocketChannel::abort() noexcept {
  socket_->ended = true;
  asio::error_code ignored;
  socket_->socket.set_option(asio::socket_base::linger(true, 0), ignored);
  socket_->socket.close(ignored);
}

}  // namespace brevant::datasnap

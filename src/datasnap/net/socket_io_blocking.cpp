// How a connection waits for its bytes on POSIX systems: plain blocking system calls, one receive or send
// per read or write (a request costs no more system calls than it must). Another thread ends a blocked
// receive with the system's shutdown of the socket, which wakes it at once; the socket's closing is guarded
// so that shutdown never meets a descriptor that was closed meanwhile.

#include <sys/socket.h>

#include <mutex>
#include <system_error>

#include "datasnap/net/socket_channel.h"
#include "datasnap/net/socket_socket.h"

namespace brevant::datasnap {

using asio::ip::tcp;

std::size_t SocketChannel::readSome(std::span<std::uint8_t> buffer) {
  if (socket_->ended || buffer.empty()) return 0;
  asio::error_code error;
  const std::size_t received = socket_->socket.read_some(asio::buffer(buffer.data(), buffer.size()), error);
  return error ? 0 : received;
}

bool SocketChannel::writeAll(std::span<const std::uint8_t> bytes) {
  if (socket_->ended) return false;
  asio::error_code error;
  asio::write(socket_->socket, asio::buffer(bytes.data(), bytes.size()), error);
  return !error;
}

void SocketChannel::shutdown() noexcept {
  socket_->ended = true;
  const std::lock_guard lock(socket_->closing);
  if (socket_->socket.is_open()) ::shutdown(socket_->socket.native_handle(), SHUT_RDWR);
}

void SocketChannel::abort() noexcept {
  socket_->ended = true;
  const std::lock_guard lock(socket_->closing);
  asio::error_code ignored;
  socket_->socket.set_option(asio::socket_base::linger(true, 0), ignored);
  socket_->socket.close(ignored);
}

}  // namespace brevant::datasnap

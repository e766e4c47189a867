#include "bench_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace brevant::bench {
namespace {

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

void setNoDelay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int tryConnectLoopback(std::uint16_t port) {
  // SOCK_CLOEXEC keeps the descriptor from being inherited by programs spawned later, such as the
  // server started with posix_spawn.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
  const sockaddr_in address = loopback(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    // A refusal is reported as -1 instead of an exception, so waitForListener can poll without
    // catching; connectLoopback turns -1 into an error.
    return -1;
  }
  setNoDelay(fd);
  return fd;
}

int connectLoopback(std::uint16_t port) {
  const int fd = tryConnectLoopback(port);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "connect to port " + std::to_string(port));
  return fd;
}

int listenLoopback(std::uint16_t port, int backlog) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
  const int on = 1;
  // SO_REUSEADDR lets the port be bound again while sockets of an earlier run are still in
  // TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  setNoDelay(fd);
  const sockaddr_in address = loopback(port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0) {
    const int error = errno;
    ::close(fd);
    throw std::system_error(error, std::generic_category(), "listen on port " + std::to_string(port));
  }
  return fd;
}

std::uint16_t boundPort(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  // For a socket bound to port 0, this reads back the port the kernel chose.
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

bool sendAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE, which
    // would end the process.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A count of 0 also ends the loop: for recv it means the peer closed the stream before the
    // span was filled.
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

bool receiveExactly(int fd, std::span<std::uint8_t> buffer) {
  while (!buffer.empty()) {
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer = buffer.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

FdChannel::~FdChannel() { ::close(fd_); }

std::size_t FdChannel::readSome(std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    // Only the n bytes actually received are recorded, not the whole buffer.
    if (read_) read_->insert(read_->end(), buffer.data(), buffer.data() + n);
    return static_cast<std::size_t>(n);
  }
}

bool FdChannel::writeAll(std::span<const std::uint8_t> bytes) {
  // The bytes are recorded before they are sent, so a failed send still leaves them in the record.
  if (written_) written_->insert(written_->end(), bytes.begin(), bytes.end());
  return sendAll(fd_, bytes);
}

}  // namespace brevant::bench

#pragma once
// A client's end of a loopback TCP connection for tests that play a badly behaved client: every wait is
// bounded (a server that stops answering shows up as a timeout instead of a hung test), the bytes can go
// out one per send() call, and the connection can be dropped after a given number of bytes written or read,
// with an orderly close or a reset, as a client that vanishes in the middle of a request or of a reply.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <system_error>

#include "datasnap/net/byte_channel.h"

namespace brevant::testing {

class TimedChannel final : public datasnap::ByteChannel {
 public:
  enum class Drop { Close, Reset };
  struct Options {
    std::size_t dropAfterWritten = std::numeric_limits<std::size_t>::max();
    std::size_t dropAfterRead = std::numeric_limits<std::size_t>::max();
    Drop drop = Drop::Reset;
    bool byteAtATime = false;
    std::chrono::milliseconds wait{20000};  // for each read or write to make progress
  };

  // A plain socket connected to 127.0.0.1:port (nothing sent yet). Raises std::system_error.
  static int connectLoopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      const int error = errno;
      ::close(fd);
      throw std::system_error(error, std::generic_category(), "connect");
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
  }

  TimedChannel(std::uint16_t port, Options options) : fd_(connectLoopback(port)), options_(options) {}
  ~TimedChannel() override {
    if (fd_ >= 0) ::close(fd_);
  }
  TimedChannel(const TimedChannel&) = delete;
  TimedChannel& operator=(const TimedChannel&) = delete;

  std::size_t readSome(std::span<std::uint8_t> buffer) override {
    if (fd_ < 0 || buffer.empty()) return 0;
    if (!ready(POLLIN)) return 0;
    const std::size_t allowed = std::min(buffer.size(), options_.dropAfterRead - read_);
    const ssize_t n = ::recv(fd_, buffer.data(), allowed, 0);
    if (n <= 0) return 0;
    read_ += static_cast<std::size_t>(n);
    if (read_ >= options_.dropAfterRead) dropNow();
    return static_cast<std::size_t>(n);
  }

  bool writeAll(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      if (fd_ < 0) return false;
      if (written_ >= options_.dropAfterWritten) {
        dropNow();
        return false;
      }
      std::size_t piece = std::min(bytes.size(), options_.dropAfterWritten - written_);
      if (options_.byteAtATime) piece = 1;
      if (!ready(POLLOUT)) return false;
      const ssize_t n = ::send(fd_, bytes.data(), piece, MSG_NOSIGNAL);
      if (n <= 0) return false;
      written_ += static_cast<std::size_t>(n);
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Drops the connection once `moreWritten` further bytes have gone out or `moreRead` further bytes have
  // come in, whichever is first.
  void dropAfter(std::size_t moreWritten, std::size_t moreRead, Drop how) {
    constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
    options_.dropAfterWritten = moreWritten == kNever ? kNever : written_ + moreWritten;
    options_.dropAfterRead = moreRead == kNever ? kNever : read_ + moreRead;
    options_.drop = how;
  }

  // Ends the connection now, as the options say (a reset, or an orderly close).
  void dropNow() {
    if (fd_ < 0) return;
    if (options_.drop == Drop::Reset) {
      const linger abortive{1, 0};
      ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    }
    ::close(fd_);
    fd_ = -1;
    dropped_ = true;
  }

  // True when a read or write gave up waiting: the server neither answered nor closed in time.
  bool timedOut() const { return timedOut_; }
  bool dropped() const { return dropped_; }
  std::size_t bytesRead() const { return read_; }

 private:
  bool ready(short events) {
    pollfd watched{fd_, events, 0};
    const int n = ::poll(&watched, 1, static_cast<int>(options_.wait.count()));
    if (n == 0) timedOut_ = true;
    return n > 0;
  }

  int fd_;
  Options options_;
  std::size_t read_ = 0;
  std::size_t written_ = 0;
  bool timedOut_ = false;
  bool dropped_ = false;
};

}  // namespace brevant::testing

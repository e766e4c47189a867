#pragma once
// Blocking loopback sockets for the load generator and the echo server, and a ByteChannel over one that can
// record what passes, so that a call's exact request and reply bytes can be captured from the real server.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "datasnap/net/byte_channel.h"

namespace brevant::bench {

using Bytes = std::vector<std::uint8_t>;

// A connected socket to 127.0.0.1:port with no-delay on; -1 when refused.
int tryConnectLoopback(std::uint16_t port);
// As above; raises std::system_error when refused.
int connectLoopback(std::uint16_t port);
// A listening socket on 127.0.0.1:port (0: any free port) with the given backlog.
int listenLoopback(std::uint16_t port, int backlog);
std::uint16_t boundPort(int fd);
void setNoDelay(int fd);

bool sendAll(int fd, std::span<const std::uint8_t> bytes);
// Reads exactly buffer.size() bytes; false when the stream ends first.
bool receiveExactly(int fd, std::span<std::uint8_t> buffer);

class FdChannel final : public datasnap::ByteChannel {
 public:
  explicit FdChannel(int fd) : fd_(fd) {}
  ~FdChannel() override;
  FdChannel(const FdChannel&) = delete;
  FdChannel& operator=(const FdChannel&) = delete;

  std::size_t readSome(std::span<std::uint8_t> buffer) override;
  bool writeAll(std::span<const std::uint8_t> bytes) override;

  int fd() const { return fd_; }
  // While set, what is written and read is appended to these.
  void record(Bytes* written, Bytes* read) {
    written_ = written;
    read_ = read;
  }

 private:
  int fd_;
  Bytes* written_ = nullptr;
  Bytes* read_ = nullptr;
};

}  // namespace brevant::bench

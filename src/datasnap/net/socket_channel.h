#pragma once
// A ByteChannel over a connected TCP socket (asio), for the server's accepted connections and for the client.

#include <cstdint>
#include <memory>
#include <string>

#include "datasnap/net/byte_channel.h"

namespace brevant::datasnap {

class SocketChannel final : public ByteChannel {
 public:
  // Connects to host:port (a name or an address, IPv4 or IPv6), with no-delay on. Raises std::system_error
  // when no address of the host accepts the connection.
  static std::unique_ptr<SocketChannel> connect(const std::string& host, std::uint16_t port);

  ~SocketChannel() override;
  SocketChannel(const SocketChannel&) = delete;
  SocketChannel& operator=(const SocketChannel&) = delete;

  std::size_t readSome(std::span<std::uint8_t> buffer) override;
  bool writeAll(std::span<const std::uint8_t> bytes) override;

  // Ends both directions of the stream: a read or write waiting in the owning thread returns at once, and so
  // does every later one. Safe to call from any thread, any number of times.
  void shutdown() noexcept;
  // Drops the connection at once with a reset, without an orderly close (a peer that vanishes). Owning
  // thread only.
  void abort() noexcept;

  std::string remoteAddress() const;
  std::uint16_t remotePort() const;

  struct Socket;  // the asio socket, kept out of this header
  explicit SocketChannel(std::unique_ptr<Socket> socket);

 private:
  std::unique_ptr<Socket> socket_;
};

}  // namespace brevant::datasnap

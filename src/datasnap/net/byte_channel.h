#pragma once
// A connection's byte stream as the protocol code sees it: blocking reads of whatever has arrived and
// whole writes. The server and the client run their conversations over this, so tests and fuzzers can put
// a scripted stream in place of a socket.

#include <cstddef>
#include <cstdint>
#include <span>

namespace brevant::datasnap {

class ByteChannel {
 public:
  virtual ~ByteChannel() = default;

  // Waits until at least one byte has arrived and copies up to buffer.size() bytes. Returns 0 when the stream
  // has ended (closed by the peer, reset, shut down from this side, or failed).
  virtual std::size_t readSome(std::span<std::uint8_t> buffer) = 0;
  // Sends all of `bytes`; false when the stream can no longer carry them.
  virtual bool writeAll(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace brevant::datasnap

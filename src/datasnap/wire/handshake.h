#pragma once
// The five bytes that open every connection, before the first message. The client asks which transport
// filters the server uses (05 05 05 05 05) and waits for exactly five bytes of answer; a server without
// filters answers 06 00 00 00 00. A client without a filter layer sends its first message straight away,
// so when the five bytes are not the question they are the start of the message stream.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace brevant::datasnap {

inline constexpr std::size_t kHandshakeSize = 5;
inline constexpr std::array<std::uint8_t, kHandshakeSize> kFilterQuery{0x05, 0x05, 0x05, 0x05, 0x05};
inline constexpr std::array<std::uint8_t, kHandshakeSize> kNoFiltersReply{0x06, 0x00, 0x00, 0x00, 0x00};

// The server's side: collects the first five bytes, however they arrive.
class ServerHandshake {
 public:
  // Takes what it still needs from `bytes` and returns how many it took; the rest belongs to the stream.
  std::size_t feed(std::span<const std::uint8_t> bytes);
  bool complete() const { return received_ == kHandshakeSize; }
  bool wasFilterQuery() const;
  // What to send back once complete: the no-filters reply, or nothing.
  std::span<const std::uint8_t> reply() const;
  // Once complete: the bytes that start the message stream (none after a filter query).
  std::span<const std::uint8_t> streamBytes() const;

 private:
  std::array<std::uint8_t, kHandshakeSize> bytes_{};
  std::size_t received_ = 0;
};

// The client's side: what the five bytes of answer mean.
enum class FilterReply {
  NoFilters,      // 06 00 00 00 00
  FiltersOffered, // 06 with a length: the server wants filters this client does not use
  NotAReply,
};
FilterReply classifyFilterReply(std::span<const std::uint8_t, kHandshakeSize> reply);

}  // namespace brevant::datasnap

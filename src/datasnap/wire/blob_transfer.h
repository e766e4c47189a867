#pragma once
// Values too large for one row travel in pieces, pulled by the side that reads them with more_blob:
//  - outgoing: the row carries a first part under a header with the "more" bit; the rest is handed out in
//    chunks of 32736 bytes (what fits in a 32 KiB write buffer after the reply's prefix), the last one marked
//    by a length <= 0 in its data array;
//  - incoming: the first part arrives in the row, every further chunk in a data array, until one whose
//    length is <= 0.
// The bytes are the field's encoded payload (Latin-1/UTF-16 string encoding, stream bytes), so a value is
// decoded only once it is whole.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "datasnap/wire/json_value.h"
#include "datasnap/wire/wire_error.h"

namespace brevant::datasnap {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kBlobChunkSize = 32736;
// Space for the inline part of values in a row: the 32 KiB buffer less 2048 bytes.
inline constexpr std::size_t kDefaultRowBudget = 30720;
// A value is given at least this much room inline, however full the row already is.
inline constexpr std::size_t kMinInlineBytes = 1024;
// A big field's 16-bit length.
inline constexpr std::size_t kMaxInlineBytes = 65535;
// The largest value accepted in pieces from a peer (an ApplyUpdates delta, a long command text).
inline constexpr std::size_t kDefaultMaxIncomingValue = 64u << 20;

struct BlobChunk {
  std::span<const std::uint8_t> bytes;
  bool last = false;

  // The length written in the chunk's data array: positive while more follows, -size for the last one.
  std::int64_t wireLength() const;
};

// The rest of a value after its inline part, handed out chunk by chunk.
class OutgoingBlob {
 public:
  OutgoingBlob(Bytes encoded, std::size_t sentInline, std::size_t chunkSize = kBlobChunkSize);

  bool finished() const { return sent_ >= encoded_.size() && handedOutLast_; }
  std::size_t remaining() const { return encoded_.size() - sent_; }
  // The next chunk; after the last one, finished() is true and further calls give an empty last chunk.
  BlobChunk nextChunk();

 private:
  Bytes encoded_;
  std::size_t sent_;
  std::size_t chunkSize_;
  bool handedOutLast_ = false;
};

// A value being put together from its inline part and the chunks a peer sends.
class IncomingBlob {
 public:
  explicit IncomingBlob(std::span<const std::uint8_t> firstPart, std::size_t maxBytes = kDefaultMaxIncomingValue,
                        std::optional<std::uint64_t> announcedSize = std::nullopt);

  // Adds one chunk as it came in a data array. Fails (SkipMessage) when it makes the value larger than
  // allowed or than announced, or when the value was already complete.
  Expected<Done> add(const RawBlock& chunk);
  bool complete() const { return complete_; }
  const Bytes& bytes() const { return bytes_; }
  Bytes take() { return std::move(bytes_); }

 private:
  Bytes bytes_;
  std::size_t maxBytes_;
  std::optional<std::uint64_t> announcedSize_;
  bool complete_ = false;
};

// The inline room a value gets in a row that already holds `used` bytes, its header (3 bytes) not counted:
// what is left of the budget, at least kMinInlineBytes, at most kMaxInlineBytes.
std::size_t inlineLimit(std::size_t rowBudget, std::size_t used);

}  // namespace brevant::datasnap

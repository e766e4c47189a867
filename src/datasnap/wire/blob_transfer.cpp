/*
 * Carries large encoded values in pieces. OutgoingBlob keeps the whole payload and hands out
 * slices that start after the part already sent inline, marking the slice that reaches the end.
 * IncomingBlob starts from the inline part and appends each chunk a peer sends, checking its
 * length, the size cap and any announced size, until a chunk with length zero or below completes
 * it. inlineLimit decides how much of a value goes inline in a row.
 */
#include "datasnap/wire/blob_transfer.h"

#include <algorithm>

namespace brevant::datasnap {

std::int64_t BlobChunk::wireLength() const {
  const auto size = static_cast<std::int64_t>(bytes.size());
  // For a last chunk of 100 bytes this gives -100. An empty last chunk gives 0, which
  // IncomingBlob::add also takes as the end.
  return last ? -size : size;
}

// The inline count is clamped to the payload size so that remaining() cannot wrap. A value sent
// wholly inline then yields one empty last chunk.
OutgoingBlob::OutgoingBlob(Bytes encoded, std::size_t sentInline, std::size_t chunkSize)
    : encoded_(std::move(encoded)), sent_(std::min(sentInline, encoded_.size())), chunkSize_(chunkSize) {}

BlobChunk OutgoingBlob::nextChunk() {
  // Example: 70000 encoded bytes with 1024 inline give chunks of 32736, 32736 and 3504 bytes. Only
  // the third reaches the end and is marked last.
  const std::size_t size = std::min(chunkSize_, encoded_.size() - sent_);
  BlobChunk chunk{std::span<const std::uint8_t>(encoded_).subspan(sent_, size), false};
  sent_ += size;
  chunk.last = sent_ >= encoded_.size();
  if (chunk.last) handedOutLast_ = true;
  return chunk;
}

IncomingBlob::IncomingBlob(std::span<const std::uint8_t> firstPart, std::size_t maxBytes,
                           std::optional<std::uint64_t> announcedSize)
    : bytes_(firstPart.begin(), firstPart.end()), maxBytes_(maxBytes), announcedSize_(announcedSize) {}

Expected<Done> IncomingBlob::add(const RawBlock& chunk) {
  if (complete_) return skipMessageError(WireErrorKind::MalformedMessage, "a chunk after the last one");
  // Negating in unsigned arithmetic keeps the most negative int64 from overflowing.
  const std::uint64_t declared = chunk.length < 0 ? 0 - static_cast<std::uint64_t>(chunk.length)
                                                  : static_cast<std::uint64_t>(chunk.length);
  // A chunk that is not the last therefore brings at least one byte: a peer cannot keep the exchange going
  // for ever without reaching the size limit.
  if (declared != chunk.bytes.size()) {
    return skipMessageError(WireErrorKind::MalformedMessage, "a chunk whose length does not match its bytes");
  }
  // The constructor does not check the inline part against maxBytes_, so min() turns an already
  // oversized value into zero room instead of wrapping.
  if (chunk.bytes.size() > maxBytes_ - std::min(maxBytes_, bytes_.size())) {
    return skipMessageError(WireErrorKind::ValueTooLarge,
                            "a value of more than " + std::to_string(maxBytes_) + " bytes in pieces");
  }
  if (announcedSize_ && bytes_.size() + chunk.bytes.size() > *announcedSize_) {
    return skipMessageError(WireErrorKind::ValueTooLarge,
                            "more bytes than the announced " + std::to_string(*announcedSize_));
  }
  bytes_.insert(bytes_.end(), chunk.bytes.begin(), chunk.bytes.end());
  // A zero length ends the value just as a negative one does.
  complete_ = chunk.length <= 0;
  if (complete_ && announcedSize_ && bytes_.size() != *announcedSize_) {
    return skipMessageError(WireErrorKind::MalformedMessage,
                            "the value ended at " + std::to_string(bytes_.size()) + " bytes of an announced " +
                                std::to_string(*announcedSize_));
  }
  return Done{};
}

std::size_t inlineLimit(std::size_t rowBudget, std::size_t used) {
  constexpr std::size_t kHeader = 3;
  // Example: a budget of 30720 with 30000 used leaves 717, which is raised to 1024. With nothing
  // used, 30717 is left.
  const std::size_t left = rowBudget > used + kHeader ? rowBudget - used - kHeader : 0;
  return std::min(std::max(left, kMinInlineBytes), kMaxInlineBytes);
}

}  // namespace brevant::datasnap

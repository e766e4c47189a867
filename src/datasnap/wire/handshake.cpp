/*
 * The server side gathers the first five bytes of a connection across any number of feeds and then
 * either answers the filter question or hands the bytes on as the start of the message stream. The
 * client side sorts the five bytes it gets back.
 */
#include "datasnap/wire/handshake.h"

#include <algorithm>

namespace brevant::datasnap {

std::size_t ServerHandshake::feed(std::span<const std::uint8_t> bytes) {
  // Takes at most the room left, so surplus bytes stay with the caller, and once five are held it
  // takes none.
  const std::size_t taken = std::min(bytes.size(), kHandshakeSize - received_);
  std::copy_n(bytes.begin(), taken, bytes_.begin() + static_cast<std::ptrdiff_t>(received_));
  received_ += taken;
  return taken;
}

bool ServerHandshake::wasFilterQuery() const { return complete() && bytes_ == kFilterQuery; }

std::span<const std::uint8_t> ServerHandshake::reply() const {
  if (!wasFilterQuery()) return {};
  return kNoFiltersReply;
}

std::span<const std::uint8_t> ServerHandshake::streamBytes() const {
  if (!complete() || wasFilterQuery()) return {};
  return bytes_;
}

FilterReply classifyFilterReply(std::span<const std::uint8_t, kHandshakeSize> reply) {
  if (std::equal(reply.begin(), reply.end(), kNoFiltersReply.begin())) return FilterReply::NoFilters;
  // A leading 06 that is not the exact no-filters reply counts as an offer of filters.
  if (reply[0] == kNoFiltersReply[0]) return FilterReply::FiltersOffered;
  return FilterReply::NotAReply;
}

}  // namespace brevant::datasnap

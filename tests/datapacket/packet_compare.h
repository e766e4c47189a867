#pragma once
// Value-for-value comparison of two decoded packets (e.g. a binary fixture and its XML twin), listing every
// difference in a form a test can assert on.

#include <cstddef>
#include <string>
#include <vector>

#include "datapacket/packet.h"

namespace brevant::datapacket::testing {

struct Difference {
  static constexpr std::size_t kMetadata = static_cast<std::size_t>(-1);
  std::size_t row = kMetadata;  // 0-based top-level row, or kMetadata
  std::string field;            // column (or property) name in the first packet
  std::string first;            // the value as text
  std::string second;
};

// Values are compared as the XML writer renders them (doubles with 16 digits, blobs in base64, memos as
// text); column types by XML field type; properties by value, not by type word width.
std::vector<Difference> compareValues(const DataPacket& first, const DataPacket& second);
std::string describe(const std::vector<Difference>& differences);

// Number of cells of all rows that hold a value (the comparison's coverage).
std::size_t countValues(const DataPacket& packet);

}  // namespace brevant::datapacket::testing

/*
 * Holds the fixed table of fuzz targets, each pairing a name with its entry function, and finds
 * one by its exact name.
 */
#include <algorithm>
#include <array>

#include "fuzz_entries.h"

namespace brevant::fuzz {

std::span<const Target> targets() {
  static constexpr std::array<Target, 11> kTargets{{
      {"message_reader", messageReader},
      {"request_parser", requestParser},
      {"row_codec", rowCodec},
      {"variant_stream", variantStream},
      {"client_params", clientParams},
      {"binary_packet", binaryPacket},
      {"xml_packet", xmlPacket},
      {"delta_reader", deltaReader},
      {"sql_params", sqlParams},
      {"reg_file", regFile},
      {"dispatcher", dispatcher},
  }};
  return kTargets;
}

// Searches the table in order and returns null for an unknown name; the pointer stays valid
// because the table is static.
const Target* findTarget(std::string_view name) {
  const auto all = targets();
  const auto it = std::find_if(all.begin(), all.end(), [&](const Target& t) { return t.name == name; });
  return it == all.end() ? nullptr : &*it;
}

}  // namespace brevant::fuzz

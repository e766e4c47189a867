#pragma once
// The packet AS_ApplyUpdates returns when rows failed: the delta's columns after six leading ERROR_ columns,
// one row per failed delta row, which the client's Reconcile matches by ERROR_RECORDNO.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "datapacket/packet.h"

namespace brevant::datapacket {

// What the provider decided for the failed row (written as the response + 1).
enum class ResolverResponse : std::uint32_t { Skip = 0, Abort = 1, Merge = 2, Apply = 3, Ignore = 4 };

struct UpdateError {
  std::uint32_t recordNumber = 0;  // Change::recordNumber
  ResolverResponse response = ResolverResponse::Skip;
  std::string message;  // ANSI text; cut to the 255 bytes the column holds
  std::int32_t errorCode = 0;
  // The database's current values of the row, one cell per delta column, when known (a conflict); empty:
  // every field "not changed". Blob and bytes columns are never filled.
  std::vector<Cell> currentValues;
};

// ERROR_RECORDNO ui4, ERROR_RESPONSE ui4, ERROR_MESSAGE string(255), ERROR_CONTEXT string(127),
// ERROR_CATEGORY ui4, ERROR_CODE ui4, then the delta's columns without required/read-only marks; no dataset
// properties.
Metadata errorPacketMetadata(const Metadata& deltaMetadata);

// Rows in the order given; one row per record number (a later error for the same row replaces the earlier).
DataPacket makeErrorPacket(const Metadata& deltaMetadata, std::span<const UpdateError> errors);

inline constexpr std::size_t kErrorPacketLeadingColumns = 6;

}  // namespace brevant::datapacket

#pragma once
// Change sets written back with generated SQL (TDataSetProvider with ResolveToDataSet False, upWhereAll):
// one INSERT, UPDATE or DELETE per changed row, on the target table (update_target.h), identifiers
// quoted, every value bound as a parameter, rows located by the old values of their non-BLOB columns (NULL
// compared with IS NULL). Statement shapes, with CR LF line breaks and a final one:
//   insert into "T"            update "T"  set         delete from "T"
//     ("A", "B")                "A" = ?,               where
//   values                      "B" = ?                 "ID" = ? and
//     (?, ?)                   where                    "OBS" is null
//                               "ID" = ? and ...
//
// A row whose statement touches no row fails with "Record not found or changed by another user"; one that
// touches more than one fails with "Update affected more than 1 record." and its statement is undone
// (each row runs under a savepoint, so the rows written before it stay as they were). A row that changes
// a column of a joined table or an expression fails without being written, since the statement would
// write it to the target table. Rows are applied in delta order until the failures exceed `maxErrors`
// (-1: no limit); a transaction the provider started is then committed when they are within it and rolled
// back otherwise. The failed rows come back in the error packet (ERROR_CODE 1, the message unprefixed).

#include <cstdint>
#include <optional>

#include "datapacket/packet.h"
#include "providers/provider_operations.h"

namespace brevant::providers {

class EntryDataset;

struct ApplyResult {
  std::int32_t errorCount = 0;
  std::optional<datapacket::DataPacket> errors;  // empty when no row failed
};

ApplyResult applyDelta(EntryDataset& dataset, const datapacket::DataPacket& delta, std::int32_t maxErrors);

// AS_RowRequest on a row packet: 1 (foRecord) reads the row's current values by its key, 2 (foBlobs)
// reads BLOBs the packet did not carry, 4 (foDetails) has nothing to do on these datasets. Raises
// "Record not found or changed by another user" or "Unable to find record.  No key specified".
datapacket::DataPacket refreshRow(EntryDataset& dataset, datapacket::DataPacket row, std::int32_t requestType);

}  // namespace brevant::providers

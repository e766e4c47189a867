// AS_RowRequest: reading one row of a client's packet again from the database.

#include "firebird/dataset.h"
#include "providers/entry_dataset.h"
#include "providers/packet_values.h"
#include "providers/provider_errors.h"
#include "providers/sql_resolver.h"
#include "providers/update_target.h"
#include "settings/ascii_case.h"

namespace brevant::providers {
namespace {

namespace dp = datapacket;

// Bits of requestType; no other bit is tested, so a request of 4 alone returns the packet
// unchanged.
constexpr std::int32_t kRefreshRecord = 1;
constexpr std::int32_t kFetchBlobs = 2;

// The key columns of the row: those flagged pfInKey, else the first unique index of the table whose
// columns are all in the packet.
std::vector<std::size_t> keyColumns(EntryDataset& dataset, const UpdateTarget& target) {
  std::vector<std::size_t> keys;
  for (std::size_t i = 0; i < target.columns.size(); ++i) {
    if (target.inKey(i)) keys.push_back(i);
  }
  // Flagged key columns win outright; without a table name no index can be looked up, so the empty
  // list stands.
  if (!keys.empty() || target.table.empty()) return keys;
  for (const TableIndex& index : dataset.uniqueIndexes(target.table)) {
    std::vector<std::size_t> found;
    for (const std::string& column : index.columns) {
      for (std::size_t i = 0; i < target.columns.size(); ++i) {
        if (settings::equalsIgnoringAsciiCase(target.columns[i].name, column)) {
          found.push_back(i);
          break;
        }
      }
    }
    // An index counts only when every one of its columns is in the packet: an index on (A, B) with
    // only A present is passed over for the next one.
    if (found.size() == index.columns.size()) return found;
  }
  return keys;
}

// Reads `wanted` columns of the row located by the old values of `located` columns and stores them in the
// row; no row is a changed record.
void readBack(EntryDataset& dataset, const UpdateTarget& target, const dp::Metadata& metadata, dp::Row& row,
              const std::vector<std::size_t>& wanted, const std::vector<std::size_t>& located) {
  if (wanted.empty()) return;
  std::string sql = "select ";
  for (std::size_t k = 0; k < wanted.size(); ++k) {
    if (k > 0) sql += ", ";
    sql += target.quoted(wanted[k]);
  }
  sql += " from ";
  sql += target.quotedTable;
  sql += " where ";
  std::vector<firebird::Value> values;
  for (std::size_t k = 0; k < located.size(); ++k) {
    const std::size_t i = located[k];
    if (k > 0) sql += " and ";
    sql += target.quoted(i);
    // A null old value is matched with IS NULL, since "= ?" bound to NULL never matches a row.
    if (row.cells.at(i).hasValue()) {
      sql += " = ?";
      values.push_back(statementValue(row.cells[i], metadata.fields[i]));
    } else {
      sql += " is null";
    }
  }
  firebird::Dataset query(dataset.connection());
  query.setCommandText(sql);
  query.open(values);
  // Only the first matching row is read; its values come back in select order, so value k belongs
  // to column wanted[k].
  const std::vector<firebird::Row> found = query.fetch(1);
  query.close();
  if (found.empty()) raiseDatabaseError(error_text::kRecordChanged);
  for (std::size_t k = 0; k < wanted.size(); ++k) {
    row.cells[wanted[k]] = cellForColumn(found[0].at(k), metadata.fields[wanted[k]]);
  }
}

void refreshRecord(EntryDataset& dataset, const UpdateTarget& target, const dp::Metadata& metadata, dp::Row& row) {
  const std::vector<std::size_t> keys = keyColumns(dataset, target);
  if (keys.empty()) raiseDatabaseError(error_text::kNoKey);
  std::vector<std::size_t> wanted;
  for (std::size_t i = 0; i < target.columns.size(); ++i) {
    const TargetColumn& c = target.columns[i];
    // Named columns flagged for update are read back, skipping server-calculated and nested ones.
    if (!c.name.empty() && (c.flags & dp::provider_flags::kInUpdate) != 0 && !c.serverCalc && !c.nested) {
      wanted.push_back(i);
    }
  }
  readBack(dataset, target, metadata, row, wanted, keys);
}

void fetchBlobs(EntryDataset& dataset, const UpdateTarget& target, const dp::Metadata& metadata, dp::Row& row) {
  std::vector<std::size_t> missing;
  std::vector<std::size_t> located;
  for (std::size_t i = 0; i < target.columns.size(); ++i) {
    const dp::Cell& cell = row.cells.at(i);
    if (target.columns[i].blob && !target.columns[i].name.empty() && cell.hasValue() &&
        std::holds_alternative<dp::BlobNotFetched>(cell.value)) {
      missing.push_back(i);
    }
    if (target.inWhere(i)) located.push_back(i);
  }
  if (missing.empty()) return;
  if (located.empty()) raiseDatabaseError(error_text::kNoKey);
  readBack(dataset, target, metadata, row, missing, located);
}

}  // namespace

dp::DataPacket refreshRow(EntryDataset& dataset, dp::DataPacket packet, std::int32_t requestType) {
  // True only when this call opened the dataset, so it is closed again on both the normal and the
  // exception path, and a dataset the caller had open stays open.
  const bool opened = !dataset.active();
  if (opened) dataset.open();
  try {
    if (!packet.rows.empty() && (requestType & (kRefreshRecord | kFetchBlobs)) != 0) {
      const UpdateTarget target = findUpdateTarget(dataset, packet.metadata);
      if (target.table.empty()) raiseDatabaseError(error_text::kNoTableName);
      dp::Row& row = packet.rows.front();
      // Cells are indexed by metadata position below, so a row of another width is refused first.
      if (row.cells.size() != packet.metadata.fields.size()) raiseDatabaseError("Mismatch in datapacket");
      if ((requestType & kRefreshRecord) != 0) refreshRecord(dataset, target, packet.metadata, row);
      // With both bits set, blobs are located by cells that refreshRecord may just have
      // overwritten with current values.
      if ((requestType & kFetchBlobs) != 0) fetchBlobs(dataset, target, packet.metadata, row);
    }
  } catch (...) {
    if (opened) dataset.close();
    throw;
  }
  if (opened) dataset.close();
  return packet;
}

}  // namespace brevant::providers

/*
 * Reads and builds delta packets. readChanges walks the rows in order and pairs each old-values
 * row with the new-values row after it. The Change records it returns point into the packet's
 * rows. DeltaBuilder writes the same pattern: its metadata comes from deltaMetadata, and insert,
 * remove and modify append rows with their record status. Along the way, blobs and empty byte
 * values are turned into NULL. Change::sets and Change::newValue read the cell states those rows
 * carry.
 */
#include "datapacket/delta.h"

#include "datapacket/data_packet_error.h"
#include "settings/ascii_case.h"

namespace brevant::datapacket {
namespace {

// Names are compared ignoring ASCII case. Any other property is kept only when it is marked
// round-trip.
bool keptInDelta(const Property& p) {
  for (const char* name : {"WIDTH", "DECIMALS", "SUBTYPE", "TYPENAME"}) {
    if (settings::equalsIgnoringAsciiCase(p.name, name)) return true;
  }
  return p.roundTrip();
}

// Starts from the same name, type and attributes with the remaining members empty, keeps only the
// delta properties, and recurses so nested columns are trimmed the same way.
FieldDescriptor deltaField(const FieldDescriptor& f) {
  FieldDescriptor d{f.name, f.type, f.attributes, {}, {}, {}};
  for (const Property& p : f.properties) {
    if (keptInDelta(p)) d.properties.push_back(p);
  }
  for (const FieldDescriptor& child : f.children) d.children.push_back(deltaField(child));
  return d;
}

// Only a cell holding a Bytes value of length zero counts; NULL or other cells do not.
bool isEmptyBlob(const Cell& cell) {
  if (!cell.hasValue()) return false;
  const auto* bytes = std::get_if<Bytes>(&cell.value);
  return bytes != nullptr && bytes->empty();
}

// Adds 1 so messages name rows by the same 1-based numbers as Change::recordNumber.
std::string rowText(std::size_t index) { return "delta row " + std::to_string(index + 1); }

}  // namespace

bool Change::sets(std::size_t field) const {
  // A delete has no current row, and a field past the row's end is not set either; both give
  // false.
  if (current == nullptr || field >= current->cells.size()) return false;
  // A field never assigned in an inserted row is "not changed" too: the database default applies.
  const CellState state = current->cells[field].state;
  return state == CellState::Present || state == CellState::Null;
}

const Cell& Change::newValue(std::size_t field) const {
  // A delete carries only old values. at() throws std::out_of_range for a field outside the row.
  if (kind == ChangeKind::Delete) return original->cells.at(field);
  const Cell& cell = current->cells.at(field);
  // In a modification, both "not changed" states fall back to the old-values row. In an insert,
  // the current cell is returned as it is.
  if (kind == ChangeKind::Modify && (cell.state == CellState::NotChanged || cell.state == CellState::NullNotChanged)) {
    return original->cells.at(field);
  }
  return cell;
}

bool isDelta(const Metadata& metadata) {
  const Property* p = metadata.property("DATASET_DELTA");
  // A missing property or one that is not an integer means not a delta; any nonzero integer means
  // a delta.
  return p != nullptr && p->asInteger().value_or(0) != 0;
}

std::vector<Change> readChanges(const DataPacket& delta) {
  if (!isDelta(delta.metadata)) throw DataPacketError("not a delta packet (no DATASET_DELTA)");
  const std::size_t columns = delta.metadata.fields.size();
  std::vector<Change> changes;
  const auto& rows = delta.rows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].cells.size() != columns) throw DataPacketError(rowText(i) + " does not match the columns");
    // Detail-change marks only matter for nested deltas, which are not applied here.
    const std::uint8_t status = rows[i].status & static_cast<std::uint8_t>(~record_status::kDetailsModified);
    const auto number = static_cast<std::uint32_t>(i + 1);
    if (status == record_status::kInserted) {
      changes.push_back({ChangeKind::Insert, number, nullptr, &rows[i]});
    } else if (status == record_status::kDeleted) {
      changes.push_back({ChangeKind::Delete, number, &rows[i], nullptr});
    } else if (status == record_status::kOriginal) {
      // The next row must exist, and after masking its detail bits it must be a modified row;
      // otherwise the pairing is broken.
      if (i + 1 >= rows.size() || (rows[i + 1].status & static_cast<std::uint8_t>(~record_status::kDetailsModified)) !=
                                      record_status::kModified) {
        throw DataPacketError(rowText(i) + " holds old values without a new-values row after it");
      }
      if (rows[i + 1].cells.size() != columns) throw DataPacketError(rowText(i + 1) + " does not match the columns");
      // The change is numbered by its new-values row, hence number + 1. The ++i then skips that
      // row so it is not read again on its own.
      changes.push_back({ChangeKind::Modify, number + 1, &rows[i], &rows[i + 1]});
      ++i;
    } else if (rows[i].status == record_status::kDetailsModified) {
      continue;  // a master row whose only change is in its details
    } else {
      throw DataPacketError(rowText(i) + " has record status " + std::to_string(rows[i].status) +
                            ", which a delta does not use here");
    }
  }
  return changes;
}

Metadata deltaMetadata(const Metadata& packetMetadata) {
  Metadata m;
  for (const FieldDescriptor& f : packetMetadata.fields) m.fields.push_back(deltaField(f));
  for (const Property& p : packetMetadata.properties) {
    if (settings::equalsIgnoringAsciiCase(p.name, "LCID") || p.roundTrip()) m.properties.push_back(p);
  }
  m.properties.push_back(Property::uint32("DATASET_DELTA", 1));
  return m;
}

DeltaBuilder::DeltaBuilder(const Metadata& packetMetadata) { packet_.metadata = deltaMetadata(packetMetadata); }

// Checks the cell count against the delta's columns, then returns a copy with the given status.
Row DeltaBuilder::checked(const Row& row, std::uint8_t status) const {
  if (row.cells.size() != packet_.metadata.fields.size()) throw DataPacketError("row does not match the columns");
  Row out = row;
  out.status = status;
  return out;
}

void DeltaBuilder::insert(const Row& values) {
  Row row = checked(values, record_status::kInserted);
  for (Cell& cell : row.cells) {
    if (isEmptyBlob(cell)) cell = Cell::null();
  }
  packet_.rows.push_back(std::move(row));
}

void DeltaBuilder::remove(const Row& original) {
  Row row = checked(original, record_status::kDeleted);
  for (std::size_t i = 0; i < row.cells.size(); ++i) {
    // A deleted row's blob columns are always sent as NULL, whatever they held.
    if (packet_.metadata.fields[i].typeWord().blob()) row.cells[i] = Cell::null();
  }
  packet_.rows.push_back(std::move(row));
}

void DeltaBuilder::modify(const Row& original, const Row& changed) {
  Row before = checked(original, record_status::kOriginal);
  Row after = checked(changed, record_status::kModified);
  bool anyChange = false;
  for (std::size_t i = 0; i < after.cells.size(); ++i) {
    Cell newCell = after.cells[i];
    if (isEmptyBlob(newCell)) newCell = Cell::null();
    Cell oldCell = before.cells[i];
    if (isEmptyBlob(oldCell)) oldCell = Cell::null();
    // Empty blobs were mapped to NULL on both sides first. So an empty blob changed to NULL
    // compares equal and is written as "not changed".
    if (newCell == oldCell) {
      after.cells[i] = Cell::notChanged();
    } else {
      after.cells[i] = std::move(newCell);
      anyChange = true;
    }
    // The old blob is cleared only after the comparison has used its value.
    if (packet_.metadata.fields[i].typeWord().blob()) before.cells[i] = Cell::null();
  }
  // When no cell differs, neither row is added, so an old-values row is never written without its
  // pair.
  if (!anyChange) return;
  packet_.rows.push_back(std::move(before));
  packet_.rows.push_back(std::move(after));
}

}  // namespace brevant::datapacket

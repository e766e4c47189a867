/*
 * Builds the packet returned when applying a delta fails for some rows. errorPacketMetadata places
 * six fixed ERROR_ columns before copies of the delta's columns, with their required and read-only
 * bits cleared. makeErrorPacket writes one row per error: the six leading values, then one cell
 * per delta column. Rows are deduplicated by record number, and a later error takes over the slot
 * of the first one for that number.
 */
#include "datapacket/error_packet.h"

#include "datapacket/data_packet_error.h"

namespace brevant::datapacket {
namespace {

// These widths are the ones written as WIDTH, and kMessageWidth is also the length messages are
// cut to.
constexpr std::int32_t kMessageWidth = 255;
constexpr std::int32_t kContextWidth = 127;

FieldDescriptor unsignedColumn(std::string name) {
  return FieldDescriptor{std::move(name), makeTypeWord(TypeCode::UInt, 4), 0, {}, {}, {}};
}

// The length prefix is 1 byte for widths below 255 and 2 bytes otherwise, so the context column
// (127) gets 1 and the message column (255) gets 2.
FieldDescriptor stringColumn(std::string name, std::int32_t width) {
  return FieldDescriptor{std::move(name),
                         makeTypeWord(TypeCode::ZString, width < 255 ? 1 : 2, type_bits::kVarying),
                         0,
                         {Property::int32("WIDTH", width)},
                         {},
                         {}};
}

FieldDescriptor withoutMarks(FieldDescriptor f) {
  // Clears only these two attribute bits, and does so at every level of nested columns.
  f.attributes &= static_cast<std::uint16_t>(~(field_attributes::kRequired | field_attributes::kReadOnly));
  for (FieldDescriptor& child : f.children) child = withoutMarks(std::move(child));
  return f;
}

// Columns of these types always go out as "not changed", even when current values are given.
bool neverFilled(const FieldDescriptor& f) {
  return f.typeWord().code() == TypeCode::Bytes || f.typeWord().nestedTable();
}

}  // namespace

Metadata errorPacketMetadata(const Metadata& deltaMetadata) {
  Metadata m;
  m.fields = {unsignedColumn("ERROR_RECORDNO"),
              unsignedColumn("ERROR_RESPONSE"),
              stringColumn("ERROR_MESSAGE", kMessageWidth),
              stringColumn("ERROR_CONTEXT", kContextWidth),
              unsignedColumn("ERROR_CATEGORY"),
              unsignedColumn("ERROR_CODE")};
  for (const FieldDescriptor& f : deltaMetadata.fields) m.fields.push_back(withoutMarks(f));
  return m;
}

DataPacket makeErrorPacket(const Metadata& deltaMetadata, std::span<const UpdateError> errors) {
  DataPacket packet;
  packet.metadata = errorPacketMetadata(deltaMetadata);
  const std::size_t columns = deltaMetadata.fields.size();
  std::vector<std::uint32_t> recordNumbers;
  for (const UpdateError& error : errors) {
    // An empty list is allowed and means no current values; any other list must have one cell per
    // delta column.
    if (!error.currentValues.empty() && error.currentValues.size() != columns) {
      throw DataPacketError("current values do not match the delta's columns");
    }
    Row row;
    // The response is written plus one, so Skip (0) becomes 1 and Ignore (4) becomes 5. Context is
    // always empty and category is always 1. A negative error code wraps through the uint32 cast,
    // so -1 becomes 4294967295.
    row.add(std::uint64_t{error.recordNumber})
        .add(std::uint64_t{static_cast<std::uint32_t>(error.response) + 1})
        .add(error.message.substr(0, kMessageWidth))
        .add(std::string())
        .add(std::uint64_t{1})
        .add(std::uint64_t{static_cast<std::uint32_t>(error.errorCode)});
    for (std::size_t i = 0; i < columns; ++i) {
      // A cell is copied only when values were given, the column is not a bytes or nested column,
      // and the cell is not itself "not changed".
      const bool known = !error.currentValues.empty() && !neverFilled(deltaMetadata.fields[i]) &&
                         error.currentValues[i].state != CellState::NotChanged;
      row.cells.push_back(known ? error.currentValues[i] : Cell::notChanged());
    }
    // recordNumbers[k] belongs to packet.rows[k], so a linear search finds the slot of an earlier
    // error for the same record.
    std::size_t at = 0;
    while (at < recordNumbers.size() && recordNumbers[at] != error.recordNumber) ++at;
    if (at < recordNumbers.size()) {
      packet.rows[at] = std::move(row);
    } else {
      recordNumbers.push_back(error.recordNumber);
      packet.rows.push_back(std::move(row));
    }
  }
  return packet;
}

}  // namespace brevant::datapacket

#pragma once
// The model of a data packet: column descriptors with their properties, dataset properties and rows. The
// binary reader and writer, the XML writer and reader, deltas and error packets all work on this model.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "datapacket/type_word.h"
#include "datapacket/values.h"

namespace brevant::datapacket {

// An "optional parameter" of a column or of a dataset level: a name and a value laid out per its type word.
struct Property {
  std::string name;
  std::uint32_t type = 0;  // type word, round-trip bit included
  // Fixed types: exactly size bytes. Varying types: the bytes after the length prefix. Arrays: the elements
  // (count = data.size() / element size).
  Bytes data;

  bool operator==(const Property&) const = default;

  TypeWord typeWord() const { return TypeWord{type}; }
  bool roundTrip() const { return typeWord().roundTrip(); }

  // The value read as a number: INT, UINT and BOOL of any size.
  std::optional<std::int64_t> asInteger() const;
  // ZSTRING/UNICODE text; a trailing NUL is not part of it (UNICODE is returned as UTF-16LE bytes).
  std::optional<std::string> asText() const;
  // INT/UINT arrays.
  std::optional<std::vector<std::int64_t>> asIntegers() const;

  // The shapes the Delphi provider writes.
  static Property int32(std::string name, std::int32_t value, bool roundTrip = false);    // INT 4 (WIDTH, LCID)
  static Property int8(std::string name, std::int8_t value, bool roundTrip = false);      // INT 1 (PROVFLAGS)
  static Property uint32(std::string name, std::uint32_t value, bool roundTrip = false);  // DATASET_DELTA
  static Property boolean(std::string name, bool value, bool roundTrip = false);          // BOOL 2 (READONLY)
  // ZSTRING with a 2-byte length that counts a trailing NUL (SUBTYPE, ORIGIN, FIELDNAME).
  static Property text(std::string name, std::string_view value, bool roundTrip = false);
  // UINT array of 2- or 4-byte elements (DEFAULT_ORDER, PRIMARY_KEY, UNIQUE_KEY: 1-based column numbers).
  static Property unsignedArray(std::string name, std::span<const std::uint32_t> values, unsigned elementSize,
                                bool roundTrip = false);
};

// Finds a property by name (ASCII letters compare without case).
const Property* findProperty(const std::vector<Property>& properties, std::string_view name);

struct FieldDescriptor {
  std::string name;  // as in the descriptor (at most 31 bytes as we write it; FIELDNAME holds a longer one)
  std::uint32_t type = 0;
  std::uint16_t attributes = 0;
  std::vector<Property> properties;
  // A nested-dataset column: the columns of its level and that level's dataset properties.
  std::vector<FieldDescriptor> children;
  std::vector<Property> childProperties;

  bool operator==(const FieldDescriptor&) const = default;

  TypeWord typeWord() const { return TypeWord{type}; }
  const Property* property(std::string_view propertyName) const { return findProperty(properties, propertyName); }
  // FIELDNAME when present, else name.
  std::string fullName() const;
  std::optional<std::string> subtype() const;
  std::optional<std::int64_t> width() const;
  bool readOnly() const { return (attributes & field_attributes::kReadOnly) != 0; }
  bool required() const { return (attributes & field_attributes::kRequired) != 0; }
};

struct Metadata {
  std::vector<FieldDescriptor> fields;
  std::vector<Property> properties;  // dataset level

  bool operator==(const Metadata&) const = default;

  const Property* property(std::string_view name) const { return findProperty(properties, name); }
  // Index of the top-level column with this name (or FIELDNAME), compared without ASCII case.
  std::optional<std::size_t> fieldIndex(std::string_view name) const;
  // Columns of every level, as the header counts them.
  std::size_t totalColumnCount() const;
};

struct Row;

// Rows of a nested dataset held by a column of the parent row.
struct NestedRows {
  std::vector<Row> rows;
  bool fetched = true;  // false: the packet said "details not fetched" and carried no rows
};
bool operator==(const NestedRows& a, const NestedRows& b);

// A blob whose length word carried the "not fetched" bit; the word is kept as it was.
struct BlobNotFetched {
  std::uint32_t lengthWord = kDelayedBit;
  bool operator==(const BlobNotFetched&) const = default;
};

// Bytes of a column type this model does not interpret (extended floats, BIGDECIMAL, code 0 ...).
struct RawValue {
  Bytes bytes;
  bool operator==(const RawValue&) const = default;
};

// One value; which alternative fits which column type:
//   INT -> int64_t, UINT -> uint64_t, BOOL -> bool, FLOATIEEE 8 -> double, SINGLE -> float, BCD/FMTBCD -> Bcd,
//   DATE/TIME/TIMESTAMP -> Date/Time/DateTime, SQL timestamp -> SqlTimeStamp(Offset), ZSTRING -> std::string
//   (ANSI bytes), UNICODE -> std::u16string, BYTES (fixed, VarBytes, blobs, memos) -> Bytes or BlobNotFetched,
//   nested table -> NestedRows, anything else -> RawValue.
using Value =
    std::variant<std::int64_t, std::uint64_t, bool, double, float, Bcd, Date, Time, DateTime, SqlTimeStamp,
                 SqlTimeStampOffset, std::string, std::u16string, Bytes, BlobNotFetched, NestedRows, RawValue>;

// The two flag bits a row keeps per column.
enum class CellState : std::uint8_t {
  Present = 0,  // a value follows
  Null = 1,
  NotChanged = 2,  // deltas: the field keeps its original value; elsewhere read it as "no value"
  NullNotChanged = 3,
};

struct Cell {
  CellState state = CellState::Null;
  Value value;  // meaningful only when state == Present

  // Defined below Row: a Value holds rows, and clang wants Row complete where a Value is destroyed.
  static Cell of(Value v);
  static Cell null();
  static Cell notChanged();

  bool hasValue() const { return state == CellState::Present; }
  bool isNull() const { return state == CellState::Null; }
  bool isNotChanged() const { return state == CellState::NotChanged; }
};
bool operator==(const Cell& a, const Cell& b);  // values compare only when both cells hold one

struct Row {
  std::uint8_t status = record_status::kUnmodified;
  std::vector<Cell> cells;

  Row& add(Value v) {
    cells.push_back(Cell::of(std::move(v)));
    return *this;
  }
  Row& addNull() {
    cells.push_back(Cell::null());
    return *this;
  }
  Row& addNotChanged() {
    cells.push_back(Cell::notChanged());
    return *this;
  }
};
bool operator==(const Row& a, const Row& b);

inline Cell Cell::of(Value v) { return Cell{CellState::Present, std::move(v)}; }
inline Cell Cell::null() { return Cell{CellState::Null, {}}; }
inline Cell Cell::notChanged() { return Cell{CellState::NotChanged, {}}; }

struct DataPacket {
  Metadata metadata;  // the columns; for a packet without metadata, those of the packet that carried them
  bool includesMetadata = true;
  std::vector<Row> rows;

  bool operator==(const DataPacket&) const = default;
};

}  // namespace brevant::datapacket

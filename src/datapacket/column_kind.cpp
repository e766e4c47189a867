/*
 * Maps a column's type word to the kind of value its cells hold, and gives that value's fixed
 * width in a row. valueKindOf checks in a fixed order: the nested-table flag, then the ADT, array
 * and reference forms it refuses, then varying columns by prefix width, then fixed columns by code
 * and size. Each refusal throws DataPacketError with the column name and the raw word in hex.
 * fixedValueSize expects the kind that valueKindOf returned for the same word.
 */
#include "datapacket/column_kind.h"

#include <cstdio>

#include "datapacket/data_packet_error.h"
#include "datapacket/values.h"

namespace brevant::datapacket {
namespace {

// Prints eight uppercase hex digits after 0x, so 255 becomes 0x000000FF; the 11 characters with
// the terminator fit in the 16-byte buffer.
std::string hex(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

[[noreturn]] void refuse(TypeWord type, const std::string& column, const std::string& why) {
  throw DataPacketError("column '" + column + "': type word " + hex(type.raw) + " " + why);
}

}  // namespace

ValueKind valueKindOf(TypeWord type, const std::string& columnName) {
  const std::uint16_t size = type.size();
  if (type.nestedTable()) {
    // A nested table is checked before anything else, so its size is never looked at; it is
    // refused only if it is also varying or an array.
    if (type.varying() || type.array()) refuse(type, columnName, "is not a valid nested table");
    return ValueKind::Nested;
  }
  if (type.pseudo() || type.array() || type.code() == TypeCode::Adt || type.code() == TypeCode::Array ||
      type.code() == TypeCode::Reference) {
    refuse(type, columnName, "is an ADT, array or reference column, which is not supported");
  }
  // For varying columns the size is the width of the length prefix, not of the value. Codes not
  // listed below fall back to Raw instead of being refused.
  if (type.varying()) {
    if (size != 1 && size != 2 && size != 4)
      refuse(type, columnName, "has a length prefix that is not 1, 2 or 4 bytes");
    switch (type.code()) {
      case TypeCode::ZString:
        return ValueKind::AnsiString;
      case TypeCode::Unicode:
        return ValueKind::WideString;
      case TypeCode::Bytes:
        return ValueKind::Binary;
      default:
        return ValueKind::Raw;
    }
  }
  // Returns the kind when the column's size is one of those listed. Otherwise refuse throws, and
  // because it is noreturn the lambda needs no final return.
  auto requireSize = [&](std::initializer_list<std::uint16_t> sizes, ValueKind kind) {
    for (const std::uint16_t s : sizes) {
      if (s == size) return kind;
    }
    refuse(type, columnName, "has a size that does not fit its type");
  };
  switch (type.code()) {
    case TypeCode::Int:
      return requireSize({1, 2, 4, 8}, ValueKind::Int);
    case TypeCode::UInt:
      return requireSize({1, 2, 4, 8}, ValueKind::UInt);
    case TypeCode::Bool:
      return requireSize({1, 2, 4}, ValueKind::Bool);
    case TypeCode::Float:
      // A Float of any size other than 8 is not refused; it is carried uninterpreted as Raw.
      return size == 8 ? ValueKind::Double : ValueKind::Raw;
    case TypeCode::Single:
      return requireSize({4}, ValueKind::Single);
    // The size in the type word is not checked for BCD, because fixedValueSize always uses
    // Bcd::kSize for this kind.
    case TypeCode::Bcd:
    case TypeCode::FmtBcd:
      return ValueKind::Bcd;
    case TypeCode::Date:
      return requireSize({4}, ValueKind::Date);
    case TypeCode::Time:
      return requireSize({4}, ValueKind::Time);
    case TypeCode::Timestamp:
      return requireSize({8}, ValueKind::DateTime);
    case TypeCode::SqlTimestamp:
      return requireSize({16}, ValueKind::SqlTimeStamp);
    case TypeCode::SqlTimestampOffset:
      return requireSize({20}, ValueKind::SqlTimeStampOffset);
    // A fixed-size Bytes column of any size; its row width comes from the type word.
    case TypeCode::Bytes:
      return ValueKind::Binary;
    default:
      return ValueKind::Raw;
  }
}

std::size_t fixedValueSize(TypeWord type, ValueKind kind) {
  // Returns 0 when the width is not fixed: varying values carry their own length prefix, and
  // nested values are rows of their own.
  if (kind == ValueKind::Nested || type.varying()) return 0;
  if (kind == ValueKind::Bcd) return Bcd::kSize;
  return type.size();
}

}  // namespace brevant::datapacket

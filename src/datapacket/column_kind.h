#pragma once
// Which kind of value a column's type word stands for, i.e. which Value alternative its cells hold and how
// they are laid out in a row. Column types that rows cannot carry here (ADT, arrays, references) are refused.

#include <cstdint>
#include <string>

#include "datapacket/type_word.h"

namespace brevant::datapacket {

enum class ValueKind : std::uint8_t {
  Int,                 // int64_t, size 1/2/4/8
  UInt,                // uint64_t, size 1/2/4/8
  Bool,                // bool, size 1/2/4
  Double,              // double (FLOATIEEE 8)
  Single,              // float
  Bcd,                 // Bcd, always 18 bytes on the wire
  Date,                // Date
  Time,                // Time
  DateTime,            // DateTime
  SqlTimeStamp,        // SqlTimeStamp
  SqlTimeStampOffset,  // SqlTimeStampOffset
  AnsiString,          // std::string, varying
  WideString,          // std::u16string, varying, length in bytes
  Binary,              // Bytes: fixed size, or varying (blobs: BlobNotFetched as well)
  Nested,              // NestedRows
  Raw,                 // RawValue: fixed size or varying, uninterpreted
};

// Throws DataPacketError naming the column when the type word is not one a row can carry.
ValueKind valueKindOf(TypeWord type, const std::string& columnName);

// Fixed number of bytes a value of this column takes in a row, 0 for varying and nested columns.
std::size_t fixedValueSize(TypeWord type, ValueKind kind);

}  // namespace brevant::datapacket

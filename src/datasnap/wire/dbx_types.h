#pragma once
// The DBX vocabulary that parameter and column descriptions carry: data type codes, subtypes, parameter
// directions and flags, with the description tuples of prepare replies and returned tables.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datasnap/wire/json_value.h"

namespace brevant::datasnap {

enum class DbxType : std::int32_t {
  Unknown = 0,
  AnsiString = 1,
  Date = 2,
  Blob = 3,
  Boolean = 4,
  Int16 = 5,
  Int32 = 6,
  Double = 7,
  Bcd = 8,
  FixedBytes = 9,  // "Bytes": fixed-length bytes
  Time = 10,
  DateTime = 11,
  UInt16 = 12,
  UInt32 = 13,
  VarBytes = 15,
  Cursor = 17,
  Int64 = 18,
  UInt64 = 19,
  Adt = 20,
  Array = 21,
  Ref = 22,
  Table = 23,  // TDBXReader, TDataSet, TParams
  TimeStamp = 24,
  Currency = 25,
  WideString = 26,
  Single = 27,
  Int8 = 28,
  UInt8 = 29,
  Object = 30,
  CharArray = 31,
  Interval = 32,
  BinaryBlob = 33,  // TStream, TDBXStreamValue
  DbxConnection = 34,
  Variant = 35,  // OleVariant
  TimeStampOffset = 36,
  JsonValue = 37,
  Callback = 38,
};

namespace dbx_subtype {
inline constexpr std::int32_t None = 0;
inline constexpr std::int32_t Money = 21;
inline constexpr std::int32_t Memo = 22;
inline constexpr std::int32_t Binary = 23;
inline constexpr std::int32_t AutoInc = 29;
inline constexpr std::int32_t Fixed = 31;
inline constexpr std::int32_t WideMemo = 32;
inline constexpr std::int32_t HMemo = 33;
inline constexpr std::int32_t HBinary = 34;
inline constexpr std::int32_t BFile = 36;
inline constexpr std::int32_t User = 40;        // a plain object marshalled as JSON
inline constexpr std::int32_t JsonStream = 41;  // TDBXJSONStream
}  // namespace dbx_subtype

enum class ParameterDirection : std::int32_t { Unknown = 0, In = 1, Out = 2, InOut = 3, Return = 4 };

namespace dbx_parameter_flag {
inline constexpr std::int32_t ValueParameter = 0x100;  // the Pascal type is a TDBX...Value class
inline constexpr std::int32_t LiteralValue = 0x200;    // a literal value follows the tuple
}  // namespace dbx_parameter_flag

// One parameter of a prepare reply (or of a client's own parameter list):
// [dataType, subType, direction, precision, scale, "name", childPosition, size, flags(, literal)].
struct ParameterInfo {
  DbxType dataType = DbxType::Unknown;
  std::int32_t subType = 0;
  ParameterDirection direction = ParameterDirection::In;
  std::int32_t precision = 0;
  std::int32_t scale = 0;
  std::u16string name;
  std::int32_t childPosition = 0;
  std::int32_t size = 0;
  std::int32_t flags = 0;
  std::optional<JsonValue> literal;  // only with dbx_parameter_flag::LiteralValue

  friend bool operator==(const ParameterInfo&, const ParameterInfo&) = default;
};

// One column of a returned table: [name, dataType, subType, precision, scale, size, flags, direction].
struct ColumnInfo {
  std::u16string name;
  DbxType dataType = DbxType::Unknown;
  std::int32_t subType = 0;
  std::int32_t precision = 0;
  std::int32_t scale = 0;
  std::int32_t size = 0;
  std::int32_t flags = 0;
  std::optional<std::int32_t> direction;  // older peers leave it out

  friend bool operator==(const ColumnInfo&, const ColumnInfo&) = default;
};

// What a returned table says about itself: {"fields":[commandHandle, updatable, rowHandle, bcdFormat,
// valueTypeFlags]} and its columns.
struct TableHeader {
  std::int64_t commandHandle = 0;
  bool updatable = false;
  std::optional<std::int64_t> rowHandle;  // older peers send only the first two fields
  std::optional<std::int64_t> bcdFormat;  // 0: BCD values travel as text
  std::optional<bool> valueTypeFlags;     // true: column flags are DBX value-type flags
  std::vector<ColumnInfo> columns;

  friend bool operator==(const TableHeader&, const TableHeader&) = default;
};

}  // namespace brevant::datasnap

#pragma once
// Column descriptors from Delphi field types, the way TDataSetProvider describes a dataset's fields: type word,
// attributes, and the FIELDNAME / PROVFLAGS / ORIGIN / WIDTH / DECIMALS / SUBTYPE properties in its order.
// Independent of any database: the provider layer decides which field type a column becomes.

#include <cstdint>
#include <string>

#include "datapacket/packet.h"

namespace brevant::datapacket {

// Delphi's TFieldType; the ordinals are also what parameter arrays carry.
enum class FieldType : std::int32_t {
  Unknown = 0,
  String = 1,
  Smallint = 2,
  Integer = 3,
  Word = 4,
  Boolean = 5,
  Float = 6,
  Currency = 7,
  Bcd = 8,
  Date = 9,
  Time = 10,
  DateTime = 11,
  FixedBytes = 12,  // ftBytes
  VarBytes = 13,
  AutoInc = 14,
  Blob = 15,
  Memo = 16,
  Graphic = 17,
  FmtMemo = 18,
  ParadoxOle = 19,
  DBaseOle = 20,
  TypedBinary = 21,
  Cursor = 22,
  FixedChar = 23,
  WideString = 24,
  Largeint = 25,
  Adt = 26,
  Array = 27,
  Reference = 28,
  DataSet = 29,
  OraBlob = 30,
  OraClob = 31,
  Variant = 32,
  Interface = 33,
  IDispatch = 34,
  Guid = 35,
  TimeStamp = 36,
  FmtBcd = 37,
  FixedWideChar = 38,
  WideMemo = 39,
  OraTimeStamp = 40,
  OraInterval = 41,
  LongWord = 42,
  Shortint = 43,
  Byte = 44,
  Extended = 45,
  Connection = 46,
  Params = 47,
  Stream = 48,
  TimeStampOffset = 49,
  Object = 50,
  Single = 51,
};

// One field of the dataset behind a provider. The Value alternative its cells take: Smallint, Integer, Word,
// AutoInc, Largeint, Shortint -> int64_t; LongWord, Byte -> uint64_t; Boolean -> bool; Float, Currency ->
// double; Single -> float; Bcd, FmtBcd -> Bcd; Date/Time/DateTime -> Date/Time/DateTime; TimeStamp ->
// SqlTimeStamp; String, FixedChar, Guid -> std::string; WideString, FixedWideChar -> std::u16string;
// FixedBytes, VarBytes and the blob types -> Bytes.
struct FieldDef {
  std::string name;
  FieldType type = FieldType::Unknown;
  std::int32_t size = 0;       // strings: characters; FixedBytes/VarBytes: bytes; blobs: the field's Size (WIDTH)
  std::int32_t precision = 0;  // Bcd/FmtBcd digits (0 means 32)
  std::int32_t scale = 0;      // Bcd/FmtBcd decimal places
  bool required = false;
  bool readOnly = false;
  bool fixedChar = false;  // String/WideString of a CHAR column: SUBTYPE FixedChar
  std::uint8_t providerFlags = provider_flags::kDefault;
  std::string origin;  // ORIGIN, "TABLE.COLUMN"; empty: none
};

// Throws DataPacketError for field types a packet column cannot be made from (ADT, arrays, nested datasets,
// interfaces, ...).
FieldDescriptor describeField(const FieldDef& def);

}  // namespace brevant::datapacket

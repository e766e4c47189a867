#pragma once
// The description of one result column (or output parameter) of a statement, in the logical terms that
// data packets need, with Firebird's own description alongside.

#include <cstdint>
#include <string>

#include "firebird/field_type.h"

namespace brevant::firebird {

struct Column {
  std::string name;  // as the database reports it: the alias, or the column name (upper case when unquoted)
  FieldType type = FieldType::ftUnknown;
  // Delphi's FieldDef.Size: the length of strings, 1 for BLOBs, the scale for ftFMTBcd, 0 otherwise.
  std::int32_t size = 0;
  std::int32_t precision = 0;  // ftFMTBcd: total digits
  std::int32_t scale = 0;      // ftFMTBcd: digits after the decimal point
  bool fixedChar = false;      // CHAR(n): values are padded to the full length
  bool required = false;       // the column cannot be null
  bool readOnly = false;       // an expression, not a column of a table, view or procedure
  std::string relation;        // where the value comes from: table, view or procedure; empty for expressions
  std::string field;           // the column (or output parameter) there
  std::uint32_t charSet = 0;   // Firebird character set id of text values (0 NONE, 4 UTF8, 53 WIN1252, ...)

  // Firebird's description: SQL type (without the null flag), sub-type, length in bytes, scale.
  std::uint32_t sqlType = 0;
  std::int32_t sqlSubType = 0;
  std::uint32_t sqlLength = 0;
  std::int32_t sqlScale = 0;
};

}  // namespace brevant::firebird

#pragma once
// From Firebird's description of a column to its logical field type, size, precision and scale, following
// the type mapping that Delphi clients expect of a Firebird dataset:
//   SMALLINT ftSmallint, INTEGER ftInteger, BIGINT ftLargeint, FLOAT ftSingle, DOUBLE PRECISION ftFloat,
//   NUMERIC/DECIMAL with decimals (or stored as BIGINT) ftFMTBcd, DATE ftDate, TIME ftTime,
//   TIMESTAMP ftTimeStamp, CHAR ftString with fixedChar, VARCHAR ftString (ftWideString on a Unicode
//   connection), BLOB SUB_TYPE TEXT ftMemo (ftWideMemo on a Unicode connection), other BLOBs ftBlob,
//   BOOLEAN ftBoolean; arrays and untyped NULL columns ftUnknown.

#include <optional>

#include "firebird/column.h"

namespace brevant::firebird {

// Firebird's SQL type codes (the message type, without the null flag bit).
namespace sql_type {
inline constexpr std::uint32_t kVarying = 448;
inline constexpr std::uint32_t kText = 452;
inline constexpr std::uint32_t kDouble = 480;
inline constexpr std::uint32_t kFloat = 482;
inline constexpr std::uint32_t kLong = 496;
inline constexpr std::uint32_t kShort = 500;
inline constexpr std::uint32_t kTimeStamp = 510;
inline constexpr std::uint32_t kBlob = 520;
inline constexpr std::uint32_t kDFloat = 530;
inline constexpr std::uint32_t kArray = 540;
inline constexpr std::uint32_t kQuad = 550;
inline constexpr std::uint32_t kTime = 560;
inline constexpr std::uint32_t kDate = 570;
inline constexpr std::uint32_t kInt64 = 580;
inline constexpr std::uint32_t kBoolean = 32764;
inline constexpr std::uint32_t kNull = 32766;
}  // namespace sql_type

inline constexpr std::uint32_t kBlobSubTypeText = 1;

// True when values of this description are exact decimals (Bcd): integer storage with decimals, or a
// BIGINT-stored NUMERIC/DECIMAL without any.
bool isExactDecimal(std::uint32_t sqlType, std::int32_t sqlSubType, std::int32_t sqlScale);

// Fills the logical part of `column` (type, size, precision, scale, fixedChar, readOnly) from its Firebird
// description, which must be set already. `declaredPrecision` is the precision the database declares for
// the column's domain, when it has one; exact decimals without it take the width of their storage (4, 9
// or 18 digits), as expressions do.
void mapColumnType(Column& column, bool unicodeConnection, std::optional<std::int32_t> declaredPrecision);

}  // namespace brevant::firebird

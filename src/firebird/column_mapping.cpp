/*
 * Turns Firebird's description of a column into the logical field type, size, precision and scale
 * held in the same Column. mapColumnType first clears the logical fields and derives readOnly. It
 * then sends exact decimals to mapExactDecimal and every other SQL type through one switch.
 * isExactDecimal is the test that picks between the two paths, and callers also use it to decide
 * whether a declared precision is worth looking up before the mapping.
 */
#include "firebird/column_mapping.h"

#include <algorithm>

namespace brevant::firebird {
namespace {

// Upper bound for ftFMTBcd precision; a larger declared precision is clamped to it.
constexpr std::int32_t kMaxBcdPrecision = 32;

// Digits the integer storage can hold when no precision is declared: 4 for SMALLINT, 9 for
// INTEGER, and 18 for everything else that reaches here, which is BIGINT.
std::int32_t storagePrecision(std::uint32_t sqlType) {
  switch (sqlType) {
    case sql_type::kShort: return 4;
    case sql_type::kLong: return 9;
    default: return 18;
  }
}

void mapExactDecimal(Column& column, std::optional<std::int32_t> declaredPrecision) {
  column.type = FieldType::ftFMTBcd;
  // Firebird gives scale as a negative exponent, so NUMERIC(9,2) arrives with sqlScale -2 and gets
  // scale 2.
  column.scale = -column.sqlScale;
  const std::int32_t precision =
      declaredPrecision && *declaredPrecision > 0 ? *declaredPrecision : storagePrecision(column.sqlType);
  // Precision is at least the scale and at most 32. For example, a BIGINT with scale 4 and no
  // declared precision gets 18, and a declared 40 becomes 32.
  column.precision = std::min(std::max(precision, column.scale), kMaxBcdPrecision);
  column.size = column.scale;
}

}  // namespace

bool isExactDecimal(std::uint32_t sqlType, std::int32_t sqlSubType, std::int32_t sqlScale) {
  switch (sqlType) {
    case sql_type::kShort:
    case sql_type::kLong: return sqlScale < 0;
    // A BIGINT with sub-type 1 or 2 counts as exact even at scale 0; an INTEGER or SMALLINT needs
    // a negative scale.
    case sql_type::kInt64: return sqlScale < 0 || sqlSubType == 1 || sqlSubType == 2;
    default: return false;
  }
}

void mapColumnType(Column& column, bool unicodeConnection, std::optional<std::int32_t> declaredPrecision) {
  // Clears the logical fields first, so a Column that is mapped again keeps nothing from its
  // earlier mapping.
  column.size = 0;
  column.precision = 0;
  column.scale = 0;
  column.fixedChar = false;
  // A column missing either its source relation or its source field counts as an expression and is
  // read-only.
  column.readOnly = column.relation.empty() || column.field.empty();
  if (isExactDecimal(column.sqlType, column.sqlSubType, column.sqlScale)) {
    mapExactDecimal(column, declaredPrecision);
    return;
  }
  const auto length = static_cast<std::int32_t>(column.sqlLength);
  switch (column.sqlType) {
    case sql_type::kShort: column.type = FieldType::ftSmallint; break;
    case sql_type::kLong: column.type = FieldType::ftInteger; break;
    case sql_type::kInt64: column.type = FieldType::ftLargeint; break;
    case sql_type::kFloat: column.type = FieldType::ftSingle; break;
    case sql_type::kDouble:
    case sql_type::kDFloat: column.type = FieldType::ftFloat; break;
    case sql_type::kDate: column.type = FieldType::ftDate; break;
    case sql_type::kTime: column.type = FieldType::ftTime; break;
    case sql_type::kTimeStamp: column.type = FieldType::ftTimeStamp; break;
    case sql_type::kBoolean: column.type = FieldType::ftBoolean; break;
    case sql_type::kText:
    case sql_type::kVarying:
      column.type = unicodeConnection ? FieldType::ftWideString : FieldType::ftString;
      column.fixedChar = column.sqlType == sql_type::kText;
      column.size = length;
      break;
    case sql_type::kBlob:
      if (column.sqlSubType == static_cast<std::int32_t>(kBlobSubTypeText)) {
        column.type = unicodeConnection ? FieldType::ftWideMemo : FieldType::ftMemo;
      } else {
        column.type = FieldType::ftBlob;
      }
      column.size = 1;
      break;
    default: column.type = FieldType::ftUnknown; break;
  }
}

}  // namespace brevant::firebird

// From Firebird's column descriptions to the logical field types Delphi clients expect.

#include <gtest/gtest.h>

#include "firebird/column_mapping.h"

namespace brevant::firebird {
namespace {

// One row of the table: the Firebird description passed to mapColumnType (type, sub-type, length,
// scale, declared precision, whether the connection is unicode), followed by the expected field
// type, size, precision, decimals and fixed-char flag.
struct MappingCase {
  const char* what;
  std::uint32_t sqlType;
  std::int32_t subType;
  std::uint32_t length;
  std::int32_t scale;
  std::optional<std::int32_t> declaredPrecision;
  bool unicode;
  FieldType type;
  std::int32_t size, precision, decimals;
  bool fixedChar;
};

TEST(ColumnMappingTest, MapsEveryFirebirdTypeToItsFieldType) {
  using namespace sql_type;
  // An empty optional stands for a column with no declared precision.
  const std::optional<std::int32_t> none;
  // Firebird scales are negative and come out as positive decimals: NUMERIC(9,2) on INTEGER has
  // scale -2 and expects ftFMTBcd with precision 9 and 2 decimals. Without a declared precision,
  // and with 0 counted as none, precision follows the storage, 18 for INT64 and 9 for INTEGER. A
  // scale of 0 on INTEGER stays ftInteger, but NUMERIC(18,0) on INT64 becomes ftFMTBcd. String
  // sizes are byte lengths, so VARCHAR(10) on UTF8 expects 40, and every blob expects size 1.
  const MappingCase cases[] = {
      {"SMALLINT", kShort, 0, 2, 0, none, false, FieldType::ftSmallint, 0, 0, 0, false},
      {"INTEGER", kLong, 0, 4, 0, none, false, FieldType::ftInteger, 0, 0, 0, false},
      {"NUMERIC(9,0) on INTEGER stays an integer", kLong, 1, 4, 0, 9, false, FieldType::ftInteger, 0, 0, 0, false},
      {"BIGINT", kInt64, 0, 8, 0, none, false, FieldType::ftLargeint, 0, 0, 0, false},
      {"NUMERIC(4,2) on SMALLINT", kShort, 1, 2, -2, 4, false, FieldType::ftFMTBcd, 2, 4, 2, false},
      {"NUMERIC(9,2) on INTEGER", kLong, 1, 4, -2, 9, false, FieldType::ftFMTBcd, 2, 9, 2, false},
      {"NUMERIC(15,2)", kInt64, 1, 8, -2, 15, false, FieldType::ftFMTBcd, 2, 15, 2, false},
      {"NUMERIC(18,0)", kInt64, 1, 8, 0, 18, false, FieldType::ftFMTBcd, 0, 18, 0, false},
      {"DECIMAL(12,0)", kInt64, 2, 8, 0, 12, false, FieldType::ftFMTBcd, 0, 12, 0, false},
      {"expression on INT64 with decimals", kInt64, 0, 8, -2, none, false, FieldType::ftFMTBcd, 2, 18, 2, false},
      {"expression on INTEGER with decimals", kLong, 0, 4, -3, none, false, FieldType::ftFMTBcd, 3, 9, 3, false},
      {"declared precision 0 counts as none", kInt64, 1, 8, -2, 0, false, FieldType::ftFMTBcd, 2, 18, 2, false},
      {"FLOAT", kFloat, 0, 4, 0, none, false, FieldType::ftSingle, 0, 0, 0, false},
      {"DOUBLE PRECISION", kDouble, 0, 8, 0, none, false, FieldType::ftFloat, 0, 0, 0, false},
      {"DATE", kDate, 0, 4, 0, none, false, FieldType::ftDate, 0, 0, 0, false},
      {"TIME", kTime, 0, 4, 0, none, false, FieldType::ftTime, 0, 0, 0, false},
      {"TIMESTAMP", kTimeStamp, 0, 8, 0, none, false, FieldType::ftTimeStamp, 0, 0, 0, false},
      {"CHAR(9)", kText, 0, 9, 0, none, false, FieldType::ftString, 9, 0, 0, true},
      {"VARCHAR(250)", kVarying, 0, 250, 0, none, false, FieldType::ftString, 250, 0, 0, false},
      {"VARCHAR(10) on a UTF8 connection", kVarying, 0, 40, 0, none, true, FieldType::ftWideString, 40, 0, 0, false},
      {"CHAR(2) on a UTF8 connection", kText, 0, 8, 0, none, true, FieldType::ftWideString, 8, 0, 0, true},
      {"BLOB SUB_TYPE 0", kBlob, 0, 8, 0, none, false, FieldType::ftBlob, 1, 0, 0, false},
      {"BLOB SUB_TYPE 1", kBlob, 1, 8, 0, none, false, FieldType::ftMemo, 1, 0, 0, false},
      {"BLOB SUB_TYPE 1 on a UTF8 connection", kBlob, 1, 8, 0, none, true, FieldType::ftWideMemo, 1, 0, 0, false},
      {"BLOB of another sub-type", kBlob, 5, 8, 0, none, false, FieldType::ftBlob, 1, 0, 0, false},
      {"BOOLEAN", kBoolean, 0, 1, 0, none, false, FieldType::ftBoolean, 0, 0, 0, false},
      {"untyped NULL", kNull, 0, 0, 0, none, false, FieldType::ftUnknown, 0, 0, 0, false},
      {"ARRAY", kArray, 0, 8, 0, none, false, FieldType::ftUnknown, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Column column;
    column.sqlType = c.sqlType;
    column.sqlSubType = c.subType;
    column.sqlLength = c.length;
    column.sqlScale = c.scale;
    // Giving the column both a relation and a field makes it a table column, which is why readOnly
    // is expected false in every case.
    column.relation = std::string("T");
    column.field = std::string("C");
    mapColumnType(column, c.unicode, c.declaredPrecision);
    // Names are compared rather than enum values, so a mismatch prints readable names.
    EXPECT_EQ(fieldTypeName(column.type), fieldTypeName(c.type));
    EXPECT_EQ(column.size, c.size);
    EXPECT_EQ(column.precision, c.precision);
    // After mapping, the column's scale holds the positive decimal count, not Firebird's negative
    // scale.
    EXPECT_EQ(column.scale, c.decimals);
    EXPECT_EQ(column.fixedChar, c.fixedChar);
    EXPECT_FALSE(column.readOnly);
  }
}

// mapColumnType runs again after each change, so readOnly is recomputed and stays true until both
// relation and field are set.
TEST(ColumnMappingTest, ExpressionsAreReadOnly) {
  Column column;
  column.sqlType = sql_type::kLong;
  mapColumnType(column, false, std::nullopt);
  EXPECT_TRUE(column.readOnly);
  column.relation = std::string("T");
  mapColumnType(column, false, std::nullopt);
  EXPECT_TRUE(column.readOnly);
  column.field = std::string("C");
  mapColumnType(column, false, std::nullopt);
  EXPECT_FALSE(column.readOnly);
}

TEST(ColumnMappingTest, PrecisionNeverFallsBelowTheScaleNorRisesAbove32) {
  Column column;
  column.sqlType = sql_type::kShort;
  column.sqlScale = -3;
  // A declared precision of 2 with 3 decimals is raised to 3.
  mapColumnType(column, false, 2);
  EXPECT_EQ(column.precision, 3);
  column.sqlType = sql_type::kInt64;
  // A declared precision of 40 is capped at 32.
  mapColumnType(column, false, 40);
  EXPECT_EQ(column.precision, 32);
}

// Pins a few ordinals to Delphi's numbering, so any renumbering of FieldType fails here. The
// values are not sequential in the order listed: ftTimeStamp is 36 and ftFMTBcd is 37.
TEST(FieldTypeTest, CarriesDelphisOrdinals) {
  EXPECT_EQ(static_cast<int>(FieldType::ftString), 1);
  EXPECT_EQ(static_cast<int>(FieldType::ftDate), 9);
  EXPECT_EQ(static_cast<int>(FieldType::ftFMTBcd), 37);
  EXPECT_EQ(static_cast<int>(FieldType::ftTimeStamp), 36);
  EXPECT_EQ(static_cast<int>(FieldType::ftSingle), 51);
  EXPECT_EQ(fieldTypeName(FieldType::ftWideMemo), "ftWideMemo");
}

}  // namespace
}  // namespace brevant::firebird

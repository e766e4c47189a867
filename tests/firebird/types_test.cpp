// Every Firebird type of the mapping: its logical field type and size as a dataset reports them, and its
// value written through a parameter and read back, NULL included.

#include <gtest/gtest.h>

#include "firebird/column_mapping.h"
#include "firebird_test.h"
#include "value_printers.h"

namespace brevant::testing {
namespace {

using firebird::Bcd;
using firebird::Blob;
using firebird::Date;
using firebird::FieldType;
using firebird::Null;
using firebird::Time;
using firebird::TimeStamp;
using firebird::Value;

// An empty subclass gives these tests their own suite name for the parameterized registration at
// the end of the file.
class TypesTest : public FirebirdTest {};

// One column of every_type: its SQL declaration, the description the dataset must report for it,
// and the value bound on insert beside the value expected back.
struct TypeCase {
  const char* column;
  const char* declaration;
  FieldType type;
  // For exact numerics size repeats the scale, so numeric(9,2) has size 2 and precision 9. For
  // strings it is the declared length, for BLOBs 1, and for the other types 0.
  std::int32_t size, precision, scale;
  bool fixedChar;
  Value written;
  // This differs from written in three cases: numeric(15,2) gives 1.5 back as 1.50, char(5) pads
  // ab to five characters, and text bound as a string is read back as a Blob.
  Value read;
};

// Three hundred rounds of the bytes 0 through 255 contain every byte value, NUL included, so a
// BLOB path that stopped at a zero or altered any byte would fail the comparison.
std::string allBytes() {
  std::string bytes;
  for (int round = 0; round < 300; ++round) {
    for (int byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
  }
  return bytes;  // 76,800 bytes: more than one BLOB segment
}

std::vector<TypeCase> typeCases() {
  const Bcd big = *Bcd::parse("999999999999999999");  // beyond what a double holds exactly
  // numeric(9,0) is expected as ftInteger, not ftFMTBcd, while numeric(18,0) stays a BCD with
  // precision 18. The integer cases use their type's extreme values.
  return {
      {"C_SMALLINT", "smallint", FieldType::ftSmallint, 0, 0, 0, false, std::int16_t{-32768}, std::int16_t{-32768}},
      {"C_INTEGER", "integer", FieldType::ftInteger, 0, 0, 0, false, std::int32_t{2147483647},
       std::int32_t{2147483647}},
      {"C_BIGINT", "bigint", FieldType::ftLargeint, 0, 0, 0, false, std::int64_t{-9223372036854775807 - 1},
       std::int64_t{-9223372036854775807 - 1}},
      {"C_NUM4_2", "numeric(4,2)", FieldType::ftFMTBcd, 2, 4, 2, false, *Bcd::parse("-99.99"), *Bcd::parse("-99.99")},
      {"C_NUM9_2", "numeric(9,2)", FieldType::ftFMTBcd, 2, 9, 2, false, *Bcd::parse("1234567.89"),
       *Bcd::parse("1234567.89")},
      {"C_NUM15_2", "numeric(15,2)", FieldType::ftFMTBcd, 2, 15, 2, false, *Bcd::parse("1.5"),
       *Bcd::parse("1.50")},
      {"C_NUM18_0", "numeric(18,0)", FieldType::ftFMTBcd, 0, 18, 0, false, big, big},
      {"C_DEC18_4", "decimal(18,4)", FieldType::ftFMTBcd, 4, 18, 4, false, *Bcd::parse("-12345678901234.5678"),
       *Bcd::parse("-12345678901234.5678")},
      {"C_NUM9_0", "numeric(9,0)", FieldType::ftInteger, 0, 0, 0, false, std::int32_t{123456789},
       std::int32_t{123456789}},
      {"C_FLOAT", "float", FieldType::ftSingle, 0, 0, 0, false, 1.5f, 1.5f},
      {"C_DOUBLE", "double precision", FieldType::ftFloat, 0, 0, 0, false, 0.1, 0.1},
      {"C_DATE", "date", FieldType::ftDate, 0, 0, 0, false, *Date::fromCivil(2024, 2, 29), *Date::fromCivil(2024, 2, 29)},
      {"C_TIME", "time", FieldType::ftTime, 0, 0, 0, false, *Time::fromParts(13, 45, 30, 1234),
       *Time::fromParts(13, 45, 30, 1234)},
      {"C_TIMESTAMP", "timestamp", FieldType::ftTimeStamp, 0, 0, 0, false,
       TimeStamp{*Date::fromCivil(1999, 12, 31), *Time::fromParts(23, 59, 59, 9999)},
       TimeStamp{*Date::fromCivil(1999, 12, 31), *Time::fromParts(23, 59, 59, 9999)}},
      {"C_CHAR", "char(5)", FieldType::ftString, 5, 0, 0, true, std::string("ab"), std::string("ab   ")},
      {"C_VARCHAR", "varchar(20)", FieldType::ftString, 20, 0, 0, false, std::string("ab "), std::string("ab ")},
      {"C_BLOB", "blob sub_type 0", FieldType::ftBlob, 1, 0, 0, false, Blob{allBytes()}, Blob{allBytes()}},
      {"C_TEXT", "blob sub_type 1", FieldType::ftMemo, 1, 0, 0, false, std::string("a memo\r\nof two lines"),
       Blob{"a memo\r\nof two lines"}},
      {"C_BOOLEAN", "boolean", FieldType::ftBoolean, 0, 0, 0, false, true, true},
  };
}

// One table gets a column per case plus a non-null id. Row 1 holds every written value and row 2
// NULL everywhere, both inserted through one prepared statement. Both rows are read back by id,
// and each column's description and both values are checked.
TEST_P(TypesTest, ReportsTheLogicalTypeAndRoundTripsTheValue) {
  const std::vector<TypeCase> cases = typeCases();
  auto connection = connect();
  // The create and insert texts grow in step with the cases, so result column i+1 belongs to
  // cases[i] and id sits at position 0.
  std::string create = "create table every_type (id integer not null";
  std::string insert = "insert into every_type values (:id";
  for (const auto& c : cases) {
    create += std::string(", ") + c.column + " " + c.declaration;
    insert += std::string(", :") + c.column;
  }
  execute(*connection, create + ")");

  firebird::Dataset writer(*connection);
  writer.setCommandText(insert + ")");
  std::vector<Value> values{std::int32_t{1}};
  // Id 1 carries the values and id 2 the NULLs, so ordering by id puts them at rows[0] and
  // rows[1].
  std::vector<Value> nulls{std::int32_t{2}};
  for (const auto& c : cases) {
    values.push_back(c.written);
    nulls.push_back(Null{});
  }
  EXPECT_EQ(writer.execute(values).rowsAffected, 1u);
  EXPECT_EQ(writer.execute(nulls).rowsAffected, 1u);

  firebird::Dataset reader(*connection);
  reader.setCommandText("select * from every_type order by id");
  reader.open();
  const auto& columns = reader.columns();
  // ASSERT stops the test on a wrong column count, because the loop below indexes columns by case
  // position.
  ASSERT_EQ(columns.size(), cases.size() + 1);
  EXPECT_EQ(columns[0].name, "ID");
  EXPECT_TRUE(columns[0].required);
  const auto rows = reader.fetchAll();
  ASSERT_EQ(rows.size(), 2u);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const TypeCase& c = cases[i];
    const firebird::Column& column = columns[i + 1];
    SCOPED_TRACE(c.column);
    EXPECT_EQ(column.name, c.column);
    // Comparing the names makes a mismatch print readable type names instead of enum numbers.
    EXPECT_EQ(firebird::fieldTypeName(column.type), firebird::fieldTypeName(c.type));
    EXPECT_EQ(column.size, c.size);
    EXPECT_EQ(column.precision, c.precision);
    EXPECT_EQ(column.scale, c.scale);
    EXPECT_EQ(column.fixedChar, c.fixedChar);
    // Only id is declared not null, so every case column must report nullable. As plain table
    // columns, none may be read-only, and relation and field must name every_type and the column
    // itself.
    EXPECT_FALSE(column.required);
    EXPECT_FALSE(column.readOnly);
    EXPECT_EQ(column.relation, "EVERY_TYPE");
    EXPECT_EQ(column.field, c.column);
    EXPECT_EQ(rows[0][i + 1], c.read);
    EXPECT_EQ(rows[1][i + 1], Value{Null{}});
  }
}

// Only prepare() is called, so the checks cover the descriptions of computed columns without
// needing rows in t.
TEST_P(TypesTest, DescribesExpressionsAndTheirSources) {
  auto connection = connect();
  execute(*connection, "create table t (id integer not null primary key, amount numeric(9,2), name varchar(10))");
  firebird::Dataset dataset(*connection);
  dataset.setCommandText(
      "select id, amount, sum(amount) as total, id * 2 as twice, count(*), cast(name as char(3)) as short_name,"
      " 'x' as literal from t group by id, amount, name");
  dataset.prepare();
  const auto& columns = dataset.columns();
  ASSERT_EQ(columns.size(), 7u);
  struct Expected {
    const char* name;
    FieldType type;
    std::int32_t size, precision;
    bool required, readOnly;
  };
  // sum over numeric(9,2) keeps scale 2 but widens to precision 18, id * 2 and count(*) become
  // BIGINT, the cast is a CHAR of length 3 and 'x' a non-null string of length 1. Only ID and
  // AMOUNT, taken straight from t, stay writable.
  const Expected expected[] = {
      {"ID", FieldType::ftInteger, 0, 0, true, false},
      {"AMOUNT", FieldType::ftFMTBcd, 2, 9, false, false},
      {"TOTAL", FieldType::ftFMTBcd, 2, 18, false, true},
      {"TWICE", FieldType::ftLargeint, 0, 0, true, true},
      {"COUNT", FieldType::ftLargeint, 0, 0, true, true},
      {"SHORT_NAME", FieldType::ftString, 3, 0, false, true},
      {"LITERAL", FieldType::ftString, 1, 0, true, true},
  };
  // The loop runs over columns.size(), which the ASSERT pinned at 7, the length of expected.
  for (std::size_t i = 0; i < columns.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(columns[i].name, expected[i].name);
    EXPECT_EQ(firebird::fieldTypeName(columns[i].type), firebird::fieldTypeName(expected[i].type));
    EXPECT_EQ(columns[i].size, expected[i].size);
    EXPECT_EQ(columns[i].precision, expected[i].precision);
    EXPECT_EQ(columns[i].required, expected[i].required);
    EXPECT_EQ(columns[i].readOnly, expected[i].readOnly);
  }
  EXPECT_FALSE(dataset.active());  // described, not run
}

// With Trim Char=True on the connection, 'ab' stored in char(6) comes back without its four
// padding blanks.
TEST_P(TypesTest, TrimCharTrueTrimsFixedLengthValues) {
  auto connection = connect({"Trim Char=True"});
  execute(*connection, "create table t (c char(6), v varchar(6))");
  execute(*connection, "insert into t values ('ab', 'cd  ')");
  const auto rows = query(*connection, "select c, v from t");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], Value{std::string("ab")});
  EXPECT_EQ(rows[0][1], Value{std::string("cd  ")});  // VARCHAR values are never trimmed
}

BREVANT_FIREBIRD_MODES(TypesTest);

}  // namespace
}  // namespace brevant::testing

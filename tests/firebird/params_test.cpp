// Statements with parameters: NULL, timestamps, accented text in a WIN1252 database, markers that are not
// parameters, and statements whose line comments end in CR LF.

#include <gtest/gtest.h>

#include "firebird/errors.h"
#include "firebird_test.h"
#include "value_printers.h"

namespace brevant::testing {
namespace {

using firebird::Bcd;
using firebird::Date;
using firebird::Null;
using firebird::Time;
using firebird::TimeStamp;
using firebird::Value;

// Every test starts with three customers: 1 and 2 of kind 1, and 3 of kind 2. Row 2 has no amount
// and no since date, and row 3 has no changed timestamp. These gaps exercise NULL handling.
class ParamsTest : public FirebirdTest {
 protected:
  void SetUp() override {
    FirebirdTest::SetUp();
    // When the base SetUp skipped or failed there is no database, so the table must not be
    // created.
    if (IsSkipped() || HasFatalFailure()) return;
    auto connection = connect();
    execute(*connection,
            "create table customers (id integer not null primary key, name varchar(30), changed timestamp,"
            " kind smallint, amount numeric(15,2), since date)");
    execute(*connection,
            "insert into customers values (1, 'First', '2024-05-01 08:00:00', 1, 10.50, '2020-01-31')");
    // The .1234 fraction is matched exactly by the "timestamp with fractions" case below.
    execute(*connection, "insert into customers values (2, 'Second', '2024-05-02 09:30:00.1234', 1, null, null)");
    execute(*connection, "insert into customers values (3, 'Third', null, 2, -3.25, '2021-12-01')");
  }

  // Each row's first column must be a 32-bit integer, or std::get throws.
  static std::vector<std::int32_t> ids(const std::vector<firebird::Row>& rows) {
    std::vector<std::int32_t> result;
    for (const auto& row : rows) result.push_back(std::get<std::int32_t>(row[0]));
    return result;
  }
};

TEST_P(ParamsTest, SelectsWithTypedValuesAndNull) {
  auto connection = connect();
  const TimeStamp may1{*Date::fromCivil(2024, 5, 1), *Time::fromParts(8, 0, 0)};
  struct Case {
    const char* what;
    std::string sql;
    std::vector<Value> params;
    std::vector<std::int32_t> ids;
  };
  // Row 3's NULL changed never satisfies a comparison, so "strictly later" than row 1's stamp
  // gives {2} alone. Each marker occurrence takes its own value, even with a repeated name. For
  // "integer for a decimal", amount > 0 keeps only 10.50 (row 1): row 2 is NULL and row 3 is
  // -3.25.
  const Case cases[] = {
      {"timestamp, strictly later", "select id from customers where changed > :up order by id", {may1}, {2}},
      {"timestamp, equal", "select id from customers where changed = :up", {may1}, {1}},
      {"NULL compares as unknown", "select id from customers where changed > :up", {Null{}}, {}},
      {"NULL tested with IS NULL", "select id from customers where :up is null order by id", {Null{}}, {1, 2, 3}},
      {"marker used twice", "select id from customers where id = :x or kind = :x order by id",
       {std::int32_t{2}, std::int32_t{2}}, {2, 3}},
      {"markers in a literal and a comment are text",
       "select id from customers -- where :x\r\n where name <> ':name' and id = :id /* :y */", {std::int32_t{3}}, {3}},
      {"exact decimal", "select id from customers where amount = :a", {*Bcd::parse("-3.25")}, {3}},
      {"text for a number, converted by the database", "select id from customers where amount = :a",
       {std::string("10.5")}, {1}},
      {"integer for a decimal", "select id from customers where amount > :a order by id", {std::int16_t{0}}, {1}},
      {"text for a date", "select id from customers where since = :d", {std::string("2021-12-01")}, {3}},
      {"date", "select id from customers where since < :d", {*Date::fromCivil(2021, 1, 1)}, {1}},
      {"timestamp with fractions", "select id from customers where changed = :t",
       {TimeStamp{*Date::fromCivil(2024, 5, 2), *Time::fromParts(9, 30, 0, 1234)}}, {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ids(query(*connection, c.sql, c.params)), c.ids);
  }
}

TEST_P(ParamsTest, WritesNullAndTimestampValues) {
  auto connection = connect();
  firebird::Dataset update(*connection);
  // Values bind in marker order: changed, amount, kind.
  update.setCommandText("update customers set changed = :changed, amount = :amount where kind = :kind");
  const TimeStamp stamp{*Date::fromCivil(2025, 1, 2), *Time::fromParts(3, 4, 5, 6)};
  const Value values[] = {stamp, Null{}, std::int16_t{1}};
  // kind 1 covers rows 1 and 2, so two rows change.
  EXPECT_EQ(update.execute(values).rowsAffected, 2u);
  const auto rows = query(*connection, "select changed, amount from customers where kind = 1");
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    EXPECT_EQ(row[0], Value{stamp});
    EXPECT_EQ(row[1], Value{Null{}});
  }
}

TEST_P(ParamsTest, AccentedTextKeepsItsWin1252Bytes) {
  const std::string win1252 = "Jo\xe3o Concei\xe7\xe3o \xc1gua";  // João Conceição Água
  const std::string utf8 = "Jo\xc3\xa3o Concei\xc3\xa7\xc3\xa3o \xc3\x81gua";
  {
    // No connection character set: values travel as the database's own bytes.
    auto raw = connect();
    firebird::Dataset insert(*raw);
    insert.setCommandText("insert into customers (id, name) values (:id, :name)");
    const Value values[] = {std::int32_t{10}, win1252};
    // Stored as id 10 in the database's own encoding.
    insert.execute(values);
    firebird::Dataset select(*raw);
    select.setCommandText("select id, name from customers where name = :name");
    select.open(std::vector<Value>{win1252});
    const auto rows = select.fetchAll();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], Value{win1252});
    const firebird::Column& column = select.columns()[1];
    EXPECT_EQ(firebird::fieldTypeName(column.type), "ftString");
    // 30 characters take 30 bytes in the single-byte column set.
    EXPECT_EQ(column.size, 30);
    EXPECT_EQ(column.charSet, 53u);  // the column's own WIN1252
    select.close();
  }
  {
    // A UTF8 connection sees the same text, converted by the server: it was stored as WIN1252.
    auto unicode = connect({"ServerCharSet=UTF8"});
    firebird::Dataset select(*unicode);
    select.setCommandText("select name from customers where id = 10");
    select.open();
    const auto rows = select.fetchAll();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], Value{utf8});
    const firebird::Column& column = select.columns()[0];
    EXPECT_EQ(firebird::fieldTypeName(column.type), "ftWideString");
    EXPECT_EQ(column.size, 4 * 30);  // bytes: up to four per character
    EXPECT_EQ(column.charSet, 4u);    // UTF8
    select.close();
    firebird::Dataset insert(*unicode);
    insert.setCommandText("insert into customers (id, name) values (:id, :name)");
    const Value values[] = {std::int32_t{11}, utf8};
    // The UTF8 value is converted back to the column's set on the way in; the raw read of id 11
    // below sees the single-byte form.
    insert.execute(values);
  }
  auto raw = connect();
  EXPECT_EQ(query(*raw, "select name from customers where id = 11")[0][0], Value{win1252});
}

// Adds row 4 (kind 2, amount 1). The kind 2 sum is then -3.25 + 1 = -2.25, and kind 1 sums to
// 10.50 because SUM skips row 2's NULL.
TEST_P(ParamsTest, ALineCommentEndedByCrLfLeavesTheNextLineInForce) {
  auto connection = connect();
  execute(*connection, "insert into customers (id, name, kind, amount) values (4, 'Fourth', 2, 1)");
  // Each line ending is run once, and each must end the comment.
  for (const char* lineBreak : {"\r\n", "\n"}) {
    SCOPED_TRACE(lineBreak[0] == '\r' ? "CR LF" : "LF");
    // Without the line break the GROUP BY would belong to the comment, and the statement would fail.
    const std::string sql = std::string("select sum(amount) as soma, kind from customers where kind > :k") +
                            " and id > 0 --current_date - 30)" + lineBreak + "             group by kind order by kind";
    const auto rows = query(*connection, sql, {std::int16_t{0}});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], Value{*Bcd::parse("10.50")});
    EXPECT_EQ(rows[1][0], Value{*Bcd::parse("-2.25")});
  }
}

// A count that differs from the markers is rejected with DatasetError before anything opens. The
// message counts both, e.g. "The statement has 2 parameter(s) but 3 value(s) were given", and the
// dataset stays inactive.
TEST_P(ParamsTest, TheNumberOfValuesMustMatchTheMarkers) {
  auto connection = connect();
  firebird::Dataset dataset(*connection);
  dataset.setCommandText("select id from customers where id = :a or id = :b");
  EXPECT_EQ(dataset.paramNames(), (std::vector<std::string>{"a", "b"}));
  for (const std::vector<Value>& values : {std::vector<Value>{}, std::vector<Value>{std::int32_t{1}},
                                           std::vector<Value>{std::int32_t{1}, std::int32_t{2}, std::int32_t{3}}}) {
    try {
      dataset.open(values);
      FAIL() << "opened with " << values.size() << " values";
    } catch (const firebird::DatasetError& error) {
      EXPECT_EQ(std::string(error.what()),
                "The statement has 2 parameter(s) but " + std::to_string(values.size()) + " value(s) were given");
    }
    EXPECT_FALSE(dataset.active());
  }
}

BREVANT_FIREBIRD_MODES(ParamsTest);

}  // namespace
}  // namespace brevant::testing

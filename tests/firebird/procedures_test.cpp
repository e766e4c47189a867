// Stored procedures named by a dataset: executable ones (one set of outputs) and selectable ones (rows).

#include <gtest/gtest.h>

#include "firebird/errors.h"
#include "firebird/stored_proc.h"
#include "firebird_test.h"
#include "value_printers.h"

namespace brevant::testing {
namespace {

using firebird::Bcd;
using firebird::FieldType;
using firebird::ParamDirection;
using firebird::StoredProc;
using firebird::Value;

// add_num is executable and returns one set of outputs. gen_rows suspends once per row, which
// makes it selectable. no_outputs declares no outputs at all.
class ProceduresTest : public FirebirdTest {
 protected:
  void SetUp() override {
    FirebirdTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    auto connection = connect();
    execute(*connection,
            "create procedure add_num (a integer, b numeric(9,2)) returns (s numeric(15,2), t varchar(10))"
            " as begin s = a + b; t = 'ok'; end");
    execute(*connection,
            "create procedure gen_rows (n integer, d date) returns (i integer, sq bigint, dd date) as begin"
            " i = 1; while (i <= n) do begin sq = i * i; dd = d + i; suspend; i = i + 1; end end");
    execute(*connection, "create procedure no_outputs (n integer) as begin end");
  }
};

// Expected description of one procedure parameter, compared by position.
struct ParamExpectation {
  const char* name;
  ParamDirection direction;
  FieldType type;
  std::int32_t precision, scale, size;
};

// A count mismatch ends only this helper, through the ASSERT; the calling test goes on. Types are
// compared by their names so that failures print readably.
void expectParams(StoredProc& procedure, std::initializer_list<ParamExpectation> expected) {
  const auto& params = procedure.params();
  ASSERT_EQ(params.size(), expected.size());
  std::size_t i = 0;
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(params[i].name, e.name);
    EXPECT_EQ(params[i].direction, e.direction);
    EXPECT_EQ(firebird::fieldTypeName(params[i].type), firebird::fieldTypeName(e.type));
    EXPECT_EQ(params[i].precision, e.precision);
    EXPECT_EQ(params[i].scale, e.scale);
    EXPECT_EQ(params[i].size, e.size);
    ++i;
  }
}

TEST_P(ProceduresTest, AnExecutableProcedureReturnsItsOutputs) {
  auto connection = connect();
  StoredProc procedure(*connection, "ADD_NUM");
  EXPECT_FALSE(procedure.selectable());
  // Inputs show size 0; for the outputs, the expected size equals the precision for S (15) and T
  // (10).
  expectParams(procedure, {{"A", ParamDirection::Input, FieldType::ftInteger, 0, 0, 0},
                           {"B", ParamDirection::Input, FieldType::ftFMTBcd, 9, 2, 0},
                           {"S", ParamDirection::Output, FieldType::ftFMTBcd, 15, 2, 15},
                           {"T", ParamDirection::Output, FieldType::ftString, 10, 0, 10}});
  const Value inputs[] = {std::int32_t{40}, *Bcd::parse("2.5")};
  const auto result = procedure.execute(inputs);
  // 40 + 2.5 gives 42.50 at the output's scale of 2.
  EXPECT_EQ(result.outputs, (firebird::Row{*Bcd::parse("42.50"), std::string("ok")}));

  // Opening an executable procedure yields its outputs as a single row, after which eof is
  // reached.
  procedure.open(inputs);
  ASSERT_EQ(procedure.columns().size(), 2u);
  EXPECT_EQ(procedure.columns()[0].name, "S");
  EXPECT_EQ(firebird::fieldTypeName(procedure.columns()[0].type), "ftFMTBcd");
  EXPECT_EQ(procedure.columns()[0].precision, 15);
  EXPECT_EQ(procedure.fetchAll(), (std::vector<firebird::Row>{{*Bcd::parse("42.50"), std::string("ok")}}));
  EXPECT_TRUE(procedure.eof());
  procedure.close();
}

TEST_P(ProceduresTest, ASelectableProcedureReturnsItsRows) {
  auto connection = connect();
  StoredProc procedure(*connection, "gen_rows");  // found under its stored, upper-case name
  EXPECT_TRUE(procedure.selectable());
  expectParams(procedure, {{"N", ParamDirection::Input, FieldType::ftInteger, 0, 0, 0},
                           {"D", ParamDirection::Input, FieldType::ftDate, 4, 0, 0},
                           {"I", ParamDirection::Output, FieldType::ftInteger, 0, 0, 4},
                           {"SQ", ParamDirection::Output, FieldType::ftLargeint, 0, 0, 8},
                           {"DD", ParamDirection::Output, FieldType::ftDate, 4, 0, 4}});
  // With n = 3 the rows carry i, i*i and d + i, so the dates run from 2024-12-31 into 2025-01-02.
  const auto day = *firebird::Date::fromCivil(2024, 12, 30);
  const Value inputs[] = {std::int32_t{3}, day};
  procedure.open(inputs);
  const auto rows = procedure.fetchAll();
  ASSERT_EQ(rows.size(), 3u);
  for (std::int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(rows[i - 1], (firebird::Row{i, std::int64_t{i * i}, firebird::Date{day.days + i}}));
  }
  procedure.close();

  // Executed rather than selected, it stops at its first row.
  EXPECT_EQ(procedure.execute(inputs).outputs, (firebird::Row{std::int32_t{1}, std::int64_t{1}, firebird::Date{day.days + 1}}));
}

TEST_P(ProceduresTest, NullInputsAndProceduresWithoutOutputs) {
  auto connection = connect();
  StoredProc rows(*connection, "GEN_ROWS");
  const Value nulls[] = {firebird::Null{}, firebird::Null{}};
  // With a NULL n, "i <= n" is never true, so the loop suspends no row.
  rows.open(nulls);
  EXPECT_TRUE(rows.fetchAll().empty());
  rows.close();

  StoredProc noOutputs(*connection, "NO_OUTPUTS");
  const Value input[] = {std::int32_t{1}};
  EXPECT_TRUE(noOutputs.execute(input).outputs.empty());
  // A procedure without outputs has no columns to open.
  EXPECT_THROW(noOutputs.open(input), firebird::DatasetError);
}

TEST_P(ProceduresTest, AnUnknownProcedureIsReportedByTheDatabase) {
  auto connection = connect();
  // An unknown name gives no parameters at construction; the database reports the error only when
  // the procedure runs.
  StoredProc procedure(*connection, "NO_SUCH_PROC");
  EXPECT_TRUE(procedure.params().empty());
  try {
    procedure.execute({});
    FAIL() << "executed";
  } catch (const firebird::FirebirdError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Dynamic SQL Error\n-SQL error code = -204\n-Procedure unknown\n-NO_SUCH_PROC");
  }
}

BREVANT_FIREBIRD_MODES(ProceduresTest);

}  // namespace
}  // namespace brevant::testing

// Errors carry the client library's own text for the status vector.

#include <gtest/gtest.h>

#include "firebird/errors.h"
#include "firebird_test.h"

namespace brevant::testing {
namespace {

// Adds nothing to FirebirdTest; BREVANT_FIREBIRD_MODES below runs each test embedded and through
// the server.
class ErrorsTest : public FirebirdTest {};

// Returns the text of the first FirebirdError raised while opening or fetching, or an empty string
// when the statement succeeds. Other exception types pass through. A failure skips close, and the
// dataset is released on return.
std::string failureOf(firebird::Connection& connection, const std::string& sql) {
  firebird::Dataset dataset(connection);
  dataset.setCommandText(sql);
  try {
    dataset.open();
    dataset.fetchAll();  // some errors come with the first row
    dataset.close();
  } catch (const firebird::FirebirdError& error) {
    return error.what();
  }
  return "";
}

TEST_P(ErrorsTest, StatementErrorsCarryTheDatabasesText) {
  auto connection = connect();
  struct Case {
    const char* sql;
    const char* message;
  };
  // Later status entries follow the first on new lines, each starting with '-'. The division by
  // zero is only detected while rows are produced, which is why failureOf also fetches.
  const Case cases[] = {
      {"selec 1 from rdb$database",
       "Dynamic SQL Error\n-SQL error code = -104\n-Token unknown - line 1, column 1\n-selec"},
      {"select * from nosuch",
       "Dynamic SQL Error\n-SQL error code = -204\n-Table unknown\n-NOSUCH\n-At line 1, column 15"},
      {"select nosuchcol from rdb$database",
       "Dynamic SQL Error\n-SQL error code = -206\n-Column unknown\n-NOSUCHCOL\n-At line 1, column 8"},
      {"select 1/0 from rdb$database", "arithmetic exception, numeric overflow, or string truncation\n"
                                       "-Integer divide by zero.  The code attempted to divide an integer value by "
                                       "an integer divisor of zero."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(failureOf(*connection, c.sql), c.message);
  }
  // The connection goes on after a failed statement.
  EXPECT_EQ(query(*connection, "select 1 from rdb$database").size(), 1u);
}

TEST_P(ErrorsTest, TheErrorCodeIsTheFirstOfTheStatusVector) {
  auto connection = connect();
  // "selec" is rejected during open, so reaching FAIL means nothing was thrown.
  firebird::Dataset dataset(*connection);
  dataset.setCommandText("selec 1");
  try {
    dataset.open();
    FAIL() << "opened";
  } catch (const firebird::FirebirdError& error) {
    EXPECT_EQ(error.errorCode(), 335544569);  // isc_dsql_error
  }
}

BREVANT_FIREBIRD_MODES(ErrorsTest);

// Instantiated only for Server below: the embedded test account bypasses the password, so a wrong
// one would not be refused.
class ServerErrorsTest : public FirebirdTest {};

TEST_P(ServerErrorsTest, AWrongPasswordIsRefusedWithTheServersText) {
  // A copy of the test database's parameters that differs only in the password.
  settings::ConnectionParams params = database().params();
  params.setValue("Password", "not-the-password");
  firebird::Connection connection(params);
  try {
    connection.open();
    FAIL() << "attached with a wrong password";
  } catch (const firebird::FirebirdError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Your user name and password are not defined. Ask your database administrator to set up a Firebird "
              "login.");
  }
  // A failed attach leaves the connection not connected.
  EXPECT_FALSE(connection.connected());
}

TEST_P(ServerErrorsTest, AMissingDatabaseIsReported) {
  // The parameters are built by hand for a file that was never created, in the place's own
  // location format.
  firebird::Connection connection(
      settings::ConnectionParams{"Database=" + place().location(place().filePath("no-such-database.fdb")),
                                 "User_Name=" + place().userName(), "Password=" + place().password()});
  EXPECT_THROW(connection.open(), firebird::FirebirdError);
  EXPECT_FALSE(connection.connected());
}

INSTANTIATE_TEST_SUITE_P(, ServerErrorsTest, ::testing::Values(Mode::Server), modeTestName);

}  // namespace
}  // namespace brevant::testing

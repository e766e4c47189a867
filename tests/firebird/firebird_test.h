/*
 * Gives each Firebird test a fresh database, once embedded and once through the test server. SetUp
 * builds a DatabasePlace for the run's mode, then a TestDatabase inside it. A Server run with no
 * server settings is skipped, or fails when a server is required. Derived fixtures call
 * FirebirdTest::SetUp first and must stop when it skipped or failed. Tests open connections
 * through connect and read results through query, and BREVANT_FIREBIRD_MODES instantiates a
 * fixture for both modes.
 */
#pragma once
// The fixture of the tests that run against a real Firebird, once embedded and once through the test
// server: each test gets a fresh database.

#include <gtest/gtest.h>

#include <memory>

#include "firebird/connection.h"
#include "firebird/dataset.h"
#include "test_database.h"

namespace brevant::testing {

class FirebirdTest : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    std::optional<ServerSettings> server;
    if (GetParam() == Mode::Server) {
      server = serverFromEnvironment();
      if (!server) {
        // serverRequired decides between failing and skipping; either way SetUp returns here, so
        // place_ and database_ stay null.
        if (serverRequired()) FAIL() << "BREVANT_TEST_FB_HOST is not set but a Firebird server is required";
        GTEST_SKIP() << "no Firebird test server (set BREVANT_TEST_FB_HOST)";
      }
    }
    place_ = std::make_unique<DatabasePlace>(GetParam(), server);
    // The database is made inside the place, so the place has to exist first.
    database_ = std::make_unique<TestDatabase>(*place_);
  }

  void TearDown() override {
    // The database is released before the place it was created in, the reverse of the order in
    // SetUp.
    database_.reset();
    place_.reset();
  }

  const DatabasePlace& place() const { return *place_; }
  const TestDatabase& database() const { return *database_; }

  // An open connection to this test's database.
  std::unique_ptr<firebird::Connection> connect(std::initializer_list<std::string> extra = {}) const {
    auto connection = std::make_unique<firebird::Connection>(database_->params(extra));
    connection->open();
    return connection;
  }

  // All rows of a query.
  static std::vector<firebird::Row> query(firebird::Connection& connection, const std::string& sql,
                                          std::vector<firebird::Value> params = {}) {
    firebird::Dataset dataset(connection);
    dataset.setCommandText(sql);
    dataset.open(params);
    std::vector<firebird::Row> rows = dataset.fetchAll();
    dataset.close();
    return rows;
  }

 private:
  std::unique_ptr<DatabasePlace> place_;
  std::unique_ptr<TestDatabase> database_;
};

// The mode's own name becomes the suffix of each instantiated test's name.
inline std::string modeTestName(const ::testing::TestParamInfo<Mode>& info) { return modeName(info.param); }

}  // namespace brevant::testing

// The empty prefix leaves test names as "Fixture.Test/<mode name>", once for Embedded and once for
// Server.
#define BREVANT_FIREBIRD_MODES(fixture)                                                                         \
  INSTANTIATE_TEST_SUITE_P(, fixture, ::testing::Values(::brevant::testing::Mode::Embedded,                     \
                                                        ::brevant::testing::Mode::Server),                      \
                           ::brevant::testing::modeTestName)

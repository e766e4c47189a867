// The demo database: both connection templates open it after the database location and account are
// applied, and every statement of the provider catalogue runs on it unchanged, with its parameters.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "app/DatabaseSettings.h"
#include "catalogue_statements.h"
#include "connection_templates.h"
#include "firebird/stored_proc.h"
#include "firebird_test.h"
#include "settings/registry_reader.h"
#include "support/memory_registry.h"
#include "value_printers.h"

namespace brevant::testing {
namespace {

using firebird::Value;

// Unlike FirebirdTest, this fixture builds no TestDatabase. It creates its own demo database file
// in the place, and the business product's registry settings then point at that file.
class DemoDatabaseTest : public ::testing::TestWithParam<Mode> {
 protected:
  // In Server mode with no server settings, FAIL or GTEST_SKIP returns from SetUp before place_
  // and file_ are set.
  void SetUp() override {
    std::optional<ServerSettings> server;
    if (GetParam() == Mode::Server) {
      server = serverFromEnvironment();
      if (!server) {
        if (serverRequired()) FAIL() << "BREVANT_TEST_FB_HOST is not set but a Firebird server is required";
        GTEST_SKIP() << "no Firebird test server (set BREVANT_TEST_FB_HOST)";
      }
    }
    place_ = std::make_unique<DatabasePlace>(GetParam(), server);
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A parameterised test's name carries a '/' before its mode, which would turn the file name
    // into a subfolder path.
    std::replace(name.begin(), name.end(), '/', '-');
    // The random number keeps a rerun from meeting a file that an earlier run of the same test
    // left behind. For example, "BothConnectionTemplatesOpen/Server" gives
    // "demo-<n>-BothConnectionTemplatesOpen-Server.fdb".
    file_ = place_->filePath("demo-" + std::to_string(std::random_device{}()) + "-" + name + ".fdb");
    // Created embedded; the server opens it only afterwards.
    const std::string failure = createDemoDatabase(file_);
    // createDemoDatabase reports a failure as text; any non-empty text ends the test and shows
    // that text.
    ASSERT_EQ(failure, "");
  }

  void TearDown() override {
    // file_ is still empty when SetUp stopped before naming the file, and then there is nothing to
    // remove.
    if (!file_.empty()) std::filesystem::remove(file_);
  }

  // The registry values of the business product that point at the demo database.
  void pointRegistryAtDemo(MemoryRegistry& registry) const {
    // Conexao is 1 for a server and 0 for embedded. A server location is split at its first colon,
    // so "host:/data/demo.fdb" gives Servidor "host" and BancoDados "/data/demo.fdb".
    const auto key = registry.openOrCreateKey(app::kDatabaseSettingsKey);
    if (GetParam() == Mode::Server) {
      const std::string location = place_->location(file_);
      const std::size_t colon = location.find(':');
      settings::writeInteger(*key, "Conexao", 1);
      settings::writeString(*key, "Servidor", location.substr(0, colon));
      settings::writeString(*key, "BancoDados", location.substr(colon + 1));
    } else {
      settings::writeInteger(*key, "Conexao", 0);
      settings::writeString(*key, "BancoDados", file_.string());
    }
  }

  settings::Account account() const {
    // Embedded access ignores the password; the installation's default account stands in for it.
    if (GetParam() == Mode::Embedded) return {"sysdba", "quiltbark"};
    return {place_->userName(), place_->password()};
  }

  // A template with the account and location applied, as the status window and the module do.
  settings::ConnectionParams applied(settings::ConnectionParams params) const {
    // Each call fills a fresh in-memory registry, so no setting carries over between the two
    // templates.
    MemoryRegistry registry;
    pointRegistryAtDemo(registry);
    // The account is applied before the location, in that order, to the copy of the template
    // passed in.
    app::ApplyDatabaseAccount(account(), params);
    app::ApplyDatabaseLocation(registry, params);
    return params;
  }

  // Owns the mode's location and credentials; file_ lives inside it.
  std::unique_ptr<DatabasePlace> place_;
  std::filesystem::path file_;
};

// For each template the test checks that it attaches, that its database value is exactly the
// location written to the registry, that identifiers are quoted with '"', and that funcionarios
// holds rows.
TEST_P(DemoDatabaseTest, BothConnectionTemplatesOpen) {
  for (const auto& [what, params] : {std::pair{"status connection", statusConnectionTemplate()},
                                     std::pair{"module connection", moduleConnectionTemplate()}}) {
    SCOPED_TRACE(what);
    firebird::Connection connection(applied(params));
    connection.open();
    EXPECT_TRUE(connection.connected());
    EXPECT_EQ(connection.params().value("database"), place_->location(file_));
    EXPECT_EQ(connection.quoteChar(), "\"");
    // The lambda's scope destroys the dataset before close, so no dataset is left on the
    // connection when it closes.
    const auto rows = [&] {
      firebird::Dataset dataset(connection);
      dataset.setCommandText("select count(*) from funcionarios");
      dataset.open();
      return dataset.fetchAll();
    }();
    // count(*) arrives as a 64-bit integer; any other type makes std::get throw.
    EXPECT_GT(std::get<std::int64_t>(rows.at(0).at(0)), 0);
    connection.close();
    EXPECT_FALSE(connection.connected());
  }
}

// Each catalogue statement runs once, with one NULL per parameter marker. Only statements without
// parameters must return rows, because a NULL comparison can legitimately match nothing.
TEST_P(DemoDatabaseTest, EveryCatalogueStatementRunsUnchanged) {
  firebird::Connection connection(applied(moduleConnectionTemplate()));
  connection.open();
  for (const auto& statement : catalogue::kStatements) {
    SCOPED_TRACE(statement.provider);
    firebird::Dataset dataset(connection);
    dataset.setCommandText(statement.sql);
    std::vector<Value> params;
    // One value per name in paramNames; open rejects any other count.
    for (std::size_t i = 0; i < dataset.paramNames().size(); ++i) params.emplace_back(firebird::Null{});
    dataset.open(params);
    const auto rows = dataset.fetchAll();
    dataset.close();
    // Columns are read after close, so their description must outlive the open result.
    EXPECT_FALSE(dataset.columns().empty());
    if (params.empty()) {
      EXPECT_FALSE(rows.empty()) << "no rows";
    }
  }
}

TEST_P(DemoDatabaseTest, TheCustomersStatementTakesItsTimestamp) {
  firebird::Connection connection(applied(moduleConnectionTemplate()));
  // The catalogue entry is taken by position; the ASSERT stops the test if a different provider
  // stands at index 3.
  const auto& statement = catalogue::kStatements[3];
  ASSERT_EQ(statement.provider, "Prov_Clientes");
  firebird::Dataset dataset(connection);
  dataset.setCommandText(statement.sql);
  EXPECT_EQ(dataset.paramNames(), std::vector<std::string>{"up"});
  auto customersAfter = [&](Value up) {
    dataset.open(std::vector<Value>{up});
    auto rows = dataset.fetchAll();
    dataset.close();
    return rows;
  };
  EXPECT_TRUE(customersAfter(firebird::Null{}).empty());  // data_up compared with null
  // 1900-01-01 at midnight (the default Time) lies before every data_up, so every customer the
  // statement can deliver is returned.
  const firebird::TimeStamp longAgo{*firebird::Date::fromCivil(1900, 1, 1), {}};
  const auto all = customersAfter(longAgo);
  ASSERT_FALSE(all.empty());
  std::set<std::int32_t> ids;
  for (const auto& row : all) ids.insert(std::get<std::int32_t>(row[0]));
  // The customer with id 1 is left out, even with the earliest timestamp.
  EXPECT_FALSE(ids.contains(1));
  // A customer whose data_up equals the value is not delivered: strictly later only.
  const auto& first = all.front();
  // Column 2 holds data_up. The first row's value becomes the new boundary, so that row itself
  // must disappear from the next result.
  const auto stamp = std::get<firebird::TimeStamp>(first[2]);
  for (const auto& row : customersAfter(stamp)) EXPECT_GT(std::get<firebird::TimeStamp>(row[2]), stamp);
}

TEST_P(DemoDatabaseTest, TheCommentedStatementsGroupByPaymentKindAndDay) {
  firebird::Connection connection(applied(moduleConnectionTemplate()));
  for (const auto& statement : catalogue::kStatements) {
    // Only statements containing this commented fragment followed by CR LF are checked; if none
    // contain it, the loop checks nothing.
    if (statement.sql.find("--current_date - 30)\r\n") == std::string_view::npos) continue;
    SCOPED_TRACE(statement.provider);
    firebird::Dataset dataset(connection);
    dataset.setCommandText(statement.sql);
    dataset.open();
    const auto rows = dataset.fetchAll();
    dataset.close();
    // The database reports column names in upper case.
    ASSERT_EQ(dataset.columns().size(), 3u);
    EXPECT_EQ(dataset.columns()[0].name, "SOMA");
    EXPECT_EQ(dataset.columns()[1].name, "DATA_VENCIMENTO");
    EXPECT_EQ(dataset.columns()[2].name, "DESCRICAO");
    std::set<std::pair<std::int32_t, std::string>> groups;
    for (const auto& row : rows) {
      const auto day = std::get<firebird::Date>(row[1]).days;
      // emplace reports false for a pair already in the set, so any repeated combination of day
      // and description fails.
      EXPECT_TRUE(groups.emplace(day, std::get<std::string>(row[2])).second) << "a payment kind and day twice";
    }
  }
}

// Reads the catalogue procedure's input names in declared order, then runs it twice: once with a
// date range from 2000 to 2100 and zeros, once with four NULLs. The demo data gives seven rows
// both times.
TEST_P(DemoDatabaseTest, TheManagementSummaryProcedureTakesItsFourInputs) {
  firebird::Connection connection(applied(moduleConnectionTemplate()));
  firebird::StoredProc procedure(connection, std::string(catalogue::kProcedure));
  std::vector<std::string> inputs;
  // params also lists outputs; only inputs are kept, in their order.
  for (const auto& param : procedure.params()) {
    if (param.direction == firebird::ParamDirection::Input) inputs.push_back(param.name);
  }
  EXPECT_EQ(inputs, (std::vector<std::string>(std::begin(catalogue::kProcedureInputs),
                                              std::end(catalogue::kProcedureInputs))));
  const Value values[] = {*firebird::Date::fromCivil(2000, 1, 1), *firebird::Date::fromCivil(2100, 12, 31),
                          std::int32_t{0}, std::int32_t{0}};
  procedure.open(values);
  const auto rows = procedure.fetchAll();
  procedure.close();
  EXPECT_EQ(rows.size(), 7u);
  const Value nulls[] = {firebird::Null{}, firebird::Null{}, firebird::Null{}, firebird::Null{}};
  procedure.open(nulls);
  EXPECT_EQ(procedure.fetchAll().size(), 7u);
  procedure.close();
}

BREVANT_FIREBIRD_MODES(DemoDatabaseTest);

}  // namespace
}  // namespace brevant::testing

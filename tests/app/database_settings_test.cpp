// The database location taken from the business product's registry key, on every registry back end.

#include <gtest/gtest.h>

#include "app/DatabaseSettings.h"
#include "settings/registry_reader.h"
#include "support/memory_registry.h"
#include "support/registry_under_test.h"

namespace brevant::testing {
namespace {

using settings::ConnectionParams;
using settings::RegistryType;
using settings::RegistryValue;

// Every call starts from this template; its Database line is the one the code under test replaces
// or removes, and a failing case must leave all four lines untouched.
const ConnectionParams kTemplate{"DriverName=Firebird", "Database=database.fdb", "RoleName=RoleName",
                                 "User_Name=sysdba"};

// Each optional value is written to the key only when present, so an absent member stands for a
// missing registry value.
struct LocationCase {
  const char* what;
  std::optional<RegistryValue> conexao, servidor, bancoDados;
  ConnectionParams expected;  // the template after the call
  const char* failure;        // "" when the call succeeds
};

// Builds the expected lines in template order with the Database line, if any, second; order
// matters because lines() is compared as a vector, and the replaced line is spelled "DataBase=".
ConnectionParams templateWith(std::optional<std::string> databaseLine) {
  ConnectionParams params{"DriverName=Firebird"};
  if (databaseLine) params.addLine(*databaseLine);
  params.addLine("RoleName=RoleName");
  params.addLine("User_Name=sysdba");
  return params;
}

class DatabaseLocationTest : public ::testing::TestWithParam<RegistryUnderTest> {};

TEST_P(DatabaseLocationTest, BuildsTheLocationFromTheProductSettings) {
  const auto path = std::optional<RegistryValue>(stringValue("C:\\DATA\\SALES.FDB"));
  const std::nullopt_t absent = std::nullopt;
  // A Conexao DWORD of 0 gives the local form, BancoDados alone; any non-zero value, even all bits
  // set, gives "Servidor:BancoDados" joined without trimming, a missing value reading as empty. In
  // the local form a missing or empty BancoDados removes the entry. A string Conexao fails with
  // one of two messages depending on its length, as the two cases show.
  const LocationCase cases[] = {
      {"local form, in place", dwordValue(0), absent, path, templateWith("DataBase=C:\\DATA\\SALES.FDB"), ""},
      {"local form ignores Servidor", dwordValue(0), stringValue("srv01"), path,
       templateWith("DataBase=C:\\DATA\\SALES.FDB"), ""},
      {"remote form", dwordValue(1), stringValue("srv01"), path, templateWith("DataBase=srv01:C:\\DATA\\SALES.FDB"), ""},
      {"remote form joins exactly as read", dwordValue(1), stringValue(" srv01/3051 "), stringValue(" db "),
       templateWith("DataBase= srv01/3051 : db "), ""},
      {"all bits set is remote", dwordValue(0xFFFFFFFF), stringValue("srv01"), path,
       templateWith("DataBase=srv01:C:\\DATA\\SALES.FDB"), ""},
      {"remote without Servidor", dwordValue(1), absent, path, templateWith("DataBase=:C:\\DATA\\SALES.FDB"), ""},
      {"remote with both empty sets ':'", dwordValue(1), stringValue(""), absent, templateWith("DataBase=:"), ""},
      {"local without BancoDados deletes the entry", dwordValue(0), absent, absent, templateWith(std::nullopt), ""},
      {"local with empty BancoDados deletes the entry", dwordValue(0), absent, stringValue(""),
       templateWith(std::nullopt), ""},
      {"Conexao missing", absent, stringValue("srv01"), path, kTemplate, "Failed to get data for 'Conexao'"},
      {"Conexao as a short string", stringValue("1"), stringValue("srv01"), path, kTemplate,
       "Invalid data type for 'Conexao'"},
      {"Conexao as a longer string", stringValue("10"), stringValue("srv01"), path, kTemplate,
       "Failed to get data for 'Conexao'"},
      {"BancoDados as an integer", dwordValue(0), absent, dwordValue(5), kTemplate,
       "Invalid data type for 'BancoDados'"},
      {"Servidor as an integer", dwordValue(1), dwordValue(5), path, kTemplate, "Invalid data type for 'Servidor'"},
      {"remote, BancoDados as binary", dwordValue(1), stringValue("srv01"),
       RegistryValue{static_cast<std::uint32_t>(RegistryType::Binary), {1, 2}}, kTemplate,
       "Invalid data type for 'BancoDados'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh registry for each case, so values written by an earlier case cannot leak into the
    // next.
    const auto registry = GetParam().make();
    {
      const auto key = registry->openOrCreateKey(app::kDatabaseSettingsKey);
      ASSERT_NE(key, nullptr);
      if (c.conexao) key->setValue("Conexao", *c.conexao);
      if (c.servidor) key->setValue("Servidor", *c.servidor);
      if (c.bancoDados) key->setValue("BancoDados", *c.bancoDados);
    }
    // Failures are caught rather than ending the test, so params can still be compared against the
    // expected lines afterwards.
    ConnectionParams params = kTemplate;
    std::string failure;
    try {
      app::ApplyDatabaseLocation(*registry, params);
    } catch (const settings::ERegistryException& error) {
      failure = error.what();
    }
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(params.lines(), c.expected.lines());
  }
}

// On an empty registry the call creates the key without any value, fails on Conexao and leaves
// params as they were.
TEST_P(DatabaseLocationTest, FirstCallCreatesTheEmptyKeyAndFails) {
  const auto registry = GetParam().make();
  ASSERT_FALSE(GetParam().hasKey(*registry, app::kDatabaseSettingsKey));
  ConnectionParams params = kTemplate;
  try {
    app::ApplyDatabaseLocation(*registry, params);
    FAIL() << "no error raised";
  } catch (const settings::ERegistryException& error) {
    EXPECT_STREQ(error.what(), "Failed to get data for 'Conexao'");
  }
  EXPECT_EQ(params, kTemplate);
  EXPECT_TRUE(GetParam().hasKey(*registry, app::kDatabaseSettingsKey));
  const auto key = registry->openKey(app::kDatabaseSettingsKey);
  ASSERT_NE(key, nullptr);
  for (const char* name : {"Conexao", "Servidor", "BancoDados"}) EXPECT_EQ(key->value(name), std::nullopt);
}

// The template line is written in lower case and the result still replaces it with the "DataBase="
// line, while value() finds it under any capitalisation.
TEST_P(DatabaseLocationTest, ReadersFindTheLocationUnderAnySpelling) {
  const auto registry = GetParam().make();
  {
    const auto key = registry->openOrCreateKey(app::kDatabaseSettingsKey);
    settings::writeInteger(*key, "Conexao", 1);
    settings::writeString(*key, "Servidor", "srv01");
    settings::writeString(*key, "BancoDados", "/data/vendas.fdb");
  }
  ConnectionParams params{"database=database.fdb"};
  app::ApplyDatabaseLocation(*registry, params);
  EXPECT_EQ(params.lines(), std::vector<std::string>{"DataBase=srv01:/data/vendas.fdb"});
  for (const char* name : {"database", "Database", "DATABASE"}) EXPECT_EQ(params.value(name), "srv01:/data/vendas.fdb");
}

// Rewriting BancoDados between the calls shows in the second result, so nothing read by the first
// call is kept.
TEST_P(DatabaseLocationTest, ChangedSettingsApplyToTheNextCall) {
  const auto registry = GetParam().make();
  const auto key = registry->openOrCreateKey(app::kDatabaseSettingsKey);
  settings::writeInteger(*key, "Conexao", 0);
  settings::writeString(*key, "BancoDados", "/a.fdb");
  ConnectionParams first{"Database=database.fdb"};
  app::ApplyDatabaseLocation(*registry, first);
  settings::writeString(*key, "BancoDados", "/b.fdb");
  ConnectionParams second{"Database=database.fdb"};
  app::ApplyDatabaseLocation(*registry, second);
  EXPECT_EQ(first.value("Database"), "/a.fdb");
  EXPECT_EQ(second.value("Database"), "/b.fdb");
}

// Each parameterised test runs once for every registry back end, named after that back end.
INSTANTIATE_TEST_SUITE_P(BackEnds, DatabaseLocationTest, ::testing::ValuesIn(registryBackEnds()),
                         [](const auto& backEnd) { return backEnd.param.name; });

// MemoryRegistry counts open handles; the count must be back to zero both after the throwing call
// on the empty registry and after the succeeding local-form call.
TEST(DatabaseLocation, ReleasesTheKeyOnEveryPath) {
  MemoryRegistry registry;
  ConnectionParams params = kTemplate;
  EXPECT_THROW(app::ApplyDatabaseLocation(registry, params), settings::ERegistryException);
  EXPECT_EQ(registry.openHandles, 0);
  settings::writeInteger(*registry.openOrCreateKey(app::kDatabaseSettingsKey), "Conexao", 0);
  app::ApplyDatabaseLocation(registry, params);
  EXPECT_EQ(registry.openHandles, 0);
}

// When key creation is refused the caller sees the same error as for a missing Conexao, and params
// stay unchanged.
TEST(DatabaseLocation, AKeyThatCannotBeCreatedFailsLikeAMissingValue) {
  MemoryRegistry registry;
  registry.refuseToCreateKeys = true;
  ConnectionParams params = kTemplate;
  try {
    app::ApplyDatabaseLocation(registry, params);
    FAIL() << "no error raised";
  } catch (const settings::ERegistryException& error) {
    EXPECT_STREQ(error.what(), "Failed to get data for 'Conexao'");
  }
  EXPECT_EQ(params, kTemplate);
}

}  // namespace
}  // namespace brevant::testing

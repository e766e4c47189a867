/*
 * Runs runConfigCommand in process against a MemoryRegistry and a FakeSecretProtector, with a
 * console that captures output and error text and answers password prompts from a queue. The tests
 * check that the account and location commands round-trip into the stores that AccountSettings and
 * show read. They also check that misuse exits with 2 and leaves both keys uncreated, and that
 * store failures exit with 1. The registry and protector are fixture members, so state carries
 * across run calls within one test.
 */
#include "tools/brevant_config/config_command.h"

#include <gtest/gtest.h>

#include <deque>
#include <sstream>

#include "settings/account_settings.h"
#include "support/fake_secret_protector.h"
#include "support/memory_registry.h"

namespace brevant::testing {
namespace {

class ConfigCommandTest : public ::testing::Test {
 protected:
  // Each call clears out and err first, so checks see only that run's text. The reader hands out
  // one queued line per prompt and returns nullopt once the queue is empty. With interactive set,
  // a password is asked for twice and the two answers must match, as the cases below rely on.
  int run(std::vector<std::string> args, std::deque<std::string> input = {}, bool interactive = false) {
    out.str({});
    err.str({});
    tools::ConfigConsole console{out, err,
                                 [&input](std::string_view) -> std::optional<std::string> {
                                   if (input.empty()) return std::nullopt;
                                   std::string line = input.front();
                                   input.pop_front();
                                   return line;
                                 },
                                 interactive, ""};
    return tools::runConfigCommand(args, registry, protector, console);
  }

  MemoryRegistry registry;
  FakeSecretProtector protector;
  std::ostringstream out, err;
};

TEST_F(ConfigCommandTest, AccountsRoundTrip) {
  ASSERT_EQ(run({"set-server-account", "admin"}, {"Segredo123"}), 0) << err.str();
  // Interactive, so the same password is supplied twice for confirmation.
  ASSERT_EQ(run({"set-database-account", "APPUSER"}, {"dbpw", "dbpw"}, true), 0) << err.str();
  const settings::AccountSettings accounts(registry, protector);
  EXPECT_TRUE(accounts.serverAccountAccepts("admin", "Segredo123"));
  EXPECT_EQ(accounts.databaseAccount().password, "dbpw");

  ASSERT_EQ(run({"show"}), 0);
  EXPECT_NE(out.str().find("Database user:     APPUSER"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("Server account:    admin"), std::string::npos) << out.str();
  // show lists the user names but never the passwords.
  EXPECT_EQ(out.str().find("Segredo123"), std::string::npos);
  EXPECT_EQ(out.str().find("dbpw"), std::string::npos);

  ASSERT_EQ(run({"clear-server-account"}), 0);
  // The same accounts object now refuses the pair, so the clear reached the registry.
  EXPECT_FALSE(accounts.serverAccountAccepts("admin", "Segredo123"));
  ASSERT_EQ(run({"show"}), 0);
  EXPECT_NE(out.str().find("Server account:    none"), std::string::npos) << out.str();
}

TEST_F(ConfigCommandTest, LocationRoundTripsThroughTheProductKey) {
  ASSERT_EQ(run({"show"}), 0);
  // With no location stored, show still exits with 0 and puts the Conexao read failure on the
  // location line.
  EXPECT_NE(out.str().find("Database location: error: Failed to get data for 'Conexao'"), std::string::npos);

  ASSERT_EQ(run({"set-database-location", "--remote", "srv01", "C:\\DATA\\SALES.FDB"}), 0) << err.str();
  // On success, set-database-location prints the new remote location as host:path.
  EXPECT_NE(out.str().find("Database location: srv01:C:\\DATA\\SALES.FDB"), std::string::npos) << out.str();

  ASSERT_EQ(run({"set-database-location", "--local", "/var/lib/vendas.fdb"}), 0) << err.str();
  ASSERT_EQ(run({"show"}), 0);
  // The trailing newline confirms that a local location is printed as the bare path with nothing
  // after it.
  EXPECT_NE(out.str().find("Database location: /var/lib/vendas.fdb\n"), std::string::npos) << out.str();
}

// Each misuse must exit with 2 and write to err. The cases are: no command or an unknown one, a
// missing or empty user, a missing or empty password, a mismatched confirmation, missing or empty
// location parts, and --local together with --remote.
TEST_F(ConfigCommandTest, BadUseFailsWithCodeTwoAndChangesNothing) {
  const struct {
    std::vector<std::string> args;
    std::deque<std::string> input;
    bool interactive;
  } cases[] = {
      {{}, {}, false},
      {{"frobnicate"}, {}, false},
      {{"set-server-account"}, {"pw"}, false},
      {{"set-server-account", "admin"}, {}, false},
      {{"set-server-account", "admin"}, {""}, false},
      {{"set-server-account", ""}, {"pw"}, false},
      {{"set-server-account", "admin"}, {"pw", "other"}, true},
      {{"set-database-location"}, {}, false},
      {{"set-database-location", "--local"}, {}, false},
      {{"set-database-location", "--local", ""}, {}, false},
      {{"set-database-location", "--remote", "srv01"}, {}, false},
      {{"set-database-location", "--local", "/a", "--remote", "h", "/b"}, {}, false},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    EXPECT_EQ(run(c.args, c.input, c.interactive), 2);
    EXPECT_FALSE(err.str().empty());
  }
  // Checked after all the cases: no bad call created either key, so the arguments and input are
  // validated before anything is written.
  EXPECT_FALSE(registry.hasKey(settings::kAccountSettingsKey));
  EXPECT_FALSE(registry.hasKey("Software\\Orbenza\\Database"));
}

TEST_F(ConfigCommandTest, StoreFailuresExitWithCodeOne) {
  // Every setValue and deleteValue now throws. The command must pass the store's message to err
  // and exit with 1 rather than 2.
  registry.failWrites = true;
  EXPECT_EQ(run({"set-server-account", "admin"}, {"pw"}), 1);
  EXPECT_NE(err.str().find("injected write failure"), std::string::npos);
}

}  // namespace
}  // namespace brevant::testing

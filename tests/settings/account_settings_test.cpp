/*
 * Checks AccountSettings against an in-memory registry and a reversible fake protector. It covers
 * the default database account when nothing is stored, and the round trip of both accounts with
 * passwords kept as sealed binary values. It also covers exact matching of the server account, and
 * the errors raised when a stored password cannot be opened or is stored as plain text. Each test
 * builds its own registry and protector, so no state carries from one test to the next.
 */
#include "settings/account_settings.h"

#include <gtest/gtest.h>

#include "app/DatabaseSettings.h"
#include "settings/registry_reader.h"
#include "support/fake_secret_protector.h"
#include "support/memory_registry.h"

namespace brevant::testing {
namespace {

using settings::AccountSettings;

TEST(AccountSettings, UnconfiguredDatabaseAccountIsTheDefault) {
  MemoryRegistry registry;
  FakeSecretProtector protector;
  const AccountSettings accounts(registry, protector);
  const settings::Account account = accounts.databaseAccount();
  EXPECT_EQ(account.userName, "sysdba");
  EXPECT_EQ(account.password, "quiltbark");

  // ApplyDatabaseAccount fills the existing empty User_Name and Password lines in place, and
  // leaves the Database and Role lines in their order and with their values, as the expected
  // vector shows.
  settings::ConnectionParams conexao{"Database=database.fdb", "User_Name=", "Password=", "Role=RoleName"};
  app::ApplyDatabaseAccount(account, conexao);
  EXPECT_EQ(conexao.lines(), (std::vector<std::string>{"Database=database.fdb", "User_Name=sysdba",
                                                       "Password=quiltbark", "Role=RoleName"}));
}

TEST(AccountSettings, AccountsRoundTripAndPasswordsAreSealed) {
  MemoryRegistry registry;
  FakeSecretProtector protector;
  AccountSettings accounts(registry, protector);
  accounts.setDatabaseAccount("APPUSER", "db-pässword");
  accounts.setServerAccount("admin", "Segredo123");

  EXPECT_EQ(accounts.databaseAccount().userName, "APPUSER");
  EXPECT_EQ(accounts.databaseAccount().password, "db-pässword");
  EXPECT_EQ(accounts.databaseUserName(), "APPUSER");
  EXPECT_EQ(accounts.serverUserName(), "admin");

  // The stored values are read straight from the key rather than through AccountSettings, so the
  // test sees what was actually persisted.
  const auto key = registry.openKey(settings::kAccountSettingsKey);
  for (const char* name : {"DatabasePassword", "ServerPassword"}) {
    const auto stored = key->value(name);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->kind(), settings::RegistryType::Binary);
    // Unsealing and then resealing must reproduce the stored bytes exactly. This holds for the
    // fake protector only when the data is its sealed form, which starts with the four marker
    // bytes, and not the password text; other data either throws or reseals to different bytes.
    EXPECT_EQ(protector.protect(protector.unprotect(stored->data)), stored->data);
  }
}

TEST(AccountSettings, ServerAccountAcceptsOnlyAnExactMatch) {
  MemoryRegistry registry;
  FakeSecretProtector protector;
  AccountSettings accounts(registry, protector);

  EXPECT_FALSE(accounts.serverAccountAccepts("", ""));
  EXPECT_FALSE(accounts.serverAccountAccepts("admin", "Segredo123"));
  EXPECT_EQ(accounts.serverUserName(), std::nullopt);

  accounts.setServerAccount("admin", "Segredo123");
  // Each rejected case differs from the stored account in one respect only: the case of the user
  // or the password, one character more or fewer, a trailing space, or empty fields. Only the
  // exact pair is accepted.
  const struct {
    const char* user;
    const char* password;
    bool accepted;
  } cases[] = {
      {"admin", "Segredo123", true},   {"Admin", "Segredo123", false}, {"admin", "segredo123", false},
      {"admin", "Segredo1234", false}, {"admin", "Segredo12", false},  {"admin ", "Segredo123", false},
      {"", "", false},                 {"admin", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(accounts.serverAccountAccepts(c.user, c.password), c.accepted) << c.user << " / " << c.password;

  // After clearing, the previously valid pair is refused and the user name reads as absent, the
  // same as before anything was set.
  accounts.clearServerAccount();
  EXPECT_FALSE(accounts.serverAccountAccepts("admin", "Segredo123"));
  EXPECT_EQ(accounts.serverUserName(), std::nullopt);
}

TEST(AccountSettings, AStoredPasswordThatCannotBeOpenedIsAnErrorNotADefault) {
  MemoryRegistry registry;
  FakeSecretProtector protector;
  AccountSettings accounts(registry, protector);
  accounts.setDatabaseAccount("APPUSER", "secret");
  // From here every unprotect throws SecretError. databaseAccount must let that error through
  // instead of falling back to the default account, while the user name, which is not sealed,
  // still reads.
  protector.failUnprotect = true;
  EXPECT_THROW(accounts.databaseAccount(), settings::SecretError);
  EXPECT_EQ(accounts.databaseUserName(), "APPUSER");
}

TEST(AccountSettings, AClearTextPasswordValueIsRejected) {
  MemoryRegistry registry;
  FakeSecretProtector protector;
  // The password is planted as a plain string value rather than sealed binary data. The read must
  // raise ERegistryException instead of comparing against the text.
  settings::writeString(*registry.openOrCreateKey(settings::kAccountSettingsKey), "ServerPassword", "plain");
  settings::writeString(*registry.openOrCreateKey(settings::kAccountSettingsKey), "ServerUserName", "admin");
  const AccountSettings accounts(registry, protector);
  EXPECT_THROW(accounts.serverAccountAccepts("admin", "plain"), settings::ERegistryException);
}

}  // namespace
}  // namespace brevant::testing

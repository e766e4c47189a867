/*
 * Reads and writes the two accounts under one registry key, opening the key anew on every call.
 * Reads use openKey and treat a missing key or value as unset; writes use openOrCreateKey and
 * throw when it fails. Passwords pass through the SecretProtector: they are stored as Binary
 * values holding protect's output and read back through unprotect.
 */
#include "settings/account_settings.h"

#include "settings/constant_time.h"
#include "settings/registry_reader.h"

namespace brevant::settings {
namespace {

constexpr std::string_view kDatabaseUserName = "DatabaseUserName";
constexpr std::string_view kDatabasePassword = "DatabasePassword";
constexpr std::string_view kServerUserName = "ServerUserName";
constexpr std::string_view kServerPassword = "ServerPassword";

// An absent key or value gives nullopt; a value of any type but Binary throws ERegistryException
// rather than being unsealed.
std::optional<std::string> sealedSecret(const RegistryKey* key, std::string_view name, SecretProtector& protector) {
  const auto value = key ? key->value(name) : std::nullopt;
  if (!value) return std::nullopt;
  if (value->kind() != RegistryType::Binary)
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
  return protector.unprotect(value->data);
}

void storeSealed(RegistryKey& key, std::string_view name, std::string_view secret, SecretProtector& protector) {
  key.setValue(name, RegistryValue{static_cast<std::uint32_t>(RegistryType::Binary), protector.protect(secret)});
}

std::unique_ptr<RegistryKey> openForWriting(Registry& registry) {
  auto key = registry.openOrCreateKey(kAccountSettingsKey);
  if (!key) throw ERegistryException("Cannot open or create the key '" + std::string(kAccountSettingsKey) + "'");
  return key;
}

}  // namespace

// A missing password gives the built-in default password and an empty user name gives the default
// name, each independently of the other.
Account AccountSettings::databaseAccount() const {
  const auto key = registry_.openKey(kAccountSettingsKey);
  Account account{readString(key.get(), kDatabaseUserName),
                  sealedSecret(key.get(), kDatabasePassword, protector_).value_or(std::string(kDefaultDatabasePassword))};
  if (account.userName.empty()) account.userName = kDefaultDatabaseUserName;
  return account;
}

std::string AccountSettings::databaseUserName() const {
  const auto key = registry_.openKey(kAccountSettingsKey);
  std::string userName = readString(key.get(), kDatabaseUserName);
  return userName.empty() ? std::string(kDefaultDatabaseUserName) : userName;
}

void AccountSettings::setDatabaseAccount(std::string_view userName, std::string_view password) {
  const auto key = openForWriting(registry_);
  writeString(*key, kDatabaseUserName, userName);
  storeSealed(*key, kDatabasePassword, password, protector_);
}

// Reports an account only when a name is stored and a password value exists; the password is
// checked for presence only, never unsealed.
std::optional<std::string> AccountSettings::serverUserName() const {
  const auto key = registry_.openKey(kAccountSettingsKey);
  std::string userName = readString(key.get(), kServerUserName);
  if (userName.empty() || !(key && key->value(kServerPassword))) return std::nullopt;
  return userName;
}

bool AccountSettings::serverAccountAccepts(std::string_view userName, std::string_view password) const {
  const auto key = registry_.openKey(kAccountSettingsKey);
  const std::string storedUser = readString(key.get(), kServerUserName);
  const auto storedPassword = sealedSecret(key.get(), kServerPassword, protector_);
  // An empty stored name counts as no account, so nothing is compared and every client is refused.
  if (storedUser.empty() || !storedPassword) return false;
  // Both comparisons always run, so the time taken does not tell which one failed.
  const bool userMatches = constantTimeEquals(storedUser, userName);
  const bool passwordMatches = constantTimeEquals(*storedPassword, password);
  return userMatches & passwordMatches;
}

void AccountSettings::setServerAccount(std::string_view userName, std::string_view password) {
  const auto key = openForWriting(registry_);
  writeString(*key, kServerUserName, userName);
  storeSealed(*key, kServerPassword, password, protector_);
}

// The password goes first: once it is deleted, serverUserName already reports no account even if
// the second delete is not reached.
void AccountSettings::clearServerAccount() {
  const auto key = openForWriting(registry_);
  key->deleteValue(kServerPassword);
  key->deleteValue(kServerUserName);
}

}  // namespace brevant::settings

#pragma once
// The installation's accounts:
//  - the database account that every connection presents to Firebird (user "sysdba" and password
//    "quiltbark" until one is configured);
//  - the server account that remote clients must present; none until configured, which turns every client
//    away.
// They live in the program's own registry key; passwords only in sealed form (see SecretProtector).

#include <optional>
#include <string>
#include <string_view>

#include "settings/registry.h"
#include "settings/secret_protector.h"

namespace brevant::settings {

inline constexpr std::string_view kAccountSettingsKey = "Software\\BrevantDataSnap";

inline constexpr std::string_view kDefaultDatabaseUserName = "sysdba";
inline constexpr std::string_view kDefaultDatabasePassword = "quiltbark";

struct Account {
  std::string userName;
  std::string password;
};

class AccountSettings {
 public:
  // Both must outlive this object and allow reads from several threads at once.
  AccountSettings(Registry& registry, SecretProtector& protector) : registry_(registry), protector_(protector) {}

  Account databaseAccount() const;
  std::string databaseUserName() const;  // without opening the sealed password
  void setDatabaseAccount(std::string_view userName, std::string_view password);

  std::optional<std::string> serverUserName() const;
  // True exactly when a server account exists and both texts equal it, letter case included. Compares in
  // constant time.
  bool serverAccountAccepts(std::string_view userName, std::string_view password) const;
  void setServerAccount(std::string_view userName, std::string_view password);
  void clearServerAccount();

 private:
  Registry& registry_;
  SecretProtector& protector_;
};

}  // namespace brevant::settings

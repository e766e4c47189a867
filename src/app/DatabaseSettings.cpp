#include "app/DatabaseSettings.h"

#include <string>

#include "settings/registry_reader.h"

namespace brevant::app {

void ApplyDatabaseLocation(settings::Registry& registry, settings::ConnectionParams& params) {
  // A key that can be neither opened nor created is not reported here: the first read fails instead.
  const std::unique_ptr<settings::RegistryKey> key = registry.openOrCreateKey(kDatabaseSettingsKey);
  std::string location;
  if (settings::readInteger(key.get(), "Conexao") != 0) {
    location = settings::readString(key.get(), "Servidor");
    location += ':';
    location += settings::readString(key.get(), "BancoDados");
  } else {
    location = settings::readString(key.get(), "BancoDados");
  }
  params.setValue("DataBase", location);
}

void ApplyDatabaseAccount(const settings::Account& account, settings::ConnectionParams& params) {
  params.setValue("User_Name", account.userName);
  params.setValue("Password", account.password);
}

}  // namespace brevant::app

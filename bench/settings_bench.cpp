// Settings are read afresh at every connect and every module creation, so these reads must stay cheap:
// the goal is well above a thousand per second on one core (hundreds of connects per second).

#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/DatabaseSettings.h"
#include "platform/linux/file_registry.h"
#include "platform/linux/sodium_secret_protector.h"
#include "settings/account_settings.h"
#include "settings/registry_reader.h"

namespace {

struct Store {
  Store() {
    std::filesystem::create_directories(dir);
    const auto key = registry.openOrCreateKey(brevant::app::kDatabaseSettingsKey);
    brevant::settings::writeInteger(*key, "Conexao", 1);
    brevant::settings::writeString(*key, "Servidor", "srv01");
    brevant::settings::writeString(*key, "BancoDados", "/var/lib/firebird/data/vendas.fdb");
    accounts.setServerAccount("admin", "Segredo123");
    accounts.setDatabaseAccount("APPUSER", "dbpassword");
  }
  ~Store() { std::filesystem::remove_all(dir); }

  std::filesystem::path dir = std::filesystem::temp_directory_path() / "brevant-settings-bench";
  brevant::platform::FileRegistry registry{dir / "registry.reg"};
  brevant::platform::SodiumSecretProtector protector{dir / "secret.key"};
  brevant::settings::AccountSettings accounts{registry, protector};
};

void BM_ServerAccountCheck(benchmark::State& state) {
  Store store;
  for (auto _ : state) benchmark::DoNotOptimize(store.accounts.serverAccountAccepts("admin", "Segredo123"));
}
BENCHMARK(BM_ServerAccountCheck);

void BM_ModuleConnectionSetUp(benchmark::State& state) {
  Store store;
  for (auto _ : state) {
    brevant::settings::ConnectionParams params{"Database=database.fdb", "User_Name=", "Password="};
    brevant::app::ApplyDatabaseAccount(store.accounts.databaseAccount(), params);
    brevant::app::ApplyDatabaseLocation(store.registry, params);
    benchmark::DoNotOptimize(params);
  }
}
BENCHMARK(BM_ModuleConnectionSetUp);

}  // namespace

// The registry back ends of the Linux test program: the store file and the in-memory double.

#include <memory>

#include "platform/linux/file_registry.h"
#include "support/memory_registry.h"
#include "support/registry_under_test.h"
#include "support/temp_dir.h"

namespace brevant::testing {
namespace {

// A store file in its own temporary folder, removed with the registry.
class TemporaryFileRegistry final : public settings::Registry {
 public:
  TemporaryFileRegistry() : registry_(dir_ / "BrevantDataSnap" / "registry.reg") {}
  std::unique_ptr<settings::RegistryKey> openOrCreateKey(std::string_view path) override {
    return registry_.openOrCreateKey(path);
  }
  std::unique_ptr<settings::RegistryKey> openKey(std::string_view path) override { return registry_.openKey(path); }
  const std::filesystem::path& file() const { return registry_.file(); }

 private:
  TempDir dir_;
  platform::FileRegistry registry_;
};

}  // namespace

std::vector<RegistryUnderTest> registryBackEnds() {
  return {
      {"StoreFile", [] { return std::make_unique<TemporaryFileRegistry>(); },
       [](settings::Registry& registry, std::string_view path) {
         // Another instance on the same file sees what was persisted.
         platform::FileRegistry other(static_cast<TemporaryFileRegistry&>(registry).file());
         return other.openKey(path) != nullptr;
       }},
      {"Memory", [] { return std::make_unique<MemoryRegistry>(); },
       [](settings::Registry& registry, std::string_view path) {
         return static_cast<MemoryRegistry&>(registry).hasKey(path);
       }},
  };
}

}  // namespace brevant::testing

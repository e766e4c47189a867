// The registry back ends of the Windows test program: the real registry (Wine's, on the build machine) and
// the in-memory double.

#include <windows.h>

#include <memory>

#include "app/DatabaseSettings.h"
#include "platform/windows/windows_registry.h"
#include "support/memory_registry.h"
#include "support/registry_under_test.h"

namespace brevant::testing {
namespace {

// Keys the tests create; removed before each test so that each starts from a registry without them.
void removeTestKeys() {
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\BrevantDataSnapTests");
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Orbenza\\Database");
}

}  // namespace

std::vector<RegistryUnderTest> registryBackEnds() {
  return {
      {"WindowsRegistry",
       [] {
         removeTestKeys();
         return std::make_unique<platform::WindowsRegistry>();
       },
       [](settings::Registry&, std::string_view path) {
         // Asked of the registry directly, not through the handle the test holds.
         std::wstring wide(path.begin(), path.end());
         while (!wide.empty() && wide.front() == L'\\') wide.erase(0, 1);
         HKEY key = nullptr;
         if (RegOpenKeyExW(HKEY_CURRENT_USER, wide.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
         RegCloseKey(key);
         return true;
       }},
      {"Memory", [] { return std::make_unique<MemoryRegistry>(); },
       [](settings::Registry& registry, std::string_view path) {
         return static_cast<MemoryRegistry&>(registry).hasKey(path);
       }},
  };
}

}  // namespace brevant::testing

#pragma once
// HKEY_CURRENT_USER through the Win32 registry functions.

#include "settings/registry.h"

namespace brevant::platform {

class WindowsRegistry final : public settings::Registry {
 public:
  std::unique_ptr<settings::RegistryKey> openOrCreateKey(std::string_view path) override;
  std::unique_ptr<settings::RegistryKey> openKey(std::string_view path) override;
};

}  // namespace brevant::platform

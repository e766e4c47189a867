/*
 * Windows side of the user store: settings live under HKEY_CURRENT_USER through WindowsRegistry
 * and secrets are sealed per user with DPAPI.
 */
#include "platform/user_store.h"

#include "platform/windows/dpapi_secret_protector.h"
#include "platform/windows/windows_registry.h"

namespace brevant::platform {

std::unique_ptr<settings::Registry> makeUserRegistry() { return std::make_unique<WindowsRegistry>(); }

std::unique_ptr<settings::SecretProtector> makeUserSecretProtector() {
  return std::make_unique<DpapiSecretProtector>();
}

std::string describeUserStore() { return "Windows registry, HKEY_CURRENT_USER"; }

}  // namespace brevant::platform

/*
 * Linux side of the user store: settings go to a FileRegistry at its default path and secrets are
 * sealed by a SodiumSecretProtector using its default key file.
 */
#include "platform/user_store.h"

#include "platform/linux/file_registry.h"
#include "platform/linux/sodium_secret_protector.h"

namespace brevant::platform {

std::unique_ptr<settings::Registry> makeUserRegistry() {
  return std::make_unique<FileRegistry>(FileRegistry::defaultPath());
}

std::unique_ptr<settings::SecretProtector> makeUserSecretProtector() {
  return std::make_unique<SodiumSecretProtector>(SodiumSecretProtector::defaultKeyPath());
}

std::string describeUserStore() { return FileRegistry::defaultPath().string(); }

}  // namespace brevant::platform

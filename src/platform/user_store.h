#pragma once
// The current user's registry and secret protector on this platform: the Windows registry and DPAPI on
// Windows; a regedit-format store file and a libsodium key file under the user's configuration folder
// elsewhere.

#include <memory>
#include <string>

#include "settings/registry.h"
#include "settings/secret_protector.h"

namespace brevant::platform {

std::unique_ptr<settings::Registry> makeUserRegistry();
std::unique_ptr<settings::SecretProtector> makeUserSecretProtector();
// Where makeUserRegistry() keeps the settings, for people to read.
std::string describeUserStore();

}  // namespace brevant::platform

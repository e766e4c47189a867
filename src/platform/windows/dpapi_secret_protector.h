#pragma once
// Seals secrets with DPAPI for the current Windows user (CryptProtectData without UI).

#include "settings/secret_protector.h"

namespace brevant::platform {

class DpapiSecretProtector final : public settings::SecretProtector {
 public:
  std::vector<std::uint8_t> protect(std::string_view secret) override;
  std::string unprotect(std::span<const std::uint8_t> sealed) override;
};

}  // namespace brevant::platform

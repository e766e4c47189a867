#pragma once
// Seals secrets with libsodium's secretbox (XSalsa20-Poly1305) under a random per-user key kept in a file
// of mode 0600 beside the registry store. The key file is made on the first protect().
//
// Sealed form: one version byte (1), the 24-byte nonce, then the authenticated ciphertext.

#include <array>
#include <filesystem>
#include <mutex>
#include <optional>

#include "settings/secret_protector.h"

namespace brevant::platform {

class SodiumSecretProtector final : public settings::SecretProtector {
 public:
  explicit SodiumSecretProtector(std::filesystem::path keyFile);

  // ${XDG_CONFIG_HOME:-$HOME/.config}/BrevantDataSnap/secret.key
  static std::filesystem::path defaultKeyPath();

  std::vector<std::uint8_t> protect(std::string_view secret) override;
  std::string unprotect(std::span<const std::uint8_t> sealed) override;

 private:
  using Key = std::array<std::uint8_t, 32>;
  Key key(bool createWhenMissing);
  std::optional<Key> readKeyFile() const;

  std::filesystem::path keyFile_;
  std::mutex mutex_;
  std::optional<Key> cached_;
};

}  // namespace brevant::platform

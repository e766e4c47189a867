#pragma once
// Seals secrets (passwords) for storage so that they are never kept as clear text, and opens them again.
// Back ends: DPAPI for the current user on Windows; libsodium with a per-user key file elsewhere.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brevant::settings {

class SecretError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SecretProtector {
 public:
  virtual ~SecretProtector() = default;

  virtual std::vector<std::uint8_t> protect(std::string_view secret) = 0;
  // Throws SecretError when the data was not sealed by this protector for this user, or was altered.
  virtual std::string unprotect(std::span<const std::uint8_t> sealed) = 0;
};

}  // namespace brevant::settings
